// Choosing the row update kernel for the machine, once.
#include "solver/row_updates.hpp"

#include "solver/row_updates_kernel.hpp"

#include <algorithm>

namespace klt {

#if defined(__x86_64__) || defined(__i386__)
// Declared here rather than in the header, so callers reach the wide versions through the table
// below, which offers one after checking that the processor can run it.
void subtract_rows_avx2(const RowUpdate* updates, long count, double* dest, int length);
void subtract_rows_avx512(const RowUpdate* updates, long count, double* dest, int length);
void subtract_panel_avx2(const PanelSource* sources, long count, double* const* dest, int rows, int first, int columns);
void subtract_panel_avx512(const PanelSource* sources, long count, double* const* dest, int rows, int first,
                           int columns);
#define KLT_X86_KERNELS 1
#endif

namespace {

using Kernel = void (*)(const RowUpdate*, long, double*, int);
using PanelKernel = void (*)(const PanelSource*, long, double* const*, int, int, int);

// Two lanes: one vector register on every x86-64 and AArch64 target.
void subtract_rows_portable(const RowUpdate* updates, long count, double* dest, int length) {
    // Stretches of 16 entries in eight registers; the last may take twelve. A length of 39 runs as
    // one stretch of 16 and a last one of 23, because the rest of 7 joins the stretch before it.
    subtract_rows_lanes<2, 8>(updates, count, dest, length);
}

void subtract_panel_portable(const PanelSource* sources, long count, double* const* dest, int rows, int first,
                             int columns) {
    subtract_panel_lanes<2, 2>(sources, count, dest, rows, first, columns);
}

// Row and panel kernel are kept together so that one processor check selects both. The name views
// a string literal, so it stays valid for the whole run.
struct NamedKernel {
    std::string_view name;
    Kernel kernel;
    PanelKernel panel;
};

// Best first.
std::vector<NamedKernel> kernels_for_this_machine() {
    std::vector<NamedKernel> kernels;
#ifdef KLT_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) kernels.push_back({"avx512", subtract_rows_avx512, subtract_panel_avx512});
    if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", subtract_rows_avx2, subtract_panel_avx2});
#endif
    // Added without a check, so the list is never empty and front() is valid on every machine.
    kernels.push_back({"portable", subtract_rows_portable, subtract_panel_portable});
    return kernels;
}

const std::vector<NamedKernel>& machine_kernels() {
    // Built on the first call and unchanged afterwards, so pointers and iterators into it stay
    // valid.
    static const std::vector<NamedKernel> kernels = kernels_for_this_machine();
    return kernels;
}

}  // namespace

void subtract_rows(std::span<const RowUpdate> updates, double* dest, int length) {
    // The choice is looked up once and kept. The kernels are entered with at least one update and
    // a positive length.
    static const Kernel best = machine_kernels().front().kernel;
    if (length > 0 && !updates.empty()) best(updates.data(), long(updates.size()), dest, length);
}

void subtract_panel(std::span<const PanelSource> sources, double* const* dest, int rows, int first, int columns) {
    static const PanelKernel best = machine_kernels().front().panel;
    if (rows > 0 && first < columns && !sources.empty())
        best(sources.data(), long(sources.size()), dest, rows, first, columns);
}

std::vector<std::string_view> row_kernels_available() {
    std::vector<std::string_view> names;
    for (const NamedKernel& k : machine_kernels()) names.push_back(k.name);
    return names;
}

void subtract_rows_with(std::string_view kernel, std::span<const RowUpdate> updates, double* dest, int length) {
    const auto& kernels = machine_kernels();
    // A name this machine does not offer finds nothing: dest stays as it was and no error is
    // raised. Names from row_kernels_available are always found.
    const auto it = std::ranges::find(kernels, kernel, &NamedKernel::name);
    if (it != kernels.end() && length > 0 && !updates.empty())
        it->kernel(updates.data(), long(updates.size()), dest, length);
}

void subtract_panel_with(std::string_view kernel, std::span<const PanelSource> sources, double* const* dest, int rows,
                         int first, int columns) {
    const auto& kernels = machine_kernels();
    const auto it = std::ranges::find(kernels, kernel, &NamedKernel::name);
    if (it != kernels.end() && rows > 0 && first < columns && !sources.empty())
        it->panel(sources.data(), long(sources.size()), dest, rows, first, columns);
}

}  // namespace klt

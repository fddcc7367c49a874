// Choosing the row update kernel for the machine, once.
#include "solver/row_updates.hpp"

#include "solver/row_updates_kernel.hpp"

#include <algorithm>

namespace klt {

#if defined(__x86_64__) || defined(__i386__)
void subtract_rows_avx2(const RowUpdate* updates, long count, double* dest, int length);
void subtract_rows_avx512(const RowUpdate* updates, long count, double* dest, int length);
#define KLT_X86_KERNELS 1
#endif

namespace {

using Kernel = void (*)(const RowUpdate*, long, double*, int);

// Two lanes: one vector register on every x86-64 and AArch64 target.
void subtract_rows_portable(const RowUpdate* updates, long count, double* dest, int length) {
    subtract_rows_lanes<2, 8>(updates, count, dest, length);
}

struct NamedKernel {
    std::string_view name;
    Kernel kernel;
};

// Best first.
std::vector<NamedKernel> kernels_for_this_machine() {
    std::vector<NamedKernel> kernels;
#ifdef KLT_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) kernels.push_back({"avx512", subtract_rows_avx512});
    if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", subtract_rows_avx2});
#endif
    kernels.push_back({"portable", subtract_rows_portable});
    return kernels;
}

const std::vector<NamedKernel>& machine_kernels() {
    static const std::vector<NamedKernel> kernels = kernels_for_this_machine();
    return kernels;
}

}  // namespace

void subtract_rows(std::span<const RowUpdate> updates, double* dest, int length) {
    static const Kernel best = machine_kernels().front().kernel;
    if (length > 0 && !updates.empty()) best(updates.data(), long(updates.size()), dest, length);
}

std::vector<std::string_view> row_kernels_available() {
    std::vector<std::string_view> names;
    for (const NamedKernel& k : machine_kernels()) names.push_back(k.name);
    return names;
}

void subtract_rows_with(std::string_view kernel, std::span<const RowUpdate> updates, double* dest, int length) {
    const auto& kernels = machine_kernels();
    const auto it = std::ranges::find(kernels, kernel, &NamedKernel::name);
    if (it != kernels.end() && length > 0 && !updates.empty())
        it->kernel(updates.data(), long(updates.size()), dest, length);
}

}  // namespace klt

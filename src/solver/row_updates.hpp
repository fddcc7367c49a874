// The inner kernels of the factorisation and of the block solves: a row, or a panel of rows,
// takes the scaled rows that reach it, one after the other, with vector code chosen for the
// machine at run time.
#pragma once
#include <span>
#include <string_view>
#include <vector>

namespace klt {

// One source row's share of a destination row: dest[t] -= factor * values[t] for t < count.
struct RowUpdate {
    double factor;
    const double* values;
    int count;
};

// dest[t] = (((dest[t] - f0 v0[t]) - f1 v1[t]) - ...) for t < length: every entry takes its
// updates in the order given, each as a product and a difference (no fused multiply-add), so
// the result is bit for bit that of applying the updates one after the other. An update with a
// count above length reaches only the first length entries.
void subtract_rows(std::span<const RowUpdate> updates, double* dest, int length);

// A panel of up to panel_rows destination rows shares each source value: U(k, c) goes to every
// row of the panel at column c, scaled by the row's own factor.
inline constexpr int panel_rows = 6;

// One source row's share of a panel: dest_r[c] -= factors[r] * values[c] for the rows r whose
// bit is set in `rows` and the columns c < count.
struct PanelSource {
    const double* values;
    int count;
    unsigned rows;
    double factors[panel_rows];
};

// For every row r < rows and column c in [first, columns): dest[r][c - first] takes the sources
// that reach it in the order given, each as a product and a difference, so that the result is
// bit for bit that of applying them one after the other.
void subtract_panel(std::span<const PanelSource> sources, double* const* dest, int rows, int first, int columns);

// The kernel versions this machine can run, by name ("portable" always, then "avx2",
// "avx512" where the processor has them); the first one is the one subtract_rows and
// subtract_panel use.
std::vector<std::string_view> row_kernels_available();
// The named version, for tests and benchmarks that compare them.
void subtract_rows_with(std::string_view kernel, std::span<const RowUpdate> updates, double* dest, int length);
void subtract_panel_with(std::string_view kernel, std::span<const PanelSource> sources, double* const* dest, int rows,
                         int first, int columns);

}  // namespace klt

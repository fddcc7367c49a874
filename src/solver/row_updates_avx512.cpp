// The row and panel update kernels compiled for AVX-512: eight lanes.
#if defined(__x86_64__) || defined(__i386__)
#include "solver/row_updates_kernel.hpp"

namespace klt {

void subtract_rows_avx512(const RowUpdate* updates, long count, double* dest, int length) {
    subtract_rows_lanes<8, 8>(updates, count, dest, length);
}

void subtract_panel_avx512(const PanelSource* sources, long count, double* const* dest, int rows, int first,
                          int columns) {
    subtract_panel_lanes<8, 3>(sources, count, dest, rows, first, columns);
}

}  // namespace klt
#endif

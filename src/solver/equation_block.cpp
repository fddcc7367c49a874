// Equation block storage and its column-major transfers.
#include "solver/equation_block.hpp"

#include <algorithm>

namespace klt {

// Clears blocks and converts between their row storage and the files' column order. Both pairs of
// transfers place a value at column * rows + row and leave the extents alone, so a block filled
// from columns keeps the extents it had. The load transfers count columns from the first load
// case, without the band ahead of it.
void EquationBlock::clear() {
    std::ranges::fill(values_, 0.0);
    std::ranges::fill(extents_, 0);
}

void EquationBlock::clear_band() {
    // Row by row, because each row's loads follow its band in memory and must survive.
    for (int r = 0; r < shape_.rows; ++r) std::fill_n(view().row(r), shape_.band, 0.0);
    std::ranges::fill(extents_, 0);
}

void copy_to_columns(ConstBlockView block, std::span<double> columns) {
    const BlockShape& s = block.shape();
    assert(columns.size() >= s.size());
    for (int r = 0; r < s.rows; ++r) {
        const double* row = block.row(r);
        // With 4 rows, row 1 of column 2 lands at 2 * 4 + 1 = 9.
        for (int c = 0; c < s.stride(); ++c) columns[std::size_t(c) * s.rows + r] = row[c];
    }
}

void copy_from_columns(std::span<const double> columns, BlockView block) {
    const BlockShape& s = block.shape();
    assert(columns.size() >= s.size());
    for (int r = 0; r < s.rows; ++r) {
        double* row = block.row(r);
        for (int c = 0; c < s.stride(); ++c) row[c] = columns[std::size_t(c) * s.rows + r];
    }
}

void copy_loads_to_columns(ConstBlockView block, std::span<double> columns) {
    const BlockShape& s = block.shape();
    assert(columns.size() >= std::size_t(s.loads) * s.rows);
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.loads; ++c) columns[std::size_t(c) * s.rows + r] = block.load(r, c);
}

void copy_loads_from_columns(std::span<const double> columns, BlockView block) {
    const BlockShape& s = block.shape();
    assert(columns.size() >= std::size_t(s.loads) * s.rows);
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.loads; ++c) block.load(r, c) = columns[std::size_t(c) * s.rows + r];
}

}  // namespace klt

// One equation block in memory: its shape, owning storage and row views.
#pragma once
#include <cassert>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace klt {

// NEQB rows by MBAND band columns plus NLC load columns.
struct BlockShape {
    int rows = 0;   // equations in the block (NEQB)
    int band = 0;   // half band width, diagonal included (MBAND)
    int loads = 0;  // static load cases (NLC)

    int stride() const { return band + loads; }
    // Z: the values of one block.
    std::size_t size() const { return static_cast<std::size_t>(rows) * stride(); }
    std::size_t band_size() const { return static_cast<std::size_t>(rows) * band; }
};

// Rows are stored one after the other (band values, then loads) so that the eliminations run
// over contiguous memory; the files see the blocks column by column through the transfers below.
// Band column d of row r couples equations r and r + d of the block (d = 0 is the diagonal).
// After factorisation the diagonal holds the pivot D, the band the factors U and the loads
// the reduced loads y; extent(r) counts the band values through the row's last non-zero
// (0 for a row that was not factorised).
template <class T, class I>
class BasicBlockView {
public:
    BasicBlockView() = default;
    BasicBlockView(std::span<T> values, std::span<I> extents, BlockShape shape)
        : values_(values.data()), extents_(extents.data()), shape_(shape) {
        assert(values.size() >= shape.size() && extents.size() >= std::size_t(shape.rows));
    }
    template <class U, class J>
        requires std::is_convertible_v<U*, T*>
    BasicBlockView(const BasicBlockView<U, J>& other)  // mutable view to const view
        : values_(other.data()), extents_(other.extent_data()), shape_(other.shape()) {}

    const BlockShape& shape() const { return shape_; }
    bool empty() const { return values_ == nullptr; }
    T* data() const { return values_; }
    I* extent_data() const { return extents_; }

    T* row(int r) const { return values_ + static_cast<std::size_t>(r) * shape_.stride(); }
    T& band(int r, int d) const { return row(r)[d]; }
    T& pivot(int r) const { return row(r)[0]; }
    T& load(int r, int c) const { return row(r)[shape_.band + c]; }
    I& extent(int r) const { return extents_[r]; }

private:
    T* values_ = nullptr;
    I* extents_ = nullptr;
    BlockShape shape_{};
};

using BlockView = BasicBlockView<double, int>;
using ConstBlockView = BasicBlockView<const double, const int>;

class EquationBlock {
public:
    EquationBlock() = default;
    explicit EquationBlock(BlockShape shape)
        : values_(shape.size(), 0.0), extents_(shape.rows, 0), shape_(shape) {}

    const BlockShape& shape() const { return shape_; }
    BlockView view() { return {values_, extents_, shape_}; }
    ConstBlockView view() const { return {values_, extents_, shape_}; }
    void clear();
    void clear_band();

private:
    std::vector<double> values_;
    std::vector<int> extents_;
    BlockShape shape_{};
};

// Column-major transfers in the files' order: value c * NEQB + r for row r and column c,
// band columns first, then load columns.
void copy_to_columns(ConstBlockView block, std::span<double> columns);   // all Z values
void copy_from_columns(std::span<const double> columns, BlockView block);
void copy_loads_to_columns(ConstBlockView block, std::span<double> columns);  // NLC * NEQB
void copy_loads_from_columns(std::span<const double> columns, BlockView block);

}  // namespace klt

// The factored stiffness K = Uᵀ·D·U of every equation block, held in memory for the iteration.
#include "solver/factored_stiffness.hpp"

#include <algorithm>
#include <cassert>

#include "solver/eigen_start.hpp"
#include "solver/jacobi.hpp"

namespace klt {

namespace {

// y -= a·x over n values.
inline void subtract_scaled(double* __restrict y, const double* __restrict x, double a, int n)
{
    for (int j = 0; j < n; ++j) y[j] -= a * x[j];
}

}  // namespace

FactoredStiffness::FactoredStiffness(PagedStoreReader& store, int block_size, int max_bandwidth,
                                     int block_count, int equation_count)
    : shape_{block_size, max_bandwidth, 0}, equation_count_(equation_count)
{
    blocks_.reserve(std::size_t(block_count));
    for (int b = 0; b < block_count; ++b) {
        blocks_.emplace_back(shape_);
        read_factored_block(store, blocks_.back().view());
    }
}

void FactoredStiffness::solve(VectorBlock& x) const
{
    const int nq = x.columns();
    const int neq = equation_count_;
    const int rows = shape_.rows;
    assert(x.rows() == neq);
    const std::size_t padded = blocks_.size() * std::size_t(rows);
    const std::size_t width = std::size_t(nq);

    // Row-major copy: row g holds the nq vectors' values of equation g.
    std::vector<double> w(padded * width, 0.0);
    for (int j = 0; j < nq; ++j) {
        const double* column = x.column(j).data();
        for (int g = 0; g < neq; ++g) w[std::size_t(g) * width + j] = column[g];
    }

    // Uᵀ·z = y, then z / D: each row, once final, is pushed into the rows its factors reach.
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const ConstBlockView block = blocks_[b].view();
        for (int k = 0; k < rows; ++k) {
            const double pivot = block.pivot(k);
            if (pivot == 0.0) continue;
            const std::size_t g = b * rows + std::size_t(k);
            double* row = w.data() + g * width;
            const double* factors = block.row(k);
            const int extent = block.extent(k);
            for (int t = 1; t < extent; ++t)
                if (factors[t] != 0.0) subtract_scaled(row + std::size_t(t) * width, row, factors[t], nq);
            const double inverse = 1.0 / pivot;
            for (int j = 0; j < nq; ++j) row[j] *= inverse;
        }
    }

    // U·x = z from the last equation up.
    for (std::size_t b = blocks_.size(); b-- > 0;) {
        const ConstBlockView block = blocks_[b].view();
        for (int k = rows - 1; k >= 0; --k) {
            if (block.pivot(k) == 0.0) continue;
            const std::size_t g = b * rows + std::size_t(k);
            double* row = w.data() + g * width;
            const double* factors = block.row(k);
            const int extent = block.extent(k);
            for (int t = 1; t < extent; ++t)
                if (factors[t] != 0.0) subtract_scaled(row, row + std::size_t(t) * width, factors[t], nq);
        }
    }

    for (int j = 0; j < nq; ++j) {
        double* column = x.column(j).data();
        for (int g = 0; g < neq; ++g) column[g] = w[std::size_t(g) * width + j];
    }
}

void FactoredStiffness::project_unit_vectors(std::span<const int> equations, std::span<double> k_star) const
{
    std::fill(k_star.begin(), k_star.end(), 0.0);
    std::vector<double> columns(shape_.band_size());
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const int first = int(b) * shape_.rows;
        // Only blocks whose rows reach a base equation contribute.
        const bool reached = std::any_of(equations.begin(), equations.end(), [&](int g) {
            return g > first && g <= first + shape_.rows + shape_.band - 1;
        });
        if (!reached) continue;
        copy_to_columns(blocks_[b].view(), columns);
        accumulate_start_stiffness(k_star, FactoredBand{columns, shape_.rows, shape_.band, first}, equations);
    }
}

StiffnessAccess FactoredStiffness::access() const
{
    return StiffnessAccess{
        [this](VectorBlock& x) { solve(x); },
        [this](std::span<const int> equations, std::span<double> k_star) {
            project_unit_vectors(equations, k_star);
        },
    };
}

}  // namespace klt

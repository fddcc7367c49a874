// The factored stiffness K = Uᵀ·D·U of every equation block, held in memory for the iteration.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "solver/eigen_iteration.hpp"
#include "solver/eigen_steps.hpp"
#include "solver/equation_block.hpp"
#include "solver/paged_block_store.hpp"
#include "solver/sturm_count.hpp"

namespace klt {

class FactoredStiffness {
public:
    // Reads the band of blocks 1..block_count from the reader's position on, as one stream.
    FactoredStiffness(PagedStoreReader& store, int block_size, int max_bandwidth, int block_count,
                      int equation_count);
    // Blocks factored already, in order.
    FactoredStiffness(std::vector<EquationBlock> blocks, BlockShape shape, int equation_count);

    int equation_count() const { return equation_count_; }
    int block_size() const { return shape_.rows; }
    int block_count() const { return int(blocks_.size()); }

    // x := K⁻¹·x for every column of x (equation_count rows). All vectors are swept together,
    // row by row, so the inner loops run over the vectors of one row.
    void solve(VectorBlock& x) const;

    // k_star (packed by diagonals, cleared here) = X0ᵀ·K·X0 for the unit vectors of the
    // ascending 1-based equations, straight from the factors.
    void project_unit_vectors(std::span<const int> equations, std::span<double> k_star) const;

    // k_star (packed by diagonals) = Xᵀ·K·X as (U·X)ᵀ·D·(U·X): positive wherever the pivots are,
    // whatever round-off the solves leave.
    void project_with_factors(const VectorBlock& x, std::span<double> k_star) const;

    // Pivots below 0: the eigenvalues of the pencil below 0.
    std::int64_t negative_pivots() const;

    // The pivot of every equation.
    std::vector<double> pivots() const;

    // The solve and the start projection; count_below is the caller's to add.
    StiffnessAccess access() const;

private:
    BlockShape shape_{};
    int equation_count_ = 0;
    std::vector<EquationBlock> blocks_;
};

// What the certified iteration takes of the model: solves with the factors, counts and shifted
// solves from the elements (`shifted`, which must outlive it), and the round-off measures of the
// stiffness and the bound on its eigenvalues.
StiffnessAccess certified_access(const FactoredStiffness& stiffness, const ShiftedBandModel& shifted,
                                 std::span<const double> mass);

}  // namespace klt

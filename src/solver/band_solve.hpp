// Factorisation and solution of a whole set of equation blocks held in memory.
#pragma once
#include <functional>
#include <span>
#include <vector>

#include "solver/block_factor.hpp"
#include "solver/equation_block.hpp"
#include "solver/paged_block_store.hpp"

namespace klt {

struct FactorSummary {
    PivotLog pivots;
    BlockDirectory directory;  // start of each factored block in the store
};

// Told at the start of each block step how many blocks are left, this one included.
using BlockProgress = std::function<void(int blocks_left)>;

// Factorises the assembled blocks in block order: each block is factorised, its band appended to
// the store, and the following blocks its band reaches are reduced by it. The store is flushed at
// the end. On return each block holds its factored band, row extents and reduced loads.
FactorSummary factor_blocks(std::span<EquationBlock> blocks, int equation_count,
                            PagedStoreWriter& store, const BlockProgress& progress = {});

// Reduced loads of every block as their records: NLC * NEQB values per block, column by column.
std::vector<double> reduced_load_records(std::span<const EquationBlock> blocks);

// Back-substitution from the last block to the first, reading the factored bands from the store.
// reduced_loads holds one record per block (as above); the result holds the solution records:
// per block NLC * NEQB values, value c * NEQB + r for load case c and row r.
std::vector<double> solve_blocks(PagedStoreReader& store, const BlockDirectory& directory,
                                 BlockShape shape, std::span<const double> reduced_loads,
                                 const BlockProgress& progress = {});

// The same from the factored blocks still in memory, as factor_blocks left them: each band is
// taken as the store gives it back, every zero a +0.0, so the solution is the same to the bit.
std::vector<double> solve_blocks(std::span<const EquationBlock> factored, std::span<const double> reduced_loads,
                                 const BlockProgress& progress = {});

}  // namespace klt

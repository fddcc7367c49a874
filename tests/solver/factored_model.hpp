// A dense symmetric stiffness cut into equation blocks and factored into a paged store in memory.
#pragma once
#include <algorithm>
#include <vector>

#include "solver/band_solve.hpp"
#include "solver/equation_block.hpp"
#include "solver/paged_block_store.hpp"
#include "solver/dense_pencil.hpp"

namespace klt::testing {

// Half band (diagonal included) of a dense symmetric matrix.
inline int half_band(const Dense& k)
{
    int band = 1;
    for (int i = 0; i < k.n; ++i)
        for (int j = i; j < k.n; ++j)
            if (k(i, j) != 0.0) band = std::max(band, j - i + 1);
    return band;
}

// Factors the blocks of `block_size` equations into `store`; returns the block count.
inline int factor_into_store(const Dense& k, int band, int block_size, MemoryPageFile& store)
{
    const int blocks = (k.n - 1) / block_size + 1;
    std::vector<EquationBlock> equation_blocks(std::size_t(blocks), EquationBlock(BlockShape{block_size, band, 0}));
    for (int e = 0; e < k.n; ++e) {
        const BlockView v = equation_blocks[std::size_t(e / block_size)].view();
        for (int d = 0; d < band && e + d < k.n; ++d) v.band(e % block_size, d) = k(e, e + d);
    }
    PagedStoreWriter writer(store);
    factor_blocks(equation_blocks, k.n, writer);
    return blocks;
}

}  // namespace klt::testing

// In-memory block loop over the factorisation kernels and the paged store.
#include "solver/band_solve.hpp"

#include <algorithm>

#include "solver/solve_sizing.hpp"

namespace klt {

// Factorises a banded equation system block by block, then recovers its solution backwards. The
// forward pass finishes one block, appends it to the store and subtracts its effect from the later
// blocks it reaches, so blocks must be taken in ascending order. The reduced loads left in the
// blocks are gathered into records, which feed the backward pass. Both solving overloads share
// that pass and differ in the callback that supplies a factored block.
FactorSummary factor_blocks(std::span<EquationBlock> blocks, int equation_count,
                            PagedStoreWriter& store, const BlockProgress& progress) {
    FactorSummary summary;
    const int nblock = int(blocks.size());
    for (int i = 0; i < nblock; ++i) {
        if (progress) progress(nblock - i);
        const BlockShape& s = blocks[i].shape();
        // Equations count from 1: with 4 rows per block, block 2 starts at equation 2 * 4 + 1 = 9.
        factor_block(blocks[i].view(), i * s.rows + 1, equation_count, summary.pivots);
        summary.directory.push_back(write_factored_block(store, blocks[i].view()));
        const int reached = blocks_reached(s.band, s.rows);
        for (int m = 1; m <= reached && i + m < nblock; ++m)
            reduce_following(blocks[i].view(), blocks[i + m].view(), m);
    }
    store.flush();
    return summary;
}

std::vector<double> reduced_load_records(std::span<const EquationBlock> blocks) {
    if (blocks.empty()) return {};
    const BlockShape& s = blocks.front().shape();
    const std::size_t record = std::size_t(s.loads) * s.rows;
    std::vector<double> records(record * blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        copy_loads_to_columns(blocks[b].view(), std::span(records).subspan(b * record, record));
    return records;
}

namespace {

// Back-substitution from the last block to the first; load_block(b, into) puts block b's factored
// band and row extents into `into`.
std::vector<double> back_substitute_blocks(int nblock, BlockShape shape, std::span<const double> reduced_loads,
                                           const BlockProgress& progress,
                                           const std::function<void(int, BlockView)>& load_block) {
    const int nlc = shape.loads;
    const int neqb = shape.rows;
    const std::size_t record = std::size_t(nlc) * neqb;
    std::vector<double> solution(record * nblock);
    // Without load cases the result is empty, and no block is loaded or progress reported.
    if (nlc == 0) return solution;

    // A column must hold the block's rows and all they reach: with 4 rows and a band of 6, row 3
    // reaches row 8, so at least 9 values.
    const std::size_t column = std::size_t(blocks_reached(shape.band, neqb) + 1) * neqb;
    // The zeros stand in for equations past the last block, which its rows may still reach.
    std::vector<double> window(column * nlc, 0.0);
    EquationBlock factored(shape);
    for (int b = nblock - 1; b >= 0; --b) {
        if (progress) progress(b + 1);
        load_block(b, factored.view());
        for (int c = 0; c < nlc; ++c) {
            double* w = window.data() + c * column;
            // Source and target overlap, so copying runs from the end. With 12 values and 4 rows,
            // values 0..7 move to 4..11 and the oldest solved block drops out.
            std::copy_backward(w, w + column - neqb, w + column);  // the window moves down a block
            std::copy_n(reduced_loads.data() + b * record + std::size_t(c) * neqb, neqb, w);
        }
        back_substitute(factored.view(), window, nlc);
        for (int c = 0; c < nlc; ++c)
            std::copy_n(window.data() + c * column, neqb,
                        solution.data() + b * record + std::size_t(c) * neqb);
    }
    return solution;
}

}  // namespace

std::vector<double> solve_blocks(PagedStoreReader& store, const BlockDirectory& directory,
                                 BlockShape shape, std::span<const double> reduced_loads,
                                 const BlockProgress& progress) {
    return back_substitute_blocks(int(directory.size()), shape, reduced_loads, progress,
                                  [&](int b, BlockView into) {
                                      // Blocks are wanted last to first, against the order they
                                      // were written in, so each read needs its own seek.
                                      store.seek(directory[std::size_t(b)]);
                                      read_factored_block(store, into);
                                  });
}

std::vector<double> solve_blocks(std::span<const EquationBlock> factored, std::span<const double> reduced_loads,
                                 const BlockProgress& progress) {
    if (factored.empty()) return {};
    const BlockShape& shape = factored.front().shape();
    return back_substitute_blocks(int(factored.size()), shape, reduced_loads, progress, [&](int b, BlockView into) {
        const ConstBlockView from = factored[std::size_t(b)].view();
        // The load columns stay behind, as the loads come from reduced_loads; the extents are
        // needed because back_substitute skips rows whose extent is 0.
        for (int r = 0; r < shape.rows; ++r) {
            const double* source = from.row(r);
            double* target = into.row(r);
            // The store keeps no zeros, and gives each back as +0.0.
            for (int d = 0; d < shape.band; ++d) target[d] = source[d] == 0.0 ? 0.0 : source[d];
            into.extent(r) = from.extent(r);
        }
    });
}

}  // namespace klt

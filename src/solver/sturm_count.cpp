// Eigenvalues of K·x = lambda·M·x below a shift, counted as the negative pivots of K - sigma·M.
#include "solver/sturm_count.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "solver/block_factor.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

std::optional<std::int64_t> count_negative_pivots(const ShiftedBandModel& model, double sigma)
{
    const BlockShape shape{model.shape.rows, model.shape.band, 0};
    const int rows = shape.rows;
    const int nblock = model.block_count;
    const int neq = model.equation_count;
    const int reach = blocks_reached(shape.band, rows);
    const PairElements reaching(model.elements, (nblock + 1) / 2, 2 * rows);

    std::deque<EquationBlock> live;  // blocks first_live, first_live + 1, ...
    int first_live = 0;
    int assembled = 0;
    std::vector<double> element_masses(2 * std::size_t(rows)), ratios(static_cast<std::size_t>(rows));
    DiagonalStats stats;
    // Pair b, b + 1 as SOLVE assembles it: elements in file order, then each block's diagonal pass
    // with SOLVE's replacement and shift, on the masses SOLVE stored; then less sigma·M.
    const auto assemble_pair = [&](int b) {
        const bool two = b + 1 < nblock;
        live.emplace_back(shape);
        if (two) live.emplace_back(shape);
        std::fill(element_masses.begin(), element_masses.end(), 0.0);
        const BlockPair pair{live[std::size_t(b - first_live)].view(),
                             two ? live[std::size_t(b + 1 - first_live)].view() : BlockView{},
                             std::span(element_masses).first((two ? 2 : 1) * std::size_t(rows)), b * rows};
        for (std::size_t n : reaching.of_pair(b / 2)) assemble_element(model.elements.matrices(n), {}, pair);
        for (int q = b; q < b + (two ? 2 : 1); ++q) {
            const BlockView block = live[std::size_t(q - first_live)].view();
            const std::span<const double> mass = model.masses.subspan(std::size_t(q) * rows, std::size_t(rows));
            std::ranges::copy(mass, ratios.begin());
            diagonal_pass(block, ratios, q * rows + 1, neq, model.shift, zero_diagonal_replacement(q), stats);
            const int used = std::clamp(neq - q * rows, 0, rows);
            for (int r = 0; r < used; ++r) block.pivot(r) -= sigma * mass[std::size_t(r)];
        }
        assembled = b + (two ? 2 : 1);
    };

    PivotLog pivots;
    for (int i = 0; i < nblock; ++i) {
        // Every block this one reaches is whole before any reduction touches it, as in SOLVE.
        while (assembled < nblock && assembled <= i + reach) assemble_pair(assembled);
        const BlockView a = live.front().view();
        if (!factor_block_to_zero_pivot(a, i * rows + 1, neq, pivots)) return std::nullopt;
        for (int m = 1; m <= reach && i + m < nblock; ++m) reduce_following(a, live[std::size_t(m)].view(), m);
        live.pop_front();
        ++first_live;
    }
    return pivots.count;
}

}  // namespace klt

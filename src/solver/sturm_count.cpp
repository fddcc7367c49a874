// Eigenvalues of K·x = lambda·M·x below a shift, counted as the negative pivots of K - sigma·M.
#include "solver/sturm_count.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "solver/block_factor.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

namespace {

// The band factorisation of (K - shift·M) - sigma·M: its negative pivots, empty on a zero pivot.
// The factored blocks go to `kept` when it is given, else each is dropped once done with.
std::optional<std::int64_t> factor_shifted(const ShiftedBandModel& model, double sigma, std::vector<EquationBlock>* kept)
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
    std::vector<double> element_masses(2 * std::size_t(rows)), ratios(2 * std::size_t(rows));
    DiagonalStats stats;
    // Pair b, b + 1 as SOLVE assembles it, on the masses SOLVE stored (the elements' own masses
    // are already in them); then less sigma·M.
    const auto assemble_next_pair = [&](int b) {
        const std::size_t count = b + 1 < nblock ? 2 : 1;
        live.emplace_back(shape);
        if (count == 2) live.emplace_back(shape);
        std::fill(element_masses.begin(), element_masses.end(), 0.0);
        const BlockPair pair{live[std::size_t(b - first_live)].view(),
                             count == 2 ? live[std::size_t(b + 1 - first_live)].view() : BlockView{},
                             std::span(element_masses).first(count * std::size_t(rows)), b * rows};
        const std::span<const double> masses = model.masses.subspan(std::size_t(b) * rows, count * std::size_t(rows));
        assemble_pair(model.elements, reaching, {}, pair, masses, ratios, model.shift, neq, stats);
        for (int q = b; q < b + int(count); ++q) {
            const BlockView block = live[std::size_t(q - first_live)].view();
            const int used = std::clamp(neq - q * rows, 0, rows);
            for (int r = 0; r < used; ++r) block.pivot(r) -= sigma * masses[std::size_t((q - b) * rows + r)];
        }
        assembled = b + int(count);
    };

    PivotLog pivots;
    for (int i = 0; i < nblock; ++i) {
        // Every block this one reaches is whole before any reduction touches it, as in SOLVE.
        while (assembled < nblock && assembled <= i + reach) assemble_next_pair(assembled);
        const BlockView a = live.front().view();
        if (!factor_block_to_zero_pivot(a, i * rows + 1, neq, pivots)) return std::nullopt;
        for (int m = 1; m <= reach && i + m < nblock; ++m) reduce_following(a, live[std::size_t(m)].view(), m);
        if (kept) kept->push_back(std::move(live.front()));
        live.pop_front();
        ++first_live;
    }
    return pivots.count;
}

}  // namespace

std::optional<std::int64_t> count_negative_pivots(const ShiftedBandModel& model, double sigma)
{
    return factor_shifted(model, sigma, nullptr);
}

std::optional<std::vector<EquationBlock>> factor_shifted_blocks(const ShiftedBandModel& model, double sigma)
{
    std::vector<EquationBlock> blocks;
    blocks.reserve(std::size_t(model.block_count));
    if (!factor_shifted(model, sigma, &blocks)) return std::nullopt;
    return blocks;
}

namespace {

// f(a, b, |v|, diagonal) for every non-zero entry v of the upper triangle of every element whose
// two freedoms have equations a and b (1-based).
template <class F>
void for_each_entry(const ElementSource& elements, F&& f)
{
    for (std::size_t e = 0; e < elements.count; ++e) {
        const ElementMatrices m = elements.matrices(e);
        const int nd = int(m.location.size());
        for (int c = 0; c < nd; ++c)
            for (int i = 0; i <= c; ++i) {
                const double v = std::abs(m.upper[std::size_t(c) * (c + 1) / 2 + i]);
                const int a = m.location[i], b = m.location[c];
                if (v != 0.0 && a > 0 && b > 0) f(a, b, v, i == c);
            }
    }
}

}  // namespace

std::vector<double> absolute_row_sums(const ElementSource& elements, int equation_count)
{
    std::vector<double> sums(static_cast<std::size_t>(equation_count), 0.0);
    for_each_entry(elements, [&](int a, int b, double v, bool diagonal) {
        sums[std::size_t(a) - 1] += v;
        if (!diagonal) sums[std::size_t(b) - 1] += v;
    });
    return sums;
}

double stiff_element_ratio(const ElementSource& elements, int equation_count)
{
    // Per equation the largest share of one coupling element and the sum of all the others, kept
    // apart so that a share far below the largest is not lost in the sum.
    std::vector<double> largest(static_cast<std::size_t>(equation_count), 0.0), rest(largest.size(), 0.0);
    std::vector<double> share;
    std::vector<char> coupled;
    for (std::size_t e = 0; e < elements.count; ++e) {
        const ElementMatrices m = elements.matrices(e);
        const int nd = int(m.location.size());
        share.assign(std::size_t(nd), 0.0);
        coupled.assign(std::size_t(nd), 0);
        for (int c = 0; c < nd; ++c)
            for (int i = 0; i <= c; ++i) {
                const double v = std::abs(m.upper[std::size_t(c) * (c + 1) / 2 + i]);
                if (v == 0.0 || m.location[i] <= 0 || m.location[c] <= 0) continue;
                share[std::size_t(i)] += v;
                if (i == c) continue;
                share[std::size_t(c)] += v;
                coupled[std::size_t(i)] = coupled[std::size_t(c)] = 1;
            }
        for (int i = 0; i < nd; ++i) {
            const int g = m.location[i];
            if (g <= 0 || g > equation_count) continue;
            double& top = largest[std::size_t(g) - 1];
            double& others = rest[std::size_t(g) - 1];
            const double v = share[std::size_t(i)];
            if (coupled[std::size_t(i)] && v > top) {
                others += top;
                top = v;
            } else {
                others += v;
            }
        }
    }
    double ratio = 1.0;
    for (std::size_t g = 0; g < largest.size(); ++g)
        if (rest[g] > 0.0) ratio = std::max(ratio, (largest[g] + rest[g]) / rest[g]);
    return std::isfinite(ratio) ? ratio : 0.0;
}

double largest_eigenvalue_bound(const ElementSource& elements, std::span<const double> mass)
{
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    if (std::ranges::any_of(mass, [](double m) { return m < 0.0; })) return unbounded;
    std::vector<double> sums(mass.size(), 0.0);
    const auto massed = [&](int g) { return std::size_t(g) <= mass.size() && mass[std::size_t(g) - 1] > 0.0; };
    for_each_entry(elements, [&](int a, int b, double v, bool diagonal) {
        if (!massed(a) || !massed(b)) return;
        const double scaled = v / std::sqrt(mass[std::size_t(a) - 1] * mass[std::size_t(b) - 1]);
        sums[std::size_t(a) - 1] += scaled;
        if (!diagonal) sums[std::size_t(b) - 1] += scaled;
    });
    double largest = 0.0;
    for (const double s : sums) largest = std::max(largest, s);
    // Each sum is rounded in as many steps as it has terms: far less than this.
    return largest > 0.0 && std::isfinite(largest) ? largest * (1.0 + 1e-9) : unbounded;
}

}  // namespace klt

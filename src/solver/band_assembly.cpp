// Band assembly of element matrices and the diagonal checks of the equation blocks.
#include "solver/band_assembly.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "job/solver_error.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

namespace {

// Strict comparisons: the first equation wins a tie.
void note_extremes(double value, int equation, double& smallest, int& smallest_equation, double& largest,
                   int& largest_equation) {
    // Two separate tests, not an else: from the starting limits 1e20 and -1e20 a first value of 5
    // becomes both smallest and largest.
    if (value < smallest) {
        smallest = value;
        smallest_equation = equation;
    }
    if (value > largest) {
        largest = value;
        largest_equation = equation;
    }
}

}  // namespace

// The parts are views into `values`, which must outlive them. For ND = 2 the triangle takes values
// 0..2, the load sets 3..18 and the masses 19..20.
ElementMatrices split_element_values(std::span<const int> location, std::span<const double> values) {
    const std::size_t nd = location.size();
    const std::size_t triangle = nd * (nd + 1) / 2;
    assert(values.size() >= triangle + 9 * nd);
    return {location, values.first(triangle), values.subspan(triangle, element_load_sets * nd),
            values.subspan(triangle + element_load_sets * nd, nd)};
}

// Writes only the rows of the given pair, so an element whose equations spread over several pairs
// must be passed once for each of them.
void assemble_element(const ElementMatrices& element, std::span<const double> combination,
                      BlockPair pair) {
    const BlockShape& s = pair.first.shape();
    const int nd = int(element.location.size());
    const int rows = pair.second.empty() ? s.rows : 2 * s.rows;
    const int* location = element.location.data();
    const double* upper = element.upper.data();
    for (int i = 0; i < nd; ++i) {
        // A restrained freedom gives e < 1 and is skipped like an equation of another pair. With
        // 10 rows a block and offset 20, equation 33 gives e = 13: second block, r = 2.
        const int e = location[i] - pair.equation_offset;  // from 1
        if (e < 1 || e > rows) continue;
        const BlockView& block = e <= s.rows ? pair.first : pair.second;
        const int r = e <= s.rows ? e - 1 : e - 1 - s.rows;

        double* row = block.row(r);
        double* loads = row + s.band;
        for (int c = 0; c < s.loads; ++c) {
            const double* factors = combination.data() + std::size_t(c) * combination_slot;
            for (int set = 0; set < element_load_sets; ++set)
                loads[c] += element.load_sets[std::size_t(set) * nd + i] * factors[set];
        }
        pair.mass[e - 1] += element.masses[i];

        // K(i, j) by j: row i of the triangle below the diagonal, then column i from it on.
        const int li = location[i];
        // Only i <= j is stored, so for j < i symmetry supplies K(j, i) from column i. For i = 2,
        // `below` starts at 3 and j = 0, 1 read 3 and 4; j = 3 reads 6 + 2 = 8.
        const double* below = upper + std::size_t(i) * (i + 1) / 2;
        for (int j = 0; j < nd; ++j) {
            const int d = location[j] - li;
            // With d < 0 either j is restrained or the entry belongs to row LM(j), added when that
            // freedom is i. Two freedoms sharing an equation give d = 0 both ways, so their
            // coupling counts twice on the diagonal, as in the full matrix.
            if (d < 0) continue;
            // The load columns follow the band in the row, so a wider entry would be added to a
            // load.
            if (d >= s.band) report_solver_error(solve_sizing);  // wider than the sizing assumed
            row[d] += j < i ? below[j] : upper[std::size_t(j) * (j + 1) / 2 + i];
        }
    }
}

PairElements::PairElements(const ElementSource& elements, int pair_count, int pair_equations)
    : first_(std::size_t(pair_count) + 1, 0) {
    // Pairs of one element, each once: freedoms are few, so a look back over the pairs already
    // taken is enough.
    std::vector<int> pairs;
    const auto for_each_pair = [&](std::span<const int> location, auto&& take) {
        pairs.clear();
        for (const int lm : location) {
            if (lm <= 0) continue;
            const int p = (lm - 1) / pair_equations;
            // Without the look back, an element with two freedoms in a pair would be listed, and
            // assembled, twice there.
            if (p >= pair_count || std::find(pairs.begin(), pairs.end(), p) != pairs.end()) continue;
            pairs.push_back(p);
            take(p);
        }
    };
    for (std::size_t n = 0; n < elements.count; ++n)
        for_each_pair(elements.location(n), [&](int p) { ++first_[std::size_t(p) + 1]; });
    // Counts were stored one place up, so the running sum turns them into starts: counts 2, 0, 3
    // give 0, 2, 2, 5, the last being the total.
    for (std::size_t p = 1; p < first_.size(); ++p) first_[p] += first_[p - 1];
    elements_.resize(first_.back());
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    for (std::size_t n = 0; n < elements.count; ++n)
        for_each_pair(elements.location(n), [&](int p) { elements_[next[std::size_t(p)]++] = n; });
}

void diagonal_pass(BlockView block, std::span<double> mass, int first_equation, int equation_count,
                   double shift, double zero_replacement, DiagonalStats& stats) {
    // Rows past the last equation are left alone: with 25 equations, a block of 10 starting at 21
    // has 5 rows handled, one starting at 31 none.
    const int rows = std::clamp(equation_count - first_equation + 1, 0, block.shape().rows);
    for (int r = 0; r < rows; ++r) {
        const int e = first_equation + r;
        const double m = mass[r];
        if (m != 0.0) ++stats.mass_order;
        double k = block.pivot(r);
        if (k == 0.0) {
            ++stats.zero_diagonals;
            k = zero_replacement;
        }
        note_extremes(k, e, stats.smallest_stiffness, stats.smallest_stiffness_equation, stats.largest_stiffness,
                      stats.largest_stiffness_equation);
        if (m != 0.0)
            note_extremes(m, e, stats.smallest_mass, stats.smallest_mass_equation, stats.largest_mass,
                          stats.largest_mass_equation);
        // The pivot is shifted before the ratio divides by it: k = 10, m = 2 and shift 3 store 4,
        // then 2 / 4 = 0.5.
        block.pivot(r) = k - shift * m;
        mass[r] = m / block.pivot(r);
    }
}

DiagonalStats assemble_blocks(std::span<const ElementMatrices> elements,
                              std::span<const double> combination, double shift, int equation_count,
                              std::span<EquationBlock> blocks, std::span<double> masses,
                              std::span<double> mass_ratios) {
    // Source index n counts active elements only; `active` maps it back to the caller's array.
    std::vector<std::size_t> active;
    for (std::size_t n = 0; n < elements.size(); ++n)
        if (!elements[n].upper.empty()) active.push_back(n);
    const ElementSource source{.count = active.size(),
                               .location = [&](std::size_t n) { return elements[active[n]].location; },
                               .matrices = [&](std::size_t n) { return elements[active[n]]; }};
    return assemble_blocks(source, combination, shift, equation_count, blocks, masses, mass_ratios);
}

DiagonalStats assemble_blocks(const ElementSource& elements,
                              std::span<const double> combination, double shift, int equation_count,
                              std::span<EquationBlock> blocks, std::span<double> masses,
                              std::span<double> mass_ratios) {
    DiagonalStats stats;
    if (blocks.empty()) return stats;
    const int nblock = int(blocks.size());
    const int neqb = blocks.front().shape().rows;
    // Each pair adds up only the elements that reach it, in the order of the element file, as a
    // walk over all of them would.
    const PairElements reaching(elements, (nblock + 1) / 2, 2 * neqb);
    for (int b = 0; b < nblock; b += 2) {
        const bool two = b + 1 < nblock;
        const int offset = b * neqb;
        BlockPair pair{blocks[b].view(), two ? blocks[b + 1].view() : BlockView{},
                       masses.subspan(std::size_t(b) * neqb, (two ? 2 : 1) * std::size_t(neqb)),
                       offset};
        // Only the band is cleared, since the load columns already hold nodal loads that the
        // elements add to.
        blocks[b].clear_band();
        if (two) blocks[b + 1].clear_band();
        assemble_pair(elements, reaching, combination, pair, pair.mass,
                      mass_ratios.subspan(std::size_t(offset), pair.mass.size()), shift, equation_count, stats);
    }
    return stats;
}

void assemble_pair(const ElementSource& elements, const PairElements& reaching, std::span<const double> combination,
                   const BlockPair& pair, std::span<const double> masses, std::span<double> ratios, double shift,
                   int equation_count, DiagonalStats& stats) {
    const int neqb = pair.first.shape().rows;
    const int b = pair.equation_offset / neqb;
    // This loop must finish before the masses are copied below, because `masses` may be the same
    // storage as pair.mass, which it is still adding to.
    for (std::size_t n : reaching.of_pair(b / 2)) assemble_element(elements.matrices(n), combination, pair);
    for (int k = 0; k < int(masses.size()) / neqb; ++k) {
        const auto ratio = ratios.subspan(std::size_t(k) * neqb, neqb);
        std::ranges::copy(masses.subspan(std::size_t(k) * neqb, neqb), ratio.begin());
        // b + k is the block's index in the whole system: with 10 rows a block, b = 2 and k = 1
        // start at equation 31.
        diagonal_pass(k == 0 ? pair.first : pair.second, ratio, (b + k) * neqb + 1, equation_count, shift,
                      zero_diagonal_replacement(b + k), stats);
    }
}

}  // namespace klt

// Start of the subspace iteration: base equations, and the projections on their unit vectors.
#include "solver/eigen_start.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "job/solver_error.hpp"
#include "solver/eigen_steps.hpp"

namespace klt {

BaseEquationList::BaseEquationList(int subspace_size, std::span<const int> given, int equation_count)
    : places_(std::size_t(std::max(subspace_size, 0))), equation_count_(equation_count)
{
    // Given equations beyond the subspace size are cut off before the checks, so a bad number
    // among them raises no error.
    const std::size_t taken = std::min(given.size(), places_.size());
    for (std::size_t p = 0; p < taken; ++p) {
        const int g = given[p];
        if (g < 1 || g > equation_count) report_solver_error(eigen_base_equation);
        places_[p] = {g, given_base_selection};
    }
    // The sorted copy brings duplicates side by side, serves the binary search in offer, and its
    // length marks where the places open to offered equations begin.
    given_sorted_.assign(given.begin(), given.begin() + std::ptrdiff_t(taken));
    std::sort(given_sorted_.begin(), given_sorted_.end());
    if (std::adjacent_find(given_sorted_.begin(), given_sorted_.end()) != given_sorted_.end())
        report_solver_error(eigen_base_equation);
}

void BaseEquationList::offer(int first_equation, std::span<const double> mass_ratios)
{
    const auto free_begin = places_.begin() + std::ptrdiff_t(given_sorted_.size());
    if (free_begin == places_.end()) return;
    // With 10 equations, first_equation 8 and four ratios, only equations 9 and 10 are read; a
    // block wholly past the end gives no pass.
    const int count = std::min(int(mass_ratios.size()), equation_count_ - first_equation);
    for (int r = 0; r < count; ++r) {
        const double v = std::abs(mass_ratios[r]);
        // The last place holds the smallest value. The negated test also turns away NaN, while a
        // ratio of 0 still fills a free place, whose selection is -1.
        if (!(places_.back().selection < v)) continue;  // cannot enter: quick reject
        const int equation = first_equation + r + 1;
        if (std::binary_search(given_sorted_.begin(), given_sorted_.end(), equation)) continue;
        // The strict comparison keeps the earlier equation ahead on ties. With open places at 5, 3
        // and -1, a ratio of 4 goes before the 3 and the -1 drops off the end.
        const auto at = std::find_if(free_begin, places_.end(),
                                     [v](const BaseEntry& e) { return e.selection < v; });
        std::move_backward(at, places_.end() - 1, places_.end());
        *at = {equation, v};
    }
}

std::vector<int> BaseEquationList::ascending_equations() const
{
    std::vector<int> equations;
    equations.reserve(places_.size());
    // A place still free yields equation 0, which the two block functions below skip because its
    // row is negative.
    for (const BaseEntry& e : places_) equations.push_back(e.equation);
    std::sort(equations.begin(), equations.end());
    return equations;
}

std::vector<std::string> base_list_lines(std::span<const BaseEntry> places)
{
    const std::size_t n = places.size();
    std::vector<std::string> lines(std::min<std::size_t>(n, 10));
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t p = i; p < n; p += 10) {
            char field[16];
            std::snprintf(field, sizeof field, "%7d", places[p].equation);
            lines[i] += field;
        }
    return lines;
}

// With K = Uᵀ·D·U the share is (U·X0)ᵀ·D·(U·X0): columns holds U·X0 on the block's rows and
// weighted the same times the pivots.
void accumulate_start_stiffness(std::span<double> k_star, const FactoredBand& block,
                                std::span<const int> base)
{
    const int rows = block.rows;
    const int nq = int(base.size());
    const std::size_t stride = std::size_t(rows);
    assert(block.values.size() >= stride * std::size_t(block.band));
    std::vector<double> columns(stride * nq, 0.0);
    std::vector<double> weighted(stride * nq, 0.0);
    bool reached = false;
    for (int j = 0; j < nq; ++j) {
        // Row of equation g within this block; rows before it reach it through the band.
        const int c = base[j] - block.first_equation - 1;
        // With 4 rows and 3 band columns the last row reaches c = 5, so equations up to band - 1
        // rows past the block still contribute.
        if (c < 0 || c >= rows + block.band - 1) continue;
        reached = true;
        const int first = std::max(0, c - block.band + 1);
        const int last = std::min(c, rows - 1);
        for (int r = first; r <= last; ++r) {
            // The unit diagonal of U is not stored, since band column 0 holds the pivot.
            const double u = r == c ? 1.0 : block.values[std::size_t(c - r) * stride + r];
            columns[j * stride + r] = u;
            weighted[j * stride + r] = block.values[r] * u;
        }
    }
    if (reached) accumulate_packed_product(k_star, columns, weighted, rows, nq);
}

void start_mass_vectors(std::span<double> m_star, std::span<const double> mass, int rows,
                        int first_equation, std::span<const int> base,
                        std::span<double> mass_vectors)
{
    const std::size_t stride = std::size_t(rows);
    std::fill(mass_vectors.begin(), mass_vectors.begin() + std::ptrdiff_t(stride * base.size()), 0.0);
    for (std::size_t j = 0; j < base.size(); ++j) {
        const int r = base[j] - first_equation - 1;
        if (r < 0 || r >= rows) continue;
        // A diagonal mass times a unit vector leaves one entry. Off-diagonal entries of m_star are
        // not touched, so the caller must have them cleared.
        mass_vectors[j * stride + std::size_t(r)] = mass[std::size_t(r)];
        m_star[j] = mass[std::size_t(r)];
    }
}

}  // namespace klt

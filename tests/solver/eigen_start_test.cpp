// Start of the subspace iteration: base list, error 43, projections on unit vectors.
#include "solver/eigen_start.hpp"

#include <gtest/gtest.h>

#include <random>

#include "job/solver_error.hpp"
#include "solver/dense_pencil.hpp"
#include "solver/jacobi.hpp"

namespace klt {
namespace {

std::vector<int> equations_of(std::span<const BaseEntry> places)
{
    std::vector<int> e;
    for (const BaseEntry& p : places) e.push_back(p.equation);
    return e;
}

// 40 equations, ratio 1/(1 + |e - 20|) with equation 25 at -0.9 and equation 12 (given) far
// ahead; offered in blocks of 9, the last block padded past equation 40 with large values.
BaseEquationList list_for(int nq, std::vector<int> given)
{
    std::vector<double> ratio(45);
    for (int e = 1; e <= 45; ++e) ratio[e - 1] = e > 40 ? 100.0 : 1.0 / (1.0 + std::abs(e - 20));
    // This is equation 25. Its magnitude 0.9 outranks the 0.5 of equations 19 and 21, so a ranking
    // by signed value would lose it.
    ratio[24] = -0.9;
    ratio[11] = 5.0;
    BaseEquationList list(nq, given, 40);
    // The offsets are 0-based. The last block covers equations 37 to 45, so its final five ratios
    // of 100 would win places if the list read past its limit of 40.
    for (int first = 0; first < 45; first += 9) list.offer(first, std::span(ratio).subspan(first, 9));
    return list;
}

TEST(BaseEquations, GivenFirstThenLargestMassRatiosEarlierOnTies)
{
    // Equation 12 has the largest ratio, 5.0, but is already given and must not take a second
    // place. The three free places go to 20 (1.0), 25 (0.9) and 19 (0.5).
    const BaseEquationList list = list_for(6, {12, 7, 30});
    // 19 and 21 tie for the last place: the earlier stays.
    EXPECT_EQ(equations_of(list.places()), (std::vector<int>{12, 7, 30, 20, 25, 19}));
    EXPECT_EQ(list.places()[0].selection, given_base_selection);
    EXPECT_EQ(list.places()[4].selection, 0.9);
    EXPECT_EQ(list.ascending_equations(), (std::vector<int>{7, 12, 19, 20, 25, 30}));

    const BaseEquationList chosen = list_for(3, {});
    EXPECT_EQ(equations_of(chosen.places()), (std::vector<int>{12, 20, 25}));
    // Only as many given equations as places are read.
    EXPECT_EQ(equations_of(list_for(2, {3, 4, 99}).places()), (std::vector<int>{3, 4}));
}

TEST(BaseEquations, OutOfRangeOrRepeatedIsError43)
{
    // Every list fits the six places, so the bad entry is within what is read: just below 1, just
    // above 40, negative, and a repeat that is not adjacent.
    const std::vector<int> cases[] = {{0}, {41}, {-3}, {7, 12, 7}};
    for (const std::vector<int>& given : cases) {
        try {
            list_for(6, given);
            ADD_FAILURE() << "no error for " << given.back();
        } catch (const SolverError& e) {
            EXPECT_EQ(e.code(), 43);
        }
    }
}

TEST(BaseEquations, ReportListsPlacesDownTenLines)
{
    std::vector<BaseEntry> places(23);
    for (int p = 0; p < 23; ++p) places[p].equation = 101 + p;
    const std::vector<std::string> lines = base_list_lines(places);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "    101    111    121");
    EXPECT_EQ(lines[3], "    104    114");
    EXPECT_EQ(base_list_lines(list_for(6, {12, 7, 30}).places())[2], "     30");
}

// A banded K (half-band 4) factored and laid out in blocks of 5 rows; the last block has 3.
TEST(StartProjection, StiffnessFromFactoredBlocksMatchesK)
{
    constexpr int n = 13, rows = 5, band = 4, blocks = 3;
    std::mt19937 rng(7);
    testing::Dense k = testing::random_spd(n, 1.0, rng);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (std::abs(i - j) >= band) k(i, j) = 0.0;
            else if (i == j) k(i, j) += 4.0 * band;
    const testing::Factors f = testing::factor_udu(k);
    // Equations 5 and 6 couple across the edge between the first two blocks, 10 and 13 across the
    // next edge at distance 3, the farthest this half-band allows.
    const std::vector<int> base{1, 4, 5, 6, 10, 13};
    const int nq = int(base.size());

    std::vector<double> mass(blocks * rows, 0.0);
    // Each mass equals its equation number, so the projected diagonal must reproduce the base
    // list; the two padding rows keep zero mass.
    for (int e = 0; e < n; ++e) mass[e] = 1.0 + e;
    std::vector<double> k_star(packed_length(nq), 0.0), m_star(packed_length(nq), 0.0);
    // One buffer serves all blocks, so each call must rewrite it in full, or the entry of equation
    // 1 from block 0 would still show when block 1 is checked.
    std::vector<double> mass_vectors(rows * nq);
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> values = testing::band_block(f, b, rows, band);
        accumulate_start_stiffness(k_star, {values, rows, band, b * rows}, base);
        start_mass_vectors(m_star, std::span(mass).subspan(b * rows, rows), rows, b * rows, base,
                           mass_vectors);
        if (b == 1) {  // equations 6..10: base vectors 3 (equation 6) and 4 (equation 10)
            for (int j = 0; j < nq; ++j)
                for (int r = 0; r < rows; ++r) {
                    const double want = (j == 3 && r == 0) ? 6.0 : (j == 4 && r == 4) ? 10.0 : 0.0;
                    EXPECT_EQ(mass_vectors[j * rows + r], want) << j << "," << r;
                }
        }
    }
    for (int i = 0; i < nq; ++i) {
        EXPECT_EQ(m_star[i], double(base[i]));
        for (int j = i; j < nq; ++j)
            EXPECT_NEAR(k_star[packed_index(nq, i, j)], k(base[i] - 1, base[j] - 1), 1e-12 * k(0, 0))
                << base[i] << "," << base[j];
    }
}

}  // namespace
}  // namespace klt

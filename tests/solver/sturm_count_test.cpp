// Eigenvalues below a shift counted from the negative pivots of K - sigma·M, across equation blocks.
#include "solver/sturm_count.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "solver/factored_stiffness.hpp"

namespace klt {
namespace {

// A fixed-free chain of n springs k and masses m as element records: a spring to the previous
// mass per equation, numbered in reversed runs of `run` so that the band reaches across blocks.
struct ChainElements {
    std::deque<std::vector<int>> locations;
    std::deque<std::vector<double>> values;
    std::vector<ElementMatrices> elements;
    std::vector<double> masses;
    int band = 1;

    ChainElements(int n, double k, double m, int run, int block_size, int blocks)
        : masses(std::size_t(block_size) * blocks, 0.0)
    {
        const auto equation = [&](int i) {  // of mass i, from 1
            const int first = (i - 1) / run * run;
            return first + std::min(run, n - first) - (i - 1 - first);
        };
        for (int i = 1; i <= n; ++i) {
            masses[std::size_t(equation(i)) - 1] = m;
            if (i == 1) add({equation(1)}, {k});
            else add({equation(i - 1), equation(i)}, {k, -k, k});
        }
    }

    void add(std::vector<int> location, std::vector<double> upper)
    {
        if (location.size() == 2) band = std::max(band, std::abs(location[1] - location[0]) + 1);
        upper.resize(upper.size() + 9 * location.size(), 0.0);
        locations.push_back(std::move(location));
        values.push_back(std::move(upper));
        elements.push_back(split_element_values(locations.back(), values.back()));
    }

    ElementSource source() const
    {
        return {.count = elements.size(),
                .location = [this](std::size_t n) { return elements[n].location; },
                .matrices = [this](std::size_t n) { return elements[n]; }};
    }
};

double chain_omega2(int n, double k, double m, int r)
{
    const double omega = 2.0 * std::sqrt(k / m) * std::sin((2 * r - 1) * std::numbers::pi / (2.0 * (2 * n + 1)));
    return omega * omega;
}

TEST(SturmCount, NegativePivotsCountTheChainsEigenvaluesInOneBlockAndAcrossBlocks)
{
    constexpr int n = 40;
    struct Layout { int run, block_size; };
    for (const Layout layout : {Layout{1, 40}, Layout{1, 7}, Layout{6, 5}}) {
        const int blocks = (n - 1) / layout.block_size + 1;
        const ChainElements chain(n, 100.0, 2.0, layout.run, layout.block_size, blocks);
        const ShiftedBandModel model{chain.source(), chain.masses, BlockShape{layout.block_size, chain.band, 0},
                                     blocks, n, 0.0};
        for (const int r : {0, 1, 5, 17, 40}) {
            // Half way between eigenvalues r and r + 1 (below the first for r = 0, above all for 40).
            const double low = r == 0 ? 0.0 : chain_omega2(n, 100.0, 2.0, r);
            const double high = r == n ? 2 * low : chain_omega2(n, 100.0, 2.0, r + 1);
            EXPECT_EQ(count_negative_pivots(model, 0.5 * (low + high)), r)
                << "run " << layout.run << ", block size " << layout.block_size << ", r " << r;
        }
    }
}

TEST(SturmCount, AShiftOnAnEigenvalueIsAZeroPivotAndNoCount)
{
    const ChainElements spring(1, 2.0, 1.0, 1, 1, 1);
    const ShiftedBandModel model{spring.source(), spring.masses, BlockShape{1, 1, 0}, 1, 1, 0.0};
    EXPECT_EQ(count_negative_pivots(model, 1.0), 0);
    EXPECT_FALSE(count_negative_pivots(model, 2.0).has_value());
    EXPECT_EQ(count_negative_pivots(model, 3.0), 1);
}

TEST(SturmCount, TheShiftedFactorisationSolvesAcrossBlocks)
{
    constexpr int n = 40, block_size = 7, blocks = (n - 1) / block_size + 1;
    const ChainElements chain(n, 100.0, 2.0, 6, block_size, blocks);
    const ShiftedBandModel model{chain.source(), chain.masses, BlockShape{block_size, chain.band, 0}, blocks, n, 0.0};
    // Between the fifth and sixth eigenvalues: an indefinite K - sigma·M with five negative pivots.
    const double sigma = 0.5 * (chain_omega2(n, 100.0, 2.0, 5) + chain_omega2(n, 100.0, 2.0, 6));
    std::optional<std::vector<EquationBlock>> factors = factor_shifted_blocks(model, sigma);
    ASSERT_TRUE(factors.has_value());
    const FactoredStiffness solver(std::move(*factors), BlockShape{block_size, chain.band, 0}, n);
    VectorBlock x(n, 2);
    for (int i = 0; i < n; ++i) {
        x(i, 0) = 1.0;
        x(i, 1) = std::sin(0.3 * i);
    }
    const VectorBlock b = x;
    solver.solve(x);
    // (K - sigma·M)·x gives b back, K from the elements.
    for (int j = 0; j < 2; ++j) {
        std::vector<double> r(std::size_t(n), 0.0);
        for (const ElementMatrices& e : chain.elements) {
            const int nd = int(e.location.size());
            for (int c = 0; c < nd; ++c)
                for (int i = 0; i < nd; ++i) {
                    const double v = e.upper[std::size_t(std::max(i, c)) * (std::max(i, c) + 1) / 2 + std::min(i, c)];
                    r[std::size_t(e.location[i]) - 1] += v * x(e.location[c] - 1, j);
                }
        }
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(r[std::size_t(i)] - sigma * chain.masses[std::size_t(i)] * x(i, j), b(i, j), 1e-9) << i;
    }
}

TEST(ModelBounds, TheLargestEigenvalueAndHowFarOneElementOutweighsTheRest)
{
    constexpr int n = 40;
    ChainElements chain(n, 100.0, 2.0, 1, n, 1);
    const double largest = chain_omega2(n, 100.0, 2.0, n);
    const double bound = largest_eigenvalue_bound(chain.source(), chain.masses);
    EXPECT_GE(bound, largest);
    EXPECT_LE(bound, 2.0 * largest);
    // Springs in a row: a spring's share of a row (2k) beside the other spring's, or beside the
    // grounding spring's k at the first mass.
    EXPECT_NEAR(stiff_element_ratio(chain.source(), n), 3.0, 1e-12);
    // A bar 1e12 times the springs between masses 3 and 4: beside the two springs' 4k.
    chain.add({3, 4}, {1e14, -1e14, 1e14});
    EXPECT_NEAR(stiff_element_ratio(chain.source(), n) / 5e11, 1.0, 1e-9);
    // A stiff spring to ground couples nothing and moves no rigid body.
    ChainElements grounded(n, 100.0, 2.0, 1, n, 1);
    grounded.add({5}, {1e14});
    EXPECT_NEAR(stiff_element_ratio(grounded.source(), n), 3.0, 1e-12);
    // A negative mass leaves no bound.
    chain.masses[0] = -1.0;
    EXPECT_TRUE(std::isinf(largest_eigenvalue_bound(chain.source(), chain.masses)));
}

}  // namespace
}  // namespace klt

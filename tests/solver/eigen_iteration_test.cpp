// Subspace iteration on spring chains with a dense solve, against closed-form frequencies.
#include "solver/eigen_iteration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "job/solver_error.hpp"
#include "solver/dense_pencil.hpp"

namespace klt {
namespace {

// A fixed-free chain of n unit masses on springs k. The solve uses dense factors; the start
// stiffness comes from the same factors laid out in band blocks, as the factored store gives it.
struct Chain {
    int n;
    testing::Dense k;
    testing::Factors f;
    std::vector<double> mass, ratio;
    StiffnessAccess access;
    int solves = 0;

    Chain(int size, double spring)
        : n(size), k(testing::chain_stiffness(size, spring)), f(testing::factor_udu(k)),
          mass(std::size_t(size), 1.0), ratio(std::size_t(size))
    {
        for (int e = 0; e < n; ++e) ratio[e] = mass[e] / k(e, e);
        access.solve = [this](VectorBlock& x) {
            ASSERT_EQ(x.rows(), n);
            ++solves;
            for (int j = 0; j < x.columns(); ++j) testing::solve_udu(f, x.column(j));
        };
        access.project_unit_vectors = [this](std::span<const int> base, std::span<double> k_star) {
            constexpr int rows = 7, band = 2;
            for (int b = 0; b * rows < n; ++b) {
                const std::vector<double> values = testing::band_block(f, b, rows, band);
                accumulate_start_stiffness(k_star, {values, rows, band, b * rows}, base);
            }
        };
    }

    SubspaceResult run(const EigenControlCard& card, SubspaceObservers observers = {})
    {
        const SubspaceInput input{derive_eigen_settings(card, n), mass, ratio, {}};
        return run_subspace_iteration(input, access, observers);
    }
};

TEST(SubspaceIteration, TwoMassChainIsSolvedInTheFirstIteration)
{
    Chain chain(2, 100.0);
    const SubspaceResult r = chain.run({2, 0, 0, 0, 0, 0.0});
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(r.measure, 0.0);
    EXPECT_EQ(chain.solves, 0);
    ASSERT_EQ(r.mu.size(), 2u);
    EXPECT_NEAR(r.mu[0], 0.0261803399, 1e-10);
    EXPECT_NEAR(r.mu[1], 0.0038196601, 1e-10);
    // The free mass leads in the first mode; the masses move against each other in the second.
    EXPECT_GT(r.shapes(1, 0) * r.mode_factors[0], 0.99);
    EXPECT_LT(r.shapes(0, 1) * r.shapes(1, 1), 0.0);
}

// omega_r = 2·sqrt(k/m)·sin((2r - 1)·pi / (2·(2N + 1))) for the fixed-free chain.
TEST(SubspaceIteration, FortyMassChainMatchesClosedFormFrequencies)
{
    constexpr int n = 40, modes = 4;
    constexpr double spring = 100.0;
    Chain chain(n, spring);
    std::vector<int> started;
    std::vector<double> measures;
    SubspaceObservers observers;
    observers.iteration_start = [&](int i) { started.push_back(i); };
    observers.eigenvalues = [&](int, std::span<const double> mu, double measure) {
        EXPECT_EQ(mu.size(), 12u);
        measures.push_back(measure);
    };
    const SubspaceResult r = chain.run({modes, 0, 0, 0, 0, 1e-12}, observers);

    EXPECT_EQ(r.base_list.size(), 12u);
    EXPECT_EQ(r.base_list[0].equation, n);  // the free end has the largest ratio
    EXPECT_EQ(r.base_list[1].equation, 1);
    ASSERT_GT(r.iterations, 2);
    EXPECT_LT(r.iterations, 50);
    EXPECT_EQ(chain.solves, r.iterations - 1);
    EXPECT_EQ(int(started.size()), r.iterations);
    EXPECT_EQ(started.back(), r.iterations);
    EXPECT_EQ(measures.front(), 1.0);
    EXPECT_LE(r.measure, 1e-12);
    EXPECT_EQ(measures.back(), r.measure);

    ASSERT_EQ(r.mu.size(), std::size_t(modes));
    for (int m = 0; m < modes; ++m) {
        const double want = 2.0 * std::sqrt(spring) *
                            std::sin((2 * (m + 1) - 1) * std::numbers::pi / (2.0 * (2 * n + 1)));
        EXPECT_NEAR(1.0 / std::sqrt(r.mu[m]), want, 1e-8) << "mode " << m + 1;

        // K·phi = (1/mu)·M·phi, and the factor takes the largest component to +1.
        double residual = 0.0, largest = 0.0;
        for (int i = 0; i < n; ++i) {
            double kphi = 0.0;
            for (int j = 0; j < n; ++j) kphi += chain.k(i, j) * r.shapes(j, m);
            residual = std::max(residual, std::abs(kphi - r.shapes(i, m) / r.mu[m]));
            const double scaled = r.shapes(i, m) * r.mode_factors[m];
            if (std::abs(scaled) > std::abs(largest)) largest = scaled;
        }
        EXPECT_LT(residual * std::abs(r.mode_factors[m]), 1e-5 / r.mu[m]) << "mode " << m + 1;
        EXPECT_DOUBLE_EQ(largest, 1.0);
    }
}

TEST(SubspaceIteration, RunsTwiceAtLeastWhenTheSubspaceIsSmaller)
{
    struct Case {
        int limit;
        double tolerance;
        int iterations;
    };
    const Case cases[] = {{1, 0.0, 2}, {0, 1e6, 2}, {3, 1e-14, 3}};
    for (const Case& c : cases) {
        Chain chain(20, 100.0);
        const SubspaceResult r = chain.run({2, 0, 4, 0, c.limit, c.tolerance});
        EXPECT_EQ(r.iterations, c.iterations) << "limit " << c.limit;
        EXPECT_EQ(chain.solves, c.iterations - 1);
        EXPECT_EQ(r.shapes.columns(), 2);
    }
}

TEST(SubspaceIteration, ModelWithoutMassIsError60)
{
    Chain chain(3, 100.0);
    try {
        // No equation has mass: no frequency and no subspace.
        const SubspaceInput input{derive_eigen_settings({1, 0, 0, 0, 0, 0.0}, 0), chain.mass,
                                  chain.ratio, {}};
        run_subspace_iteration(input, chain.access);
        ADD_FAILURE() << "no subspace, no error";
    } catch (const SolverError& e) {
        EXPECT_EQ(e.code(), 60);
    }
}

TEST(SturmShift, LiesAboveTheClusterOfTheLastWantedValueAndBelowTheNextValue)
{
    // lambda = 1, 2, 2.000001 (one cluster at the reach of 1e-6), 3: mu by descending |mu|.
    const std::vector<double> mu = {1.0, 0.5, 1.0 / 2.000001, 1.0 / 3.0};
    const double sigma = sturm_shift(mu, 2, 1e-9);
    EXPECT_GT(sigma, 2.000001);
    EXPECT_LT(sigma, 2.0001);
    EXPECT_EQ(subspace_values_below(mu, sigma), 3);
    // A wider tolerance reaches the value 3 as well; the shift then lies above it.
    EXPECT_GT(sturm_shift(mu, 2, 0.3), 3.0);
    // Without a next value the shift is just above the last one.
    EXPECT_NEAR(sturm_shift(mu, 4, 1e-9), 3.0 * (1 + 1e-6), 1e-12);
    // A next value closer than that: half way to it.
    const std::vector<double> close = {1.0, 1.0 / 1.0000015};
    EXPECT_NEAR(sturm_shift(close, 1, 1e-12), 1.00000075, 1e-12);
}

TEST(SturmShift, ReadsAboveTheLastValueAsPrintedAndBelowTheClusterUnderIt)
{
    // 144.74955 prints as 1.44750D+02: the shift lies above that, the cluster's own bound does not.
    const std::vector<double> rounded_up = {1.0 / 100.0, 1.0 / 144.74955};
    EXPECT_NEAR(cluster_bound(rounded_up, 2, 1e-9), 144.74955 * (1 + 1e-6), 1e-9);
    EXPECT_NEAR(sturm_shift(rounded_up, 2, 1e-9), 144.75 * (1 + 1e-6), 1e-9);
    const std::vector<double> rounded_down = {1.0 / 100.0, 1.0 / 144.74945};
    EXPECT_EQ(sturm_shift(rounded_down, 2, 1e-9), cluster_bound(rounded_down, 2, 1e-9));

    // lambda = 1, 2, 2.0000005, 3 asked for three: the cluster 2, 2.0000005 is counted from just
    // below 2 (and below 2 as printed); a previous value closer than that: half way to it.
    const std::vector<double> mu = {1.0, 0.5, 1.0 / 2.0000005, 1.0 / 3.0};
    EXPECT_NEAR(sturm_shift_below(mu, 3, 1e-6), 2.0 * (1 - 1e-6), 1e-12);
    EXPECT_EQ(subspace_values_below(mu, sturm_shift_below(mu, 3, 1e-6)), 1);
    const std::vector<double> close = {1.0, 1.0 / 1.0000015};
    EXPECT_NEAR(sturm_shift_below(close, 2, 1e-6), 1.00000075, 1e-12);
}

TEST(SturmShift, UnderTheBandReachesTwiceTheToleranceBelowTheLastValueAboveTheValueBefore)
{
    const double margin = 1 - 1e-6;
    // lambda = 98.5, 99.74: at RTOL 5e-3 no other value lies in the band, which still reaches 1 %
    // below the last value; at 1e-2 98.5 lies in it, and the band reaches below 98.5.
    const std::vector<double> pair = {1 / 98.5, 1 / 99.74};
    EXPECT_NEAR(sturm_shift_under_band(pair, 2, 5e-3), 99.74 * 0.99 * margin, 1e-9);
    EXPECT_NEAR(sturm_shift_under_band(pair, 2, 1e-2), 99.74 * 0.98 * margin, 1e-9);
    // A value just outside the band but above last·(1 - 2 RTOL): the shift lies just above it.
    const std::vector<double> close = {1 / 99.005, 1 / 100.0};
    EXPECT_NEAR(sturm_shift_under_band(close, 2, 5e-3), 99.005 * (1 + 1e-6), 1e-9);
    // One closer to the band's lowest value than the margin: half way between them.
    const std::vector<double> closer = {1 / 99.0099, 1 / 99.01, 1 / 100.0};
    EXPECT_NEAR(sturm_shift_under_band(closer, 3, 5e-3), 99.00995, 1e-9);
    // A tolerance whose band is no wider than the reach of copies: the shift under the copies.
    EXPECT_EQ(sturm_shift_under_band(pair, 2, 1e-9), sturm_shift_below(pair, 2, 1e-6));
}

TEST(SturmShift, ValuesNotInAnEarlierSetAreMatchedOneToOne)
{
    // lambda: earlier 1, 2, 5; found 1, 2, 2, 3: one 2 and the 3 are new, the 5 was lost.
    const std::vector<double> earlier = {1.0, 0.5, 0.2}, found = {1.0, 0.5, 0.5, 1.0 / 3};
    EXPECT_EQ(values_not_in(found, earlier, 1e-6), 2);
    EXPECT_EQ(values_not_in(earlier, earlier, 1e-6), 0);
}

TEST(SubspaceIteration, ACountThatNeverAgreesEndsAfterTheRecoveryRounds)
{
    Chain chain(40, 100.0);
    chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> {
        int below = 0;  // the chain's own count, and one more that no subspace can hold
        for (int r = 1; r <= chain.n; ++r) {
            const double omega = 2.0 * 10.0 * std::sin((2 * r - 1) * std::numbers::pi / (2.0 * (2 * chain.n + 1)));
            below += omega * omega < sigma;
        }
        return below + 1;
    };
    const SubspaceResult r = chain.run({4, 0, 0, 0, 0, 1e-10});
    ASSERT_TRUE(r.checked);
    EXPECT_EQ(r.recovery_rounds, eigen_recovery_rounds);
    EXPECT_EQ(r.check.missing(), 1);
    // Below the cluster of the last value the one too many is still there: missing.
    ASSERT_TRUE(r.below_last.has_value());
    EXPECT_EQ(r.missing(), 1);
    EXPECT_EQ(r.found, 0);
}

// The chain's own count, with `copies` more eigenvalues at the fourth value: copies of the last
// value asked for, which no start vector and no recovery reaches.
std::int64_t chain_count_with_copies(int n, double sigma, int copies)
{
    std::int64_t below = 0;
    double fourth = 0;
    for (int r = 1; r <= n; ++r) {
        const double omega = 2.0 * 10.0 * std::sin((2 * r - 1) * std::numbers::pi / (2.0 * (2 * n + 1)));
        below += omega * omega < sigma;
        if (r == 4) fourth = omega * omega;
    }
    return below + (sigma > fourth ? copies : 0);
}

TEST(SubspaceIteration, CopiesOfTheLastValueAreNoFaultButACutCluster)
{
    struct Case {
        const char* name;
        int copies;
        int rounds;  // a cluster larger than the subspace is counted below at once
    };
    const Case cases[] = {{"one copy more", 1, eigen_recovery_rounds}, {"more copies than the subspace holds", 20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(40, 100.0);
        chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> {
            return chain_count_with_copies(chain.n, sigma, c.copies);
        };
        const SubspaceResult r = chain.run({4, 0, 0, 0, 0, 1e-10});
        ASSERT_TRUE(r.checked);
        EXPECT_EQ(r.recovery_rounds, c.rounds);
        EXPECT_EQ(r.check.missing(), c.copies);
        ASSERT_TRUE(r.below_last.has_value());
        EXPECT_EQ(r.below_last->count, 3);
        EXPECT_EQ(r.missing(), 0);
        EXPECT_EQ(r.cluster.eigenvalues, 1 + c.copies);
        EXPECT_EQ(r.cluster.reported, 1);
        EXPECT_TRUE(r.cluster.cut());
    }
}

TEST(SubspaceIteration, AZeroPivotMovesTheShiftUpAndCountsAgain)
{
    Chain chain(40, 100.0);
    std::vector<double> shifts;
    chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> {
        shifts.push_back(sigma);
        if (shifts.size() == 1) return std::nullopt;  // the first shift lands on an eigenvalue
        return 4;
    };
    const SubspaceResult r = chain.run({4, 0, 0, 0, 0, 1e-10});
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_GT(shifts[1], shifts[0]);
    EXPECT_NEAR(shifts[1] / shifts[0] - 1, 1e-9, 1e-12);
    EXPECT_EQ(r.check.shift, shifts[1]);
    EXPECT_EQ(r.check.missing(), 0);
    EXPECT_EQ(r.recovery_rounds, 0);
}

TEST(SubspaceIteration, WithNegativePivotsTheCountIsOfTheValuesWithinTheShiftEitherSide)
{
    // Negative pivots in K mean eigenvalues below 0, which the iteration takes by |lambda|: the
    // count is N(sigma) - N(-sigma).
    Chain chain(40, 100.0);
    chain.access.negative_pivots = 1;
    std::vector<double> shifts;
    chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> {
        shifts.push_back(sigma);
        return sigma > 0 ? 7 : 3;
    };
    const SubspaceResult r = chain.run({4, 0, 0, 0, 0, 1e-10});
    ASSERT_GE(shifts.size(), 2u);
    EXPECT_EQ(shifts[1], -shifts[0]);
    EXPECT_EQ(r.check.count, 4);
}

}  // namespace
}  // namespace klt

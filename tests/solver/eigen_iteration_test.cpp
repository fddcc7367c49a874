// Subspace iteration on spring chains with a dense solve, against closed-form frequencies.
#include "solver/eigen_certificate.hpp"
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
        access.absolute_row_sums.assign(std::size_t(n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) access.absolute_row_sums[i] += std::abs(k(i, j));
    }

    // The chain's own count of eigenvalues below sigma.
    std::int64_t count(double sigma) const
    {
        std::int64_t below = 0;
        for (int r = 1; r <= n; ++r) below += frequency(r) * frequency(r) < sigma;
        return below;
    }
    double frequency(int r) const
    {
        return 2.0 * std::sqrt(k(n - 1, n - 1) / mass[0]) *
               std::sin((2 * r - 1) * std::numbers::pi / (2.0 * (2 * n + 1)));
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

TEST(SturmShift, ValuesNotInAnEarlierSetAreMatchedOneToOne)
{
    // lambda: earlier 1, 2, 5; found 1, 2, 2, 3: one 2 and the 3 are new, the 5 was lost.
    const std::vector<double> earlier = {1.0, 0.5, 0.2}, found = {1.0, 0.5, 0.5, 1.0 / 3};
    EXPECT_EQ(values_not_in(found, earlier, 1e-6), 2);
    EXPECT_EQ(values_not_in(earlier, earlier, 1e-6), 0);
}

TEST(SubspaceIteration, AWellSeparatedChainIsCertifiedAtItsFirstConvergenceWithOneCount)
{
    for (const double tolerance : {1e-2, 1e-6}) {
        SCOPED_TRACE(tolerance);
        Chain plain(40, 100.0);
        plain.access.count_below = {};
        const SubspaceResult unchecked = plain.run({4, 0, 0, 0, 0, tolerance});
        Chain chain(40, 100.0);
        chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> { return chain.count(sigma); };
        const SubspaceResult r = chain.run({4, 0, 0, 0, 0, tolerance});
        EXPECT_EQ(r.iterations, unchecked.iterations);
        EXPECT_EQ(r.mu, unchecked.mu);
        ASSERT_EQ(r.counts.size(), 1u);
        // Above the fourth value, at most half way to the fifth Ritz value.
        EXPECT_GT(r.counts[0].shift, std::pow(chain.frequency(4), 2));
        EXPECT_EQ(r.counts[0].count, 4);
        EXPECT_EQ(r.unproven(), 0);
        EXPECT_FALSE(r.stops());
        for (int m = 0; m < 4; ++m) {
            const double lambda = std::pow(chain.frequency(m + 1), 2);
            EXPECT_LE(r.lower[m], lambda * (1 + 1e-12)) << "mode " << m + 1;
            EXPECT_LE(1.0 / r.mu[m], r.lower[m] * (1 + 2 * tolerance)) << "mode " << m + 1;
        }
    }
}

TEST(SubspaceIteration, ACountThatNeverAgreesStopsOnProofAfterTheRoundsOrWarnsAfterALimit)
{
    struct Case {
        const char* name;
        int limit;
        bool stops;  // only rounds that settled prove the set wrong for good
        int rounds;
    };
    const Case cases[] = {{"rounds that settle", 0, true, eigen_recovery_rounds},
                          {"a first pass cut by its limit", 2, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(40, 100.0);
        // The chain's own count, and one more eigenvalue near 0 that no subspace can hold.
        chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> { return chain.count(sigma) + 1; };
        const SubspaceResult r = chain.run({4, 0, 0, 0, c.limit, 1e-10});
        ASSERT_TRUE(r.checked);
        EXPECT_EQ(r.recovery_rounds, c.rounds);
        EXPECT_EQ(r.stops(), c.stops);
        ASSERT_TRUE(r.proof.has_value());
        EXPECT_GE(r.proof->missing(), 1);
        EXPECT_TRUE(r.wrong[3]);
        EXPECT_EQ(r.unproven() > 0, !c.stops);
        EXPECT_EQ(r.found, 0);
    }
}

TEST(SubspaceIteration, CopiesOfTheLastValueBeyondTheRequestAreCertifiedAndTold)
{
    for (const int copies : {1, 20}) {
        SCOPED_TRACE(copies);
        Chain chain(40, 100.0);
        // `copies` more eigenvalues at the fourth: copies of the last value asked for, which no
        // start vector and no recovery reaches.
        const double fourth = std::pow(chain.frequency(4), 2);
        chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> {
            return chain.count(sigma) + (sigma > fourth ? copies : 0);
        };
        const SubspaceResult r = chain.run({4, 0, 0, 0, 0, 1e-10});
        ASSERT_TRUE(r.checked);
        EXPECT_FALSE(r.stops());
        EXPECT_EQ(r.unproven(), 0);
        EXPECT_EQ(r.cluster.eigenvalues, 1 + copies);
        EXPECT_EQ(r.cluster.reported, 1);
        EXPECT_TRUE(r.cluster.cut());
    }
}

TEST(SubspaceIteration, AZeroPivotMovesTheShiftDownAndCountsAgain)
{
    Chain chain(40, 100.0);
    std::vector<double> shifts;
    chain.access.count_below = [&](double sigma) -> std::optional<std::int64_t> {
        shifts.push_back(sigma);
        if (shifts.size() == 1) return std::nullopt;  // the first shift lands on an eigenvalue
        return chain.count(sigma);
    };
    const SubspaceResult r = chain.run({4, 0, 0, 0, 0, 1e-10});
    // Down to the next shift of eight figures, the one the count line prints.
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_EQ(shifts[0], printed_shift(shifts[0]));
    EXPECT_EQ(shifts[1], printed_shift_below(shifts[0]));
    EXPECT_LT(shifts[1], shifts[0]);
    ASSERT_EQ(r.counts.size(), 1u);
    EXPECT_EQ(r.counts[0].shift, shifts[1]);
    EXPECT_EQ(r.unproven(), 0);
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
    EXPECT_EQ(r.counts[0].count, 4);
}

}  // namespace
}  // namespace klt

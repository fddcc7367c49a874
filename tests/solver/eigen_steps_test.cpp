// Kernels of the subspace iteration against naive sums, ordering, convergence, mode factors.
#include "solver/eigen_steps.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "job/solver_error.hpp"
#include "solver/eigen_iteration.hpp"
#include "solver/jacobi.hpp"

namespace klt {
namespace {

// 600 rows cross the kernels' row stretches; the packed product adds to what is there.
TEST(EigenKernels, PackedProductAndBackTransformationMatchNaiveSums)
{
    constexpr int rows = 600, nq = 5;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    VectorBlock a(rows, nq), b(rows, nq);
    for (double& v : a.values()) v = u(rng);
    for (double& v : b.values()) v = u(rng);

    // Starting from 1.0 makes a kernel that overwrites miss each sum by 1.
    std::vector<double> p(packed_length(nq), 1.0);
    accumulate_packed_product(p, a.values(), b.values(), rows, nq);
    for (int i = 0; i < nq; ++i)
        for (int j = i; j < nq; ++j) {
            double want = 1.0;
            for (int r = 0; r < rows; ++r) want += a(r, i) * b(r, j);
            EXPECT_NEAR(p[packed_index(nq, i, j)], want, 1e-12) << i << "," << j;
        }

    std::vector<double> q(nq * nq);
    for (double& v : q) v = u(rng);
    // q is stored column by column, so this zeroes row 1 of column 3, which the product below
    // uses: a zero coefficient has to work too.
    q[3 * nq + 1] = 0.0;
    const std::vector<int> columns{3, 0};
    VectorBlock out(rows, 2);
    for (double& v : out.values()) v = 99.0;  // overwritten, not added to
    multiply_by_columns(a.values(), rows, nq, q, columns, out.values());
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < rows; ++r) {
            double want = 0.0;
            for (int k = 0; k < nq; ++k) want += a(r, k) * q[columns[c] * nq + k];
            EXPECT_NEAR(out(r, c), want, 1e-13);
        }
}

TEST(EigenOrdering, DescendingMagnitudeEarlierFirstOnTies)
{
    // The pair -2.0 and 2.0 ties in magnitude, as do the two 0.5 values, and the smaller index
    // comes first. The result holds 0-based indices.
    const std::vector<double> mu{0.5, -2.0, 2.0, 1.0, 0.5};
    EXPECT_EQ(order_eigenvalues(mu), (std::vector<int>{1, 2, 3, 0, 4}));
}

TEST(EigenConvergence, MeasureAndWhetherToGoOn)
{
    // The third value jumps from 0.1 to 1.0, but with two modes wanted only changes of 0 and 0.2
    // count, giving 0.05.
    const std::vector<double> now{4.0, 2.2, 1.0}, before{4.0, 2.0, 0.1};
    EXPECT_EQ(convergence_measure(5, 8, 8, 2, now, before), 0.0);   // subspace spans all
    EXPECT_EQ(convergence_measure(1, 4, 8, 2, now, before), 1.0);   // first iteration
    EXPECT_NEAR(convergence_measure(3, 4, 8, 2, now, before), 0.05, 1e-15);  // third mode ignored

    struct Case {
        double measure, tolerance;
        int iteration, limit, nq, neq;
        bool goes_on;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A full subspace outranks the two-iteration minimum, which outranks limit and tolerance. NaN
    // goes on because the decision has to ask whether the measure has converged; a plain measure >
    // tolerance is false for NaN and would stop.
    const Case cases[] = {
        {0.0, 0.01, 1, 50, 8, 8, false},   // full subspace: done at once
        {1.0, 0.01, 1, 1, 4, 8, true},     // a second iteration even past the limit
        {1.0, 2.0, 1, 50, 4, 8, true},     // ... or with a huge tolerance
        {0.5, 2.0, 2, 50, 4, 8, false},
        {0.02, 0.01, 2, 50, 4, 8, true},
        {0.01, 0.01, 2, 50, 4, 8, false},  // equal to the tolerance is converged
        {0.02, 0.01, 50, 50, 4, 8, false}, // limit reached
        {nan, 0.01, 2, 50, 4, 8, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iteration_goes_on(c.measure, c.tolerance, c.iteration, c.limit, c.nq, c.neq), c.goes_on)
            << c.measure << " at " << c.iteration;
}

TEST(EigenModeFactors, LargestSignedComponentAcrossBlocksFirstOnTies)
{
    LargestComponents largest(3);
    // Block 1 and 2 of 3 rows, modes column by column.
    largest.scan(std::vector<double>{1.0, -3.0, 2.0, /**/ 0.5, 0.5, -0.5, /**/ 0, 0, 0}, 3);
    // The first mode meets 3.0 after -3.0 and keeps the earlier sign; the third was all zero until
    // 1e-300, which is enough to count.
    largest.scan(std::vector<double>{3.0, 1.0, 0.0, /**/ 0.2, -0.5, 0.1, /**/ 0, 0, 1e-300}, 3);
    EXPECT_EQ(std::vector<double>(largest.components().begin(), largest.components().end()),
              (std::vector<double>{-3.0, 0.5, 1e-300}));
    // A factor is the reciprocal of the signed largest component, so multiplying the shape by it
    // brings that component to +1.
    const std::vector<double> f = largest.mode_factors();
    EXPECT_EQ(f[0], -1.0 / 3.0);
    EXPECT_EQ(f[1], 2.0);

    LargestComponents zero(1);
    // Scanning zeros is no error in itself, since a later block may still bring a non-zero value;
    // the error comes when the factors are asked for.
    zero.scan(std::vector<double>{0.0, 0.0}, 2);
    try {
        zero.mode_factors();
        ADD_FAILURE() << "a zero shape has no factor";
    } catch (const SolverError& e) {
        EXPECT_EQ(e.code(), 60);
    }
}

TEST(EigenTable, FrequenciesFromMu)
{
    // The eigenvalue is 1/mu: 0.01 gives 100, and -0.25 gives -4, whose circular frequency is the
    // root of the magnitude, 2. The third mu lies beyond the two rows requested.
    const std::vector<double> mu{0.01, -0.25, 9.0};
    const std::vector<EigenTableRow> rows = eigenvalue_table_rows(mu, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mode, 1);
    EXPECT_DOUBLE_EQ(rows[0].eigenvalue, 100.0);
    EXPECT_DOUBLE_EQ(rows[0].circular_frequency, 10.0);
    // The comparison allows only 4 units in the last place, so this value needs 1/(2π) rounded to
    // ten digits; the full constant gives 1.59154943092 and fails.
    EXPECT_DOUBLE_EQ(rows[0].frequency, 1.591549431);
    EXPECT_DOUBLE_EQ(rows[0].period, 0.62831853071796);
    EXPECT_DOUBLE_EQ(rows[1].eigenvalue, -4.0);
    EXPECT_DOUBLE_EQ(rows[1].circular_frequency, 2.0);
}

TEST(EigenSettingsDefaults, LimitsAndDefaultsOfTheControlCard)
{
    struct Case {
        EigenControlCard card;
        int mass_order;
        EigenSettings want;
    };
    // A frequency count of 0 becomes 1, and 200 is cut to 90 or to a smaller mass order. The
    // subspace defaults to count + 8, so 1 gives 9, again capped by the mass order. A given size
    // of 6 for 4 frequencies stands, but 3 is too small and becomes 12.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0.0}, 100, {1, 9, 50, 0.01}},
        {{200, 0, 0, 0, 0, -1.0}, 500, {90, 98, 50, 0.01}},
        {{200, 0, 0, 0, 7, 1e-6}, 40, {40, 40, 7, 1e-6}},
        {{4, 0, 6, 0, 0, 0.0}, 100, {4, 6, 50, 0.01}},
        {{4, 0, 3, 0, 0, 0.0}, 100, {4, 12, 50, 0.01}},
        {{5, 0, 0, 0, 0, 0.0}, 0, {0, 0, 50, 0.01}},
    };
    for (const Case& c : cases) {
        const EigenSettings s = derive_eigen_settings(c.card, c.mass_order);
        EXPECT_EQ(s.frequencies, c.want.frequencies);
        EXPECT_EQ(s.subspace_size, c.want.subspace_size);
        EXPECT_EQ(s.iteration_limit, c.want.iteration_limit);
        EXPECT_EQ(s.tolerance, c.want.tolerance);
    }
}

}  // namespace
}  // namespace klt

// Generalised Jacobi: sweep order, negligible couplings, error 60 and random pencils.
#include "solver/jacobi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "job/solver_error.hpp"
#include "solver/dense_pencil.hpp"

namespace klt {
namespace {

using testing::Dense;

int error_code_of(auto&& run)
{
    try {
        run();
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

TEST(JacobiPacking, StoresDiagonalsOneAfterAnother)
{
    // n = 4: diagonal 0..3, first super-diagonal 4..6, then 7..8, corner 9.
    EXPECT_EQ(packed_length(4), 10u);
    EXPECT_EQ(packed_index(4, 2, 2), 2u);
    EXPECT_EQ(packed_index(4, 0, 1), 4u);
    EXPECT_EQ(packed_index(4, 2, 3), 6u);
    EXPECT_EQ(packed_index(4, 1, 3), 8u);
    EXPECT_EQ(packed_index(4, 0, 3), 9u);
}

TEST(JacobiPairs, FarthestDiagonalFirstEachFromItsLastPair)
{
    const std::vector<JacobiPair> four{{0, 3}, {1, 3}, {0, 2}, {2, 3}, {1, 2}, {0, 1}};
    EXPECT_EQ(jacobi_pair_order(4), four);
    EXPECT_TRUE(jacobi_pair_order(1).empty());
    EXPECT_EQ(jacobi_pair_order(2), (std::vector<JacobiPair>{{0, 1}}));
}

TEST(JacobiScale, UsesLargestAndSmallestNonZeroDiagonal)
{
    const std::vector<double> m{-4.0, 0.0, 1.0, 9.0, 7.0};  // last value is off the diagonal
    EXPECT_DOUBLE_EQ(scale_projected_matrices(m, 4), 1.0 / (3.0 * 1.0));
}

TEST(JacobiGeneralized, DiagonalPencilTakesOneSweep)
{
    std::vector<double> k{2.0, 5.0, 10.0, 0.0, 0.0, 0.0};
    std::vector<double> m{4.0, 1.0, 3.0, 0.0, 0.0, 0.0};
    std::vector<double> q(9);
    int sweeps_seen = 0;
    const int sweeps = jacobi_generalized(k, m, q, 3, [&](int sweep, auto, auto) { sweeps_seen = sweep; });
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(sweeps_seen, 1);
    EXPECT_NEAR(k[0], 2.0, 1e-15);
    EXPECT_NEAR(k[1], 0.2, 1e-16);
    EXPECT_NEAR(k[2], 0.3, 1e-16);
    EXPECT_EQ(q, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(JacobiGeneralized, SingleEquationIsTheRatio)
{
    std::vector<double> k{8.0}, m{2.0}, q(1);
    EXPECT_EQ(jacobi_generalized(k, m, q, 1), 1);
    EXPECT_DOUBLE_EQ(k[0], 0.25);
    EXPECT_EQ(q[0], 1.0);
}

// |K_ij| = ratio·sqrt(K_ii·K_jj), M_ij = 0: below 1e-7 the pair is cleared without rotating.
struct CouplingCase {
    double ratio;
    bool rotates;
};
class JacobiCoupling : public ::testing::TestWithParam<CouplingCase> {};

TEST_P(JacobiCoupling, NegligiblePairIsClearedWithoutRotation)
{
    const CouplingCase c = GetParam();
    std::vector<double> k{4.0, 1.0, c.ratio * 2.0};
    std::vector<double> m{1.0, 3.0, 0.0};
    std::vector<double> q(4);
    const int sweeps = jacobi_generalized(k, m, q, 2);
    if (c.rotates) {
        EXPECT_EQ(sweeps, 2);
        EXPECT_NE(q[1], 0.0);
    } else {
        EXPECT_EQ(sweeps, 1);
        EXPECT_EQ(q, (std::vector<double>{1, 0, 0, 1}));
        EXPECT_EQ(k[2], 0.0);
        EXPECT_NEAR(k[0], 0.25, 1e-16);
        EXPECT_NEAR(k[1], 3.0, 1e-15);
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, JacobiCoupling,
                         ::testing::Values(CouplingCase{1e-8, false}, CouplingCase{-1e-8, false},
                                           CouplingCase{1e-6, true}, CouplingCase{0.3, true}));

TEST(JacobiGeneralized, UnusableDiagonalIsError60)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> k, m;
    };
    const Case cases[] = {
        {{1.0, 0.0, 0.5}, {1.0, 1.0, 0.0}},   // zero stiffness diagonal
        {{1.0, 2.0, 0.5}, {0.0, 1.0, 0.2}},   // zero mass diagonal
        {{0.0, 0.0, 0.5}, {1.0, 1.0, 0.0}},   // no scale at all
        {{1.0, nan, 0.5}, {1.0, 1.0, 0.0}},   // not a number
    };
    for (const Case& c : cases) {
        std::vector<double> k = c.k, m = c.m, q(4);
        EXPECT_EQ(error_code_of([&] { jacobi_generalized(k, m, q, 2); }), 60);
    }
}

// Every column must satisfy M·q = mu·K·q and the columns must be K-orthogonal (hence independent,
// so the n pairs are the whole spectrum). Couplings below 1e-7 are dropped, which bounds the
// vectors' accuracy.
void expect_eigenpairs(const Dense& kd, const Dense& md, std::span<const double> mu, std::span<const double> q)
{
    const int n = kd.n;
    auto col = [&](int j, int r) { return q[std::size_t(j) * n + r]; };
    for (int j = 0; j < n; ++j) {
        double residual = 0.0, mq_size = 0.0, kq_size = 0.0;
        for (int r = 0; r < n; ++r) {
            double mq = 0.0, kq = 0.0;
            for (int c = 0; c < n; ++c) {
                mq += md(r, c) * col(j, c);
                kq += kd(r, c) * col(j, c);
            }
            residual = std::max(residual, std::abs(mq - mu[j] * kq));
            mq_size = std::max(mq_size, std::abs(mq));
            kq_size = std::max(kq_size, std::abs(mu[j] * kq));
        }
        EXPECT_LT(residual, 1e-6 * (mq_size + kq_size)) << "column " << j;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            double kij = 0.0, kii = 0.0, kjj = 0.0;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    kij += col(i, r) * kd(r, c) * col(j, c);
                    kii += col(i, r) * kd(r, c) * col(i, c);
                    kjj += col(j, r) * kd(r, c) * col(j, c);
                }
            EXPECT_LT(std::abs(kij), 1e-6 * std::sqrt(kii * kjj)) << i << "," << j;
        }
}

// The eigenvalues are checked more tightly through trace(K⁻¹·M) = sum of mu. The scale factors
// must not show in the result.
class JacobiRandom : public ::testing::TestWithParam<int> {};

TEST_P(JacobiRandom, SolvesTheWholePencil)
{
    const int n = GetParam();
    std::mt19937 rng(1234u + unsigned(n));
    const Dense kd = testing::random_spd(n, 0.5, rng);
    const Dense md = testing::random_spd(n, 0.1, rng);
    std::vector<double> k = testing::pack(kd), m = testing::pack(md), q(std::size_t(n) * n);
    const int sweeps = jacobi_generalized(k, m, q, n);
    EXPECT_LE(sweeps, jacobi_max_sweeps);
    expect_eigenpairs(kd, md, std::span(k).first(std::size_t(n)), q);

    const testing::Factors f = testing::factor_udu(kd);
    double trace = 0.0, sum = 0.0;
    for (int j = 0; j < n; ++j) {
        std::vector<double> column(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) column[r] = md(r, j);
        testing::solve_udu(f, column);
        trace += column[j];
        sum += k[j];
    }
    EXPECT_NEAR(sum, trace, 1e-11 * std::abs(trace));

    // Scaling K by 1e6 and M by 1e-3 leaves Q and divides mu by 1e9.
    std::vector<double> ks = testing::pack(kd), ms = testing::pack(md), qs(q.size());
    for (double& v : ks) v *= 1e6;
    for (double& v : ms) v *= 1e-3;
    jacobi_generalized(ks, ms, qs, n);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(ks[j] * 1e9, k[j], 1e-9 * std::abs(k[j]));
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(qs[i], q[i], 1e-7 * (1.0 + std::abs(q[i])));
}

// Projected pencils of a subspace iteration on a model with a repeated eigenvalue: random vectors
// Y, X = K⁻¹·Y, K* = Xᵀ·Y and M* = Xᵀ·(M·X), with K and M diagonal. Where every vector lies in the
// repeated value's eigenspace the pencil is proportional up to round-off, and the rotations built
// from that round-off once wiped out the diagonal (error 60).
TEST(JacobiGeneralized, RepeatedEigenvaluesGiveACleanSolution)
{
    struct Case {
        const char* name;
        std::vector<double> stiffness;  // K, with M = 10·I
        int vectors;
    };
    const Case cases[] = {
        {"twelve equal oscillators, nine vectors", std::vector<double>(12, 1000.0), 9},
        {"a five-fold value among others, all vectors", {1000, 1000, 1000, 1000, 1000, 300, 2500, 7000}, 8},
        {"a pair among others", {1000, 1000, 1200, 5000, 5000, 5000, 9000}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rows = int(c.stiffness.size()), n = c.vectors;
        std::mt19937 rng(77u);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        std::vector<double> y(std::size_t(rows) * n), x(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) {
            y[i] = uniform(rng);
            x[i] = y[i] / c.stiffness[i % std::size_t(rows)];
        }
        Dense kd(n), md(n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int r = 0; r < rows; ++r) {
                    kd(i, j) += x[std::size_t(i) * rows + r] * y[std::size_t(j) * rows + r];
                    md(i, j) += x[std::size_t(i) * rows + r] * (10.0 * x[std::size_t(j) * rows + r]);
                }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) kd(i, j) = kd(j, i), md(i, j) = md(j, i);
        std::vector<double> k = testing::pack(kd), m = testing::pack(md), q(std::size_t(n) * n);
        ASSERT_EQ(error_code_of([&] { jacobi_generalized(k, m, q, n); }), 0);
        expect_eigenpairs(kd, md, std::span(k).first(std::size_t(n)), q);
        // Every mu is 10 / K of some equation.
        for (int j = 0; j < n; ++j) {
            const double spring = 10.0 / k[j];
            EXPECT_TRUE(std::ranges::any_of(c.stiffness, [&](double s) { return std::abs(spring / s - 1.0) < 1e-9; }))
                << "mu " << k[j];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, JacobiRandom, ::testing::Values(2, 3, 5, 8, 13, 24, 40));

}  // namespace
}  // namespace klt

// The projected pencil solved to its own precision after the Jacobi rotations.
#include "solver/projected_solution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "solver/jacobi.hpp"

namespace klt {
namespace {

// K* = Wᵀ·W and M* = Wᵀ·diag(mu)·W, packed by diagonals: the pencil M*·q = mu·K*·q has exactly
// the values mu, with vectors W⁻¹·e_i.
struct KnownPencil {
    int n;
    std::vector<double> k, m;

    KnownPencil(const std::vector<double>& w, const std::vector<double>& mu) : n(int(mu.size()))
    {
        k.assign(packed_length(n), 0.0);
        m.assign(packed_length(n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                for (int r = 0; r < n; ++r) {
                    const double wi = w[std::size_t(r) * n + i], wj = w[std::size_t(r) * n + j];
                    k[packed_index(n, i, j)] += wi * wj;
                    m[packed_index(n, i, j)] += wi * mu[std::size_t(r)] * wj;
                }
    }
};

std::vector<double> near_identity(int n, double spread, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-spread, spread);
    std::vector<double> w(std::size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) w[std::size_t(r) * n + c] = (r == c ? 1.0 : 0.0) + u(gen);
    return w;
}

double k_norm(const KnownPencil& p, const std::vector<double>& q, int j)
{
    double s = 0.0;
    for (int a = 0; a < p.n; ++a)
        for (int b = 0; b < p.n; ++b)
            s += q[std::size_t(j) * p.n + a] * p.k[packed_index(p.n, std::min(a, b), std::max(a, b))] *
                 q[std::size_t(j) * p.n + b];
    return s;
}

// Each value against the nearest exact one, relative to itself.
double worst_error(std::vector<double> found, std::vector<double> exact)
{
    std::ranges::sort(found);
    std::ranges::sort(exact);
    double worst = 0.0;
    for (std::size_t i = 0; i < found.size(); ++i) worst = std::max(worst, std::abs(found[i] / exact[i] - 1));
    return worst;
}

// The largest residual |M*·q - mu·K*·q| of the columns, relative to |M*|·|q|.
double worst_residual(const KnownPencil& p, const std::vector<double>& q, const std::vector<double>& mu)
{
    const int n = p.n;
    double worst = 0.0;
    for (int j = 0; j < n; ++j)
        for (int a = 0; a < n; ++a) {
            double r = 0.0, scale = 0.0;
            for (int b = 0; b < n; ++b) {
                const std::size_t at = packed_index(n, std::min(a, b), std::max(a, b));
                const double qb = q[std::size_t(j) * n + b];
                r += (p.m[at] - mu[std::size_t(j)] * p.k[at]) * qb;
                scale += (std::abs(p.m[at]) + std::abs(mu[std::size_t(j)] * p.k[at])) * std::abs(qb);
            }
            worst = std::max(worst, std::abs(r) / scale);
        }
    return worst;
}

TEST(ProjectedSolution, ResolvesWhatTheRotationsLeaveRough)
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    struct Case {
        const char* name;
        std::vector<double> mu;
        bool relative;  // each value to its own precision, or to that of the largest
    };
    const Case cases[] = {
        // Values 1e-9 apart: the rotations stop at a coupling of 1e-7 with the pair mixed.
        {"close pair", {1.0e-2, 1.0e-2 * (1 + 1e-9), 0.5e-2, 0.25e-2, 0.2e-2}, true},
        // Twelve decades: what a stiff vector keeps of the soft ones is what the next solve
        // magnifies by the spread.
        {"graded", {1.0, 1e-3, 1e-6, 1e-9, 1e-12}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.mu.size());
        const KnownPencil p(near_identity(n, 0.3, 7), c.mu);
        std::vector<double> k = p.k, m = p.m, q(std::size_t(n) * n), mu;
        jacobi_generalized(k, m, q, n);
        mu.assign(k.begin(), k.begin() + n);
        EXPECT_GT(worst_residual(p, q, mu), 1e3 * eps);
        std::vector<double> norms;
        for (int j = 0; j < n; ++j) norms.push_back(k_norm(p, q, j));
        ASSERT_TRUE(refine_projected_solution(p.k, p.m, n, q, mu));
        EXPECT_LT(worst_residual(p, q, mu), 64 * n * eps);
        if (c.relative) {
            EXPECT_LT(worst_error(mu, c.mu), 64 * n * eps);
        }
        // Every column keeps the K*-norm the rotations gave it.
        for (int j = 0; j < n; ++j) EXPECT_NEAR(k_norm(p, q, j) / norms[std::size_t(j)], 1.0, 1e-12) << "column " << j;
    }
}

TEST(ProjectedSolution, DependentVectorsAreReportedAndLeaveTheSolutionAsItWas)
{
    // Two rows of W alike: K* is singular, the basis has lost a vector.
    std::vector<double> w = near_identity(4, 0.2, 3);
    for (int c = 0; c < 4; ++c) w[std::size_t(3) * 4 + c] = w[std::size_t(2) * 4 + c];
    const KnownPencil p(w, {1.0, 0.5, 0.25, 0.125});
    std::vector<double> q(16, 0.0), mu = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) q[std::size_t(i) * 4 + i] = 1.0;
    const std::vector<double> q0 = q, mu0 = mu;
    EXPECT_FALSE(refine_projected_solution(p.k, p.m, 4, q, mu));
    EXPECT_EQ(q, q0);
    EXPECT_EQ(mu, mu0);
}

}  // namespace
}  // namespace klt

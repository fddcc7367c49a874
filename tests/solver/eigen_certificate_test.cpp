// The certificate's bounds against pencils whose eigenvalues are known exactly.
#include "solver/eigen_certificate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "solver/dense_pencil.hpp"

namespace klt {
namespace {

using testing::Dense;

// The tests build small eigenvalue problems backwards from chosen eigenvalues, so the true answer
// to any count or bound is known without solving for it. A pencil supplies its exact count below a
// shift, a perturbed eigenvector basis, and the Gram matrices and Ritz values of that basis. These
// go into the bound, shift and certificate functions, and the results are compared with the chosen
// eigenvalues. Two further tests need no pencil: one feeds hand-made counts to the certificate,
// the other checks how shifts are rounded for printing.
constexpr double eps = 2.220446049250313e-16;

// K·x = lambda·M·x with chosen eigenvalues: M = diag(m), eigenvectors Phi = M^-1/2·Q for a random
// orthogonal Q, so K = M^1/2·Q·diag(lambda)·Qᵀ·M^1/2 and M·K⁻¹·M = M^1/2·Q·diag(1/lambda)·Qᵀ·M^1/2.
struct KnownPencil {
    // Must stay the first member: initialisers run in declaration order, so n reads the size of
    // `eigenvalues` before lambda moves the vector away, and the later members are sized from n.
    int n;
    std::vector<double> lambda, m;
    Dense q{0}, k{0}, mkm{0};

    // The eigenvalues must be nonzero, since the constructor divides by them, and ascending if
    // rank 0 is to mean the lowest.
    KnownPencil(std::vector<double> eigenvalues, std::mt19937& rng)
        : n(int(eigenvalues.size())), lambda(std::move(eigenvalues)), m(std::size_t(n)), q(n), k(n), mkm(n)
    {
        std::uniform_real_distribution<double> u(-1.0, 1.0), mass(0.5, 4.0);
        for (double& v : m) v = mass(rng);
        // Gram-Schmidt on random columns.
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) q(i, j) = u(rng);
            // The second pass removes what round-off leaves of the earlier columns when a random
            // column lies close to their span. Those columns already have unit length, so the dot
            // product d is the projection coefficient without a division.
            for (int pass = 0; pass < 2; ++pass)
                for (int p = 0; p < j; ++p) {
                    double d = 0;
                    for (int i = 0; i < n; ++i) d += q(i, j) * q(i, p);
                    for (int i = 0; i < n; ++i) q(i, j) -= d * q(i, p);
                }
            double norm = 0;
            for (int i = 0; i < n; ++i) norm += q(i, j) * q(i, j);
            for (int i = 0; i < n; ++i) q(i, j) /= std::sqrt(norm);
        }
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                // sk and sg differ only in lambda against 1/lambda, which gives M·K⁻¹·M from the
                // same Q without inverting or factoring K.
                double sk = 0, sg = 0;
                for (int r = 0; r < n; ++r) {
                    sk += q(a, r) * lambda[r] * q(b, r);
                    sg += q(a, r) / lambda[r] * q(b, r);
                }
                const double scale = std::sqrt(m[a] * m[b]);
                k(a, b) = scale * sk;
                mkm(a, b) = scale * sg;
            }
    }

    // Column r of Phi: the eigenvector of lambda_r.
    double phi(int i, int r) const { return q(i, r) / std::sqrt(m[i]); }

    // Strictly below s, with copies counted separately: for eigenvalues 1, 4, 4 the count is 1 at
    // s = 4 and 3 at s = 4.5.
    std::int64_t count(double s) const
    {
        std::int64_t c = 0;
        for (const double l : lambda) c += l < s;
        return c;
    }

    // The Gram matrices of a basis z (n rows, columns stored one after another), with the
    // round-off of forming them as their error bounds.
    RitzGrams grams(const std::vector<std::vector<double>>& z) const
    {
        const int nq = int(z.size());
        RitzGrams g{SmallMatrix(nq), SmallMatrix(nq), SmallMatrix(nq), SmallMatrix(nq), SmallMatrix(nq), SmallMatrix(nq)};
        for (int a = 0; a < nq; ++a)
            for (int b = 0; b < nq; ++b) {
                // Each signed sum has a twin over absolute values. Cancellation can leave the
                // signed sum tiny while its round-off still scales with the size of the terms.
                double kz = 0, ak = 0, gz = 0, ag = 0, mz = 0, am = 0;
                for (int i = 0; i < n; ++i) {
                    mz += z[a][i] * m[i] * z[b][i];
                    am += std::abs(z[a][i] * m[i] * z[b][i]);
                    for (int j = 0; j < n; ++j) {
                        kz += z[a][i] * k(i, j) * z[b][j];
                        ak += std::abs(z[a][i] * k(i, j) * z[b][j]);
                        gz += z[a][i] * mkm(i, j) * z[b][j];
                        ag += std::abs(z[a][i] * mkm(i, j) * z[b][j]);
                    }
                }
                g.kz(a, b) = kz;
                g.mz(a, b) = mz;
                g.g(a, b) = gz;
                // For n = 8 the factor is 64 eps. The K sum adds 64 products, and its roundings of
                // at most eps/2 each come to about 33 eps of the absolute sum, so the bound covers
                // them.
                g.kz_error(a, b) = 8 * n * eps * ak;
                g.mz_error(a, b) = 8 * n * eps * am;
                g.g_error(a, b) = 8 * n * eps * ag;
            }
        return g;
    }

    // The eigenvectors of the given ranks (0-based), each perturbed by `noise` relative.
    std::vector<std::vector<double>> basis(std::initializer_list<int> ranks, double noise, std::mt19937& rng) const
    {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<std::vector<double>> z;
        for (const int r : ranks) {
            std::vector<double> v(static_cast<std::size_t>(n));
            // The second noise term is absolute, so components near zero are disturbed too. The
            // vectors are then no longer exactly M-orthonormal, which is why the Ritz values need
            // Mz as well as Kz.
            for (int i = 0; i < n; ++i) v[i] = phi(i, r) * (1.0 + noise * u(rng)) + noise * u(rng);
            z.push_back(v);
        }
        return z;
    }

    // Rayleigh-Ritz values of the basis, ascending: the values an iteration would report, the
    // eigenvalues of D^-1/2·U⁻ᵀ·Kz·U⁻¹·D^-1/2 with Mz = Uᵀ·D·U.
    static std::vector<double> ritz_values(const RitzGrams& g)
    {
        const int nq = g.kz.n;
        Dense mz(nq);
        for (int a = 0; a < nq; ++a)
            for (int b = 0; b < nq; ++b) mz(a, b) = g.mz(a, b);
        // Needs linearly independent basis vectors: the factorisation does not pivot, and
        // whitening takes the square root of each d[i].
        const testing::Factors f = testing::factor_udu(mz);
        // Uᵀ·x = v by forward substitution, then scaled by D^-1/2.
        const auto whiten = [&](std::vector<double> x) {
            for (int i = 0; i < nq; ++i)
                for (int r = 0; r < i; ++r) x[i] -= f.u(r, i) * x[r];
            for (int i = 0; i < nq; ++i) x[i] /= std::sqrt(f.d[i]);
            return x;
        };
        // Whitening the columns of Kz gives w = D^-1/2·U⁻ᵀ·Kz. Whitening the rows of w then
        // applies U⁻¹·D^-1/2 from the right, so c is symmetric up to round-off, as the Jacobi
        // solver requires.
        Dense w(nq), c(nq);
        for (int col = 0; col < nq; ++col) {
            std::vector<double> x(static_cast<std::size_t>(nq));
            for (int i = 0; i < nq; ++i) x[i] = g.kz(i, col);
            x = whiten(x);
            for (int i = 0; i < nq; ++i) w(i, col) = x[i];
        }
        for (int row = 0; row < nq; ++row) {
            std::vector<double> x(static_cast<std::size_t>(nq));
            for (int i = 0; i < nq; ++i) x[i] = w(row, i);
            x = whiten(x);
            for (int i = 0; i < nq; ++i) c(row, i) = x[i];
        }
        return testing::symmetric_eigenvalues(c);
    }
};

// Every bound holds for every count, whatever the basis: converged, rough, or clustered.
TEST(LehmannBounds, HoldForEveryCountAndTightenAsTheBasisConverges)
{
    struct Case {
        const char* name;
        std::vector<double> lambda;
        double noise;
        double tight;  // largest relative gap of the bound at a well-placed shift; 0 to skip
    };
    const Case cases[] = {
        {"spread, converged", {1, 2, 3.5, 5, 8, 9, 13, 20}, 1e-9, 1e-10},
        {"spread, rough", {1, 2, 3.5, 5, 8, 9, 13, 20}, 3e-2, 0},
        {"a close pair and a triple", {1, 1.00001, 4, 4, 4.0001, 7, 9, 12}, 1e-7, 1e-8},
        {"clusters, rough", {1, 1.00001, 4, 4, 4.0001, 7, 9, 12}, 1e-2, 0},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KnownPencil p(c.lambda, rng);
        // Six of the eight eigenvectors, so the two highest eigenvalues lie outside the basis
        // while some shifts still reach above them.
        const RitzGrams g = p.grams(p.basis({0, 1, 2, 3, 4, 5}, c.noise, rng));
        // From below the whole spectrum, where the count is 0 and the inner loop checks nothing,
        // to above all eight eigenvalues.
        const std::vector<double> shifts = {0.5, 1.5, 3.0, 4.5, 6.0, 8.5, 10.0, 16.0, 30.0};
        for (const double s : shifts) {
            const std::int64_t below = p.count(s);
            const std::vector<double> bounds = lehmann_bounds(g, 1.0 / s);
            for (std::size_t k = 0; k < bounds.size() && std::int64_t(k) < below; ++k) {
                // Bounds run downwards from the shift: with eigenvalues 1, 2, 3.5, 5 and s = 4.5,
                // below is 3, so k = 0, 1, 2 pair with 3.5, 2 and 1. Each bound must be at least
                // 1/lambda.
                const double lambda = c.lambda[std::size_t(below - 1) - k];
                EXPECT_GE(bounds[k] * lambda, 1.0 - 1e-13) << "shift " << s << " rank " << below - std::int64_t(k);
            }
        }
        if (c.tight > 0) {
            // Between the sixth and the seventh eigenvalue: the six lowest bounded to within `tight`.
            const double s = 0.5 * (c.lambda[5] + c.lambda[6]);
            const std::vector<double> bounds = lehmann_bounds(g, 1.0 / s);
            ASSERT_GE(bounds.size(), 6u);
            // Exactly six eigenvalues lie below this shift, so bounds[5 - r] belongs to rank r.
            for (int r = 0; r < 6; ++r) EXPECT_NEAR(1.0 / (bounds[std::size_t(5 - r)] * c.lambda[r]), 1.0, c.tight) << r;
        }
    }
}

TEST(Certificate, CountsAloneBoundTheRanksAboveThemAndProveValuesBeyondTheBand)
{
    const std::vector<double> theta = {1.0, 2.0, 3.0};
    struct Case {
        const char* name;
        std::vector<EigenvalueCount> counts;
        double delta;
        std::vector<char> certified, wrong;
    };
    // With a band of 0.02, a count of 1 at 2.5 puts the second eigenvalue at 2.5 or above, which
    // certifies 2.0 but not 3.0, as 2.5·1.02 = 2.55. A count of 3 there puts the third eigenvalue
    // below 2.5, so 3.0 is wrong. In the first case the shifts sit on the band's edge, so even a
    // delta of 1e-6 undoes the proof.
    const Case cases[] = {
        {"a count under each value by the band", {{1 / 1.02, 0}, {2 / 1.02, 1}, {3 / 1.02, 2}}, 0, {1, 1, 1}, {0, 0, 0}},
        {"the same counts blurred by round-off", {{1 / 1.02, 0}, {2 / 1.02, 1}, {3 / 1.02, 2}}, 1e-6, {0, 0, 0}, {0, 0, 0}},
        {"one count covers the ranks above it", {{2.5, 1}}, 0, {0, 1, 0}, {0, 0, 0}},
        {"three eigenvalues below 2.5: the third value is beyond the band", {{2.5, 3}}, 0, {0, 0, 0}, {0, 0, 1}},
        {"and so is the second below 1.5", {{1.5, 2}}, 0, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The null Gram matrices leave the counts as the only evidence.
        const Certificate got = evaluate_certificate(theta, nullptr, c.counts, 3, 0.02, c.delta);
        EXPECT_EQ(got.certified, c.certified);
        EXPECT_EQ(got.wrong, c.wrong);
        EXPECT_EQ(got.all, (c.certified == std::vector<char>{1, 1, 1}));
    }
}

TEST(Certificate, ACountAtTheCertifyingShiftCertifiesAConvergedBasis)
{
    std::mt19937 rng(5);
    // 3.5 and 3.5001 are about 2.9e-5 apart relatively, well outside the 2e-6 band, so asking for
    // three values must separate them.
    const KnownPencil p({1, 2, 3.5, 3.5001, 8, 9, 13, 20}, rng);
    const RitzGrams g = p.grams(p.basis({0, 1, 2, 3, 4, 5}, 1e-9, rng));
    const std::vector<double> theta = p.ritz_values(g);
    for (const int wanted : {2, 3}) {
        SCOPED_TRACE(wanted);
        const std::optional<CertifyingShift> shift = certifying_shift(g, theta, wanted, 2e-6, 1e-13);
        ASSERT_TRUE(shift.has_value());
        // Above the last wanted value (3.5001 lies beyond the band of 3.5), at most half way on.
        const int cluster_end = wanted - 1;
        EXPECT_GT(shift->shift, theta[std::size_t(cluster_end)]);
        // For three wanted values the shift falls between 3.5 and about 3.50005, so the exact
        // count there is 3.
        EXPECT_LE(shift->shift, 0.5 * (theta[std::size_t(cluster_end)] + theta[std::size_t(cluster_end) + 1]));
        const EigenvalueCount count{shift->shift, p.count(shift->shift)};
        const Certificate c = evaluate_certificate(theta, &g, std::span(&count, 1), wanted, 2e-6, 1e-13);
        EXPECT_TRUE(c.all);
        // A lower bound may exceed the true eigenvalue only by the round-off allowance.
        for (int r = 0; r < wanted; ++r) EXPECT_LE(c.lower[std::size_t(r)], p.lambda[std::size_t(r)] * (1 + 1e-13));
    }
}

TEST(PrintedShift, EightFiguresEitherWayAndTheNextBelow)
{
    struct Case {
        double shift;
        Rounding rounding;
        double printed;
    };
    // The comparison is exact, so the rounded shift must be the very double that the eight-figure
    // literal reads as. The last case carries through every figure to 100.
    const Case cases[] = {
        {123.456784, Rounding::nearest, 123.45678},
        {123.456786, Rounding::nearest, 123.45679},
        {123.456781, Rounding::up, 123.45679},
        {123.456789, Rounding::down, 123.45678},
        {123.45678, Rounding::up, 123.45678},  // a printed shift stays
        {1.0e-3 * 1.000000049, Rounding::down, 1.0e-3},
        {99.9999999, Rounding::nearest, 100.0},
    };
    for (const Case& c : cases) EXPECT_EQ(printed_shift(c.shift, c.rounding), c.printed) << c.shift;
    EXPECT_EQ(shift_field(printed_shift(123.456786)), shift_field(123.456786));
    // Below a power of ten the last figure is worth a tenth.
    EXPECT_EQ(printed_shift_below(123.45678), 123.45677);
    // One step down from 100.00000 is 0.000001, not 0.00001, because 99.999999 already uses all
    // eight figures.
    EXPECT_EQ(printed_shift_below(100.0), 99.999999);
    EXPECT_EQ(printed_shift_below(1.0e-3), 9.9999999e-4);
}

}  // namespace
}  // namespace klt

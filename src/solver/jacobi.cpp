// Generalised Jacobi rotations on two packed symmetric matrices at once.
#include "solver/jacobi.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "job/solver_error.hpp"

namespace klt {

namespace {

// Coupling measure of an off-diagonal value: log10(x_ij² / (x_ii·x_jj)); -38 when it cannot be
// formed, which always counts as negligible.
constexpr double no_coupling = -38.0;
constexpr double negligible_coupling = -14.0;

double coupling(double xij, double xii, double xjj)
{
    return 2.0 * std::log10(std::abs(xij)) - std::log10(std::abs(xii)) - std::log10(std::abs(xjj));
}

// a = p - q is zero to round-off of the products it is formed from.
constexpr double proportional_round_off = 1.0e-9;
bool proportional(double a, double p, double q)
{
    return std::abs(a) <= proportional_round_off * (std::abs(p) + std::abs(q));
}

bool has_zero_diagonal(std::span<const double> k, std::span<const double> m, int n)
{
    for (int i = 0; i < n; ++i)
        if (k[i] == 0.0 || m[i] == 0.0) return true;
    return false;
}

// One pencil being rotated: both packed matrices and the eigenvector columns.
struct Pencil {
    std::span<double> k;
    std::span<double> m;
    std::span<double> q;
    int n;

    std::size_t at(int a, int b) const { return a < b ? packed_index(n, a, b) : packed_index(n, b, a); }

    // Columns i and j of both matrices and of Q: x_i += gamma·x_j, x_j += alpha·x_i (old values).
    void rotate(int i, int j, double alpha, double gamma)
    {
        const std::size_t ij = packed_index(n, i, j);
        const std::size_t ii = std::size_t(i), jj = std::size_t(j);
        for (int r = 0; r < n; ++r) {
            if (r == i || r == j) continue;
            const std::size_t ri = at(r, i), rj = at(r, j);
            const double kri = k[ri], krj = k[rj];
            k[ri] = kri + gamma * krj;
            k[rj] = krj + alpha * kri;
            const double mri = m[ri], mrj = m[rj];
            m[ri] = mri + gamma * mrj;
            m[rj] = mrj + alpha * mri;
        }
        const double shrink = 1.0 - alpha * gamma;
        const double kij = k[ij], mij = m[ij];
        const double kii = k[ii], kjj = k[jj], mii = m[ii], mjj = m[jj];
        k[ii] = (kii + gamma * kij) * shrink;
        k[jj] = (kjj + alpha * kij) * shrink;
        m[ii] = (mii + gamma * mij) * shrink;
        m[jj] = (mjj + alpha * mij) * shrink;
        k[ij] = 0.0;
        m[ij] = 0.0;

        double* qi = q.data() + ii * std::size_t(n);
        double* qj = q.data() + jj * std::size_t(n);
        for (int r = 0; r < n; ++r) {
            const double a = qi[r], b = qj[r];
            qi[r] = a + gamma * b;
            qj[r] = b + alpha * a;
        }
    }

    // Annihilates (i, j) in both matrices; true when a rotation was made.
    bool visit(int i, int j)
    {
        const std::size_t ij = packed_index(n, i, j);
        const double kij = k[ij], mij = m[ij];
        if (kij == 0.0 && mij == 0.0) return false;
        const double kii = k[i], kjj = k[j], mii = m[i], mjj = m[j];

        const double ck = kij != 0.0 ? coupling(kij, kii, kjj) : no_coupling;
        const double cm =
            (mij != 0.0 && mii != 0.0 && mjj != 0.0) ? coupling(mij, mii, mjj) : no_coupling;
        if (ck < negligible_coupling && cm < negligible_coupling) {
            k[ij] = 0.0;
            m[ij] = 0.0;
            return false;
        }

        const double ai = kii * mij - mii * kij;
        const double aj = kjj * mij - mjj * kij;
        // A proportional pair (M = mu·K on it, as in a repeated eigenvalue) leaves a_i and a_j at
        // round-off, and the rotation built from them is noise that can wipe out the diagonal. Any
        // transformation clears such a pair: eliminate column j from column i.
        if (proportional(ai, kii * mij, mii * kij) && proportional(aj, kjj * mij, mjj * kij)) {
            if (kij == 0.0 || kjj == 0.0) return false;
            rotate(i, j, 0.0, -kij / kjj);
            return true;
        }
        const double b = kii * mjj - kjj * mii;
        const double c = (b / 2.0) * (b / 2.0) + ai * aj;
        if (c < 0.0) return false;
        const double r = b < 0.0 ? -std::sqrt(c) : std::sqrt(c);
        const double den = b / 2.0 + r;
        // Only a diagonal value cancelled earlier in this sweep gets here; the sweep-start check
        // of the next sweep reports it.
        if (den == 0.0) return false;
        rotate(i, j, aj / den, -ai / den);
        return true;
    }
};

}  // namespace

std::vector<JacobiPair> jacobi_pair_order(int n)
{
    std::vector<JacobiPair> pairs;
    pairs.reserve(packed_length(n) - std::size_t(std::max(n, 0)));
    for (int d = n - 1; d >= 1; --d)
        for (int i = n - 1 - d; i >= 0; --i) pairs.push_back({i, i + d});
    return pairs;
}

double scale_projected_matrices(std::span<const double> matrix, int n)
{
    double largest = 0.0;
    double smallest = 1.0e35;
    for (int i = 0; i < n; ++i) {
        const double d = std::abs(matrix[i]);
        if (d == 0.0) continue;
        largest = std::max(largest, d);
        smallest = std::min(smallest, d);
    }
    return 1.0 / (std::sqrt(largest) * std::sqrt(smallest));
}

int jacobi_generalized(std::span<double> k, std::span<double> m, std::span<double> q, int n,
                       const JacobiSweepObserver& show_sweep)
{
    assert(n >= 1);
    const std::size_t length = packed_length(n);
    assert(k.size() >= length && m.size() >= length && q.size() >= std::size_t(n) * n);
    k = k.first(length);
    m = m.first(length);
    q = q.first(std::size_t(n) * n);

    std::fill(q.begin(), q.end(), 0.0);
    for (int i = 0; i < n; ++i) q[std::size_t(i) * n + i] = 1.0;

    // An all-zero (or non-finite) diagonal leaves no usable scale.
    const double sk = scale_projected_matrices(k, n);
    const double sm = scale_projected_matrices(m, n);
    if (!std::isfinite(sk) || !std::isfinite(sm) || sk == 0.0 || sm == 0.0)
        report_solver_error(jacobi_singular_pencil);
    for (double& v : k) v *= sk;
    for (double& v : m) v *= sm;

    Pencil pencil{k, m, q, n};
    const std::vector<JacobiPair> pairs = jacobi_pair_order(n);
    int sweep = 0;
    bool rotated = true;
    while (rotated && sweep < jacobi_max_sweeps) {
        ++sweep;
        if (show_sweep) show_sweep(sweep, k, m);
        if (has_zero_diagonal(k, m, n)) report_solver_error(jacobi_singular_pencil);
        rotated = false;
        for (const JacobiPair& p : pairs)
            if (pencil.visit(p.i, p.j)) rotated = true;
    }
    // The last sweep's rotations may have cancelled a diagonal value.
    if (has_zero_diagonal(k, m, n)) report_solver_error(jacobi_singular_pencil);

    for (int i = 0; i < n; ++i) {
        const double mu = (m[i] / k[i]) * (sk / sm);
        if (!std::isfinite(mu)) report_solver_error(jacobi_singular_pencil);
        k[i] = mu;
    }
    return sweep;
}

}  // namespace klt

// The eigenpairs of the projected pencil to working precision.
#include "solver/projected_solution.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "solver/eigen_certificate.hpp"

namespace klt {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr int most_sweeps = 50;

// Qᵀ·A·Q for the packed symmetric A, made exactly symmetric.
SmallMatrix congruence(std::span<const double> packed, std::span<const double> q, int n)
{
    const SmallMatrix a = unpack_packed(packed, n);
    SmallMatrix aq(n), out(n);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const double qkj = q[std::size_t(j) * std::size_t(n) + std::size_t(k)];
            if (qkj == 0.0) continue;
            for (int i = 0; i < n; ++i) aq(i, j) += a(i, k) * qkj;
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += q[std::size_t(i) * std::size_t(n) + std::size_t(k)] * aq(k, j);
            out(i, j) = s;
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i) out(j, i) = out(i, j);
    return out;
}

// Cyclic Jacobi rotations on the symmetric c until every off-diagonal value is negligible beside
// its diagonal values (which keeps small eigenvalues to their relative precision); v gathers the
// rotations. The diagonal stays in place: value j is the one column j of v belongs to.
void symmetric_jacobi(SmallMatrix& c, SmallMatrix& v)
{
    const int n = c.n;
    for (int sweep = 0; sweep < most_sweeps; ++sweep) {
        bool rotated = false;
        for (int p = 0; p < n; ++p)
            for (int r = p + 1; r < n; ++r) {
                const double apr = c(p, r);
                if (apr == 0.0) continue;
                const double app = c(p, p), arr = c(r, r);
                if (std::abs(apr) <= eps * std::sqrt(std::abs(app * arr))) {
                    c(p, r) = c(r, p) = 0.0;
                    continue;
                }
                const double theta = (arr - app) / (2.0 * apr);
                const double t = std::abs(theta) > 1e150
                                     ? 0.5 / theta
                                     : std::copysign(1.0, theta) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double cs = 1.0 / std::sqrt(t * t + 1.0), sn = t * cs;
                for (int k = 0; k < n; ++k) {
                    if (k == p || k == r) continue;
                    const double ckp = c(k, p), ckr = c(k, r);
                    c(k, p) = c(p, k) = cs * ckp - sn * ckr;
                    c(k, r) = c(r, k) = sn * ckp + cs * ckr;
                }
                c(p, p) = app - t * apr;
                c(r, r) = arr + t * apr;
                c(p, r) = c(r, p) = 0.0;
                for (int k = 0; k < n; ++k) {
                    const double vkp = v(k, p), vkr = v(k, r);
                    v(k, p) = cs * vkp - sn * vkr;
                    v(k, r) = sn * vkp + cs * vkr;
                }
                rotated = true;
            }
        if (!rotated) return;
    }
}

}  // namespace

bool refine_projected_solution(std::span<const double> k_star, std::span<const double> m_star, int n,
                               std::span<double> q, std::span<double> mu)
{
    if (n < 1) return true;
    const SmallMatrix kh = congruence(k_star, q, n), mh = congruence(m_star, q, n);

    // Scaled to a unit diagonal of K*, the pencil of a sound Jacobi solution is close to (I, diag mu).
    std::vector<double> s(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        if (!(kh(j, j) > 0.0) || !std::isfinite(kh(j, j))) return false;
        s[j] = 1.0 / std::sqrt(kh(j, j));
    }
    // Cholesky factor L of the scaled K*; a pivot lost to round-off means dependent vectors.
    SmallMatrix l(n);
    for (int j = 0; j < n; ++j) {
        double d = 1.0;
        for (int k = 0; k < j; ++k) d -= l(j, k) * l(j, k);
        if (!(d > 1e3 * n * eps) || !std::isfinite(d)) return false;
        l(j, j) = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double t = kh(i, j) * s[i] * s[j];
            for (int k = 0; k < j; ++k) t -= l(i, k) * l(j, k);
            l(i, j) = t / l(j, j);
        }
    }
    // C = L⁻¹·(S·M*·S)·L⁻ᵀ: first W = L⁻¹·S·M*·S by columns, then C = L⁻¹·Wᵀ.
    SmallMatrix w(n), c(n);
    for (int col = 0; col < n; ++col)
        for (int i = 0; i < n; ++i) {
            double t = mh(i, col) * s[i] * s[col];
            for (int k = 0; k < i; ++k) t -= l(i, k) * w(k, col);
            w(i, col) = t / l(i, i);
        }
    for (int col = 0; col < n; ++col)
        for (int i = 0; i < n; ++i) {
            double t = w(col, i);
            for (int k = 0; k < i; ++k) t -= l(i, k) * c(k, col);
            c(i, col) = t / l(i, i);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i) c(i, j) = c(j, i) = 0.5 * (c(i, j) + c(j, i));

    SmallMatrix v(n);
    for (int j = 0; j < n; ++j) v(j, j) = 1.0;
    symmetric_jacobi(c, v);

    // Back to the basis: Q·S·L⁻ᵀ·V, each column at the K*-norm of the Jacobi column.
    SmallMatrix y(n);  // L⁻ᵀ·V
    for (int col = 0; col < n; ++col)
        for (int i = n - 1; i >= 0; --i) {
            double t = v(i, col);
            for (int k = i + 1; k < n; ++k) t -= l(k, i) * y(k, col);
            y(i, col) = t / l(i, i);
        }
    std::vector<double> refined(q.size(), 0.0);
    for (int col = 0; col < n; ++col) {
        const double norm = std::sqrt(kh(col, col));
        for (int k = 0; k < n; ++k) {
            const double f = s[k] * y(k, col) * norm;
            if (f == 0.0) continue;
            for (int i = 0; i < n; ++i)
                refined[std::size_t(col) * std::size_t(n) + std::size_t(i)] +=
                    q[std::size_t(k) * std::size_t(n) + std::size_t(i)] * f;
        }
    }
    for (int j = 0; j < n; ++j)
        if (!std::isfinite(c(j, j))) return false;
    for (std::size_t i = 0; i < refined.size(); ++i)
        if (!std::isfinite(refined[i])) return false;
    std::copy(refined.begin(), refined.end(), q.begin());
    for (int j = 0; j < n; ++j) mu[j] = c(j, j);
    return true;
}

}  // namespace klt

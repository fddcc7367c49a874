// Dense reference matrices for the eigen tests: random pencils, spring chains, K = Uᵀ·D·U.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "solver/jacobi.hpp"

namespace klt::testing {

// Row-major n×n matrix.
struct Dense {
    int n = 0;
    std::vector<double> a;
    explicit Dense(int size) : n(size), a(std::size_t(size) * size, 0.0) {}
    double& operator()(int i, int j) { return a[std::size_t(i) * n + j]; }
    double operator()(int i, int j) const { return a[std::size_t(i) * n + j]; }
};

// Symmetric positive definite: Bᵀ·B + shift·I with B uniform in [-1, 1].
inline Dense random_spd(int n, double shift, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Dense b(n), s(n);
    for (double& v : b.a) v = u(rng);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double sum = i == j ? shift : 0.0;
            for (int r = 0; r < n; ++r) sum += b(r, i) * b(r, j);
            s(i, j) = sum;
        }
    return s;
}

inline std::vector<double> pack(const Dense& d)
{
    std::vector<double> p(packed_length(d.n));
    for (int i = 0; i < d.n; ++i)
        for (int j = i; j < d.n; ++j) p[packed_index(d.n, i, j)] = d(i, j);
    return p;
}

// Fixed-free chain of n equal springs k and masses: K tridiagonal (2k, -k), last diagonal k.
inline Dense chain_stiffness(int n, double k)
{
    Dense s(n);
    for (int i = 0; i < n; ++i) {
        s(i, i) = i + 1 < n ? 2 * k : k;
        if (i + 1 < n) s(i, i + 1) = s(i + 1, i) = -k;
    }
    return s;
}

// K = Uᵀ·D·U, U unit upper triangular: d[i] and u(i, j) for j > i.
struct Factors {
    std::vector<double> d;
    Dense u;
};

inline Factors factor_udu(const Dense& k)
{
    const int n = k.n;
    Factors f{std::vector<double>(std::size_t(n)), Dense(n)};
    for (int i = 0; i < n; ++i) {
        double p = k(i, i);
        for (int r = 0; r < i; ++r) p -= f.u(r, i) * f.u(r, i) * f.d[r];
        f.d[i] = p;
        f.u(i, i) = 1.0;
        for (int j = i + 1; j < n; ++j) {
            double s = k(i, j);
            for (int r = 0; r < i; ++r) s -= f.u(r, i) * f.d[r] * f.u(r, j);
            f.u(i, j) = s / p;
        }
    }
    return f;
}

// x := K⁻¹·x with the factors: Uᵀ·z = x, z /= D, U·x = z.
inline void solve_udu(const Factors& f, std::span<double> x)
{
    const int n = int(f.d.size());
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < i; ++r) x[i] -= f.u(r, i) * x[r];
    for (int i = 0; i < n; ++i) x[i] /= f.d[i];
    for (int i = n - 1; i >= 0; --i)
        for (int j = i + 1; j < n; ++j) x[i] -= f.u(i, j) * x[j];
}

// The factored block b in band layout: column d of row r at d·rows + r; pivot 0 past n.
inline std::vector<double> band_block(const Factors& f, int b, int rows, int band)
{
    const int n = int(f.d.size());
    std::vector<double> values(std::size_t(rows) * band, 0.0);
    for (int r = 0; r < rows; ++r) {
        const int e = b * rows + r;
        if (e >= n) break;
        values[r] = f.d[e];
        for (int d = 1; d < band && e + d < n; ++d) values[std::size_t(d) * rows + r] = f.u(e, e + d);
    }
    return values;
}

// Eigenvalues of a symmetric matrix, ascending: cyclic Jacobi until the off-diagonal part is
// round-off.
inline std::vector<double> symmetric_eigenvalues(Dense s)
{
    const int n = s.n;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0, diag = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) (i == j ? diag : off) += s(i, j) * s(i, j);
        if (off <= 1e-30 * diag) break;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                if (s(i, j) == 0.0) continue;
                const double theta = (s(j, j) - s(i, i)) / (2 * s(i, j));
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
                for (int k = 0; k < n; ++k) {
                    const double ki = s(k, i), kj = s(k, j);
                    s(k, i) = c * ki - sn * kj;
                    s(k, j) = sn * ki + c * kj;
                }
                for (int k = 0; k < n; ++k) {
                    const double ik = s(i, k), jk = s(j, k);
                    s(i, k) = c * ik - sn * jk;
                    s(j, k) = sn * ik + c * jk;
                }
            }
    }
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) values[std::size_t(i)] = s(i, i);
    std::ranges::sort(values);
    return values;
}

}  // namespace klt::testing

// Shared shell test material: random counter-clockwise triangles, materials, small dense checks.
#pragma once
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "elements/continuum/shell_material.hpp"
#include "elements/continuum/shell_subtriangle.hpp"

namespace klt::test {

struct Triangle {
    std::array<double, 3> x, y;
    SubTriangleShape shape;
    double area() const { return shape.two_area / 2; }
};

// A handful of counter-clockwise triangles of fair shape, the same on every run.
inline std::vector<Triangle> random_triangles(int count = 6) {
    std::mt19937 gen(20261217);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    std::vector<Triangle> out;
    while (static_cast<int>(out.size()) < count) {
        Triangle t;
        for (int i = 0; i < 3; ++i) {
            t.x[i] = u(gen);
            t.y[i] = u(gen);
        }
        t.shape = subtriangle_shape(t.x, t.y);
        if (t.shape.two_area < 0) {
            std::swap(t.x[0], t.x[1]);
            std::swap(t.y[0], t.y[1]);
            t.shape = subtriangle_shape(t.x, t.y);
        }
        double shortest = 1e300;
        for (int k = 0; k < 3; ++k) shortest = std::min(shortest, std::hypot(t.shape.b[k], t.shape.c[k]));
        if (t.shape.two_area > 0.4 * shortest * shortest) out.push_back(t);
    }
    return out;
}

inline ShellMaterial isotropic(double e = 1.0e4, double nu = 0.3, double a = 1e-5) {
    return shell_plane_stress({.e_n = e, .e_s = e, .e_t = e, .nu_ns = nu, .nu_nt = nu, .nu_st = nu,
                               .g_ns = e / (2 + 2 * nu), .a_n = a, .a_s = a, .a_t = a},
                              0.0);
}

// An orthotropic material turned by 30 degrees: every entry of D is non-zero.
inline ShellMaterial turned_orthotropic() {
    return shell_plane_stress({.e_n = 3e4, .e_s = 1e4, .e_t = 2e4, .nu_ns = 0.2, .nu_nt = 0.2, .nu_st = 0.2,
                               .g_ns = 4e3, .a_n = 2e-5, .a_s = 5e-6, .a_t = 2e-5},
                              30.0);
}

// y = A x for a dense column-major n x n matrix.
inline std::vector<double> times(const double* a, int ld, int n, const std::vector<double>& x) {
    std::vector<double> y(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) y[i] += a[i + ld * j] * x[j];
    return y;
}

inline double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// True when the symmetric matrix restricted to `keep` has a Cholesky factor with positive pivots.
inline bool positive_definite(const double* a, int ld, const std::vector<int>& keep) {
    const int n = static_cast<int>(keep.size());
    std::vector<double> m(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m[i + n * j] = a[keep[i] + ld * keep[j]];
    for (int k = 0; k < n; ++k) {
        double p = m[k + n * k];
        for (int s = 0; s < k; ++s) p -= m[k + n * s] * m[k + n * s];
        if (!(p > 1e-12 * std::abs(m[k + n * k]))) return false;
        p = std::sqrt(p);
        m[k + n * k] = p;
        for (int i = k + 1; i < n; ++i) {
            double v = m[i + n * k];
            for (int s = 0; s < k; ++s) v -= m[i + n * s] * m[k + n * s];
            m[i + n * k] = v / p;
        }
    }
    return true;
}

}  // namespace klt::test

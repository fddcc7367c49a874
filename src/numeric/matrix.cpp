// Dense matrix routines: plain column-major loops with a contiguous inner index.
#include "numeric/matrix.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace klt {
namespace {

using Index = std::ptrdiff_t;

// Room for a rows x cols block with leading dimension ld.
[[maybe_unused]] bool fits(std::size_t size, int rows, int cols, int ld) {
    if (rows <= 0 || cols <= 0) return true;
    return ld >= rows && size >= static_cast<std::size_t>(Index{cols - 1} * ld + rows);
}

// C(l x n) = (accumulate ? C : 0) + A(l x m) * B(m x n): one axpy per column of A.
void multiply(std::span<const double> a, std::span<const double> b, std::span<double> c, int l, int m,
              int n, bool accumulate) {
    assert(fits(a.size(), l, m, l) && fits(b.size(), m, n, m) && fits(c.size(), l, n, l));
    if (l <= 0 || n <= 0) return;
    for (Index j = 0; j < n; ++j) {
        double* cj = c.data() + j * l;
        if (!accumulate) std::fill(cj, cj + l, 0.0);
        for (Index k = 0; k < m; ++k) {
            const double bkj = b[k + j * m];
            const double* ak = a.data() + k * l;
            for (Index i = 0; i < l; ++i) cj[i] += ak[i] * bkj;
        }
    }
}

// Upper triangle of C(n x n) = (accumulate ? C : 0) + A(n x m) * B(m x n).
void multiply_upper(std::span<const double> a, std::span<const double> b, std::span<double> c, int n,
                    int m, bool accumulate) {
    assert(fits(a.size(), n, m, n) && fits(b.size(), m, n, m) && fits(c.size(), n, n, n));
    for (Index j = 0; j < n; ++j) {
        double* cj = c.data() + j * n;
        if (!accumulate) std::fill(cj, cj + j + 1, 0.0);
        for (Index k = 0; k < m; ++k) {
            const double bkj = b[k + j * m];
            const double* ak = a.data() + k * n;
            for (Index i = 0; i <= j; ++i) cj[i] += ak[i] * bkj;
        }
    }
}

}  // namespace

void mat_mult(std::span<const double> a, std::span<const double> b, std::span<double> c, int l, int m,
              int n) {
    multiply(a, b, c, l, m, n, false);
}

void mat_mult_add(std::span<const double> a, std::span<const double> b, std::span<double> c, int l,
                  int m, int n) {
    multiply(a, b, c, l, m, n, true);
}

void mat_transpose(std::span<const double> a, std::span<double> b, int m, int n) {
    assert(fits(a.size(), m, n, m) && fits(b.size(), n, m, n));
    for (Index k = 0; k < n; ++k)
        for (Index j = 0; j < m; ++j) b[k + j * n] = a[j + k * m];
}

void mat_mult_upper(std::span<const double> a, std::span<const double> b, std::span<double> c, int n,
                    int m) {
    multiply_upper(a, b, c, n, m, false);
}

void mat_mult_upper_add(std::span<const double> a, std::span<const double> b, std::span<double> c,
                        int n, int m) {
    multiply_upper(a, b, c, n, m, true);
}

void mat_mult_block_transform(std::span<const double> a, std::span<const double> t, std::span<double> c,
                              int n, int m, int ld, int nc) {
    assert(t.size() >= 9);
    assert(fits(c.size(), ld, nc, ld) && fits(a.size(), n, m, ld) && fits(c.size(), n, m, ld));
    if (ld > 0 && nc > 0) std::fill_n(c.begin(), Index{ld} * nc, 0.0);
    for (Index k = 0; k < m; ++k) {
        const double* ak = a.data() + k * ld;
        double* ck = c.data() + k * ld;
        for (Index r0 = 0; r0 < n; r0 += 3) {
            const Index rows = std::min<Index>(3, n - r0);
            for (Index r = 0; r < rows; ++r) {
                double sum = 0.0;
                for (Index s = 0; s < rows; ++s) sum += t[r + 3 * s] * ak[r0 + s];
                ck[r0 + r] = sum;
            }
        }
    }
}

int invert_matrix(std::span<double> a, int n, int ld) {
    assert(fits(a.size(), n, n, ld));
    int flag = 0;
    for (Index k = 0; k < n; ++k) {
        double* ak = a.data() + k * ld;  // column k
        const double p = ak[k];
        if (p == 0.0) {
            flag = 1;
            continue;
        }
        const double q = 1.0 / p;
        // Row k scaled by -1/p; then A(i, j) += A(i, k) * A(k, j) off row and column k.
        for (Index j = 0; j < n; ++j) {
            if (j == k) continue;
            double* aj = a.data() + j * ld;
            const double akj = -aj[k] * q;
            aj[k] = akj;
            for (Index i = 0; i < k; ++i) aj[i] += ak[i] * akj;
            for (Index i = k + 1; i < n; ++i) aj[i] += ak[i] * akj;
        }
        for (Index i = 0; i < n; ++i) ak[i] *= q;
        ak[k] = q;
    }
    return flag;
}

std::vector<double> symmetric_eigenvalues(std::span<double> a, int n) {
    const auto at = [&a, n](int i, int j) -> double& { return a[static_cast<std::size_t>(i + j * n)]; };
    constexpr int max_sweeps = 50;
    for (int sweep = 0; sweep < max_sweeps; ++sweep) {
        double off = 0.0, whole = 0.0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) (i == j ? whole : off) += at(i, j) * at(i, j);
        if (off <= 1e-30 * (whole + off)) break;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = at(p, q);
                if (apq == 0.0) continue;
                // The rotation that clears (p, q): t = tan of its angle, the smaller root.
                const double theta = (at(q, q) - at(p, p)) / (2 * apq);
                const double t = std::abs(theta) > 1e150
                                     ? 0.5 / theta
                                     : (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double kp = at(k, p), kq = at(k, q);
                    at(k, p) = c * kp - s * kq;
                    at(k, q) = s * kp + c * kq;
                }
                for (int k = 0; k < n; ++k) {
                    const double pk = at(p, k), qk = at(q, k);
                    at(p, k) = c * pk - s * qk;
                    at(q, k) = s * pk + c * qk;
                }
            }
    }
    std::vector<double> values(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = at(i, i);
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace klt

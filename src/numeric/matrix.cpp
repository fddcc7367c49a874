// Dense matrix routines: plain column-major loops with a contiguous inner index.
#include "numeric/matrix.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

namespace klt {
namespace {

using Index = std::ptrdiff_t;

// Room for a rows x cols block with leading dimension ld.
[[maybe_unused]] bool fits(std::size_t size, int rows, int cols, int ld) {
    if (rows <= 0 || cols <= 0) return true;
    // The last column needs only its own rows, not a full ld: a 3 x 2 block with ld 5 needs 5 + 3
    // = 8 elements. The product is formed in Index to stay clear of int overflow.
    return ld >= rows && size >= static_cast<std::size_t>(Index{cols - 1} * ld + rows);
}

// C(l x n) = (accumulate ? C : 0) + A(l x m) * B(m x n): one axpy per column of A.
void multiply(std::span<const double> a, std::span<const double> b, std::span<double> c, int l, int m,
              int n, bool accumulate) {
    // Checked only in builds with assertions on; otherwise the caller answers for the sizes.
    assert(fits(a.size(), l, m, l) && fits(b.size(), m, n, m) && fits(c.size(), l, n, l));
    if (l <= 0 || n <= 0) return;
    for (Index j = 0; j < n; ++j) {
        double* cj = c.data() + j * l;
        // C is cleared while A and B are still to be read, so it must not overlap them. With m = 0
        // the result is a zero matrix.
        if (!accumulate) std::fill(cj, cj + l, 0.0);
        for (Index k = 0; k < m; ++k) {
            const double bkj = b[k + j * m];
            const double* ak = a.data() + k * l;
            // The innermost loop runs down one column of A and one of C, so memory is read in
            // sequence.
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
        // Just rows 0 to j are cleared and summed. Entries below the diagonal keep their old
        // content, so a caller that needs the full matrix has to mirror the triangle.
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
    // C is an input here too and must hold valid values beforehand.
    multiply(a, b, c, l, m, n, true);
}

void mat_transpose(std::span<const double> a, std::span<double> b, int m, int n) {
    // B is n x m with leading dimension n. For m = 2, n = 3 the element (1, 0) moves from a[1] to
    // b[3]. The two must not share storage, since entries would be overwritten before they are
    // read.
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
    // Clears all nc columns over the full ld, including rows and columns outside the n x m block.
    // A must therefore not overlap C.
    if (ld > 0 && nc > 0) std::fill_n(c.begin(), Index{ld} * nc, 0.0);
    for (Index k = 0; k < m; ++k) {
        const double* ak = a.data() + k * ld;
        double* ck = c.data() + k * ld;
        for (Index r0 = 0; r0 < n; r0 += 3) {
            // Rows are taken in threes, each group multiplied by the 3 x 3 column-major T. A short
            // last group uses the leading part of T: with n = 5 rows 3 and 4 get its upper left 2
            // x 2.
            const Index rows = std::min<Index>(3, n - r0);
            for (Index r = 0; r < rows; ++r) {
                double sum = 0.0;
                for (Index s = 0; s < rows; ++s) sum += t[r + 3 * s] * ak[r0 + s];
                ck[r0 + r] = sum;
            }
        }
    }
}

// Gauss-Jordan inversion in place, pivots taken from the diagonal in order without row exchanges.
// For [4 2; 2 3] step 0 leaves columns (0.25, 0.5) and (-0.5, 2), and step 1 gives (0.375, -0.25)
// and (-0.25, 0.5), the inverse.
int invert_matrix(std::span<double> a, int n, int ld) {
    assert(fits(a.size(), n, n, ld));
    int flag = 0;
    for (Index k = 0; k < n; ++k) {
        double* ak = a.data() + k * ld;  // column k
        const double p = ak[k];
        // Only an exact zero is caught. The step is skipped and the flag returned as 1, after
        // which the content is not an inverse. The flag does not prove singularity: [0 1; 1 0]
        // raises it too.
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
        // Column k is scaled last because the updates above need its old values.
        for (Index i = 0; i < n; ++i) ak[i] *= q;
        ak[k] = q;
    }
    return flag;
}

namespace {

// Householder reduction of the symmetric a (n x n, column-major, overwritten) to a tridiagonal
// matrix: diagonal d, off-diagonal e (e[k] joins k and k + 1).
void tridiagonalise(std::span<double> a, int n, std::vector<double>& d, std::vector<double>& e) {
    // Both triangles are read below, so the caller must supply the full symmetric matrix, not just
    // an upper half.
    const auto at = [&a, n](int i, int j) -> double& { return a[static_cast<std::size_t>(i + j * n)]; };
    d.assign(static_cast<std::size_t>(n), 0.0);
    e.assign(static_cast<std::size_t>(std::max(n - 1, 0)), 0.0);
    std::vector<double> v(static_cast<std::size_t>(n)), p(static_cast<std::size_t>(n));
    for (int k = 0; k + 2 < n; ++k) {
        double scale = 0.0;
        for (int i = k + 1; i < n; ++i) scale += std::abs(at(i, k));
        // Nothing below the diagonal to remove: e[k] keeps its 0 and the matrix splits there.
        if (scale == 0.0) continue;
        double sigma = 0.0;
        for (int i = k + 1; i < n; ++i) {
            // Dividing by the column's absolute sum keeps the squares from overflowing or
            // vanishing.
            v[i] = at(i, k) / scale;
            sigma += v[i] * v[i];
        }
        // The sign is opposite to v[k + 1], so the subtraction below adds magnitudes and loses no
        // digits. For a column (3, 4) the scale is 7, alpha is -5/7 and e[k] becomes -5.
        const double alpha = v[k + 1] > 0.0 ? -std::sqrt(sigma) : std::sqrt(sigma);
        e[k] = alpha * scale;
        v[k + 1] -= alpha;
        double h = 0.0;
        for (int i = k + 1; i < n; ++i) h += v[i] * v[i];
        if (h == 0.0) continue;
        // H·A·H with H = I - beta·v·v': A - v·q' - q·v', q = p - (beta·v'p/2)·v, p = beta·A·v.
        const double beta = 2.0 / h;
        double vp = 0.0;
        for (int i = k + 1; i < n; ++i) {
            double sum = 0.0;
            for (int j = k + 1; j < n; ++j) sum += at(i, j) * v[j];
            p[i] = beta * sum;
            vp += v[i] * p[i];
        }
        const double half = 0.5 * beta * vp;
        for (int i = k + 1; i < n; ++i) p[i] -= half * v[i];
        for (int j = k + 1; j < n; ++j)
            for (int i = k + 1; i < n; ++i) at(i, j) -= v[i] * p[j] + p[i] * v[j];
    }
    for (int i = 0; i < n; ++i) d[i] = at(i, i);
    // The loop stops at column n - 3, as the last off-diagonal entry needs no reflection and is
    // read directly.
    if (n >= 2) e[static_cast<std::size_t>(n) - 2] = at(n - 1, n - 2);
}

// Eigenvalues of the tridiagonal matrix below x: negative pivots of T - x·I.
int tridiagonal_count_below(std::span<const double> d, std::span<const double> e2, double x, double tiny) {
    int count = 0;
    double pivot = 1.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        pivot = d[i] - x - (i > 0 ? e2[i - 1] / pivot : 0.0);
        // Avoids dividing by zero in the next step. With d = (2, 2), e2 = (1) and x = 2, the first
        // pivot becomes tiny, the second hugely negative, and the count is 1: of the eigenvalues 1
        // and 3, one lies below 2.
        if (pivot == 0.0) pivot = tiny;
        if (pivot < 0.0) ++count;
    }
    return count;
}

}  // namespace

// Returns the n eigenvalues in ascending order, repeated ones included; the content of a is
// destroyed.
std::vector<double> symmetric_eigenvalues(std::span<double> a, int n) {
    if (n <= 0) return {};
    constexpr double eps = std::numeric_limits<double>::epsilon();
    std::vector<double> d, e;
    tridiagonalise(a, n, d, e);
    std::vector<double> e2(e.size());
    double low = d[0], high = d[0];
    for (int i = 0; i < n; ++i) {
        // Gershgorin bounds: each eigenvalue lies within r of some d[i]. For d = (2, 2) and e =
        // (1) they give 1 to 3.
        const double r = (i > 0 ? std::abs(e[i - 1]) : 0.0) + (i + 1 < n ? std::abs(e[i]) : 0.0);
        low = std::min(low, d[i] - r);
        high = std::max(high, d[i] + r);
        if (i + 1 < n) e2[i] = e[i] * e[i];
    }
    const double norm = std::max(std::abs(low), std::abs(high));
    // Bisection cannot work between bounds that are not finite, so the caller gets NaNs to test
    // for.
    if (!std::isfinite(norm))
        return std::vector<double>(static_cast<std::size_t>(n), std::numeric_limits<double>::quiet_NaN());
    const double tiny = std::max(norm, std::numeric_limits<double>::min()) * eps * eps;
    // The tolerance follows the size of the matrix; the added minimum keeps it above zero for a
    // zero matrix.
    const double width = 4.0 * eps * norm + std::numeric_limits<double>::min();
    low -= width;
    high += width;
    // Bisection on the Sturm counts: eigenvalue k lies where the count passes from k to k + 1.
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The previous value is known only to within width, so the search starts that much below
        // it.
        double lo = k > 0 ? std::max(low, values[k - 1] - width) : low, hi = high;
        // The step limit ends the loop even if rounding keeps the interval from shrinking to
        // width.
        for (int step = 0; step < 200 && hi - lo > width; ++step) {
            const double mid = 0.5 * (lo + hi);
            if (tridiagonal_count_below(d, e2, mid, tiny) <= k) lo = mid;
            else hi = mid;
        }
        values[k] = 0.5 * (lo + hi);
    }
    return values;
}

}  // namespace klt

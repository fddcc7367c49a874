// Dense matrix routines of the element modules and stress recovery: column-major, no allocation
// (but for the eigenvalue list).
#pragma once
#include <span>
#include <vector>

namespace klt {

// Every matrix is column-major: entry (i, j), 0-based, of a matrix with leading dimension ld is
// at i + j * ld. Without a leading dimension argument it is the row count. Counts of 0 or less
// make empty loops. The result must not overlap an operand.

// C(l x n) = A(l x m) * B(m x n).
void mat_mult(std::span<const double> a, std::span<const double> b, std::span<double> c, int l, int m,
              int n);

// C(l x n) += A(l x m) * B(m x n).
void mat_mult_add(std::span<const double> a, std::span<const double> b, std::span<double> c, int l,
                  int m, int n);

// B(n x m) = transpose of A(m x n).
void mat_transpose(std::span<const double> a, std::span<double> b, int m, int n);

// Upper triangle i <= j of C(n x n) = A(n x m) * B(m x n); the strict lower triangle is not touched.
void mat_mult_upper(std::span<const double> a, std::span<const double> b, std::span<double> c, int n,
                    int m);

// Upper triangle i <= j of C(n x n) += A(n x m) * B(m x n).
void mat_mult_upper_add(std::span<const double> a, std::span<const double> b, std::span<double> c,
                        int n, int m);

// Clears C(ld x nc), then C = diag(T, T, ...) * A over the first n rows and m columns, with T a
// 3 x 3 matrix repeated along the diagonal; A and C have leading dimension ld. A last block of
// fewer than three rows uses only the rows below n: nothing past row n is read or written.
void mat_mult_block_transform(std::span<const double> a, std::span<const double> t, std::span<double> c,
                              int n, int m, int ld, int nc);

// Gauss-Jordan inversion in place of A(n x n), leading dimension ld, without pivot search.
// Returns 1 when a pivot was exactly 0 (that step is skipped and A is not the inverse: a regular
// matrix with a vanishing leading minor gets 1 too), else 0.
[[nodiscard]] int invert_matrix(std::span<double> a, int n, int ld);

// The eigenvalues of the symmetric A(n x n), ascending: Householder to tridiagonal form, then
// bisection; each within a few ulps of the largest magnitude. A is overwritten.
std::vector<double> symmetric_eigenvalues(std::span<double> a, int n);

}  // namespace klt

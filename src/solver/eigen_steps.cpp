// Kernels of one subspace iteration: projections, back-transformation, ordering and convergence.
#include "solver/eigen_steps.hpp"

#include <cassert>
#include <cmath>
#include <numeric>

#include "job/solver_error.hpp"
#include "solver/jacobi.hpp"

namespace klt {

namespace {

// Rows handled at a time, so that the columns of a stretch stay in cache across all pairs.
constexpr int chunk_rows = 256;

// Four partial sums let the compiler vectorise without reassociating a single sum.
double dot(const double* x, const double* y, int n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int r = 0;
    for (; r + 4 <= n; r += 4) {
        s0 += x[r] * y[r];
        s1 += x[r + 1] * y[r + 1];
        s2 += x[r + 2] * y[r + 2];
        s3 += x[r + 3] * y[r + 3];
    }
    // The remainder joins the first sum: for n = 10 two passes cover 0 to 7, and elements 8 and 9
    // are added here.
    for (; r < n; ++r) s0 += x[r] * y[r];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace

// Only entries on and above the diagonal are formed, so the result stands for the whole matrix
// only where Aᵀ·B is symmetric. It adds to p, which lets a caller sum over blocks but requires p
// to be cleared before the first.
void accumulate_packed_product(std::span<double> p, std::span<const double> a,
                               std::span<const double> b, int rows, int nq)
{
    const std::size_t stride = std::size_t(rows);
    assert(p.size() >= packed_length(nq));
    assert(a.size() >= stride * nq && b.size() >= stride * nq);
    for (int r0 = 0; r0 < rows; r0 += chunk_rows) {
        // 600 rows are taken as stretches of 256, 256 and 88.
        const int len = std::min(chunk_rows, rows - r0);
        for (int k = 0; k < nq; ++k) {
            // Diagonal k has nq - k entries, stored one after another: for nq = 3 the diagonals
            // hold 3, 2 and 1.
            double* diagonal = p.data() + packed_index(nq, 0, k);
            for (int i = 0; i + k < nq; ++i)
                diagonal[i] += dot(a.data() + i * stride + r0, b.data() + (i + k) * stride + r0, len);
        }
    }
}

void multiply_by_mass(std::span<const double> x, std::span<const double> mass, int rows, int nq,
                      std::span<double> out)
{
    const std::size_t stride = std::size_t(rows);
    assert(mass.size() >= stride && x.size() >= stride * nq && out.size() >= stride * nq);
    for (int j = 0; j < nq; ++j) {
        const double* xj = x.data() + j * stride;
        double* oj = out.data() + j * stride;
        // Each result depends only on the value at the same position, so out may be the same
        // storage as x.
        for (int r = 0; r < rows; ++r) oj[r] = mass[r] * xj[r];
    }
}

// Here out must not overlap x: each stretch of an output column is cleared first, and x is read
// again for every later column.
void multiply_by_columns(std::span<const double> x, int rows, int nq, std::span<const double> q,
                         std::span<const int> columns, std::span<double> out)
{
    const std::size_t stride = std::size_t(rows);
    assert(x.size() >= stride * nq && q.size() >= std::size_t(nq) * nq);
    assert(out.size() >= stride * columns.size());
    for (int r0 = 0; r0 < rows; r0 += chunk_rows) {
        const int len = std::min(chunk_rows, rows - r0);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            double* oc = out.data() + c * stride + r0;
            std::fill(oc, oc + len, 0.0);
            // The entries of columns choose both which vectors of q are used and their order in
            // out, so an ordering of the eigenvalues can be applied here without moving q.
            const double* qc = q.data() + std::size_t(columns[c]) * nq;
            // Four vectors per pass: one load and store of the output row per four products.
            int k = 0;
            for (; k + 4 <= nq; k += 4) {
                const double f0 = qc[k], f1 = qc[k + 1], f2 = qc[k + 2], f3 = qc[k + 3];
                const double* x0 = x.data() + k * stride + r0;
                const double* x1 = x0 + stride;
                const double* x2 = x1 + stride;
                const double* x3 = x2 + stride;
                for (int r = 0; r < len; ++r) oc[r] += (f0 * x0[r] + f1 * x1[r]) + (f2 * x2[r] + f3 * x3[r]);
            }
            // The vectors left over when nq is no multiple of four: for nq = 6, k = 4 and 5.
            for (; k < nq; ++k) {
                const double f = qc[k];
                const double* xk = x.data() + k * stride + r0;
                for (int r = 0; r < len; ++r) oc[r] += f * xk[r];
            }
        }
    }
}

std::vector<double> scale_eigenvectors(std::span<const double> q, std::span<const double> mu, int nq)
{
    std::vector<double> scaled(q.begin(), q.begin() + std::size_t(nq) * nq);
    for (int j = 0; j < nq; ++j) {
        // Column j of q must belong to mu[j], both in the same order, and mu[j] must not be zero.
        const double f = 1.0 / mu[j];
        for (int r = 0; r < nq; ++r) scaled[std::size_t(j) * nq + r] *= f;
    }
    return scaled;
}

std::vector<int> order_eigenvalues(std::span<const double> mu)
{
    std::vector<int> order(mu.size());
    std::iota(order.begin(), order.end(), 0);
    // Since lambda = 1/mu, descending |mu| lists the eigenvalues from the smallest magnitude up.
    // For mu = {2, -5, 5} the order is {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return std::abs(mu[x]) > std::abs(mu[y]); });
    return order;
}

double convergence_measure(int iteration, int subspace_size, int equation_count, int frequencies,
                           std::span<const double> ordered, std::span<const double> previous)
{
    // Tested before the iteration number, so a subspace of full size measures 0 even in its first
    // iteration.
    if (subspace_size == equation_count) return 0.0;
    // The first iteration returns before previous is read, so previous may still be empty then.
    if (iteration == 1) return 1.0;
    double measure = 0.0;
    // Each term is half the relative change: from 2.0 to 2.2 gives |0.5 - 0.55| = 0.05. Both spans
    // need at least `frequencies` values.
    for (int i = 0; i < frequencies; ++i)
        measure = std::max(measure, std::abs(0.5 - 0.5 * ordered[i] / previous[i]));
    return measure;
}

bool iteration_goes_on(double measure, double tolerance, int iteration, int iteration_limit,
                       int subspace_size, int equation_count)
{
    // This comes ahead of the limit, so even an iteration limit of 1 lets a second iteration run.
    if (iteration == 1 && subspace_size < equation_count) return true;
    // Written so that a measure that is not a number keeps the iteration going.
    return !(measure <= tolerance) && iteration < iteration_limit;
}

// The running maxima persist between calls, so blocks can be scanned one at a time. They must come
// in equation order for the strict comparison to keep the first of equal magnitudes: -3 followed
// by 3 stays -3.
void LargestComponents::scan(std::span<const double> shapes, int rows)
{
    const std::size_t stride = std::size_t(rows);
    assert(shapes.size() >= stride * largest_.size());
    for (std::size_t m = 0; m < largest_.size(); ++m) {
        const double* column = shapes.data() + m * stride;
        double& largest = largest_[m];
        for (int r = 0; r < rows; ++r)
            if (std::abs(column[r]) > std::abs(largest)) largest = column[r];
    }
}

std::vector<double> LargestComponents::mode_factors() const
{
    std::vector<double> factors(largest_.size());
    for (std::size_t m = 0; m < largest_.size(); ++m) {
        // A component is still exactly 0 only if no scanned value of the mode had a magnitude
        // above zero. The factors are final only once all blocks have been scanned.
        if (largest_[m] == 0.0) report_solver_error(eigen_zero_mode);
        // The sign is kept: a largest component of -4 gives -0.25, which turns that component into
        // +1.
        factors[m] = 1.0 / largest_[m];
    }
    return factors;
}

std::vector<EigenTableRow> eigenvalue_table_rows(std::span<const double> ordered_mu, int frequencies)
{
    std::vector<EigenTableRow> rows;
    rows.reserve(std::size_t(frequencies));
    for (int i = 0; i < frequencies; ++i) {
        const double lambda = 1.0 / ordered_mu[i];
        // A negative eigenvalue keeps its sign in its own column, while the magnitude gives a real
        // omega. For mu = 0.25, lambda is 4, omega 2, the frequency about 0.318 and the period
        // about 3.14.
        const double omega = std::sqrt(std::abs(lambda));
        rows.push_back({i + 1, lambda, omega, omega * 0.1591549431, 6.2831853071796 / omega});
    }
    return rows;
}

}  // namespace klt

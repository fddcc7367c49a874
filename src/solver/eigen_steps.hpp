// Kernels of one subspace iteration: projections, back-transformation, ordering and convergence.
#pragma once
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace klt {

enum EigenStepError : int { eigen_zero_mode = 60 };

// The subspace vectors over a stretch of equations, column by column: value (r, j) at j·rows + r.
// All vectors live in one contiguous array so that a band solve can sweep them together.
class VectorBlock {
public:
    VectorBlock() = default;
    VectorBlock(int rows, int columns)
        : rows_(rows), columns_(columns), values_(std::size_t(rows) * std::size_t(columns), 0.0)
    {
    }

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    std::span<double> values() { return values_; }
    std::span<const double> values() const { return values_; }
    std::span<double> column(int j) { return {values_.data() + std::size_t(j) * rows_, std::size_t(rows_)}; }
    std::span<const double> column(int j) const
    {
        return {values_.data() + std::size_t(j) * rows_, std::size_t(rows_)};
    }
    double& operator()(int r, int j) { return values_[std::size_t(j) * rows_ + r]; }
    double operator()(int r, int j) const { return values_[std::size_t(j) * rows_ + r]; }
    void clear() { std::fill(values_.begin(), values_.end(), 0.0); }

private:
    int rows_ = 0;
    int columns_ = 0;
    std::vector<double> values_;
};

// P += Aᵀ·B into the packed (by diagonals) nq×nq matrix p: entry (i, i + k) gains column i of a
// dotted with column i + k of b over the rows. a and b are rows×nq, column by column.
void accumulate_packed_product(std::span<double> p, std::span<const double> a,
                               std::span<const double> b, int rows, int nq);

// out(r, j) = mass[r]·x(r, j): the diagonal mass times every vector.
void multiply_by_mass(std::span<const double> x, std::span<const double> mass, int rows, int nq,
                      std::span<double> out);

// out column c = X·q[:, columns[c]], for X rows×nq and q nq×nq (column by column): the
// back-transformation of the vectors by the eigenvectors of the projected problem.
void multiply_by_columns(std::span<const double> x, int rows, int nq, std::span<const double> q,
                         std::span<const int> columns, std::span<double> out);

// Q with column j divided by mu[j]: (M·X)·this gives the next right-hand sides.
std::vector<double> scale_eigenvectors(std::span<const double> q, std::span<const double> mu, int nq);

// Indices of mu by descending |mu|, the earlier first on ties.
std::vector<int> order_eigenvalues(std::span<const double> mu);

// 0 when the subspace spans every equation, 1 at the first iteration, else the largest
// |0.5 - 0.5·mu_new/mu_old| over the first `frequencies` ordered eigenvalues.
double convergence_measure(int iteration, int subspace_size, int equation_count, int frequencies,
                           std::span<const double> ordered, std::span<const double> previous);

// Whether another iteration follows. With fewer vectors than equations the first iteration
// never ends the run: the shapes are formed from solved vectors, which it has none of.
bool iteration_goes_on(double measure, double tolerance, int iteration, int iteration_limit,
                       int subspace_size, int equation_count);

// Per mode, the component of largest magnitude (signed, the first on ties) over all blocks of
// shapes, scanned in equation order.
class LargestComponents {
public:
    explicit LargestComponents(int modes) : largest_(std::size_t(modes), 0.0) {}
    void scan(std::span<const double> shapes, int rows);  // rows×modes, column by column
    std::span<const double> components() const { return largest_; }
    // 1 / component per mode, which scales the largest component to +1; error 60 for a zero mode.
    std::vector<double> mode_factors() const;

private:
    std::vector<double> largest_;
};

// One line of the eigenvalue table: lambda = 1/mu, omega = sqrt|lambda|, f and T from omega.
struct EigenTableRow {
    int mode = 0;
    double eigenvalue = 0;
    double circular_frequency = 0;
    double frequency = 0;
    double period = 0;
};
std::vector<EigenTableRow> eigenvalue_table_rows(std::span<const double> ordered_mu, int frequencies);

}  // namespace klt

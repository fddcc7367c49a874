// Block factorisation and back-substitution kernels.
#include "solver/block_factor.hpp"

#include <algorithm>
#include <cmath>

#include "job/solver_error.hpp"
#include "solver/row_updates.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

namespace {

// The updates a row takes from the rows of a factored block, in ascending order of those rows:
// band values from the diagonal on, and the load columns.
class RowUpdates {
public:
    // At most one update per row of the block, and never more than the band holds.
    explicit RowUpdates(const BlockShape& s)
        : band_(std::size_t(std::min(s.rows, s.band))), loads_(s.loads > 0 ? band_.size() : 0) {}

    void clear() { count_ = 0; }

    // Row k's share of a row `offset` equations further on, if it has one (zero factors are skipped).
    void add(ConstBlockView a, int k, int offset) {
        const int extent = a.extent(k);
        if (offset >= extent) return;
        const double* row = a.row(k);
        const double u = row[offset];
        if (u == 0.0) return;
        const double f = row[0] * u;
        band_[count_] = {f, row + offset, extent - offset};
        if (a.shape().loads > 0) loads_[count_] = {f, row + a.shape().band, a.shape().loads};
        ++count_;
    }

    void apply(double* row, const BlockShape& s) const {
        subtract_rows(std::span(band_).first(count_), row, s.band);
        if (s.loads > 0) subtract_rows(std::span(loads_).first(count_), row + s.band, s.loads);
    }

private:
    std::vector<RowUpdate> band_;
    std::vector<RowUpdate> loads_;
    std::size_t count_ = 0;
};

// Last non-zero band value of the row, counted from 1.
int band_extent(const double* row, int band) {
    int d = band;
    while (d > 1 && row[d - 1] == 0.0) --d;
    return d;
}

}  // namespace

void PivotLog::note(int equation) {
    ++count;
    if (count <= pivot_list_limit) first_equations.push_back(equation);
}

void factor_block(BlockView a, int first_equation, int last_equation, PivotLog& pivots) {
    const BlockShape& s = a.shape();
    const int rows = std::clamp(last_equation - first_equation + 1, 0, s.rows);
    RowUpdates updates(s);
    for (int j = 0; j < s.rows; ++j) a.extent(j) = 0;
    for (int j = 0; j < rows; ++j) {
        double* row = a.row(j);
        updates.clear();
        for (int k = std::max(0, j - s.band + 1); k < j; ++k) updates.add(a, k, j - k);
        updates.apply(row, s);

        const double p = row[0];
        if (p <= 0.0) pivots.note(first_equation + j);
        if (p == 0.0 || !std::isfinite(p)) report_solver_error(solve_zero_pivot);
        const double inverse = 1.0 / p;
        for (int t = 1; t < s.stride(); ++t) row[t] *= inverse;
        a.extent(j) = band_extent(row, s.band);
    }
}

void reduce_following(ConstBlockView factored, BlockView next, int distance) {
    const BlockShape& s = next.shape();
    const int base = distance * s.rows;  // offset of next's row 0 from factored's row 0
    RowUpdates updates(s);
    for (int j = 0; j < s.rows; ++j) {
        const int first = base + j - s.band + 1;  // first row of `factored` whose band reaches j
        if (first >= s.rows) break;
        updates.clear();
        for (int k = std::max(0, first); k < s.rows; ++k) updates.add(factored, k, base + j - k);
        updates.apply(next.row(j), s);
    }
}

void back_substitute(ConstBlockView factored, std::span<double> window, int load_cases) {
    if (load_cases <= 0) return;
    const BlockShape& s = factored.shape();
    const std::size_t column = window.size() / load_cases;
    assert(column >= std::size_t(s.rows) + s.band - 1);
    for (int k = s.rows - 1; k >= 0; --k) {
        const double* u = factored.row(k);
        const int extent = factored.extent(k);
        if (u[0] == 0.0 || extent == 0) continue;
        for (int c = 0; c < load_cases; ++c) {
            double* x = window.data() + c * column + k;
            // Four partial sums so that the dot product vectorises.
            double part[4] = {0.0, 0.0, 0.0, 0.0};
            int t = 1;
            for (; t + 4 <= extent; t += 4)
                for (int l = 0; l < 4; ++l) part[l] += u[t + l] * x[t + l];
            double sum = (part[0] + part[1]) + (part[2] + part[3]);
            for (; t < extent; ++t) sum += u[t] * x[t];
            x[0] -= sum;
        }
    }
}

}  // namespace klt

// Block factorisation and back-substitution kernels.
#include "solver/block_factor.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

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

// The columns of a panel of `height` <= R rows before its last row's diagonal: row r holds
// columns r to height - 2 there. Each entry's chain of differences is kept apart from the
// others so that the chains overlap.
template <int R = panel_rows>
void subtract_triangle(std::span<const PanelSource> sources, double* const* rows, int height) {
    if constexpr (R > 2)
        if (height < R) return subtract_triangle<R - 1>(sources, rows, height);
    if (height < 2) return;
    constexpr unsigned all_rows = (1u << R) - 1;
    double t[R][R]{};
    #pragma GCC unroll 8
    for (int r = 0; r + 1 < R; ++r)
        #pragma GCC unroll 8
        for (int c = r; c + 1 < R; ++c) t[r][c] = rows[r][c - r];
    for (const PanelSource& p : sources) {
        const bool whole = (p.rows & all_rows) == all_rows && p.count >= R - 1;
        #pragma GCC unroll 8
        for (int r = 0; r + 1 < R; ++r)
            #pragma GCC unroll 8
            for (int c = r; c + 1 < R; ++c)
                if (whole || ((p.rows >> r & 1u) && c < p.count)) t[r][c] -= p.factors[r] * p.values[c];
    }
    #pragma GCC unroll 8
    for (int r = 0; r + 1 < R; ++r)
        #pragma GCC unroll 8
        for (int c = r; c + 1 < R; ++c) rows[r][c - r] = t[r][c];
}

// The rows of a factored block that update a panel of up to panel_rows rows, in ascending
// order: band values in the panel's columns (column 0 is the panel's first row), and loads.
class PanelUpdates {
public:
    explicit PanelUpdates(const BlockShape& s)
        : band_(std::make_unique_for_overwrite<PanelSource[]>(capacity(s))),
          loads_(std::make_unique_for_overwrite<PanelSource[]>(s.loads > 0 ? capacity(s) : 0)) {}

    // Rows k in [first, last) of `a`, the panel's row 0 lying `offset` rows after row 0 of `a`.
    // A row takes its share where the row's factor is not zero, as one row at a time would.
    void collect(ConstBlockView a, int first, int last, int offset, int rows) {
        const BlockShape& s = a.shape();
        count_ = 0;
        columns_ = 0;
        for (int k = first; k < last; ++k) {
            const int distance = offset - k;
            const int extent = a.extent(k);
            if (distance >= extent) continue;
            const double* row = a.row(k);
            // Field by field into both lists: a copy of a freshly written entry would wait for
            // the stores to drain.
            PanelSource& p = band_[count_];
            PanelSource* l = s.loads > 0 ? &loads_[count_] : nullptr;
            unsigned reached = 0;
            for (int r = 0; r < rows && distance + r < extent; ++r) {
                const double u = row[distance + r];
                if (u == 0.0) continue;
                reached |= 1u << r;
                p.factors[r] = row[0] * u;
                if (l) l->factors[r] = p.factors[r];
            }
            if (reached == 0) continue;
            p.values = row + distance;
            p.count = extent - distance;
            p.rows = reached;
            columns_ = std::max(columns_, p.count);
            if (l) {
                l->values = row + s.band;
                l->count = s.loads;
                l->rows = reached;
            }
            ++count_;
        }
    }

    // Row r of the panel holds columns r onwards: the columns before the last row's diagonal
    // form a small triangle, the rest a rectangle every row has.
    void apply(BlockView a, int j0, int rows) const {
        if (count_ == 0) return;
        const BlockShape& s = a.shape();
        const std::span<const PanelSource> band(band_.get(), count_);
        double* rows_at[panel_rows]{};
        for (int r = 0; r < rows; ++r) rows_at[r] = a.row(j0 + r);
        subtract_triangle(band, rows_at, rows);
        double* dest[panel_rows]{};
        for (int r = 0; r < rows; ++r) dest[r] = a.row(j0 + r) + (rows - 1 - r);
        subtract_panel(band, dest, rows, rows - 1, columns_);
        if (s.loads > 0) {
            for (int r = 0; r < rows; ++r) dest[r] = a.row(j0 + r) + s.band;
            subtract_panel({loads_.get(), count_}, dest, rows, 0, s.loads);
        }
    }

private:
    // At most one source per row of a block, and never more than the band holds.
    static std::size_t capacity(const BlockShape& s) { return std::size_t(std::min(s.rows, s.band)); }

    // Filled by collect before use.
    std::unique_ptr<PanelSource[]> band_;
    std::unique_ptr<PanelSource[]> loads_;
    std::size_t count_ = 0;
    int columns_ = 0;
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

namespace {

// A zero pivot raises 50 when `zero_is_error`, else ends the block and returns false.
bool factor_rows(BlockView a, int first_equation, int last_equation, PivotLog& pivots, bool zero_is_error) {
    const BlockShape& s = a.shape();
    const int rows = std::clamp(last_equation - first_equation + 1, 0, s.rows);
    RowUpdates updates(s);
    PanelUpdates panel(s);
    for (int j = 0; j < s.rows; ++j) a.extent(j) = 0;
    for (int j0 = 0; j0 < rows; j0 += panel_rows) {
        // The rows above the panel first, then the panel's own rows as each is finished.
        const int height = std::min(panel_rows, rows - j0);
        panel.collect(a, std::max(0, j0 - s.band + 1), j0, j0, height);
        panel.apply(a, j0, height);
        for (int j = j0; j < j0 + height; ++j) {
            double* row = a.row(j);
            updates.clear();
            for (int k = j0; k < j; ++k) updates.add(a, k, j - k);
            updates.apply(row, s);

            const double p = row[0];
            if (p <= 0.0) pivots.note(first_equation + j);
            if (p == 0.0 && !zero_is_error) return false;
            if (p == 0.0 || !std::isfinite(p)) report_solver_error(solve_zero_pivot);
            const double inverse = 1.0 / p;
            for (int t = 1; t < s.stride(); ++t) row[t] *= inverse;
            a.extent(j) = band_extent(row, s.band);
        }
    }
    return true;
}

}  // namespace

void factor_block(BlockView a, int first_equation, int last_equation, PivotLog& pivots) {
    factor_rows(a, first_equation, last_equation, pivots, true);
}

bool factor_block_to_zero_pivot(BlockView a, int first_equation, int last_equation, PivotLog& pivots) {
    return factor_rows(a, first_equation, last_equation, pivots, false);
}

void reduce_following(ConstBlockView factored, BlockView next, int distance) {
    const BlockShape& s = next.shape();
    const int base = distance * s.rows;  // offset of next's row 0 from factored's row 0
    PanelUpdates panel(s);
    for (int j0 = 0; j0 < s.rows; j0 += panel_rows) {
        const int first = base + j0 - s.band + 1;  // first row of `factored` whose band reaches j0
        if (first >= s.rows) break;
        const int height = std::min(panel_rows, s.rows - j0);
        panel.collect(factored, std::max(0, first), s.rows, base + j0, height);
        panel.apply(next, j0, height);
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

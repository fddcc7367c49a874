// Block factorisation and back-substitution kernels.
#include "solver/block_factor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "job/solver_error.hpp"
#include "solver/solve_sizing.hpp"

namespace klt {

namespace {

// One eliminated row's share of a later row: dest[t] -= factor * band[t] for t < count,
// dest_loads[c] -= factor * loads[c].
struct RowUpdate {
    double factor;
    const double* band;
    const double* loads;
    int count;
};

// Two doubles: one vector register on every x86-64 and AArch64 target.
using Lanes = double __attribute__((vector_size(16)));

Lanes load_lanes(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_lanes(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// dest[t] = (((dest[t] - f0 s0[t]) - f1 s1[t]) - ...): the same sums, in the same order, as
// applying the rows one after the other, with one pass over dest.
template <int N>
void subtract_rows(double* dest, const double* const* src, const double* f, int begin, int end) {
    int t = begin;
    for (; t + 4 <= end; t += 4) {
        Lanes a = load_lanes(dest + t);
        Lanes b = load_lanes(dest + t + 2);
#pragma GCC unroll 4
        for (int q = 0; q < N; ++q) {
            const Lanes fq = Lanes{} + f[q];
            a -= fq * load_lanes(src[q] + t);
            b -= fq * load_lanes(src[q] + t + 2);
        }
        store_lanes(dest + t, a);
        store_lanes(dest + t + 2, b);
    }
    for (; t < end; ++t) {
        double acc = dest[t];
        for (int q = 0; q < N; ++q) acc -= f[q] * src[q][t];
        dest[t] = acc;
    }
}

template <int N>
void apply_group(const RowUpdate* u, double* band, double* loads, int load_count) {
    const double* src[N];
    double f[N];
    int common = u[0].count;
    for (int q = 0; q < N; ++q) {
        src[q] = u[q].band;
        f[q] = u[q].factor;
        common = std::min(common, u[q].count);
    }
    subtract_rows<N>(band, src, f, 0, common);
    // Past the shortest row each entry still takes the longer rows in ascending order.
    for (int q = 0; q < N; ++q) subtract_rows<1>(band, &src[q], &f[q], common, u[q].count);
    if (load_count > 0) {
        for (int q = 0; q < N; ++q) src[q] = u[q].loads;
        subtract_rows<N>(loads, src, f, 0, load_count);
    }
}

// Applies the updates in the order given, four rows at a time.
void apply_updates(std::span<const RowUpdate> updates, double* band, double* loads, int load_count) {
    std::size_t i = 0;
    for (; i + 4 <= updates.size(); i += 4) apply_group<4>(&updates[i], band, loads, load_count);
    switch (updates.size() - i) {
        case 3: apply_group<3>(&updates[i], band, loads, load_count); break;
        case 2: apply_group<2>(&updates[i], band, loads, load_count); break;
        case 1: apply_group<1>(&updates[i], band, loads, load_count); break;
        default: break;
    }
}

// Row k's share of a row `offset` equations further on, if it has one (zero factors are skipped).
bool row_update(ConstBlockView a, int k, int offset, RowUpdate& out) {
    const int extent = a.extent(k);
    if (offset >= extent) return false;
    const double* row = a.row(k);
    const double u = row[offset];
    if (u == 0.0) return false;
    out = {row[0] * u, row + offset, row + a.shape().band, extent - offset};
    return true;
}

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
    std::vector<RowUpdate> updates;
    updates.reserve(std::min(s.rows, s.band));
    for (int j = 0; j < s.rows; ++j) a.extent(j) = 0;
    for (int j = 0; j < rows; ++j) {
        double* row = a.row(j);
        updates.clear();
        RowUpdate u;
        for (int k = std::max(0, j - s.band + 1); k < j; ++k)
            if (row_update(a, k, j - k, u)) updates.push_back(u);
        apply_updates(updates, row, row + s.band, s.loads);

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
    std::vector<RowUpdate> updates;
    updates.reserve(std::min(s.rows, s.band));
    for (int j = 0; j < s.rows; ++j) {
        const int first = base + j - s.band + 1;  // first row of `factored` whose band reaches j
        if (first >= s.rows) break;
        updates.clear();
        RowUpdate u;
        for (int k = std::max(0, first); k < s.rows; ++k)
            if (row_update(factored, k, base + j - k, u)) updates.push_back(u);
        double* row = next.row(j);
        apply_updates(updates, row, row + s.band, s.loads);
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

// The row update kernel for one vector width; each including file compiles it for its own
// instruction set. The register loops are unrolled whole so that the stretch stays in registers. Only builtins and local functions here: an inline library function compiled
// for a wider instruction set could stand in for the portable one elsewhere in the program.
#pragma once
#include "solver/row_updates.hpp"

namespace klt {
namespace {

template <int L>
struct LaneTypes;
template <>
struct LaneTypes<2> {
    typedef double V __attribute__((vector_size(16)));
    typedef long long M __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<4> {
    typedef double V __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
};
template <>
struct LaneTypes<8> {
    typedef double V __attribute__((vector_size(64)));
    typedef long long M __attribute__((vector_size(64)));
};

template <int L>
struct Lanes {
    using V = typename LaneTypes<L>::V;
    using M = typename LaneTypes<L>::M;

    static V load(const double* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
    static V broadcast(double x) { return V{} + x; }
    static M first_lanes(int count) {  // lanes 0..count-1 set
        M index;
        #pragma GCC unroll 16
        for (int l = 0; l < L; ++l) index[l] = l;
        return index < (M{} + count);
    }
};

// dest[t0 .. t0 + valid) in R registers of L lanes (valid <= L*R), across all updates; lanes
// past `valid` are neither read nor written in dest.
template <int L, int R>
inline void update_stretch(const RowUpdate* u, long n, double* dest, int t0, int valid) {
    using X = Lanes<L>;
    using V = typename X::V;
    constexpr int width = L * R;
    double edge[width];  // the stretch when it passes the end of dest
    double* at = dest + t0;
    if (valid < width) {
        for (int i = 0; i < width; ++i) edge[i] = i < valid ? at[i] : 0.0;
        at = edge;
    }
    V acc[R];
    #pragma GCC unroll 16
    for (int r = 0; r < R; ++r) acc[r] = X::load(at + r * L);
    for (long q = 0; q < n; ++q) {
        const int count = u[q].count - t0;
        if (count <= 0) continue;
        const V f = X::broadcast(u[q].factor);
        const double* s = u[q].values + t0;
        if (count >= width) {
            #pragma GCC unroll 16
            for (int r = 0; r < R; ++r) acc[r] -= f * X::load(s + r * L);
            continue;
        }
        // The source ends inside the stretch: whole registers up to its end, then one register
        // whose lanes past the end keep their values; the source is not read past its end.
        const int whole = count / L;
        #pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
            if (r < whole) acc[r] -= f * X::load(s + r * L);
        if (const int rest = count - whole * L; rest > 0) {
            double last[L];
            #pragma GCC unroll 16
            for (int l = 0; l < L; ++l) last[l] = l < rest ? s[whole * L + l] : 0.0;
            #pragma GCC unroll 16
            for (int r = 0; r < R; ++r)
                if (r == whole) acc[r] = X::first_lanes(rest) ? acc[r] - f * X::load(last) : acc[r];
        }
    }
    #pragma GCC unroll 16
    for (int r = 0; r < R; ++r) X::store(at + r * L, acc[r]);
    if (at == edge)
        for (int i = 0; i < valid; ++i) dest[t0 + i] = edge[i];
}

// The last stretch of a row, in as few registers as cover it.
template <int L, int R>
inline void update_last_stretch(const RowUpdate* u, long n, double* dest, int t0, int valid) {
    if constexpr (R > 1)
        if ((valid + L - 1) / L < R) return update_last_stretch<L, R - 1>(u, n, dest, t0, valid);
    update_stretch<L, R>(u, n, dest, t0, valid);
}

// Stretches of L*R entries; a short rest joins the stretch before it (up to one and a half
// stretches in registers), since every stretch walks the whole list of updates.
template <int L, int R>
void subtract_rows_lanes(const RowUpdate* u, long n, double* dest, int length) {
    constexpr int width = L * R;
    if (length < L) {  // a few load columns: no register to fill
        for (int t = 0; t < length; ++t) {
            double acc = dest[t];
            for (long q = 0; q < n; ++q)
                if (t < u[q].count) acc -= u[q].factor * u[q].values[t];
            dest[t] = acc;
        }
        return;
    }
    int stretches = length / width;
    int rest = length - stretches * width;
    if (stretches > 0 && rest > 0 && rest <= width / 2) --stretches, rest += width;
    int t0 = 0;
    for (int i = 0; i < stretches; ++i, t0 += width) update_stretch<L, R>(u, n, dest, t0, width);
    if (rest > 0) update_last_stretch<L, R + R / 2>(u, n, dest, t0, rest);
}

}  // namespace
}  // namespace klt

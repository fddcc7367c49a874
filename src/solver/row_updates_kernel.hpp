// The row and panel update kernels for one vector width; each including file compiles them for
// its own instruction set. The register loops are unrolled whole so that the stretch or tile
// stays in registers. Only builtins and local functions here: an inline library function
// compiled for a wider instruction set could stand in for the portable one elsewhere in the
// program.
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
    static V broadcast(double x) {  // not 0.0 + x, which turns -0.0 into +0.0
        V v;
        #pragma GCC unroll 16
        for (int l = 0; l < L; ++l) v[l] = x;
        return v;
    }
    // From memory: the compiler would otherwise load neighbouring factors as one register and
    // permute each out, which costs vector work the products need.
    template <class T>
    static V broadcast_from(const T* p) {
        if constexpr (L == 4)
            return __builtin_ia32_vbroadcastsd256(p);
        else
            return broadcast(*p);
    }
    static M first_lanes(int count) {  // lanes 0..count-1 set
        M index;
        #pragma GCC unroll 16
        for (int l = 0; l < L; ++l) index[l] = l;
        return index < (M{} + count);
    }
    // The first count < L values, the other lanes 0.0; nothing past them is read. The masked
    // instructions avoid assembling the register in memory, which stalls the next load.
    static V load_first(const double* p, int count) {
        if constexpr (L == 4) {
            return __builtin_ia32_maskloadpd256(reinterpret_cast<const V*>(p), first_lanes(count));
        } else if constexpr (L == 8) {
            return __builtin_ia32_loadupd512_mask(p, V{}, static_cast<unsigned char>((1u << count) - 1));
        } else {
            V v{};
            for (int l = 0; l < count; ++l) v[l] = p[l];
            return v;
        }
    }
    static void store_first(double* p, V v, int count) {
        if constexpr (L == 4) {
            __builtin_ia32_maskstorepd256(reinterpret_cast<V*>(p), first_lanes(count), v);
        } else if constexpr (L == 8) {
            __builtin_ia32_storeupd512_mask(p, v, static_cast<unsigned char>((1u << count) - 1));
        } else {
            for (int l = 0; l < count; ++l) p[l] = v[l];
        }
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

// R panel rows by C registers of L lanes from column c0 (dest[r] points at row r's column c0),
// across all sources from `begin`: each source value is loaded once and serves every row. A
// partial tile has valid < L*C columns inside the panel (its last register only partly); the
// lanes past them are neither read nor written.
template <int L, int R, int C, bool Partial>
inline void update_tile(const PanelSource* src, long begin, long n, double* const* dest, int c0, int valid) {
    using X = Lanes<L>;
    using V = typename X::V;
    constexpr int width = L * C;
    constexpr unsigned all_rows = (1u << R) - 1;
    if constexpr (!Partial) valid = width;
    const int edge = valid - (C - 1) * L;  // columns in the last register
    auto load_register = [&](const double* p, int v) {
        return !Partial || v + 1 < C || edge == L ? X::load(p + v * L) : X::load_first(p + v * L, edge);
    };
    V acc[R][C];
    #pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        #pragma GCC unroll 16
        for (int v = 0; v < C; ++v) acc[r][v] = load_register(dest[r], v);
    }
    const int covered = c0 + valid;  // a source reaching this far covers the tile
    for (long q = begin; q < n; ++q) {
        const PanelSource& p = src[q];
        const double* s = p.values + c0;
        if (p.count >= covered && (p.rows & all_rows) == all_rows) [[likely]] {
            V u[C];
            #pragma GCC unroll 16
            for (int v = 0; v < C; ++v) u[v] = load_register(s, v);
            #pragma GCC unroll 16
            for (int r = 0; r < R; ++r) {
                const V f = X::broadcast_from(&p.factors[r]);
                #pragma GCC unroll 16
                for (int v = 0; v < C; ++v) acc[r][v] -= f * u[v];
            }
            continue;
        }
        // A source that skips a row or ends inside the tile: whole registers up to its end, then
        // one register whose lanes past the end keep their values; nothing is read past the end.
        const int count = p.count - c0;
        if (count <= 0) continue;
        const int whole = count >= valid ? C : count / L;
        const int rest = count >= valid ? 0 : count - whole * L;
        V u[C];
        #pragma GCC unroll 16
        for (int v = 0; v < C; ++v)
            u[v] = v < whole ? load_register(s, v) : v == whole && rest > 0 ? X::load_first(s + v * L, rest) : V{};
        const auto keep = X::first_lanes(rest);
        #pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            if (!(p.rows >> r & 1u)) continue;
            const V f = X::broadcast(p.factors[r]);
            #pragma GCC unroll 16
            for (int v = 0; v < C; ++v) {
                if (v < whole)
                    acc[r][v] -= f * u[v];
                else if (v == whole && rest > 0)
                    acc[r][v] = keep ? acc[r][v] - f * u[v] : acc[r][v];
            }
        }
    }
    #pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        #pragma GCC unroll 16
        for (int v = 0; v < C; ++v) {
            if (!Partial || v + 1 < C || edge == L)
                X::store(dest[r] + v * L, acc[r][v]);
            else
                X::store_first(dest[r] + v * L, acc[r][v], edge);
        }
    }
}

// The last tile of a panel, in as few registers as cover it.
template <int L, int R, int C>
inline void update_last_tile(const PanelSource* src, long begin, long n, double* const* dest, int c0, int valid) {
    if constexpr (C > 1)
        if ((valid + L - 1) / L < C) return update_last_tile<L, R, C - 1>(src, begin, n, dest, c0, valid);
    update_tile<L, R, C, true>(src, begin, n, dest, c0, valid);
}

// Tiles of L*C columns from `first`; the sources that reach no column of a tile and precede
// every source that does are passed over once for all later tiles.
template <int L, int R, int C>
void subtract_panel_rows(const PanelSource* src, long n, double* const* dest, int first, int columns) {
    constexpr int width = L * C;
    double* at[R];
    long begin = 0;
    for (int c0 = first; c0 < columns; c0 += width) {
        while (begin < n && src[begin].count <= c0) ++begin;
        #pragma GCC unroll 16
        for (int r = 0; r < R; ++r) at[r] = dest[r] + (c0 - first);
        const int valid = columns - c0;
        if (valid >= width)
            update_tile<L, R, C, false>(src, begin, n, at, c0, width);
        else
            update_last_tile<L, R, C>(src, begin, n, at, c0, valid);
    }
}

// A panel of `rows` <= R rows.
template <int L, int C, int R = panel_rows>
void subtract_panel_lanes(const PanelSource* src, long n, double* const* dest, int rows, int first, int columns) {
    if constexpr (R > 1)
        if (rows < R) return subtract_panel_lanes<L, C, R - 1>(src, n, dest, rows, first, columns);
    subtract_panel_rows<L, R, C>(src, n, dest, first, columns);
}

}  // namespace
}  // namespace klt

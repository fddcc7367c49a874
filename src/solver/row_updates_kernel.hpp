// The row update kernel for one vector width; each including file compiles it for its own
// instruction set. Only builtins and local functions here: an inline library function compiled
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
        for (int l = 0; l < L; ++l) index[l] = l;
        return index < (M{} + count);
    }
};

// dest[t0 .. t0 + L*R) in R registers of L lanes, across all updates.
template <int L, int R>
inline void update_stretch(const RowUpdate* u, long n, double* dest, int t0) {
    using X = Lanes<L>;
    using V = typename X::V;
    constexpr int width = L * R;
    V acc[R];
    for (int r = 0; r < R; ++r) acc[r] = X::load(dest + t0 + r * L);
    for (long q = 0; q < n; ++q) {
        const int count = u[q].count - t0;
        if (count <= 0) continue;
        const V f = X::broadcast(u[q].factor);
        const double* s = u[q].values + t0;
        if (count >= width) {
            for (int r = 0; r < R; ++r) acc[r] -= f * X::load(s + r * L);
            continue;
        }
        // The source ends inside the stretch: lanes past its end keep their values.
        double tail[width];
        for (int i = 0; i < width; ++i) tail[i] = i < count ? s[i] : 0.0;
        for (int r = 0; r < R; ++r) {
            const V changed = acc[r] - f * X::load(tail + r * L);
            acc[r] = X::first_lanes(count - r * L) ? changed : acc[r];
        }
    }
    for (int r = 0; r < R; ++r) X::store(dest + t0 + r * L, acc[r]);
}

template <int L, int R>
void subtract_rows_lanes(const RowUpdate* u, long n, double* dest, int length) {
    int t0 = 0;
    for (; t0 + L * R <= length; t0 += L * R) update_stretch<L, R>(u, n, dest, t0);
    for (; t0 + L <= length; t0 += L) update_stretch<L, 1>(u, n, dest, t0);
    for (int t = t0; t < length; ++t) {
        double acc = dest[t];
        for (long q = 0; q < n; ++q)
            if (t < u[q].count) acc -= u[q].factor * u[q].values[t];
        dest[t] = acc;
    }
}

}  // namespace
}  // namespace klt

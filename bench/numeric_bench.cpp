// Timings of the dense routines and the rigid-offset transformation on element-sized data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "numeric/matrix.hpp"
#include "numeric/rigid_offsets.hpp"

namespace klt {
namespace {

std::vector<double> random_values(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v) x = value(rng);
    return v;
}

// Upper triangle of Bt (D B) for a 24-freedom element with 6 strains, as stiffness integration does.
void BM_mat_mult_upper(benchmark::State& state) {
    const int nd = 24;
    const int strains = 6;
    const auto bt = random_values(nd * strains, 1);
    const auto db = random_values(strains * nd, 2);
    std::vector<double> k(nd * nd);
    for (auto _ : state) {
        mat_mult_upper_add(bt, db, k, nd, strains);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_mat_mult_upper);

void BM_invert_matrix(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto a = random_values(n * n, 3);
    for (int i = 0; i < n; ++i) a[i + i * n] += n;  // diagonally dominant: no zero pivot
    std::vector<double> work(a.size());
    for (auto _ : state) {
        work = a;
        benchmark::DoNotOptimize(invert_matrix(work, n, n));
    }
}
BENCHMARK(BM_invert_matrix)->Arg(6)->Arg(12);

// A beam with both ends' translations tied to masters: 12 freedoms grow to 24. Argument 0: no
// masses; 1: masses on every freedom; 2: the same, kept for the warning of what the link drops.
void BM_apply_rigid_offsets(benchmark::State& state) {
    const int nodes = 4;
    std::vector<int> table(6 * nodes);
    for (int f = 1; f <= 6; ++f) {
        table[(f - 1) * nodes + 2] = f;      // node 3: equations 1 to 6
        table[(f - 1) * nodes + 3] = 6 + f;  // node 4: equations 7 to 12
        table[(f - 1) * nodes + 0] = f <= 3 ? -3 : 20 + f;
        table[(f - 1) * nodes + 1] = f <= 3 ? -4 : 30 + f;
    }
    const std::vector<double> x{0, 5, 0.5, 4.5}, y{1, 1, 0, 0}, z{0, 0, 0.2, 0.2};
    const NodeTableView view{nodes, table, x, y, z};
    const std::vector<int> element_nodes{1, 2};
    const int cap = 24;
    const auto k0 = random_values(cap * (cap + 1) / 2, 4);
    const auto f0 = random_values(8 * cap, 5);
    const auto s0 = random_values(12 * cap, 6);
    std::vector<double> k, f, s, m(cap), corners;
    std::vector<int> lm(cap), codes(cap);
    LinkedMassTerms linked;
    for (auto _ : state) {
        k = k0;
        f = f0;
        s = s0;
        if (state.range(0) > 0) std::fill_n(m.begin(), 12, 0.25);
        for (int i = 0; i < 12; ++i) {
            lm[i] = table[(i % 6) * nodes + i / 6];
            codes[i] = dof_code(i / 6 + 1, i % 6 + 1);
        }
        ElementArrays e{12, cap, 12, 0, lm, codes, k, f, m, s, corners};
        if (state.range(0) == 2) e.linked = &linked;
        apply_rigid_offsets(e, element_nodes, 6, view);
        benchmark::DoNotOptimize(k.data());
    }
    benchmark::DoNotOptimize(linked);
}
BENCHMARK(BM_apply_rigid_offsets)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace klt

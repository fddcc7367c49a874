// Timing of modal combination over many values and of solid principal stresses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "results/modal_combination.hpp"
#include "results/principal.hpp"

namespace {

// Node displacements of a large model: n values, m significant modes.
void combine_many_values(benchmark::State& state, int rule) {
    const std::size_t n = 6000;
    const std::size_t m = static_cast<std::size_t>(state.range(0));
    std::vector<double> omega(m), xi(m, 0.05), values(n * m), result(n);
    // Evenly spaced and all distinct: 6.0 to 12.3 for 10 modes, up to 68.3 for 90. The ratio of
    // neighbours comes closer to 1 as the modes go up.
    for (std::size_t j = 0; j < m; ++j) omega[j] = 6.0 + 0.7 * j;
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = std::sin(0.37 * k);
    // Built before the loop, so whatever the constructor prepares from the frequencies and damping
    // is not timed.
    const klt::ModeCombiner combiner(rule, omega, xi);
    for (auto _ : state) {
        combiner.combine(values, n, result);
        benchmark::DoNotOptimize(result.data());
    }
    // An item is one combined value, not one mode's share, so the time per item may grow with m.
    state.SetItemsProcessed(state.iterations() * n);
}

// The three wrappers differ only in the rule number handed to ModeCombiner.
void BM_CombineSrss(benchmark::State& s) { combine_many_values(s, 0); }
void BM_CombineCqc(benchmark::State& s) { combine_many_values(s, 1); }
void BM_CombineDoubleSum(benchmark::State& s) { combine_many_values(s, -20); }
BENCHMARK(BM_CombineSrss)->Arg(10)->Arg(90);
BENCHMARK(BM_CombineCqc)->Arg(10)->Arg(90);
BENCHMARK(BM_CombineDoubleSum)->Arg(10)->Arg(90);

void BM_SolidPrincipalStresses(benchmark::State& state) {
    std::vector<double> buffer(18);
    double t = 0;
    for (auto _ : state) {
        // The first 12 values are refilled in each pass because the call works in the same buffer;
        // the shift in t gives it new stresses each time. The sines are part of the time.
        for (int k = 0; k < 12; ++k) buffer[k] = std::sin(t + k);
        klt::principal_stresses(buffer, 12, 0);
        benchmark::DoNotOptimize(buffer.data());
        t += 0.1;
    }
}
BENCHMARK(BM_SolidPrincipalStresses);

}  // namespace

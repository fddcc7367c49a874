// The row update kernels one against another on a dense band row: 199 earlier rows reach it,
// the nearest over the whole band, the farthest over one value.
#include <benchmark/benchmark.h>

#include <random>
#include <string_view>
#include <vector>

#include "solver/row_updates.hpp"

namespace {

void bm_row_updates(benchmark::State& state) {
    const int band = int(state.range(0));
    const auto kernels = klt::row_kernels_available();
    const std::size_t which = std::size_t(state.range(1));
    if (which >= kernels.size()) {
        state.SkipWithError("kernel not available on this machine");
        return;
    }
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<std::vector<double>> rows(std::size_t(band - 1), std::vector<double>(std::size_t(band)));
    std::vector<klt::RowUpdate> updates;
    for (int k = 0; k < band - 1; ++k) {
        for (double& v : rows[std::size_t(k)]) v = value(random);
        updates.push_back({value(random), rows[std::size_t(k)].data(), k + 1});
    }
    std::vector<double> dest(std::size_t(band), 1.0);
    for (auto _ : state) {
        klt::subtract_rows_with(kernels[which], updates, dest.data(), band);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetLabel(std::string(kernels[which]));
    state.counters["flop/s"] = benchmark::Counter(double(band) * (band - 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bm_row_updates)->ArgsProduct({{93, 200}, {0, 1, 2}});

}  // namespace

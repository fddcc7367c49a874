// The row and panel update kernels one against another on a dense band: 199 earlier rows reach
// a row, the nearest over the whole band, the farthest over one value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "solver/row_updates.hpp"

namespace {

// The kernel the second argument names, if this machine runs it.
std::optional<std::string_view> kernel_for(benchmark::State& state) {
    const auto kernels = klt::row_kernels_available();
    const std::size_t which = std::size_t(state.range(1));
    if (which < kernels.size()) {
        state.SetLabel(std::string(kernels[which]));
        return kernels[which];
    }
    state.SkipWithError("kernel not available on this machine");
    return std::nullopt;
}

void bm_row_updates(benchmark::State& state) {
    const int band = int(state.range(0));
    const std::optional<std::string_view> kernel = kernel_for(state);
    if (!kernel) return;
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
        klt::subtract_rows_with(*kernel, updates, dest.data(), band);
        benchmark::DoNotOptimize(dest.data());
    }
    state.counters["flop/s"] = benchmark::Counter(double(band) * (band - 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bm_row_updates)->ArgsProduct({{93, 200}, {0, 1, 2}});

// A panel of panel_rows rows of a dense band taking every row above it that reaches it, the
// rows 210 values apart as in a block with ten load cases.
void bm_panel_updates(benchmark::State& state) {
    const int band = int(state.range(0));
    const std::optional<std::string_view> kernel = kernel_for(state);
    if (!kernel) return;
    constexpr int rows = klt::panel_rows, stride = 210;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> above(std::size_t(stride) * band);
    for (double& v : above) v = value(random);
    std::vector<klt::PanelSource> sources;
    for (int distance = band - 1; distance >= 1; --distance) {
        klt::PanelSource p{above.data() + std::size_t(stride) * (band - distance) + distance, band - distance,
                           (1u << rows) - 1, {}};
        for (double& f : p.factors) f = value(random);
        sources.push_back(p);
    }
    std::vector<double> panel(std::size_t(stride) * rows, 1.0);
    double* dest[rows];
    for (int r = 0; r < rows; ++r) dest[r] = panel.data() + std::size_t(stride) * r + (rows - 1 - r);
    for (auto _ : state) {
        klt::subtract_panel_with(*kernel, sources, dest, rows, rows - 1, band - 1);
        benchmark::DoNotOptimize(panel.data());
    }
    double products = 0;
    for (const klt::PanelSource& p : sources) products += double(rows) * std::max(0, p.count - (rows - 1));
    state.counters["flop/s"] = benchmark::Counter(2.0 * products, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bm_panel_updates)->ArgsProduct({{93, 200}, {0, 1, 2}});

}  // namespace

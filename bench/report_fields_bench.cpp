// Timings of the report's fields and the results file's text fields, value by value, against the
// library conversion they stand in for.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <vector>

#include "job/fields.hpp"
#include "results/results_file.hpp"

namespace klt {
namespace {

// Stresses and displacements as a report shows them: signs and magnitudes over many decades.
std::vector<double> report_values(std::size_t count) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> decade(-8.0, 9.0), sign(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v) x = std::pow(10.0, decade(rng)) * (sign(rng) < 0 ? -1.0 : 1.0);
    return v;
}

void BM_field_e(benchmark::State& state) {
    const auto values = report_values(4096);
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(field_e(v, 12, 4, 'D'));
    state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_field_e);

// The library conversion alone, for comparison.
void BM_to_chars_scientific(benchmark::State& state) {
    const auto values = report_values(4096);
    char text[32];
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 3));
    state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_to_chars_scientific);

void BM_field_i(benchmark::State& state) {
    std::vector<long long> values(4096);
    std::mt19937 rng(3);
    for (long long& v : values) v = std::uniform_int_distribution<long long>(-99999, 999999)(rng);
    for (auto _ : state)
        for (long long v : values) benchmark::DoNotOptimize(field_i(v, 7));
    state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_field_i);

void BM_result_real_field(benchmark::State& state) {
    const auto values = report_values(4096);
    char field[result_field_width];
    for (auto _ : state)
        for (double v : values) {
            put_result_real_field(field, result_real(v));
            benchmark::DoNotOptimize(field);
        }
    state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_result_real_field);

}  // namespace
}  // namespace klt

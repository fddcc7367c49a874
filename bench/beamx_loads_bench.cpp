// Cost of a BEAMX element's station tables and element loads, every set loaded: no stations or
// nine, without and with a foundation in both planes.
#include <benchmark/benchmark.h>

#include "elements/line/beamx_loads.hpp"

#include <vector>

namespace {

void bm_beamx_stations_and_loads(benchmark::State& state)
{
    const bool foundation = state.range(0) != 0;
    klt::BeamxLoadElement el;
    el.length = 6;
    el.e = 3e7;
    el.e_alpha = 360;
    el.area = 0.12;
    el.inertia_2 = 1.6e-3;
    el.inertia_3 = 2.5e-3;
    el.gj = 3.75e4;
    // With the first argument 0, beta and both lambdas are plain zeros and foundation_lambda is
    // not called.
    const double beta = foundation ? 2e4 : 0;
    // The indices cross over: plane_2 bends with inertia_3 and plane_3 with inertia_2. Here that
    // gives stiffnesses of 3e7 · 2.5e-3 = 75000 and 3e7 · 1.6e-3 = 48000.
    el.plane_2 = {el.e * el.inertia_3, foundation ? klt::foundation_lambda(beta, el.e * el.inertia_3) : 0, beta};
    el.plane_3 = {el.e * el.inertia_2, foundation ? klt::foundation_lambda(beta, el.e * el.inertia_2) : 0, beta};
    el.weight_i = el.weight_j = 3;
    el.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    el.points = {{{0, 0, 0}, {6, 0, 0}, {0, 0, 0}, {6, 0, 0}}};
    const std::vector<klt::BeamxLoadEntry> entries = {
        {1, 6, {4, 0, 4, 1}}, {1, 5, {10, 0.3}}, {2, 9, {2, 0.1, 5, 0.8}}, {2, 0, {0, 0, 20, 3, 1}},
        {3, 11, {0.1, 0, 0.1, 1, 500, -0.2}}, {3, 13, {0, 0, -1, 8, 0, 1}}, {4, 16, {0, 1, 2, 0, 0.5, 0}}};
    klt::BeamxSetLoads sets;
    // The entries start with the numbers 1 to 4, and the eight slots name each of them twice.
    sets.beam_load_set = {1, 2, 3, 4, 1, 2, 3, 4};
    sets.gravity[0] = {0, 0, -1};
    klt::BeamxStationTables tables;
    for (auto _ : state) {
        // The order matters: the positions go into the tables first, station_influence then works
        // on those tables, and the loads take them last. All three steps are timed.
        tables.station_positions(static_cast<int>(state.range(1)), {}, el.length);
        klt::station_influence(tables, {el.length, el.e * el.area, el.gj, el.plane_2, el.plane_3});
        benchmark::DoNotOptimize(klt::beamx_element_loads(el, entries, sets, tables));
        benchmark::ClobberMemory();
    }
}
// First argument: foundation off or on; second: number of stations.
BENCHMARK(bm_beamx_stations_and_loads)->Args({0, 0})->Args({0, 9})->Args({1, 0})->Args({1, 9});

}  // namespace

// Cost of forming one SOLID brick: material law, integration, condensation, face stresses, loads.
#include <benchmark/benchmark.h>

#include "elements/continuum/brick_element.hpp"

#include <vector>

namespace {

klt::BrickNodes distorted_brick() {
    constexpr int r[8] = {1, 1, -1, -1, 1, 1, -1, -1};
    constexpr int s[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    constexpr int t[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    klt::BrickNodes n;
    for (int i = 0; i < 8; ++i) {
        n.x[i] = 0.5 * r[i] + 0.05 * s[i] * t[i];
        n.y[i] = 0.5 * s[i];
        n.z[i] = 2.0 * t[i] + 0.1 * r[i];
        n.t[i] = 20 + 3 * n.x[i];
    }
    return n;
}

// Arg 0: isotropic, no thermal load, no stress face; 1: orthotropic by angle, thermal, face 5, a pressure.
void bm_solid_element(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    const std::vector<double> rows = full
        ? std::vector<double>{0, 2.1e11, 1.0e11, 0.9e11, 0.3, 0.28, 0.25, 8e10, 5e10, 4e10, 1.2e-5, 1.1e-5, 1e-5}
        : std::vector<double>{0, 2.1e11, 2.1e11, 2.1e11, 0.3, 0.3, 0.3, 8.076923e10, 8.076923e10, 8.076923e10, 0, 0, 0};
    const klt::SolidElement element{.nodes = distorted_brick(), .face = full ? 5 : 0, .tref = 20, .weight = 78.5,
                                    .density = 7.85};
    klt::SolidLoads loads;
    loads.acceleration[2][0] = -1;
    if (full) {
        loads.thermal = true;
        loads.temperature[1] = 1;
        loads.pressure[2] = klt::FacePressure{.type = 2, .face = 5, .value = 10, .free_z = 5};
    }
    for (auto _ : state) {
        const auto [te, xc, yc] = klt::solid_centroid(element.nodes, false);
        const klt::SolidMaterial m =
            klt::solid_material_matrix({.rows = rows, .beta = 30, .axes = full ? -1 : 0}, te, xc + 1, yc);
        benchmark::DoNotOptimize(klt::solid_element(element, m, loads));
    }
}
BENCHMARK(bm_solid_element)->Arg(0)->Arg(1);

}  // namespace

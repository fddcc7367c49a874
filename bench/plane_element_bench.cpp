// Timing of one plane element's formation: material law, 2 x 2 integration, five stress points,
// condensation of the modes, and for membranes the transformation into global axes.
#include <benchmark/benchmark.h>

#include "elements/continuum/plane_element.hpp"

namespace {

using namespace klt;

PlaneElementInput quad(PlaneFormulation f, PlaneAnalysis kind) {
    PlaneElementInput in{.analysis = kind, .formulation = f, .thickness = 1, .stress_rows = 20, .weight = 1,
                         .density = 1};
    // The corners lie in the plane x = 0 and run counterclockwise in y and z. No two sides are
    // parallel, so the element is distorted, and y stays at 1 or more, away from the axis y = 0.
    in.nodes = {Vec3{0, 1, 0}, Vec3{0, 3.2, 0.3}, Vec3{0, 2.8, 2.1}, Vec3{0, 1.3, 1.6}};
    in.temperatures = {10, 20, 30, 40};
    in.pressures[0] = 1;
    return in;
}

// An isotropic material written with orthotropic constants: the shear modulus is E / (2(1 + nu)) =
// 210000 / 2.6, about 80769.
const PlaneConstants steel{.e_n = 210000, .e_s = 210000, .e_t = 210000, .nu_ns = 0.3, .nu_nt = 0.3, .nu_st = 0.3,
                           .g_ns = 210000 / 2.6, .a_n = 1.2e-5, .a_s = 1.2e-5, .a_t = 1.2e-5};

void form_quadrilateral(benchmark::State& state) {
    const auto f = static_cast<PlaneFormulation>(state.range(0));
    const PlaneElementInput in = quad(f, PlaneAnalysis::axisymmetric);
    GlobalLoadMultipliers loads;
    loads.temperature[1] = 1;
    for (auto _ : state) {
        // The material matrix is formed inside the loop, so its cost is part of the result.
        const PlaneMaterial m = plane_material_matrix(steel, 30, PlaneAnalysis::axisymmetric);
        benchmark::DoNotOptimize(form_plane_element(in, m, loads));
    }
}
BENCHMARK(form_quadrilateral)->Arg(0)->Arg(1)->Arg(2);

void form_membrane(benchmark::State& state) {
    PlaneElementInput in = quad(PlaneFormulation::q6, PlaneAnalysis::plane_stress);
    // These corners replace those of quad(). They form a flat rectangle in the tilted plane z =
    // x/2, so the element's axes do not coincide with the global ones.
    in.nodes = {Vec3{0, 0, 0}, Vec3{2, 0, 1}, Vec3{2, 2, 1}, Vec3{0, 2, 0}};
    in.normal_spring = true;
    for (auto _ : state) {
        const PlaneMaterial m = plane_material_matrix(steel, 0, PlaneAnalysis::plane_stress);
        benchmark::DoNotOptimize(form_membrane_element(in, m, {}));
    }
}
BENCHMARK(form_membrane);

}  // namespace

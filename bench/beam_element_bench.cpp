// Cost of forming one BEAM or BEAMX element's matrices, with and without end releases and transforms.
#include <benchmark/benchmark.h>

#include "elements/line/beam_element.hpp"
#include "elements/line/beamx_element.hpp"

namespace {

void bm_beam_element_matrices(benchmark::State& state)
{
    const klt::BeamMaterial steel{210e9, 80e9, 78.5, 2.5e6, 7.85};
    const klt::BeamSection section{0.02, 0.015, 0.012, 3e-5, 4e-5, 9e-5};
    klt::BeamElementData element{klt::beam_frame({1, 2, 3}, {4, 6, 8}, -3),
                                 static_cast<int>(state.range(0)), static_cast<int>(state.range(0)),
                                 {-1, 0, 1, 0}, {}};
    element.gravity[2] = {-1, 0, 0, 0};
    const klt::BeamEndForces sets[] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const klt::BeamElementLoad loads[] = {{.a = 0.4, .dq = 2, .q2j = 1, .dt = 10, .b = 0.3, .p2 = 5}};
    for (auto _ : state) benchmark::DoNotOptimize(klt::beam_element_matrices(steel, section, element, sets, loads));
}
BENCHMARK(bm_beam_element_matrices)->Arg(0)->Arg(11);

}  // namespace

// One BEAMX element: plain (0), or tapered on a foundation with rigid ends, eccentricity and a
// released end moment (1), where the 12 x 12 transforms dominate.
void bm_beamx_element_matrices(benchmark::State& state)
{
    const bool full = state.range(0) != 0;
    klt::BeamxElement e;
    e.material = {210e9, 80e9, 78.5, 2.5e6, 7.85};
    e.properties = klt::beamx_properties({0.02, 9e-5, 4e-5, 3e-5}, {0.012, 4e-5, 2e-5, 1e-5}, 1.2, 1.2, 0,
                                         full ? 5e7 : 0, full ? 8e7 : 0);
    e.frame = klt::beamx_frame({1, 2, 3}, {4, 6, 8}, -30, 1);
    if (full) {
        e.ends.rigid = true;
        e.ends.offsets = {0.2, 0.05, 0, -0.3, 0.05, 0.1};
        e.ends.eccentric = true;
        e.ends.eccentricity = {0.1, 0, 0.1, 0.05};
        e.release_j = 1;
    }
    for (auto& set : e.fixed_end) set = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (auto _ : state) benchmark::DoNotOptimize(klt::beamx_element_matrices(e, {}));
}
BENCHMARK(bm_beamx_element_matrices)->Arg(0)->Arg(1);

// Cost of forming one BEAM element's matrices, with and without end releases.
#include <benchmark/benchmark.h>

#include "elements/line/beam_element.hpp"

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

// EIGEN at the sizing limit: 20 modes of a 200 x 150 grid (band 201, 30000 equations), and the count
// of eigenvalues that follows the iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "solver/band_solve.hpp"
#include "solver/eigen_iteration.hpp"
#include "solver/factored_stiffness.hpp"
#include "solver/paged_block_store.hpp"
#include "solver/solve_sizing.hpp"
#include "solver/sturm_count.hpp"

namespace {

constexpr int grid_x = 200, grid_y = 150;
constexpr int equations = grid_x * grid_y;
constexpr int band = grid_x + 1;
constexpr int modes = 20;

// Membrane grid, one freedom per node, edges held: K = 4 on the diagonal, -1 to the four
// neighbours; unit masses. Factored once into a paged store in memory.
struct GridModel {
    klt::BlockSizing sizing;
    klt::MemoryPageFile store;
    std::vector<double> mass = std::vector<double>(equations, 1.0);
    std::vector<double> mass_ratio = std::vector<double>(equations, 0.25);

    GridModel()
    {
        const int nq = modes + 8;
        sizing = klt::size_equation_blocks(band, 0, nq, equations);
        const klt::BlockShape shape{sizing.block_size, band, 0};
        std::vector<klt::EquationBlock> blocks(std::size_t(sizing.block_count), klt::EquationBlock(shape));
        for (int e = 0; e < equations; ++e) {
            const klt::BlockView v = blocks[std::size_t(e / shape.rows)].view();
            const int r = e % shape.rows;
            v.band(r, 0) = 4.0;
            if ((e + 1) % grid_x != 0) v.band(r, 1) = -1.0;
            if (e + grid_x < equations) v.band(r, grid_x) = -1.0;
        }
        klt::PagedStoreWriter writer(store);
        klt::factor_blocks(blocks, equations, writer);

        // The same matrix as elements, for the count after the iteration: a spring to ground per
        // node, a coupling per neighbour pair (upper triangle, then loads and masses all 0).
        const auto add = [&](std::vector<int> location, std::vector<double> upper) {
            upper.resize(upper.size() + 9 * location.size(), 0.0);
            locations.push_back(std::move(location));
            values.push_back(std::move(upper));
            elements.push_back(klt::split_element_values(locations.back(), values.back()));
        };
        for (int e = 0; e < equations; ++e) {
            add({e + 1}, {4.0});
            if ((e + 1) % grid_x != 0) add({e + 1, e + 2}, {0.0, -1.0, 0.0});
            if (e + grid_x < equations) add({e + 1, e + 1 + grid_x}, {0.0, -1.0, 0.0});
        }
        masses.resize(std::size_t(sizing.block_count) * sizing.block_size, 0.0);
        std::fill(masses.begin(), masses.begin() + equations, 1.0);
    }

    std::deque<std::vector<int>> locations;  // stable addresses for the element views
    std::deque<std::vector<double>> values;
    std::vector<klt::ElementMatrices> elements;
    std::vector<double> masses;

    klt::FactoredStiffness stiffness()
    {
        klt::PagedStoreReader reader(store);
        return klt::FactoredStiffness(reader, sizing.block_size, band, sizing.block_count, equations);
    }
};

GridModel& grid()
{
    static GridModel model;  // factored once for all runs
    return model;
}

// Reading the store, the iteration to a tolerance of 1e-6 and the shapes.
void bm_eigen_20_modes(benchmark::State& state)
{
    GridModel& model = grid();
    klt::EigenControlCard card;
    card.frequencies = modes;
    card.tolerance = 1e-6;
    const klt::EigenSettings settings = klt::derive_eigen_settings(card, equations);
    int iterations = 0;
    const klt::ElementSource source{.count = model.elements.size(),
                                    .location = [&](std::size_t n) { return model.elements[n].location; },
                                    .matrices = [&](std::size_t n) { return model.elements[n]; }};
    const klt::ShiftedBandModel shifted{source, model.masses, klt::BlockShape{model.sizing.block_size, band, 0},
                                        model.sizing.block_count, equations, 0.0};
    int counted = 0;
    for (auto _ : state) {
        const klt::FactoredStiffness stiffness = model.stiffness();
        // With the certificate as the module runs it: counts, shifted solves and the model's
        // round-off measures.
        const klt::StiffnessAccess access =
            state.range(0) != 0 ? klt::certified_access(stiffness, shifted, model.mass) : stiffness.access();
        const klt::SubspaceInput input{settings, model.mass, model.mass_ratio, {}};
        const klt::SubspaceResult result = klt::run_subspace_iteration(input, access);
        counted = int(result.counts.size());
        iterations = result.iterations;
        benchmark::DoNotOptimize(result.mu.data());
    }
    state.counters["iterations"] = iterations;
    state.counters["counts"] = counted;
    state.counters["blocks"] = model.sizing.block_count;
    state.counters["block_size"] = model.sizing.block_size;
    state.counters["s_per_iteration"] = benchmark::Counter(double(iterations) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Argument 1: with the counts of eigenvalues and the certificate of the values, as EIGEN runs it.
BENCHMARK(bm_eigen_20_modes)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// The count alone: one assembly and factorisation of K - sigma·M.
void bm_count_eigenvalues(benchmark::State& state)
{
    GridModel& model = grid();
    const klt::ElementSource source{.count = model.elements.size(),
                                    .location = [&](std::size_t n) { return model.elements[n].location; },
                                    .matrices = [&](std::size_t n) { return model.elements[n]; }};
    const klt::ShiftedBandModel shifted{source, model.masses, klt::BlockShape{model.sizing.block_size, band, 0},
                                        model.sizing.block_count, equations, 0.0};
    for (auto _ : state) benchmark::DoNotOptimize(klt::count_negative_pivots(shifted, 0.05));
}
BENCHMARK(bm_count_eigenvalues)->Unit(benchmark::kMillisecond);

// One solve of the 28 subspace vectors: the bulk of an iteration.
void bm_factored_solve(benchmark::State& state)
{
    GridModel& model = grid();
    const klt::FactoredStiffness stiffness = model.stiffness();
    klt::VectorBlock x(equations, modes + 8);
    for (int j = 0; j < x.columns(); ++j) x(j * 997 % equations, j) = 1.0;
    for (auto _ : state) {
        stiffness.solve(x);
        benchmark::DoNotOptimize(x.values().data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(equations) * band * x.columns() * 2);
}
BENCHMARK(bm_factored_solve)->Unit(benchmark::kMillisecond);

}  // namespace

// Cost of forming one SOLID brick (material law, integration, condensation, face stresses, loads),
// and of whole jobs on a column of bricks.
#include <benchmark/benchmark.h>

#include "app/modules.hpp"
#include "elements/continuum/brick_element.hpp"
#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "platform/shared_words.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The r, s and t arrays hold the corner signs of the eight nodes, and the small cross terms skew
// the box. Node 0 has signs (1, -1, -1), which gives x = 0.5 + 0.05 = 0.55, y = -0.5 and z = -2 +
// 0.1 = -1.9.
klt::BrickNodes distorted_brick() {
    constexpr int r[8] = {1, 1, -1, -1, 1, 1, -1, -1};
    constexpr int s[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    constexpr int t[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    klt::BrickNodes n;
    for (int i = 0; i < 8; ++i) {
        n.x[i] = 0.5 * r[i] + 0.05 * s[i] * t[i];
        n.y[i] = 0.5 * s[i];
        n.z[i] = 2.0 * t[i] + 0.1 * r[i];
        // This reads x[i], so it must follow the x assignment. Node 0 gets 20 + 3 * 0.55 = 21.65,
        // which is 1.65 above the tref of 20 used below.
        n.t[i] = 20 + 3 * n.x[i];
    }
    return n;
}

// Arg 0: isotropic, no thermal load, no stress face; 1: orthotropic by angle, thermal, face 5, a pressure.
void bm_solid_element(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    // Both rows have 13 values in the same order. In the isotropic row the three shear values
    // agree with the others: 2.1e11 / (2 * 1.3) = 8.076923e10. Change them together.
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
    // The element and loads are built once, while the centroid and material matrix are formed anew
    // in each pass, so their cost is part of the figure.
    for (auto _ : state) {
        const auto [te, xc, yc] = klt::solid_centroid(element.nodes, false);
        // The material depends on the centroid's te, xc and yc, so solid_centroid has to come
        // first. The added 1 moves the point in x away from the brick's centre.
        const klt::SolidMaterial m =
            klt::solid_material_matrix({.rows = rows, .beta = 30, .axes = full ? -1 : 0}, te, xc + 1, yc);
        benchmark::DoNotOptimize(klt::solid_element(element, m, loads));
    }
}
BENCHMARK(bm_solid_element)->Arg(0)->Arg(1);

}  // namespace

// Whole jobs on a column of 4 x 4 x 400 bricks (10,025 nodes, about 30,000 equations), base held,
// a lateral load at the top: INPUT alone (what the SOLID figure is to be read against), INPUT and
// SOLID, and INPUT to STRES with one load case.
namespace {

// There are 5 x 5 nodes on each of 401 levels, 10,025 in all, and 4 x 4 x 400 = 6400 bricks.
constexpr int column_cells = 4, column_layers = 400, column_side = column_cells + 1;

// Numbering runs across the small section first and up the column last. The nodes of one brick
// therefore differ by at most 25 + 5 + 1 = 31, which keeps the bandwidth small however tall the
// column is.
int column_node(int i, int j, int k) { return k * column_side * column_side + j * column_side + i + 1; }

enum class ColumnJob { input, solid, whole };

// The three jobs share one growing deck: input stops after the nodes, solid adds the bricks, and
// whole adds SOLVE and STRES. Each variant must finish with END.
std::string brick_column_deck(ColumnJob job) {
    std::ostringstream d;
    const int nodes = column_side * column_side * (column_layers + 1);
    d << "INPUT\nColonna di brick\n" << nodes << " -1 1 0 0 0 0 0\n";
    for (int k = 0; k <= column_layers; ++k)
        for (int j = 0; j < column_side; ++j)
            for (int i = 0; i < column_side; ++i) {
                // Only level 0 is held in the first three codes; the next three are 1 at every
                // node. That leaves 10,000 nodes with 3 freedoms each.
                const int held = k == 0 ? 1 : 0;
                d << column_node(i, j, k) << ' ' << held << ' ' << held << ' ' << held << " 1 1 1 " << 0.25 * i << ' '
                  << 0.25 * j << ' ' << 0.25 * k << " 0 0\n";
            }
    if (job == ColumnJob::input) return d.str() + "END\n";
    d << "SOLID\n5 " << column_cells * column_cells * column_layers << " 1 1 0 5\n1 1 78.5 7.85 0 0 0 0\n"
      << "0 2.1e8 0 0 0.3 0 0\n0 0 0 0 0 0\n";
    for (int c = 0; c < 5; ++c) d << "0 0 0 0 0 0 0 0\n";
    int e = 0;
    for (int k = 0; k < column_layers; ++k)
        for (int j = 0; j < column_cells; ++j)
            for (int i = 0; i < column_cells; ++i) {
                d << ++e;
                // The four corners of the lower level come first, then the same four one level up.
                // The first brick lists 1 2 7 6 26 27 32 31.
                for (int kk : {k, k + 1})
                    for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) d << ' ' << column_node(i + di, j + dj, kk);
                d << " 1 0 1\n";
            }
    // The load goes on the node numbered `nodes`, which is the last one and so a corner of the top
    // level.
    if (job == ColumnJob::whole)
        d << "SOLVE\n" << nodes << " 1 10 0 0 0 0 0\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\nSTRES\n0\n";
    d << "END\n";
    return d.str();
}

void run_column_job(benchmark::State& state, ColumnJob job) {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/klt-solid-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    // The temporary stream closes at the end of this statement, so the deck is complete on disk
    // before the first run.
    std::ofstream(folder / "col.dat") << brick_column_deck(job);
    const klt::ModuleTable modules = klt::shipped_modules();
    for (auto _ : state) {
        std::ostringstream out, err;
        std::istringstream in;
        klt::HeadlessUi ui(out, err, in, false);
        klt::SharedWords words;
        // Nothing stands before the first comma, so the job starts at the beginning of the deck
        // and not at a later keyword.
        klt::ProgramEnvironment environment{{",col.dat,col"}, folder, folder};
        if (klt::main_program(environment, ui, words, modules) != 0) state.SkipWithError("the job failed");
    }
    // One folder serves all iterations and is removed after the last, so its removal is not timed.
    std::filesystem::remove_all(folder);
}

void bm_solid_column_input(benchmark::State& state) { run_column_job(state, ColumnJob::input); }
void bm_solid_column_module(benchmark::State& state) { run_column_job(state, ColumnJob::solid); }
void bm_solid_column_whole_job(benchmark::State& state) { run_column_job(state, ColumnJob::whole); }
BENCHMARK(bm_solid_column_input)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_solid_column_module)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_solid_column_whole_job)->Unit(benchmark::kMillisecond);

}  // namespace

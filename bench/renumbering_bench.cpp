// Reading ahead and renumbering: a 4 x 4 x 400 brick column with shuffled node numbers and a
// 30 x 120 shell plate numbered along its long side.
#include <benchmark/benchmark.h>

#include "common/control_file.hpp"
#include "input/connectivity_prescan.hpp"
#include "input/cuthill_mckee.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"
#include "platform/shared_words.hpp"

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// node_count must equal the number of node cards at the head of the text, since run_prescan passes
// it on and sizes its work array by it.
struct Model {
    int node_count = 0;
    std::string cards;  // node cards and the element block, as they follow the control card
};

// Cards are written in ascending node number, and at[n - 1] holds the position of node n. A
// shuffled numbering therefore shows in the coordinates and the element cards, not in the order of
// the node cards.
std::string node_cards(int node_count, const std::vector<std::array<double, 3>>& at) {
    std::ostringstream d;
    for (int n = 1; n <= node_count; ++n)
        d << n << " 0 0 0 0 0 0 " << at[n - 1][0] << ' ' << at[n - 1][1] << ' ' << at[n - 1][2] << " 0 0\n";
    return d.str();
}

// Nodes (i, j, k) of a 5 x 5 x 401 grid under a random numbering; one brick card per element.
Model brick_column() {
    constexpr int side = 5, levels = 401;
    Model m;
    m.node_count = side * side * levels;
    std::vector<int> number(m.node_count);
    std::iota(number.begin(), number.end(), 1);
    // The fixed seed gives the same shuffle in each run, so timings refer to the same numbering.
    std::shuffle(number.begin(), number.end(), std::mt19937(17));
    // Grid position to node number: i runs fastest, then j, then k. Position (1, 2, 3) is entry (3
    // · 5 + 2) · 5 + 1 = 86 of the shuffled list.
    const auto node = [&](int i, int j, int k) { return number[(k * side + j) * side + i]; };
    std::vector<std::array<double, 3>> at(m.node_count);
    for (int k = 0; k < levels; ++k)
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) at[node(i, j, k) - 1] = {double(i), double(j), double(k)};
    std::ostringstream d;
    d << node_cards(m.node_count, at);
    // 4 · 4 · 400 = 6400 bricks. This count goes into the block's header and must agree with the
    // number of cards the loops below write.
    const int elements = (side - 1) * (side - 1) * (levels - 1);
    d << "SOLID\n5 " << elements << " 1 1 0 0\n1 1\n0 1000 0 0 0.25 0 0\n0 0 0 0\n0\n0\n0\n0\n0\n";
    int e = 0;
    // Each loop stops one short of the grid, because a brick also uses the nodes at i + 1, j + 1
    // and k + 1. Its card goes round the face at level k and then round the one at k + 1 in the
    // same order.
    for (int k = 0; k + 1 < levels; ++k)
        for (int j = 0; j + 1 < side; ++j)
            for (int i = 0; i + 1 < side; ++i)
                d << ++e << ' ' << node(i, j, k) << ' ' << node(i + 1, j, k) << ' ' << node(i + 1, j + 1, k) << ' '
                  << node(i, j + 1, k) << ' ' << node(i, j, k + 1) << ' ' << node(i + 1, j, k + 1) << ' '
                  << node(i + 1, j + 1, k + 1) << ' ' << node(i, j + 1, k + 1) << " 1 0 0\n";
    m.cards = d.str();
    return m;
}

// A 30 x 120 plate of quadrilaterals, nodes numbered along the long side.
Model shell_plate() {
    constexpr int across = 31, along = 121;
    Model m;
    m.node_count = across * along;
    // Neighbours across the plate differ by 121, so the nodes of one element span 122 numbers.
    // Numbering along the short side would give a span of 32, which is what leaves renumbering
    // something to gain.
    const auto node = [&](int i, int j) { return j * along + i + 1; };
    std::vector<std::array<double, 3>> at(m.node_count);
    for (int j = 0; j < across; ++j)
        for (int i = 0; i < along; ++i) at[node(i, j) - 1] = {double(i), double(j), 0.0};
    std::ostringstream d;
    d << node_cards(m.node_count, at);
    // The header's element count is 30 · 120 = 3600, the number of cards written by the loops
    // below.
    d << "SHELL\n6 " << (across - 1) * (along - 1) << " 1 1 0 0 0 0\n1 1\n0 1000 0 0.25 0 0 0\n0\n0\n0\n0\n0\n";
    int e = 0;
    for (int j = 0; j + 1 < across; ++j)
        for (int i = 0; i + 1 < along; ++i)
            d << ++e << ' ' << node(i, j) << ' ' << node(i + 1, j) << ' ' << node(i + 1, j + 1) << ' ' << node(i, j + 1)
              << " 1 0.1 0 0 0\n";
    m.cards = d.str();
    return m;
}

// The read-ahead and renumbering of INPUT, on an input standing at the first node card.
void run_prescan(benchmark::State& state, const Model& m) {
    // A stream without a buffer discards what is written to it, so the benchmark's own output is
    // not disturbed.
    std::ostream screen(nullptr);
    std::ostringstream boxes;
    std::istringstream in;
    klt::HeadlessUi ui(screen, boxes, in, false);
    klt::SharedWords words;
    words.set_run_option(3, -1);
    klt::ModuleStatusBlock status;
    status.dof_per_node = 3;
    klt::Listing listing(ui, words, status);
    klt::UnitTable units;
    klt::JobSettings settings;
    // Eight integers per node, 80200 for the brick column. The array is allocated once, outside
    // the timing, and reused by each pass.
    std::vector<std::int32_t> work(8 * std::size_t(m.node_count));
    int accepted = 0;
    for (auto _ : state) {
        // Reading uses up the cards, so each pass needs a new reader at the first node card.
        // Setting it up is included in the time.
        klt::CardReader cards(klt::TextInput::from_text(m.cards));
        klt::Job job{units, cards, listing, status, words, settings, ui};
        // Reset for each pass, because its value after the call is taken as the outcome; a changed
        // value must not carry over into the next pass.
        int option = 1;
        klt::prescan_connectivity(job, work, m.node_count, 1, option);
        accepted = option;
    }
    // These are not timings: accepted is the option as the last pass left it, which shows whether
    // the runs being compared ended the same way.
    state.counters["nodes"] = m.node_count;
    state.counters["accepted"] = accepted;
}

void bm_prescan_brick_column(benchmark::State& state) {
    // Static, so the text is built only on the first entry, even if the library calls this
    // function again to settle the number of iterations.
    static const Model m = brick_column();
    run_prescan(state, m);
}
BENCHMARK(bm_prescan_brick_column)->Unit(benchmark::kMillisecond);

void bm_prescan_shell_plate(benchmark::State& state) {
    static const Model m = shell_plate();
    run_prescan(state, m);
}
BENCHMARK(bm_prescan_shell_plate)->Unit(benchmark::kMillisecond);

}  // namespace

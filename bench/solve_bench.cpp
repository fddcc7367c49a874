// Timing of the banded solution: factorisation alone, assembly-to-solution in memory, and the
// whole SOLVE module over its work files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"
#include "solver/band_assembly.hpp"
#include "solver/band_solve.hpp"
#include "solver/solve_module.hpp"
#include "solver/solve_sizing.hpp"

namespace {

// These three sizes fix the cost of every benchmark in the file. The chain model also needs
// equations to be a multiple of half_band / 2, or its last element would stop short of the last
// equation.
constexpr int equations = 48000;
constexpr int half_band = 200;
constexpr int load_cases = 10;

// A diagonally dominant band matrix with full rows and loads in every case.
std::vector<klt::EquationBlock> band_blocks(const klt::BlockSizing& sizing) {
    const klt::BlockShape shape{sizing.block_size, half_band, load_cases};
    // A fixed seed gives the same matrix in every run, so timings can be compared.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<klt::EquationBlock> blocks(sizing.block_count, klt::EquationBlock(shape));
    for (int b = 0; b < sizing.block_count; ++b) {
        auto v = blocks[b].view();
        for (int r = 0; r < shape.rows; ++r) {
            // e is the equation number counted from 0 over all blocks.
            const int e = b * shape.rows + r;
            // The last block can have more rows than there are equations left; those rows stay as
            // constructed.
            if (e >= equations) break;
            // The pivot is 800, while a row has at most 199 neighbours on each side, each no
            // larger than 1 in size. Their sum stays below 398, so the matrix is diagonally
            // dominant.
            v.pivot(r) = 4.0 * half_band;
            // The half band counts the pivot, so d stops at 199. The second test keeps the band
            // inside the matrix: the last equation has no entries beyond its pivot.
            for (int d = 1; d < half_band && e + d < equations; ++d) v.band(r, d) = value(random);
            for (int c = 0; c < load_cases; ++c) v.load(r, c) = value(random);
        }
    }
    return blocks;
}

// The factorisation's own cost: pages leave the store and are dropped.
class DroppedPages final : public klt::PageSink {
public:
    void write_page(std::int32_t, klt::PageBytes page) override {
        benchmark::DoNotOptimize(page.data());
    }
};

// The work is counted as 48000 * 200 * 200 = 1.92e9 per iteration. Only the factorisation is
// counted, so where assembly, solution or files are also timed the rate comes out lower.
void set_flop_rate(benchmark::State& state) {
    state.counters["flop/s (n*b^2)"] = benchmark::Counter(
        double(equations) * half_band * half_band, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FactorBlocks(benchmark::State& state) {
    const auto sizing = klt::size_equation_blocks(half_band, load_cases, 0, equations);
    const auto pristine = band_blocks(sizing);
    for (auto _ : state) {
        state.PauseTiming();
        // Factorisation overwrites the blocks, so each pass needs an untouched copy, made while
        // the clock is stopped.
        auto blocks = pristine;
        DroppedPages file;
        state.ResumeTiming();
        klt::PagedStoreWriter store(file);
        auto summary = klt::factor_blocks(blocks, equations, store);
        benchmark::DoNotOptimize(summary);
    }
    set_flop_rate(state);
}
BENCHMARK(BM_FactorBlocks)->Unit(benchmark::kMillisecond);

// Overlapping elements of 200 freedoms every 100 equations give the half band of 200.
struct ElementModel {
    // The three vectors run in parallel: entry n of each belongs to element n.
    std::vector<std::vector<int>> locations;
    std::vector<std::vector<double>> values;
    std::vector<klt::ElementMatrices> elements;
};

ElementModel chain_model() {
    constexpr int nd = half_band;
    ElementModel model;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // Elements start at equations 1, 101, 201 and so on up to 47801, 479 in all, and the last ends
    // exactly at 48000. Each shares its second half with the next element's first half.
    for (int first = 1; first + nd - 1 <= equations; first += nd / 2) {
        std::vector<int> lm(nd);
        for (int i = 0; i < nd; ++i) lm[i] = first + i;
        // The upper triangle takes 200 * 201 / 2 = 20,100 values, followed by nine more for each
        // freedom, 21,900 in total.
        std::vector<double> v(nd * (nd + 1) / 2 + 9 * nd);
        // The triangle is packed by columns, with entry (i, j) at j * (j + 1) / 2 + i; for example
        // (1, 2) is at 4. The diagonal of 400 exceeds the sum of the 199 others in a row, so the
        // assembled matrix stays dominant.
        for (int j = 0; j < nd; ++j)
            for (int i = 0; i <= j; ++i) v[j * (j + 1) / 2 + i] = i == j ? 2.0 * nd : value(random);
        for (int k = nd * (nd + 1) / 2; k < int(v.size()); ++k) v[k] = value(random);
        model.locations.push_back(std::move(lm));
        model.values.push_back(std::move(v));
    }
    // The elements are split off in a second pass, once both source vectors have stopped growing.
    for (std::size_t n = 0; n < model.locations.size(); ++n)
        model.elements.push_back(klt::split_element_values(model.locations[n], model.values[n]));
    return model;
}

void BM_AssembleFactorSolve(benchmark::State& state) {
    const auto sizing = klt::size_equation_blocks(half_band, load_cases, 0, equations);
    const klt::BlockShape shape{sizing.block_size, half_band, load_cases};
    const ElementModel model = chain_model();
    std::vector<double> combination(load_cases * klt::combination_slot, 0.0);
    // Each case takes one of eight load sets with factor 1. The remainder wraps round, so cases 8
    // and 9 use sets 0 and 1 again.
    for (int c = 0; c < load_cases; ++c) combination[c * klt::combination_slot + c % 8] = 1.0;
    // This counts the rows of whole blocks, including any spare rows in the last one, so it can
    // exceed the number of equations.
    const std::size_t rows = std::size_t(sizing.block_count) * shape.rows;
    for (auto _ : state) {
        // Assembly starts from new blocks each time because the previous pass reduced its own.
        // Their allocation is part of the timed work.
        std::vector<klt::EquationBlock> blocks(sizing.block_count, klt::EquationBlock(shape));
        std::vector<double> masses(rows, 0.0), ratios(rows, 0.0);
        klt::assemble_blocks(model.elements, combination, 0.0, equations, blocks, masses, ratios);
        // Writer and reader share this file: the factor's pages go in through one and come back
        // through the other, found by means of summary.directory.
        klt::MemoryPageFile file;
        klt::PagedStoreWriter writer(file);
        const auto summary = klt::factor_blocks(blocks, equations, writer);
        klt::PagedStoreReader reader(file);
        // The reduced loads are taken from the blocks after factor_blocks has worked on them, so
        // this call cannot move ahead of it.
        auto solution = klt::solve_blocks(reader, summary.directory, shape,
                                          klt::reduced_load_records(blocks));
        benchmark::DoNotOptimize(solution.data());
    }
    set_flop_rate(state);
}
BENCHMARK(BM_AssembleFactorSolve)->Unit(benchmark::kMillisecond);

// A job folder holding what INPUT and an element module leave for SOLVE: one free freedom per
// node (X), the chain elements above on the element stiffness file.
class SolveJobFolder {
public:
    SolveJobFolder() : folder_(std::filesystem::temp_directory_path() / "keltrano_solve_bench") {
        std::filesystem::create_directories(folder_);
        const ElementModel model = chain_model();
        klt::ModuleStatusBlock status;
        status.node_count = equations;
        status.max_bandwidth = half_band;
        status.equation_count = equations;
        status.load_case_count = load_cases;
        status.element_count = int(model.locations.size());
        status.dof_per_node = 3;
        {
            // The file is sequential, so the order of the writes below is its layout. The scope
            // ends the RecordFile before the bytes are read back for pristine_control_.
            auto control = klt::RecordFile::open_sequential(folder_ / "job.008", 8, klt::FileStatus::replace);
            klt::write_work_file_header(control, klt::JobControlRecord{}, status);
            std::vector<std::int32_t> order(2 * equations), table(3 * equations, 0);
            // Both halves of order hold 1 to 48000, so the numbering is unchanged. Only the first
            // third of table is filled, giving node n + 1 equation n + 1 in X and 0 for its other
            // two freedoms.
            for (int n = 0; n < equations; ++n) order[n] = order[equations + n] = n + 1, table[n] = n + 1;
            klt::write_int_record(control, order, 2 * equations);
            klt::write_int_record(control, table, 3 * equations);
            std::ranges::fill(table, 0);
            klt::write_int_record(control, table, 3 * equations);
            std::vector<double> x(equations);
            for (int n = 0; n < equations; ++n) x[n] = n;
            klt::write_real_record(control, x, equations);
            std::ranges::fill(x, 0.0);
            for (int k = 0; k < 3; ++k) klt::write_real_record(control, x, equations);
        }
        std::ifstream in(folder_ / "job.008", std::ios::binary);
        pristine_control_.assign(std::istreambuf_iterator<char>(in), {});

        auto stiffness = klt::RecordFile::open_sequential(folder_ / "job.010", 10, klt::FileStatus::replace);
        // These are the same elements that BM_AssembleFactorSolve uses, so the two benchmarks
        // solve the same matrix. This file is written once and not restored between passes.
        for (std::size_t n = 0; n < model.locations.size(); ++n) {
            klt::ElementStiffnessRecord r{.location = model.locations[n], .values = model.values[n], .reaction_flag = 0, .dof_codes = {}};
            // The equation number sits above the low three bits, which hold 1: equation 5 becomes
            // 41, and 41 / 8 gives 5 back.
            for (int lm : r.location) r.dof_codes.push_back(lm * 8 + 1);
            klt::write_stiffness_record(stiffness, r);
        }
        // Loads on a few nodes, and each case combining one element load set.
        cards_ = "1 1 5\n24000 2 0 0 0 0 0 0\n48000 10 -3\n0\n";
        for (int c = 0; c < load_cases; ++c) {
            // Each case's card has eight factors with a single 1, chosen by the same remainder as
            // in the in-memory benchmark.
            for (int set = 0; set < 8; ++set) cards_ += set == c % 8 ? "1 " : "0 ";
            cards_ += "\n";
        }
    }
    ~SolveJobFolder() { std::filesystem::remove_all(folder_); }

    // SOLVE adds its solution to this file, so each pass must start from the saved bytes.
    void restore_control_file() const {
        std::ofstream out(folder_ / "job.008", std::ios::binary | std::ios::trunc);
        out.write(pristine_control_.data(), std::streamsize(pristine_control_.size()));
    }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& cards() const { return cards_; }

private:
    std::filesystem::path folder_;
    std::vector<char> pristine_control_;
    std::string cards_;
};

void BM_SolveModuleWithFiles(benchmark::State& state) {
    const SolveJobFolder folder;
    std::ostringstream out, err;
    std::istringstream in;
    klt::HeadlessUi ui(out, err, in, false);
    klt::SharedWords words;
    klt::ModuleStatusBlock status;
    klt::Listing listing(ui, words, status);
    klt::JobSettings settings;
    settings.job_folder = settings.current_folder = folder.folder();
    settings.job_name = "job";
    for (auto _ : state) {
        state.PauseTiming();
        folder.restore_control_file();
        // The unit table and card reader are made anew in each pass: a run uses up the cards, and
        // the old table is gone before job.008 is rewritten.
        klt::UnitTable units;
        klt::CardReader cards(klt::TextInput::from_text(folder.cards()));
        klt::Job job{units, cards, listing, status, words, settings, ui};
        state.ResumeTiming();
        klt::run_solve_module(job);
    }
    set_flop_rate(state);
}
BENCHMARK(BM_SolveModuleWithFiles)->Unit(benchmark::kMillisecond);

}  // namespace

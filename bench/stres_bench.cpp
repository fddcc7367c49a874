// STRES on a 20,020-member space frame with 3 load cases: the whole phase with its files, the
// element recovery loop and the support reactions.
#include <benchmark/benchmark.h>

#include "app/modules.hpp"
#include "common/control_file.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "platform/shared_words.hpp"
#include "results/node_results.hpp"
#include "results/result_stages.hpp"
#include "results/stres_module.hpp"
#include "results/stres_run.hpp"
#include "results/support_reactions.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A tower of plan_side x plan_side columns and `floors` storeys, fixed at the base; per storey
// 25 columns and 40 floor beams. Load set A is the self-weight; case 1 gravity, case 2 a
// horizontal force per storey, case 3 both, gravity scaled.
constexpr int plan_side = 5;
constexpr int floors = 308;
constexpr int plan_nodes = plan_side * plan_side;
constexpr int node_count = plan_nodes * (floors + 1);
constexpr int members_per_floor = plan_nodes + 2 * plan_side * (plan_side - 1);
constexpr int member_count = members_per_floor * floors;

int node_at(int floor, int i, int j) { return floor * plan_nodes + j * plan_side + i + 1; }

std::string frame_deck()
{
    std::ostringstream d;
    d << "INPUT\nTorre a telaio spaziale\n" << node_count << " 1 3 0 0 0 0 0\n";
    for (int f = 0; f <= floors; ++f)
        for (int j = 0; j < plan_side; ++j)
            for (int i = 0; i < plan_side; ++i)
                d << node_at(f, i, j) << (f == 0 ? " 1 1 1 1 1 1 " : " 0 0 0 0 0 0 ") << 4 * i << ' ' << 4 * j
                  << ' ' << 3.5 * f << " 0 0\n";
    d << "BEAM\n2 " << member_count << " 1 0 1 0\n"
      << "1 2e8 0.3 78.5 1e-5 7.85\n"
      << "1 0 0.01 0 0 1e-5 1e-4 1e-4\n"
      << "0 0 0 0\n0 0 0 0\n-1 0 0 0\n";
    int e = 0;
    auto member = [&](int a, int b, int k) { d << ++e << ' ' << a << ' ' << b << ' ' << k << " 1 1 0 0 0 0 0 0\n"; };
    for (int f = 1; f <= floors; ++f) {
        for (int j = 0; j < plan_side; ++j)
            for (int i = 0; i < plan_side; ++i) member(node_at(f - 1, i, j), node_at(f, i, j), -1);
        for (int j = 0; j < plan_side; ++j)
            for (int i = 0; i + 1 < plan_side; ++i) member(node_at(f, i, j), node_at(f, i + 1, j), -3);
        for (int j = 0; j + 1 < plan_side; ++j)
            for (int i = 0; i < plan_side; ++i) member(node_at(f, i, j), node_at(f, i, j + 1), -3);
    }
    d << "SOLVE\n";
    for (int f = 1; f <= floors; ++f) {
        d << node_at(f, 0, 0) << " 2 10 0 0 0 0 0\n";
        d << node_at(f, 0, 0) << " 3 10 0 0 0 0 0\n";
        d << node_at(f, plan_side - 1, plan_side - 1) << " 3 0 5 0 0 0 0\n";
    }
    d << "0 0 0 0 0 0 0 0\n"
      << "1 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n1.35 0 0 0 0 0 0 0\n";
    return d.str();
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The frame through INPUT, BEAM and SOLVE once, in a temporary folder removed at exit.
struct FrameFolder {
    fs::path folder;

    FrameFolder()
    {
        std::string name = (fs::temp_directory_path() / "klt_stres_bench_XXXXXX").string();
        if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        folder = name;
        write_text(folder / "FRAME.DAT", frame_deck() + "END\n");
        if (run({}) != 0) throw std::runtime_error("the frame job failed in " + folder.string());
        write_text(folder / "FRAME.DAT", "STRES\n0\nEND\n");
    }
    ~FrameFolder() { fs::remove_all(folder); }

    // The job of FRAME.DAT from `keyword` on, with the command-line switches given.
    int run(const std::string& keyword, const std::string& switches = "") const
    {
        std::vector<std::string> arguments{keyword + ",FRAME.DAT,FRAME.OUT"};
        if (!switches.empty()) arguments.push_back(switches);
        std::ostream screen(nullptr);  // screen lines dropped
        std::ostringstream boxes;
        std::istringstream in;
        klt::HeadlessUi ui(screen, boxes, in, false);
        klt::SharedWords words;
        const int status = klt::main_program({arguments, folder, folder}, ui, words, klt::shipped_modules());
        if (status != 0) std::cerr << boxes.str();
        return status;
    }
};

FrameFolder& frame()
{
    static FrameFolder built;  // INPUT, BEAM and SOLVE once for all runs
    return built;
}

void whole_phase(benchmark::State& state, const std::string& switches)
{
    FrameFolder& f = frame();
    for (auto _ : state)
        if (f.run("STRES", switches) != 0) state.SkipWithError("STRES failed");
    state.counters["elements"] = member_count;
    state.counters["report_MB"] = double(fs::file_size(f.folder / "FRAME.OUT")) / 1e6;
}

// The whole STRES run of a restart: node results, element results and reactions of 3 cases.
void bm_stres_report(benchmark::State& state) { whole_phase(state, ""); }
BENCHMARK(bm_stres_report)->Unit(benchmark::kMillisecond);

// The same with a binary results file instead of the report tables.
void bm_stres_results_file(benchmark::State& state) { whole_phase(state, "/N"); }
BENCHMARK(bm_stres_results_file)->Unit(benchmark::kMillisecond);

// The results module's state just before its case loop, built as the module builds it.
class StresSetUp {
public:
    StresSetUp()
        : ui_(screen_, boxes_, in_, false), listing_(ui_, words_, status_), cards_(klt::TextInput::from_text("0\n")),
          job_{units_, cards_, listing_, status_, words_, settings_, ui_}, run_(job_)
    {
        const fs::path folder = frame().folder;
        settings_.current_folder = folder;
        settings_.job_name = "FRAME";
        words_.set_run_option(3, klt::results_form_end_forces);
        listing_.open_report(folder / "PART.OUT");

        using klt::FileStatus;
        run_.options = klt::read_stres_option_cards(cards_);
        units_.open_sequential(1, job_.work_file(1), FileStatus::old_file);
        klt::RecordFile& control =
            units_.open_sequential(klt::job_control_unit, job_.job_control_file(), FileStatus::old_file);
        status_ = klt::read_module_status_block(control);
        run_.results_file.emplace(units_.open_direct(4, job_.results_file(), klt::end_force_record_length,
                                                     FileStatus::unknown),
                                  klt::results_form_end_forces);
        klt::take_status_counts(run_, status_);
        units_.open_direct(klt::static_results_unit, job_.work_file(klt::static_results_unit),
                           klt::node_record_bytes, FileStatus::unknown);
        units_.open_direct(klt::modal_results_unit, job_.work_file(klt::modal_results_unit), klt::node_record_bytes,
                           FileStatus::unknown);
        klt::fill_node_result_files(run_);
        units_.open_sequential(10, job_.work_file(10), FileStatus::old_file);
        read_first_case();
        reactions_.resize(6 * std::size_t(run_.node_count));
        marks_.resize(std::size_t(run_.node_count));
    }

    klt::StresRun& run() { return run_; }
    const std::vector<double>& solution() const { return solution_; }
    std::vector<double>& reactions() { return reactions_; }
    std::vector<std::int32_t>& marks() { return marks_; }
    void restart_report() { listing_.open_report(frame().folder / "PART.OUT"); }

private:
    // Column 1 of the solution blocks, which follow the first skip_count records.
    void read_first_case()
    {
        klt::RecordFile& control = units_[klt::job_control_unit];
        control.rewind();
        control.skip_records(run_.skip_count);
        const auto rows = std::size_t(run_.block_size);
        std::vector<double> block(rows * std::size_t(run_.load_case_count));
        for (int b = 0; b < run_.block_count; ++b) {
            klt::read_real_record(control, block, std::int64_t(block.size()));
            for (std::size_t r = 0; r < rows && solution_.size() < std::size_t(run_.equation_count); ++r)
                solution_.push_back(block[r]);
        }
    }

    std::ostream screen_{nullptr};
    std::ostringstream boxes_;
    std::istringstream in_;
    klt::HeadlessUi ui_;
    klt::SharedWords words_;
    klt::ModuleStatusBlock status_;
    klt::JobSettings settings_;
    klt::UnitTable units_;
    klt::Listing listing_;
    klt::CardReader cards_;
    klt::Job job_;
    klt::StresRun run_;
    std::vector<double> solution_, reactions_;
    std::vector<std::int32_t> marks_;
};

// Load case 1 over all members: stress records read, end forces recovered, printed and stored.
void bm_element_recovery(benchmark::State& state)
{
    StresSetUp s;
    klt::StresRun& run = s.run();
    for (auto _ : state) {
        state.PauseTiming();
        s.restart_report();
        state.ResumeTiming();
        run.pass.current = run.pass.processed = 1;
        klt::print_element_results(run, s.solution());
    }
    state.SetItemsProcessed(state.iterations() * member_count);
}
BENCHMARK(bm_element_recovery)->Unit(benchmark::kMillisecond);

// The reactions of load case 1: stiffness records read, K u - F at the base, stored and printed.
void bm_support_reactions(benchmark::State& state)
{
    StresSetUp s;
    klt::StresRun& run = s.run();
    for (auto _ : state) {
        state.PauseTiming();
        s.restart_report();
        state.ResumeTiming();
        run.pass.current = run.pass.processed = 1;
        klt::CaseSelector selector(run.options.list(klt::static_reactions));
        klt::compute_support_reactions(run, 1, false, s.reactions(), s.marks(), selector);
        benchmark::DoNotOptimize(s.reactions().data());
    }
    state.SetItemsProcessed(state.iterations() * member_count);
}
BENCHMARK(bm_support_reactions)->Unit(benchmark::kMillisecond);

}  // namespace

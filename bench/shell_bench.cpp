// Timing of the SHELL module: a 60 x 60 plate of quadrilaterals read, formed, packed and written,
// with the interior freedoms kept (switch 0) and dropped (switch 1).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "elements/continuum/shell_module.hpp"
#include "input/input_module.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "platform/headless_ui.hpp"
#include "platform/record_file.hpp"

namespace {

// The grid has 60 x 60 = 3600 elements on 61 x 61 = 3721 nodes. Both card builders and the
// per-element counter take their counts from this value, so changing it here keeps them in step.
constexpr int side = 60;
constexpr int nodes_per_side = side + 1;

// Nodes are numbered from 1 along i first, then j, so node (i, j) is j * 61 + i + 1: (0, 0) gives
// 1 and (60, 60) gives 3721. shell_cards relies on the same formula.
std::string input_cards() {
    std::ostringstream d;
    d << "Piastra 60 x 60\n" << nodes_per_side * nodes_per_side << " 1 1 0 0 0 0 0\n";
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) {
            const bool edge = i == 0 || i == side || j == 0 || j == side;
            // Only the plate's boundary nodes get a 1 in the fourth field. The casts to double
            // matter: integer division would put every i below 60 at coordinate 0.
            d << j * nodes_per_side + i + 1 << " 1 1 " << (edge ? 1 : 0) << " 0 0 1 " << double(i) / side << ' '
              << double(j) / side << " 0 0 0\n";
        }
    return d.str();
}

std::string shell_cards(int interior_switch) {
    std::ostringstream d;
    d << "6 " << side * side << " 1 1 0 1 0 " << interior_switch << "\n1 1 0 0 0\n0 10920 0 0.3 0 0 0\n1 1 1 0\n";
    for (int k = 0; k < 5; ++k) d << "0 0 0 0 0 0 0 0\n";
    d << "1 1 1 " << side * side << " 1\n0 0 0 0 0\n";
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // The corners run round the element from its lowest-numbered node. The first element
            // has a = 1 and lists 1 2 63 62, the last two being one row of 61 nodes further on.
            const int a = j * nodes_per_side + i + 1;
            d << j * side + i + 1 << ' ' << a << ' ' << a + 1 << ' ' << a + nodes_per_side + 1 << ' '
              << a + nodes_per_side << " 1 0.1 0 0 1\n";
        }
    return d.str();
}

// A job folder after INPUT: the control file kept to be restored before every SHELL run.
class PlateFolder {
public:
    PlateFolder() : folder_(std::filesystem::temp_directory_path() / "keltrano_shell_bench") {
        std::filesystem::create_directories(folder_);
        settings_.job_folder = settings_.current_folder = folder_;
        settings_.job_name = "job";
        {
            // The inner scope destroys the RecordFile before INPUT is run on the same path.
            auto control = klt::RecordFile::open_sequential(folder_ / "job.008", 8, klt::FileStatus::replace);
            klt::write_work_file_header(control, klt::JobControlRecord{}, klt::ModuleStatusBlock{});
        }
        run([](klt::Job& job) { klt::run_input_module(job); }, input_cards());
        // The bytes are read only after run() has returned and its unit table is gone.
        std::ifstream in(folder_ / "job.008", std::ios::binary);
        control_.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~PlateFolder() { std::filesystem::remove_all(folder_); }

    // Back to the state INPUT left: its control file, empty element files.
    void restore() const {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the module starts.
        std::ofstream(folder_ / "job.008", std::ios::binary | std::ios::trunc)
            .write(control_.data(), std::streamsize(control_.size()));
        std::ofstream(folder_ / "job.001", std::ios::trunc);
        std::ofstream(folder_ / "job.010", std::ios::trunc);
    }

    // Each call builds its own units, reader, listing and status, so only the folder's files and
    // settings_ carry over from one module to the next.
    template <class Module>
    void run(Module module, const std::string& cards) {
        std::ostringstream out, err;
        std::istringstream in;
        klt::HeadlessUi ui(out, err, in, false);
        klt::SharedWords words;
        klt::ModuleStatusBlock status;
        klt::Listing listing(ui, words, status);
        klt::UnitTable units;
        klt::CardReader reader(klt::TextInput::from_text(cards));
        klt::Job job{units, reader, listing, status, words, settings_, ui};
        module(job);
    }

private:
    std::filesystem::path folder_;
    klt::JobSettings settings_;
    std::vector<char> control_;
};

void BM_ShellModulePlate(benchmark::State& state) {
    PlateFolder folder;
    const std::string cards = shell_cards(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // The files are put back outside the timed part; building the job objects and reading the
        // cards happen inside run() and are timed.
        folder.restore();
        state.ResumeTiming();
        folder.run([](klt::Job& job) { klt::run_shell_module(job); }, cards);
    }
    // The rate flag multiplies by the iterations and divides by the time, and kInvert turns the
    // result over. An iteration of 0.36 s over 3600 elements would show 0.0001 s per element.
    state.counters["s/element"] =
        benchmark::Counter(double(side * side), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShellModulePlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

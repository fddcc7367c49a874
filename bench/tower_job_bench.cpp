// The whole tower job in this process: INPUT, TRUSS, SOLVE and STRES over their work files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/modules.hpp"
#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "platform/shared_words.hpp"
#include "tower/tower_deck.hpp"

namespace {

// Times complete runs of the program on a generated deck. The deck and the module table are made
// once before the loop, and the folder is removed after it, so neither is timed.
void bm_tower_job(benchmark::State& state) {
    const klt::bench::TowerSize size{.side = 5, .levels = int(state.range(0))};
    const auto folder = std::filesystem::temp_directory_path() / "keltrano_tower_bench";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the deck is fully on disk
    // before the first run reads it.
    std::ofstream(folder / "tower.dat", std::ios::binary) << klt::bench::tower_deck(size);
    const klt::ModuleTable modules = klt::shipped_modules();
    klt::ProgramEnvironment environment;
    environment.arguments = {",tower.dat,tower"};
    environment.current_folder = folder;
    for (auto _ : state) {
        // Streams, interface and shared words are new in each pass, so no run starts from the
        // state of the one before.
        std::ostringstream out, err;
        std::istringstream in;
        klt::HeadlessUi ui(out, err, in, false);
        klt::SharedWords words;
        const int status = klt::main_program(environment, ui, words, modules);
        if (status != 0) state.SkipWithError("the tower job failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(bm_tower_job)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace

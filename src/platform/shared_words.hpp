// The words the window side and the program thread share: one writer at a time, no lock.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

namespace klt {

// Run options by number (1-based, as documented for users):
//   1 stop request  2 paginated report  3 results form  4 pause at screen page end
//   5 delete work files  6 screen output  7 frame size  8 graphic characters
constexpr int run_option_count = 8;

struct SharedWords {
    // 0 idle, 1 run a job, 2 job dialog, 3 delete-files dialog; negated while served.
    std::atomic<int> main_loop_state{0};
    // While not 0 the screen listing, and with it the job, waits.
    std::atomic<int> listing_paused{0};
    // -1 before a job's first module, 0 report on the null device, 1 report file open.
    std::atomic<int> output_state{-1};
    // While 0 the frame and child window ignore size, minimise, maximise, close and restore.
    std::atomic<int> frame_gate{0};
    std::atomic<int> child_gate{0};
    // -1: closing the frame needs no confirmation.
    std::atomic<int> close_confirmation{0};
    std::array<std::atomic<std::int32_t>, run_option_count> run_options{};

    std::int32_t run_option(int number) const { return run_options[number - 1].load(); }
    void set_run_option(int number, std::int32_t value) { run_options[number - 1].store(value); }
    std::array<std::int32_t, run_option_count> run_option_values() const {
        std::array<std::int32_t, run_option_count> values{};
        for (int i = 0; i < run_option_count; ++i) values[i] = run_options[i].load();
        return values;
    }
};

}  // namespace klt

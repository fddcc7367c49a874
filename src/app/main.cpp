// keltrano: the program thread runs the jobs while this thread waits for it.
#include "app/modules.hpp"
#include "job/program.hpp"
#include "job/usage.hpp"
#include "platform/headless_ui.hpp"
#include "platform/shared_words.hpp"
#ifdef KELTRANO_GUI
#include "app/window_choice.hpp"
#endif

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

// Gathers arguments and folders into the environment, then takes the first path that applies: help
// text, the window, or a run without one. The last path runs the job on its own thread and returns
// its status.
int main(int argc, char** argv) {
    klt::ProgramEnvironment environment;
    environment.arguments.assign(argv + 1, argv + argc);
    if (klt::help_asked(environment.arguments)) {
        std::cout << klt::help_text();
        return 0;
    }
    std::error_code ec;
    // With an error code given, a failure leaves the path empty instead of throwing.
    environment.current_folder = std::filesystem::current_path(ec);
    if (const char* home = std::getenv("HOME")) environment.home = home;

    const klt::ModuleTable modules = klt::shipped_modules();
#ifdef KELTRANO_GUI
    if (klt::window_wanted(environment.arguments) && klt::display_available())
        if (const auto status = klt::run_loaded_window_program(argc, argv, environment, modules)) return *status;
#endif

    klt::SharedWords words;
    klt::HeadlessUi ui = klt::HeadlessUi::standard();
    int status = 0;
    std::thread program([&] { status = klt::main_program(environment, ui, words, modules); });
    // The thread holds references to this function's locals, so the join must come before they go
    // and before status is read.
    program.join();
    return status;
}

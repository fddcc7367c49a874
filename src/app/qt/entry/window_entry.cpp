// The window module's one exported entry, which the program looks up when it needs the window.
#include "app/qt/window_program.hpp"
#include "app/window_choice.hpp"

extern "C" __attribute__((visibility("default"))) int keltrano_run_window_program(
    int* argc, char** argv, const klt::ProgramEnvironment* environment, const klt::ModuleTable* modules) {
    return klt::run_window_program(*argc, argv, *environment, *modules);
}

// The program looks the entry up by the name it shares with this module.
static_assert(sizeof(&keltrano_run_window_program) == sizeof(klt::WindowEntry));

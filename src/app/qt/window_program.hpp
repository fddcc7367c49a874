// The program with its window: Qt on this thread, the program thread beside it.
#pragma once
#include "app/window_choice.hpp"

namespace klt {

// Runs the program thread beside the window until one of them ends the program; returns the exit
// status, or leaves at once when the window ends it while the program thread is busy.
int run_window_program(int& argc, char** argv, const ProgramEnvironment& environment, const ModuleTable& modules);

}  // namespace klt

// The program with its window: Qt on this thread, the program thread beside it.
#pragma once
#include <span>
#include <string>

namespace klt {

class ModuleTable;
struct ProgramEnvironment;

// False for a command-line job that keeps the screen off (neither /S, /T nor /P): such a run is
// served without a window and never opens a display.
bool window_wanted(std::span<const std::string> arguments);

// A display to open: an X or Wayland display, or a Qt platform named outright. Without one even
// a visible run lists on the terminal, as a hidden one does.
bool display_available();

// Runs the program thread beside the window until one of them ends the program; returns the exit
// status, or leaves at once when the window ends it while the program thread is busy.
int run_window_program(int& argc, char** argv, const ProgramEnvironment& environment, const ModuleTable& modules);

}  // namespace klt

// Whether a start needs the window, and the window's code, loaded only when it does.
#pragma once
#include <optional>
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

// Loads the window (keltrano_window.so beside the program) and runs the program with it; returns
// its exit status, or nothing when the window cannot be loaded (the reason is on standard error).
// A command-line job never comes here unless it asks for the screen, so it never loads the GUI
// libraries.
std::optional<int> run_loaded_window_program(int& argc, char** argv, const ProgramEnvironment& environment,
                                             const ModuleTable& modules);

// The entry the window module exports, by this name.
inline constexpr const char* window_entry_name = "keltrano_run_window_program";
using WindowEntry = int (*)(int* argc, char** argv, const ProgramEnvironment* environment, const ModuleTable* modules);

}  // namespace klt

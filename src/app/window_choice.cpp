// Whether a start needs the window, and loading the window module when it does.
#include "app/window_choice.hpp"

#include "job/solver_error.hpp"
#include "job/start_up.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace klt {

bool window_wanted(std::span<const std::string> arguments) {
    if (interactive_start(arguments)) return true;
    try {
        const CommandLine line = parse_command_line(arguments);
        return line.run_options[5] != -1 || line.run_options[3] == 1;  // screen switch, or /P forcing it on
    } catch (const SolverError&) {
        return false;  // reported without a window
    }
}

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::optional<int> run_loaded_window_program(int& argc, char** argv, const ProgramEnvironment& environment,
                                             const ModuleTable& modules) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path module = program.parent_path() / "keltrano_window.so";
    // Kept loaded to the end: the window may end the program from any of its threads.
    void* handle = ec ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ec ? "percorso del programma sconosciuto" : ::dlerror();
        std::cerr << "Finestra non disponibile (" << module.string() << "): " << reason << '\n';
        return std::nullopt;
    }
    const auto entry = reinterpret_cast<WindowEntry>(::dlsym(handle, window_entry_name));
    if (!entry) {
        std::cerr << "Finestra non disponibile (" << module.string() << "): " << ::dlerror() << '\n';
        return std::nullopt;
    }
    return entry(&argc, argv, &environment, &modules);
}

}  // namespace klt

// The program with its window: Qt on this thread, the program thread beside it.
#include "app/qt/window_program.hpp"

#include "app/qt/main_window.hpp"
#include "app/qt/qt_ui.hpp"
#include "job/program.hpp"
#include "job/solver_error.hpp"
#include "platform/shared_words.hpp"

#include <QApplication>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace klt {

namespace {

// Leaves without unwinding the program thread: C streams (the report among them) are flushed
// and every file is closed by the exit.
[[noreturn]] void leave(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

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

int run_window_program(int& argc, char** argv, const ProgramEnvironment& environment, const ModuleTable& modules) {
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // reports print decimal points whatever the desktop's locale

    SharedWords words;
    MainWindow window(words);
    window.set_end_program(leave);
    QtUi ui(window);
    const Dialogs dialogs = ui.dialogs();

    std::atomic<bool> program_ended{false};
    int status = 0;
    std::thread program([&] {
        status = main_program(environment, ui, words, modules, dialogs);
        program_ended = true;
        QMetaObject::invokeMethod(&application, [&] { application.exit(status); }, Qt::QueuedConnection);
    });
    const int window_status = application.exec();
    if (!program_ended) leave(window_status);
    program.join();
    return status;
}

}  // namespace klt

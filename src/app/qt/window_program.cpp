// The program with its window: Qt on this thread, the program thread beside it.
#include "app/qt/window_program.hpp"

#include "app/qt/main_window.hpp"
#include "app/qt/qt_ui.hpp"
#include "job/program.hpp"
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

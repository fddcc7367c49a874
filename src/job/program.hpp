// The program thread: start-up, the main loop, and the one place where a failed job ends.
#pragma once
#include "job/start_up.hpp"

#include <functional>

namespace klt {

struct Job;
class ModuleTable;
struct SharedWords;
class Ui;

// Exit statuses besides 0 (normal end, user stop) and an error code (its own number).
enum ExitStatus : int {
    exit_no_job = 64,      // no job on the command line and no window to choose one in
    exit_stray_line = 65,  // the job ended at a line that is no keyword, comment or command
    exit_fatal = 99,       // a file that cannot be read or written, or a keyword not built in
};

// The job and delete-files dialogs, served when the window asks for them (main loop states 2, 3).
struct Dialogs {
    std::function<void(Job&)> run_parameters;
    std::function<void(Job&)> delete_files;
};

// Runs on the program thread until a command-line job ends, a fatal error ends the program, or
// the window side ends the process; returns the exit status.
int main_program(const ProgramEnvironment& environment, Ui& ui, SharedWords& words, const ModuleTable& modules,
                 const Dialogs& dialogs = {});

}  // namespace klt

// Runs a job: the built program in a child process, or in this process with chosen modules.
#include "support/run_keltrano.hpp"

#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "platform/shared_words.hpp"
#include "support/job_guard.hpp"
#include "support/results_repeat.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace klt::test {

// Starts jobs and gathers exit status, output and folder into a RunResult. run_keltrano calls
// run_keltrano_once, which takes a snapshot of the folder, starts the program through run_program
// and hands both to the guard; a zero status then leads to the repeats. run_in_process calls
// main_program directly, with neither guard nor repeats. Reports are read only when asked for, so
// the folder must still exist then.
std::optional<std::string> RunResult::report(std::string_view file_name) const {
    if (!has_file(file_name)) return std::nullopt;
    return mask_date_time(read_file_text(folder / file_name));
}

bool RunResult::has_file(std::string_view file_name) const { return std::filesystem::exists(folder / file_name); }

std::string mask_date_time(std::string text) {
    static const std::regex date(R"(Data: \d\d\.\d\d\.\d{4})");
    static const std::regex time(R"(Ora: \d\d:\d\d:\d\d)");
    text = std::regex_replace(text, date, "Data: DD.MM.YYYY");
    return std::regex_replace(text, time, "Ora: HH:MM:SS");
}

RunResult run_keltrano_once(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    std::vector<std::string> command{KELTRANO_EXE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Must come before the run: the guard identifies the job by what the folder held at the start
    // and finds changes against it.
    const FolderSnapshot before = snapshot_folder(folder);
    RunResult result = run_program(command, folder);
    guard_job_run(arguments, before, result.status, folder);
    return result;
}

RunResult run_program(const std::vector<std::string>& command, const std::filesystem::path& folder) {
    // The captured streams go to a folder of their own, so they do not show up among the files the
    // job made.
    TempDir capture;
    const auto out_path = capture / "stdout";
    const auto err_path = capture / "stderr";
    // execvp wants writable char pointers. They point into these strings, so the vector must not
    // change once argv is filled.
    std::vector<std::string> argv_text = command;
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    // The child leaves through _exit on failure, so it neither runs the parent's exit handlers nor
    // flushes its copied buffers a second time. Status 127 is the shell's usual value for a
    // command that could not be started.
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    RunResult result;
    // A child ended by a signal has no exit code and gives -1.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.out = read_file_text(out_path);
    result.err = read_file_text(err_path);
    result.folder = folder;
    return result;
}

DeckJob::DeckJob(const std::string& deck, const std::string& deck_file, const std::string& output,
                 const std::string& report_file) {
    // `dir` is the first member, so the folder exists before the deck is written and outlives the
    // other members. A missing report leaves `report` empty.
    write_file_text(dir / deck_file, deck);
    run = run_keltrano({"," + deck_file + "," + output}, dir.path());
    report = run.report(report_file).value_or("");
}

RunResult run_keltrano(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    RunResult result = run_keltrano_once(arguments, folder);
    // The count is not used; a repeat that differs fails the running test by itself.
    if (result.status == 0) repeat_results_phase(arguments, folder);
    return result;
}

RunResult run_in_process(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                         const ModuleTable& modules) {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    RunResult result;
    {
        // The inner block destroys the window side and the shared words before the streams are
        // read. The input stream is empty, so a read meets end of file at once.
        HeadlessUi ui(out, err, in, false);
        SharedWords words;
        ProgramEnvironment environment{arguments, folder, folder};
        result.status = main_program(environment, ui, words, modules);
    }
    result.out = out.str();
    result.err = err.str();
    result.folder = folder;
    return result;
}

}  // namespace klt::test

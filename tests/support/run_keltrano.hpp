// Runs a job: the built program in a child process, or in this process with chosen modules.
#pragma once
#include "job/module_table.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt::test {

struct RunResult {
    int status = 0;
    std::string out;  // standard output: the screen listing
    std::string err;  // standard error: message boxes and notices
    std::filesystem::path folder;

    // A report file of the folder with its dates and times masked; empty when it does not exist.
    std::optional<std::string> report(std::string_view file_name) const;
    bool has_file(std::string_view file_name) const;
};

// "Data: 17.12.2026" and "Ora: 04:58:34" become "Data: DD.MM.YYYY" and "Ora: HH:MM:SS".
std::string mask_date_time(std::string text);

// The built keltrano, started in `folder` with standard input not a terminal. Its exit status and
// the files it made, changed or removed must be those recorded for the same arguments and folder
// contents in tests/jobs/job_checksums.txt (guard_job_run, job_guard.hpp).
RunResult run_keltrano_once(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

// run_keltrano_once; a whole job that ends regularly then has its results phase repeated in a copy
// of the folder, which must print the same pages (repeat_results_phase, results_repeat.hpp), so that
// every job deck of the tests also checks the restart from its work files.
RunResult run_keltrano(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

// A deck written to `deck_file` in a folder of its own and run through run_keltrano as
// ",deck_file,output"; `report` is the text of `report_file` with dates and times masked.
struct DeckJob {
    TempDir dir;
    RunResult run;
    std::string report;

    explicit DeckJob(const std::string& deck, const std::string& deck_file = "job.dat",
                     const std::string& output = "job", const std::string& report_file = "job.OUT");
};

// Any program (found on PATH when the name has no "/"), the same way.
RunResult run_program(const std::vector<std::string>& command, const std::filesystem::path& folder);

// The program thread's work on this thread, with a headless window side and `modules`.
RunResult run_in_process(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                         const ModuleTable& modules);

}  // namespace klt::test

// Start-up: defaults, folders and the job given on the command line.
#pragma once
#include "common/control_file.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace klt {

struct Job;

enum StartUpError : int { start_up_failed = 1 };

constexpr std::size_t argument_limit = 256;
constexpr std::size_t field_limit = 224;

// What the process was started with.
struct ProgramEnvironment {
    std::vector<std::string> arguments;     // without the program name
    std::filesystem::path current_folder;   // job files resolve against it; never changed
    std::filesystem::path home;             // the default base folder is home/KLT83
};

// First argument: "keyword,input path,output name" (only the keyword is upper-cased). Further
// arguments: switches, each a letter after "/" or a run of letters after "-", in any case.
struct CommandLine {
    std::string keyword;
    std::string input_path;
    std::string output_name;
    RunOptions run_options{-1, -1, -1, -1, -1, -1, -1, -1};  // -1: no switch given
    int interface_mode = 0;                                  // 1 /V, 2 /Y, 3 /Z
};

// Error 1 for an argument over 256 characters or a field over 224; never cut.
CommandLine parse_command_line(std::span<const std::string> arguments);

// True when the arguments name no job (none, or all blank): the user starts jobs from the menus.
bool interactive_start(std::span<const std::string> arguments);

// Sets the listing and run defaults and the folders, and prepares the job of the command line
// (batch flag, main loop state 1); error 1 when its folder or name is unusable.
void start_up(const ProgramEnvironment& environment, Job& job);

}  // namespace klt

// Child programs: run one and wait for it, directly or through the shell.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// Both start the child in `folder` with standard input from /dev/null and no descriptor of ours
// but standard output and error; our own buffered output is flushed first. They wait for the
// child and return false only when it could not be started; its exit status is not looked at.

// `program` is found by the PATH rule (a name holding "/" is taken as a path); argv[0] is the
// program as given, then `arguments`.
bool run_program(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& folder);

// /bin/sh -c with `command_line` as its one argument.
bool run_shell_command(std::string_view command_line, const std::filesystem::path& folder);

}  // namespace klt

// The command-line usage: the summary `keltrano -h` prints and the line a run without a job shows.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace klt {

// One line, in the program's language, for a start with neither a job nor a window.
std::string_view usage_line();

// The whole summary: the argument, the switches, the exit statuses.
std::string_view help_text();

// "-h" or "--help" as the first argument; later arguments are switches, where "-h" means /H.
bool help_asked(std::span<const std::string> arguments);

}  // namespace klt

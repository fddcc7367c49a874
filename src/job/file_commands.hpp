// File commands between module blocks (rename, delete, folders, job folder and name, programs)
// and the DOS block of system commands.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace klt {

struct Job;
class ModuleTable;

enum FileCommandError : int { dos_block_unended = 6, file_command_failed = 78 };

// Entries of the file command table past the two comments.
enum FileCommand : int {
    renfile = 3, delfile, makedir, deldir, chngdir, wrkdir, wrknam, runfile, cmd_command,
};

constexpr std::size_t command_line_columns = 127;

// The first two quoted arguments of a line: quotes 1 and 2 enclose the first, quotes 3 and 4
// the second. An empty pair or an unclosed one gives no argument.
std::array<std::optional<std::string>, 2> quoted_arguments(std::string_view line);

// The text a CMD line runs: after the keyword's three columns of the left-adjusted line,
// without leading or trailing blanks.
std::string cmd_text(std::string_view line);

// Carries out file command `entry` (3..11) of the 127-column line `raw_line` just read; echoes it
// first. A failure ends the program with error 78.
void run_file_command(Job& job, int entry, std::string_view raw_line);

// Runs the lines after a "DOS" line up to a blank line; error 6 at the end of the input first.
void run_dos_block(Job& job);

// Deletes <job name>.0* of the current folder, never the job's input file or report.
void delete_job_work_files(Job& job);

// Registers both with the command reader.
void add_file_commands(ModuleTable& modules);

}  // namespace klt

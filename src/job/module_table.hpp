// The analysis modules by command type, and the file commands, filled in at start-up.
#pragma once
#include <array>
#include <functional>
#include <string_view>

namespace klt {

struct Job;

// The command type is the 1-based slot of a keyword here; slots 9 to 11 have none.
constexpr std::array<std::string_view, 14> module_keywords{
    "INPUT", "BOUND", "TRUSS", "BEAM", "PLANE", "SHELL", "SOLID", "BEAMX", "", "", "", "SOLVE", "EIGEN", "STRES"};

enum CommandType : int {
    end_of_job = 0,
    input_command = 1, bound_command, truss_command, beam_command, plane_command, shell_command,
    solid_command, beamx_command,
    solve_command = 12, eigen_command, stres_command,
};

// 1-based slot of the keyword (exact, case-sensitive), 0 when none.
int command_type_of(std::string_view keyword);

// Entries of the file command table: 1 "!" and 2 "/" are comments.
constexpr std::array<std::string_view, 11> file_command_keywords{
    "!", "/", "RENFILE", "DELFILE", "MAKEDIR", "DELDIR", "CHNGDIR", "WRKDIR", "WRKNAM", "RUNFILE", "CMD"};

using ModuleEntry = std::function<void(Job&)>;
// entry 3..11 of the file command table and the raw input line as read.
using FileCommandEntry = std::function<void(Job&, int entry, std::string_view raw_line)>;
// Runs the lines after a "DOS" line, reading them from the job's input.
using DosBlockEntry = std::function<void(Job&)>;

class ModuleTable {
public:
    void add(int command_type, ModuleEntry entry);
    void set_file_commands(FileCommandEntry entry) { file_commands_ = std::move(entry); }
    void set_dos_block(DosBlockEntry entry) { dos_block_ = std::move(entry); }

    bool has(int command_type) const;
    // Runs the module; one not built in ends the program with FatalJobError naming its keyword.
    void run(int command_type, Job& job) const;
    void run_file_command(Job& job, int entry, std::string_view raw_line) const;
    void run_dos_block(Job& job) const;

private:
    std::array<ModuleEntry, module_keywords.size()> modules_{};
    FileCommandEntry file_commands_;
    DosBlockEntry dos_block_;
};

}  // namespace klt

// File commands between module blocks (rename, delete, folders, job folder and name, programs)
// and the DOS block of system commands.
#include "job/file_commands.hpp"

#include "common/utilities.hpp"
#include "job/card_reader.hpp"
#include "job/command_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "job/solver_error.hpp"
#include "platform/file_deletion.hpp"
#include "platform/folder_operations.hpp"
#include "platform/process.hpp"

#include <algorithm>
#include <vector>

namespace klt {

namespace {

// A longer WRKNAM argument is cut to this many columns, not refused.
constexpr std::size_t job_name_columns = 32;

// Command names a DOS block line carries out itself when they begin in column 1.
constexpr std::array<std::pair<std::string_view, FileCommand>, 8> dos_block_commands{{
    {"RENFILE", renfile}, {"DELFILE", delfile}, {"MAKEDIR", makedir}, {"DELDIR", deldir},
    {"CHNGDIR", chngdir}, {"WRKDIR", wrkdir}, {"WRKNAM", wrknam}, {"RUNFILE", runfile},
}};

// The file command a DOS block line names from column 1, or 0: a line for the shell.
int dos_block_command(std::string_view line) {
    // Only the start of the line is compared and the match is case-sensitive: a leading blank or
    // lower case sends the line to the shell. No name here begins another, so the table order does
    // not matter.
    for (const auto& [name, command] : dos_block_commands)
        if (line.starts_with(name)) return command;
    return 0;
}

// Callers use an optional's value right after a failed test has called this, so it must not
// return.
[[noreturn]] void fail() { report_solver_error(file_command_failed); }

// Blanks past column 127 lose nothing when cut: a 200-column line counts only if a non-blank
// stands in columns 128 to 200.
bool has_text_past_line_end(std::string_view whole_line) {
    return whole_line.size() > command_line_columns &&
           whole_line.find_first_not_of(' ', command_line_columns) != std::string_view::npos;
}

// A command cut at column 127 could name another path or program: refuse it before it runs.
void check_not_cut(std::string_view whole_line) {
    if (has_text_past_line_end(whole_line)) fail();
}

// The line the command reader has just read, before its cut at column 127.
std::string_view uncut_line(Job& job, std::string_view raw_line) {
    // The input's index already stands past the line just read, hence the step back by one. The
    // prefix test confirms that this is the line the caller holds; otherwise raw_line itself is
    // checked.
    TextInput& input = job.cards.input();
    if (input.line_index() == 0) return raw_line;
    const std::string_view whole = input.line(input.line_index() - 1);
    return whole.starts_with(raw_line.substr(0, command_line_columns)) ? whole : raw_line;
}

// `which` is 0 or 1, the index into the pair from quoted_arguments.
std::string required_argument(std::string_view line, std::size_t which) {
    auto arguments = quoted_arguments(line);
    if (!arguments[which]) fail();
    return std::move(*arguments[which]);
}

// Only the space separates words, and runs of them give no empty word: "a  b c" gives three.
// Quotes have no meaning here, so a single word cannot contain a space.
std::vector<std::string> split_at_blanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Either file may be absent and is then left out. The list is taken anew for each deletion, so it
// reflects what is open at that moment.
std::vector<FileIdentity> job_open_files(const Job& job) {
    std::vector<FileIdentity> kept;
    if (auto input = job.units.guarded()) kept.push_back(*input);
    if (auto report = job.listing.report_identity()) kept.push_back(*report);
    return kept;
}

// The last path component is the mask and the rest is the folder. A path that ends in a separator
// has no mask, and nothing is deleted.
void delete_files_by_mask(Job& job, std::string_view mask_text) {
    const std::filesystem::path mask_path = job.path_of(mask_text);
    const std::string pattern = mask_path.filename().string();
    if (pattern.empty()) return;
    const auto kept = job_open_files(job);
    delete_matching_files(mask_path.parent_path(), NameMask(pattern), kept);
}

// Call this before the job name or current folder changes: the deletion builds its mask and folder
// from both settings.
void delete_work_files_if_asked(Job& job) {
    if (job.run_option(5) == 1) delete_job_work_files(job);
}

// The settings change only after the folder proved enterable, so a failure leaves both as they
// were.
void change_folder(Job& job, std::string_view folder, bool job_folder_too) {
    const std::filesystem::path entered = enterable_folder(job.path_of(folder));
    if (entered.empty()) fail();
    job.settings.current_folder = entered;
    if (job_folder_too) job.settings.job_folder = entered;
}

// The second argument is optional. The program name is passed on as written, not through path_of
// as the file and folder arguments are.
void run_with_arguments(Job& job, std::string_view line) {
    auto arguments = quoted_arguments(line);
    if (!arguments[0]) fail();
    const std::vector<std::string> words = arguments[1] ? split_at_blanks(*arguments[1]) : std::vector<std::string>{};
    if (!run_program(*arguments[0], words, job.settings.current_folder)) fail();
}

void run_system_command(Job& job, std::string_view text) {
    if (!run_shell_command(text, job.settings.current_folder)) fail();
}

void carry_out(Job& job, int entry, std::string_view line) {
    switch (entry) {
    case renfile: {
        const auto arguments = quoted_arguments(line);
        if (!arguments[0] || !arguments[1]) fail();
        if (!rename_no_replace(job.path_of(*arguments[0]), job.path_of(*arguments[1]))) fail();
        return;
    }
    case delfile: delete_files_by_mask(job, required_argument(line, 0)); return;
    case makedir:
        if (!make_folder(job.path_of(required_argument(line, 0)))) fail();
        return;
    case deldir:
        if (!remove_empty_folder(job.path_of(required_argument(line, 0)))) fail();
        return;
    case chngdir: change_folder(job, required_argument(line, 0), false); return;
    case wrkdir: {
        // Read first, so that a missing argument fails before any work file is deleted.
        const std::string folder = required_argument(line, 0);
        delete_work_files_if_asked(job);
        change_folder(job, folder, true);
        return;
    }
    case wrknam: {
        const std::string name = required_argument(line, 0);
        delete_work_files_if_asked(job);
        // The cut comes before the trim, so blanks left at the end of the 32 columns go too. An
        // argument of blanks only, which quoted_arguments accepts, ends up empty and fails below.
        const std::string_view new_name = trim_right(std::string_view(name).substr(0, job_name_columns));
        if (new_name.empty()) fail();
        job.settings.job_name = new_name;
        return;
    }
    case runfile: run_with_arguments(job, line); return;
    case cmd_command: run_system_command(job, cmd_text(line)); return;
    default: return;  // the comments: echoed only
    }
}

}  // namespace

std::array<std::optional<std::string>, 2> quoted_arguments(std::string_view line) {
    std::array<std::optional<std::string>, 2> arguments;
    std::size_t from = 0;
    for (auto& argument : arguments) {
        const std::size_t open = line.find('"', from);
        if (open == std::string_view::npos) break;
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) break;
        // An empty pair still uses up its place: with "" "b" the first argument stays unset and
        // the second is b.
        if (close > open + 1) argument = std::string(line.substr(open + 1, close - open - 1));
        from = close + 1;
    }
    return arguments;
}

std::string cmd_text(std::string_view line) {
    line = line.substr(0, command_line_columns);
    const std::size_t first = line.find_first_not_of(' ');
    // Nothing follows the three keyword columns. Otherwise, "  CMD dir /w " has first = 2 and
    // yields "dir /w".
    if (first == std::string_view::npos || line.size() - first <= 3) return {};
    std::string_view text = line.substr(first + 3);
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(trim_right(text.substr(start)));
}

void run_file_command(Job& job, int entry, std::string_view raw_line) {
    // Echoed before any check, so the listing shows the line even when the command is refused or
    // fails.
    echo_input_line(job, raw_line);
    if (entry < renfile || entry > cmd_command) return;
    check_not_cut(uncut_line(job, raw_line));
    carry_out(job, entry, raw_line.substr(0, command_line_columns));
}

void run_dos_block(Job& job) {
    job.listing.page_check(0);
    job.listing.list_line("SEZIONE COMANDI DI SISTEMA", 0, style_blue);
    job.listing.list_line("", 1, 0);
    std::string whole;
    for (;;) {
        if (!job.cards.input().next_line(whole)) report_solver_error(dos_block_unended);
        const std::string_view line = std::string_view(whole).substr(0, command_line_columns);
        // A line blank up to column 127 with text beyond it does not end the block; check_not_cut
        // refuses it below.
        if (trim_right(line).empty() && !has_text_past_line_end(whole)) break;
        echo_input_line(job, line);
        // Skipped before the length check, so a comment may run past column 127.
        if (line.starts_with('!') || line.starts_with('/')) continue;
        check_not_cut(whole);
        if (const int entry = dos_block_command(line); entry != 0) carry_out(job, entry, line);
        else run_system_command(job, trim_right(line));
    }
    job.listing.page_check(0);
}

void delete_job_work_files(Job& job) {
    const std::string name(trim_right(job.settings.job_name));
    // Without a name the mask would be only the suffix, tied to no job.
    if (name.empty()) return;
    const auto kept = job_open_files(job);
    delete_matching_files(job.settings.current_folder, NameMask(name, ".0*"), kept);
}

void add_file_commands(ModuleTable& modules) {
    modules.set_file_commands(&run_file_command);
    modules.set_dos_block(&run_dos_block);
}

}  // namespace klt

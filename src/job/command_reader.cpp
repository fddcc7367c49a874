// The command reader: walks the input file from one module keyword to the next.
#include "job/command_reader.hpp"

#include "common/control_file.hpp"
#include "common/utilities.hpp"
#include "job/banner.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/job_loop.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "job/solver_error.hpp"
#include "platform/io_error.hpp"
#include "platform/text_input.hpp"
#include "platform/ui.hpp"

#include <array>
#include <string>

namespace klt {

namespace {

enum CommandReaderError : int { input_not_opened = 2, start_keyword_not_found = 3 };

constexpr std::size_t line_columns = 127;     // an input line is read as 127 columns
constexpr std::size_t keyword_columns = 32;
constexpr long start_search_limit = 1'000'000;

constexpr std::array<std::string_view, 15> device_names{
    "CON", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4", "AUX", "LINE", "USER", "ERR", ""};

// Reads past the card buffer: the line goes straight from the input into the caller's string, so
// CardReader::line() and buffer() still hold the last card.
bool next_line(Job& job, std::string& line) {
    if (!job.cards.input().next_line(line)) return false;
    if (line.size() > line_columns) line.resize(line_columns);
    return true;
}

}  // namespace

// The 32 columns count from the first non-blank, so an indented keyword is still found, and words
// after it within that width stay in the result. A blank line gives an empty string.
std::string keyword_of(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(trim_right(line.substr(first, keyword_columns)));
}

namespace {

void open_input(Job& job) {
    const auto path = job.path_of(job.settings.input_name);
    try {
        job.cards = CardReader(TextInput::open(path));
    } catch (const IoError&) {
        report_solver_error(input_not_opened);
    }
    job.units.guard(file_identity(path));
}

// The line whose first 32 columns, as they stand, equal the start keyword.
std::string find_start_keyword(Job& job) {
    const std::string wanted = fixed_field(job.settings.keyword, keyword_columns);
    std::string line;
    // The limit is tested before the read, so no line is taken beyond it. On a match the input
    // stands just after the keyword line, where the module's own cards begin.
    for (long count = 0; count < start_search_limit && next_line(job, line); ++count)
        if (fixed_field(line, keyword_columns) == wanted) return std::string(trim_right(wanted));
    report_solver_error(start_keyword_not_found);
}

int end_path(Job& job) {
    job.cards = CardReader{};
    end_job(job);
    // open_listing sets state 1 only once a report is open; with output to NUL (0), or when the
    // job ends before a module starts (-1), there is none to close.
    if (job.shared.output_state == 1) job.listing.close_report();
    job.ui.set_frame_title("KLT32");
    return end_of_job;
}

// A line that is no keyword, comment or command still ends the job, but not silently.
void warn_unrecognised(Job& job, std::string_view keyword) {
    const std::string warning = "ATTENZIONE! Parola Chiave non Riconosciuta: \"" + std::string(keyword) + "\"";
    job.listing.list_line("", 1, 0);
    job.listing.list_line(warning, 0, style_red);
    if (job.shared.output_state != 1) job.ui.notice(warning);
    job.settings.stray_line = true;
}

// The file is replaced, given its header and closed again at once. The header is written from
// job.status, so start_module blanks the title before calling this.
void create_job_control_file(Job& job) {
    RecordFile& file = job.units.open_sequential(job_control_unit, job.job_control_file(), FileStatus::replace);
    write_work_file_header(file, job.settings.control_record(job.shared), job.status);
    job.units.close(job_control_unit);
}

void open_listing(Job& job) {
    std::string& name = job.settings.output_name;
    if (is_device_name(name)) name = "NUL";
    if (trim_right(name) == "NUL") {
        job.shared.output_state = 0;
        return;
    }
    const auto path = job.path_of(name);
    // File identities are compared, not names, so two spellings of one path are caught, and this
    // comes before the report is opened. If the input's identity cannot be had, the test is
    // skipped.
    if (auto input = file_identity(job.path_of(job.settings.input_name)); input && file_identity(path) == input)
        throw IoError(path.string(), listing_unit, "apertura", "e' il file di input del lavoro");
    job.listing.open_report(path);
    job.shared.output_state = 1;
}

int start_module(Job& job, int command_type) {
    job.status.title.assign(72, ' ');
    job.listing.start_module();
    if (command_type == input_command) create_job_control_file(job);
    // State -1 marks the first module of a job: only then are the listing opened and the banner
    // printed. Later modules just get a page check.
    if (job.shared.output_state != -1) {
        job.listing.page_check(0);
        return command_type;
    }
    open_listing(job);
    print_banner(job);
    return command_type;
}

}  // namespace

// Whole names are compared, case included: "COM1" matches, "COM1.TXT" and "com1" do not.
bool is_device_name(std::string_view name) {
    for (std::string_view device : device_names)
        if (trim_right(name) == device) return true;
    return false;
}

void echo_input_line(Job& job, std::string_view raw_line) {
    job.listing.list_line(trim_right(raw_line), 0, style_black);
}

// Returns the type of the module to run, or end_of_job. The first call for a job opens the input;
// later ones go on from wherever the input stands in job.cards.
int read_next_command(Job& job, const ModuleTable& modules) {
    job.ui.set_status_text("Keltrano");
    std::string& keyword = job.settings.keyword;
    if (job.shared.output_state == -1) {
        job.settings.stray_line = false;
        open_input(job);
        if (!trim_right(keyword).empty()) {
            keyword = find_start_keyword(job);
            const int type = command_type_of(keyword);
            if (type == 0) {
                warn_unrecognised(job, keyword);
                return end_path(job);
            }
            return start_module(job, type);
        }
    } else if (job.run_option(1) > 0) {
        // Past the first module, a positive run option 1 ends the job without reading another
        // line.
        return end_path(job);
    }

    std::string line;
    while (next_line(job, line)) {
        keyword = keyword_of(line);
        if (keyword == "END") return end_path(job);
        if (keyword == "DOS") {
            modules.run_dos_block(job);
            continue;
        }
        // A blank line is looked up as if its keyword were "!", so both take the same path.
        const std::string_view command = keyword.empty() ? std::string_view("!") : std::string_view(keyword);
        int entry = 0;
        // Entries match as prefixes and the first hit wins, so table order matters where one entry
        // begins another. The result is 1-based; 0 means no match.
        for (std::size_t i = 0; i < file_command_keywords.size() && entry == 0; ++i)
            if (command.starts_with(file_command_keywords[i])) entry = static_cast<int>(i) + 1;
        if (entry == 1 || entry == 2) {
            echo_input_line(job, line);
            continue;
        }
        if (entry != 0) {
            modules.run_file_command(job, entry, line);
            continue;
        }
        // Reached only when no file command matched, so a module keyword beginning with one of
        // those entries would never get here.
        const int type = command_type_of(keyword);
        if (type == 0) {
            warn_unrecognised(job, keyword);
            return end_path(job);
        }
        return start_module(job, type);
    }
    // Input that runs out without an END line ends the job the same way, with no warning.
    return end_path(job);
}

}  // namespace klt

// Start-up: defaults, folders and the job given on the command line.
#include "job/start_up.hpp"

#include "common/utilities.hpp"
#include "job/job.hpp"
#include "job/solver_error.hpp"
#include "platform/ui.hpp"

#include <string_view>

namespace klt {

namespace {

// First and second switch of each run option, in option order.
constexpr std::string_view first_switches = "ACHORSXL";
// Read by position against first_switches: index 3 pairs O with P. Each letter must occur once
// across both strings and differ from V, Y and Z, since the parser searches one pool of letters
// for all of them.
constexpr std::string_view second_switches = "EFNPDTWG";
// In switch terms these are /A /F /N /P /R /T /W /G.
constexpr RunOptions interactive_defaults{0, 1, 1, 1, 0, 1, 1, 1};

std::string_view check_length(std::string_view text, std::size_t limit) {
    // A text of exactly the limit passes; one character more raises error 1.
    if (text.size() > limit) report_solver_error(start_up_failed);
    return text;
}

// Fields up to the next comma; the last one runs to the end; a missing one is blank.
void split_fields(std::string_view argument, CommandLine& line) {
    std::string* fields[] = {&line.keyword, &line.input_path, &line.output_name};
    std::size_t at = 0;
    for (std::string* field : fields) {
        // A field that ran to the end leaves at one past the size, which stops the loop. With
        // "SOLVE,dir/a.dat" the comma at 5 ends the keyword, the path runs to 15, at becomes 16
        // and the output name stays blank.
        if (at > argument.size()) break;
        const std::size_t comma = argument.find(',', at);
        const std::size_t end = comma == std::string_view::npos ? argument.size() : comma;
        *field = check_length(argument.substr(at, end - at), field_limit);
        at = end + 1;
    }
    line.keyword = to_upper(line.keyword);
}

void apply_switches(std::string_view argument, std::string& letters) {
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '/') {
            // A slash takes exactly one letter, so "/TP" yields T alone, while "-TP" below yields
            // both.
            if (i + 1 < argument.size()) letters += argument[++i];
        } else if (argument[i] == '-') {
            // The run stops before a blank, "/" or "-", so the outer loop sees that character and
            // "-T/P" still gives T and P.
            while (i + 1 < argument.size() && argument[i + 1] != ' ' && argument[i + 1] != '/' && argument[i + 1] != '-')
                letters += argument[++i];
        }
    }
}

// Folder and base name of a path split at its last "/", the name then at its last ".".
struct PathParts {
    std::string folder, name, extension;
};

PathParts split_path(std::string_view path) {
    PathParts parts;
    const std::size_t slash = path.rfind('/');
    std::string_view file = path;
    if (slash != std::string_view::npos) {
        parts.folder = path.substr(0, slash + 1);
        file = path.substr(slash + 1);
    }
    // The dot is sought after the last slash, so a dot in a folder name is ignored.
    // "run.1/a.b.dat" gives "run.1/", "a.b" and ".dat"; without a dot the whole file part is the
    // name.
    const std::size_t dot = file.rfind('.');
    parts.name = file.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = file.substr(dot);
    return parts;
}

bool usable_folder(const std::filesystem::path& folder) {
    // The error_code overload makes a missing or unreadable folder answer false instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

void start_interactive(const ProgramEnvironment& environment, Job& job) {
    JobSettings& s = job.settings;
    s.base_folder = environment.home / "KLT83";
    // An empty home is tested on its own because the joined path would then be the relative
    // "KLT83", which might exist by chance.
    if (environment.home.empty() || !usable_folder(s.base_folder)) {
        if (environment.current_folder.empty()) report_solver_error(start_up_failed);
        s.base_folder = environment.current_folder;
    }
    // Copied only after the fallback above has settled the base folder.
    s.job_folder = s.current_folder = s.base_folder;
    job.ui.set_menu_state(MenuItem::open, MenuState::enabled);
    for (int i = 0; i < run_option_count; ++i) job.shared.run_options[i] = interactive_defaults[i];
    s.batch = false;
    s.start_up_table[4] = 0;
}

void start_batch(const ProgramEnvironment& environment, Job& job) {
    JobSettings& s = job.settings;
    SharedWords& w = job.shared;
    s.batch = true;
    // State 1 is what serve() waits for, so the job starts on its first pass; an error raised
    // further down ends the program before that.
    w.main_loop_state = 1;

    const CommandLine line = parse_command_line(environment.arguments);
    s.keyword = line.keyword;
    for (int i = 0; i < run_option_count; ++i) w.run_options[i] = line.run_options[i];
    s.start_up_table[4] = line.interface_mode;
    if (w.run_option(8) == -1) w.set_run_option(8, 1);
    // /P needs the listing on screen to pause it, so it turns option 6 on even against /S. This
    // must come before close_confirmation copies option 6.
    if (w.run_option(4) == 1) w.set_run_option(6, 1);
    w.close_confirmation = w.run_option(6);
    w.output_state = -1;

    const PathParts path = split_path(line.input_path);
    // Joining with an absolute folder drops the current folder, so both relative and absolute
    // input paths work.
    s.job_folder = path.folder.empty() ? environment.current_folder : environment.current_folder / path.folder;
    s.job_name = path.name;
    s.input_extension = path.extension;
    if (!usable_folder(s.job_folder)) report_solver_error(start_up_failed);
    s.current_folder = s.job_folder;
    // Catches paths such as "dir/" or "dir/.dat", whose name part is empty.
    if (trim_right(s.job_name).empty()) report_solver_error(start_up_failed);

    const int mode = line.interface_mode;
    // Modes 1 and 2 keep the typed name. Otherwise a non-blank name only asks for a report:
    // "model.dat" with "x" writes "model.OUT".
    if (mode == 1 || mode == 2 || trim_right(line.output_name).empty()) s.output_name = line.output_name;
    else s.output_name = s.job_name + ".OUT";
    // Uses the extension as typed: the ".DAT" default has been replaced, even by an empty one.
    s.input_name = s.job_name + s.input_extension;
    job.ui.set_frame_title(s.job_name);
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
    CommandLine line;
    if (arguments.empty()) return line;
    // Lengths are measured without trailing blanks, and every argument is checked before the first
    // is split.
    for (const std::string& argument : arguments) check_length(trim_right(argument), argument_limit);
    split_fields(trim_right(arguments[0]), line);

    std::string letters;
    for (std::size_t i = 1; i < arguments.size(); ++i) apply_switches(arguments[i], letters);
    letters = to_upper(letters);
    // The first switch of a pair sets 0, the second 1; the second wins whatever the order.
    for (int option = 0; option < run_option_count; ++option) {
        // With neither letter present the option keeps -1, which start_batch can tell from an
        // explicit 0.
        if (letters.find(first_switches[option]) != std::string::npos) line.run_options[option] = 0;
        if (letters.find(second_switches[option]) != std::string::npos) line.run_options[option] = 1;
    }
    // Of several mode letters the last test wins, so /V with /Z gives mode 3.
    if (letters.find('V') != std::string::npos) line.interface_mode = 1;
    if (letters.find('Y') != std::string::npos) line.interface_mode = 2;
    if (letters.find('Z') != std::string::npos) line.interface_mode = 3;
    return line;
}

bool interactive_start(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments)
        if (!trim_right(argument).empty()) return false;
    // Blank arguments count as none, but a blank first one followed by "/T" goes to the batch path
    // and fails there with error 1 for lack of a job name.
    return true;
}

void start_up(const ProgramEnvironment& environment, Job& job) {
    job.settings.start_up_table.fill(0);
    job.settings.base_folder = job.settings.job_folder = environment.home / "KLT83";
    job.settings.input_extension = ".DAT";
    job.settings.job_name.clear();
    job.ui.set_status_text("Keltrano");
    if (interactive_start(environment.arguments)) start_interactive(environment, job);
    else start_batch(environment, job);

    // Tested after both branches because each of them sets the run options.
    if (job.run_option(6) == 0) {
        job.ui.set_menu_state(MenuItem::pause, MenuState::grayed);
    } else {
        job.ui.set_menu_state(MenuItem::pause, MenuState::enabled);
        job.ui.set_menu_state(MenuItem::screen_output, MenuState::checked);
    }
}

}  // namespace klt

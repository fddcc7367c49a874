// The command-line usage: the summary `keltrano -h` prints and the line a run without a job shows.
#include "job/usage.hpp"

namespace klt {

// The view points at a string literal, so it stays valid for the whole run and callers need not
// copy it. serve() shows it as a notice before returning exit_no_job.
std::string_view usage_line() { return "uso: keltrano \"[parola chiave],percorso input,[nome output]\" [/opzioni]"; }

// The text repeats by hand what parse_command_line accepts and what ExitStatus defines, so a new
// switch, default or status has to be entered here as well.
std::string_view help_text() {
    // A raw literal: its spaces and line breaks reach the user as they stand. The text starts
    // right after the parenthesis to avoid a blank first line, and a closing parenthesis followed
    // by a double quote inside it would end the literal.
    return R"(usage: keltrano "[keyword],input path,[output name]" [switches...]
       keltrano -h | --help
Without arguments keltrano opens its window.

The first argument holds three fields separated by commas (letters are taken as upper case):
  keyword      empty: run the whole input file; else start at the first line holding exactly
               that keyword (STRES repeats the results phase from the work files)
  input path   the job file; the job name is its file name without the extension, and every
               file of the job sits in its folder: <job>.OUT (report), <job>.RST (results),
               <job>.001 .. <job>.010 (work files)
  output name  not empty: write the report <job>.OUT; empty: no report

Switches follow in further arguments (/T/P, -TP and -T -P are the same; lower case counts;
when both letters of a pair are given the second wins):
  /A  /E   no stop            | only the first module runs
  /C  /F   two blank lines    | a form feed between report pages (default: form feed)
  /H  /N   results file text  | results file binary (default: no results file)
  /O  /P   no screen pause    | pause at each screen page, listing on screen
  /R  /D   keep work files    | delete <job>.0* at the end (default: keep)
  /S  /T   no screen listing  | listing on standard output (default: hidden run)
  /X  /W   window minimised   | window maximised
  /L  /G   plain screen text  | fonts and colours (default)
  /V /Y /Z interface modes 1, 2, 3: with /V or /Y the output name is the report's own name
           and the results file is KLTTAPE6

Exit status: 0 the job ended or was stopped by the user; 1-255 the job stopped with that error
code (52: a result that is not a finite number); 64 no job and no window; 65 the job ended at a
line that is no keyword, comment or command (a misspelt keyword); 99 a file that could not be
read or written, or a keyword or command not built in.
)";
}

bool help_asked(std::span<const std::string> arguments) {
    // The empty test must come first, as front() on an empty span is undefined. The comparison is
    // exact, so "-H" does not ask for help.
    return !arguments.empty() && (arguments.front() == "-h" || arguments.front() == "--help");
}

}  // namespace klt

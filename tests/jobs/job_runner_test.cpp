// Whole jobs through the runner: keywords, end of job, report pages, job control file, exit status.
#include "common/control_file.hpp"
#include "job/banner.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "job/solver_error.hpp"
#include "job/user_stop.hpp"
#include "platform/record_file.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace klt {
namespace {

using test::read_file_bytes;
using test::read_file_text;
using test::run_in_process;
using test::run_keltrano;
using test::TempDir;
using test::write_file_text;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Both closing lines go with exit status 0 in these tests, so a test has to look at the text to
// tell a regular end from a user stop.
constexpr std::string_view regular_end = "Esecuzione Terminata Regolarmente";
constexpr std::string_view user_stop = "Esecuzione Interrotta dall'Utente";

// Date and time are fixed placeholders, as in the reports these tests compare with, so the result
// does not depend on the clock. The page number fills four columns.
std::string heading(int page) {
    char text[96];
    std::snprintf(text, sizeof text, "Keltrano Rel. 8.3G         Data: DD.MM.YYYY     Ora: HH:MM:SS     Pag.%4d", page);
    return text;
}

// Page 1 of an INPUT job: heading, blank lines, banner, eight blank lines.
std::string report_banner_page() {
    // The first newline ends the heading and the other three are blank lines, which makes the four
    // heading lines that each page starts with.
    std::string text = heading(1) + "\n\n\n\n";
    for (std::string_view line : banner_lines) text += std::string(line) + "\n";
    text += "\n\n" + std::string(banner_release_line) + "\n" + std::string(8, '\n');
    return text;
}

// The search resumes one character after each match, so overlapping matches would all be counted.
int count_of(std::string_view text, std::string_view what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Modules that only list a line, so the runner can be watched without the real ones.
struct Stubs {
    // Keywords of the modules in the order they ran, added up over all runs that share this
    // object.
    std::vector<std::string> calls;
    // The modules keep a pointer to this object, so it must outlive the table and every job run
    // with it.
    ModuleTable table() {
        ModuleTable t;
        for (int type : {input_command, solve_command, stres_command}) {
            t.add(type, [this, type](Job& job) {
                // Command numbers start at 1 and the keyword array at 0, hence type - 1.
                calls.emplace_back(module_keywords[type - 1]);
                job.listing.list_line("MODULO " + std::string(module_keywords[type - 1]), 0, 0);
            });
        }
        return t;
    }
};

// ---- The shipped program, as a user runs it.

TEST(JobRunner, JobsWithoutModulesEndRegularlyWithoutReport) {
    struct Case { const char* deck; const char* screen_line; };
    // The second deck has no END: comments and a blank line up to the end of the file also make a
    // regular end. The empty screen_line of the first case matches any output.
    const Case cases[] = {{"END\n", ""}, {"! first\n  / second\n\n", "! first"}};
    for (const Case& c : cases) {
        TempDir dir;
        write_file_text(dir / "job.dat", c.deck);
        auto run = run_keltrano({",job.dat,job", "/T"}, dir.path());
        EXPECT_EQ(run.status, 0) << c.deck;
        EXPECT_THAT(run.out, HasSubstr(std::string(regular_end)));
        EXPECT_THAT(run.out, HasSubstr(c.screen_line));
        // Neither the report nor the job control file is created until a module is called.
        EXPECT_FALSE(run.has_file("job.OUT"));
        EXPECT_FALSE(run.has_file("job.008"));
    }
}

// The rest of the file never ran: the job ends as at END, but scripts see status 65.
TEST(JobRunner, UnrecognisedFirstKeywordWarnsAndExitsWith65) {
    // Keywords in the deck are matched whole and in upper case: "input" has the wrong case, while
    // INPUTX and ENDING merely begin with a keyword.
    for (const char* keyword : {"input", "INPUTX", "ENDING"}) {
        TempDir dir;
        write_file_text(dir / "job.dat", std::string(keyword) + "\nEND\n");
        // "-T" is taken like "/T", so the warning can be looked for on the screen as well as on
        // the error stream.
        auto run = run_keltrano({",job.dat,job", "-T"}, dir.path());
        EXPECT_EQ(run.status, 65);
        const std::string warning = "ATTENZIONE! Parola Chiave non Riconosciuta: \"" + std::string(keyword) + "\"";
        EXPECT_THAT(run.err, HasSubstr(warning));
        EXPECT_THAT(run.out, HasSubstr(warning));
        EXPECT_THAT(run.out, HasSubstr(std::string(regular_end)));
        EXPECT_FALSE(run.has_file("job.OUT"));
    }
}

TEST(JobRunner, MisspeltKeywordAfterAModuleExitsWith65AndKeepsTheReport) {
    std::string deck = read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / "beam_cantilever.dat");
    // If the example had no SOLVE line, find would return npos and replace would throw, so the
    // test cannot pass on an unchanged deck.
    deck.replace(deck.find("SOLVE\n"), 6, "SOVLE\n");
    TempDir dir;
    write_file_text(dir / "job.dat", deck);
    auto run = run_keltrano({",job.dat,job"}, dir.path());
    EXPECT_EQ(run.status, 65);
    EXPECT_THAT(*run.report("job.OUT"), EndsWith("\nATTENZIONE! Parola Chiave non Riconosciuta: \"SOVLE\"\n\n" +
                                                 std::string(regular_end) + "\n\f\n\n"));
    // A start keyword that names no module ends the same way.
    auto start = run_keltrano({"SOVLE,job.dat,job"}, dir.path());
    EXPECT_EQ(start.status, 65);
}

TEST(JobRunner, StartFailuresEndWithTheirErrorCode) {
    struct Case { std::vector<std::string> arguments; int code; };
    // Code 2 is an input file that is not there, code 3 a start keyword with no such line in the
    // deck, code 1 an unusable name. The last name has 229 characters and no file either, yet
    // gives 1 and not 2: the name is judged before the file is looked for.
    const Case cases[] = {
        {{",missing.dat,job"}, 2},
        {{"SOLVE,job.dat,job"}, 3},
        {{",sub/,job"}, 1},              // a folder without a job name
        {{",nowhere/job.dat,job"}, 1},   // a folder that does not exist
        {{"/T"}, 1},                     // the first argument is fields, so no name
        {{"," + std::string(225, 'a') + ".dat,job"}, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // sub has to exist, so that "sub/" fails for its missing file name and not for a missing
        // folder.
        std::filesystem::create_directory(dir / "sub");
        write_file_text(dir / "job.dat", "INPUT\nEND\n");
        auto run = run_keltrano(c.arguments, dir.path());
        EXPECT_EQ(run.status, c.code) << c.arguments[0];
        char line[32];
        std::snprintf(line, sizeof line, "Codice di Errore =%4d", c.code);
        EXPECT_THAT(run.err, HasSubstr(line));
        EXPECT_FALSE(run.has_file("job.OUT"));
    }
}

// BEAMX is a known keyword, so it does not end as a misspelt one with 65. Without an entry in the
// table the job stops with 99 and the report names the module.
TEST(JobRunner, KeywordWithoutModuleIsFatalAndNamed) {
    TempDir dir;
    write_file_text(dir / "job.dat", "BEAMX\nEND\n");
    // Every keyword has its module in the program: a table without BEAMX stands for one that does not.
    auto run = run_in_process({",job.dat,job"}, dir.path(), ModuleTable{});
    EXPECT_EQ(run.status, 99);
    EXPECT_THAT(*run.report("job.OUT"), HasSubstr("\nATTENZIONE! Modulo BEAMX non Disponibile - Esecuzione Terminata\n"));
}

TEST(JobRunner, NeverWritesOverItsOwnInput) {
    TempDir dir;
    const std::string deck = "INPUT\nEND\n";
    write_file_text(dir / "job.OUT", deck);
    auto run = run_keltrano({",job.OUT,x"}, dir.path());  // the report would be job.OUT
    EXPECT_EQ(run.status, 99);
    EXPECT_THAT(run.err, HasSubstr("job.OUT"));
    // The refusal must come before the report is opened for writing, since opening it would
    // already have emptied the deck.
    EXPECT_EQ(test::read_file_text(dir / "job.OUT"), deck);
}

// ---- The runner in this process, with stub modules.

TEST(JobRunner, InputJobReportAndJobControlFile) {
    TempDir dir;
    write_file_text(dir / "Frame.dat", "INPUT\n! note\nEND\n");
    Stubs stubs;
    // The text "anything" does not name the report: Frame.OUT and Frame.008 both follow the input
    // file. Two switches may stand together in one argument.
    auto run = run_in_process({",Frame.dat,anything", "/F/D"}, dir.path(), stubs.table());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(*run.report("Frame.OUT"), report_banner_page() + "MODULO INPUT\n! note\n\n" + std::string(regular_end) +
                                            "\n\f\n\n");
    EXPECT_FALSE(run.has_file("Frame.008"));  // /D deleted it at the end

    // Runs the same job without /D, which leaves the job control file in place to be read.
    auto kept = run_in_process({",Frame.dat,anything", "/F"}, dir.path(), stubs.table());
    const auto bytes = read_file_bytes(dir / "Frame.008");
    // Three records, each between two 4-byte lengths: 128 + 8 = 136, 256 + 8 = 264 and 104 + 8 =
    // 112 bytes, together 512. They start at 0, 136 and 400.
    ASSERT_EQ(bytes.size(), 512u);
    auto i32 = [&](std::size_t at) { return get_i32(bytes.data() + at); };
    auto text = [&](std::size_t at, std::size_t n) { return std::string(reinterpret_cast<const char*>(&bytes[at]), n); };
    EXPECT_EQ(i32(0), 128);
    // The first record holds three names of 32 bytes, padded with blanks, and eight 4-byte
    // options: 96 + 32 = 128.
    EXPECT_EQ(text(4, 32), fixed_field("INPUT", 32));
    EXPECT_EQ(text(36, 32), fixed_field("Frame.dat", 32));
    EXPECT_EQ(text(68, 32), fixed_field("Frame.OUT", 32));
    // An option that is on is stored as 1 and one that is off as -1, not 0.
    const std::int32_t options[] = {-1, 1, -1, -1, -1, -1, -1, 1};  // /F, and graphic characters by default
    for (int k = 0; k < 8; ++k) EXPECT_EQ(i32(100 + 4 * k), options[k]) << "option " << k + 1;
    EXPECT_EQ(i32(132), 128);
    EXPECT_EQ(i32(136), 256);
    // The title follows 46 four-byte values: 140 + 184 = 324, and its 72 bytes end at 396, where
    // the record's closing length stands.
    EXPECT_EQ(text(140 + 46 * 4, 72), std::string(72, ' '));  // title blank at the start of the module
    EXPECT_EQ(i32(400), 104);
    EXPECT_EQ(text(404, 104), std::string(104, ' '));
    EXPECT_EQ(i32(508), 104);
}

TEST(JobRunner, StresStartKeywordKeepsWorkFilesAndPrintsNoBanner) {
    TempDir dir;
    // With a start keyword the lines before its match are skipped, so neither INPUT nor SOLVE may
    // run here.
    write_file_text(dir / "job.dat", "INPUT\nSOLVE\n STRES\nSTRES\nEND\n");
    // These 600 bytes differ from a fresh 512-byte header in length and content, so any rewriting
    // of job.008 would show.
    const std::string old_header(600, 'x');
    write_file_text(dir / "job.008", old_header);
    Stubs stubs;
    // The start keyword is accepted in lower case on the command line, unlike a keyword in the
    // deck.
    auto run = run_in_process({"stres,job.dat,job", "/C"}, dir.path(), stubs.table());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(stubs.calls, std::vector<std::string>{"STRES"});  // " STRES" is not the start line
    EXPECT_EQ(test::read_file_text(dir / "job.008"), old_header);
    // The whole report: the module's line follows the heading directly, where an INPUT job has its
    // banner, and with /C the end is blank lines without a form feed.
    EXPECT_EQ(*run.report("job.OUT"), heading(1) + "\n\n\n\nMODULO STRES\n\n" + std::string(regular_end) + "\n\n\n");
}

TEST(JobRunner, StopSwitchRunsOnlyTheFirstModule) {
    TempDir dir;
    write_file_text(dir / "job.dat", "INPUT\nSOLVE\nSTRES\nEND\n");
    Stubs stubs;
    auto run = run_in_process({",job.dat,job", "-E", "/A"}, dir.path(), stubs.table());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(stubs.calls, std::vector<std::string>{"INPUT"});
    // The user stop line takes the place of the regular end, directly after the output of the one
    // module that ran.
    EXPECT_THAT(*run.report("job.OUT"), HasSubstr("MODULO INPUT\n\n" + std::string(user_stop) + "\n"));
}

TEST(JobRunner, ModuleEndsTheJobAsAUserStopAfterAYesDefaultBox) {
    TempDir dir;
    write_file_text(dir / "job.dat", "INPUT\nSOLVE\nSTRES\nEND\n");
    Stubs stubs;
    ModuleTable modules = stubs.table();
    // Starts with an answer other than yes, so the later check fails if the module never ran or
    // the box left it unset.
    BoxAnswer answer = BoxAnswer::ok;
    // This entry replaces the stub for SOLVE, which is why SOLVE is not among the recorded calls
    // although its line is in the report.
    modules.add(solve_command, [&](Job& job) {
        answer = job.ui.message_box("ATTENZIONE!", "Continuare?", BoxIcon::warning, BoxButtons::yes_no_default_yes);
        job.listing.list_line("MODULO SOLVE", 0, 0);
        stop_job_by_user();
    });
    auto run = run_in_process({",job.dat,job"}, dir.path(), modules);
    EXPECT_EQ(answer, BoxAnswer::yes);  // nobody to ask: the preselected answer
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(stubs.calls, std::vector<std::string>{"INPUT"});  // STRES never runs
    EXPECT_THAT(*run.report("job.OUT"), HasSubstr("MODULO SOLVE\n\n" + std::string(user_stop) + "\n"));
}

TEST(JobRunner, LongListingPagesWithFormFeedsOrBlankLines) {
    ModuleTable modules;
    modules.add(input_command, [](Job& job) {
        // 130 lines fill three pages: 30 below the banner, 56 on page 2 (31 to 86) and the last 44
        // on page 3.
        for (int i = 1; i <= 130; ++i) job.listing.list_line("RIGA " + std::to_string(i), 0, 0);
    });
    for (const char* paging : {"/F", "/C"}) {
        TempDir dir;
        write_file_text(dir / "job.dat", "INPUT\nEND\n");
        auto run = run_in_process({",job.dat,job", paging}, dir.path(), modules);
        const std::string report = *run.report("job.OUT");
        const bool form_feeds = std::string_view(paging) == "/F";
        // 60 lines a page: the banner page takes 30 lines, later pages 4 heading lines, 56 lines.
        EXPECT_EQ(count_of(report, "\f\n\n"), form_feeds ? 3 : 0) << paging;
        // The same count as for the longer pattern, so each form feed is followed by two newlines.
        // The three are the ends of pages 1 and 2 and the end of the report.
        EXPECT_EQ(count_of(report, "\f"), form_feeds ? 3 : 0);
        EXPECT_THAT(report, HasSubstr(std::string(form_feeds ? "\f\n\n" : "\n\n\n") + heading(2) + "\n\n\n\nRIGA 31\n"));
        EXPECT_THAT(report, HasSubstr("RIGA 86\n" + std::string(form_feeds ? "\f\n\n" : "\n\n") + heading(3)));
        EXPECT_THAT(report, Not(HasSubstr(heading(4))));
    }
}

TEST(JobRunner, SecondInputBlockRecreatesTheJobControlFileOnANewPage) {
    TempDir dir;
    write_file_text(dir / "job.dat", "INPUT\nINPUT\nEND\n");
    ModuleTable modules;
    int calls = 0;
    modules.add(input_command, [&](Job& job) {
        ++calls;
        // old_file asks for an existing file: the runner has written the header before it calls
        // the module.
        RecordFile& file = job.units.open_sequential(job_control_unit, job.job_control_file(), FileStatus::old_file);
        file.seek_end();
        // Three 4-byte values and the two lengths around them make 20 bytes, appended behind the
        // header.
        file.write_repeated(std::int32_t{calls}, 3);
        // The unit is closed before the module returns, because the next INPUT block creates the
        // file again and opens it through the same unit.
        job.units.close(job_control_unit);
        job.listing.list_line("BLOCCO " + std::to_string(calls), 0, 0);
    });
    auto run = run_in_process({",job.dat,job"}, dir.path(), modules);
    EXPECT_EQ(calls, 2);
    const auto bytes = read_file_bytes(dir / "job.008");
    ASSERT_EQ(bytes.size(), 512u + 20u);  // the header and only the second block's record
    // The first value of the appended record follows the 512 header bytes and its own 4-byte
    // length. It is 2, so the first block's record is gone.
    EXPECT_EQ(get_i32(bytes.data() + 516), 2);
    // Page counters restart with every module, so a page break at a module start ends no page
    // of the report: the new heading follows at once.
    EXPECT_THAT(*run.report("job.OUT"), HasSubstr("\nBLOCCO 1\n" + heading(1) + "\n\n\n\nBLOCCO 2\n"));
}

TEST(JobRunner, BlankOutputFieldWritesNoReport) {
    TempDir dir;
    write_file_text(dir / "job.dat", "INPUT\nEND\n");
    Stubs stubs;
    struct Case { const char* output; const char* mode; };
    // A blank field turns the report off with or without /V. PRN and NUL are device names and
    // leave no file either. All four jobs share one folder, so a file left by any of them would be
    // found.
    for (const Case c : {Case{"", ""}, Case{"", "/V"}, Case{"PRN", "/V"}, Case{"NUL", "/Y"}}) {
        auto run = run_in_process({",job.dat," + std::string(c.output), c.mode}, dir.path(), stubs.table());
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(run.has_file("job.OUT")) << c.output;
        if (*c.output) {
            EXPECT_FALSE(run.has_file(c.output));
        }
    }
    auto named = run_in_process({",job.dat,prn", "/V"}, dir.path(), stubs.table());
    EXPECT_TRUE(named.has_file("prn"));  // with /V the name is taken as given, lower case is no device
}

TEST(JobRunner, CrlfInputGivesTheSameReport) {
    // Has the lines where a leftover carriage return would show: an echoed comment, a blank line
    // and a stray word that is quoted in the warning.
    const std::string deck = "! comment\nINPUT\n  ! indented\n\nbogus\nEND\n";
    std::string crlf;
    // Each newline becomes a carriage return and a newline; all other characters are copied as
    // they are.
    for (char c : deck) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Stubs stubs;
    TempDir lf_dir, crlf_dir;
    write_file_text(lf_dir / "job.dat", deck);
    write_file_text(crlf_dir / "job.dat", crlf);
    auto lf = run_in_process({",job.dat,job"}, lf_dir.path(), stubs.table());
    auto cr = run_in_process({",job.dat,job"}, crlf_dir.path(), stubs.table());
    // Both folders use the same file names, so the reports can be compared as a whole.
    EXPECT_EQ(*lf.report("job.OUT"), *cr.report("job.OUT"));
    // After the first module, comments are echoed and a stray line is quoted before the end.
    EXPECT_THAT(*lf.report("job.OUT"),
                EndsWith("MODULO INPUT\n  ! indented\n\n\nATTENZIONE! Parola Chiave non Riconosciuta: \"bogus\"\n\n" +
                         std::string(regular_end) + "\n\f\n\n"));
}

TEST(JobRunner, SolverErrorInAModuleEndsWithItsCode) {
    TempDir dir;
    write_file_text(dir / "job.dat", "INPUT\nSOLVE\nEND\n");
    ModuleTable modules;
    // The error is raised inside the module; its number becomes the exit status, and SOLVE is not
    // reached, for which this table has no module.
    modules.add(input_command, [](Job&) { report_solver_error(6); });
    auto run = run_in_process({",job.dat,job"}, dir.path(), modules);
    EXPECT_EQ(run.status, 6);
    // The error stream has its own wording, with a colon and an exclamation mark, where the report
    // separates the same parts with dashes.
    EXPECT_THAT(run.err, HasSubstr("Messaggio di Errore del Solutore: Codice di Errore =   6 Esecuzione Terminata!"));
    EXPECT_THAT(*run.report("job.OUT"),
                EndsWith("\n\nMessaggio di Errore del Solutore - Codice di Errore =   6 - Esecuzione Terminata\n\f\n\n"));
}

}  // namespace
}  // namespace klt

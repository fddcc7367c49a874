// Whole jobs of file commands and DOS blocks: resulting files, echoed lines and exit status.
#include "job/file_commands.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::read_file_text;
using test::RunResult;
using test::TempDir;
using test::write_file_text;
using ::testing::HasSubstr;
using ::testing::Not;

// The code is right-aligned in four columns after the equals sign: two blanks before 78, three
// before 6. These strings have the dashes of the listing, so they are looked for in run.out.
constexpr std::string_view error_78 = "Messaggio di Errore del Solutore - Codice di Errore =  78 - Esecuzione Terminata";
constexpr std::string_view error_6 = "Messaggio di Errore del Solutore - Codice di Errore =   6 - Esecuzione Terminata";

// Writes the deck under the input name and runs the program on it in dir. The job's work files
// take their name from input, so a test that needs another name for them passes its own input.
RunResult run_deck(const TempDir& dir, const std::string& deck, std::vector<std::string> switches = {},
                   const std::string& input = "job.dat") {
    write_file_text(dir / input, deck);
    // The leading comma leaves the start keyword field empty, so the job begins at the first line
    // of the deck.
    std::vector<std::string> arguments{"," + input + ",job", "/T"};  // the listing on screen: run.out
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    return test::run_keltrano(arguments, dir.path());
}

// With perm_options::remove only the owner's write bit is cleared. The default option would
// replace the whole mode by that single bit.
void make_read_only(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
}

// The exec bit is added to the existing mode. Replacing the mode would take away the read
// permission that the shell needs to read the script.
void make_executable(const fs::path& path, const std::string& text) {
    write_file_text(path, text);
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

// The screen listing shows `line` and, after it, the error line.
void expect_echo_then_error(const RunResult& run, std::string_view line, std::string_view error) {
    // The error is searched from the position of the echo onward, so an error line printed before
    // the echo does not count. The ASSERT leaves this helper only; the calling test goes on.
    const auto echo = run.out.find(line);
    ASSERT_NE(echo, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(error, echo), std::string::npos) << run.out;
}

// Each row runs in a folder of its own, so a b.txt left by one row cannot change the outcome of
// the next. The line must be echoed whether or not the rename succeeds.
TEST(FileCommandJob, RenfileRenamesButNeverReplaces) {
    struct Case { const char* line; bool target_exists; int status; };
    const Case cases[] = {
        {R"(RENFILE "a.txt" "b.txt")", false, 0},
        {R"(RENFILE "a.txt" "b.txt")", true, 78},   // would silently replace b.txt
        {R"(RENFILE "a.txt" "b.txt)", false, 78},   // three quotes only
        {R"(RENFILE "none.txt" "b.txt")", false, 78},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file_text(dir / "a.txt", "A");
        if (c.target_exists) write_file_text(dir / "b.txt", "B");
        const RunResult run = run_deck(dir, std::string(c.line) + "\nEND\n");
        EXPECT_EQ(run.status, c.status) << c.line;
        EXPECT_THAT(run.out, HasSubstr(c.line));
        if (c.status == 0) {
            EXPECT_FALSE(fs::exists(dir / "a.txt"));
            EXPECT_EQ(read_file_text(dir / "b.txt"), "A");
        } else {
            // After a refused rename both files must be as they were: a.txt still holds "A" and an
            // existing b.txt still holds "B".
            expect_echo_then_error(run, c.line, error_78);
            EXPECT_EQ(read_file_text(dir / "a.txt"), "A") << c.line;
            if (c.target_exists) {
                EXPECT_EQ(read_file_text(dir / "b.txt"), "B");
            }
        }
    }
}

TEST(FileCommandJob, DelfileKeepsReadOnlyHiddenAndTheInput) {
    TempDir dir;
    for (const char* name : {"a.tmp", "read_only.tmp", ".hidden.tmp", "sub/b.tmp", "sub/b.dat"}) {
        fs::create_directories((dir / name).parent_path());
        write_file_text(dir / name, "x");
    }
    make_read_only(dir / "read_only.tmp");
    // The first mask matches nothing, and status 0 shows that this is no error. The last one
    // matches the job's own input, which has to stay.
    const RunResult run = run_deck(dir, "DELFILE \"*.none\"\nDELFILE \"sub/*.tmp\"\nDELFILE \"*\"\nEND\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("DELFILE \"*.none\"\nDELFILE \"sub/*.tmp\"\nDELFILE \"*\"\n"));
    for (const char* kept : {"job.dat", "read_only.tmp", ".hidden.tmp", "sub/b.dat"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    for (const char* gone : {"a.tmp", "sub/b.tmp"}) EXPECT_FALSE(fs::exists(dir / gone)) << gone;

    TempDir other;
    EXPECT_EQ(run_deck(other, "DELFILE\nEND\n").status, 78);  // a mask is needed
}

// Runs the same deck with /D and with /R. The CMD in the deck lists the folder in the middle of
// the job, which separates what WRKNAM deletes from what the end of the job deletes.
TEST(FileCommandJob, WrknamWithDeleteOptionRemovesTheOldWorkFilesFirst) {
    for (const bool delete_option : {true, false}) {
        TempDir dir;
        // job.001 and job.010 are work files of the old name, new.001 one of the new name.
        // jobx.001 only begins with the same letters and must be left alone in both runs.
        for (const char* name : {"job.001", "job.010", "jobx.001", "new.001"}) write_file_text(dir / name, "x");
        // LC_ALL=C makes ls sort by byte value, so the listing can be compared as one string.
        // list.txt appears in it because the shell creates the target of the redirection before ls
        // starts.
        const RunResult run = run_deck(dir, "WRKNAM \"new\"\nCMD LC_ALL=C ls > list.txt\nEND\n",
                                       {delete_option ? "/D" : "/R"}, "job.0in");  // the input is named like them
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.out, HasSubstr("WRKNAM \"new\"\n"));
        // When the CMD ran, the old job's files were gone and the new one's still there.
        const std::string listed = read_file_text(dir / "list.txt");
        EXPECT_EQ(listed, delete_option ? "job.0in\njobx.001\nlist.txt\nnew.001\n"
                                        : "job.001\njob.010\njob.0in\njobx.001\nlist.txt\nnew.001\n")
            << delete_option;
        EXPECT_TRUE(fs::exists(dir / "job.0in"));
        EXPECT_TRUE(fs::exists(dir / "jobx.001"));
        EXPECT_EQ(fs::exists(dir / "new.001"), !delete_option);  // the end of the job takes the new name's
    }
}

// The job's name is "j*", taken from the input file. Used as a pattern, that star would also match
// jx.001 and j*x.001; both must survive, so the name has to be compared literally.
TEST(FileCommandJob, EndOfJobDeletesWorkFilesOfItsNameOnly) {
    TempDir dir;
    for (const char* name : {"j*.001", "j*.0xx", "jx.001", "j*x.001", "j*.002"}) write_file_text(dir / name, "x");
    // j*.002 has the right name and extension but is read-only, which protects it at the end of
    // the job just as it does from DELFILE.
    make_read_only(dir / "j*.002");
    const RunResult run = run_deck(dir, "END\n", {"/D"}, "j*.0in");
    EXPECT_EQ(run.status, 0);
    for (const char* kept : {"j*.0in", "jx.001", "j*x.001", "j*.002"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    // j*.0xx goes as well, so an extension that begins with 0 counts as a work file even when the
    // rest is not digits.
    for (const char* gone : {"j*.001", "j*.0xx"}) EXPECT_FALSE(fs::exists(dir / gone)) << gone;
}

TEST(FileCommandJob, CmdRunsTheRestOfTheLineThroughTheShell) {
    TempDir dir;
    // Three spellings of the command: plain, indented with several blanks after the keyword, and
    // with no blank after it at all. In each the text behind CMD goes to the shell.
    const RunResult run =
        run_deck(dir, "CMD echo one > one.txt\n  CMD   echo two > two.txt; exit 3\nCMDecho three > three.txt\nEND\n");
    EXPECT_EQ(run.status, 0);  // the command's own status is not looked at
    EXPECT_EQ(read_file_text(dir / "one.txt"), "one\n");
    EXPECT_EQ(read_file_text(dir / "two.txt"), "two\n");
    EXPECT_EQ(read_file_text(dir / "three.txt"), "three\n");
    // The echo keeps the line as it was typed, with its leading and inner blanks.
    EXPECT_THAT(run.out, HasSubstr("\n  CMD   echo two > two.txt; exit 3\n"));
}

TEST(FileCommandJob, RunfilePassesArgumentsSplitAtBlanksWithoutAShell) {
    TempDir dir;
    // The script appends one line per call: the number of arguments, a colon, then each argument
    // in brackets. A wrongly split or expanded argument therefore shows up in args.txt.
    make_executable(dir / "args.sh",
                    "#!/bin/sh\nprintf '%s:' \"$#\" >> args.txt\nfor a; do printf '[%s]' \"$a\" >> args.txt; done\n"
                    "echo >> args.txt\n");
    const RunResult run = run_deck(dir,
                                   "RUNFILE \"./args.sh\" \"a  b;touch c *\"\n"
                                   "RUNFILE \"./args.sh\"\n"
                                   "RUNFILE \"./no-such-program\" \"x\"\n"
                                   "RUNFILE \"./args.sh\"\nEND\n");
    // The missing program ends the job with 78, so the fourth RUNFILE does not run and args.txt
    // holds two lines, not three.
    EXPECT_EQ(run.status, 78);
    expect_echo_then_error(run, "RUNFILE \"./no-such-program\" \"x\"", error_78);
    // "a  b;touch c *" gives four arguments: the double blank makes no empty one, and the
    // semicolon and star stay plain characters. A shell would have run touch and created c. The
    // call without a second string gives "0:".
    EXPECT_EQ(read_file_text(dir / "args.txt"), "4:[a][b;touch][c][*]\n0:\n");
    EXPECT_FALSE(fs::exists(dir / "c"));
}

TEST(FileCommandJob, DosBlockRunsLinesUpToABlankLine) {
    TempDir dir;
    // The blank line after the indented RENFILE closes the block. The CMD behind it checks that
    // the job then goes on reading ordinary commands.
    const RunResult run = run_deck(dir,
                                   "DOS\n! a comment\n/ another\necho one > one.txt\nRENFILE \"one.txt\" \"two.txt\"\n"
                                   "  RENFILE \"two.txt\" \"three.txt\"\n\nCMD echo after > after.txt\nEND\n");
    // The indented RENFILE fails in the shell, yet the job ends with 0: the status of a command in
    // the block is ignored, as with CMD.
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("SEZIONE COMANDI DI SISTEMA\n\n! a comment\n/ another\necho one > one.txt\n"));
    EXPECT_TRUE(fs::exists(dir / "two.txt"));    // RENFILE from column 1 is the file command
    EXPECT_FALSE(fs::exists(dir / "three.txt")); // indented, it went to the shell, which has no RENFILE
    EXPECT_TRUE(fs::exists(dir / "after.txt"));
}

TEST(FileCommandJob, DosBlockWithoutItsBlankLineIsError6) {
    TempDir dir;
    // The deck stops right after END, without a blank line, so the input runs out while the block
    // is still open.
    const RunResult run = run_deck(dir, "DOS\n! only a comment\necho one > one.txt\nEND");
    EXPECT_EQ(run.status, 6);
    expect_echo_then_error(run, "END", error_6);  // END is a system command inside the block
    // The lines of a block run as they are read, so the echo has done its work before the missing
    // end is noticed.
    EXPECT_TRUE(fs::exists(dir / "one.txt"));
}

TEST(FileCommandJob, TextPastColumn127IsError78BeforeAnythingRuns) {
    const std::string touch = "touch ran.txt";
    struct Case { std::string deck; int status; };
    const Case cases[] = {
        {"CMD " + touch + std::string(127 - 4 - touch.size(), ' ') + "x\nEND\n", 78},
        {"DOS\n" + touch + std::string(127 - touch.size(), ' ') + "x\n\nEND\n", 78},
        {"CMD " + touch + std::string(200, ' ') + "\nEND\n", 0},  // trailing blanks are no text
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RunResult run = run_deck(dir, c.deck);
        EXPECT_EQ(run.status, c.status) << c.deck;
        // ran.txt may exist only in the accepted case: a line that is too long is refused whole,
        // not cut at column 127 and run.
        EXPECT_EQ(fs::exists(dir / "ran.txt"), c.status == 0) << c.deck;
        if (c.status != 0) {
            expect_echo_then_error(run, touch, error_78);
        }
    }
}

TEST(FileCommandJob, FoldersAndTheJobFolder) {
    TempDir dir;
    // CHNGDIR ".." has to come before WRKDIR "sub", since the name is relative to the current
    // folder and sub holds no sub of its own. Both pwd files end up in sub, one after each
    // command.
    const RunResult run = run_deck(dir,
                                   "MAKEDIR \"sub\"\nCHNGDIR \"sub\"\nCMD pwd > here.txt\nMAKEDIR \"deeper\"\n"
                                   "DELDIR \"deeper\"\nCHNGDIR \"..\"\nWRKDIR \"sub\"\nCMD pwd > there.txt\nEND\n");
    EXPECT_EQ(run.status, 0);
    // canonical resolves symbolic links, so the comparison with pwd also holds where the temporary
    // folder is reached through a link.
    const std::string sub = fs::canonical(dir / "sub").string() + "\n";
    EXPECT_EQ(read_file_text(dir / "sub" / "here.txt"), sub);
    EXPECT_EQ(read_file_text(dir / "sub" / "there.txt"), sub);
    EXPECT_FALSE(fs::exists(dir / "sub" / "deeper"));

    // "full" exists and holds a file, so it can be neither made again nor deleted. job.dat is a
    // file, not a folder to change to, and a work name that is blank or empty is refused.
    for (const char* line : {"MAKEDIR \"full\"", "DELDIR \"full\"", "DELDIR \"none\"", "CHNGDIR \"none\"",
                             "CHNGDIR \"job.dat\"", "WRKDIR \"none\"", "WRKNAM \"   \"", "WRKNAM \"\""}) {
        TempDir other;
        fs::create_directory(other / "full");
        write_file_text(other / "full" / "x", "x");
        const RunResult failed = run_deck(other, std::string(line) + "\nEND\n");
        EXPECT_EQ(failed.status, 78) << line;
        EXPECT_TRUE(fs::exists(other / "full" / "x"));
    }
}

// With a module in the job the report is open: it shows the echoes and is never deleted.
TEST(FileCommandJob, ReportShowsTheEchoesAndSurvivesDeletion) {
    TempDir dir;
    ModuleTable modules;
    // The real file commands are joined by a stand-alone INPUT that lists one line. That is enough
    // to open the report, and running in this process allows such a table to be passed in.
    add_file_commands(modules);
    modules.add(input_command, [](Job& job) { job.listing.list_line("MODULO INPUT", 0, 0); });
    write_file_text(dir / "job.dat",
                    "INPUT\nDOS\necho x > x.txt\n\nRENFILE \"x.txt\" \"y.txt\"\n  ! done\nDELFILE \"*\"\n"
                    "CMD cat job.OUT > copy.txt\nEND\n");
    const RunResult run = test::run_in_process({",job.dat,job"}, dir.path(), modules);
    EXPECT_EQ(run.status, 0);
    const auto report = run.report("job.OUT");
    ASSERT_TRUE(report);
    EXPECT_THAT(*report, HasSubstr("\nSEZIONE COMANDI DI SISTEMA\n\necho x > x.txt\n"));
    EXPECT_THAT(*report, HasSubstr("\nRENFILE \"x.txt\" \"y.txt\"\n  ! done\nDELFILE \"*\"\n"));
    EXPECT_THAT(*report, HasSubstr("Esecuzione Terminata Regolarmente"));
    EXPECT_TRUE(fs::exists(dir / "job.dat"));
    EXPECT_FALSE(fs::exists(dir / "y.txt"));
    // The job has no /D, so it was the mask "*" that took job.008, along with y.txt, while the
    // input and the open report stayed.
    EXPECT_FALSE(fs::exists(dir / "job.008"));
    // The report was flushed before the command ran: the copy ends with the command's own echo.
    EXPECT_THAT(read_file_text(dir / "copy.txt"), ::testing::EndsWith("\nCMD cat job.OUT > copy.txt\n"));
}

}  // namespace
}  // namespace klt

// Job lists, titles, the files a deletion covers, and which command lines get a window.
#include "app/qt/job_files.hpp"
#include "app/qt/window_program.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file_text;

// One string per job, the name and then the file name, so a single comparison checks how the name
// was cut from the file, the spelling kept on disk and the order. Nothing is sorted here: the
// expected lists pin the order list_jobs returns.
std::vector<std::string> names_of(const std::vector<JobEntry>& jobs) {
    std::vector<std::string> names;
    for (const auto& job : jobs) names.push_back(job.name + " " + job.file.filename().string());
    return names;
}

// Bare file names in the order of the selection, unsorted for the same reason.
std::vector<std::string> names_of(const FileSelection& selection) {
    std::vector<std::string> names;
    for (const auto& file : selection.files) names.push_back(file.path.filename().string());
    return names;
}

TEST(JobFiles, JobFoldersEndInUnderscoreAndJobsMatchTheExtensionInAnyCase) {
    TempDir dir;
    fs::create_directories(dir / "TRAVE_");
    fs::create_directories(dir / "telai_");
    fs::create_directories(dir / "altro");
    // A plain file with the right ending: the underscore alone must not make it a job folder.
    write_file_text(dir / "FILE_", "not a folder");
    // The names come back without their underscore and in byte order, capitals first: "TRAVE"
    // before "telai".
    EXPECT_EQ(list_job_folders(dir.path()), (std::vector<std::string>{"TRAVE", "telai"}));

    // "gamma.DATI" only begins with the wanted extension and must be left out; "my.job.DAT" loses
    // nothing but its last extension and becomes "my.job".
    for (const char* name : {"Trave.dat", "ALFA.DAT", "beta.Dat", "gamma.DATI", "delta.OUT", "my.job.DAT"})
        write_file_text(dir / name, "");
    // A folder whose name matches the extension is no job.
    fs::create_directories(dir / "cartella.DAT");
    EXPECT_EQ(names_of(list_jobs(dir.path(), ".DAT")),
              (std::vector<std::string>{"ALFA ALFA.DAT", "Trave Trave.dat", "beta beta.Dat", "my my.job.DAT"}));
}

TEST(JobFiles, ShownJobIsTheFirstNameUnlessTheWorkingNameComesFirst) {
    // Left unsorted on purpose: for "ZETA" the answer is "BETA", the smallest name and not the
    // first element. "AAA" sorts before "BETA" and is shown although no job bears it; a blank
    // working name shows none.
    const std::vector<JobEntry> jobs{{"TRAVE", {}}, {"BETA", {}}, {"ZETA", {}}};
    struct Case { const char* working; std::optional<std::string> shown; };
    const Case cases[] = {{"", std::nullopt}, {"   ", std::nullopt}, {"ZETA", "BETA"}, {"BETA", "BETA"},
                          {"AAA", "AAA"},     {"BET", "BET"}};  // "BET" pads to "BET " < "BETA"
    for (const Case& c : cases) EXPECT_EQ(shown_job_name(jobs, c.working), c.shown) << c.working;
}

TEST(JobFiles, TitleIsTheLineAfterTheInputLine) {
    TempDir dir;
    struct Case { std::string text; const char* title; };
    // Text after INPUT is allowed, but "INPUTS" and an indented INPUT are not the input line. The
    // carriage return and trailing blanks go, and a title of 80 characters is cut to 72, the case
    // marked by nullptr.
    const Case cases[] = {
        {"! commento\nINPUT\nTrave a Sbalzo\n", "Trave a Sbalzo"},
        {"INPUT   altro\r\nTitolo CRLF  \r\n", "Titolo CRLF"},
        {"INPUTS\nNon Questo\n", ""},
        {"  INPUT\nNon Questo\n", ""},
        {"INPUT\n", ""},
        {"INPUT\n" + std::string(80, 'x') + "\n", nullptr},
    };
    for (const Case& c : cases) {
        write_file_text(dir / "job.dat", c.text);
        EXPECT_EQ(read_job_title(dir / "job.dat"), c.title ? std::string(c.title) : std::string(72, 'x')) << c.text;
    }
    // A file that cannot be read gives an empty title, not an exception.
    EXPECT_EQ(read_job_title(dir / "missing.dat"), "");
}

class Deletion : public ::testing::Test {
protected:
    void SetUp() override {
        // Two jobs in mixed case, an input file no deletion may take, "Travetto", which merely
        // begins like "Trave", and a name hidden by its leading dot. Each file holds 5 bytes, so
        // sizes follow from counts.
        for (const char* name : {"Trave.001", "TRAVE.008", "trave.OUT", "Trave.rst", "Telaio.002", "telaio.out",
                                 "Telaio.RST", "Trave.dat", "Travetto.OUT", ".Trave.OUT"})
            write_file_text(dir / name, "12345");
    }
    TempDir dir;
};

TEST_F(Deletion, KindsAndScopesSelectTheRealNames) {
    struct Case { FileKinds kinds; DeleteScope scope; std::vector<std::string> names; };
    // The three flags take the numbered files, the .OUT and the .RST in turn. The selection runs
    // kind by kind, in byte order within each, and "trave" matches "TRAVE.008" and "Trave.001"
    // alike.
    const Case cases[] = {
        {{}, DeleteScope::all_jobs, {}},
        {{true, false, false}, DeleteScope::current_job, {"TRAVE.008", "Trave.001"}},
        {{true, true, true}, DeleteScope::current_job, {"TRAVE.008", "Trave.001", "trave.OUT", "Trave.rst"}},
        {{false, true, false}, DeleteScope::all_but_current, {".Trave.OUT", "Travetto.OUT", "telaio.out"}},
        {{false, true, true}, DeleteScope::all_jobs,
         {".Trave.OUT", "Travetto.OUT", "telaio.out", "trave.OUT", "Telaio.RST", "Trave.rst"}},
    };
    for (const Case& c : cases) {
        const FileSelection selection = select_job_files(dir.path(), "trave", c.kinds, c.scope);
        EXPECT_EQ(names_of(selection), c.names);
        EXPECT_EQ(selection.total_bytes, 5 * c.names.size());
    }
}

TEST_F(Deletion, ReadOnlyHiddenAndFoldersAreKept) {
    // On POSIX the folder's permissions decide whether a file can be removed, so it is the
    // program's own check that must spare this one.
    fs::permissions(dir / "Telaio.002", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directories(dir / "cartella.OUT");
    const FileSelection selection =
        select_job_files(dir.path(), "Trave", {true, true, false}, DeleteScope::all_jobs);
    EXPECT_EQ(names_of(selection), (std::vector<std::string>{"TRAVE.008", "Telaio.002", "Trave.001", ".Trave.OUT",
                                                             "Travetto.OUT", "telaio.out", "trave.OUT"}));
    // Seven files are listed, but the read-only "Telaio.002" and the hidden ".Trave.OUT" stay: 7 -
    // 2 = 5.
    EXPECT_EQ(delete_listed_files(selection), 5);
    EXPECT_TRUE(fs::exists(dir / "Telaio.002"));
    EXPECT_TRUE(fs::exists(dir / ".Trave.OUT"));
    EXPECT_TRUE(fs::is_directory(dir / "cartella.OUT"));
    EXPECT_FALSE(fs::exists(dir / "trave.OUT"));
    EXPECT_TRUE(fs::exists(dir / "Trave.rst"));
    EXPECT_TRUE(fs::exists(dir / "Trave.dat"));
}

TEST(WindowWanted, OnlyAHiddenCommandLineJobRunsWithoutAWindow) {
    struct Case { std::vector<std::string> arguments; bool window; };
    // A blank argument counts as none and gets the window. A job on the command line stays hidden
    // unless /S, /T or /P is given, in either case of the letter; /E/D and /O leave it hidden, and
    // so does an argument of 300 characters.
    const Case cases[] = {
        {{}, true},
        {{"  "}, true},
        {{",job.dat,job"}, false},
        {{",job.dat,job", "/E/D"}, false},
        {{",job.dat,job", "/S"}, true},
        {{",job.dat,job", "/t"}, true},
        {{",job.dat,job", "/P"}, true},
        {{",job.dat,job", "/O"}, false},
        {{std::string(300, 'x')}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(window_wanted(c.arguments), c.window) << ::testing::PrintToString(c.arguments);
}

}  // namespace
}  // namespace klt

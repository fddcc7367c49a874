// Repeating a finished job's results phase and its spectrum analysis in a copy of its folder.
#include "support/results_repeat.hpp"

#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>

namespace klt::test {
namespace {

namespace fs = std::filesystem;

// Tests a finished job by running it again in temporary copies of its folder and comparing what
// the repeats leave with the first run. The input path comes from the arguments, and the deck and
// first report decide whether a repeat can be run at all; if not, the count returned is 0. The
// STRES repeat comes first, then the EIGEN one when the stored analysis code is 3. Each starts
// from a fresh copy of the original folder, which stays untouched as the reference. Repeats go
// through run_keltrano_once, so they set off no further repeats.
struct JobFiles {
    fs::path input;        // relative to the folder it ran in
    std::string job_name;  // input file name without its extension
};

// Takes the input path from between the first two commas: ",sub/job.dat,out" gives the input
// "sub/job.dat" and the job name "job". The job name comes from the input file, not from the
// output field.
std::optional<JobFiles> job_files(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string& first = arguments[0];
    const auto comma = first.find(',');
    if (comma == std::string::npos || comma != 0) return std::nullopt;  // a start keyword: already a repeat
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].find_first_of("VvYyZz") != std::string::npos) return std::nullopt;  // report named as given
    const auto second = first.find(',', comma + 1);
    const fs::path input = first.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1);
    // Both commas and a non-empty field on each side of the second one are needed; ",job.dat" and
    // ",job.dat," are passed over.
    if (input.empty() || second == std::string::npos || second + 1 == first.size()) return std::nullopt;
    return JobFiles{input, input.stem().string()};
}

// Skips leading blanks, keeps at most 32 characters and cuts trailing blanks, so "  STRES  " gives
// "STRES". Blanks inside stay: "SOLVE 2" does not equal "SOLVE". A blank line gives an empty
// keyword.
std::string keyword_of(const std::string& line) {
    const auto begin = line.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    std::string k = line.substr(begin, 32);
    return k.substr(0, k.find_last_not_of(' ') + 1);
}

// Compares by prefix because operands may follow on the same line: "CMD ls" counts as "CMD". A
// longer word with the same start also matches, which only costs the deck its repeat.
bool is_file_command(const std::string& keyword) {
    static const char* const commands[] = {"RENFILE", "DELFILE", "MAKEDIR", "DELDIR", "CHNGDIR",
                                           "WRKDIR",  "WRKNAM",  "RUNFILE", "CMD",    "DOS"};
    return std::any_of(std::begin(commands), std::end(commands),
                       [&](const char* c) { return keyword.starts_with(c); });
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A deck whose one model is solved once and whose results follow as the last modules; the start
// keyword search needs a line that is exactly "STRES".
bool repeatable(const std::vector<std::string>& deck) {
    int inputs = 0, solves = 0, eigens = 0;
    bool stres_line = false, after_stres = false;
    for (const std::string& line : deck) {
        const std::string k = keyword_of(line);
        if (is_file_command(k)) return false;
        if (k == "INPUT") ++inputs;
        if (k == "SOLVE") ++solves;
        if (k == "EIGEN") ++eigens;
        // Tests the raw line, not the trimmed keyword: " STRES" sets after_stres below but does
        // not satisfy the start keyword search.
        if (line == "STRES") stres_line = true;
        // The else belongs to this test: once STRES has been seen, a later INPUT, SOLVE or EIGEN
        // would replace the data the results came from, so the deck is refused.
        if (k == "STRES") after_stres = true;
        else if (after_stres && (k == "INPUT" || k == "SOLVE" || k == "EIGEN")) return false;
    }
    return inputs == 1 && solves == 1 && eigens <= 1 && stres_line;
}

// Word 21 of the module status block: record 2 of the job control file starts at byte 140.
int stored_analysis_code(const fs::path& control) {
    const auto bytes = read_file_bytes(control);
    // A missing file reads as empty and also ends here. The size check keeps the copy below inside
    // the buffer.
    if (bytes.size() < 512) return -1;
    std::int32_t code = 0;
    // Word 21 has index 20, so the code lies at bytes 220 to 223. memcpy reads it from the byte
    // buffer without an aligned pointer.
    std::memcpy(&code, bytes.data() + 140 + 4 * 20, 4);
    return code;
}

// The deck with the frequency count of EIGEN's control card made negative: a restart.
std::string eigen_restart_deck(const std::vector<std::string>& deck) {
    std::string out;
    for (std::size_t i = 0; i < deck.size(); ++i) {
        // Only the line directly after EIGEN is the control card. Its first field, up to the next
        // blank, is swapped and the rest kept: "  10    0" becomes "-1    0".
        if (i > 0 && keyword_of(deck[i - 1]) == "EIGEN") {
            std::istringstream card(deck[i]);
            std::string first;
            card >> first;
            std::string rest;
            std::getline(card, rest);
            out += "-1" + rest + "\n";
            continue;
        }
        out += deck[i] + "\n";
    }
    return out;
}

// The report from the page whose heading stands before `text` on.
std::optional<std::string> pages_from(const std::string& report, const std::string& text) {
    const auto at = report.find(text);
    if (at == std::string::npos) return std::nullopt;
    // Searching backwards from the match finds the nearest heading before it, so the result starts
    // at the top of the page that holds the text and runs to the end of the report.
    const auto heading = report.rfind("Keltrano Rel.", at);
    if (heading == std::string::npos) return std::nullopt;
    return report.substr(heading);
}

// The target already exists as a temporary folder, so the contents of `from` go straight into it,
// subfolders included.
void copy_folder(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Every file of the job but its report: work files, results file, node result files.
std::vector<fs::path> job_outputs(const fs::path& folder, const std::string& job) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().stem() == job && entry.path().extension() != ".OUT" &&
            entry.path().extension() != ".dat" && entry.path().extension() != ".DAT")
            names.push_back(entry.path().filename());
    // Directory iteration has no set order; sorting makes failures appear in the same order on
    // each run.
    std::sort(names.begin(), names.end());
    return names;
}

constexpr const char* regular_end = "Esecuzione Terminata Regolarmente";

}  // namespace

// The pattern takes in the padding as well as the digits, so "Pag.   9" and "Pag.  10" end up as
// the same text although their widths differ.
std::string mask_page_numbers(std::string text) {
    static const std::regex page(R"(Pag\. +\d+)");
    return std::regex_replace(text, page, "Pag. NNNN");
}

// Work files are looked for beside the input under its stem: "sub/job.dat" needs "sub/job.OUT" and
// "sub/job.008". The checks run before anything is copied, so an unsuitable job costs no run.
int repeat_results_phase(const std::vector<std::string>& arguments, const fs::path& folder) {
    const auto files = job_files(arguments);
    if (!files) return 0;
    const fs::path job_folder = (folder / files->input).parent_path();
    const fs::path report_path = job_folder / (files->job_name + ".OUT");
    const fs::path control = job_folder / (files->job_name + ".008");
    if (!fs::exists(report_path) || !fs::exists(control) || !fs::exists(folder / files->input)) return 0;
    const std::vector<std::string> deck = lines_of(read_file_text(folder / files->input));
    if (!repeatable(deck)) return 0;
    const std::string first = mask_date_time(read_file_text(report_path));
    // The exit status is not passed in, so the closing line of the report is what proves the first
    // run finished.
    if (first.find(regular_end) == std::string::npos) return 0;

    // Puts the keyword before the leading comma: ",job.dat,job" becomes "STRES,job.dat,job".
    // EXPECT is used because a fatal ASSERT cannot return from a lambda that yields a value; the
    // report is handed back even after a failure.
    auto rerun = [&](const TempDir& copy, const std::string& keyword) {
        std::vector<std::string> again = arguments;
        again[0] = keyword + arguments[0];
        const RunResult run = run_keltrano_once(again, copy.path());
        const fs::path copy_job = (copy.path() / files->input).parent_path();
        std::string report = read_file_text(copy_job / (files->job_name + ".OUT"));
        EXPECT_EQ(run.status, 0) << keyword << " repeat of " << files->input << ": " << run.err;
        EXPECT_NE(report.find(regular_end), std::string::npos) << keyword << " repeat of " << files->input;
        return mask_date_time(report);
    };

    int repeats = 0;
    {
        // The block ends the life of this copy and its trace message before the EIGEN repeat
        // begins.
        SCOPED_TRACE("results phase repeated from STRES");
        TempDir copy;
        copy_folder(folder, copy.path());
        const std::string repeated = rerun(copy, "STRES");
        ++repeats;
        // The repeat starts on the page where the results began and prints the same pages.
        const std::string heading = repeated.substr(0, repeated.find('\n') + 1);
        // The newline in front ties the match to the start of a line, and `at + 1` below skips it
        // again. The comparison then runs to the end of the first report, so missing or extra
        // pages at the end fail too.
        const auto at = first.find("\n" + heading);
        EXPECT_NE(at, std::string::npos) << "no page " << heading << "in the first report of " << files->input;
        if (at != std::string::npos) {
            EXPECT_EQ(repeated, first.substr(at + 1)) << files->input;
        }
        const fs::path copy_job = (copy.path() / files->input).parent_path();
        // The names come from the original folder, so a file that only the repeat made is not
        // compared. EXPECT_TRUE around == keeps a failure from printing whole files byte by byte.
        for (const fs::path& name : job_outputs(job_folder, files->job_name))
            EXPECT_TRUE(read_file_bytes(job_folder / name) == read_file_bytes(copy_job / name))
                << name << " differs after the STRES repeat of " << files->input;
    }

    if (stored_analysis_code(control) == 3) {
        SCOPED_TRACE("spectrum analysis repeated as an EIGEN restart");
        TempDir copy;
        copy_folder(folder, copy.path());
        // The edited deck replaces the one in the copy only; the original input stays as it was.
        write_file_text(copy.path() / files->input, eigen_restart_deck(deck));
        const std::string repeated = rerun(copy, "EIGEN");
        ++repeats;
        // The restart numbers its pages on from SOLVE's last page: compare them masked.
        const auto want = pages_from(first, "ANALISI SPETTRO DI RISPOSTA");
        const auto got = pages_from(repeated, "ANALISI SPETTRO DI RISPOSTA");
        // Both reports must contain the spectrum heading; two missing sections do not count as
        // equal.
        EXPECT_TRUE(want && got) << files->input;
        if (want && got) {
            EXPECT_EQ(mask_page_numbers(*got), mask_page_numbers(*want)) << files->input;
        }
        const fs::path copy_job = (copy.path() / files->input).parent_path();
        // Only these two files are compared after the restart, and one that the first run did not
        // leave is skipped.
        for (const char* extension : {".009", ".RST"}) {
            const fs::path name = files->job_name + extension;
            if (fs::exists(job_folder / name)) {
                EXPECT_TRUE(read_file_bytes(job_folder / name) == read_file_bytes(copy_job / name))
                    << name << " differs after the EIGEN restart of " << files->input;
            }
        }
    }
    // Counts repeats started, from 0 to 2, whether or not their comparisons passed; failures are
    // reported through the test framework.
    return repeats;
}

}  // namespace klt::test

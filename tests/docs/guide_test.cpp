// The user's guide against the program: its error table, the report lines it quotes, its examples.
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::read_file_text;
using test::run_keltrano;
using test::TempDir;

// Compares the guide under docs with the source tree and the example decks, reading them as text
// from the folder KELTRANO_SOURCE names. Error codes are collected from the sources by pattern and
// held against the guide's table in both directions. Marked blocks in the chapters are cut out by
// marked_blocks and compared with the example files or with reports, which example_report gets by
// running the program once for an example and keeping the lines. The remaining tests check the
// example names, links, headings and table widths in the chapters.
const fs::path source_root{KELTRANO_SOURCE};
const fs::path docs = source_root / "docs";

// Walks the folder with its subfolders. Directory order isn't specified, so the list is sorted to
// give the same order on each run. The extensions are matched with their dot.
std::vector<fs::path> files_under(const fs::path& folder, std::initializer_list<std::string_view> extensions) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() &&
            std::find(extensions.begin(), extensions.end(), entry.path().extension().string()) != extensions.end())
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps codes that stand in a line comment from counting as raised.
std::string without_line_comments(const std::string& text) {
    static const std::regex comment(R"(//[^\n]*)");
    return std::regex_replace(text, comment, "");
}

// Every code the program can raise: the values of the `...Error : int` enums, where each module
// names its codes, and any number passed to report_solver_error as it stands.
std::map<int, std::string> codes_raised() {
    static const std::regex error_enum(R"(enum\s+(?:class\s+)?\w*Error\s*:\s*int\s*\{([^}]*)\})");
    // An enumerator counts by the decimal number written after its equals sign.
    static const std::regex enumerator(R"((\w+)\s*=\s*(\d+))");
    // Takes digits only; a code passed by name is found through its enum.
    static const std::regex literal(R"(report_solver_error\(\s*(\d+)\s*\))");
    // emplace keeps the first place found for a code, and as the files come sorted, a message
    // names the same place each time.
    std::map<int, std::string> codes;
    for (const fs::path& file : files_under(source_root / "src", {".hpp", ".cpp"})) {
        const std::string text = without_line_comments(read_file_text(file));
        const std::string where = fs::relative(file, source_root).string();
        for (std::sregex_iterator e(text.begin(), text.end(), error_enum), end; e != end; ++e) {
            // The inner iterator points into this string, so it has to be a named copy that
            // outlives the loop.
            const std::string body = (*e)[1];
            for (std::sregex_iterator v(body.begin(), body.end(), enumerator); v != end; ++v)
                codes.emplace(std::stoi((*v)[2]), where + ": " + (*v)[1].str());
        }
        for (std::sregex_iterator l(text.begin(), text.end(), literal), end; l != end; ++l)
            codes.emplace(std::stoi((*l)[1]), where);
    }
    return codes;
}

// The codes of the guide's error table: the rows "| <code> |" of its section "## Error codes".
std::set<int> codes_in_guide() {
    // The table's heading and its dashed line have no number in the first cell and don't match.
    static const std::regex row(R"(^\|\s*(\d+)\s*\|)");
    std::set<int> codes;
    std::istringstream in(read_file_text(docs / "errors.md"));
    bool in_table = false;
    for (std::string line; std::getline(in, line);) {
        // A heading of the second level opens or ends the section. One that starts with "###"
        // doesn't match the prefix and leaves the state as it is.
        if (line.starts_with("## ")) in_table = line == "## Error codes";
        std::smatch m;
        if (in_table && std::regex_search(line, m, row)) codes.insert(std::stoi(m[1]));
    }
    return codes;
}

TEST(GuideErrorTable, ListsExactlyTheCodesTheProgramRaises) {
    const auto raised = codes_raised();
    const auto listed = codes_in_guide();
    // If the patterns stopped matching, the first loop below would have nothing to check and the
    // second would blame the guide for its codes.
    ASSERT_TRUE(raised.contains(6) && raised.contains(50)) << "the enums of error codes were not found";
    for (const auto& [code, where] : raised)
        EXPECT_TRUE(listed.contains(code)) << "code " << code << " (" << where << ") has no row in docs/errors.md";
    for (int code : listed)
        EXPECT_TRUE(raised.contains(code)) << "docs/errors.md lists code " << code << ", which nothing raises";
}

std::string trim_right(std::string s) {
    // For a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole line goes.
    // The carriage return is dropped for files with Windows line ends.
    s.erase(s.find_last_not_of(" \r") + 1);
    return s;
}

struct Quote {
    std::string chapter;
    std::string example;  // file name in examples/
    std::vector<std::string> lines;
};

// Fenced blocks preceded by "<!-- <kind>: examples/<name>.dat -->", every line of each as written
// (trailing blanks dropped).
std::vector<Quote> marked_blocks(const std::string& kind) {
    // The kind goes into the pattern as it stands. The file name can't contain a slash, so only
    // decks directly in examples match.
    const std::regex marker("<!--\\s*" + kind + R"(:\s*examples/([\w.-]+\.dat)\s*-->)");
    std::vector<Quote> quotes;
    for (const fs::path& chapter : files_under(docs, {".md"})) {
        std::istringstream in(read_file_text(chapter));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(trim_right(line));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            if (!std::regex_search(lines[i], m, marker)) continue;
            Quote q{chapter.filename().string(), m[1], {}};
            std::size_t k = i + 1;
            // An ASSERT can't be used in a function that returns a value, so a missing fence is
            // recorded and the collecting goes on.
            EXPECT_TRUE(k < lines.size() && lines[k].starts_with("```"))
                << q.chapter << ": the " << kind << " marker on line " << i + 1 << " is not followed by a fence";
            // Steps over the opening fence and stops at the closing one, or at the end of the
            // chapter if there is none.
            for (++k; k < lines.size() && !lines[k].starts_with("```"); ++k) q.lines.push_back(lines[k]);
            quotes.push_back(std::move(q));
            // Goes on after the closing fence, so text inside the block isn't searched for
            // markers.
            i = k;
        }
    }
    return quotes;
}

// Report quotes: the marked blocks without their blank lines and lines of "...".
std::vector<Quote> quotes_in_guide() {
    std::vector<Quote> quotes = marked_blocks("report");
    // Quoted lines are later looked up in order but needn't follow each other in the report, so
    // blank lines and "..." can go without changing the result.
    for (Quote& q : quotes)
        std::erase_if(q.lines, [](const std::string& line) {
            return line.find_first_not_of(' ') == std::string::npos || line == "...";
        });
    return quotes;
}

// The report of an example run on its own, report only, dates and times masked.
const std::vector<std::string>& example_report(const std::string& example) {
    // Shared by both tests that need reports, so an example they both use is run once. References
    // into a std::map stay valid when other entries are added, which lets callers hold the result.
    static std::map<std::string, std::vector<std::string>> cache;
    if (auto it = cache.find(example); it != cache.end()) return it->second;
    TempDir folder;
    fs::copy_file(source_root / "examples" / example, folder / example);
    const auto run = run_keltrano({"," + example + ",x"}, folder.path());
    const std::string job = fs::path(example).stem().string();
    std::vector<std::string> lines;
    // A missing report is read as empty text and gives an empty list, which the quote test takes
    // as its sign of failure.
    std::istringstream in(run.report(job + ".OUT").value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(trim_right(line));
    return cache[example] = lines;
}

TEST(GuideQuotes, EveryQuotedReportLineIsWhatTheExamplePrints) {
    const auto quotes = quotes_in_guide();
    // Without a quote the loop would check nothing and the test would pass.
    ASSERT_FALSE(quotes.empty());
    for (const Quote& q : quotes) {
        ASSERT_TRUE(fs::exists(source_root / "examples" / q.example)) << q.chapter << " quotes a missing " << q.example;
        const auto& report = example_report(q.example);
        ASSERT_FALSE(report.empty()) << q.example << " wrote no report";
        // The search resumes after the last line found, so quotes must keep the report's order,
        // and a line quoted twice must be printed twice.
        auto at = report.begin();
        for (const std::string& line : q.lines) {
            const auto found = std::find(at, report.end(), line);
            EXPECT_NE(found, report.end()) << q.chapter << " quotes a line that " << q.example
                                           << " does not print (after the lines quoted before it):\n"
                                           << line;
            // After a miss the place stays where it was, so the lines quoted after it are still
            // checked.
            if (found != report.end()) at = found + 1;
        }
    }
}

// A deck the guide shows whole is the example's file line for line, its opening "!" comment lines
// optionally left out, and it runs to a regular end: what a reader copies is a job that works.
TEST(GuideQuotes, EveryDeckShownIsTheExampleAsItStands) {
    const auto decks = marked_blocks("deck");
    ASSERT_FALSE(decks.empty());
    for (const Quote& q : decks) {
        const fs::path file = source_root / "examples" / q.example;
        ASSERT_TRUE(fs::exists(file)) << q.chapter << " shows a missing " << q.example;
        std::vector<std::string> deck;
        std::istringstream in(read_file_text(file));
        for (std::string line; std::getline(in, line);) deck.push_back(trim_right(line));
        std::size_t header = 0;
        while (header < deck.size() && deck[header].starts_with("!")) ++header;
        const bool whole = q.lines == deck;
        // With both ends given, std::equal compares the lengths too, so a block that stops early
        // doesn't pass. With two header lines in the file, the block's first line is held against
        // the file's third.
        const bool without_header = std::equal(q.lines.begin(), q.lines.end(), deck.begin() + header, deck.end());
        if (!whole && !without_header) {
            // The first line that differs from the deck without its header.
            std::size_t k = 0;
            while (k < q.lines.size() && header + k < deck.size() && q.lines[k] == deck[header + k]) ++k;
            // Either side may have ended at k, when the block or the file is the shorter one; the
            // end marker is then printed in place of a line.
            ADD_FAILURE() << q.chapter << " shows " << q.example << " otherwise than it stands, from line " << k + 1
                          << " of the block:\n  guide: " << (k < q.lines.size() ? q.lines[k] : "(end of block)")
                          << "\n  file:  " << (header + k < deck.size() ? deck[header + k] : "(end of file)");
        }
        // The closing line must equal a whole report line, not just part of one. An empty report
        // fails here as well.
        const auto& report = example_report(q.example);
        EXPECT_NE(std::find(report.begin(), report.end(), "Esecuzione Terminata Regolarmente"), report.end())
            << q.example << " does not end regularly";
    }
}

TEST(GuideQuotes, EveryExampleTheGuideNamesExists) {
    static const std::regex named(R"(examples/([\w.-]+\.dat))");
    // Scripts under docs are searched along with the chapters, and a name counts wherever it
    // stands in the text.
    for (const fs::path& chapter : files_under(docs, {".md", ".py"})) {
        const std::string text = read_file_text(chapter);
        for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m)
            EXPECT_TRUE(fs::exists(source_root / "examples" / (*m)[1].str()))
                << chapter.filename() << " names examples/" << (*m)[1] << ", which does not exist";
    }
}

// A heading's anchor as Markdown viewers make it: lower case, punctuation dropped, blanks to "-".
std::string anchor_of(std::string_view heading) {
    std::string out;
    // Taken as unsigned char because isalnum and tolower are undefined for negative values. Bytes
    // from 0x80 up are kept, so UTF-8 letters stay whole. "Error codes (1)" becomes
    // "error-codes-1".
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) out += static_cast<char>(std::tolower(c));
        else if (c == ' ') out += '-';
    }
    return out;
}

std::set<std::string> anchors_in(const fs::path& file) {
    std::set<std::string> anchors;
    std::istringstream in(read_file_text(file));
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        // Inside a fenced block a line starting with "#" is usually a comment or sample text, not
        // a heading.
        if (line.starts_with("```")) fenced = !fenced;
        // Takes what follows the first blank, so the level of the heading doesn't matter: "##
        // Error codes" gives "error-codes".
        if (!fenced && line.starts_with("#")) anchors.insert(anchor_of(trim_right(line.substr(line.find(' ') + 1))));
    }
    return anchors;
}

TEST(GuideLinks, EveryLinkReachesAFileAndItsHeading) {
    // The file part can't contain a colon, so links with a scheme such as "https:" don't match and
    // aren't checked. Group 1 is the file and group 3 the anchor without its "#"; either may be
    // absent.
    static const std::regex link(R"(\]\(([^)#:\s]*)(#([^)\s]*))?\))");
    for (const fs::path& chapter : files_under(docs, {".md"})) {
        const std::string text = read_file_text(chapter);
        for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m) {
            // A link with an anchor alone points into its own chapter; other paths are taken from
            // the chapter's folder.
            const fs::path target = (*m)[1].str().empty() ? chapter : chapter.parent_path() / (*m)[1].str();
            EXPECT_TRUE(fs::exists(target)) << chapter.filename() << " links to a missing " << (*m)[1];
            // Asked again because EXPECT_TRUE goes on after a failure and the anchors of a missing
            // file can't be read. Only Markdown targets have headings to look up.
            if (fs::exists(target) && (*m)[3].matched && target.extension() == ".md") {
                EXPECT_TRUE(anchors_in(target).contains((*m)[3].str()))
                    << chapter.filename() << " links to a missing heading " << (*m)[0];
            }
        }
    }
}

// Cells of a table row; a "|" after a backslash stays inside its cell.
std::size_t cell_count(const std::string& row) {
    std::size_t bars = 0;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] == '|' && (i == 0 || row[i - 1] != '\\')) ++bars;
    // The bars enclose the cells, so there is one cell fewer: "| a | b |" has three bars and two
    // cells, "| a \| b |" two bars and one cell. The row must hold at least one bar or the
    // unsigned result wraps; the caller passes only lines that start with one.
    return bars - 1;
}

TEST(GuideTables, EveryRowHasTheColumnsOfItsHeading) {
    for (const fs::path& chapter : files_under(docs, {".md"})) {
        std::istringstream in(read_file_text(chapter));
        bool fenced = false;
        // Zero means that no table is open.
        std::size_t columns = 0;
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            line = trim_right(line);
            if (line.starts_with("```")) fenced = !fenced;
            if (fenced || !line.starts_with("|")) {
                // A line outside a table closes it, so the next table sets its own width.
                columns = 0;
                continue;
            }
            // The first row of a table sets the width for the rows below, the dashed line under
            // the heading included.
            if (columns == 0) columns = cell_count(line);
            EXPECT_EQ(cell_count(line), columns) << chapter.filename() << " line " << number << ": " << line;
        }
    }
}

}  // namespace
}  // namespace klt

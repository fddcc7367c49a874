// Line splitting, decoding and navigation of the input file.
#include "platform/text_input.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace klt {
namespace {

// Checks how text is split into lines, decoded to single bytes and navigated by line index. The
// helper takes the input by value and reads until next_line returns false, so callers compare
// whole vectors. In-memory text covers decoding and positioning; a temporary folder covers opening
// real files and the error raised on failure.
std::vector<std::string> all_lines(TextInput input) {
    std::vector<std::string> lines;
    std::string line;
    while (input.next_line(line)) lines.push_back(line);
    return lines;
}

TEST(TextInput, DecodesLines) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // C3 BF is U+00FF, the last Latin-1 code point, and C4 80 is U+0100, the first one beyond it,
    // so the two rows pin both sides of the '?' boundary.
    const Case cases[] = {
        {"empty file", "", {}},
        {"last line without LF", "A\nB", {"A", "B"}},
        {"final LF adds no line", "A\n\nB\n", {"A", "", "B"}},
        {"CRLF, one CR dropped", "A\r\nB\r\r\n", {"A", "B\r"}},
        {"TAB is a blank", "1\t2\t\t3", {"1 2  3"}},
        {"UTF-8 to Latin-1", "citt\xC3\xA0 \xC3\xBF", {"citt\xE0 \xFF"}},
        {"beyond Latin-1 is '?'", "\xE2\x82\xAC|\xF0\x9F\x98\x80|\xC4\x80", {"?|?|?"}},
        {"Latin-1 byte kept", "citt\xE0 1", {"citt\xE0 1"}},
        {"Windows-1252 byte kept", "\x80\x93x", {"\x80\x93x"}},
        {"overlong and surrogate kept bytewise", "\xC0\xAF\xED\xA0\x80", {"\xC0\xAF\xED\xA0\x80"}},
        {"truncated sequence at line end", "\xE2\x82\nX", {"\xE2\x82", "X"}},
        {"byte-order mark dropped", "\xEF\xBB\xBFINPUT\n", {"INPUT"}},
    };
    for (const auto& c : cases) EXPECT_EQ(all_lines(TextInput::from_text(c.text)), c.lines) << c.what;
}

TEST(TextInput, StepsBackAndReturnsToRememberedLine) {
    auto input = TextInput::from_text("L1\nL2\nL3\n");
    std::string line;
    ASSERT_TRUE(input.next_line(line));
    // The index is that of the next line to read, counted from 0: after L1 it is 1, so seeking
    // back to it yields L2.
    const auto mark = input.line_index();
    EXPECT_EQ(mark, 1u);
    ASSERT_TRUE(input.next_line(line));
    ASSERT_TRUE(input.next_line(line));
    EXPECT_TRUE(input.at_end());
    EXPECT_FALSE(input.next_line(line));
    EXPECT_EQ(line, "L3");  // untouched at the end
    // The failed read must not advance the index: one step back from 3 gives 2, which is L3 again.
    input.backspace();
    ASSERT_TRUE(input.next_line(line));
    EXPECT_EQ(line, "L3");
    input.seek(mark);
    ASSERT_TRUE(input.next_line(line));
    EXPECT_EQ(line, "L2");
    input.seek(0);
    input.backspace();  // before the first line: stays there
    EXPECT_EQ(input.line_index(), 0u);
    input.seek(99);
    EXPECT_TRUE(input.at_end());
}

TEST(TextInput, OpensFileAndNamesItOnFailure) {
    const auto dir = std::filesystem::temp_directory_path() / "klt_text_input_test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "JOB.DAT";
    // Binary mode keeps the CR LF pairs as written, and the temporary stream closes at the end of
    // this statement, so the data is on disk before the file is opened.
    std::ofstream(path, std::ios::binary) << "INPUT\r\nTITOLO\r\n";
    const auto lines = all_lines(TextInput::open(path));
    EXPECT_EQ(lines, (std::vector<std::string>{"INPUT", "TITOLO"}));

    const auto missing = dir / "MISSING.DAT";
    try {
        (void)TextInput::open(missing);
        FAIL() << "no error for a missing file";
    } catch (const IoError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(missing.string()), std::string::npos) << what;
        EXPECT_NE(what.find("5"), std::string::npos) << what;
        EXPECT_NE(what.find("open"), std::string::npos) << what;
    }
    EXPECT_THROW((void)TextInput::open(dir), IoError);  // a folder cannot be read
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace klt

// Quoted arguments and the text of a CMD line.
#include "job/file_commands.hpp"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(FileCommandLine, QuotedArgumentsPairQuotesInOrder) {
    using Opt = std::optional<std::string>;
    // A missing argument is nullopt, and an empty pair of quotes counts as missing too.
    struct Case { const char* line; Opt first, second; };
    // Quotes 1 and 2 enclose the first argument, 3 and 4 the second, and anything after that is
    // ignored. A doubled quote is no escape: it closes one argument and opens the next.
    const Case cases[] = {
        {R"(RENFILE "a.dat" "b.dat")", "a.dat", "b.dat"},
        {R"(  RENFILE"a b ""c")", "a b ", "c"},
        {R"(RENFILE "a.dat" "b.dat)", "a.dat", {}},     // three quotes only
        {R"(RENFILE "" "b.dat")", {}, "b.dat"},          // an empty argument is missing
        {R"(DELFILE "x)", {}, {}},
        {"DELFILE", {}, {}},
        {R"(RUNFILE "prog" "-a  -b" "extra")", "prog", "-a  -b"},
    };
    for (const Case& c : cases) {
        const auto got = quoted_arguments(c.line);
        EXPECT_EQ(got[0], c.first) << c.line;
        EXPECT_EQ(got[1], c.second) << c.line;
    }
}

TEST(FileCommandLine, CmdTextFollowsTheKeywordOfTheAdjustedLine) {
    struct Case { std::string line; std::string want; };
    // Columns count on the line as given, leading blanks included: 2 + 4 + 120 puts y in column
    // 127 and z in 128, where it is lost.
    const Case cases[] = {
        {"CMD echo hi", "echo hi"},
        {"  CMD   echo hi  ", "echo hi"},
        {"CMDecho hi", "echo hi"},
        {"CMD", ""},
        {"  CMD " + std::string(120, 'x') + "yz", std::string(120, 'x') + "y"},  // column 127 is the last
    };
    for (const Case& c : cases) EXPECT_EQ(cmd_text(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace klt

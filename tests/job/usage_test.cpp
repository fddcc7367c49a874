// The usage summary of `keltrano -h`: printed on standard output, status 0, no job run.
#include "job/usage.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace klt {
namespace {

using test::run_keltrano;
using test::TempDir;

TEST(Usage, HelpPrintsTheSummaryAndEndsWithStatusZero) {
    for (const char* flag : {"-h", "--help"}) {
        TempDir folder;
        const auto run = run_keltrano({flag}, folder.path());
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_EQ(run.out, help_text()) << flag;
        EXPECT_EQ(run.err, "") << flag;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << flag << " wrote files";
    }
}

TEST(Usage, HelpIsOnlyTheFirstArgumentAndEverySwitchIsExplained) {
    EXPECT_TRUE(help_asked(std::vector<std::string>{"-h"}));
    EXPECT_FALSE(help_asked(std::vector<std::string>{}));
    EXPECT_FALSE(help_asked(std::vector<std::string>{"-H"}));  // a job field, upper-cased like the rest
    EXPECT_FALSE(help_asked(std::vector<std::string>{",job.dat,x", "-h"}));  // the results switch /H
    for (char letter : std::string_view("AECFHNOPRDSTXWLGVYZ"))
        EXPECT_NE(help_text().find(std::string("/") + letter), std::string_view::npos) << letter;
}

}  // namespace
}  // namespace klt

// The listing on a fake screen and a fake clock: heading, skips, overwrite, paging and pause.
#include "job/listing.hpp"

#include "common/control_file.hpp"
#include "platform/shared_words.hpp"
#include "platform/ui.hpp"
#include "support/quiet_ui.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klt {
namespace {

// One recorded draw call. The defaulted comparison lets a test match a whole sequence of draws,
// positions included, with a single EXPECT_EQ.
struct Drawn {
    int line, column;
    std::string text;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

// Stands in for the screen by recording what the listing asks of it, in call order. Tests empty
// `drawn` midway to look at later output alone; the counters keep running.
class FakeScreen final : public test::QuietUi {
public:
    std::vector<Drawn> drawn;
    std::vector<int> erased;
    int clears = 0;
    int pauses = 0;

    void clear_screen() override { ++clears; }
    void erase_screen_line(int line) override { erased.push_back(line); }
    // The text is copied because a string_view need not outlive the call. The final flag is not
    // recorded.
    void draw_screen_text(int line, int column, std::string_view text, bool) override {
        drawn.push_back({line, column, std::string(text)});
    }
    // Puts listing_paused back to 0 before returning, so the shared word reads as resumed without
    // any input.
    void screen_paused(SharedWords& words) override {
        ++pauses;
        words.listing_paused = 0;
    }
};

struct ListingFixture : ::testing::Test {
    FakeScreen screen;
    SharedWords words;
    ModuleStatusBlock status;
    Listing listing{screen, words, status};

    // Sets all eight run options explicitly, so a test changes just the one it is about, and
    // attaches a window of 25 rows.
    void SetUp() override {
        for (int option = 1; option <= 8; ++option) words.set_run_option(option, 0);
        words.set_run_option(6, 1);
        words.set_run_option(8, 1);
        listing.set_clock([] {
            std::tm t{};
            // tm_mon counts from 0 and tm_year from 1900, so 0 and 124 print as 01.2024 in the
            // heading.
            t.tm_mday = 3, t.tm_mon = 0, t.tm_year = 124, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
            return t;
        });
        listing.attach_screen({25, 128});
    }
};

TEST_F(ListingFixture, HeadingOpensEveryScreenPage) {
    listing.list_line("PRIMA", 0, 3);
    const std::string heading = "Keltrano Rel. 8.3G         Data: 03.01.2024     Ora: 09:05:07";
    ASSERT_EQ(screen.drawn.size(), 2u);
    EXPECT_EQ(screen.drawn[0], (Drawn{1, 1, heading}));
    EXPECT_EQ(screen.drawn[1], (Drawn{3, 1, "PRIMA"}));  // heading, one skipped line, the text

    status.title = fixed_field("TELAIO", 72);
    listing.clear_screen_page();
    screen.drawn.clear();
    listing.list_line("SECONDA", 0, 3);
    ASSERT_EQ(screen.drawn.size(), 3u);
    EXPECT_EQ(screen.drawn[1], (Drawn{3, 1, "Tit.: TELAIO"}));
    EXPECT_EQ(screen.drawn[2], (Drawn{5, 1, "SECONDA"}));
}

TEST_F(ListingFixture, NothingIsDrawnBeforeTheWindowIsSetUp) {
    // Unlike the fixture's own listing, this one never gets attach_screen.
    Listing early{screen, words, status};
    early.list_line("PRIMA", 0, 3);
    early.page_check(0);
    EXPECT_TRUE(screen.drawn.empty());
    EXPECT_EQ(screen.clears, 0);
}

// Overwriting and continuing both stay on the current line; the closing plain line moves on by
// one. "abc" fills columns 1 to 3, so "def" starts at column 4.
TEST_F(ListingFixture, OverwriteAndContinueLines) {
    listing.list_line("", 2, 0);  // heading, then past it
    screen.drawn.clear();
    const int line = listing.screen_line();
    listing.list_line("Passo 1", overwrite_line, -5);
    listing.list_line("Passo 2", overwrite_line, -5);
    listing.list_line("abc", continue_line, 0);
    listing.list_line("def", 0, 0);
    const std::vector<Drawn> want{{line, 1, "Passo 1"}, {line, 1, "Passo 2"}, {line, 1, "abc"}, {line, 4, "def"}};
    EXPECT_EQ(screen.drawn, want);
    EXPECT_EQ(screen.erased, (std::vector<int>{line, line}));  // graphic text is painted out first
    EXPECT_EQ(listing.screen_line(), line + 1);
}

TEST_F(ListingFixture, PageEndPausesOnlyPastTheFifthLine) {
    words.set_run_option(4, -1);  // -1 pauses like 1
    listing.list_line("riga", 0, 0);
    listing.list_line("riga", 0, 0);
    ASSERT_EQ(listing.screen_line(), 5);
    listing.page_check(0);
    EXPECT_EQ(screen.pauses, 0);
    EXPECT_EQ(screen.clears, 0);

    listing.list_line("riga", 0, 0);
    listing.page_check(0);
    EXPECT_EQ(screen.pauses, 1);
    EXPECT_EQ(screen.clears, 1);
    EXPECT_EQ(screen.drawn.back().text.substr(0, 9), "Seleziona");
    EXPECT_EQ(listing.screen_line(), 1);
}

TEST_F(ListingFixture, FullScreenPageTurnsByItself) {
    words.set_run_option(4, 0);
    for (int i = 0; i < 21; ++i) listing.list_line("riga", 0, 0);  // lines 3..23
    EXPECT_EQ(screen.clears, 0);
    listing.list_line("riga", 0, 0);  // line 24: the next one would be 25, the page length
    EXPECT_EQ(screen.clears, 1);
    EXPECT_EQ(screen.pauses, 0);
}

// The page length is not simply the row count: 30 rows give 25 and 40 give 32, while 20 stay 20.
// The report's page length is 60 in each case.
TEST(ListingPageLength, RefittedToTheWindowAtModuleStart) {
    struct Case { int rows, want; };
    for (const Case c : {Case{30, 25}, Case{20, 20}, Case{40, 32}}) {
        FakeScreen screen;
        SharedWords words;
        ModuleStatusBlock status;
        Listing listing{screen, words, status};
        listing.attach_screen({c.rows, 128});
        listing.start_module();
        EXPECT_EQ(listing.screen_page_length(), c.want) << c.rows;
        EXPECT_EQ(listing.file_page_length(), 60);
    }
}

// Follows the report's line count over three pages. It does not use the fixture, so it sets its
// own options, and no window is attached.
TEST(ListingReport, SkipsPastThePageEndTurnThePageInstead) {
    test::TempDir dir;
    FakeScreen screen;
    SharedWords words;
    ModuleStatusBlock status;
    Listing listing{screen, words, status};
    words.set_run_option(2, 0);
    words.output_state = 1;
    listing.open_report(dir / "r.OUT");
    listing.page_check(0);  // a page with nothing on it is never ended
    for (int i = 0; i < 54; ++i) listing.list_line("x", 0, 0);  // heading 4 lines + 54: line 59 next
    listing.page_check(3);                                        // 2 left: a new page
    EXPECT_EQ(listing.page_number(), 2);
    listing.list_line("y", 0, -3);  // screen only
    for (int i = 0; i < 55; ++i) listing.list_line("x", 0, 0);
    listing.list_line("", 5, 0);  // past the end: the page turns and no blank lines are written
    listing.close_report();
    const std::string text = test::read_file_text(dir / "r.OUT");
    // A one-letter search is enough because the heading has no 'y' either.
    EXPECT_EQ(text.find('y'), std::string::npos);
    EXPECT_EQ(listing.page_number(), 3);
    // Writing the five skipped lines would have left more line ends after the last "x" than these.
    EXPECT_EQ(text.substr(text.size() - 4), "x\n\n\n");
}

}  // namespace
}  // namespace klt

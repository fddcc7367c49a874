// Option cards of the results module and the running index over a case list.
#include "results/stres_options.hpp"

#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klt {
namespace {

// When next_line is given it receives the reader's line index after the option cards, which shows
// how many lines they used up. It stays unset if the reading throws.
StresOptions read_cards(const std::string& text, std::size_t* next_line = nullptr) {
    CardReader cards(TextInput::from_text(text));
    StresOptions options = read_stres_option_cards(cards);
    if (next_line) *next_line = cards.line_index();
    return options;
}

// Gives 0 when the cards are accepted. An exception other than SolverError passes through and
// fails the calling test.
int error_of(const std::string& text) {
    try {
        read_cards(text);
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

TEST(StresOptions, NoOptionOrZeroSelectsEveryOptionForEveryCase) {
    for (const std::string text : {"0\n", "\n", "0 5 6\nEND\n"}) {
        const StresOptions o = read_cards(text);
        for (int n = 1; n <= stres_option_count; ++n) {
            EXPECT_TRUE(o.on(n)) << n << " after " << text;
            // A list that starts with 0 stands for all cases, so the 5 and 6 behind option 0 must
            // leave no trace.
            EXPECT_EQ(o.list(n)[0], 0) << n;
        }
    }
}

TEST(StresOptions, CardsSetTheirOptionAndList) {
    const StresOptions o = read_cards("7 3 1\n1 2\n1 3 4\n11 1 2 3 4 5 6 7 8 9 10 11 12 13\n0\n");
    for (int n = 1; n <= stres_option_count; ++n) EXPECT_EQ(o.on(n), n == 1 || n == 7 || n == 11) << n;
    EXPECT_EQ(o.list(7), (CaseList{3, 1}));
    EXPECT_EQ(o.list(1), (CaseList{3, 4}));  // the second card replaces the first list
    EXPECT_EQ(o.list(11), (CaseList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));  // value 13 ignored
}

TEST(StresOptions, BadCardsStopWithTheirCode) {
    struct Case { const char* text; int code; };
    const Case cases[] = {
        {"14\n", 51}, {"-1\n", 51}, {"1 2\n14 1\n", 51},
        {"END\n", 6},      // "STRES" followed directly by "END"
        {"1 2\n", 6},      // the input ends before the terminating card
        {"", 6},
        {"1 2.5\n0\n", 6},
        {"1 70000\n0\n", 6},  // beyond 16 bits
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.code) << c.text;
}

TEST(StresOptions, TwentyOneCardsLeaveTheNextLineToTheCommandReader) {
    std::string text;
    // The cards run from "1 1" to "1 21" with no terminating card. Reading must stop by count,
    // leaving index 21, the END line, unread; END taken as a card gives error 6.
    for (int i = 0; i < 21; ++i) text += "1 " + std::to_string(i + 1) + "\n";
    std::size_t next = 0;
    const StresOptions o = read_cards(text + "END\n", &next);
    EXPECT_EQ(next, 21u);
    EXPECT_EQ(o.list(1)[0], 21);
}

TEST(StresOptions, ResultsFileForcesItsOptionsOverEveryCase) {
    // Option 4 must be switched off again and option 7 must lose its case 2, so both start out
    // set.
    StresOptions o = read_cards("4\n7 2\n0\n");
    force_results_file_options(o);
    for (int n = 1; n <= stres_option_count; ++n) {
        const bool wanted = n <= 3 || (n >= 7 && n <= 9) || n >= 11;
        EXPECT_EQ(o.on(n), wanted) << n;
        EXPECT_EQ(o.list(n)[0], 0) << n;
    }
}

TEST(CaseSelector, ReportsListedCasesAndAdvancesOnlyOnAMatch) {
    struct Case { CaseList list; std::vector<int> selected; };
    const Case cases[] = {
        {CaseList{}, {1, 2, 3, 4, 5}},
        {CaseList{2, 4}, {2, 4}},
        {CaseList{3, 1}, {3}},      // 1 never matches after 3
        {CaseList{2, 2}, {2}},
        {CaseList{6}, {}},
    };
    for (const Case& c : cases) {
        CaseSelector selector(c.list);
        std::vector<int> got;
        // Cases must come in rising order because the selector waits on one list entry at a time.
        // With {2, 4}, case 2 matches and moves it on to 4, case 3 is passed over and 4 matches.
        // Case 5 is then refused although the next entry is 0: zero means all cases only at the
        // front. With {2, 2} the second 2 blocks the rest.
        for (int n = 1; n <= 5; ++n)
            if (selector.select(n)) got.push_back(n);
        EXPECT_EQ(got, c.selected) << c.list[0] << "," << c.list[1];
    }
}

}  // namespace
}  // namespace klt

// The line-element generation rule shared by the line element modules.
#include "elements/line/element_frame.hpp"

#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace klt {
namespace {

constexpr int card_error = 21;

// Runs the rule over `cards`; returns "n:i-j" per active and "n:-" per inactive element, or the error.
struct Outcome {
    std::vector<std::string> elements;
    std::optional<int> error;
    std::size_t cards_read = 0;
};

Outcome generate(int element_count, int node_count, const std::vector<LineCard>& cards) {
    Outcome out;
    try {
        generate_line_elements(
            element_count, node_count, card_error,
            [&] {
                if (out.cards_read == cards.size()) throw SolverError(6);
                return cards[out.cards_read++];
            },
            [&](int n, int i, int j, bool) {
                out.elements.push_back(std::to_string(n) + ":" + std::to_string(i) + "-" + std::to_string(j));
            },
            [&](int n) { out.elements.push_back(std::to_string(n) + ":-"); });
    } catch (const SolverError& e) {
        out.error = e.code();
    }
    return out;
}

TEST(LineElementGeneration, ContinuesFromTheLastActiveElement) {
    const auto out = generate(6, 20, {{1, 1, 2, 1}, {3, 0, 0, 1}, {6, 10, 11, 1}});
    EXPECT_EQ(out.error, std::nullopt);
    EXPECT_EQ(out.elements, (std::vector<std::string>{"1:1-2", "2:-", "3:-", "4:2-3", "5:3-4", "6:10-11"}));
}

TEST(LineElementGeneration, GeneratedNodesAdvanceByThePreviousCardIncrement) {
    const auto out = generate(4, 20, {{1, 1, 2, 4}, {3, 9, 12, 1}, {4, 13, 14, 1}});
    EXPECT_EQ(out.elements, (std::vector<std::string>{"1:1-2", "2:5-6", "3:9-12", "4:13-14"}));
    const auto unit = generate(3, 20, {{1, 1, 2, 1}, {3, 9, 12, 4}});
    EXPECT_EQ(unit.elements, (std::vector<std::string>{"1:1-2", "2:2-3", "3:9-12"}));
}

TEST(LineElementGeneration, InactiveLastCardEndsTheGroup) {
    const auto out = generate(5, 20, {{3, 1, 2, 1}, {5, 0, 0, 1}, {6, 1, 2, 1}});
    EXPECT_EQ(out.error, card_error);  // element 3 cannot be generated without an active element 1
    const auto ok = generate(5, 20, {{1, 1, 2, 1}, {3, 3, 4, 1}, {5, -1, 0, 1}, {1, 1, 2, 1}});
    EXPECT_EQ(ok.error, std::nullopt);
    EXPECT_EQ(ok.cards_read, 3u);
    EXPECT_EQ(ok.elements.back(), "5:-");
}

TEST(LineElementGeneration, CardErrors) {
    struct Case {
        const char* what;
        std::vector<LineCard> cards;
    };
    const Case cases[] = {
        {"number 0", {{0, 1, 2, 1}}},
        {"number above NE", {{5, 1, 2, 1}}},
        {"inactive above NE", {{5, 0, 0, 1}}},
        {"behind the next element", {{1, 1, 2, 1}, {3, 1, 2, 1}, {2, 1, 2, 1}}},
        {"generation before any active card", {{1, 0, 0, 1}, {3, 1, 2, 1}}},
        {"generated node beyond", {{1, 1, 2, 9}, {3, 1, 2, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(generate(4, 10, c.cards).error, card_error) << c.what;
}

}  // namespace
}  // namespace klt

// The element generation rule shared by the element modules, for line, plane and solid cards.
#include "elements/element_frame.hpp"

#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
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

Outcome generate(const ElementGeneration& rule, const std::vector<GenerationCard>& cards) {
    Outcome out;
    try {
        generate_elements(
            rule,
            [&] {
                if (out.cards_read == cards.size()) throw SolverError(6);
                return cards[out.cards_read++];
            },
            [&](int n, std::span<const int> nodes, bool) {
                std::string text = std::to_string(n) + ":";
                for (std::size_t k = 0; k < nodes.size(); ++k) text += (k ? "-" : "") + std::to_string(nodes[k]);
                out.elements.push_back(text);
            },
            [&](int n) { out.elements.push_back(std::to_string(n) + ":-"); });
    } catch (const SolverError& e) {
        out.error = e.code();
    }
    return out;
}

// Two-node cards as the line elements read them.
struct LineCard {
    int number, node_i, node_j, increment;
};
Outcome generate(int element_count, int node_count, const std::vector<LineCard>& cards) {
    std::vector<GenerationCard> g;
    for (const LineCard& c : cards) g.push_back({c.number, {c.node_i, c.node_j}, c.increment});
    return generate({.element_count = element_count, .nodes_per_element = 2, .node_count = node_count,
                     .card_error = card_error},
                    g);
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

TEST(ElementGeneration, FourAndEightNodeCardsWithEitherIncrement) {
    using enum IncrementFrom;
    const GenerationCard quad1{1, {1, 2, 12, 11}, 2};
    const GenerationCard quad4{4, {7, 8, 18, 17}, 1};
    const GenerationCard brick1{1, {1, 2, 5, 4, 11, 12, 15, 14}, 1};
    const GenerationCard brick3{3, {3, 4, 7, 6, 13, 14, 17, 16}, 3};
    struct Case {
        const char* what;
        int nodes_per_element;
        IncrementFrom increment;
        std::vector<GenerationCard> cards;
        std::vector<std::string> want;  // empty: card error
    };
    const std::vector<Case> cases = {
        {"plane-like: the closing card's increment", 4, current_card, {quad1, quad4},
         {"1:1-2-12-11", "2:2-3-13-12", "3:3-4-14-13", "4:7-8-18-17"}},
        {"plane-like: the last active card's increment", 4, last_active_card, {quad1, quad4},
         {"1:1-2-12-11", "2:3-4-14-13", "3:5-6-16-15", "4:7-8-18-17"}},
        {"plane-like: generation goes on after an inactive card", 4, current_card,
         {quad1, {2, {0}, 1}, quad4}, {"1:1-2-12-11", "2:-", "3:2-3-13-12", "4:7-8-18-17"}},
        {"solid-like: the last active card's increment", 8, last_active_card, {brick1, brick3},
         {"1:1-2-5-4-11-12-15-14", "2:2-3-6-5-12-13-16-15", "3:3-4-7-6-13-14-17-16"}},
        {"solid-like: the closing card's increment", 8, current_card, {brick1, brick3},
         {"1:1-2-5-4-11-12-15-14", "2:4-5-8-7-14-15-18-17", "3:3-4-7-6-13-14-17-16"}},
        {"a first active card above 1", 4, current_card, {quad4}, {}},
        {"a card behind the next element", 4, current_card, {quad1, {1, {3, 4, 6, 5}, 1}}, {}},
        {"a number above NE", 8, last_active_card, {{5, {1, 2, 3, 4, 5, 6, 7, 8}, 1}}, {}},
        {"a generated node past the last node", 8, current_card, {brick1, {3, {3, 4, 7, 6, 13, 14, 17, 16}, 9}}, {}},
        {"a generated node below 1", 4, current_card, {quad1, {4, {7, 8, 18, 17}, -5}}, {}},
    };
    for (const Case& c : cases) {
        const int ne = c.nodes_per_element == 4 ? 4 : 3;
        const auto out = generate({.element_count = ne, .nodes_per_element = c.nodes_per_element, .node_count = 20,
                                   .card_error = card_error, .increment = c.increment},
                                  c.cards);
        if (c.want.empty()) {
            EXPECT_EQ(out.error, card_error) << c.what;
        } else {
            EXPECT_EQ(out.error, std::nullopt) << c.what;
            EXPECT_EQ(out.elements, c.want) << c.what;
        }
    }
}

}  // namespace
}  // namespace klt

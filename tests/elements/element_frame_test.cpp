// The element generation rule shared by the element modules, for line, plane and solid cards.
#include "elements/element_frame.hpp"

#include "elements/line_job.hpp"
#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace klt {
namespace {

// Checks how element cards are expanded into a full list of elements, how the work area packs its
// stress values, and what an element module receives from the frame. generate() feeds cards from
// memory and turns the callbacks into text, so a test compares whole lists at once. The work area
// test fills its arrays with values that encode their indices, applies a rigid offset and then
// reads the packed result. The frame tests run a small module whose functions store what they are
// given in the global captured, which is read after the run. This code is the one handed to the
// rule and expected back on a bad card.
constexpr int card_error = 21;

// Runs the rule over `cards`; returns "n:i-j" per active and "n:-" per inactive element, or the error.
struct Outcome {
    // Elements reported before an error stay in the list, so it may be partly filled when error is
    // set.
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
                // Running out of cards raises a code other than card_error, so a rule that reads
                // too far cannot pass for one that rejects a card.
                if (out.cards_read == cards.size()) throw SolverError(6);
                // The count goes up by one for a card handed out, which lets a test prove that
                // reading stopped early.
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
    // The increment rule is not named here, so the line tests run with the default of
    // ElementGeneration.
    return generate({.element_count = element_count, .nodes_per_element = 2, .node_count = node_count,
                     .card_error = card_error},
                    g);
}

TEST(LineElementGeneration, ContinuesFromTheLastActiveElement) {
    // Element 2 lies before an inactive card and becomes inactive itself. Elements 4 and 5
    // continue from element 1 as if nothing lay between: 1-2 plus 1 is 2-3, then 3-4.
    const auto out = generate(6, 20, {{1, 1, 2, 1}, {3, 0, 0, 1}, {6, 10, 11, 1}});
    EXPECT_EQ(out.error, std::nullopt);
    EXPECT_EQ(out.elements, (std::vector<std::string>{"1:1-2", "2:-", "3:-", "4:2-3", "5:3-4", "6:10-11"}));
}

TEST(LineElementGeneration, GeneratedNodesAdvanceByThePreviousCardIncrement) {
    // Element 2 takes the increment 4 of card 1, so 1-2 becomes 5-6. In the second list card 3 has
    // the 4, and element 2 still moves by 1.
    const auto out = generate(4, 20, {{1, 1, 2, 4}, {3, 9, 12, 1}, {4, 13, 14, 1}});
    EXPECT_EQ(out.elements, (std::vector<std::string>{"1:1-2", "2:5-6", "3:9-12", "4:13-14"}));
    const auto unit = generate(3, 20, {{1, 1, 2, 1}, {3, 9, 12, 4}});
    EXPECT_EQ(unit.elements, (std::vector<std::string>{"1:1-2", "2:2-3", "3:9-12"}));
}

TEST(LineElementGeneration, InactiveLastCardEndsTheGroup) {
    const auto out = generate(5, 20, {{3, 1, 2, 1}, {5, 0, 0, 1}, {6, 1, 2, 1}});
    EXPECT_EQ(out.error, card_error);  // element 3 cannot be generated without an active element 1
    // A first node of -1 counts as inactive just as 0 does. Element 5 is the last one, so the
    // fourth card is never read and cards_read stays at 3.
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
    // The limits are 4 elements and 10 nodes. In the last case element 2 would get nodes 1 + 9 =
    // 10 and 2 + 9 = 11, and the second is too high.
    for (const Case& c : cases) EXPECT_EQ(generate(4, 10, c.cards).error, card_error) << c.what;
}

TEST(ElementGeneration, FourAndEightNodeCardsWithEitherIncrement) {
    using enum IncrementFrom;
    // The two cards of a pair carry different increments, so the generated nodes show which card
    // the step came from. For the quads, closing card 4 gives a step of 1 and card 1 a step of 2.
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
    // After the inactive card 2, element 3 is one step from element 1, not two: 1-2-12-11 plus 1.
    // In the failing cases, 15 + 9 = 24 is above the 20 nodes and 1 - 5 = -4 is below 1.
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
        // Quads run to element 4 and bricks to element 3, the number of their closing card, so the
        // list is complete when that card is read.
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

TEST(ElementWorkArea, StressRowsPerElementAndCornersInRecordOrder) {
    // Two corner values per row, stress rows 2 of at most 3, six own freedoms of two nodes.
    ElementWorkArea w(6, 12, 3, 2, 2);
    w.clear();
    w.set_stress_rows(2);
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < 2; ++r) {
            // The values spell out their own indices: row 1 of freedom 5 holds 100 + 50 + 1 = 151.
            // A misplaced entry in the packed vector thus shows where it came from.
            w.recovery(r, f) = 100 + 10 * f + r;
            for (int c = 0; c < 2; ++c) w.corner(c, r, f) = 1000 + 100 * f + 10 * r + c;
        }
    for (int set = 0; set < 8; ++set)
        for (int r = 0; r < 2; ++r) w.load_set_term(r, set) = 500 + 10 * set + r;
    w.tail(0) = 7;
    w.tail(1) = 8;

    // Node 2 is tied to master 3, one unit below it in Z: its X takes rotation 5 of node 3 with
    // c2 = Z(2) - Z(3) = 1, so appended corner column 7 is column 3 and column 6 (c1 = 0) is zero.
    std::vector<int> table(18, 0);
    // Nodes and freedoms count from 1, and the three nodes of one freedom stand together. Freedom
    // 2 of node 3, for example, is table[5].
    const auto id = [&](int node, int f) -> int& { return table[(f - 1) * 3 + node - 1]; };
    // A negative entry names the master node, and positive entries are equation numbers. Node 1
    // keeps 0 in all its freedoms.
    for (int f = 1; f <= 3; ++f) id(2, f) = -3;
    for (int f = 1; f <= 6; ++f) id(3, f) = f;
    const std::vector<double> x{0, 1, 1}, y{0, 0, 0}, z{0, 1, 0};
    const std::array<int, 2> nodes{1, 2};
    // Three freedoms per node: p / 3 picks the node and p % 3 the translation. The result is 0, 0,
    // 0, -3, -3, -3.
    for (int p = 0; p < 6; ++p) w.location[p] = table[(p % 3) * 3 + nodes[p / 3] - 1];
    ElementArrays arrays = w.arrays();
    apply_rigid_offsets(arrays, nodes, 3, NodeTableView{3, table, x, y, z});
    // The offsets raise the count in arrays, so it must be copied back before stress_values() is
    // called.
    w.freedoms = arrays.freedoms;
    // Each of the three tied translations of node 2 appends two rotation columns, which makes 6 +
    // 3 * 2 = 12.
    ASSERT_EQ(w.freedoms, 12);
    EXPECT_EQ(w.corner(1, 1, 6), 0.0);
    EXPECT_EQ(w.corner(1, 1, 7), w.corner(1, 1, 3));
    EXPECT_EQ(w.recovery(1, 7), w.recovery(1, 3));

    // Recovery rows, load-set terms, corners and tail of the twelve freedoms in use.
    const std::vector<double> v = w.stress_values();
    // The parts are 24, 16, 48 and 2, or 90 values. The row height is the 2 in use, not the 3
    // reserved.
    ASSERT_EQ(v.size(), 2u * 12 + 16 + 2 * 2 * 12 + 2);
    EXPECT_EQ(v[2 * 5 + 1], 151.0);      // row 2 of freedom 6
    EXPECT_EQ(v[24 + 2 * 7], 570.0);     // row 1 of set H
    // A freedom takes four corner values, the two corners of row 1 and then those of row 2. The
    // part starts at 40, after 24 recovery and 16 load-set values.
    EXPECT_EQ(v[40 + 4 * 5 + 2 + 1], 1511.0);  // freedom 6, row 2, corner 2
    EXPECT_EQ(v[v.size() - 2], 7.0);
    EXPECT_EQ(v.back(), 8.0);

    // A later element with more rows gets the full height; clear() keeps the count set last.
    w.clear();
    w.set_stress_rows(3);
    // The freedom count is back to six after clear(), so the appended columns are gone: 18 + 24 +
    // 36 + 2 = 80.
    EXPECT_EQ(w.stress_values().size(), 3u * 6 + 24 + 2 * 3 * 6 + 2);
}

// A module whose group card is the type and NE, and whose worker keeps what the frame handed it.
struct Captured {
    NodeData nodes;
    int interface_mode = -1;
};
// The module spec holds plain function pointers, which cannot carry state of their own, so the
// results pass through this global. Each run overwrites it.
Captured captured;

void capture_card(std::span<std::int32_t, 14>, const GroupCardExtras&, int interface_mode) {
    captured.interface_mode = interface_mode;
}
// The assignment copies the node data, so the test can read it after the run has ended.
void capture_nodes(ElementGroup& group) { captured.nodes = group.nodes; }

// The type 3 matches the first number of the "3 1" card used below, and the two card words are
// that type and NE. Only the X rule varies between tests.
constexpr ElementModuleSpec capture_module(bool single_x) {
    return {.keyword = "PROVA", .status_text = "Prova", .element_type = 3, .card_words = 2, .card_error = 34,
            .allocation_error = 35, .reads_temperatures = true, .honours_single_x = single_x,
            .check_card = &capture_card, .worker = &capture_nodes};
}

TEST(ElementFrame, NodeDataFlagsStandOneXOrOneTForEveryNode) {
    struct Case {
        int flags;
        bool honours_single_x;
        bool single_x, single_t;
    };
    // Bit 1 asks for one X and bit 2 for one T, but -1 sets X alone and so is not read as a mask.
    // Without honours_single_x the X request is dropped while T still holds.
    constexpr Case cases[] = {
        {0, true, false, false}, {1, true, true, false},  {2, true, false, true},  {3, true, true, true},
        {-1, true, true, false}, {1, false, false, false}, {3, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + (c.honours_single_x ? "" : ", X always read"));
        test::Model model = test::line_of_nodes(3);
        // The node temperatures differ from one another and from first_t, so a T taken from the
        // wrong place is noticed.
        for (int n = 0; n < 3; ++n) model.nodes[n].t = 20.0 + n;
        model.node_data_flags = c.flags;
        model.first_x = -5.0;
        model.first_t = 99.0;
        test::LineJob job(model);
        const ElementModuleSpec module_row = capture_module(c.honours_single_x);
        ASSERT_EQ(job.run([&](Job& j) { run_element_module(j, module_row); }, "3 1\n"), std::nullopt);
        const NodeData& nodes = captured.nodes;
        EXPECT_EQ(nodes.single_x, c.single_x);
        EXPECT_EQ(nodes.single_t, c.single_t);
        // The single value is spread over the full length, so a worker can index x and t by node
        // in either case.
        EXPECT_EQ(nodes.x, c.single_x ? std::vector<double>(3, -5.0) : (std::vector<double>{0, 1, 2}));
        EXPECT_EQ(nodes.t, c.single_t ? std::vector<double>(3, 99.0) : (std::vector<double>{20, 21, 22}));
        EXPECT_EQ(nodes.y, std::vector<double>(3, 0.0));  // the records after a skipped X still line up
    }
}

TEST(ElementFrame, GroupCardCheckSeesTheInterfaceMode) {
    // The modes differ from pass to pass, so a value left in captured by the pass before would not
    // match.
    for (int mode : {0, 1, 3}) {
        test::LineJob job(test::line_of_nodes(2));
        job.interface_mode = mode;
        const ElementModuleSpec module_row = capture_module(false);
        ASSERT_EQ(job.run([&](Job& j) { run_element_module(j, module_row); }, "3 1\n"), std::nullopt);
        EXPECT_EQ(captured.interface_mode, mode);
    }
}

}  // namespace
}  // namespace klt

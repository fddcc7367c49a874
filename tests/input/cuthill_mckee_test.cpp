#include "input/cuthill_mckee.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace klt {
namespace {

ConnectivityGroup group(int type, std::vector<std::int32_t> nodes) { return {type, std::move(nodes)}; }

struct RenumberCase {
    const char* name;
    int node_count;
    std::vector<ConnectivityGroup> groups;
    std::vector<std::int32_t> order_values;
    bool accepted;
    int span_before, span_after;
};

TEST(CuthillMcKee, NumbersAndDecidesAsTheRuleSays) {
    const RenumberCase cases[] = {
        // Candidates 1 and 4 tie on width and bandwidth: the lower node wins.
        {"chain", 5, {group(1, {1, 3, 3, 5, 5, 2, 2, 4})}, {1, 4, 2, 5, 3}, true, 3, 1},
        {"chain already in order", 4, {group(1, {1, 2, 2, 3, 3, 4})}, {1, 2, 3, 4}, false, 1, 1},
        // Each structure is numbered on its own, the one holding the lowest node first.
        {"two structures", 6, {group(1, {1, 3, 3, 5, 2, 4, 4, 6})}, {1, 4, 2, 5, 3, 6}, true, 2, 1},
        // Node 2 lies in no element below M = 3: it goes last; nodes 4 and 5 keep their numbers.
        {"unused node below M", 5, {group(1, {1, 3})}, {1, 3, 2, 4, 5}, true, 2, 1},
        {"springs only", 3, {group(7, {1, 2, 3})}, {1, 2, 3}, false, 0, 0},
        // A link between a tied node and its master joins them like an element.
        {"links", 4, {group(2, {1, 4}), group(1, {1, 2, 2, 3})}, {3, 2, 1, 4}, true, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Renumbering r = renumber_cuthill_mckee(c.groups, c.node_count);
        EXPECT_EQ(r.order_values, c.order_values);
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.span_before, c.span_before);
        EXPECT_EQ(r.span_after, c.span_after);
    }
}

TEST(CuthillMcKee, RepeatedCornersOfTrianglesAndWedgesAreDropped) {
    std::vector<std::int32_t> list;
    element_nodes(group(4, {1, 2, 3, 3}), 0, 9, list);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 2, 3}));
    element_nodes(group(6, {1, 2, 3, 4}), 0, 9, list);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 2, 3, 4}));
    element_nodes(group(5, {1, 2, 3, 3, 4, 5, 6, 6}), 0, 9, list);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    element_nodes(group(5, {1, 2, 3, 4, 5, 6, 7, 8}), 0, 9, list);
    EXPECT_EQ(list.size(), 8u);
    // An inactive element carries no nodes; nodes outside the model are ignored.
    element_nodes(group(1, {0, 0}), 0, 9, list);
    EXPECT_TRUE(list.empty());
    element_nodes(group(4, {1, 12, 3, 4}), 0, 9, list);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 3, 4}));
}

TEST(CuthillMcKee, BandedGridGetsNarrowerThanAnAwkwardNumbering) {
    // A 3 x 12 strip of quadrilaterals numbered across its long side.
    constexpr int rows = 4, columns = 13;
    const auto node = [&](int r, int c) { return r * columns + c + 1; };
    std::vector<std::int32_t> slots;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c)
            slots.insert(slots.end(), {node(r, c), node(r, c + 1), node(r + 1, c + 1), node(r + 1, c)});
    const Renumbering r = renumber_cuthill_mckee(std::vector{group(4, slots)}, rows * columns);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.span_before, columns + 1);
    EXPECT_LE(r.span_after, 2 * rows);
    std::vector<bool> seen(rows * columns + 1);
    for (const auto v : r.order_values) {
        ASSERT_FALSE(seen[v]);
        seen[v] = true;
    }
}

}  // namespace
}  // namespace klt

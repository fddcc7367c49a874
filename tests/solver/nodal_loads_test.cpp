// Nodal load sums: repeated cards, tied and coupled transfer with levers, order, block columns.
#include "solver/nodal_loads.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace klt {
namespace {

using Values = std::array<double, 6>;

// Six nodes, six freedoms each, numbered in node order unless a freedom is set otherwise.
NodeTables six_nodes() {
    NodeTables t;
    t.node_count = 6;
    for (int n = 1; n <= 6; ++n) t.order.push_back(n), t.position.push_back(n);
    t.equations.assign(36, 0);
    int e = 0;
    for (int n = 1; n <= 6; ++n)
        for (int d = 1; d <= 6; ++d) t.equations[(d - 1) * 6 + n - 1] = ++e;
    t.x = {0, 0, 0, 0, 0, 0};
    t.y = {0, 0, 0, 0, 0, 0};
    t.z = {0, 0, 0, 0, 0, 0};
    return t;
}

void set_id(NodeTables& t, int node, int dof, int id) { t.equations[(dof - 1) * t.node_count + node - 1] = id; }

TEST(NodalLoads, CardsForTheSameNodeAndCaseAddUp) {
    const NodeTables t = six_nodes();
    const NodalLoadCard cards[] = {{5, 1, {2, 0, 0, 0, 0, 0}}, {5, 1, {3, 0, 0, 0, 0, 0}}};
    const auto records = sum_nodal_loads(cards, t, 2).records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].position, 5);
    EXPECT_EQ(records[0].load_case, 1);
    EXPECT_EQ(records[0].values, (Values{5, 0, 0, 0, 0, 0}));
}

TEST(NodalLoads, TiedTranslationMovesToTheMasterWithLeverMomentsAndSquaredMasses) {
    NodeTables t = six_nodes();
    set_id(t, 3, 1, -6);  // node 3 X tied to master 6
    t.z[2] = 2;           // Z(s) - Z(m) = 2
    t.y[5] = -1;          // Y(m) - Y(s) = -1
    const NodalLoadCard cards[] = {{3, 1, {10, 0, 0, 0, 0, 0}}, {3, 0, {4, 0, 0, 0, 0, 0}}};
    const auto records = sum_nodal_loads(cards, t, 1).records;
    ASSERT_EQ(records.size(), 2u);  // the tied node keeps nothing
    EXPECT_EQ(records[0].position, 6);
    EXPECT_EQ(records[0].load_case, 0);
    EXPECT_EQ(records[0].values, (Values{4, 0, 0, 0, 16, 4}));
    EXPECT_EQ(records[1].load_case, 1);
    EXPECT_EQ(records[1].values, (Values{10, 0, 0, 0, 20, -10}));
}

TEST(NodalLoads, LeverTableForEveryTranslation) {
    struct Case { int dof; Values want; };
    // Slave at (1, 2, 3), master at the origin: dx = 1, dy = 2, dz = 3.
    const Case cases[] = {{1, {1, 0, 0, 0, 3, -2}}, {2, {0, 1, 0, -3, 0, 1}}, {3, {0, 0, 1, 2, -1, 0}}};
    for (const Case& c : cases) {
        NodeTables t = six_nodes();
        set_id(t, 2, c.dof, -1);
        t.x[1] = 1, t.y[1] = 2, t.z[1] = 3;
        NodalLoadCard card{2, 1, {}};
        card.values[c.dof - 1] = 1;
        const auto records = sum_nodal_loads(std::span(&card, 1), t, 1).records;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].position, 1);
        EXPECT_EQ(records[0].values, c.want) << "freedom " << c.dof;
    }
}

TEST(NodalLoads, CoupledFreedomAndRotationsMoveWithoutLevers) {
    NodeTables t = six_nodes();
    set_id(t, 2, 1, -(4 + coupled_base));  // X coupled to node 4
    set_id(t, 2, 5, -4);                   // a tied rotation moves alone
    t.z[1] = 7;
    const NodalLoadCard cards[] = {{2, 1, {3, 1, 0, 0, 5, 0}}};
    const auto records = sum_nodal_loads(cards, t, 1).records;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].position, 2);
    EXPECT_EQ(records[0].values, (Values{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(records[1].position, 4);
    EXPECT_EQ(records[1].values, (Values{3, 0, 0, 0, 5, 0}));
}

TEST(NodalLoads, MastersWhoseRigidLinkMassesCoupleFreedomsTheDiagonalKeepsApart) {
    using Offset = std::array<double, 3>;
    struct Product {
        int first, second;
        double term;
    };
    struct Case {
        const char* what;
        Offset at2, at3;  // tied nodes 2 and 3; master 1 at the origin
        std::vector<NodalLoadCard> cards;
        std::optional<Offset> want;  // the centre line, when a translation couples to a rotation
        std::vector<Product> products{};
        bool coupled = false;
        std::vector<int> held{};  // freedoms of the master that are no equations
    };
    const Case cases[] = {
        {"beside and below the master", {3, 0, -2}, {}, {{2, 0, {1, 1, 1, 0, 0, 0}}}, Offset{3, 0, -2},
         {{4, 6, 6}}},  // Y at dX and dZ: -m dX dZ
        {"along its own direction only", {3, 0, 0}, {}, {{2, 0, {1, 0, 0, 0, 0, 0}}}, std::nullopt},
        {"cancelling about the master", {2, 1, 0}, {-2, -1, 0},
         {{2, 0, {1, 1, 0, 0, 0, 0}}, {3, 0, {1, 1, 0, 0, 0, 0}}}, std::nullopt},
        // Along Z the first moments cancel, but sum m x y does not: XX and YY are coupled.
        {"products of inertia", {2, 1, 0}, {-2, -1, 0}, {{2, 0, {0, 0, 1, 0, 0, 0}}, {3, 0, {0, 0, 1, 0, 0, 0}}},
         std::nullopt, {{4, 5, -4}}},
        {"cancelling up to rounding", {0.1 + 0.2, 0, 0}, {-0.3, 0, 0},
         {{2, 0, {0, 1, 0, 0, 0, 0}}, {3, 0, {0, 1, 0, 0, 0, 0}}}, std::nullopt},
        // The master's own masses, translations and rotations, join the diagonal.
        {"master's own mass at lever 0", {3, 0, 0}, {}, {{2, 0, {1, 1, 0, 0, 0, 0}}, {1, 0, {2, 2, 0, 0, 0, 5}}},
         Offset{1, 0, 0}},
        {"static loads", {3, 0, 0}, {}, {{2, 1, {0, 10, 0, 0, 0, 0}}}, std::nullopt},
        {"coupled freedoms", {3, 0, 0}, {}, {{2, 0, {1, 1, 1, 0, 0, 0}}}, std::nullopt, {}, true},
        // Translations only, or the master's rotations held: nothing to couple to.
        {"no free rotation at the master", {3, 0, -2}, {}, {{2, 0, {1, 1, 1, 0, 0, 0}}}, std::nullopt, {}, false,
         {4, 5, 6}},
        // Only Y at dX reaches ZZ; the levers dZ (of X and Y) and Z at dX reach the held XX and YY.
        {"only ZZ free", {3, 0, -2}, {}, {{2, 0, {1, 1, 1, 0, 0, 0}}}, Offset{3, 0, 0}, {}, false, {4, 5}},
        {"only ZZ free, the lever out of plane", {0, 0, -2}, {}, {{2, 0, {1, 1, 0, 0, 0, 0}}}, std::nullopt, {}, false,
         {4, 5}},
        // X at dY reaches ZZ, but X of the master is held: the link gives m dY^2 on ZZ, exact.
        {"the master's translation held", {0, 3, 0}, {}, {{2, 0, {1, 0, 0, 0, 0, 0}}}, std::nullopt, {}, false, {1}},
        // X above and Y below: their centres cancel only when added up.
        {"opposite senses on two translations", {0, 0, 1}, {0, 0, -1},
         {{2, 0, {1, 0, 0, 0, 0, 0}}, {3, 0, {0, 1, 0, 0, 0, 0}}}, Offset{0, 0, 1}},
    };
    for (const Case& c : cases) {
        NodeTables t = six_nodes();
        for (int d : c.held) set_id(t, 1, d, 0);
        for (int node : {2, 3}) {
            for (int d = 1; d <= 3; ++d) set_id(t, node, d, c.coupled ? -(1 + coupled_base) : -1);
            const Offset& at = node == 2 ? c.at2 : c.at3;
            t.x[node - 1] = at[0], t.y[node - 1] = at[1], t.z[node - 1] = at[2];
        }
        const auto eccentric = sum_nodal_loads(c.cards, t, 1).eccentric;
        const std::vector<Product>& products = c.products;
        if (!c.want && products.empty()) {
            EXPECT_TRUE(eccentric.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(eccentric.size(), 1u) << c.what;
        EXPECT_EQ(eccentric[0].master, 1) << c.what;
        EXPECT_EQ(eccentric[0].off_centre, c.want.has_value()) << c.what;
        for (int a = 0; a < 3; ++a)
            EXPECT_DOUBLE_EQ(eccentric[0].offset[a], c.want.value_or(Offset{})[a]) << c.what << " axis " << a;
        ASSERT_EQ(eccentric[0].products.size(), products.size()) << c.what;
        for (std::size_t k = 0; k < products.size(); ++k) {
            EXPECT_EQ(eccentric[0].products[k].first, products[k].first) << c.what;
            EXPECT_EQ(eccentric[0].products[k].second, products[k].second) << c.what;
            EXPECT_DOUBLE_EQ(eccentric[0].products[k].term, products[k].term) << c.what;
        }
    }
}

TEST(NodalLoads, MassesTheElementsCarriedJoinTheCards) {
    // An element mass of 2 along Y at node 2, two units along X from master 1, and a card of 2
    // along Y at node 3 as far the other way: their moments cancel only together.
    NodeTables t = six_nodes();
    for (int node : {2, 3}) set_id(t, node, 2, -1);
    t.x[1] = 2, t.x[2] = -2;
    CarriedMasses from_elements;
    from_elements[1].add_translation(2, 2, {2, 0, 0});
    const NodalLoadCard card{3, 0, {0, 2, 0, 0, 0, 0}};
    EXPECT_EQ(sum_nodal_loads(std::span(&card, 1), t, 1).eccentric.size(), 1u);
    EXPECT_TRUE(sum_nodal_loads(std::span(&card, 1), t, 1, from_elements).eccentric.empty());
    const auto alone = sum_nodal_loads({}, t, 1, from_elements).eccentric;
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_DOUBLE_EQ(alone[0].offset[0], 2);
}

TEST(NodalLoads, RecordsFollowNodePositionsMassFirstAndSkipEmptyCases) {
    NodeTables t = six_nodes();
    t.order = {6, 5, 4, 3, 2, 1};
    t.position = {6, 5, 4, 3, 2, 1};
    const NodalLoadCard cards[] = {{1, 2, {1, 0, 0, 0, 0, 0}}, {6, 3, {0, 0, 2, 0, 0, 0}},
                                   {1, 0, {0, 9, 0, 0, 0, 0}}, {6, 1, {0, 0, 0, 0, 0, 0}}};
    const auto records = sum_nodal_loads(cards, t, 3).records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ((std::pair{records[0].position, records[0].load_case}), (std::pair{1, 3}));  // node 6
    EXPECT_EQ((std::pair{records[1].position, records[1].load_case}), (std::pair{6, 0}));  // node 1
    EXPECT_EQ((std::pair{records[2].position, records[2].load_case}), (std::pair{6, 2}));
}

TEST(NodalLoads, BlockColumnsTakeLoadsAndMassesOfFreeFreedomsOnly) {
    NodeTables t = six_nodes();
    set_id(t, 1, 2, 0);  // restrained: summed, but no equation
    const NodalLoadCard cards[] = {{1, 1, {1, 2, 0, 0, 0, 0}}, {6, 0, {0, 0, 0, 0, 0, 8}}, {4, 2, {0, 0, 5, 0, 0, 0}}};
    const auto records = sum_nodal_loads(cards, t, 2).records;
    const BlockShape shape{10, 3, 2};
    std::vector<EquationBlock> blocks(4, EquationBlock(shape));
    std::vector<double> masses(40, 0.0);
    build_load_blocks(records, t, blocks, masses);
    EXPECT_EQ(blocks[0].view().load(0, 0), 1.0);          // node 1 X: equation 1
    EXPECT_EQ(blocks[0].view().load(1, 0), 0.0);          // node 1 Y restrained
    EXPECT_EQ(blocks[2].view().load(0, 1), 5.0);          // node 4 Z: equation 21
    EXPECT_EQ(masses[35], 8.0);                           // node 6 ZZ: equation 36
    double total = 0;
    for (double m : masses) total += m;
    EXPECT_EQ(total, 8.0);
}

}  // namespace
}  // namespace klt

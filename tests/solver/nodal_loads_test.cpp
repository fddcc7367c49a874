// Nodal load sums: repeated cards, tied and coupled transfer with levers, order, block columns.
#include "solver/nodal_loads.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "solver/six_nodes.hpp"

namespace klt {
namespace {

using Values = std::array<double, 6>;

using testing::set_id;
using testing::six_nodes;

// Two cards for the same node and case must leave a single record with their sum, 2 + 3 = 5 along
// X, not two records.
TEST(NodalLoads, CardsForTheSameNodeAndCaseAddUp) {
    const NodeTables t = six_nodes();
    const NodalLoadCard cards[] = {{5, 1, {2, 0, 0, 0, 0, 0}}, {5, 1, {3, 0, 0, 0, 0, 0}}};
    const auto records = sum_nodal_loads(cards, t, 2).records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].position, 5);
    EXPECT_EQ(records[0].load_case, 1);
    EXPECT_EQ(records[0].values, (Values{5, 0, 0, 0, 0, 0}));
}

// With dX, dY, dZ the slave's offset from the master, a load F along X gives F dZ about Y and -F
// dY about Z, while a mass m gives m dZ^2 and m dY^2. Here dZ = 2 and dY = 1, so the load of 10
// becomes 20 and -10, and the mass of 4 becomes 16 and 4, with no sign.
TEST(NodalLoads, TiedTranslationMovesToTheMasterWithLeverMomentsAndSquaredMasses) {
    NodeTables t = six_nodes();
    set_id(t, 3, 1, -6);  // node 3 X tied to master 6
    t.z[2] = 2;           // Z(s) - Z(m) = 2
    t.y[5] = -1;          // Y(m) - Y(s) = -1
    // The mass card, case 0, is given last but its record is expected first.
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
    // The expected moments are the cross product of the offset with the unit force: (1, 2, 3) x
    // (0, 1, 0) = (-3, 0, 1) for Y.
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

// X and YY leave node 2 for node 4 and share one record there, while the free Y stays behind. Were
// X tied instead of coupled, its 3 at the lever 7 would add 21 to the 5 about Y.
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

TEST(NodalLoads, RecordsFollowNodePositionsMassFirstAndSkipEmptyCases) {
    NodeTables t = six_nodes();
    // The order is reversed so that a position differs from its node number: node 6 stands first
    // and node 1 last. Records carry the position.
    t.order = {6, 5, 4, 3, 2, 1};
    t.position = {6, 5, 4, 3, 2, 1};
    // The all-zero card for node 6, case 1 must produce no record, so four cards leave three.
    const NodalLoadCard cards[] = {{1, 2, {1, 0, 0, 0, 0, 0}}, {6, 3, {0, 0, 2, 0, 0, 0}},
                                   {1, 0, {0, 9, 0, 0, 0, 0}}, {6, 1, {0, 0, 0, 0, 0, 0}}};
    const auto records = sum_nodal_loads(cards, t, 3).records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ((std::pair{records[0].position, records[0].load_case}), (std::pair{1, 3}));  // node 6
    EXPECT_EQ((std::pair{records[1].position, records[1].load_case}), (std::pair{6, 0}));  // node 1
    EXPECT_EQ((std::pair{records[2].position, records[2].load_case}), (std::pair{6, 2}));
}

// Equation e falls in block (e - 1) / 10, row (e - 1) % 10, and load case c in column c - 1.
// Equation 21 is therefore row 0 of the third block.
TEST(NodalLoads, BlockColumnsTakeLoadsAndMassesOfFreeFreedomsOnly) {
    NodeTables t = six_nodes();
    set_id(t, 1, 2, 0);  // restrained: summed, but no equation
    const NodalLoadCard cards[] = {{1, 1, {1, 2, 0, 0, 0, 0}}, {6, 0, {0, 0, 0, 0, 0, 8}}, {4, 2, {0, 0, 5, 0, 0, 0}}};
    const auto records = sum_nodal_loads(cards, t, 2).records;
    const BlockShape shape{10, 3, 2};
    std::vector<EquationBlock> blocks(4, EquationBlock(shape));
    // Four blocks of 10 rows give 40 places for 36 equations.
    std::vector<double> masses(40, 0.0);
    build_load_blocks(records, t, blocks, masses);
    EXPECT_EQ(blocks[0].view().load(0, 0), 1.0);          // node 1 X: equation 1
    EXPECT_EQ(blocks[0].view().load(1, 0), 0.0);          // node 1 Y restrained
    EXPECT_EQ(blocks[2].view().load(0, 1), 5.0);          // node 4 Z: equation 21
    EXPECT_EQ(masses[35], 8.0);                           // node 6 ZZ: equation 36
    // The sum shows that the mass reached one entry of the diagonal and that no load leaked into
    // it.
    double total = 0;
    for (double m : masses) total += m;
    EXPECT_EQ(total, 8.0);
}

}  // namespace
}  // namespace klt

// BOUND groups: spring directions, imposed displacements, series of nodes, reaction flag and errors.
#include "elements/line/bound.hpp"

#include "elements/line_job.hpp"
#include "job/error_report.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace klt {
namespace {

using test::LineJob;
using test::Model;

// Feeds decks of cards to run_bound_module, which turns spring cards into stiffness records,
// stress records and report lines, and checks all three. A deck holds the group card, the load
// multipliers and then the spring cards, and the module returns an error code or nothing. Most
// models have three nodes with equations on node 2 alone. The last test runs whole jobs and looks
// at their exit status. Stiffness is read through a packed upper triangle stored by columns, with
// i and j counted from 1 and i <= j: (1, 1) is entry 0 and (3, 3) is 2 * 3 / 2 + 2 = 5.
int k_at(int i, int j) { return (j - 1) * j / 2 + i - 1; }

TEST(BoundDirection, CodesTable) {
    NodeData nodes{.node_count = 4,
                   .equations = std::vector<int>(24),
                   .x = {0, 1, 2, 0},
                   .y = {0, 0, 0, 1},
                   .z = {0, 0, 0, 0},
                   .t = {}};
    struct Case {
        int node, code;
        Vec3 c, want;
    };
    // Codes -1 to -3 stand for the positive global axes and -4 to -6 for the negative ones, so -5
    // gives minus Y, and the values 7, 8, 9 beside -6 have no effect. Code 1 reads three node
    // numbers and drops their fractions: 2.9, 1.2 and 4.7 become 2, 1 and 4. The directions come
    // back without being scaled to unit length, as {1, 1, 0} shows.
    const Case cases[] = {
        {1, 0, {1, 1, 0}, {1, 1, 0}},
        {1, -1, {}, {1, 0, 0}},
        {1, -3, {}, {0, 0, 1}},
        {1, -5, {}, {0, -1, 0}},
        {1, -6, {7, 8, 9}, {0, 0, -1}},
        {2, 4, {}, {-1, 1, 0}},           // towards node 4
        {3, 1, {2.9, 1.2, 4.7}, {0, 0, 1}},  // (P(2) - P(1)) x (P(4) - P(1))
    };
    for (const Case& c : cases) EXPECT_EQ(bound_direction(nodes, c.node, c.code, c.c), c.want) << c.code;
}

// Node 2 has equations 1..6; nodes 1 and 3 are restrained.
Model spring_model(int load_cases = 1) {
    Model m = test::line_of_nodes(3);
    m.nodes[1].equations = {1, 2, 3, 4, 5, 6};
    m.load_case_count = load_cases;
    return m;
}

TEST(BoundGroup, ImposedSettlementAlongMinusThreeCode) {
    LineJob job(spring_model());
    // The stiffness field of the spring card is 0, which the module takes as 1e10. The imposed
    // settlement is 0.01 and the multiplier of set A is 1.
    ASSERT_EQ(job.run(run_bound_module, "7 1 0\n1 0 0 0 0 0 0 0\n2 -3 0 0 0 1 0 0 0.01 0 0\n"), std::nullopt);
    const auto k = job.stiffness_records();
    ASSERT_EQ(k.size(), 1u);
    const auto& r = k[0];
    // The first 21 values are the packed 6 x 6 triangle. Six load values for set A follow from
    // entry 21, and those of set B start at 27.
    ASSERT_EQ(r.values.size(), 75u);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= j; ++i) EXPECT_EQ(r.values[k_at(i, j)], i == 3 && j == 3 ? 1e10 : 0.0) << i << j;
    // The load is stiffness times settlement times multiplier: 1e10 * 0.01 * 1 = 1e8.
    EXPECT_DOUBLE_EQ(r.values[21 + 2], 1e8);  // set A on the Z translation
    EXPECT_DOUBLE_EQ(r.values[21 + 6 + 2], 0);  // set B has multiplier 0
    EXPECT_EQ(r.location, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    // A code is 8 times the node number plus the direction, so node 2 gives 8 * 2 + 1 = 17 up to
    // 22.
    EXPECT_EQ(r.dof_codes, (std::vector<std::int32_t>{17, 18, 19, 20, 21, 22}));
    EXPECT_EQ(r.reaction_flag, 0);

    const auto s = job.stress_file();
    ASSERT_EQ(s.headers.size(), 1u);
    EXPECT_EQ(s.headers[0][0], 7);
    ASSERT_EQ(s.records.size(), 1u);
    const auto& sr = s.records[0];
    EXPECT_EQ(sr.stress_rows, 2);
    EXPECT_EQ(sr.material, 0);
    // Two rows by six columns, stored column by column, make 12 values. Two more for each of the
    // eight load sets bring the total to 28.
    ASSERT_EQ(sr.values.size(), 28u);
    EXPECT_DOUBLE_EQ(sr.values[0 + 2 * 2], 1e10);  // row 1, Z translation column
    // The force row's set A term takes off k U, so a spring at the imposed settlement reports 0.
    EXPECT_DOUBLE_EQ(sr.values[12 + 0], -1e8);
    EXPECT_DOUBLE_EQ(sr.values[12 + 1], 0);
    EXPECT_EQ(job.status().max_bandwidth, 6);
}

TEST(BoundGroup, InclinedSpringAndRotationalSpring) {
    LineJob job(spring_model());
    // Set B has the multiplier 1 here. The spring acts along (1, 1, 0) in both translation and
    // rotation, with an imposed rotation of 0.5 and stiffness 2.
    ASSERT_EQ(job.run(run_bound_module, "7 1 0\n0 1 0 0 0 0 0 0\n2 0 1 1 0 1 1 0 0 0.5 2\n"), std::nullopt);
    const auto v = job.stiffness_records()[0].values;
    // The direction is scaled to (0.7071, 0.7071, 0), so each of these terms is 2 * 0.7071 *
    // 0.7071 = 1. The translation and rotation blocks are not coupled, which the zero at (1, 4)
    // confirms.
    for (auto [i, j] : {std::pair{1, 1}, {1, 2}, {2, 2}, {4, 4}, {4, 5}, {5, 5}})
        EXPECT_NEAR(v[k_at(i, j)], 1.0, 1e-15) << i << j;
    EXPECT_EQ(v[k_at(3, 3)], 0.0);
    EXPECT_EQ(v[k_at(1, 4)], 0.0);
    // Set B imposes the rotation 0.5 about d: R k d.
    EXPECT_NEAR(v[21 + 6 + 3], 0.5 * 2 * std::sqrt(0.5), 1e-15);
    const auto s = job.stress_file().records[0].values;
    EXPECT_NEAR(s[1 + 2 * 3], 2 * std::sqrt(0.5), 1e-15);  // row 2, rotation X column
    EXPECT_NEAR(s[12 + 2 + 1], -1.0, 1e-15);               // set B, moment row: -k R
    EXPECT_NE(job.report().find("     1     2  0.7071  0.7071  0.0000  1  1  0.0000E+00  5.0000E-01  2.0000E+00"),
              std::string::npos);
}

TEST(BoundGroup, SeriesRepeatTheFirstCard) {
    struct Case {
        int ne, first, increment, last;
        std::vector<int> nodes;
    };
    // The group's element count ends a series, not the node of its closing card. In the second
    // case the nodes are 10, 17 and 24 although the closing card names 20.
    const Case cases[] = {
        {5, 10, 5, 30, {10, 15, 20, 25, 30}},
        {3, 10, 7, 20, {10, 17, 24}},
        {3, 10, 5, 30, {10, 15, 20}},  // the group ends inside the series
        {2, 10, 0, 30, {10, 30}},      // no increment: two first cards
    };
    for (const Case& c : cases) {
        LineJob job(test::line_of_nodes(40));
        // The two cards differ on purpose: the first is a translational spring along X, the second
        // acts along Y and has a rotational spring too. The stiffness entries then tell which card
        // an element was made from.
        const std::string deck = "7 " + std::to_string(c.ne) + " 0\n1\n" + std::to_string(c.first) +
                                 " -1 0 0 0 1 0 " + std::to_string(c.increment) + " 0 0 1\n" +
                                 std::to_string(c.last) + " -2 0 0 0 1 1 0 0 0 1\nNEXT\n";
        ASSERT_EQ(job.run(run_bound_module, deck), std::nullopt) << c.increment;
        const auto k = job.stiffness_records();
        ASSERT_EQ(k.size(), c.nodes.size());
        for (std::size_t e = 0; e < k.size(); ++e) {
            // These nodes have no equations, and their codes are negative: node 10 gives -(80 + 1)
            // = -81.
            EXPECT_EQ(k[e].dof_codes[0], -(8 * c.nodes[e] + 1)) << e;
            const bool second_card = c.increment == 0 && e == 1;
            EXPECT_EQ(k[e].values[k_at(1, 1)], second_card ? 0.0 : 1.0) << e;
            EXPECT_EQ(k[e].values[k_at(2, 2)], second_card ? 1.0 : 0.0) << e;
            EXPECT_EQ(k[e].values[k_at(5, 5)], second_card ? 1.0 : 0.0) << e;
        }
        // The module must stop right after its own cards, so that the line which follows is still
        // there for the next reader.
        EXPECT_EQ(job.next_line, "NEXT");
    }
}

TEST(BoundGroup, ReactionFlagNegatesEveryCode) {
    LineJob job(spring_model());
    // The third number on the group card is the reaction flag. It negates the codes below, while
    // the equation numbers in the location list stay positive.
    ASSERT_EQ(job.run(run_bound_module, "7 2 1\n0\n2 -1 0 0 0 1 0 0 0 0 0\n0\n"), std::nullopt);
    const auto k = job.stiffness_records();
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].reaction_flag, 1);
    EXPECT_EQ(k[0].location, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(k[0].dof_codes, (std::vector<std::int32_t>{-17, -18, -19, -20, -21, -22}));
    EXPECT_TRUE(k[1].inactive());  // N = 0: one inactive element, the last of the group
    EXPECT_NE(job.report().find("     2     *** Elemento non Attivo ***"), std::string::npos);
    EXPECT_NE(job.report().find("A,B,C,D:    0.0000E+00"), std::string::npos);
}

TEST(BoundGroup, ErrorsInProcess) {
    struct Case {
        const char* what;
        std::string card;
        int code;
    };
    // The series case starts at node 2 with an increment of 2, so its next spring falls on node 4
    // of a three-node model. The card with 0.5 0.5 0.5 has an axis code, yet it is expected to
    // fail on those values, which truncate to node 0.
    const Case cases[] = {
        {"node beyond", "4 -1 0 0 0 1 0 0 0 0 0", bound_spring_node},
        {"code below -6", "2 -7 0 0 0 1 0 0 0 0 0", bound_direction_code},
        {"code beyond nodes", "2 4 0 0 0 1 0 0 0 0 0", bound_direction_code},
        {"truncated to node 0", "2 -2 0.5 0.5 0.5 1 0 0 0 0 0", bound_direction_node},
        {"node value beyond", "2 1 1 2 4 1 0 0 0 0 0", bound_direction_node},
        {"negative k", "2 -1 0 0 0 1 0 0 0 0 -1", bound_negative_stiffness},
        {"towards itself", "2 2 0 0 0 1 0 0 0 0 0", bound_zero_direction},
        {"zero vector", "2 0 0 0 0 1 0 0 0 0 0", bound_zero_direction},
        {"parallel cross product", "2 1 2 1 3 1 0 0 0 0 0", bound_zero_direction},
        {"series beyond nodes", "2 -1 0 0 0 1 0 2 0 0 0\n3 -1 0 0 0 1 0 0 0 0 0", bound_spring_node},
    };
    for (const Case& c : cases) {
        // Each case gets a new job, so nothing left by a failed run reaches the next one.
        LineJob job(spring_model());
        EXPECT_EQ(job.run(run_bound_module, "7 3 0\n0\n" + c.card + "\n"), c.code) << c.what;
    }
    // The first card has the wrong group type and the second asks for no elements. Both must be
    // refused at the group card, before any spring is read.
    for (const char* card : {"6 1 0\n", "7 0 0\n"}) {
        LineJob job(spring_model());
        EXPECT_EQ(job.run(run_bound_module, card), bound_group_card) << card;
    }
}

TEST(BoundJob, ErrorJobsStopWithTheirCode) {
    struct Case {
        std::string cards;
        int code;
    };
    // The codes are written as plain numbers, unlike in the test above, so that renumbering the
    // named constants cannot pass unnoticed.
    const Case cases[] = {
        {"6 1 0\n", 9},
        {"7 1 0\n0\n9 -1 0 0 0 1 0 0 0 0 0\n", 11},
        {"7 1 0\n0\n2 -9 0 0 0 1 0 0 0 0 0\n", 12},
        {"7 1 0\n0\n2 -2 0.5 0.5 0.5 1 0 0 0 0 0\n", 13},
        {"7 1 0\n0\n2 -1 0 0 0 1 0 0 0 0 -5\n", 18},
        {"7 1 0\n0\n2 2 0 0 0 1 0 0 0 0 0\n", 19},
    };
    for (const Case& c : cases) {
        const auto run = test::run_three_node_job("BOUND\n" + c.cards);
        // The process must end with the error code itself as its exit status, and the matching
        // message must be the last line of the report.
        EXPECT_EQ(run.exit_status, c.code);
        EXPECT_EQ(run.last_report_line, solver_error_report_line(c.code));
    }
}

}  // namespace
}  // namespace klt

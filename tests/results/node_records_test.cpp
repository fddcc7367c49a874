// Node result records, the work-array layout, tied and coupled node displacements, and element
// shares of the support reactions.
#include "results/node_records.hpp"

#include "results/modal_values.hpp"
#include "results/stres_run.hpp"
#include "results/support_reactions.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(StresLayout, OffsetsAndSkipCountsByHand) {
    // NLC 2, NF 0, NEQB 3, NN 3, NEQ 4: m = 2.
    const StresLayout a = stres_layout(2, 0, 3, 3, 4);
    EXPECT_EQ(a.word18, 1);
    EXPECT_EQ(a.word32, 23);
    EXPECT_EQ(a.word29, 35);
    EXPECT_EQ(a.word20, 35);
    EXPECT_EQ(a.p9, 41);
    EXPECT_EQ(a.p3, 50);
    EXPECT_EQ(a.word30, 61);  // 50 + 9 + 3/2 + 1
    EXPECT_EQ(a.word31, 54);
    EXPECT_EQ(a.size, 61);
    // Modes only, NF 5, NEQB 10, NN 7, NEQ 30: the mass vector is the longest region.
    const StresLayout b = stres_layout(0, 5, 10, 7, 30);
    EXPECT_EQ(b.word32, 1);
    EXPECT_EQ(b.word29, 31);
    EXPECT_EQ(b.word20, 31);
    EXPECT_EQ(b.p3, 102);
    EXPECT_EQ(b.word30, 127);
    EXPECT_EQ(b.word31, 132);
    EXPECT_EQ(b.size, 132);
    // One of everything: word 30 = P3 + 3 + 0 + 1 with P3 = 18 + 1 + 3.
    EXPECT_EQ(stres_layout(1, 0, 1, 1, 1).size, 26);

    EXPECT_EQ(solution_skip_count(2, 5, 0), 11);
    EXPECT_EQ(solution_skip_count(0, 3, 1), 13);
    EXPECT_EQ(solution_skip_count(2, 3, 3), 14);
}

TEST(NodeRecords, RecordNumbersAre64Bit) {
    EXPECT_EQ(node_record_number(5, 1, 100), 5);
    EXPECT_EQ(node_record_number(7, 3, 100), 207);
    EXPECT_EQ(node_record_number(1, 40000, 100000), 3999900001LL);
}

NodeModel three_nodes(std::vector<std::int32_t> equations) {
    NodeModel m;
    m.node_count = 3;
    m.order = {1, 2, 3};
    m.equations = std::move(equations);
    m.x = {0, 2, 5};
    m.y = {0, -1, 0};
    m.z = {0, 0.5, 0};
    return m;
}

TEST(NodeLinks, TiedNodeMovesWithMasterTranslationPlusRotationCrossLever) {
    // Node 2 tied to node 1 in every freedom, node 3 coupled to node 1 in freedom 2.
    const std::int32_t c1 = -(1 + coupled_node_base);
    const NodeModel m = three_nodes({0, -1, 1,  0, -1, c1,  0, -1, 2,  0, -1, 3,  0, -1, 4,  0, -1, 5});
    test::TempDir dir;
    auto file = RecordFile::open_direct(dir / "j.002", 2, node_record_bytes, FileStatus::replace);
    for (int j = 1; j <= 2; ++j) {
        const double s = j;  // the second case doubles every value
        write_node_record(file, 1, j, 3, {1 * s, 2 * s, 3 * s, 0.1 * s, 0.2 * s, 0.3 * s});
        write_node_record(file, 2, j, 3, {});
        write_node_record(file, 3, j, 3, {7, 7, 7, 7, 7, 7});
    }
    apply_node_links(file, m, 2);
    // r = (2, -1, 0.5); theta x r = (0.2 * 0.5 + 0.3, 0.3 * 2 - 0.1 * 0.5, -0.1 - 0.2 * 2).
    const NodeValues want1{1.4, 2.55, 2.5, 0.1, 0.2, 0.3};
    const NodeValues want2{2.0 * 1 + 2 * 0.4, 4 + 2 * 0.55, 6 - 2 * 0.5, 0.2, 0.4, 0.6};
    const NodeValues got1 = read_node_record(file, 2, 1, 3), got2 = read_node_record(file, 2, 2, 3);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(got1[k], want1[k], 1e-14) << k;
        EXPECT_NEAR(got2[k], want2[k], 1e-14) << k;
    }
    EXPECT_EQ(read_node_record(file, 3, 1, 3), (NodeValues{7, 2, 7, 7, 7, 7}));
    EXPECT_EQ(read_node_record(file, 1, 1, 3), (NodeValues{1, 2, 3, 0.1, 0.2, 0.3}));
}

TEST(NodeLinks, MasterTiedLaterLendsItsValueBeforeItsOwnTie) {
    // Node 1 coupled to node 2, node 2 coupled to node 3, in freedom 1; nodes go in number order.
    const NodeModel m = three_nodes({-(2 + coupled_node_base), -(3 + coupled_node_base), 1,  0, 0, 0,  0, 0, 0,
                                     0, 0, 0,  0, 0, 0,  0, 0, 0});
    test::TempDir dir;
    auto file = RecordFile::open_direct(dir / "j.007", 7, node_record_bytes, FileStatus::replace);
    for (int n = 1; n <= 3; ++n) write_node_record(file, n, 1, 3, {n * 4.0 - 3, 0, 0, 0, 0, 0});
    apply_node_links(file, m, 1);
    EXPECT_EQ(read_node_record(file, 1, 1, 3)[0], 5.0);
    EXPECT_EQ(read_node_record(file, 2, 1, 3)[0], 9.0);
}

TEST(NodeRecords, DistributionWalksBlocksAlongTheNodeOrder) {
    // Numbering order 3, 1, 2; node 3 owns equations 1-2, node 1 equation 3, node 2 is restrained.
    // Two cases, NEQB 2: block 1 = equations 1-2, block 2 = equation 3 and an unused row.
    NodeModel m = three_nodes({3, 0, 1,  0, 0, 2,  0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0});
    m.order = {3, 1, 2};
    test::TempDir dir;
    {
        auto in = RecordFile::open_sequential(dir / "j.008", 8, FileStatus::replace);
        write_real_record(in, std::vector<double>{10, 20, -10, -20}, 4);
        write_real_record(in, std::vector<double>{30, 0, -30, 0}, 4);
    }
    auto in = RecordFile::open_sequential(dir / "j.008", 8, FileStatus::old_file);
    auto out = RecordFile::open_direct(dir / "j.002", 2, node_record_bytes, FileStatus::replace);
    EXPECT_EQ(distribute_solution(in, out, m, 2, 2, 2, nullptr), 2);
    EXPECT_EQ(read_node_record(out, 3, 1, 3), (NodeValues{10, 20, 0, 0, 0, 0}));
    EXPECT_EQ(read_node_record(out, 1, 1, 3), (NodeValues{30, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read_node_record(out, 2, 1, 3), (NodeValues{}));
    EXPECT_EQ(read_node_record(out, 3, 2, 3), (NodeValues{-10, -20, 0, 0, 0, 0}));
    EXPECT_EQ(read_node_record(out, 1, 2, 3), (NodeValues{-30, 0, 0, 0, 0, 0}));
}

TEST(NodeRecords, ModeFlaggedNoGetsNoRecordAndTheNextTakesItsPlace) {
    NodeModel m = three_nodes({1, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0});
    ModalDataBlock modes;
    modes.mode_factor[0] = 2;
    modes.mode_factor[2] = -4;
    modes.flags[0] = 'Y';
    modes.flags[1] = 'N';
    modes.flags[2] = 'Y';
    test::TempDir dir;
    {
        auto in = RecordFile::open_sequential(dir / "j.003", 3, FileStatus::replace);
        write_real_record(in, std::vector<double>{0.5, 7, 0.25}, 3);  // NEQB 1, three modes
    }
    auto in = RecordFile::open_sequential(dir / "j.003", 3, FileStatus::old_file);
    auto out = RecordFile::open_direct(dir / "j.007", 7, node_record_bytes, FileStatus::replace);
    EXPECT_EQ(distribute_solution(in, out, m, 1, 1, 3, &modes), 2);
    EXPECT_EQ(read_node_record(out, 1, 1, 3)[0], 1.0);
    EXPECT_EQ(read_node_record(out, 1, 2, 3)[0], -1.0);
    EXPECT_EQ(out.direct_record_count(), 6);
}

TEST(SupportReactions, ElementShareAtFreedomsWithoutEquation) {
    // Two freedoms, K = [2 -2; -2 2]; freedom 1 is a support (node 1, X), freedom 2 has an equation.
    // Load set A puts 3 on freedom 1; u = (0, 0.5); factors A = 2: r = -1 - 6 = -7.
    struct Case { std::int32_t flag; std::int32_t code; std::vector<double> factors; int slot; double want; };
    const Case cases[] = {
        {0, -9, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, -7},
        {0, -9, {}, 0, -1},               // a mode: no load term
        {1, -9, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 7},  // reaction flag: reversed
        {0, -(8 * 3 + 5), {}, 2 * 6 + 4, -1},  // a tied freedom: the master's code and component
    };
    for (const Case& c : cases) {
        ElementStiffnessRecord e;
        e.location = {0, 1};
        e.values = {2, -2, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        e.reaction_flag = c.flag;
        e.dof_codes = {c.code, 17};
        std::vector<double> reactions(18, 0.0);
        add_element_reactions(e, std::vector<double>{0, 0.5}, c.factors, reactions);
        for (int i = 0; i < 18; ++i) EXPECT_EQ(reactions[i], i == c.slot ? c.want : 0.0) << c.code << " slot " << i;
    }
}

}  // namespace
}  // namespace klt

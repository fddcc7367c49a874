// TRUSS groups: member matrices, records of a small plane truss, group blocks, generation and errors.
#include "elements/line/truss.hpp"

#include "elements/line_job.hpp"
#include "job/error_report.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace klt {
namespace {

using test::LineJob;
using test::Model;
using test::TempDir;

// 1-based packed upper-triangle position of K(i, j), i <= j.
int k_at(int i, int j) { return (j - 1) * j / 2 + i - 1; }

// The vector passed is P(I) - P(J), so the unit direction is (-0.6, -0.8, 0) and E A / L = 200 * 1
// / 5 = 40. Stiffness terms are 40 times products of direction components: 40 * 0.36 = 14.4 and 40
// * 0.48 = 19.2. Terms that join the two ends change sign, as in -40 * 0.64 = -25.6.
TEST(TrussElement, ThreeFourFiveMember) {
    const TrussMatrices t = truss_element({.e = 200, .area = 1}, {-3, -4, 0}, 0, {});
    EXPECT_DOUBLE_EQ(t.length, 5);
    EXPECT_NEAR(t.stiffness[k_at(1, 1)], 14.4, 1e-12);
    EXPECT_NEAR(t.stiffness[k_at(1, 2)], 19.2, 1e-12);
    EXPECT_NEAR(t.stiffness[k_at(1, 4)], -14.4, 1e-12);
    EXPECT_NEAR(t.stiffness[k_at(2, 5)], -25.6, 1e-12);
    // Displacements to axial strain: direction over length, -0.6 / 5 = -0.12 and -0.8 / 5 = -0.16,
    // with the opposite sign at J. E does not enter here.
    const std::array<double, 6> row{-0.12, -0.16, 0, 0.12, 0.16, 0};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(t.recovery[k], row[k], 1e-15) << k;
}

TEST(TrussElement, WeightAndMassRules) {
    struct Case {
        double per_volume, area, want;
    };
    // L = 4: a positive value is per unit volume, otherwise minus the value per unit length.
    constexpr Case cases[] = {{-5, 1, 20}, {-5, 7, 20}, {5, 2, 40}, {0, 3, 0}};
    for (const Case& c : cases) {
        // One number feeds both weight and density, so one expected value serves both fields. -5
        // gives 5 * 4 = 20 for area 1 and area 7 alike, while 5 with area 2 gives 5 * 2 * 4 = 40.
        const TrussMatrices t = truss_element({.e = 1, .area = c.area, .weight = c.per_volume, .density = c.per_volume},
                                              {0, 0, 4}, 0, {});
        EXPECT_DOUBLE_EQ(t.weight, c.want) << c.per_volume << " " << c.area;
        EXPECT_DOUBLE_EQ(t.mass, c.want) << c.per_volume << " " << c.area;
    }
}

TEST(TrussElement, GravityAndThermalLoadSets) {
    // Rows are load sets; column 2 is gravity along Z and column 3 the temperature. The empty
    // braces zero the rest, so sets A and B carry one effect each and can be checked apart.
    TrussMultipliers m{};
    m[0][2] = -1;  // set A: gravity along -Z
    m[1][3] = 1;   // set B: the temperature change
    // Along +X from I to J (d = P(I) - P(J) = (-4, 0, 0)), E A = 1000, W = 40.
    const TrussMatrices t = truss_element({.e = 500, .alpha = 1e-5, .area = 2, .weight = 5}, {-4, 0, 0}, 10, m);
    EXPECT_DOUBLE_EQ(t.loads[0][2], -20);
    EXPECT_DOUBLE_EQ(t.loads[0][5], -20);
    EXPECT_DOUBLE_EQ(t.loads[0][0], 0);
    EXPECT_NEAR(t.loads[1][0], -0.1, 1e-15);  // both ends pushed outward
    EXPECT_NEAR(t.loads[1][3], 0.1, 1e-15);
    EXPECT_DOUBLE_EQ(t.loads[1][2], 0);
    // The term is a strain, -alpha dT = -1e-5 * 10, like the recovery row: E = 500 is not in it.
    // Gravity leaves the term at zero.
    EXPECT_DOUBLE_EQ(t.load_set_terms[1], -1e-4);
    EXPECT_DOUBLE_EQ(t.load_set_terms[0], 0);
}

// Node 1 fixed at the origin, node 2 at (3, 4) free in X and Y (equations 1, 2), node 3 at
// (6, 0) free in X (equation 3); members 1-2, 2-3 (both 3-4-5) and 1-3.
Model three_bar_model(int load_cases = 1) {
    Model m;
    // Empty braces leave the six equation numbers at zero, which marks a freedom as restrained.
    m.nodes = {{0, 0, 0, {}}, {3, 4, 0, {1, 2, 0, 0, 0, 0}}, {6, 0, 0, {3, 0, 0, 0, 0, 0}}};
    m.load_case_count = load_cases;
    return m;
}

// One line each for X, Y and Z gravity and the temperature, one column per load set, eight sets in
// all. The constant must stay above the deck that uses it, because both are initialized at run
// time in order of definition.
const std::string multipliers_gravity_y_a_thermal_b =
    "0 0 0 0 0 0 0 0\n"
    "-1 0 0 0 0 0 0 0\n"
    "0 0 0 0 0 0 0 0\n"
    "0 1 0 0 0 0 0 0\n";

// Control card: type, members, property rows. Property card: number, E, alpha, A, weight, density,
// Imin; here the negative values mean 5 and 2 per unit length. Element card: member, I, J,
// property, dT, generation step. Member 1 names property 0, which is taken as property 1.
const std::string three_bar_deck = "1 3 1\n"
                                   "1 200 1e-5 1 -5 -2 0.5\n" +
                                   multipliers_gravity_y_a_thermal_b +
                                   "1 1 2 0 0 0\n"
                                   "2 2 3 1 0 0\n"
                                   "3 1 3 1 10 0\n";

TEST(TrussGroup, ThreeBarPlaneTrussRecords) {
    LineJob job(three_bar_model());
    ASSERT_EQ(job.run(run_truss_module, three_bar_deck), std::nullopt);

    const auto k = job.stiffness_records();
    ASSERT_EQ(k.size(), 3u);
    for (const auto& r : k) {
        EXPECT_EQ(r.nd(), 6);
        // 75 = 21 packed stiffness terms for ND = 6, then 8 load sets of 6 values, then 6 masses.
        // The offsets 21 and 21 + 48 used below follow from this layout.
        EXPECT_EQ(r.values.size(), 75u);
        EXPECT_EQ(r.reaction_flag, 0);
    }
    EXPECT_NEAR(k[0].values[k_at(1, 1)], 14.4, 1e-12);
    EXPECT_NEAR(k[0].values[k_at(1, 2)], 19.2, 1e-12);
    EXPECT_NEAR(k[0].values[k_at(1, 4)], -14.4, 1e-12);
    // Equation numbers for X, Y, Z of I, then of J. Node 1 has no free freedom and node 2 has
    // equations 1 and 2.
    EXPECT_EQ(k[0].location, (std::vector<std::int32_t>{0, 0, 0, 1, 2, 0}));
    // A code is 8 * node + freedom, negative when the freedom is restrained: node 2 gives 17 and
    // 18 for X and Y, and -19 for its fixed Z.
    EXPECT_EQ(k[0].dof_codes, (std::vector<std::int32_t>{-9, -10, -11, 17, 18, -19}));
    EXPECT_EQ(k[1].location, (std::vector<std::int32_t>{1, 2, 0, 3, 0, 0}));
    EXPECT_EQ(k[2].location, (std::vector<std::int32_t>{0, 0, 0, 3, 0, 0}));

    // Set A: half of W = 5 L on each node along -Y; set B of member 1-3: E A alpha dT outward.
    const int loads = 21;
    EXPECT_DOUBLE_EQ(k[0].values[loads + 1], -12.5);
    EXPECT_DOUBLE_EQ(k[0].values[loads + 4], -12.5);
    // Set B starts 6 values after set A. 200 * 1 * 1e-5 * 10 = 0.02 pushes node 1 towards -X and
    // node 3 towards +X.
    EXPECT_NEAR(k[2].values[loads + 6 + 0], -0.02, 1e-15);
    EXPECT_NEAR(k[2].values[loads + 6 + 3], 0.02, 1e-15);
    EXPECT_DOUBLE_EQ(k[0].values[loads + 6 + 0], 0);  // no temperature change on member 1
    // Masses: minus the mass per length, M / 2 on each translation.
    for (int p = 0; p < 6; ++p) EXPECT_DOUBLE_EQ(k[0].values[loads + 48 + p], 5);

    const auto s = job.stress_file();
    ASSERT_EQ(s.headers.size(), 1u);
    // The three header words checked here equal the control card, 1 3 1.
    EXPECT_EQ(s.headers[0][0], 1);
    EXPECT_EQ(s.headers[0][1], 3);
    EXPECT_EQ(s.headers[0][2], 1);
    ASSERT_EQ(s.records.size(), 3u);
    const auto& r = s.records[0];
    EXPECT_EQ(r.stress_rows, 1);
    EXPECT_EQ(r.material, 1);
    // 17 = 6 recovery values, 8 load set terms, then E, A and a slenderness value at 14, 15 and
    // 16.
    ASSERT_EQ(r.values.size(), 17u);
    const std::array<double, 6> row{-0.12, -0.16, 0, 0.12, 0.16, 0};
    for (int p = 0; p < 6; ++p) EXPECT_NEAR(r.values[p], row[p], 1e-15) << p;
    EXPECT_DOUBLE_EQ(s.records[2].values[6 + 1], -1e-4);  // set B: minus alpha dT
    EXPECT_DOUBLE_EQ(r.values[14], 200);
    EXPECT_DOUBLE_EQ(r.values[15], 1);
    // Radius of gyration over length, sqrt(Imin / A) / L, with Imin = 0.5, A = 1 and L = 5.
    EXPECT_DOUBLE_EQ(r.values[16], std::sqrt(0.5) / 5);

    const ModuleStatusBlock status = job.status();
    // Member 2 touches equations 1 to 3, so its width is 3 - 1 + 1 = 3. Member 1 gives 2 and
    // member 3, with equation 3 alone, gives 1; the largest is kept.
    EXPECT_EQ(status.max_bandwidth, 3);
    EXPECT_EQ(status.groups_done, 1);
    EXPECT_EQ(status.element_count, 3);
    // Input that ends right after the last element card is a normal end, with no line to give
    // back.
    EXPECT_EQ(job.next_line, std::nullopt);

    const std::string report = job.report();
    EXPECT_NE(report.find("........  ELEMENTI TRUSS TRI-DIMENSIONALI - GRUPPO    1"), std::string::npos);
    // The columns are member, I, J, property, dT and the member's own bandwidth.
    EXPECT_NE(report.find("     2         2         3         1        0.0000         3"), std::string::npos);
    EXPECT_NE(report.find("     3         1         3         1       10.0000         1"), std::string::npos);
    // The lengths add up to 5 + 5 + 6 = 16 with A = 1, so the weight is 16 * 5 = 80 and the mass
    // 16 * 2 = 32.
    EXPECT_NE(report.find("VOLUME =  1.6000D+01        PESO =  8.0000D+01        MASSA =  3.2000D+01"), std::string::npos);
}

TEST(TrussGroup, NoStressRecordsWithoutLoadCasesOrStressAnalysis) {
    for (int analysis : {0, 1}) {
        Model m = three_bar_model(0);
        m.analysis_code = analysis;
        LineJob run_job(m);
        ASSERT_EQ(run_job.run(run_truss_module, three_bar_deck), std::nullopt);
        EXPECT_EQ(run_job.stiffness_records().size(), 3u);
        // Not even the group header is written, so the stress file stays as empty as the job
        // folder set it up.
        EXPECT_TRUE(run_job.stress_file().headers.empty());
        EXPECT_TRUE(run_job.stress_file().records.empty());
    }
    Model spectrum = three_bar_model(0);
    // Analysis code 3 gets its stress records even with zero load cases.
    spectrum.analysis_code = 3;
    LineJob job(spectrum);
    ASSERT_EQ(job.run(run_truss_module, three_bar_deck), std::nullopt);
    EXPECT_EQ(job.stress_file().headers.size(), 1u);
    EXPECT_EQ(job.stress_file().records.size(), 3u);
}

// Zero property rows still reads one property card, and the four lines holding a single 0 leave
// the multipliers at zero.
const std::string one_bar_group = "1 1 0\n"
                                  "1 200 0 1 0 0 0\n"
                                  "0\n0\n0\n0\n"
                                  "1 1 2 0 0 0\n";

// After a group the module looks at one more line: an exact TRUSS starts another group in the same
// run, while any other text tried here is handed back for the command reader.
TEST(TrussGroup, ConsecutiveBlocksAndTheLineGivenBack) {
    struct Case {
        std::string after;  // the line after the second group
        int group_count;
        std::optional<int> error;
        int groups_done;
        std::optional<std::string> next_line;
    };
    // The last two rows share one input and differ in the group count: with 3 the third group is
    // accepted, with 2 it is refused with the group card error.
    const Case cases[] = {
        {"SOLVE\n", 2, std::nullopt, 2, "SOLVE"},
        {" TRUSS\n", 2, std::nullopt, 2, " TRUSS"},  // no left adjustment
        {"truss\n", 2, std::nullopt, 2, "truss"},    // no case folding
        {"TRUSS\n" + one_bar_group, 3, std::nullopt, 3, std::nullopt},
        {"TRUSS\n" + one_bar_group, 2, truss_group_card, 0, std::nullopt},  // beyond the group count
    };
    for (const Case& c : cases) {
        Model m = three_bar_model();
        m.group_count = c.group_count;
        LineJob job(m);
        const auto error = job.run(run_truss_module, one_bar_group + "TRUSS\n" + one_bar_group + c.after);
        EXPECT_EQ(error, c.error) << c.after;
        if (c.error) continue;
        EXPECT_EQ(job.status().groups_done, c.groups_done);
        // One member per group makes the element count equal to the groups done.
        EXPECT_EQ(job.status().element_count, c.groups_done);
        EXPECT_EQ(job.next_line, c.next_line) << c.after;
        EXPECT_EQ(job.stress_file().headers.size(), static_cast<std::size_t>(c.groups_done));
        EXPECT_EQ(job.stiffness_records().size(), static_cast<std::size_t>(c.groups_done));
    }
}

TEST(TrussGroup, AppendsAfterRecordsOfEarlierModules) {
    Model m = three_bar_model();
    // Both runs share one job folder and its stored status, so the count must leave room for a
    // second group once the first is done.
    m.group_count = 2;
    LineJob job(m);
    ASSERT_EQ(job.run(run_truss_module, one_bar_group), std::nullopt);
    ASSERT_EQ(job.run(run_truss_module, "1 1 0\n1 200 0 1 0 0 0\n0\n0\n0\n0\n1 2 3 0 0 0\n"), std::nullopt);
    const auto k = job.stiffness_records();
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].location[3], 1);
    EXPECT_EQ(k[1].location[0], 1);
    EXPECT_EQ(job.stress_file().headers.size(), 2u);
}

TEST(TrussGroup, GeneratedMembersTakeThePreviousCardsValues) {
    // Member 2 lies between the cards of members 1 and 3: property 1, dT 5 and step 2 of card 1.
    const std::string deck = "1 3 2\n1 200 1e-5 1 0 0 0\n2 300 1e-5 2 0 0 0\n0\n0\n0\n0\n"
                             "1 1 2 1 5 2\n"
                             "3 5 6 2 7 1\n";
    LineJob job(test::line_of_nodes(6));
    ASSERT_EQ(job.run(run_truss_module, deck), std::nullopt);
    const auto s = job.stress_file();
    ASSERT_EQ(s.records.size(), 3u);
    EXPECT_EQ(s.records[1].material, 1);
    EXPECT_DOUBLE_EQ(s.records[1].values[14], 200);
    EXPECT_EQ(s.records[2].material, 2);
    // Step 2 of card 1 moves nodes 1-2 to 3-4; step 1 of card 3 would have given 2-3.
    EXPECT_NE(job.report().find("     2         3         4         1        5.0000"), std::string::npos);
    EXPECT_NE(job.report().find("     3         5         6         2        7.0000"), std::string::npos);
}

TEST(TrussGroup, InactiveTailEndsTheGroupWithPlaceholders) {
    // Five members: 1 and 3 from cards, 2 generated between them, 4 and 5 inactive by the last card.
    const std::string deck = "1 5 0\n1 200 0 1 0 0 0\n0\n0\n0\n0\n"
                             "1 1 2 0 0 0\n"
                             "3 3 4 0 0 0\n"
                             "5 0 0 0 0 0\n"
                             "6 1 2 0 0 0\n";
    for (int load_cases : {0, 1}) {
        Model m = test::line_of_nodes(6);
        m.load_case_count = load_cases;
        LineJob job(m);
        ASSERT_EQ(job.run(run_truss_module, deck), std::nullopt);
        EXPECT_EQ(job.next_line, "6 1 2 0 0 0");  // not read as an element card
        const auto k = job.stiffness_records();
        ASSERT_EQ(k.size(), 5u);
        // A step of 0 counts as 1: member 2 joins nodes 2 and 3, so its first code is -17.
        EXPECT_EQ(k[1].dof_codes[0], -(8 * 2 + 1));
        EXPECT_EQ(k[2].dof_codes[0], -(8 * 3 + 1));
        EXPECT_FALSE(k[2].inactive());
        EXPECT_TRUE(k[3].inactive());
        EXPECT_TRUE(k[4].inactive());
        const auto s = job.stress_file();
        EXPECT_EQ(s.records.size(), load_cases ? 5u : 0u);
        if (load_cases) {
            EXPECT_TRUE(s.records[4].inactive());
        }
        EXPECT_NE(job.report().find("     4     *** Elemento non Attivo ***"), std::string::npos);
        EXPECT_EQ(job.status().max_bandwidth, 0);  // every freedom restrained
    }
}

TEST(TrussGroup, RigidOffsetAddsMasterRotations) {
    // Node 3 is tied to master node 2 one unit before it in X: ND grows from 6 to 12.
    Model m;
    m.nodes = {{0, 0, 0, {}}, {1, 0, 0, {1, 2, 3, 4, 5, 6}}, {2, 0, 0, {-2, -2, -2, 0, 0, 0}}};
    LineJob job(m);
    ASSERT_EQ(job.run(run_truss_module, "1 1 0\n1 200 0 1 0 0 0\n0\n0\n0\n0\n1 1 3 0 0 0\n"), std::nullopt);
    const auto k = job.stiffness_records();
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].nd(), 12);
    // Each tied translation of node 3 follows the master's translation and its two rotations about
    // the other axes. After the translations 1, 2, 3 come the pairs ZZ-YY for X, XX-ZZ for Y and
    // YY-XX for Z, so equations 6, 5 and 4 appear twice.
    EXPECT_EQ(k[0].location, (std::vector<std::int32_t>{0, 0, 0, 1, 2, 3, 6, 5, 4, 6, 5, 4}));
    // The code names master node 2, not node 3 from the card.
    EXPECT_EQ(k[0].dof_codes[3], 8 * 2 + 1);
    const auto s = job.stress_file();
    // The recovery row grows with ND; the 8 load set terms and 3 member values after it do not.
    EXPECT_EQ(s.records[0].values.size(), 12u + 11u);
    EXPECT_EQ(job.status().max_bandwidth, 6);
}

TEST(TrussGroup, ErrorsInProcess) {
    struct Case {
        const char* what;
        std::string deck;
        int code;
    };
    const std::string mult = "0\n0\n0\n0\n";
    // Some rows need a second look. A huge NMAT passes the card check and fails at allocation. Two
    // cards for property 1 leave property 2 without values. A first card with N = 2 has no earlier
    // card to generate from. After member 3 the next expected is 4, so N = 2 lies behind it. Step
    // 5 turns nodes 1-2 into 6-7 in a model of three nodes.
    const Case cases[] = {
        {"type", "2 1 1\n", truss_group_card},
        {"no members", "1 0 1\n", truss_group_card},
        {"negative NMAT", "1 1 -1\n", truss_group_card},
        {"huge NMAT", "1 1 2000000000\n", truss_allocation},
        {"property 0", "1 1 1\n0 200 0 1 0 0 0\n", truss_property_card},
        {"property above NMAT", "1 1 1\n2 200 0 1 0 0 0\n", truss_property_card},
        {"E 0", "1 1 1\n1 0 0 1 0 0 0\n", truss_property_card},
        {"A 0", "1 1 1\n1 200 0 0 0 0 0\n", truss_property_card},
        {"Imin < 0", "1 1 1\n1 200 0 1 0 0 -1\n", truss_property_card},
        {"row never given", "1 1 2\n1 200 0 1 0 0 0\n1 200 0 1 0 0 0\n", truss_property_card},
        {"N 0", "1 1 1\n1 200 0 1 0 0 0\n" + mult + "0 1 2 0 0 0\n", truss_element_card},
        {"N above NE", "1 1 1\n1 200 0 1 0 0 0\n" + mult + "2 1 2 0 0 0\n", truss_element_card},
        {"J beyond nodes", "1 1 1\n1 200 0 1 0 0 0\n" + mult + "1 1 4 0 0 0\n", truss_element_card},
        {"I = J", "1 1 1\n1 200 0 1 0 0 0\n" + mult + "1 2 2 0 0 0\n", truss_element_card},
        {"property above NMAT", "1 1 1\n1 200 0 1 0 0 0\n" + mult + "1 1 2 2 0 0\n", truss_element_card},
        {"generation first", "1 2 1\n1 200 0 1 0 0 0\n" + mult + "2 1 2 0 0 0\n", truss_element_card},
        {"behind next", "1 4 1\n1 200 0 1 0 0 0\n" + mult + "1 1 2 0 0 0\n3 1 2 0 0 0\n2 1 2 0 0 0\n",
         truss_element_card},
        {"generated beyond", "1 3 1\n1 200 0 1 0 0 0\n" + mult + "1 1 2 0 0 5\n3 1 2 0 0 0\n", truss_element_card},
        {"end of input", "1 2 1\n1 200 0 1 0 0 0\n" + mult + "1 1 2 0 0 0\n", 6},
    };
    for (const Case& c : cases) {
        LineJob job(test::line_of_nodes(3));
        EXPECT_EQ(job.run(run_truss_module, c.deck), c.code) << c.what;
    }
    // Coincident end nodes: distinct numbers at one place.
    Model m = test::line_of_nodes(3);
    // Nodes 1 and 3 differ in number, so the I = J check passes and the zero length is what stops
    // the run.
    m.nodes[2].x = 0;
    LineJob job(m);
    EXPECT_EQ(job.run(run_truss_module, "1 1 1\n1 200 0 1 0 0 0\n" + mult + "1 1 3 0 0 0\n"), truss_zero_length);
    // Every declared group is already done: the block is refused before its card is read.
    Model done = test::line_of_nodes(3);
    // The group count is 1 by default, so no group is left, and the deck passed is otherwise a
    // valid one.
    done.groups_done = 1;
    LineJob late(done);
    EXPECT_EQ(late.run(run_truss_module, one_bar_group), truss_group_card);
}

TEST(TrussJob, ExampleRunsToTheEnd) {
    TempDir dir;
    std::filesystem::copy_file(KELTRANO_EXAMPLES "/truss3.dat", dir / "truss3.dat");
    const auto run = test::run_keltrano({",truss3.dat,truss3.OUT"}, dir.path());
    EXPECT_EQ(run.status, 0);
    // A missing report becomes empty text, so the searches below fail instead of the access.
    const std::string report = run.report("truss3.OUT").value_or("");
    EXPECT_NE(report.find("     2         2         3         1        0.0000         3"), std::string::npos);
    EXPECT_NE(report.find("     1     3  1.0000  0.0000  0.0000  1  0  1.0000E-02  0.0000E+00  1.0000E+10"),
              std::string::npos);
    EXPECT_NE(report.find("Esecuzione Terminata Regolarmente"), std::string::npos);
}

TEST(TrussJob, ErrorJobsStopWithTheirCode) {
    const std::string mult = "0\n0\n0\n0\n";
    struct Case {
        std::string cards;
        int code;
    };
    // Literal numbers pin the exit statuses seen outside the program, where the in-process test
    // uses named constants. The last row joins nodes 1 and 3, which both lie at the origin in this
    // job.
    const Case cases[] = {
        {"2 1 1\n", 15},
        {"1 1 2000000000\n", 16},
        {"1 1 1\n1 0 0 1 0 0 0\n", 20},
        {"1 1 1\n1 200 0 1 0 0 0\n" + mult + "1 1 4 0 0 0\n", 21},
        {"1 1 1\n1 200 0 1 0 0 0\n" + mult + "1 1 3 0 0 0\n", 22},
    };
    for (const Case& c : cases) {
        // A whole job goes through the command reader, so the keyword line is needed here.
        const auto run = test::run_three_node_job("TRUSS\n" + c.cards);
        EXPECT_EQ(run.exit_status, c.code);
        EXPECT_EQ(run.last_report_line, solver_error_report_line(c.code));
    }
}

}  // namespace
}  // namespace klt

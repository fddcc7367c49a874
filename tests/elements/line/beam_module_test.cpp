// BEAM groups through whole decks: card errors, records of single members, report tables.
#include "elements/line/beam_module.hpp"

#include "elements/line/beam_job.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

namespace klt {
namespace {

using test::BeamJobRun;
using test::run_beam_deck;
using test::solver_error_line;

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec scaled(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
// The vector must have a length: a zero vector divides by zero here and gives NaN components.
Vec unit(const Vec& a) { return scaled(a, 1 / std::sqrt(dot(a, a))); }

// The parts of a deck: two nodes, node 1 fixed, one BEAM group of one member. Each test
// replaces what it is about.
struct Deck {
    // The first number is the node count and the third the number of load cases. Tests that add
    // nodes or drop the load case replace the whole card.
    std::string control = "2 1 1 0 0 0 0 0\n";
    // A card holds the node number, six fixity codes, then X, Y, Z. Node 2 is free and lies at X =
    // 2, so its six freedoms become equations 1 to 6.
    std::string nodes = "1 1 1 1 1 1 1 0 0 0 0 0\n2 0 0 0 0 0 0 2 0 0 0 0\n";
    // Order of the fields: element type, NE, NPROP, NFEF, NMAT, NLOAD. The counts must agree with
    // the cards in the blocks below, since they tell how many to read.
    std::string group = "2 1 1 1 1 1\n";
    // Material number, E, Poisson ratio, weight, thermal coefficient, mass per unit volume. A
    // negative weight is taken per unit length, as the totals test shows.
    std::string materials = "1 200000 0.25 0 0 0\n";
    // Set number and shape type, then for type 0 the values A, A2, A3, J, I2, I3. Standard shapes
    // give their dimensions instead.
    std::string sections = "1 0 0.01 0.008 0.008 1e-5 1e-5 2e-5\n";
    std::string gravity = "0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    std::string fixed_end = "1 0 0 0 0 0 0\n0 0 0 0 0 0\n";
    std::string loads = "1 0 0 0 0 0 0\n0 0 0 0 0\n";
    std::string elements = "1 1 2 -2 1 1 0 0 0 0 0 0 0\n";

    // The parts are joined in the order the reader expects and without separators, so each
    // non-empty part must end in a newline. An empty part removes its table from the deck.
    std::string text() const {
        return "INPUT\nTrave\n" + control + nodes + "BEAM\n" + group + materials + sections + gravity + fixed_end +
               loads + elements + "END\n";
    }
};

TEST(BeamDeck, CardAndGeometryErrorsStopWithTheirCodes) {
    struct Case {
        const char* what;
        // A pointer to member picks the one block to replace; the others keep their valid
        // defaults, so the expected code can come only from the replaced cards.
        std::string Deck::*part;
        std::string text;
        int code;
    };
    const Case cases[] = {
        {"element type not 2", &Deck::group, "3 1 1 1 1 1\n", 24},
        {"no elements", &Deck::group, "2 0 1 1 1 1\n", 24},
        {"negative NFEF", &Deck::group, "2 1 1 -1 1 1\n", 24},
        {"negative NLOAD", &Deck::group, "2 1 1 1 1 -1\n", 24},
        {"group tables beyond a 4-byte size", &Deck::group, "2 1 1 1 1 300000000\n", 25},
        {"material number above NMAT", &Deck::materials, "2 200000 0.25 0 0 0\n", 26},
        {"material number 0", &Deck::materials, "0 200000 0.25 0 0 0\n", 26},
        {"E not positive", &Deck::materials, "1 0 0.25 0 0 0\n", 26},
        {"negative Poisson ratio", &Deck::materials, "1 200000 -0.1 0 0 0\n", 26},
        {"section number above NPROP", &Deck::sections, "2 0 0.01 0 0 1 1 1\n", 27},
        {"section type 7", &Deck::sections, "1 7 0.3 0.5\n", 27},
        {"section type 17", &Deck::sections, "1 17 0.3 0.5\n", 27},
        {"negative section type", &Deck::sections, "1 -1 0.3 0.5\n", 27},
        {"zero area", &Deck::sections, "1 0 0 0 0 1 1 1\n", 27},
        {"negative inertia", &Deck::sections, "1 0 0.01 0 0 1 -1 1\n", 27},
        {"rectangle without depth", &Deck::sections, "1 1 0.3 0\n", 27},
        {"fixed-end set above NFEF", &Deck::fixed_end, "2 0 0 0 0 0 0\n0 0 0 0 0 0\n", 28},
        {"fixed-end set 0", &Deck::fixed_end, "0 0 0 0 0 0 0\n0 0 0 0 0 0\n", 28},
        {"element load above NLOAD", &Deck::loads, "2 0 0 0 0 0 0\n0 0 0 0 0\n", 29},
        {"a/l above 1", &Deck::loads, "1 1.5 0 0 0 0 0\n0 0 0 0 0\n", 29},
        {"b/l below 0", &Deck::loads, "1 0 0 0 0 0 0\n-0.1 0 0 0 0\n", 29},
        {"element number above NE", &Deck::elements, "2 1 2 -2 1 1 0 0 0 0 0 0 0\n", 30},
        {"orientation code 0", &Deck::elements, "1 1 2 0 1 1 0 0 0 0 0 0 0\n", 30},
        {"orientation code -7", &Deck::elements, "1 1 2 -7 1 1 0 0 0 0 0 0 0\n", 30},
        {"orientation node above node_count", &Deck::elements, "1 1 2 3 1 1 0 0 0 0 0 0 0\n", 30},
        {"node J above node_count", &Deck::elements, "1 1 3 -2 1 1 0 0 0 0 0 0 0\n", 30},
        {"node I above node_count", &Deck::elements, "1 3 2 -2 1 1 0 0 0 0 0 0 0\n", 30},
        {"material above NMAT", &Deck::elements, "1 1 2 -2 2 1 0 0 0 0 0 0 0\n", 30},
        {"section above NPROP", &Deck::elements, "1 1 2 -2 1 2 0 0 0 0 0 0 0\n", 30},
        {"fixed-end reference above NFEF", &Deck::elements, "1 1 2 -2 1 1 0 2 0 0 0 0 0\n", 30},
        {"element load reference below -NLOAD", &Deck::elements, "1 1 2 -2 1 1 0 0 0 -2 0 0 0\n", 30},
        {"release code of seven digits", &Deck::elements, "1 1 2 -2 1 1 0 0 0 0 1000000 0 0\n", 30},
        {"negative release code", &Deck::elements, "1 1 2 -2 1 1 0 0 0 0 0 -1 0\n", 30},
        {"axial freedom released at both ends", &Deck::elements, "1 1 2 -2 1 1 0 0 0 0 100000 100000 0\n", 30},
        {"torsion released at both ends", &Deck::elements, "1 1 2 -2 1 1 0 0 0 0 100 100 0\n", 30},
        {"both shears of a plane released", &Deck::elements, "1 1 2 -2 1 1 0 0 0 0 10000 10000 0\n", 30},
        {"three freedoms of a plane released", &Deck::elements, "1 1 2 -2 1 1 0 0 0 0 1 10001 0\n", 30},
        {"node 2 on node 1", &Deck::nodes, "1 1 1 1 1 1 1 0 0 0 0 0\n2 0 0 0 0 0 0 0 0 0 0 0\n", 31},
        {"reference axis along the member", &Deck::elements, "1 1 2 -1 1 1 0 0 0 0 0 0 0\n", 32},
        {"reference node on the member's axis", &Deck::elements, "1 1 2 2 1 1 0 0 0 0 0 0 0\n", 32},
    };
    for (const Case& c : cases) {
        // A fresh deck for each case keeps one replacement from leaking into the next.
        Deck deck;
        deck.*c.part = c.text;
        const BeamJobRun run = run_beam_deck(deck.text());
        EXPECT_EQ(run.exit_status, c.code) << c.what;
        // The error line has to be the last one in the report, so output printed after the stop
        // fails the test even when the exit status is right.
        EXPECT_EQ(run.last_report_line(), solver_error_line(c.code)) << c.what;
    }
}

TEST(BeamDeck, ElementSequenceErrors) {
    // Three nodes on X; NE 3.
    const struct {
        const char* what;
        // In the first case card 1 has node step 2, so generated element 2 would join nodes 1 + 2
        // = 3 and 2 + 2 = 4, one past the last node. In the second, element 1 has no card to be
        // generated from. In the third, element 3 is due when card 1 comes again.
        std::string elements;
    } cases[] = {
        {"generated end node beyond node_count", "1 1 2 -2 1 1 0 0 0 0 0 0 2\n3 2 3 -2 1 1 0 0 0 0 0 0 0\n"},
        {"generation before any active card", "2 1 2 -2 1 1 0 0 0 0 0 0 0\n"},
        {"card behind the next element", "1 1 2 -2\n2 2 3 -2\n1 1 2 -2\n"},
    };
    for (const auto& c : cases) {
        Deck deck;
        deck.control = "3 1 1 0 0 0 0 0\n";
        // The last field of the second card is the generation step: node 2 is filled in between
        // nodes 1 and 3.
        deck.nodes = "1 1 1 1 1 1 1 0 0 0 0 0\n3 0 0 0 0 0 0 2 0 0 0 1\n";
        deck.group = "2 3 1 1 1 1\n";
        deck.elements = c.elements;
        const BeamJobRun run = run_beam_deck(deck.text());
        EXPECT_EQ(run.exit_status, 30) << c.what;
        EXPECT_EQ(run.last_report_line(), solver_error_line(30)) << c.what;
    }
}

// The 6 x 6 block of a member's global stiffness at node J (freedoms 7 to 12) from its record.
std::array<std::array<double, 6>, 6> tip_block(const ElementStiffnessRecord& r) {
    std::array<std::array<double, 6>, 6> k{};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            // The record stores just the upper triangle, so the smaller index must come first. For
            // i = 4, j = 1 this reads entry (7, 10), and the full block comes out symmetric.
            const int a = std::min(i, j) + 6, b = std::max(i, j) + 6;
            k[i][j] = r.values[packed_upper_index(a, b)];
        }
    return k;
}

// A shear-flexible cantilever fixed at node 1 and loaded at node 2, in any direction: the record's
// stiffness maps the closed-form tip displacements back to the tip load.
TEST(BeamRecords, CantileverStiffnessGivesTheClosedFormTip) {
    // With nu = 0.25, G = 200000 / 2.5 = 80000. The closed forms need the same G that the program
    // derives from the material card.
    constexpr double e = 200000, nu = 0.25, g = e / (2 * (1 + nu));
    // A2 differs from A3 and I2 from I3, so exchanged bending planes cannot pass unnoticed.
    constexpr double a = 0.01, a2 = 0.008, a3 = 0.006, j = 1e-5, i2 = 1e-5, i3 = 2e-5;
    struct Case {
        Vec tip;
        int orientation;
        Vec reference;  // the direction the orientation code names
    };
    const Case cases[] = {
        {{2, 0, 0}, -2, {0, 1, 0}},
        {{0, 0, 3}, -1, {1, 0, 0}},
        {{0, 0, -3}, -1, {1, 0, 0}},  // the same column hanging: its own, mirrored, stiffness
        {{1, 2, 2}, -6, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        Deck deck;
        // These values must stay equal to the constants above, since the deck is text and the
        // closed forms do not read it.
        deck.sections = "1 0 0.01 0.008 0.006 1e-5 1e-5 2e-5\n";
        std::ostringstream nodes;
        nodes << "1 1 1 1 1 1 1 0 0 0 0 0\n2 0 0 0 0 0 0 " << c.tip[0] << ' ' << c.tip[1] << ' ' << c.tip[2]
              << " 0 0\n";
        deck.nodes = nodes.str();
        deck.elements = "1 1 2 " + std::to_string(c.orientation) + " 1 1 0 0 0 0 0 0 0\n";
        const BeamJobRun run = run_beam_deck(deck.text());
        ASSERT_EQ(run.exit_status, 0) << run.report;
        ASSERT_EQ(run.stiffness.size(), 1u);
        // Node 1 does not move, so its columns would multiply zeros and the tip block alone
        // relates tip displacements to tip loads.
        const auto k = tip_block(run.stiffness[0]);

        const double l = std::sqrt(dot(c.tip, c.tip));
        const Vec e1 = unit(c.tip);
        // The double product leaves the part of the reference direction that is normal to the
        // member. For the column along +Z with reference X it gives axis 2 = X, and then axis 3 =
        // Z x X = Y.
        const Vec e2 = unit(cross(cross(e1, c.reference), e1));
        const Vec e3 = cross(e1, e2);
        // Unit tip forces along local 1, 2, 3 and a unit torque: tip displacement and rotation in
        // global axes.
        const struct {
            Vec force, moment, u, theta;
        } loads[] = {
            {e1, {}, scaled(e1, l / (e * a)), {}},
            {e2, {}, scaled(e2, l * l * l / (3 * e * i3) + l / (g * a2)), scaled(e3, l * l / (2 * e * i3))},
            {e3, {}, scaled(e3, l * l * l / (3 * e * i2) + l / (g * a3)), scaled(e2, -l * l / (2 * e * i2))},
            {{}, e1, {}, scaled(e1, l / (g * j))},
        };
        for (const auto& load : loads) {
            std::array<double, 6> u{}, want{};
            for (int d = 0; d < 3; ++d) {
                u[d] = load.u[d], u[d + 3] = load.theta[d];
                want[d] = load.force[d], want[d + 3] = load.moment[d];
            }
            for (int row = 0; row < 6; ++row) {
                // Multiplying by the known displacements avoids a solve, and as the loads are 1 or
                // 0 along the local axes, an absolute tolerance is enough.
                double f = 0;
                for (int col = 0; col < 6; ++col) f += k[row][col] * u[col];
                EXPECT_NEAR(f, want[row], 1e-9)
                    << "tip " << c.tip[0] << ' ' << c.tip[1] << ' ' << c.tip[2] << " row " << row;
            }
        }
    }
}

TEST(BeamRecords, LayoutLoadSetsMassesAndRecovery) {
    // Member along X, L = 2; element load 1 (uniform q along local 2 = +Y) in set C; gravity
    // along -Z in set B; mass per unit volume 7.85 and weight per unit length 3.
    constexpr double l = 2, q = 5, area = 0.01;
    Deck deck;
    deck.nodes = "1 1 1 1 1 1 1 0 0 0 0 0\n2 0 0 0 0 0 0 2 0 0 0 0\n";
    // The total weight is 3 x 2 = 6 and the total mass 7.85 x 0.01 x 2 = 0.157. The minus sign
    // marks weight per length; the direction comes from the gravity factors.
    deck.materials = "1 200000 0.25 -3 0 7.85\n";
    deck.gravity = "0 0 0 0\n0 0 0 0\n0 -1 0 0\n";
    deck.loads = "1 0 5 5 0 0 0\n0 0 0 0 0\n";
    // The third load reference is set C, and -1 there calls element load 1.
    deck.elements = "1 1 2 -2 1 1 0 0 -1 0 0 0 0\n";
    const BeamJobRun run = run_beam_deck(deck.text());
    ASSERT_EQ(run.exit_status, 0) << run.report;
    ASSERT_EQ(run.stiffness.size(), 1u);
    ASSERT_EQ(run.stress.size(), 1u);
    ASSERT_EQ(run.group_headers.size(), 1u);
    EXPECT_EQ((std::array{run.group_headers[0][0], run.group_headers[0][1]}), (std::array{2, 1}));

    const ElementStiffnessRecord& k = run.stiffness[0];
    // Fixed freedoms get equation number 0, and the six free ones at node 2 are numbered in order.
    EXPECT_EQ(k.location, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
    // The codes here equal 8 x node + freedom, negative where the freedom is fixed: 8 + 1 = 9 at
    // node 1, 16 + 6 = 22 at node 2.
    EXPECT_EQ(k.dof_codes, (std::vector<std::int32_t>{-9, -10, -11, -12, -13, -14, 17, 18, 19, 20, 21, 22}));
    EXPECT_EQ(k.reaction_flag, 0);
    // 78 is the packed upper triangle of a 12 x 12 matrix, 12 x 13 / 2. Nine rows of 12 follow:
    // eight load sets, then the masses.
    ASSERT_EQ(k.values.size(), 78u + 9 * 12);
    const auto load = [&](int set, int freedom) { return k.values[78 + 12 * set + freedom]; };
    for (int f = 0; f < 12; ++f) {
        // Set A: nothing; set C: the element load; sets E to H: nothing, ever.
        EXPECT_EQ(load(0, f), 0.0) << f;
        for (int set = 4; set < 8; ++set) EXPECT_EQ(load(set, f), 0.0) << set << ' ' << f;
    }
    const double weight = 3 * l;
    // Each end carries half of the weight, -3, and the end moments about Y are 6 x 2 / 12 = 1 with
    // opposite signs.
    const std::array<double, 12> set_b{0, 0, -weight / 2, 0, weight * l / 12,  0,
                                       0, 0, -weight / 2, 0, -weight * l / 12, 0};
    // With q = 5 and L = 2 the nodal forces are 5 and the moments 20 / 12 = 1.6667. They act on
    // the nodes in the direction of the load.
    const std::array<double, 12> set_c{0, q * l / 2, 0, 0, 0, q * l * l / 12, 0, q * l / 2, 0, 0, 0, -q * l * l / 12};
    for (int f = 0; f < 12; ++f) {
        EXPECT_NEAR(load(1, f), set_b[f], 1e-12) << f;
        EXPECT_NEAR(load(2, f), set_c[f], 1e-12) << f;
        // Mass is lumped: half, 0.0785, on each translation of either node and nothing on the
        // rotations.
        const double mass = f % 6 < 3 ? 7.85 * area * l / 2 : 0.0;
        EXPECT_NEAR(k.values[78 + 96 + f], mass, 1e-15) << f;
    }

    const ElementStressRecord& s = run.stress[0];
    EXPECT_EQ(s.stress_rows, 12);
    EXPECT_EQ(s.material, 1);
    // The 12 x 12 recovery matrix comes first, then eight load sets of 12 terms, so set C starts
    // at 144 + 24.
    ASSERT_EQ(s.values.size(), 12u * 12 + 8 * 12);
    // Recovery: a unit tip translation along Y gives equal and opposite shears at the two ends.
    const double shear = s.values[12 * 7 + 7];
    // The value is about 5.89: 12 E I3 / L^3 = 6, lowered slightly by the shear area.
    EXPECT_GT(shear, 0);
    EXPECT_DOUBLE_EQ(s.values[12 * 7 + 1], -shear);
    // Load-set terms of set C: the fixed-end forces of the uniform load.
    const double* c_terms = &s.values[144 + 2 * 12];
    // The signs are opposite to those of set C in the stiffness record: there the load acts on the
    // nodes, here the terms are the reactions that hold the ends.
    EXPECT_NEAR(c_terms[1], -q * l / 2, 1e-12);
    EXPECT_NEAR(c_terms[7], -q * l / 2, 1e-12);
    EXPECT_NEAR(c_terms[5], -q * l * l / 12, 1e-12);
    EXPECT_NEAR(c_terms[11], q * l * l / 12, 1e-12);
    for (int set = 4; set < 8; ++set)
        for (int row = 0; row < 12; ++row) EXPECT_EQ(s.values[144 + 12 * set + row], 0.0);
}

TEST(BeamRecords, NoStressRecordsWithoutLoadCases) {
    Deck deck;
    // The third number, the count of load cases, is 0. The stiffness record is still written, but
    // neither stress records nor their group header.
    deck.control = "2 1 0 0 0 0 0 0\n";
    const BeamJobRun run = run_beam_deck(deck.text());
    ASSERT_EQ(run.exit_status, 0) << run.report;
    EXPECT_EQ(run.stiffness.size(), 1u);
    EXPECT_TRUE(run.stress.empty());
    EXPECT_TRUE(run.group_headers.empty());
}

// Values of a report row after its first `skip` fields.
std::vector<double> row_values(const std::string& row, int skip) {
    std::istringstream in(row);
    std::string word;
    for (int k = 0; k < skip; ++k) in >> word;
    std::vector<double> values;
    // Reading stops at the first word that is not a number, so a garbled row gives a shorter
    // vector, which the callers' comparisons of size or content catch.
    for (double v; in >> v;) values.push_back(v);
    return values;
}

TEST(BeamReport, SectionTableShowsShapesAsStored) {
    Deck deck;
    deck.group = "2 1 4 1 1 1\n";
    deck.sections = "1 0 0.01 0.008 0.008 0 0 2e-5\n"  // J and I2 given as 0
                    "2 1 0.3 0.5\n"                     // rectangle
                    "3 11 0.3 0.5\n"                    // the same, axes 2 and 3 swapped
                    "4 13 0.2\n";                       // circle, printed as type 3
    const BeamJobRun run = run_beam_deck(deck.text());
    ASSERT_EQ(run.exit_status, 0) << run.report;
    const auto rows = run.table_rows("PROPRIETA' GEOMETRICHE DELLE SEZIONI");
    ASSERT_EQ(rows.size(), 4u);
    // The circle has d = 0.2, so 0.04 is d^2 and 0.0016 below is d^4. The decimal factors are
    // pi/4, 6/7 of pi/4, pi/32 and pi/64.
    const double area = 0.15, circle = 0.7853981635 * 0.04;
    const struct {
        int type;
        // Values given as 0 in set 1 are expected as 1e-10. Sets 2 and 3 have equal shear areas,
        // so the swap shows in the inertias: 0.001125 and 0.003125 trade places.
        std::vector<double> values;  // A, A2, A3, J, I2, I3
    } want[] = {
        {0, {0.01, 0.008, 0.008, 1e-10, 1e-10, 2e-5}},
        {1, {area, area / 1.2, area / 1.2, -1, area * 0.09 / 12, area * 0.25 / 12}},
        {1, {area, area / 1.2, area / 1.2, -1, area * 0.25 / 12, area * 0.09 / 12}},
        {3, {circle, 0.6731984258 * 0.04, 0.6731984258 * 0.04, 0.09817477044 * 0.0016, 0.04908738522 * 0.0016,
             0.04908738522 * 0.0016}},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto printed = row_values(rows[r], 0);
        ASSERT_EQ(printed.size(), 8u) << rows[r];
        EXPECT_EQ(printed[0], r + 1.0);
        EXPECT_EQ(printed[1], want[r].type) << rows[r];
        for (int v = 0; v < 6; ++v) {
            // -1 in the expected row marks a value that is not compared.
            if (want[r].values[v] < 0) continue;  // the rectangle's torsion constant: shapes' own test
            EXPECT_NEAR(printed[2 + v], want[r].values[v], 1e-3 * want[r].values[v]) << rows[r] << " value " << v;
        }
    }
}

TEST(BeamReport, GroupHeadMaterialsAndTotals) {
    Deck deck;
    deck.group = "2 1 0 0 0 0\n";  // NPROP and NMAT 0 read one card each; no fixed-end or load tables
    // Both counts are 0, so no such cards may stay in the deck: they would be read as element
    // cards.
    deck.fixed_end = deck.loads = "";
    deck.materials = "1 210000 0.3 -3.0 1.2e-5 0\n";
    deck.nodes = "1 1 1 1 1 1 1 0 0 0 0 0\n2 0 0 0 0 0 0 0 4 0 0 0\n";
    // The member runs along Y, so the orientation changes to -1; the default -2 would lie along
    // the member. Material and section 0 are accepted.
    deck.elements = "1 1 2 -1 0 0 0 0 0 0 0 0 0\n";
    const BeamJobRun run = run_beam_deck(deck.text());
    ASSERT_EQ(run.exit_status, 0) << run.report;
    EXPECT_NE(run.report.find("Numero di Differenti Set di Propriet\u00e0 =    1\n"
                              "Numero Set Reazioni Incastro Perfetto =    0\n"
                              "Numero di Materiali                   =    1\n"
                              "Numero di Carichi di Elemento         =    0\n"),
              std::string::npos);
    EXPECT_EQ(run.report.find("REAZIONI INCASTRO PERFETTO"), std::string::npos);
    EXPECT_EQ(run.report.find("CARICHI DI ELEMENTO IN COORDINATE"), std::string::npos);
    // Listed as read, before nu becomes G and alpha becomes E alpha.
    const auto materials = run.table_rows("PROPRIETA' DEI MATERIALI");
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(row_values(materials[0], 0), (std::vector<double>{1, 210000, 0.3, -3.0, 1.2e-5, 0}));
    // A weight of 3 per unit length whatever the area; volume A L.
    EXPECT_EQ(run.line_starting("VOLUME ="),
              "VOLUME =  4.0000D-02        PESO =  1.2000D+01        MASSA =  0.0000D+00");
}

TEST(BeamReport, ElementTableWithGeneratedAndInactiveElements) {
    // Six nodes along X. Elements 2 and 3 inactive, 4 generated from card 5, 6 inactive: the group
    // ends there and the line after it is the next command.
    Deck deck;
    deck.control = "6 1 1 0 0 0 0 0\n";
    deck.nodes = "1 0 0 0 0 0 0 0 0 0 0 0\n6 0 0 0 0 0 0 5 0 0 0 1\n";
    deck.group = "2 6 1 1 1 1\n";
    // Element 4 copies card 1, including its load references and release code. Its nodes move on
    // by one step, from 1-2 to 2-3, although two inactive elements lie between, and the step 0 on
    // card 1 counts as 1. Material and section 0 on card 5 are listed as 1.
    deck.elements = "1 1 2 -2 1 1 1 0 -1 0 0 1 0\n"
                    "3 0\n"
                    "5 4 5 -3 0 0 0 1 0 0 11 0 0\n"
                    "6 0 0\n";
    const BeamJobRun run = run_beam_deck(deck.text());
    ASSERT_EQ(run.exit_status, 0) << run.report;
    EXPECT_EQ(run.table_rows("DATI ELEMENTI BEAM 3/D"),
              (std::vector<std::string>{
                  "     1    1    2   -2    1    1    1    0   -1    0         0       1    12",
                  "     2     *** Elemento non Attivo ***",
                  "     3     *** Elemento non Attivo ***",
                  "     4    2    3   -2    1    1    1    0   -1    0         0       1    12",
                  "     5    4    5   -3    1    1    0    1    0    0        11       0    12",
                  "     6     *** Elemento non Attivo ***",
              }));
    // Inactive elements still take a record, so the position in the list equals the element number
    // minus one.
    ASSERT_EQ(run.stiffness.size(), 6u);
    EXPECT_TRUE(run.stiffness[1].inactive());
    EXPECT_FALSE(run.stiffness[3].inactive());
    EXPECT_TRUE(run.stiffness[5].inactive());
    EXPECT_EQ(run.stress.size(), 6u);
    // A regular end shows that the reader took END as a command and did not wait for another
    // element card.
    EXPECT_NE(run.report.find("Esecuzione Terminata Regolarmente"), std::string::npos);
}

}  // namespace
}  // namespace klt

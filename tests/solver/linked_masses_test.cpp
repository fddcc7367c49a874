// The measure of the mass couplings the diagonal drops: masses carried by ties from the cards and
// from elements, masses hanging off a tied node, and the lines that describe a warned node.
#include "solver/linked_masses.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "solver/dense_pencil.hpp"
#include "solver/six_nodes.hpp"

namespace klt {
namespace {

using testing::set_id;
using testing::six_nodes;

// The warnings of the cards' masses with the elements' terms, the diagonal from the cards and
// `element_diagonal` (equation, mass).
std::vector<LinkedMassWarning> warnings_of(const NodeTables& t, std::span<const NodalLoadCard> cards,
                                           const LinkedMassTerms& elements = {},
                                           std::span<const std::pair<int, double>> element_diagonal = {}) {
    const NodalLoadSums sums = sum_nodal_loads(cards, t, 1);
    std::vector<EquationBlock> blocks(1, EquationBlock(BlockShape{36, 1, 1}));
    std::vector<double> diagonal(36, 0.0);
    build_load_blocks(sums.records, t, blocks, diagonal);
    for (const auto& [e, m] : element_diagonal) diagonal[std::size_t(e - 1)] += m;
    LinkedMassTerms terms = elements;
    terms.add(sums.linked);
    return measure_linked_masses(terms, t, diagonal);
}

TEST(LinkedMasses, TheFrequencyBoundsAndWhereTheyAreWorthAWarning) {
    EXPECT_NEAR(frequency_bound_below(0.14), 1 / std::sqrt(1.14) - 1, 1e-15);
    EXPECT_NEAR(*frequency_bound_above(0.14), 1 / std::sqrt(0.86) - 1, 1e-15);
    EXPECT_FALSE(frequency_bound_above(1.0).has_value());
    EXPECT_FALSE(frequency_bound_above(1 - 1e-15).has_value()) << "a singular link up to rounding";
    // 0.1 % above: 1/sqrt(1 - eps) = 1.001.
    const double edge = 1 - 1 / (1.001 * 1.001);
    EXPECT_FALSE(frequencies_may_move(edge * (1 - 1e-9)));
    EXPECT_TRUE(frequencies_may_move(edge * (1 + 1e-9)));
    EXPECT_TRUE(frequencies_may_move(2.5));
}

// Masses of 10 along X and Y at the corners of a 6 x 6 floor, tied along X, Y and about Z to
// master 5 at (mx, 3); the master's other freedoms are held. Only Y couples with ZZ, by
// 10 (sum of dX) = 10 (12 - 4 mx), against the diagonal 40 and 10 (sum of dX^2 + dY^2): eps is
// their normalised ratio. The centre of six-digit coordinates is no warning.
TEST(LinkedMasses, TheFloorIsWarnedByHowFarItsFrequenciesCanMove) {
    for (const double mx : {3.0003, 3.6, 3.0}) {
        SCOPED_TRACE(mx);
        NodeTables t = six_nodes();
        const double corners[4][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
        std::vector<NodalLoadCard> cards;
        double dx2 = 0;
        for (int c = 0; c < 4; ++c) {
            const int node = c + 1;
            for (int d : {1, 2, 6}) set_id(t, node, d, -5);
            t.x[std::size_t(node - 1)] = corners[c][0], t.y[std::size_t(node - 1)] = corners[c][1];
            cards.push_back({node, 0, {10, 10, 0, 0, 0, 0}});
            dx2 += (corners[c][0] - mx) * (corners[c][0] - mx) + (corners[c][1] - 3) * (corners[c][1] - 3);
        }
        for (int d : {3, 4, 5}) set_id(t, 5, d, 0);
        t.x[4] = mx, t.y[4] = 3;
        const double eps = std::abs(10 * (12 - 4 * mx)) / std::sqrt(40 * 10 * dx2);
        const auto warnings = warnings_of(t, cards);
        if (!frequencies_may_move(eps)) {
            EXPECT_TRUE(warnings.empty());
            EXPECT_LT(eps, 1e-4);
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        const LinkedMassWarning& w = warnings[0];
        EXPECT_EQ(w.node, 5);
        EXPECT_TRUE(w.master);
        EXPECT_NEAR(w.epsilon, eps, 1e-12);
        EXPECT_NEAR(w.epsilon, 0.140028, 1e-6);
        EXPECT_NEAR(w.offset[0], 3 - mx, 1e-12);
        EXPECT_TRUE(w.move_master);
    }
}

TEST(LinkedMasses, MastersWhoseCarriedMassesCoupleFreedomsTheDiagonalKeepsApart) {
    using Offset = std::array<double, 3>;
    struct Case {
        const char* what;
        Offset at2, at3;  // tied nodes 2 and 3; master 1 at the origin
        std::vector<NodalLoadCard> cards;
        std::optional<Offset> want;  // the centre line, when a translation couples to a rotation
        std::vector<RotationCoupling> products{};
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
        // A negative card that cancels the master's mass along Y leaves Y out of the measure:
        // nothing there to put a centre on, and XX-ZZ is the only coupling left.
        {"the master's mass along Y cancelled", {3, 0, -2}, {}, {{2, 0, {0, 1, 0, 0, 0, 0}}, {1, 0, {0, -1, 0, 0, 0, 0}}},
         std::nullopt, {{4, 6, 6}}},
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
        SCOPED_TRACE(c.what);
        NodeTables t = six_nodes();
        for (int d : c.held) set_id(t, 1, d, 0);
        for (int node : {2, 3}) {
            for (int d = 1; d <= 3; ++d) set_id(t, node, d, c.coupled ? -(1 + coupled_base) : -1);
            const Offset& at = node == 2 ? c.at2 : c.at3;
            t.x[std::size_t(node - 1)] = at[0], t.y[std::size_t(node - 1)] = at[1], t.z[std::size_t(node - 1)] = at[2];
        }
        const auto warnings = warnings_of(t, c.cards);
        if (!c.want && c.products.empty()) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        const LinkedMassWarning& w = warnings[0];
        EXPECT_EQ(w.node, 1);
        EXPECT_TRUE(w.master);
        EXPECT_TRUE(w.others.empty());
        EXPECT_EQ(w.off_centre, c.want.has_value());
        EXPECT_EQ(w.move_master, c.want.has_value());
        for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(w.offset[std::size_t(a)], c.want.value_or(Offset{})[std::size_t(a)]) << a;
        ASSERT_EQ(w.products.size(), c.products.size());
        for (std::size_t k = 0; k < c.products.size(); ++k) {
            EXPECT_EQ(w.products[k].first, c.products[k].first);
            EXPECT_EQ(w.products[k].second, c.products[k].second);
            EXPECT_DOUBLE_EQ(w.products[k].term, c.products[k].term);
        }
    }
}

TEST(LinkedMasses, MassesTheElementsCarriedJoinTheCards) {
    // An element mass of 2 along Y at node 2, two units along X from master 1, and a card of 2
    // along Y at node 3 as far the other way: their moments cancel only together.
    NodeTables t = six_nodes();
    for (int node : {2, 3}) set_id(t, node, 2, -1);
    t.x[1] = 2, t.x[2] = -2;
    LinkedMassTerms from_elements;
    std::array<LinkEntry, 5> row;
    from_elements.add(2, std::span(row).first(std::size_t(linked_mass_row(t.view(), 2, 2, {}, false, row))));
    const std::pair<int, double> element_diagonal[] = {{2, 2}, {6, 8}};  // master Y, and ZZ at lever 2
    const NodalLoadCard card{3, 0, {0, 2, 0, 0, 0, 0}};
    EXPECT_EQ(warnings_of(t, std::span(&card, 1)).size(), 1u);
    EXPECT_TRUE(warnings_of(t, std::span(&card, 1), from_elements, element_diagonal).empty());
    const auto alone = warnings_of(t, {}, from_elements, element_diagonal);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_DOUBLE_EQ(alone[0].offset[0], 2);
}

// A mass hanging 0.5 under node 2, which is tied to master 1 (3 along X) along X, Y and about Z
// while its Z, XX and YY are its own: the link couples the master's X and Y with node 2's YY and
// XX, freedoms of two nodes, measured together. Against the rigid link built from the geometry:
// each direction's row u(2) + rotation(2) x d, u(2) = u(1) + rotation(1) x lever.
TEST(LinkedMasses, AMassHangingOffATiedNodeCouplesItsOwnRotationsToTheMaster) {
    NodeTables t = six_nodes();
    for (int d : {1, 2, 6}) set_id(t, 2, d, -1);
    t.x[1] = 3;
    const double m = 5, dz = -0.5;
    LinkedMassTerms terms;
    std::array<LinkEntry, 5> row;
    for (int f = 1; f <= 3; ++f)
        terms.add(m, std::span(row).first(std::size_t(linked_mass_row(t.view(), 2, f, {0, 0, dz}, false, row))));

    // Equations: master X 1, Y 2, ZZ 6; node 2 Z 9, XX 10, YY 11. The master carries 20, 20 and
    // 100 of its own.
    const int x1 = 1, y1 = 2, zz1 = 6, z2 = 9, xx2 = 10, yy2 = 11;
    std::vector<double> carried(36, 0.0);  // what the element and the tie put on the diagonal
    carried[x1 - 1] = m + 20, carried[y1 - 1] = m + 20, carried[zz1 - 1] = m * 9 + 100;
    carried[z2 - 1] = m, carried[xx2 - 1] = m * dz * dz, carried[yy2 - 1] = m * dz * dz;
    const std::vector<int> eqs{x1, y1, zz1, z2, xx2, yy2};
    testing::Dense link(6);
    const auto at = [&](int e) { return int(std::find(eqs.begin(), eqs.end(), e) - eqs.begin()); };
    link(at(x1), at(x1)) += 20, link(at(y1), at(y1)) += 20, link(at(zz1), at(zz1)) += 100;
    const std::vector<std::vector<std::pair<int, double>>> rows = {
        {{x1, 1}, {yy2, dz}},            // X: u_X(1) + theta_Y(2) dZ
        {{y1, 1}, {zz1, 3}, {xx2, -dz}},  // Y: u_Y(1) + theta_Z(1) 3 - theta_X(2) dZ
        {{z2, 1}}};
    for (const auto& r : rows)
        for (const auto& [a, ca] : r)
            for (const auto& [b, cb] : r) link(at(a), at(b)) += m * ca * cb;
    testing::Dense scaled(6);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            scaled(i, j) = link(i, j) / std::sqrt(carried[std::size_t(eqs[std::size_t(i)] - 1)] *
                                                  carried[std::size_t(eqs[std::size_t(j)] - 1)]);
    const std::vector<double> values = testing::symmetric_eigenvalues(scaled);
    const double eps = std::max(std::abs(values.front() - 1), std::abs(values.back() - 1));

    const auto warnings = measure_linked_masses(terms, t, carried);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].node, 1);
    EXPECT_TRUE(warnings[0].master);
    EXPECT_EQ(warnings[0].others, std::vector<int>{2});
    EXPECT_NEAR(warnings[0].epsilon, eps, 1e-12);
    EXPECT_GT(eps, 0.1);
}

}  // namespace
}  // namespace klt

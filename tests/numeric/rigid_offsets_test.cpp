// Rigid offsets and couplings: the worked truss, couplings, and random elements against Tt K T.
#include "numeric/rigid_offsets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace klt {
namespace {

constexpr int coupled(int node) { return -(node + coupled_node_offset); }

// Backing storage of an element's arrays, sized for `capacity` freedoms.
struct ElementStore {
    int freedoms, capacity, stress_rows, corner_values;
    std::vector<int> location, codes;
    std::vector<double> stiffness, loads, masses, recovery, corners;

    ElementStore(int nd, int cap, int rows, int mt)
        : freedoms(nd), capacity(cap), stress_rows(rows), corner_values(mt), location(cap), codes(cap),
          stiffness(cap * (cap + 1) / 2), loads(8 * cap), masses(cap), recovery(rows * cap),
          corners(mt * rows * cap) {}

    ElementArrays view() {
        return {freedoms, capacity, stress_rows, corner_values, location, codes, stiffness, loads,
                masses,   recovery, corners};
    }
    double k(int i, int j) const {  // 0-based, either triangle
        return i <= j ? stiffness[i + j * (j + 1) / 2] : stiffness[j + i * (i + 1) / 2];
    }
};

// Node table stored freedom by freedom, as on the job control file.
struct Nodes {
    int count;
    std::vector<int> table;
    std::vector<double> x, y, z;

    explicit Nodes(int n) : count(n), table(6 * n), x(n), y(n), z(n) {}
    int& id(int node, int f) { return table[(f - 1) * count + node - 1]; }
    NodeTableView view() const { return {count, table, x, y, z}; }
};

// Own freedoms of the element's nodes: table values and 8 * node + freedom.
void fill_own_freedoms(ElementStore& e, Nodes& nodes, const std::vector<int>& element_nodes, int ndn) {
    int p = 0;
    for (int n : element_nodes)
        for (int f = 1; f <= ndn; ++f, ++p) {
            e.location[p] = nodes.id(n, f);
            e.codes[p] = dof_code(n, f);
        }
}

TEST(RigidOffsets, TrussWithSlaveEndAddsLeverRotations) {
    // Node 2 is tied to master 3, which lies 1 before it in X; node 3 owns equations 4 to 9.
    Nodes nodes(3);
    nodes.x = {0.0, 5.0, 4.0};
    nodes.y = {0.0, 2.0, 2.0};
    nodes.z = {0.0, 3.0, 3.0};
    for (int f = 1; f <= 3; ++f) {
        nodes.id(1, f) = f;
        nodes.id(2, f) = -3;
    }
    for (int f = 1; f <= 6; ++f) nodes.id(3, f) = 3 + f;
    const std::vector<int> element_nodes{1, 2};

    ElementStore e(6, 18, 1, 0);
    fill_own_freedoms(e, nodes, element_nodes, 3);
    for (std::size_t i = 0; i < 21; ++i) e.stiffness[i] = 1.0 + static_cast<double>(i);
    for (int p = 0; p < 6; ++p) {
        e.loads[p] = 10.0 + p;
        e.loads[7 * 18 + p] = 20.0 + p;  // set H
        e.masses[p] = 2.0;
        e.recovery[p] = 0.5 * (p + 1);
    }

    ElementArrays view = e.view();
    apply_rigid_offsets(view, element_nodes, 3, nodes.view());

    ASSERT_EQ(view.freedoms, 12);
    EXPECT_EQ(e.location, (std::vector<int>{1, 2, 3, 4, 5, 6, 9, 8, 7, 9, 8, 7, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(e.codes.begin(), e.codes.begin() + 12),
              (std::vector<int>{9, 10, 11, 25, 26, 27, 30, 29, 28, 30, 29, 28}));

    // Appended freedom, the slave translation behind it and its lever coefficient.
    const struct { int a, j; double c; } levers[] = {{6, 3, 0.0}, {7, 3, 0.0}, {8, 4, 0.0},
                                                     {9, 4, 1.0}, {10, 5, -1.0}, {11, 5, 0.0}};
    for (const auto& l : levers) {
        SCOPED_TRACE(l.a);
        for (int r = 0; r < 6; ++r) EXPECT_EQ(e.k(r, l.a), l.c * e.k(r, l.j));
        EXPECT_EQ(e.k(l.a, l.a), l.c * l.c * e.k(l.j, l.j));
        EXPECT_EQ(e.loads[l.a], l.c * e.loads[l.j]);
        EXPECT_EQ(e.loads[7 * 18 + l.a], l.c * e.loads[7 * 18 + l.j]);
        EXPECT_EQ(e.masses[l.a], l.c * l.c * 2.0);
        EXPECT_EQ(e.recovery[l.a], l.c * e.recovery[l.j]);
    }
    // The pair appended for translation 2 couples through K(j, j); different pairs through K(j2, j3).
    EXPECT_EQ(e.k(8, 9), 0.0);
    EXPECT_EQ(e.k(9, 10), -e.k(4, 5));
    for (std::size_t i = 0; i < 21; ++i) EXPECT_EQ(e.stiffness[i], 1.0 + static_cast<double>(i));
}

struct CouplingCase {
    std::string_view name;
    int ndn;
    int position;  // 0-based element freedom of node 2 (nodes 1 and 2 of the element)
    int value;     // node equation table value there
    int want_equation;
    int want_code;
};

TEST(RigidOffsets, CouplingsChangeOnlyLocationAndCode) {
    // Node 3 owns equations 101 to 106 at freedoms 1 to 6.
    const CouplingCase cases[] = {
        {"no tied freedom", 6, 6, 7, 7, dof_code(2, 1)},
        {"coupled translation", 3, 4, coupled(3), 102, dof_code(3, 2)},
        {"coupled translation, six per node", 6, 8, coupled(3), 103, dof_code(3, 3)},
        {"coupled rotation", 6, 9, coupled(3), 104, dof_code(3, 4)},
        {"rotation of a slave takes the master's", 6, 11, -3, 106, dof_code(3, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Nodes nodes(3);
        for (int f = 1; f <= 6; ++f) {
            nodes.id(1, f) = f;
            nodes.id(2, f) = 6 + f;
            nodes.id(3, f) = 100 + f;
        }
        nodes.x = {0.0, 1.0, 3.0};
        nodes.id(2, c.position - c.ndn + 1) = c.value;
        const std::vector<int> element_nodes{1, 2};
        ElementStore e(2 * c.ndn, 6 * c.ndn, 2, 4);
        fill_own_freedoms(e, nodes, element_nodes, c.ndn);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (auto* v : {&e.stiffness, &e.loads, &e.masses, &e.recovery, &e.corners})
            for (double& x : *v) x = value(rng);
        ElementStore before = e;

        ElementArrays view = e.view();
        apply_rigid_offsets(view, element_nodes, c.ndn, nodes.view());

        EXPECT_EQ(view.freedoms, 2 * c.ndn);
        EXPECT_EQ(e.location[c.position], c.want_equation);
        EXPECT_EQ(e.codes[c.position], c.want_code);
        before.location[c.position] = c.want_equation;
        before.codes[c.position] = c.want_code;
        EXPECT_EQ(e.location, before.location);
        EXPECT_EQ(e.codes, before.codes);
        EXPECT_EQ(e.stiffness, before.stiffness);
        EXPECT_EQ(e.loads, before.loads);
        EXPECT_EQ(e.masses, before.masses);
        EXPECT_EQ(e.recovery, before.recovery);
        EXPECT_EQ(e.corners, before.corners);
    }
}

// Random elements whose nodes tie several translations to masters, mixed with couplings and
// restraints, against the dense constraint matrix Tt = [I | C]t built from the rigid link
// u(n) = u(m) + rotation(m) x (position(n) - position(m)).
TEST(RigidOffsets, RandomTiedElementsMatchDenseCongruence) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const int ndn = trial % 2 == 0 ? 6 : 3;
        const int rows = 3;
        const int mt = trial % 4 == 0 ? 0 : 2;

        // Nodes 1 to 4 own their equations (or are restrained); nodes 5 to 8 tie and couple to them.
        Nodes nodes(8);
        int equation = 0;
        for (int n = 1; n <= 8; ++n) {
            nodes.x[n - 1] = value(rng);
            nodes.y[n - 1] = value(rng);
            nodes.z[n - 1] = value(rng);
            for (int f = 1; f <= 6; ++f) {
                switch (n <= 4 ? pick(0, 2) : pick(0, 4)) {
                case 0: nodes.id(n, f) = 0; break;
                case 3: nodes.id(n, f) = -pick(2, 4); break;
                case 4: nodes.id(n, f) = coupled(pick(1, 4)); break;
                default: nodes.id(n, f) = ++equation;
                }
            }
        }
        std::vector<int> element_nodes{5, 6, 7, 8, pick(1, 4)};
        std::shuffle(element_nodes.begin(), element_nodes.end(), rng);
        element_nodes.resize(pick(1, 3));

        const int nd0 = static_cast<int>(element_nodes.size()) * ndn;
        const int cap = static_cast<int>(element_nodes.size()) * (ndn + 6);
        ElementStore e(nd0, cap, rows, mt);
        fill_own_freedoms(e, nodes, element_nodes, ndn);
        for (int j = 0; j < nd0; ++j)
            for (int i = 0; i <= j; ++i) e.stiffness[i + j * (j + 1) / 2] = value(rng);
        for (int s = 0; s < 8; ++s)
            for (int p = 0; p < nd0; ++p) e.loads[s * cap + p] = value(rng);
        for (int p = 0; p < nd0; ++p) e.masses[p] = value(rng) + 3.0;
        for (int p = 0; p < nd0 * rows; ++p) e.recovery[p] = value(rng);
        for (int p = 0; p < nd0 * rows * mt; ++p) e.corners[p] = value(rng);
        const ElementStore before = e;

        // Tied translations in the order met: element position and master.
        struct Tie { int j, node, master, f; };
        std::vector<Tie> ties;
        for (int i = 0; i < static_cast<int>(element_nodes.size()); ++i)
            for (int f = 1; f <= 3; ++f) {
                const int lm = before.location[i * ndn + f - 1];
                if (lm < 0 && -lm <= coupled_node_offset)
                    ties.push_back({i * ndn + f - 1, element_nodes[i], -lm, f});
            }

        ElementArrays view = e.view();
        LinkedMassTerms linked;
        view.linked = &linked;
        apply_rigid_offsets(view, element_nodes, ndn, nodes.view());
        const int nd = nd0 + 2 * static_cast<int>(ties.size());
        ASSERT_EQ(view.freedoms, nd);
        for (int p = 0; p < nd; ++p) EXPECT_GE(e.location[p], 0) << p;

        // Constraint matrix T (nd0 x nd): identity, plus the lever of each appended master rotation.
        std::vector<double> t(nd0 * nd);
        for (int p = 0; p < nd0; ++p) t[p + p * nd0] = 1.0;
        for (std::size_t k = 0; k < ties.size(); ++k) {
            const Tie& tie = ties[k];
            const Vec3 slave = nodes.view().position(tie.node);
            const Vec3 master = nodes.view().position(tie.master);
            const Vec3 d{slave[0] - master[0], slave[1] - master[1], slave[2] - master[2]};
            EXPECT_EQ(e.location[tie.j], nodes.id(tie.master, tie.f));
            EXPECT_EQ(e.codes[tie.j], dof_code(tie.master, tie.f));
            std::vector<int> rotations;
            for (int p = nd0 + 2 * static_cast<int>(k); p < nd0 + 2 * static_cast<int>(k) + 2; ++p) {
                const int rotation = e.codes[p] - 8 * tie.master;
                ASSERT_TRUE(rotation >= 4 && rotation <= 6 && rotation != tie.f + 3) << p;
                rotations.push_back(rotation);
                EXPECT_EQ(e.location[p], nodes.id(tie.master, rotation));
                Vec3 axis{};
                axis[rotation - 4] = 1.0;
                t[tie.j + p * nd0] = cross_product(axis, d)[tie.f - 1];
            }
            EXPECT_NE(rotations[0], rotations[1]);
        }

        // What the diagonal leaves out of the masses carried to each master: m c c' off its
        // diagonal, over the master's freedoms that are equations, c the row of T (1 on the
        // translation, the levers on its two rotations). A tied rotation's mass moves alone.
        std::map<int, LinkedMassTerms::Block> want;
        for (std::size_t k = 0; k < ties.size(); ++k) {
            const Tie& tie = ties[k];
            std::array<double, 6> c{};
            c[tie.f - 1] = 1.0;
            for (int p = nd0 + 2 * static_cast<int>(k); p < nd0 + 2 * static_cast<int>(k) + 2; ++p)
                c[e.codes[p] - 8 * tie.master - 1] = t[tie.j + p * nd0];
            for (int a = 0; a < 6; ++a)
                for (int b = 0; b < 6; ++b)
                    if (a != b && nodes.id(tie.master, a + 1) > 0 && nodes.id(tie.master, b + 1) > 0)
                        want[tie.master][a][b] += before.masses[tie.j] * c[a] * c[b];
        }
        EXPECT_TRUE(linked.across_nodes().empty());
        for (const auto& [master, block] : linked.within_nodes()) {
            const LinkedMassTerms::Block w = want.contains(master) ? want[master] : LinkedMassTerms::Block{};
            for (int a = 0; a < 6; ++a)
                for (int b = 0; b < 6; ++b)
                    EXPECT_NEAR(block[a][b], w[a][b], 1e-12) << "master " << master << " (" << a + 1 << ", " << b + 1 << ")";
        }
        for (const auto& [master, w] : want)
            if (std::ranges::any_of(w, [](const auto& r) { return std::ranges::any_of(r, [](double v) { return v != 0; }); })) {
                EXPECT_TRUE(linked.within_nodes().contains(master)) << master;
            }

        auto tcol = [&](int i, int p) { return t[i + p * nd0]; };
        for (int q = 0; q < nd; ++q)
            for (int p = 0; p <= q; ++p) {
                double want = 0.0;
                for (int i = 0; i < nd0; ++i)
                    for (int l = 0; l < nd0; ++l) want += tcol(i, p) * before.k(i, l) * tcol(l, q);
                EXPECT_NEAR(e.k(p, q), want, 1e-12) << "K(" << p << ", " << q << ")";
            }
        for (int p = 0; p < nd; ++p) {
            for (int s = 0; s < 8; ++s) {
                double want = 0.0;
                for (int i = 0; i < nd0; ++i) want += tcol(i, p) * before.loads[s * cap + i];
                EXPECT_NEAR(e.loads[s * cap + p], want, 1e-12) << "F(" << p << ", " << s << ")";
            }
            double want_mass = 0.0;
            for (int i = 0; i < nd0; ++i) want_mass += tcol(i, p) * tcol(i, p) * before.masses[i];
            EXPECT_NEAR(e.masses[p], want_mass, 1e-12) << "mass " << p;
            for (int q = 0; q < rows; ++q) {
                double want = 0.0;
                for (int i = 0; i < nd0; ++i) want += before.recovery[q + i * rows] * tcol(i, p);
                EXPECT_NEAR(e.recovery[q + p * rows], want, 1e-12) << "S(" << q << ", " << p << ")";
            }
            for (int q = 0; q < rows * mt; ++q) {
                double want = 0.0;
                for (int i = 0; i < nd0; ++i) want += before.corners[q + i * rows * mt] * tcol(i, p);
                EXPECT_NEAR(e.corners[q + p * rows * mt], want, 1e-12) << "T(" << q << ", " << p << ")";
            }
        }
    }
}

// Masses hanging off random nodes (tied, coupled, held or free in any mix), each node's rotations
// carrying the point masses' own diagonal m (|d|^2 - d_c^2), as a BEAMX rigid zone puts them: what
// the links record is their rigid-link matrix less the diagonal the transformed element carries,
// summed by the freedom each equation belongs to. The rigid link is built from the dense
// constraint of the transformed element: each mass moves as its node's translation plus the
// node's rotation x its offset, through T.
TEST(RigidOffsets, RandomHangingMassesRecordTheirLinkLessWhatTheDiagonalCarries) {
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        Nodes nodes(8);
        int equation = 0;
        for (int n = 1; n <= 8; ++n) {
            nodes.x[n - 1] = value(rng), nodes.y[n - 1] = value(rng), nodes.z[n - 1] = value(rng);
            for (int f = 1; f <= 6; ++f) {
                switch (n <= 4 ? pick(0, 2) : pick(0, 4)) {
                case 0: nodes.id(n, f) = 0; break;
                case 3: nodes.id(n, f) = -pick(2, 4); break;
                case 4: nodes.id(n, f) = coupled(pick(1, 4)); break;
                default: nodes.id(n, f) = ++equation;
                }
            }
        }
        const std::vector<int> element_nodes{pick(5, 8), pick(1, 8)};
        if (element_nodes[0] == element_nodes[1]) continue;
        std::vector<Vec3> hang(2);
        for (Vec3& d : hang)
            if (pick(0, 3) > 0) d = {value(rng), value(rng), value(rng)};

        const int nd0 = 12, cap = 24;
        ElementStore e(nd0, cap, 0, 0);
        fill_own_freedoms(e, nodes, element_nodes, 6);
        std::array<double, 2> m{value(rng) + 3, value(rng) + 3};
        for (int k = 0; k < 2; ++k) {
            const Vec3& d = hang[std::size_t(k)];
            for (int f = 0; f < 3; ++f) {
                e.masses[6 * k + f] = m[std::size_t(k)];
                e.masses[6 * k + 3 + f] = m[std::size_t(k)] * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - d[f] * d[f]);
            }
        }
        const ElementStore before = e;
        ElementArrays view = e.view();
        LinkedMassTerms linked;
        view.linked = &linked;
        view.hanging = hang;
        apply_rigid_offsets(view, element_nodes, 6, nodes.view());
        const int nd = view.freedoms;

        // T (nd0 x nd): each appended pair follows the tied translation before it in element order.
        std::vector<double> t(std::size_t(nd0 * nd));
        for (int p = 0; p < nd0; ++p) t[std::size_t(p + p * nd0)] = 1.0;
        int appended = nd0;
        for (int k = 0; k < 2; ++k)
            for (int f = 1; f <= 3; ++f) {
                const int lm = before.location[6 * k + f - 1];
                if (!(lm < 0 && -lm <= coupled_node_offset)) continue;
                const Vec3 slave = nodes.view().position(element_nodes[std::size_t(k)]);
                const Vec3 master = nodes.view().position(-lm);
                const Vec3 d{slave[0] - master[0], slave[1] - master[1], slave[2] - master[2]};
                for (int p = appended; p < appended + 2; ++p) {
                    Vec3 axis{};
                    axis[std::size_t(e.codes[p] - 8 * -lm - 4)] = 1.0;
                    t[std::size_t(6 * k + f - 1 + p * nd0)] = cross_product(axis, d)[std::size_t(f - 1)];
                }
                appended += 2;
            }
        ASSERT_EQ(appended, nd);

        // By DOF code: the link's m r r' less the carried diagonal, over freedoms with equations.
        std::map<std::pair<int, int>, double> want;
        for (int k = 0; k < 2; ++k)
            for (int f = 0; f < 3; ++f) {
                std::vector<double> own(nd0, 0.0), row(std::size_t(nd), 0.0);
                own[std::size_t(6 * k + f)] = 1.0;
                for (int r = 0; r < 3; ++r) {
                    Vec3 axis{};
                    axis[std::size_t(r)] = 1.0;
                    own[std::size_t(6 * k + 3 + r)] = cross_product(axis, hang[std::size_t(k)])[std::size_t(f)];
                }
                for (int p = 0; p < nd; ++p)
                    for (int i = 0; i < nd0; ++i) row[std::size_t(p)] += own[std::size_t(i)] * t[std::size_t(i + p * nd0)];
                for (int p = 0; p < nd; ++p)
                    for (int q = 0; q < nd; ++q)
                        if (e.location[p] > 0 && e.location[q] > 0 && e.codes[p] <= e.codes[q])
                            want[{e.codes[p], e.codes[q]}] += m[std::size_t(k)] * row[std::size_t(p)] * row[std::size_t(q)];
            }
        for (int p = 0; p < nd; ++p)
            if (e.location[p] > 0) want[{e.codes[p], e.codes[p]}] -= e.masses[p];

        const auto got = [&](int a, int b) {
            if (key_node(a) != key_node(b)) {
                const auto it = linked.across_nodes().find({std::min(a, b), std::max(a, b)});
                return it == linked.across_nodes().end() ? 0.0 : it->second;
            }
            const auto it = linked.within_nodes().find(key_node(a));
            return it == linked.within_nodes().end() ? 0.0 : it->second[key_freedom(a) - 1][key_freedom(b) - 1];
        };
        for (const auto& [pair, v] : want) EXPECT_NEAR(got(pair.first, pair.second), v, 1e-12) << pair.first << ", " << pair.second;
        for (const auto& [pair, v] : linked.across_nodes()) EXPECT_TRUE(want.contains(pair)) << pair.first << ", " << pair.second;
        for (const auto& [node, block] : linked.within_nodes())
            for (int a = 1; a <= 6; ++a)
                for (int b = a; b <= 6; ++b)
                    if (block[a - 1][b - 1] != 0) {
                        EXPECT_TRUE(want.contains({8 * node + a, 8 * node + b})) << node;
                    }
    }
}

TEST(PlaneConstraints, DirectionByDirectionPositionsTieAndCouple) {
    // Quadrilateral 1-2-3-4 with freedoms Y of the four nodes, then Z (positions 0-3, 4-7). Node 3
    // is tied to master 5, node 2's Y is coupled to node 6's.
    Nodes nodes(6);
    nodes.x = {0, 0, 7, 0, 3, 0};  // X of node 3 and its master differ: only a membrane sees it
    nodes.y = {0, 1, 1, 0, 4, 0};
    nodes.z = {0, 0, 1, 1, 6, 0};
    for (int n = 1; n <= 6; ++n)
        for (int f = 1; f <= 6; ++f) nodes.id(n, f) = 10 * n + f;
    nodes.id(3, 2) = nodes.id(3, 3) = -5;
    nodes.id(2, 2) = coupled(6);
    const std::vector<int> element_nodes{1, 2, 3, 4};

    for (const bool ignore_x : {true, false}) {
        SCOPED_TRACE(ignore_x ? "plane element" : "membrane");
        ElementStore e(8, 36, 4, 0);
        for (int p = 0; p < 8; ++p) {
            const int n = element_nodes[p % 4];
            const int f = 2 + p / 4;
            e.location[p] = nodes.id(n, f);
            e.codes[p] = dof_code(n, f);
            e.masses[p] = 1.0 + p;
            e.loads[3 * 36 + p] = 100.0 + p;  // set D
            for (int q = 0; q < 4; ++q) e.recovery[q + 4 * p] = 10.0 * q + p;
            for (int i = 0; i <= p; ++i) e.stiffness[i + p * (p + 1) / 2] = 1.0 + i + 0.1 * p;
        }
        ElementArrays view = e.view();
        LinkedMassTerms linked;
        view.linked = &linked;
        expand_plane_constraints(view, element_nodes, 2, ignore_x, nodes.view());

        ASSERT_EQ(view.freedoms, 12);
        EXPECT_EQ(e.location[1], nodes.id(6, 2));
        EXPECT_EQ(e.codes[1], dof_code(6, 2));
        EXPECT_EQ(e.location[2], 52);
        EXPECT_EQ(e.location[6], 53);
        const std::vector<int> appended_codes(e.codes.begin() + 8, e.codes.begin() + 12);
        EXPECT_EQ(appended_codes, (std::vector<int>{dof_code(5, 4), dof_code(5, 6), dof_code(5, 5), dof_code(5, 4)}));
        const std::vector<int> appended_location(e.location.begin() + 8, e.location.begin() + 12);
        EXPECT_EQ(appended_location, (std::vector<int>{54, 56, 55, 54}));

        // Y of node 3 (position 2): rotation 4 with Z(5) - Z(3), rotation 6 with X(3) - X(5).
        // Z of node 3 (position 6): rotation 5 with X(5) - X(3), rotation 4 with Y(3) - Y(5).
        const double dx = ignore_x ? 0.0 : 4.0;
        const double c[4] = {5.0, dx, -dx, -3.0};
        const int from[4] = {2, 2, 6, 6};
        for (int a = 0; a < 4; ++a) {
            const int j = from[a];
            EXPECT_DOUBLE_EQ(e.masses[8 + a], c[a] * c[a] * e.masses[j]) << a;
            EXPECT_DOUBLE_EQ(e.loads[3 * 36 + 8 + a], c[a] * e.loads[3 * 36 + j]) << a;
            for (int q = 0; q < 4; ++q) EXPECT_DOUBLE_EQ(e.recovery[q + 4 * (8 + a)], c[a] * e.recovery[q + 4 * j]);
            EXPECT_DOUBLE_EQ(e.k(0, 8 + a), c[a] * e.k(0, j)) << a;
        }
        // The masses of node 3 reach master 5 with the same levers: Y (3) couples to XX by
        // -dZ = 5 and to ZZ by dX, Z (7) to XX by dY = -3 and to YY by -dX; the diagonal keeps
        // the rest.
        ASSERT_EQ(linked.within_nodes().size(), 1u);
        EXPECT_TRUE(linked.across_nodes().empty());
        const auto& m = linked.within_nodes().at(5);
        EXPECT_DOUBLE_EQ(m[1][1], 0.0);
        EXPECT_DOUBLE_EQ(m[3][3], 0.0);
        EXPECT_DOUBLE_EQ(m[1][3], 3.0 * 5.0);
        EXPECT_DOUBLE_EQ(m[1][5], 3.0 * dx);
        EXPECT_DOUBLE_EQ(m[2][3], 7.0 * -3.0);
        EXPECT_DOUBLE_EQ(m[2][4], 7.0 * -dx);
        EXPECT_DOUBLE_EQ(m[3][5], 3.0 * 5.0 * dx);
        // The second pair also carries the first pair's cross terms: K(8, 10) = c1 of Z times K(8, 6).
        EXPECT_DOUBLE_EQ(e.k(8, 10), c[2] * e.k(8, 6));
        EXPECT_DOUBLE_EQ(e.k(8, 6), c[0] * e.k(2, 6));
    }
}

}  // namespace
}  // namespace klt

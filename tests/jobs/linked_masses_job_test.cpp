// Masses carried to a master through rigid links: the mass diagonal keeps m on the translations and
// m c^2 on the rotations, and SOLVE warns where the couplings it drops matter. Each job is held
// against a dense reference of its own matrices: the stiffness of its element records and its mass
// diagonal, then the same with the rigid link's off-diagonal terms put back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "job/fields.hpp"
#include "platform/record_file.hpp"
#include "solver/dense_pencil.hpp"
#include "solver/eigen_module.hpp"
#include "solver/nodal_loads.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/work_files.hpp"

namespace klt {
namespace {

using testing::Dense;

// A mass m along translation f (1..3) of a node tied to a master, as the deck puts it there.
struct PointMass {
    int node, f;
    double m;
};

struct JobMatrices {
    ModuleStatusBlock status;
    NodeTables nodes;
    Dense k{0};
    Dense m{0};  // the job's mass diagonal
};

JobMatrices job_matrices(const std::filesystem::path& dir) {
    test::JobPencil pencil = test::job_pencil(dir);
    JobMatrices j{pencil.status, {}, std::move(pencil.k), Dense(pencil.status.equation_count)};
    RecordFile control = RecordFile::open_sequential(dir / "job.008", 8, FileStatus::old_file);
    read_module_status_block(control);
    j.nodes = NodeTables::read(control, j.status.node_count, j.status.equation_count);
    for (int e = 0; e < j.status.equation_count; ++e) j.m(e, e) = pencil.m[std::size_t(e)];
    return j;
}

// The job's mass with the rigid link's off-diagonal terms added: a mass along f at lever d from
// its master moves with u_f + (theta x d)_f, so its row over the master's freedoms has 1 on f and
// (e_r x d)_f on rotation r; only the terms between two of the master's equations are missing.
Dense linked_masses(const JobMatrices& j, const std::vector<PointMass>& masses) {
    Dense m = j.m;
    for (const PointMass& p : masses) {
        const int master = -j.nodes.equation(p.node, p.f);
        EXPECT_TRUE(master >= 1 && master <= j.nodes.node_count) << "node " << p.node << " is not tied";
        if (master < 1 || master > j.nodes.node_count) continue;
        const int n = p.node - 1, l = master - 1;
        const double d[3] = {j.nodes.x[n] - j.nodes.x[l], j.nodes.y[n] - j.nodes.y[l], j.nodes.z[n] - j.nodes.z[l]};
        double c[6] = {};
        c[p.f - 1] = 1;
        for (int r = 0; r < 3; ++r) {
            const double e[3] = {double(r == 0), double(r == 1), double(r == 2)};
            const double cross[3] = {e[1] * d[2] - e[2] * d[1], e[2] * d[0] - e[0] * d[2], e[0] * d[1] - e[1] * d[0]};
            c[3 + r] = cross[p.f - 1];
        }
        for (int a = 1; a <= 6; ++a)
            for (int b = 1; b <= 6; ++b) {
                const int ea = j.nodes.equation(master, a), eb = j.nodes.equation(master, b);
                if (a != b && ea > 0 && eb > 0) m(ea - 1, eb - 1) += p.m * c[a - 1] * c[b - 1];
            }
    }
    return m;
}

// omega^2 of K x = omega^2 M x, ascending, M possibly singular: K = L L', then the eigenvalues mu
// of L^-1 M L^-T are 1 / omega^2 (mu = 0: no mass in that shape).
std::vector<double> dense_eigenvalues(const Dense& k, const Dense& m) {
    const int n = k.n;
    Dense l(n);
    for (int c = 0; c < n; ++c)
        for (int i = c; i < n; ++i) {
            double s = k(i, c);
            for (int t = 0; t < c; ++t) s -= l(i, t) * l(c, t);
            l(i, c) = i == c ? std::sqrt(s) : s / l(c, c);
        }
    // W = L^-1 M, then A = W L^-T (rows of W solved against L).
    Dense w(n), a(n);
    for (int col = 0; col < n; ++col)
        for (int i = 0; i < n; ++i) {
            double v = m(i, col);
            for (int t = 0; t < i; ++t) v -= l(i, t) * w(t, col);
            w(i, col) = v / l(i, i);
        }
    for (int row = 0; row < n; ++row)
        for (int i = 0; i < n; ++i) {
            double v = w(row, i);
            for (int t = 0; t < i; ++t) v -= l(i, t) * a(row, t);
            a(row, i) = v / l(i, i);
        }
    std::vector<double> omega2;
    const std::vector<double> mu = testing::symmetric_eigenvalues(std::move(a));
    const double largest = mu.empty() ? 0.0 : *std::max_element(mu.begin(), mu.end());
    for (double v : mu)
        if (v > 1e-12 * largest) omega2.push_back(1 / v);
    std::sort(omega2.begin(), omega2.end());
    return omega2;
}

// A floor 8 x 4 on four BEAM columns 0.4 x 0.4 of 4, fixed at both ends, their tops tied along X,
// Y and about Z to master 5 at (mx, my, 4), tops 6 to 9; or to the top of the first column, 5
// itself, tops 6 to 8 tied. The columns' own mass, 5 a unit length, puts 10 on each translation of
// each top: no mass cards.
std::string floor_deck(double mx, double my, bool master_on_a_column = false) {
    const double corners[4][2] = {{0, 0}, {8, 0}, {8, 4}, {0, 4}};
    const int first_top = master_on_a_column ? 5 : 6;
    std::ostringstream d;
    d << "INPUT\nSolaio su quattro pilastri\n" << first_top + 3 << " 1 0 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) d << c + 1 << " 1 1 1 1 1 1 " << corners[c][0] << ' ' << corners[c][1] << " 0 0 0\n";
    if (!master_on_a_column) d << "5 0 0 1 1 1 0 " << mx << ' ' << my << " 4 0 0\n";
    for (int c = 0; c < 4; ++c) {
        const std::string tie = first_top + c == 5 ? "0" : "5";
        d << first_top + c << ' ' << tie << ' ' << tie << " 1 1 1 " << tie << ' ' << corners[c][0] << ' '
          << corners[c][1] << " 4 0 0\n";
    }
    d << "BEAM\n2 4 1 0 1 0\n1 3e7 0.2 0 0 -5\n1 1 0.4 0.4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    for (int c = 0; c < 4; ++c) d << c + 1 << ' ' << c + 1 << ' ' << first_top + c << " -1\n";
    d << "SOLVE\n0 0 0 0 0 0 0 0\nEIGEN\n3 0 0 0 0 1e-10\nSTRES\n0\nEND\n";
    return d.str();
}

std::vector<PointMass> floor_masses(bool master_on_a_column = false) {
    std::vector<PointMass> p;
    for (int node = 6; node <= (master_on_a_column ? 8 : 9); ++node)
        for (int f = 1; f <= 2; ++f) p.push_back({node, f, 10});
    return p;
}

// Master 3 at the origin on springs of 1000 along Z and 9000 about X and Y; nodes 1 (3, 3) and
// 2 (-3, -3) tied to it in Z, XX and YY, each with 10 along Z.
const char* const product_deck = R"(INPUT
Masse con prodotto d'inerzia
3 1 0 0 1 0 0 0
1 1 1 3 3 3 1 3 3 0 0 0
2 1 1 3 3 3 1 -3 -3 0 0 0
3 1 1 0 0 0 1 0 0 0 0 0
BOUND
7 3 0
0 0 0 0 0 0 0 0
3 -3 0 0 0 1 0 0 0 0 1000
3 -1 0 0 0 0 1 0 0 0 9000
3 -2 0 0 0 0 1 0 0 0 9000
SOLVE
1 0 0 0 10 0 0 0
2 0 0 0 10 0 0 0
0 0 0 0 0 0 0 0
EIGEN
2 0 0 0 0 1e-10
STRES
0
END
)";

// Master 2 at the origin, X held and ZZ on a spring of 900; node 1 at (0, 3) tied to it in X
// with 10 along X.
const char* const held_deck = R"(INPUT
Master con traslazione vincolata
2 1 0 0 1 0 0 0
1 2 1 1 1 1 1 0 3 0 0 0
2 1 1 1 1 1 0 0 0 0 0 0
BOUND
7 1 0
0 0 0 0 0 0 0 0
2 -3 0 0 0 0 1 0 0 0 900
SOLVE
1 0 10 0 0 0 0 0
0 0 0 0 0 0 0 0
EIGEN
1 0 0 0 0 1e-10
STRES
0
END
)";

// A PLANE membrane 2 x 2, 0.5 thick, density 3, at Z 4: 1.5 on each translation of its corners
// 1 to 4, which are tied along X and Y to master 5 at (mx, my, 4); the master stands on springs of
// 100 along X and Y and 900 about Z.
std::string membrane_deck(double mx, double my) {
    return "INPUT\nMembrana su master\n5 2 0 0 1 0 0 0\n"
           "1 5 5 1 1 1 1 0 0 4 0 0\n2 5 5 1 1 1 1 2 0 4 0 0\n3 5 5 1 1 1 1 2 2 4 0 0\n4 5 5 1 1 1 1 0 2 4 0 0\n"
           "5 0 0 1 1 1 0 " +
           std::to_string(mx) + ' ' + std::to_string(my) +
           " 4 0 0\n"
           "PLANE\n3 1 1 1 0 0 0\n1 1 0 3 0\n0 1000 0 0 0.25\n0\n"
           "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
           "1 1 2 3 4 1 0 0 1 0.5\n"
           "BOUND\n7 3 0\n0 0 0 0 0 0 0 0\n5 -1 0 0 0 1 0 0 0 0 100\n5 -2 0 0 0 1 0 0 0 0 100\n"
           "5 -3 0 0 0 0 1 0 0 0 900\n"
           "SOLVE\n0 0 0 0 0 0 0 0\nEIGEN\n3 0 0 0 0 1e-10\nSTRES\n0\nEND\n";
}

std::vector<PointMass> membrane_masses() {
    std::vector<PointMass> p;
    for (int node = 1; node <= 4; ++node)
        for (int f = 1; f <= 2; ++f) p.push_back({node, f, 1.5});
    return p;
}

double hertz(double omega2) { return std::sqrt(omega2) / (2 * std::numbers::pi); }

TEST(LinkedMassesJob, TheWarningFallsWhereTheDroppedCouplingsChangeTheFrequencies) {
    struct Case {
        const char* what;
        std::string deck;
        std::vector<PointMass> masses;
        int master;
        std::vector<double> job_omega2;   // what the diagonal gives, as the job reports it
        std::vector<double> link_omega2;  // the rigid link
        std::vector<std::string> lines;   // after the master's line; none: no warning
    };
    const double sway = 1166.41;  // the floor's sway and twist, 5.436 Hz, wherever its master is
    const Case cases[] = {
        {"floor, master at a corner", floor_deck(0, 0), floor_masses(), 5, {355.596}, {sway},
         {"              Baricentro a dX= 4.0000D+00  dY= 2.0000D+00  dZ= 0.0000D+00",
          "              Porre il Nodo Master nel Baricentro delle Masse Collegate"}},
        {"floor, master at the centre", floor_deck(4, 2), floor_masses(), 5, {sway, sway}, {sway, sway}, {}},
        // The master's own column mass is part of the floor's: the centre is still (4, 2).
        {"floor, master on the first column", floor_deck(0, 0, true), floor_masses(true), 5, {355.596}, {sway},
         {"              Baricentro a dX= 4.0000D+00  dY= 2.0000D+00  dZ= 0.0000D+00"}},
        // The first moments cancel, but -sum m x y = -180 couples XX and YY: 25 with
        // theta_x = -theta_y.
        {"products of inertia", product_deck, {{1, 3, 10}, {2, 3, 10}}, 3, {50, 50}, {25, 50},
         {"              Prodotti d'Inerzia  XX-YY=-1.8000D+02"}},
        // The master's X is no equation: 900 / (10 * 3^2) is exact.
        {"the master's translation held", held_deck, {{1, 1, 10}}, 2, {10}, {10}, {}},
        // With the master at a corner, K = diag(100, 100, 900) over M = [[6, 0, -6], [0, 6, 6],
        // [-6, 6, 24]]: 100/6 and the roots of 72 w^2 - 7800 w + 90000; the diagonal gives 900/24.
        {"membrane, master at a corner", membrane_deck(0, 0), membrane_masses(), 5, {100.0 / 6, 100.0 / 6, 37.5},
         {(325.0 / 3 - std::sqrt(325.0 * 325 / 9 - 5000)) / 2, 100.0 / 6,
          (325.0 / 3 + std::sqrt(325.0 * 325 / 9 - 5000)) / 2},
         {"              Baricentro a dX= 1.0000D+00  dY= 1.0000D+00  dZ= 0.0000D+00"}},
        {"membrane, master at the centre", membrane_deck(1, 1), membrane_masses(), 5, {100.0 / 6, 100.0 / 6, 75},
         {100.0 / 6, 100.0 / 6, 75}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::DeckJob job(c.deck);
        ASSERT_EQ(job.run.status, 0) << job.report;
        const JobMatrices matrices = job_matrices(job.dir.path());
        RecordFile results = RecordFile::open_sequential(job.dir / "job.009", 9, FileStatus::old_file);
        results.skip_records(matrices.status.block_count);
        const StoredModes modes = read_stored_modes(results, int(c.job_omega2.size()));

        const std::vector<double> diagonal = dense_eigenvalues(matrices.k, matrices.m);
        const std::vector<double> linked = dense_eigenvalues(matrices.k, linked_masses(matrices, c.masses));
        ASSERT_GE(modes.mu.size(), c.job_omega2.size());
        ASSERT_GE(diagonal.size(), c.job_omega2.size());
        ASSERT_GE(linked.size(), c.link_omega2.size());
        for (std::size_t i = 0; i < c.job_omega2.size(); ++i) {
            EXPECT_NEAR(1 / modes.mu[i] / diagonal[i], 1, 1e-8) << "the reference is the job's own, mode " << i + 1;
            EXPECT_NEAR(diagonal[i] / c.job_omega2[i], 1, 1e-5) << "mode " << i + 1;
        }
        for (std::size_t i = 0; i < c.link_omega2.size(); ++i)
            EXPECT_NEAR(linked[i] / c.link_omega2[i], 1, 1e-5) << "rigid link, mode " << i + 1;

        const bool dropped = std::abs(linked[0] / diagonal[0] - 1) > 1e-6;
        const std::string heading = "ATTENZIONE! - Masse Eccentriche sul Nodo Master" + field_i(c.master, 6);
        const auto lines = test::report_lines(job.report);
        const auto at = std::ranges::find(lines, heading);
        EXPECT_EQ(at != lines.end(), dropped) << job.report;
        EXPECT_EQ(!c.lines.empty(), dropped);
        if (at == lines.end()) continue;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(at[std::ptrdiff_t(i) + 1], c.lines[i]);
    }
    EXPECT_NEAR(hertz(355.596), 3.001, 5e-4);
    EXPECT_NEAR(hertz(sway), 5.436, 5e-4);
}

// Products of inertia about all three pairs of a master's rotations, its translations held: two
// masses of 10 each along Z at (3, 1, 0), along Y at (2, 0, 1) and along X at (0, 1, 2), and their
// mirror images, so that the first moments cancel. The three terms, -2 m of the two levers each,
// take two lines, within the report's 80 columns.
TEST(LinkedMassesJob, ThreeProductsOfInertiaStayWithinTheReportWidth) {
    const test::DeckJob job(R"(INPUT
Tre prodotti d'inerzia
7 1 0 0 1 0 0 0
1 1 1 7 1 1 1 3 1 0 0 0
2 1 1 7 1 1 1 -3 -1 0 0 0
3 1 7 1 1 1 1 2 0 1 0 0
4 1 7 1 1 1 1 -2 0 -1 0 0
5 7 1 1 1 1 1 0 1 2 0 0
6 7 1 1 1 1 1 0 -1 -2 0 0
7 1 1 1 0 0 0 0 0 0 0 0
BOUND
7 3 0
0 0 0 0 0 0 0 0
7 -1 0 0 0 0 1 0 0 0 1000
7 -2 0 0 0 0 1 0 0 0 1000
7 -3 0 0 0 0 1 0 0 0 1000
SOLVE
1 0 0 0 10 0 0 0
2 0 0 0 10 0 0 0
3 0 0 10 0 0 0 0
4 0 0 10 0 0 0 0
5 0 10 0 0 0 0 0
6 0 10 0 0 0 0 0
0 0 0 0 0 0 0 0
EIGEN
3 0 0 0 0 1e-10
STRES
0
END
)");
    ASSERT_EQ(job.run.status, 0) << job.report;
    const auto lines = test::report_lines(job.report);
    const auto at = std::ranges::find(lines, "ATTENZIONE! - Masse Eccentriche sul Nodo Master     7");
    ASSERT_NE(at, lines.end()) << job.report;
    EXPECT_EQ(at[1], "              Prodotti d'Inerzia  XX-YY=-6.0000D+01  XX-ZZ=-4.0000D+01");
    EXPECT_EQ(at[2], "                                  YY-ZZ=-4.0000D+01");
    EXPECT_THAT(at[3], ::testing::Not(::testing::HasSubstr("Porre il Nodo Master"))) << "the centre is at the master";
}

}  // namespace
}  // namespace klt

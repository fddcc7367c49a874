// Masses carried to a master through rigid links: the mass diagonal keeps m on the translations and
// m c^2 on the rotations, and SOLVE warns where the couplings it drops matter. Each job is held
// against a dense reference of its own matrices: the stiffness of its element records and its mass
// diagonal, then the same with the rigid link's off-diagonal terms put back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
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

// A mass m along translation f (1..3) of a node, as the deck puts it there: at the node, or
// hanging at `hang` from it (the end of a rigid zone).
struct PointMass {
    int node, f;
    double m;
    std::array<double, 3> hang{};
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

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The motion of a point mass over the job's equations (0-based), each with its coefficient: its
// node's translation f plus (rotation x hang)_f, a tied node's translation being its master's
// plus the master's rotation x lever, a tied or coupled freedom the other node's.
std::vector<std::pair<int, double>> link_row(const NodeTables& nodes, const PointMass& p) {
    std::vector<std::pair<int, double>> row;
    const auto position = [&](int n) {
        return std::array<double, 3>{nodes.x[std::size_t(n - 1)], nodes.y[std::size_t(n - 1)], nodes.z[std::size_t(n - 1)]};
    };
    const auto other = [](int id) { return -id > 1000000000 ? -id - 1000000000 : -id; };
    const auto equation = [&](int n, int g) {
        const int id = nodes.equation(n, g);
        return id >= 0 ? id : nodes.equation(other(id), g);
    };
    const auto add = [&](int e, double c) {
        if (e > 0 && c != 0) row.push_back({e - 1, c});
    };
    add(equation(p.node, p.f), 1);
    if (const int id = nodes.equation(p.node, p.f); id < 0 && -id <= 1000000000) {
        const auto a = position(p.node), b = position(-id);
        const std::array<double, 3> lever{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        for (int r = 0; r < 3; ++r) {
            std::array<double, 3> axis{};
            axis[std::size_t(r)] = 1;
            add(nodes.equation(-id, 4 + r), cross(axis, lever)[std::size_t(p.f - 1)]);
        }
    }
    for (int r = 0; r < 3; ++r) {
        std::array<double, 3> axis{};
        axis[std::size_t(r)] = 1;
        add(equation(p.node, 4 + r), cross(axis, p.hang)[std::size_t(p.f - 1)]);
    }
    return row;
}

// The job's mass with the rigid link's off-diagonal terms added: the diagonal already holds the
// link's own (m on the translation, m c^2 on each rotation its lever or hang reaches), and only
// the terms between two equations are missing.
Dense linked_masses(const JobMatrices& j, const std::vector<PointMass>& masses) {
    Dense m = j.m;
    for (const PointMass& p : masses) {
        const auto row = link_row(j.nodes, p);
        for (const auto& [a, ca] : row)
            for (const auto& [b, cb] : row)
                if (a != b) m(a, b) += p.m * ca * cb;
    }
    return m;
}

// eps of the equations of `node`: the largest |eigenvalue - 1| of D^-1/2 M D^-1/2 over those whose
// diagonal is positive.
double node_epsilon(const JobMatrices& j, const Dense& linked, int node) {
    std::vector<int> eqs;
    for (int f = 1; f <= 6; ++f)
        if (const int e = j.nodes.equation(node, f); e > 0 && j.m(e - 1, e - 1) > 0) eqs.push_back(e - 1);
    const int n = int(eqs.size());
    Dense a(n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a(r, c) = linked(eqs[std::size_t(r)], eqs[std::size_t(c)]) /
                      std::sqrt(j.m(eqs[std::size_t(r)], eqs[std::size_t(r)]) * j.m(eqs[std::size_t(c)], eqs[std::size_t(c)]));
    double eps = 0;
    for (double v : testing::symmetric_eigenvalues(std::move(a))) eps = std::max(eps, std::abs(v - 1));
    return eps;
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

// One storey 6 x 6 on four columns 0.3 x 0.3 of 3, fixed at both ends (E 3e7), corners 5 to 8 tied
// along X, Y and about Z to master 9 at (mx, my, 3), each corner carrying `m[c]` along X and Y.
std::string storey_deck(double mx, double my, const std::array<double, 4>& m) {
    const double corners[4][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    std::ostringstream d;
    d.precision(17);
    d << "INPUT\nUn piano su quattro pilastri\n9 1 0 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) d << c + 1 << " 1 1 1 1 1 1 " << corners[c][0] << ' ' << corners[c][1] << " 0 0 0\n";
    for (int c = 0; c < 4; ++c) d << c + 5 << " 9 9 1 1 1 9 " << corners[c][0] << ' ' << corners[c][1] << " 3 0 0\n";
    d << "9 0 0 1 1 1 0 " << mx << ' ' << my << " 3 0 0\n";
    d << "BEAM\n2 4 1 0 1 0\n1 3e7 0.2 0 0 0\n1 0 0.09 0 0 0 6.75e-4 6.75e-4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    for (int c = 0; c < 4; ++c) d << c + 1 << ' ' << c + 1 << ' ' << c + 5 << " -1\n";
    d << "SOLVE\n";
    for (int c = 0; c < 4; ++c) d << c + 5 << " 0 " << m[std::size_t(c)] << ' ' << m[std::size_t(c)] << " 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n3 0 0 0 0 1e-10\nSTRES\n0\nEND\n";
    return d.str();
}

std::vector<PointMass> storey_masses(const std::array<double, 4>& m) {
    std::vector<PointMass> p;
    for (int c = 0; c < 4; ++c)
        for (int f = 1; f <= 2; ++f) p.push_back({c + 5, f, m[std::size_t(c)]});
    return p;
}

// A mat 6 x 4 x 1 of 48 SOLID bricks 1 x 1 x 0.5, density 2.5, every node tied along X, Y and Z
// to master 107, with a machine of 10 (node 106, also tied) and springs of 1000 along X, Y and Z
// at the four bottom corners. Nodes 1 to 105 run along X, then Y, then up.
constexpr int mat_nx = 6, mat_ny = 4, mat_nz = 2;
int mat_node(int i, int j, int k) { return (k * (mat_ny + 1) + j) * (mat_nx + 1) + i + 1; }

std::string mat_deck(const std::array<double, 3>& master, const std::array<double, 3>& machine) {
    std::ostringstream d;
    d.precision(17);
    d << "INPUT\nPlatea di 48 brick su molle d'angolo\n107 3 0 0 1 0 0 0\n";
    for (int k = 0; k <= mat_nz; ++k)
        for (int j = 0; j <= mat_ny; ++j)
            for (int i = 0; i <= mat_nx; ++i)
                d << mat_node(i, j, k) << " 107 107 107 1 1 1 " << i << ' ' << j << ' ' << 0.5 * k << " 0 0\n";
    d << "106 107 107 107 1 1 1 " << machine[0] << ' ' << machine[1] << ' ' << machine[2] << " 0 0\n";
    d << "107 0 0 0 0 0 0 " << master[0] << ' ' << master[1] << ' ' << master[2] << " 0 0\n";
    d << "SOLID\n5 48 1 1 0 0\n1 1 0 2.5 0 0 0 0\n0 3e7 0 0 0.2 0 0\n0 0 0 0 0 0\n";
    for (int r = 0; r < 5; ++r) d << "0 0 0 0 0 0 0 0\n";
    int e = 0;
    for (int k = 0; k < mat_nz; ++k)
        for (int j = 0; j < mat_ny; ++j)
            for (int i = 0; i < mat_nx; ++i) {
                const int base[4] = {mat_node(i, j, k), mat_node(i + 1, j, k), mat_node(i + 1, j + 1, k), mat_node(i, j + 1, k)};
                d << ++e;
                for (int n : base) d << ' ' << n;
                for (int n : base) d << ' ' << n + (mat_nx + 1) * (mat_ny + 1);
                d << " 1 0 0\n";
            }
    d << "BOUND\n7 12 0\n0 0 0 0 0 0 0 0\n";
    for (int corner : {mat_node(0, 0, 0), mat_node(mat_nx, 0, 0), mat_node(mat_nx, mat_ny, 0), mat_node(0, mat_ny, 0)})
        for (int dir : {-1, -2, -3}) d << corner << ' ' << dir << " 0 0 0 1 0 0 0 0 1000\n";
    d << "SOLVE\n106 0 10 10 10 0 0 0\n0 0 0 0 0 0 0 0\nEIGEN\n6 0 0 0 0 1e-10\nSTRES\n0\nEND\n";
    return d.str();
}

// An eighth of each brick's 1.25 at each of its corners, and the machine.
std::vector<PointMass> mat_masses() {
    std::vector<PointMass> p;
    for (int k = 0; k <= mat_nz; ++k)
        for (int j = 0; j <= mat_ny; ++j)
            for (int i = 0; i <= mat_nx; ++i) {
                const auto inner = [](int at, int last) { return at == 0 || at == last ? 1 : 2; };
                const double m = 1.25 / 8 * inner(i, mat_nx) * inner(j, mat_ny) * inner(k, mat_nz);
                for (int f = 1; f <= 3; ++f) p.push_back({mat_node(i, j, k), f, m});
            }
    for (int f = 1; f <= 3; ++f) p.push_back({106, f, 10});
    return p;
}

// The product of inertia between rotations a + 1 and b + 1 (0-based axes a < b) of the mat's and
// the machine's masses about `at`: -sum m d_a d_b, the mat's as its whole 60 at its centroid (its
// own masses are symmetric about it).
double mat_product(int a, int b, const std::array<double, 3>& machine, const std::array<double, 3>& at) {
    const std::array<double, 3> centroid{3, 2, 0.5};
    const auto a_ = std::size_t(a), b_ = std::size_t(b);
    return -(60 * (centroid[a_] - at[a_]) * (centroid[b_] - at[b_]) + 10 * (machine[a_] - at[a_]) * (machine[b_] - at[b_]));
}

// The centre of the mat's and the machine's masses.
std::array<double, 3> mat_centre(const std::array<double, 3>& machine) {
    return {(60 * 3 + 10 * machine[0]) / 70, (60 * 2 + 10 * machine[1]) / 70, (60 * 0.5 + 10 * machine[2]) / 70};
}

// Two BEAMX members in an L, 0.3 x 0.6, density 2.5, K -3: 1-2 along X (node 1 fixed), 2-3 along Y
// (node 3 pinned), with rigid zones across both lateral axes at both ends (offsets along local 1, 2
// and 3 = axis 1 x Z). Or its twin: plain members between the ends of those zones, the zones' far
// nodes tied to nodes 2 and 3.
const char* const beamx_l_deck = R"(INPUT
L di due BEAMX con zone rigide
3 1 0 0 1 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 0 0 0 0 0 0 6 0 0 0 0
3 1 1 1 0 0 0 6 5 0 0 0
BEAMX
2 2 1 0 1 2 0 0 0 0
1 3e7 0.2 0 0 2.5
1 1 0.3 0.6 0 0 0 0
1 0.4 -0.5 0.3 -0.3 -0.5 0.3 0
2 0.3 -0.5 -0.3 -0.2 -0.2 0.25 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 -3 1 1 1 0 1 0 0 0 0
2 2 3 -3 1 1 1 0 2 0 0 0 0
SOLVE
0 0 0 0 0 0 0 0
EIGEN
9 0 0 0 0 1e-10
STRES
0
END
)";

const char* const beamx_l_twin_deck = R"(INPUT
L di due BEAMX: membrature semplici su nodi collegati
7 1 0 0 1 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 0 0 0 0 0 0 6 0 0 0 0
3 1 1 1 0 0 0 6 5 0 0 0
4 1 1 1 1 1 1 0.4 -0.3 -0.5 0 0
5 2 2 2 2 2 2 5.7 -0.3 -0.5 0 0
6 2 2 2 2 2 2 5.7 0.3 -0.5 0 0
7 3 3 3 3 3 3 6.25 4.8 -0.2 0 0
BEAMX
2 2 1 0 1 0 0 0 0 0
1 3e7 0.2 0 0 2.5
1 1 0.3 0.6 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 4 5 -3 1 1 1 0 0 0 0 0 0
2 6 7 -3 1 1 1 0 0 0 0 0 0
SOLVE
0 0 0 0 0 0 0 0
EIGEN
9 0 0 0 0 1e-10
STRES
0
END
)";

// The L with node 4 one above node 2, tied to it in all six freedoms and carrying 1 along X, Y
// and Z: node 2 is a master and a member end at once.
std::string beamx_l_master_deck() {
    std::string d = beamx_l_deck;
    d.replace(d.find("3 1 0 0 1 0 0 0\n"), 16, "4 1 0 0 1 0 0 0\n");
    d.insert(d.find("BEAMX\n"), "4 2 2 2 2 2 2 6 0 1 0 0\n");
    d.replace(d.find("SOLVE\n0 0 0"), 6, "SOLVE\n4 0 1 1 1 0 0 0\n");
    return d;
}

// The zone ends from the offsets in the members' axes (1-2: axes X, Z, -Y; 2-3: Y, Z, X), and half
// of rho A times each flexible length at each of its ends, along X, Y and Z.
struct BeamxEnds {
    std::array<double, 3> p1, p2, p3, p4;  // member 1 at I and J, member 2 at I and J
    double half1, half2;
};
BeamxEnds beamx_l_ends() {
    BeamxEnds e{{0.4, -0.3, -0.5}, {6 - 0.3, -0.3, -0.5}, {6 - 0.3, 0.3, -0.5}, {6 + 0.25, 5 - 0.2, -0.2}, 0, 0};
    const auto length = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    };
    e.half1 = 2.5 * 0.18 * length(e.p1, e.p2) / 2;
    e.half2 = 2.5 * 0.18 * length(e.p3, e.p4) / 2;
    return e;
}

std::vector<PointMass> beamx_l_masses(bool twin) {
    const BeamxEnds e = beamx_l_ends();
    std::vector<PointMass> p;
    const auto from = [](const std::array<double, 3>& at, double x, double y) {
        return std::array<double, 3>{at[0] - x, at[1] - y, at[2]};
    };
    for (int f = 1; f <= 3; ++f) {
        if (twin) {
            p.push_back({5, f, e.half1});
            p.push_back({6, f, e.half2});
            p.push_back({7, f, e.half2});
        } else {
            p.push_back({2, f, e.half1, from(e.p2, 6, 0)});
            p.push_back({2, f, e.half2, from(e.p3, 6, 0)});
            p.push_back({3, f, e.half2, from(e.p4, 6, 5)});
        }
    }
    return p;
}

// The report's bound line of a warned node, read back: lower and upper bounds in per cent (no
// upper: none).
struct PrintedBound {
    double lower = 0;
    std::optional<double> upper;
};
std::optional<PrintedBound> read_bound(const std::string& line) {
    const std::string head = "              Frequenze Esatte da";
    if (line.rfind(head, 0) != 0) return std::nullopt;
    PrintedBound b;
    double upper = 0;
    if (std::sscanf(line.c_str() + head.size(), "%lf %% a %lf %% delle Calcolate", &b.lower, &upper) == 2)
        b.upper = upper;
    else if (line.substr(head.size() + 7) != " %, Senza Limite Superiore" ||
             std::sscanf(line.c_str() + head.size(), "%lf", &b.lower) != 1)
        return std::nullopt;
    return b;
}

// Per job: the job's frequencies are those of its own stiffness and mass diagonal; each node that
// carries linked masses is warned exactly where eps of the rigid link's mass over that diagonal
// (the reference built from the job's matrices and the masses' geometry) puts a frequency bound
// beyond 0.1 %, with that bound; every frequency of the rigid link lies within the largest bound
// of the carried one; and the closed forms or published figures hold where a case gives them.
TEST(LinkedMassesJob, EveryPrintedBoundHoldsAgainstTheRigidLinkOfTheJobsOwnMatrices) {
    struct Warned {
        int node;
        bool master;
        std::vector<std::string> lines;  // between the heading and the bound line
        bool move_master = false;        // the advice follows the bound line
        bool whole_lines = true;         // else their labels only
    };
    struct Case {
        const char* what;
        std::string deck;
        std::vector<PointMass> masses;
        std::vector<int> linked;   // the nodes that carry linked masses
        std::vector<Warned> warned;
        std::vector<double> job_omega2{}, link_omega2{};  // closed forms
        std::vector<double> link_hz{}, job_hz{};          // to four figures and more
    };
    const double sway = 1166.41;  // the floor's sway and twist, 5.436 Hz, wherever its master is
    const std::array<double, 3> on_axis{3, 2, 1.5}, off_axis{4.5, 3, 1.5};
    const auto below = [](const std::array<double, 3>& c) { return std::array<double, 3>{c[0], c[1], c[2] - 0.00029}; };
    const BeamxEnds ends = beamx_l_ends();
    const auto e11 = [](double v) { return field_e(v, 11, 4, 'D', true); };
    const double h1 = ends.half1, h2 = ends.half2;
    // Node 2 of the L: both halves at -0.3 along X and -0.5 along Z, -0.3 and +0.3 along Y; a
    // point mass m at d adds -m d_i d_j between rotations i and j.
    const std::vector<std::string> l_node2{
        "              Baricentro a dX=" + e11(-0.3) + "  dY=" + e11(0.3 * (h2 - h1) / (h1 + h2)) + "  dZ=" + e11(-0.5),
        "              Prodotti d'Inerzia  XX-YY=" + e11(-0.09 * (h1 - h2)) + "  XX-ZZ=" + e11(-0.15 * (h1 + h2)),
        "                                  YY-ZZ=" + e11(-0.15 * (h1 - h2))};
    const std::vector<std::string> l_node3{
        "              Prodotti d'Inerzia  XX-YY=" + e11(h2 * 0.25 * 0.2) + "  XX-ZZ=" + e11(h2 * 0.25 * 0.2),
        "                                  YY-ZZ=" + e11(-h2 * 0.2 * 0.2)};
    const Case cases[] = {
        {"floor, master at a corner", floor_deck(0, 0), floor_masses(), {5},
         {{5, true, {"              Baricentro a dX= 4.0000D+00  dY= 2.0000D+00  dZ= 0.0000D+00"}, true}},
         {355.596}, {sway}},
        {"floor, master at the centre", floor_deck(4, 2), floor_masses(), {5}, {}, {sway, sway}, {sway, sway}},
        // The master's own column mass is part of the floor's: the centre is still (4, 2).
        {"floor, master on the first column", floor_deck(0, 0, true), floor_masses(true), {5},
         {{5, true, {"              Baricentro a dX= 4.0000D+00  dY= 2.0000D+00  dZ= 0.0000D+00"}, true}},
         {355.596}, {sway}},
        // The first moments cancel, but -sum m x y = -180 couples XX and YY: 25 with
        // theta_x = -theta_y.
        {"products of inertia", product_deck, {{1, 3, 10}, {2, 3, 10}}, {3},
         {{3, true, {"              Prodotti d'Inerzia  XX-YY=-1.8000D+02"}}}, {50, 50}, {25, 50}},
        // The master's X is no equation: 900 / (10 * 3^2) is exact.
        {"the master's translation held", held_deck, {{1, 1, 10}}, {2}, {}, {10}, {10}},
        // With the master at a corner, K = diag(100, 100, 900) over M = [[6, 0, -6], [0, 6, 6],
        // [-6, 6, 24]]: 100/6 and the roots of 72 w^2 - 7800 w + 90000; the diagonal gives 900/24.
        {"membrane, master at a corner", membrane_deck(0, 0), membrane_masses(), {5},
         {{5, true, {"              Baricentro a dX= 1.0000D+00  dY= 1.0000D+00  dZ= 0.0000D+00"}, true}},
         {100.0 / 6, 100.0 / 6, 37.5},
         {(325.0 / 3 - std::sqrt(325.0 * 325 / 9 - 5000)) / 2, 100.0 / 6,
          (325.0 / 3 + std::sqrt(325.0 * 325 / 9 - 5000)) / 2}},
        {"membrane, master at the centre", membrane_deck(1, 1), membrane_masses(), {5}, {},
         {100.0 / 6, 100.0 / 6, 75}, {100.0 / 6, 100.0 / 6, 75}},
        // Sway along X and Y and the twist share 4 x 9000 over 40 (4.77465 Hz) wherever the
        // master is: 0.3 mm off the centre moves nothing worth a word, 0.6 m does.
        {"storey, master 0.3 mm off", storey_deck(3.0003, 3, {10, 10, 10, 10}), storey_masses({10, 10, 10, 10}), {9},
         {}, {}, {900, 900, 900}, {}, {4.77448, 4.77465, 4.77482}},
        {"storey, master 0.6 off", storey_deck(3.6, 3, {10, 10, 10, 10}), storey_masses({10, 10, 10, 10}), {9},
         {{9, true, {"              Baricentro a dX=-6.0000D-01  dY= 0.0000D+00  dZ= 0.0000D+00"}, true}},
         {}, {900, 900, 900}, {}, {4.42775, 4.77465, 5.09799}},
        // Masses 10, 10, 10, 7 and the master at their centre (120/37, 102/37) to six figures.
        {"storey, master at the centre to six figures", storey_deck(3.24324, 2.75676, {10, 10, 10, 7}),
         storey_masses({10, 10, 10, 7}), {9}, {}},
        {"mat, master at its centre", mat_deck({3, 2, 0.5}, on_axis), mat_masses(), {107},
         {{107, true, {"              Baricentro a dX= 0.0000D+00  dY= 0.0000D+00  dZ=" + e11(mat_centre(on_axis)[2] - 0.5)}, true}}},
        {"mat, master at a corner", mat_deck({0, 0, 0}, on_axis), mat_masses(), {107},
         {{107, true,
           {"              Baricentro a dX= 3.0000D+00  dY= 2.0000D+00  dZ=" + e11(mat_centre(on_axis)[2]),
            "              Prodotti d'Inerzia  XX-YY=" + e11(mat_product(0, 1, on_axis, {0, 0, 0})) +
                "  XX-ZZ=" + e11(mat_product(0, 2, on_axis, {0, 0, 0})),
            "                                  YY-ZZ=" + e11(mat_product(1, 2, on_axis, {0, 0, 0}))},
           true}}},
        {"mat, master 0.29 mm under the centre", mat_deck(below(mat_centre(on_axis)), on_axis), mat_masses(), {107}, {}},
        // The machine off the vertical axis: at the centre of the masses only products of
        // inertia remain, and moving the master would not help.
        {"mat, machine off its axis, master at the centre", mat_deck(mat_centre(off_axis), off_axis), mat_masses(),
         {107},
         {{107, true,
           {"              Prodotti d'Inerzia  XX-YY=" + e11(mat_product(0, 1, off_axis, mat_centre(off_axis))) +
                "  XX-ZZ=" + e11(mat_product(0, 2, off_axis, mat_centre(off_axis))),
            "                                  YY-ZZ=" + e11(mat_product(1, 2, off_axis, mat_centre(off_axis)))}}}},
        {"BEAMX L, rigid zones", beamx_l_deck, beamx_l_masses(false), {2, 3},
         {{2, false, l_node2}, {3, false, l_node3}}, {}, {}, {6.702, 45.06, 51.36, 65.90, 131.1}},
        // One matrix for node 2, of its tied mass and its members' zones together.
        {"BEAMX L, a master at a zone's node", beamx_l_master_deck(),
         [] {
             auto p = beamx_l_masses(false);
             for (int f = 1; f <= 3; ++f) p.push_back({4, f, 1});
             return p;
         }(),
         {2, 3}, {{2, true, l_node2, true, false}, {3, false, l_node3}}},
        // Its nodes hold 4-byte coordinates, so the terms agree with the zones' to about 1e-6.
        {"BEAMX L, its twin", beamx_l_twin_deck, beamx_l_masses(true), {2, 3},
         {{2, true, l_node2, true, false}, {3, true, l_node3, false, false}}, {}, {}, {6.702, 45.06, 51.36, 65.90, 131.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::DeckJob job(c.deck);
        ASSERT_EQ(job.run.status, 0) << job.report;
        const JobMatrices matrices = job_matrices(job.dir.path());
        RecordFile results = RecordFile::open_sequential(job.dir / "job.009", 9, FileStatus::old_file);
        results.skip_records(matrices.status.block_count);
        const StoredModes modes = read_stored_modes(results, matrices.status.subspace_size);

        const Dense link_mass = linked_masses(matrices, c.masses);
        const std::vector<double> diagonal = dense_eigenvalues(matrices.k, matrices.m);
        const std::vector<double> linked = dense_eigenvalues(matrices.k, link_mass);
        const std::size_t computed = std::min({modes.mu.size(), diagonal.size(), linked.size()});
        ASSERT_GE(computed, std::max({c.job_omega2.size(), c.link_omega2.size(), c.link_hz.size()}));
        for (std::size_t i = 0; i < computed; ++i)
            EXPECT_NEAR(1 / modes.mu[i] / diagonal[i], 1, 1e-8) << "the reference is the job's own, mode " << i + 1;
        for (std::size_t i = 0; i < c.job_omega2.size(); ++i)
            EXPECT_NEAR(diagonal[i] / c.job_omega2[i], 1, 1e-5) << "mode " << i + 1;
        for (std::size_t i = 0; i < c.link_omega2.size(); ++i)
            EXPECT_NEAR(linked[i] / c.link_omega2[i], 1, 1e-5) << "rigid link, mode " << i + 1;
        for (std::size_t i = 0; i < c.link_hz.size(); ++i)
            EXPECT_NEAR(hertz(linked[i]) / c.link_hz[i], 1, 6e-4) << "rigid link, mode " << i + 1;
        for (std::size_t i = 0; i < c.job_hz.size(); ++i)
            EXPECT_NEAR(hertz(diagonal[i]) / c.job_hz[i], 1, 2e-6) << "mode " << i + 1;

        const auto lines = test::report_lines(job.report);
        double widest = 0;  // the largest eps of the job
        for (const int node : c.linked) {
            SCOPED_TRACE("node " + std::to_string(node));
            const double eps = node_epsilon(matrices, link_mass, node);
            widest = std::max(widest, eps);
            const bool beyond = eps >= 1 || 1 / std::sqrt(1 - eps) - 1 > 1e-3;
            const auto want = std::ranges::find(c.warned, node, &Warned::node);
            EXPECT_EQ(want != c.warned.end(), beyond) << "eps " << eps;
            const auto at = std::ranges::find_if(lines, [&](const std::string& l) {
                return l == "ATTENZIONE! - Masse Eccentriche sul Nodo Master" + field_i(node, 6) ||
                       l == "ATTENZIONE! - Masse Eccentriche sul Nodo" + field_i(node, 6);
            });
            EXPECT_EQ(at != lines.end(), beyond) << job.report;
            if (at == lines.end() || want == c.warned.end()) continue;
            EXPECT_EQ(*at, (want->master ? "ATTENZIONE! - Masse Eccentriche sul Nodo Master"
                                         : "ATTENZIONE! - Masse Eccentriche sul Nodo") +
                               field_i(node, 6));
            const auto n = std::ptrdiff_t(want->lines.size());
            ASSERT_GE(std::distance(at, lines.end()), n + 3);
            for (std::ptrdiff_t i = 0; i < n; ++i)
                if (want->whole_lines) EXPECT_EQ(at[i + 1], want->lines[std::size_t(i)]);
                else EXPECT_EQ(at[i + 1].substr(0, 30), want->lines[std::size_t(i)].substr(0, 30));
            const std::optional<PrintedBound> bound = read_bound(at[n + 1]);
            ASSERT_TRUE(bound) << at[n + 1];
            EXPECT_NEAR(bound->lower, 100 * (1 / std::sqrt(1 + eps) - 1), 0.0051);
            EXPECT_EQ(bound->upper.has_value(), eps < 1 - 1e-6) << "eps " << eps;
            if (bound->upper) {
                EXPECT_NEAR(*bound->upper, 100 * (1 / std::sqrt(1 - eps) - 1), 0.0051);
            }
            EXPECT_EQ(at[n + 2] == "              Porre il Nodo Master nel Baricentro delle Masse Collegate",
                      want->move_master);
        }
        // Mode by mode, the rigid link's frequency over the carried one.
        for (std::size_t i = 0; i < computed; ++i) {
            const double ratio = std::sqrt(linked[i] / diagonal[i]);
            EXPECT_GE(ratio, 1 / std::sqrt(1 + widest) - 1e-9) << "mode " << i + 1;
            if (widest < 1) {
                EXPECT_LE(ratio, 1 / std::sqrt(1 - widest) + 1e-9) << "mode " << i + 1;
            }
        }
    }
    EXPECT_NEAR(hertz(355.596), 3.001, 5e-4);
    EXPECT_NEAR(hertz(sway), 5.436, 5e-4);
    EXPECT_NEAR(hertz(900), 4.77465, 5e-6);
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
    EXPECT_THAT(at[3], ::testing::StartsWith("              Frequenze Esatte da"));
    EXPECT_THAT(at[4], ::testing::Not(::testing::HasSubstr("Porre il Nodo Master"))) << "the centre is at the master";
}

}  // namespace
}  // namespace klt

// Whole SOLID jobs (INPUT, SOLID, SOLVE, STRES) checked against closed forms, read from the report.
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"
#include "support/work_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <sstream>
#include <vector>
#include <string>

namespace klt {
namespace {

using test::read_file_text;
using test::run_keltrano;
using test::TempDir;
using test::write_file_text;

std::string example(const std::string& name) { return read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / name); }

struct SolidJob : test::DeckJob {
    explicit SolidJob(const std::string& deck) : DeckJob(deck, "T.DAT", "T.OUT", "T.OUT") {}
    test::NodeValues displacements() const {
        return test::node_table(report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1");
    }
    std::vector<ElementStressRecord> stress_records() const { return test::element_stress_records(dir / "T.001"); }
};

// One stress point of the element results: its position code (element number and 0 at the centre,
// the face number at a face point) and S-xx, S-yy, S-zz, S-xy, S-xz, S-yz, S-Max, S-Min, S-Mis.
struct StressPoint {
    std::string position;
    std::array<double, 9> values{};
};

// Every stress point the element results list, in order: two lines a point, the first with the position
// and five stresses, the second (after the material number on a centre's line) with four.
std::vector<StressPoint> stress_points(const std::string& report) {
    const auto lines = test::report_lines(report);
    std::vector<StressPoint> points;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        std::istringstream first(lines[k]), second(lines[k + 1]);
        std::vector<std::string> a{std::istream_iterator<std::string>(first), {}};
        std::vector<std::string> b{std::istream_iterator<std::string>(second), {}};
        if (b.size() == 5) b.erase(b.begin());
        if (a.size() != 6 || b.size() != 4 || a[1].find('D') == std::string::npos) continue;
        StressPoint p{a[0], {}};
        for (std::size_t i = 1; i < 6; ++i) p.values[i - 1] = test::report_number(a[i]);
        for (std::size_t i = 0; i < 4; ++i) p.values[5 + i] = test::report_number(b[i]);
        points.push_back(p);
        ++k;
    }
    return points;
}

// A couple at the tip of a cantilever of four bricks: bending is linear along the section, which
// the incompatible modes represent exactly, so the beam answers hold to the printed digits.
TEST(SolidJob, FourBrickCantileverUnderAnEndCouple) {
    for (const double nu : {0.25, 0.0}) {
        SCOPED_TRACE("nu " + std::to_string(nu));
        std::string deck = example("solid_cantilever.dat");
        if (nu == 0.0) deck.replace(deck.find("0 1200 0 0 0.25 0 0"), 19, "0 1200 0 0 0 0 0");
        const SolidJob job(deck);
        ASSERT_EQ(job.run.status, 0) << job.report;
        // M = 10, EI = 1200 / 12: curvature 0.1 over length 4.
        const auto u = job.displacements();
        for (int node : {17, 18, 19, 20}) {
            EXPECT_NEAR(u.at(node)[2], -0.8, 1e-4) << node;
            EXPECT_NEAR(u.at(node)[0], node <= 18 ? -0.2 : 0.2, 1e-4) << node;
        }
        // Stress records: 12 rows (centre, then top face in face axes), face code 5.
        const auto records = job.stress_records();
        ASSERT_EQ(records.size(), 4u);
        for (const auto& r : records) {
            EXPECT_EQ(r.stress_rows, 12);
            EXPECT_EQ(r.values.back(), 5.0);
        }
        // Centre rows are zero; the face point holds (0, 60, 0) in face axes, S-Max 60, S-Min 0, S-Mis 60.
        int centres = 0, faces = 0;
        for (const StressPoint& p : stress_points(job.report)) {
            const bool face = p.position == "5";
            const std::array<double, 9> want = face ? std::array<double, 9>{0, 60, 0, 0, 0, 0, 60, 0, 60}
                                                    : std::array<double, 9>{};
            for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(p.values[i], want[i], 1e-9) << p.position;
            ++(face ? faces : centres);
        }
        EXPECT_EQ(centres, 4);
        EXPECT_EQ(faces, 4);
    }
}

// The cantilever's deck with its SOLID block from the group card to the first element card
// replaced by `tables`, and its element cards by `elements`.
std::string cantilever_with(const std::string& tables, const std::string& elements) {
    std::string deck = example("solid_cantilever.dat");
    const std::size_t start = deck.find("SOLID\n") + 6;
    const std::size_t solve = deck.find("SOLVE\n");
    return deck.substr(0, start) + tables + elements + deck.substr(solve);
}

const std::string material = "1 1 0 0 0 0 0 0\n0 1200 0 0 0.25 0 0\n0 0 0 0 0 0\n";
const std::string multipliers = "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
const std::string bricks = "1 1 5 6 2 3 7 8 4 1 0 4\n4 13 17 18 14 15 19 20 16 1 0 4\n";

TEST(SolidJob, ColumnUnderWeightFacePressureAndHeat) {
    // A column of four unit bricks along Z (E 1200, nu 0, weight 10 per unit volume), its foot held
    // along Z. Case 1: its weight; case 2: 5 on the top face; case 3: 100 degrees of heat with
    // alpha 1e-5, free to grow. Linear bricks give a bar's node values exactly.
    std::ostringstream d;
    d << "INPUT\nColonna di brick\n20 -1 3 0 0 0 0 0\n";
    const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int level = 0, n = 1; level <= 4; ++level)
        for (const auto& c : corner) {
            const bool foot = level == 0;
            d << n << ' ' << (foot && n == 1) << ' ' << (foot && n <= 2) << ' ' << foot << " 1 1 1 " << c[0] << ' '
              << c[1] << ' ' << level << " 100 0\n";
            ++n;
        }
    d << "SOLID\n5 4 1 1 1 0\n1 1 10 0 0 0 0 0\n0 1200 0 0 0 0 0\n0 0 0 1e-5 0 0\n1 1 5 5 0\n"
         "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n-1 0 0 0 0 0 0 0\n0 0 1 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
         "2 1 4 0 0\n0 0 0 0 0\n1 1 2 3 4 5 6 7 8 1 0 4\n4 13 14 15 16 17 18 19 20 1 0 4\n"
         "SOLVE\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0\n0 0 1 0 0 0 0 0\nSTRES\n0\nEND\n";
    const SolidJob job(d.str());
    ASSERT_EQ(job.run.status, 0) << job.report;
    auto w = [&](int c, int node, int axis) {
        return test::node_table(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   " + std::to_string(c))
            .at(node)[axis];
    };
    constexpr double e = 1200, weight = 10, p = 5, strain = 1e-5 * 100;
    for (int top : {17, 19}) {
        EXPECT_NEAR(w(1, top, 2), -weight * 16 / (2 * e), 1e-5);  // w L^2 / 2E, five digits printed
        EXPECT_NEAR(w(2, top, 2), -p * 4 / e, 2e-6);
        EXPECT_NEAR(w(3, top, 2), strain * 4, 1e-8);
    }
    EXPECT_NEAR(w(1, 9, 2), -weight * (4 * 2 - 2) / e, 1e-5);  // w (L z - z^2 / 2) / E at z = 2
    EXPECT_NEAR(w(3, 19, 0), strain, 1e-8);
    EXPECT_NEAR(w(3, 19, 1), strain, 1e-8);

    // Centre S-zz: the weight above each centre; the pressure throughout; nothing when heated freely.
    const auto points = stress_points(job.report);
    ASSERT_EQ(points.size(), 12u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(points[k].values[2], -weight * (3.5 - k), 1e-3) << k;
        EXPECT_NEAR(points[k].values[7], -weight * (3.5 - k), 1e-3) << k;  // S-Min
        EXPECT_NEAR(points[4 + k].values[2], -p, 1e-3) << k;
        for (int v : {0, 1, 2, 3, 4, 5}) EXPECT_NEAR(points[8 + k].values[v], 0.0, 1e-9) << k;
    }
}

TEST(SolidJob, BadCardsStopWithTheirCode) {
    struct Case {
        const char* what;
        std::string tables, elements;
        int code;
    };
    const std::string pressure = "5 4 1 1 1 5\n" + material + "1 1 5 1 0\n" + multipliers;
    const Case cases[] = {
        {"stress face 7", "5 4 1 1 0 7\n" + material + multipliers, bricks, 66},
        {"type 4", "4 4 1 1 0 5\n" + material + multipliers, bricks, 66},
        {"material 2 of 1", "5 4 1 1 0 5\n2 1 0 0 0 0 0 0\n", bricks, 63},
        {"axis node past the nodes", "5 4 1 1 0 5\n1 1 0 0 0 1 2 99\n", bricks, 63},
        {"E(N) 0", "5 4 1 1 0 5\n1 1 0 0 0 0 0 0\n0 0 0 0 0.25 0 0\n0 0 0 0 0 0\n", bricks, 67},
        {"nu 0.6", "5 4 1 1 0 5\n1 1 0 0 0 0 0 0\n0 1200 0 0 0.6 0 0\n0 0 0 0 0 0\n" + multipliers, bricks, 67},
        {"pressure face 7", "5 4 1 1 1 5\n" + material + "1 1 7 1 0\n", bricks, 64},
        {"load table set 9", pressure + "9 1 1 0 0\n", bricks, 75},
        {"element 1 twice", "5 4 1 1 0 5\n" + material + multipliers,
         "1 1 5 6 2 3 7 8 4 1 0 4\n1 13 17 18 14 15 19 20 16 1 0 4\n", 62},
        {"node past the nodes", "5 4 1 1 0 5\n" + material + multipliers, "4 13 17 18 14 15 19 20 99 1 0 4\n", 62},
        {"material 2 on an element", "5 4 1 1 0 5\n" + material + multipliers, "4 13 17 18 14 15 19 20 16 2 0 4\n", 62},
        {"brick numbered the other way round", "5 4 1 1 0 5\n" + material + multipliers,
         "1 5 1 2 6 7 3 4 8 1 0 4\n4 17 13 14 18 19 15 16 20 1 0 4\n", 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SolidJob job(cantilever_with(c.tables, c.elements));
        EXPECT_EQ(job.run.status, c.code);
        char line[96];
        std::snprintf(line, sizeof line,
                      "Messaggio di Errore del Solutore - Codice di Errore = %3d - Esecuzione Terminata", c.code);
        std::string report = job.report;
        report.erase(report.find_last_not_of("\n\f") + 1);  // the closing form feed
        EXPECT_EQ(test::last_report_line(report), line);
    }
    // A steel orthotropic material in Pa is not singular.
    const SolidJob steel(cantilever_with("5 4 1 1 0 5\n1 1 0 0 0 0 0 0\n0 2.1e11 2.0e11 1.9e11 0.3 0.29 0.28\n"
                                         "8e10 7.9e10 7.8e10 0 0 0\n" + multipliers,
                                         bricks));
    EXPECT_EQ(steel.run.status, 0) << test::last_report_line(steel.report);
}

TEST(SolidJob, WedgesAreBricksWithRepeatedNodes) {
    // Element 1 a brick (step 4), element 3 a wedge by six nodes over the third cell: element 2 is
    // generated from element 1 and must be the brick a card of its own gives.
    const std::string wedge = "3 9 13 14 11 15 16 0 0 1 0 4\n4 13 17 18 14 15 19 20 16 1 0 4\n";
    for (const int face : {5, 2}) {
        SCOPED_TRACE("stress face " + std::to_string(face));
        const std::string group = "5 4 1 1 0 " + std::to_string(face) + "\n" + material + multipliers;
        const SolidJob generated(cantilever_with(group, "1 1 5 6 2 3 7 8 4 1 0 4\n" + wedge));
        const SolidJob carded(cantilever_with(group, "1 1 5 6 2 3 7 8 4 1 0 4\n2 5 9 10 6 7 11 12 8 1 0 4\n" + wedge));
        ASSERT_EQ(generated.run.status, 0) << generated.report;
        EXPECT_EQ(read_file_text(generated.dir / "T.010"), read_file_text(carded.dir / "T.010"));
        EXPECT_EQ(read_file_text(generated.dir / "T.001"), read_file_text(carded.dir / "T.001"));
        EXPECT_NE(generated.report.find("     3     9    13    14    14    11    15    16    16    1"), std::string::npos);

        const auto records = generated.stress_records();
        ASSERT_EQ(records.size(), 4u);
        // The wedge has no face 2 (it is an edge there): six rows and face code 0.
        const bool wedge_face = face != 2;
        EXPECT_EQ(records[2].stress_rows, wedge_face ? 12 : 6);
        EXPECT_EQ(records[2].values.back(), wedge_face ? face : 0);
        EXPECT_EQ(records[1].stress_rows, 12);
        EXPECT_EQ(records[1].values.back(), face);
    }
}

TEST(SolidJob, MacNealHarderStraightCantilever) {
    // Length 6, width 0.2 (Y), depth 0.1 (Z), E 1e7, nu 0.3, six regular bricks, root clamped; unit
    // tip loads along X, Y and Z as load cases 1 to 3, a quarter at each tip node. The published
    // answers are 3.0e-5, 0.1081 and 0.4321; these bricks give 0.988, 0.978 and 0.973 of them.
    std::ostringstream deck;
    deck << "INPUT\nMacNeal-Harder\n28 -1 3 0 0 0 0 0\n";
    for (int xi = 0, n = 0; xi <= 6; ++xi)
        for (const auto& [y, z] : {std::pair{0.0, 0.0}, {0.2, 0.0}, {0.0, 0.1}, {0.2, 0.1}}) {
            const int held = xi == 0 ? 1 : 0;
            deck << ++n << ' ' << held << ' ' << held << ' ' << held << " 1 1 1 " << xi << ' ' << y << ' ' << z
                 << " 0 0\n";
        }
    deck << "SOLID\n5 6 1 1 0 0\n1 1 0 0 0 0 0 0\n0 1e7 0 0 0.3 0 0\n0 0 0 0 0 0\n" << multipliers
         << "1 1 5 6 2 3 7 8 4 1 0 4\n6 21 25 26 22 23 27 28 24 1 0 4\nSOLVE\n";
    for (int c = 1; c <= 3; ++c)
        for (int node = 25; node <= 28; ++node)
            deck << node << ' ' << c << (c == 1 ? " 0.25 0 0" : c == 2 ? " 0 0.25 0" : " 0 0 0.25") << " 0 0 0\n";
    deck << "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    const SolidJob job(deck.str());
    ASSERT_EQ(job.run.status, 0) << job.report;
    const double want[3] = {2.963e-5, 0.10574, 0.42037};
    for (int c = 1; c <= 3; ++c) {
        const auto u = test::node_table(job.report, "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   " + std::to_string(c));
        double tip = 0;
        for (int node = 25; node <= 28; ++node) tip += u.at(node)[c - 1] / 4;
        EXPECT_NEAR(tip, want[c - 1], 2e-4 * want[c - 1]) << "load case " << c;
    }
}

// The MacNeal-Harder patch field: u = 1e-3 (2x + y + z)/2, v = 1e-3 (x + 2y + z)/2,
// w = 1e-3 (x + y + 2z)/2, so every strain is 1e-3 (shears engineering). With E 1e6, nu 0.25
// (lambda = G = 4e5): sigma = 1.2e6 * 1e-3 + 4e5 * 2e-3 = 2000 on each axis, tau = 4e5 * 1e-3 = 400;
// principal 2800 along (1, 1, 1) and 1600 twice, von Mises 1200. In axes that are a cyclic turn of
// the global ones, as every face of an axis-aligned brick has, the components read the same; a face
// point's S-Max and S-Min are those of its face plane, 2000 +- 400, and its S-Mis that of 2400,
// 1600 and the normal 2000: sqrt(480000).
using Point = std::array<double, 3>;

Point patch_field(const Point& p) {
    const auto [x, y, z] = p;
    return {1e-3 * (2 * x + y + z) / 2, 1e-3 * (x + 2 * y + z) / 2, 1e-3 * (x + y + 2 * z) / 2};
}

std::string num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// The brick card's nodes of a hexahedron whose corner (a, b, c), each 0 or 1 along X, Y, Z, is
// node corner(a, b, c): 1 to 4 counter-clockwise at the low Z, 5 to 8 above them.
template <class Corner>
std::array<int, 8> brick_nodes(Corner corner) {
    return {corner(1, 0, 0), corner(1, 1, 0), corner(0, 1, 0), corner(0, 0, 0),
            corner(1, 0, 1), corner(1, 1, 1), corner(0, 1, 1), corner(0, 0, 1)};
}

// A SOLID patch whose boundary nodes are moved to the patch field by stiff BOUND springs along X, Y
// and Z (k 1e14: the spring's give, force / k, stays below 1e-11); the interior nodes are free.
std::string patch_deck(const std::vector<Point>& nodes, const std::vector<bool>& on_boundary,
                       const std::vector<std::array<int, 8>>& bricks, int face) {
    std::ostringstream d;
    d << "INPUT\nPatch test\n" << nodes.size() << " -2 1 0 0 0 0 0\n";
    for (std::size_t n = 0; n < nodes.size(); ++n)
        d << n + 1 << " 0 0 0 0 0 0 " << num(nodes[n][0]) << ' ' << num(nodes[n][1]) << ' ' << num(nodes[n][2])
          << " 0 0\n";
    d << "SOLID\n5 " << bricks.size() << " 1 1 0 " << face << "\n1 1 0 0 0 0 0 0\n0 1e6 0 0 0.25 0 0\n0 0 0 0 0 0\n"
      << multipliers;
    for (std::size_t e = 0; e < bricks.size(); ++e) {
        d << e + 1;
        for (int n : bricks[e]) d << ' ' << n;
        d << " 1 0 0\n";
    }
    const auto springs = 3 * std::count(on_boundary.begin(), on_boundary.end(), true);
    d << "BOUND\n7 " << springs << " 0\n1 0 0 0 0 0 0 0\n";
    for (std::size_t n = 0; n < nodes.size(); ++n)
        if (on_boundary[n])
            for (int c = 0; c < 3; ++c)
                d << n + 1 << ' ' << -(c + 1) << " 0 0 0 1 0 0 " << num(patch_field(nodes[n])[c]) << " 0 1e14\n";
    d << "SOLVE\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    return d.str();
}

TEST(SolidJob, PatchOfEqualBricksIsExact) {
    // Eight bricks 0.5 x 0.4 x 0.6 in a box 1 x 0.8 x 1.2; node 14, at the middle, is the free one.
    std::vector<Point> nodes;
    std::vector<bool> on_boundary;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                nodes.push_back({0.5 * i, 0.4 * j, 0.6 * k});
                on_boundary.push_back(i != 1 || j != 1 || k != 1);
            }
    std::vector<std::array<int, 8>> bricks;
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a)
                bricks.push_back(
                    brick_nodes([&](int i, int j, int k) { return 1 + (a + i) + 3 * (b + j) + 9 * (c + k); }));
    const std::array<double, 9> centre{2000, 2000, 2000, 400, 400, 400, 2800, 1600, 1200};
    const std::array<double, 9> face_point{2000, 2000, 2000, 400, 400, 400, 2400, 1600, std::sqrt(480000.0)};
    for (int face = 1; face <= 6; ++face) {
        SCOPED_TRACE("stress face " + std::to_string(face));
        const SolidJob job(patch_deck(nodes, on_boundary, bricks, face));
        ASSERT_EQ(job.run.status, 0) << job.report;
        // Every node, the free one too, on the field to the printed digits.
        const auto u = job.displacements();
        ASSERT_EQ(u.size(), nodes.size());
        for (std::size_t n = 0; n < nodes.size(); ++n)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(u.at(n + 1)[c], patch_field(nodes[n])[c], 5e-5 * 1e-3) << "node " << n + 1;
        const auto points = stress_points(job.report);
        ASSERT_EQ(points.size(), 16u);
        for (std::size_t p = 0; p < points.size(); ++p) {
            EXPECT_EQ(points[p].position, p % 2 ? std::to_string(face) : std::to_string(10 * (p / 2 + 1)));
            const auto& want = p % 2 ? face_point : centre;
            // The last printed digit: 2.0000D+03, 4.0000D+02, 0.6928D+03.
            for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(points[p].values[i], want[i], 0.05) << p;
        }
    }
}

TEST(SolidJob, DistortedSevenBrickPatch) {
    // The unit cube with an inner brick at the published corners and six bricks joining its faces
    // to the cube's. The modes' derivatives use the Jacobian of their own point, so the modes of a
    // brick that is not a parallelepiped do not integrate to zero strain and the patch misses the
    // field: measured here, within a loose bound.
    const Point inner[8] = {{0.249, 0.342, 0.192}, {0.826, 0.288, 0.288}, {0.850, 0.649, 0.263},
                            {0.273, 0.750, 0.230}, {0.320, 0.186, 0.643}, {0.677, 0.305, 0.683},
                            {0.788, 0.693, 0.644}, {0.165, 0.745, 0.702}};
    // Corner (a, b, c) of the cube is node 1 + a + 2b + 4c; the inner brick's is 8 more.
    std::vector<Point> nodes;
    std::vector<bool> on_boundary;
    for (int n = 0; n < 8; ++n) {
        nodes.push_back({double(n & 1), double((n >> 1) & 1), double((n >> 2) & 1)});
        on_boundary.push_back(true);
    }
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a) {
                const int published[2][2] = {{0, 3}, {1, 2}};  // the list runs round the bottom, then the top
                nodes.push_back(inner[4 * c + published[a][b]]);
                on_boundary.push_back(false);
            }
    auto outer = [](int a, int b, int c) { return 1 + a + 2 * b + 4 * c; };
    auto in = [&](int a, int b, int c) { return 8 + outer(a, b, c); };
    std::vector<std::array<int, 8>> bricks{brick_nodes(in)};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            // The brick between the cube's face at `side` along `axis` and the inner brick's.
            bricks.push_back(brick_nodes([&](int a, int b, int c) {
                int corner[3] = {a, b, c};
                const bool outside = corner[axis] == side;
                corner[axis] = side;
                return outside ? outer(corner[0], corner[1], corner[2]) : in(corner[0], corner[1], corner[2]);
            }));
    const SolidJob job(patch_deck(nodes, on_boundary, bricks, 0));
    ASSERT_EQ(job.run.status, 0) << job.report;
    const std::array<double, 9> centre{2000, 2000, 2000, 400, 400, 400, 2800, 1600, 1200};
    double worst = 0;
    const auto points = stress_points(job.report);
    ASSERT_EQ(points.size(), 7u);
    for (const StressPoint& p : points)
        for (std::size_t i = 0; i < 6; ++i) worst = std::max(worst, std::abs(p.values[i] - centre[i]));
    RecordProperty("largest_stress_error", std::to_string(worst));
    // 1055.9 (S-xx 3055.9 in the third brick), as an independent computation of the same bricks
    // gives; a Jacobian frozen at the centre for the modes would pass the patch exactly.
    EXPECT_LT(worst, 1100);
}

TEST(SolidJob, TiedNodeWidensOnlyItsOwnElement) {
    // A column of three unit bricks hanging from its clamped top; base node 4 follows node 3 through
    // a rigid link. Layer L holds nodes 4L + 1..4L + 4 at (1, 0), (1, 1), (0, 1), (0, 0).
    std::ostringstream deck;
    deck << "INPUT\nNodo collegato\n16 -1 1 0 0 0 0 0\n";
    for (int n = 1; n <= 16; ++n) {
        const int layer = (n - 1) / 4, corner = (n - 1) % 4;
        const char* codes = n == 4 ? " 3 3 3" : layer == 3 ? " 1 1 1" : " 0 0 0";
        deck << n << codes << " 0 0 0 " << (corner < 2) << ' ' << (corner == 1 || corner == 2) << ' ' << layer
             << " 0 0\n";
    }
    deck << "SOLID\n5 3 1 1 0 0\n" << material << multipliers
         << "1 1 2 3 4 5 6 7 8 1 0 4\n3 9 10 11 12 13 14 15 16 1 0 4\n"
         << "SOLVE\n1 1 0 0 -1 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    const SolidJob job(deck.str());
    ASSERT_EQ(job.run.status, 0) << job.report;

    // Equations: nodes 1-3 take 1..9, node 4 shares node 3's, nodes 5-12 take 10..33.
    auto file = RecordFile::open_sequential(job.dir / "T.010", 10, FileStatus::old_file);
    std::vector<ElementStiffnessRecord> records;
    for (int e = 0; e < 3; ++e) records.push_back(read_stiffness_record(file, {}));
    // The tied node's three translations bring two master rotations each (none in this model).
    ASSERT_EQ(records[0].nd(), 30);
    const std::vector<std::int32_t> node4(records[0].location.begin() + 9, records[0].location.begin() + 12);
    EXPECT_EQ(node4, (std::vector<std::int32_t>{7, 8, 9}));
    EXPECT_EQ(std::vector<std::int32_t>(records[0].dof_codes.begin() + 9, records[0].dof_codes.begin() + 12),
              (std::vector<std::int32_t>{25, 26, 27}));
    EXPECT_EQ(std::vector<std::int32_t>(records[0].dof_codes.begin() + 24, records[0].dof_codes.end()),
              (std::vector<std::int32_t>{-30, -29, -28, -30, -29, -28}));
    // The second element starts again from its own 24 freedoms.
    ASSERT_EQ(records[1].nd(), 24);
    std::vector<std::int32_t> second(24);
    std::iota(second.begin(), second.end(), 10);
    EXPECT_EQ(records[1].location, second);
    EXPECT_EQ(records[2].nd(), 24);

    // "Banda": 21, 24 (equations 10..33) and 12.
    const auto lines = test::report_lines(job.report);
    const auto heading =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(" Elem.     I"); });
    ASSERT_NE(heading, lines.end());
    const int bands[3] = {21, 24, 12};
    for (int e = 0; e < 3; ++e) {
        const std::string& row = *(heading + 2 + e);
        EXPECT_EQ(std::stoi(row.substr(0, 6)), e + 1);
        EXPECT_EQ(std::stoi(row.substr(row.size() - 6)), bands[e]) << row;
    }
    // The tied node moves with its master (no rotations in this model), which the load at node 1 moves.
    const auto u = job.displacements();
    EXPECT_NE(u.at(3)[2], 0.0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(u.at(4)[c], u.at(3)[c]);
}

}  // namespace
}  // namespace klt

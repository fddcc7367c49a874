// Whole SHELL jobs read back from their reports and work files: plates against Navier and
// Timoshenko, foundation, thermal gradient, hydrostatic wall, the Scordelis-Lo roof, plate
// frequencies, card rules, records and error jobs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/control_file.hpp"
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "solver/eigen_module.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

namespace klt {
namespace {

using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

using Six = std::array<double, 6>;
using test::report_number;


using test::node_row;

// The six values on the line after the element line of `element` (the centre), or of its corner
// "Nodo I".."Nodo L" (forces and moments above the label line).
Six shell_values(const std::string& report, int element, const std::string& point = "Centro") {
    char label[64];
    std::snprintf(label, sizeof label, "  Elemento%6d  -  ", element);
    auto at = report.find(label);
    Six v{};
    if (at == std::string::npos) {
        ADD_FAILURE() << "no element " << element;
        return v;
    }
    const auto p = report.find("\n" + point, at);
    const auto start = report.rfind('\n', p - 1) + 1;
    const std::string line = report.substr(start, p - start);
    for (std::size_t k = 0; k < 6; ++k) v[k] = report_number(line.substr(6 + 12 * k, 12));
    return v;
}

Six totals(const std::string& report, const std::string& heading) {
    Six v{};
    const auto at = report.find("\n" + heading + "\n");
    const auto tot = report.find("\n  TOT ", at);
    std::istringstream fields(report.substr(tot + 7, 80));
    for (double& x : v) {
        std::string f;
        fields >> f;
        x = report_number(f);
    }
    return v;
}

const std::string displacements = "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1";
const std::string reactions = "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1";

std::string num(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

// A flat rectangular plate of nx x ny quadrilaterals in the XY plane, nodes row by row from
// (0, 0), elements counter-clockwise about +Z. Every node holds X, Y and ZZ; `edge` restraints
// (w, rotation about the edge's normal, rotation about the edge) go on the boundary nodes.
struct PlateDeck {
    int nx = 8, ny = 8;
    double lx = 1, ly = 1, t = 0.1, e = 10920, nu = 0.3;
    enum Edges { simple, clamped, free, wall } edges = simple;  // wall: in the X-Z plane, foot fixed
    int rotation_flag = 0, interior_switch = 0;
    double foundation = 0;
    double weight = 0, density = 0, alpha = 0;
    std::string pressures = "1 1 1 0\n";  // one uniform pressure of 1
    int pressure_count = 1;
    std::string multipliers = "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    std::string load_table;  // default: pressure 1 on every element in set A
    double tref = 0, gradient = 0;
    int analysis = 0, load_cases = 1;
    std::string eigen = " 1 1 0 0 0 0\n";

    int node(int i, int j) const { return j * (nx + 1) + i + 1; }
    int element(int i, int j) const { return j * nx + i + 1; }

    std::string deck() const {
        std::ostringstream d;
        d << "INPUT\nPiastra rettangolare\n" << (nx + 1) * (ny + 1) << " 1 " << load_cases << " 0 " << analysis
          << " 0 0 0\n";
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const bool xe = i == 0 || i == nx, ye = j == 0 || j == ny;
                int r[6] = {1, 1, 0, 0, 0, 1};
                if (edges == wall) {
                    // In the wall's plane X, Z and the rotation about Y are held; the foot is fixed.
                    d << node(i, j) << (j == 0 ? " 1 1 1 1 1 1 " : " 1 0 1 0 1 0 ") << num(lx * i / nx) << " 0 "
                      << num(ly * j / ny) << " 0 0\n";
                    continue;
                }
                if (edges != free && (xe || ye)) r[2] = 1;
                if (edges == clamped && (xe || ye)) r[3] = r[4] = 1;
                if (edges == simple && xe) r[3] = 1;
                if (edges == simple && ye) r[4] = 1;
                d << node(i, j);
                for (int c : r) d << ' ' << c;
                d << ' ' << num(lx * i / nx) << ' ' << num(ly * j / ny) << " 0 0 0\n";
            }
        d << "SHELL\n6 " << nx * ny << " 1 1 " << rotation_flag << ' ' << pressure_count << ' ' << num(foundation)
          << ' ' << interior_switch << "\n";
        d << "1 1 " << num(weight) << ' ' << num(density) << " 0\n0 " << num(e) << " 0 " << num(nu) << " 0 "
          << num(alpha) << " 0\n";
        d << pressures << multipliers;
        if (pressure_count > 0) d << (load_table.empty() ? "1 1 1 " + std::to_string(nx * ny) + " 1\n" : load_table)
                                  << "0 0 0 0 0\n";
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                d << element(i, j) << ' ' << node(i, j) << ' ' << node(i + 1, j) << ' ' << node(i + 1, j + 1) << ' '
                  << node(i, j + 1) << " 1 " << num(t) << ' ' << num(tref) << ' ' << num(gradient) << " 1\n";
        d << "SOLVE\n0 0 0 0 0 0 0 0\n";
        for (int c = 0; c < load_cases; ++c) d << "1 0 0 0 0 0 0 0\n";
        if (analysis > 0) d << "EIGEN\n" << eigen;
        d << "STRES\n0\nEND\n";
        return d.str();
    }
    double rigidity() const { return e * t * t * t / (12 * (1 - nu * nu)); }
};

struct JobRun {
    test::RunResult run;
    std::string report;
};

JobRun run_deck(const TempDir& dir, const std::string& deck) {
    test::write_file_text(dir / "job.dat", deck);
    JobRun r{test::run_keltrano({",job.dat,job"}, dir.path()), {}};
    if (auto rep = r.run.report("job.OUT")) r.report = *rep;
    return r;
}

double centre_deflection(const PlateDeck& p) {
    TempDir dir;
    const JobRun r = run_deck(dir, p.deck());
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    const auto row = node_row(r.report, displacements, p.node(p.nx / 2, p.ny / 2));
    EXPECT_TRUE(row.has_value());
    return row ? (*row)[2] : 0.0;
}

TEST(ShellJob, SimplySupportedPlateConvergesToNavier) {
    // D = 1, q = 1, a = 1: w = 0.00406235 q a^4 / D, Mx = My = 0.0479 q a^2 at the centre.
    const double navier = 0.00406235;
    PlateDeck p8;
    const double w8 = centre_deflection(p8);
    PlateDeck p16;
    p16.nx = p16.ny = 16;
    TempDir dir;
    const JobRun r = run_deck(dir, p16.deck());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const double w16 = (*node_row(r.report, displacements, p16.node(8, 8)))[2];
    EXPECT_GT(w8, 0);
    EXPECT_NEAR(w16, navier, 0.01 * navier);
    // The error falls with h^2: the extrapolation of the two meshes lands on the series value.
    EXPECT_NEAR((4 * w16 - w8) / 3, navier, 0.001 * navier);
    // All of the load q a^2 = 1 comes back through Z.
    EXPECT_NEAR(totals(r.report, reactions)[2], -1.0, 1e-4);
    // The element whose corner K is the centre.
    const Six centre = shell_values(r.report, p16.element(7, 7), "Nodo K");
    EXPECT_NEAR(centre[3], 0.0479, 0.02 * 0.0479);
    EXPECT_NEAR(centre[4], 0.0479, 0.02 * 0.0479);
    EXPECT_NEAR(centre[5], 0.0, 0.01 * 0.0479);
}

TEST(ShellJob, ExamplePlateOfTheGuide) {
    TempDir dir;
    const std::string deck = test::read_file_text(std::string(KELTRANO_EXAMPLES) + "/shell_plate.dat");
    const JobRun r = run_deck(dir, deck);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // 3 % below Navier's 0.00406235 on 8 x 8, as the guide says; the whole load in the reactions.
    const double w = (*node_row(r.report, displacements, 41))[2];
    EXPECT_NEAR(w, 0.003936, 0.0000005);
    EXPECT_NEAR(totals(r.report, reactions)[2], -1.0, 1e-4);
    EXPECT_THAT(r.report, HasSubstr("     8     8     9    18    17     1     *   1.00E-01     0.00    0.000    24\n"));
    EXPECT_THAT(r.report, HasSubstr("\nEsecuzione Terminata Regolarmente\n"));
}

// The guide's plate with its node cards rewritten by `card` (the fields of one node card in,
// the card out) and its group card by `group`.
std::string example_plate_with(const std::function<std::string(std::vector<std::string>)>& card,
                               const std::string& group) {
    std::istringstream in(test::read_file_text(std::string(KELTRANO_EXAMPLES) + "/shell_plate.dat"));
    std::ostringstream out;
    int line_of_input = -1;  // the lines after INPUT: title, control card, then node cards
    for (std::string line; std::getline(in, line);) {
        if (line == "INPUT") line_of_input = 0;
        else if (line == "SHELL") line_of_input = -1;
        else if (line_of_input >= 0 && ++line_of_input > 2) {
            std::istringstream fields(line);
            line = card({std::istream_iterator<std::string>(fields), {}});
        } else if (line.starts_with("6 64 ")) line = group;
        out << line << '\n';
    }
    return out.str();
}

std::string joined(const std::vector<std::string>& fields) {
    std::string out;
    for (const auto& f : fields) out += (out.empty() ? "" : " ") + f;
    return out;
}

TEST(ShellJob, FreeNormalRotationOfAFlatPlate) {
    // In the XY plane a free ZZ has no stiffness at all: suppressed with a warning, the rest exact.
    {
        TempDir dir;
        const JobRun r = run_deck(dir, example_plate_with([](std::vector<std::string> f) {
            f[6] = "0";
            return joined(f);
        }, "6 64 1 1 0 1 0 0"));
        ASSERT_EQ(r.run.status, 0) << r.report;
        EXPECT_THAT(r.report, HasSubstr("\nATTENZIONE! - Singolarità Soppressa in     81 Equazioni\n"));
        EXPECT_NEAR((*node_row(r.report, displacements, 41))[2], 0.003936, 0.0000005);
    }
    // Turned by 30 degrees about X, edges held in X, Y, Z, no rotation held: the rotation about the
    // normal mixes into XX, YY and ZZ, the stiffness is singular without a zero diagonal (50); the
    // rotation springs hold it and give the flat plate's deflection along the normal.
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    const auto tilted = [&](std::vector<std::string> f) {
        const std::string held = f[3] == "1" ? "1" : "0";  // the edges hold Z in the example
        for (int k = 1; k <= 3; ++k) f[k] = held;
        for (int k = 4; k <= 6; ++k) f[k] = "0";
        const double y = std::stod(f[8]);
        f[8] = num(y * c);
        f[9] = num(y * s);
        return joined(f);
    };
    for (const int flag : {0, 1}) {
        SCOPED_TRACE("rotation flag " + std::to_string(flag));
        TempDir dir;
        const JobRun r = run_deck(dir, example_plate_with(tilted, "6 64 1 1 " + std::to_string(flag) + " 1 0 0"));
        if (flag == 0) {
            EXPECT_EQ(r.run.status, 50) << r.report;
            continue;
        }
        ASSERT_EQ(r.run.status, 0) << r.report;
        const auto u = *node_row(r.report, displacements, 41);
        EXPECT_NEAR(-s * u[1] + c * u[2], 0.003937, 0.000001);
    }
}

TEST(ShellJob, ClampedPlateMeetsTimoshenko) {
    PlateDeck p;
    p.nx = p.ny = 16;
    p.edges = PlateDeck::clamped;
    EXPECT_NEAR(centre_deflection(p), 0.00126532, 0.01 * 0.00126532);
}


// The deck with its first line equal to `from` replaced by `to`.
std::string replaced(std::string deck, const std::string& from, const std::string& to) {
    const auto at = deck.find("\n" + from + "\n");
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) deck.replace(at + 1, from.size(), to);
    return deck;
}

// Two elements on a 3 x 2 node grid, pressure label 1 on both in set A.
PlateDeck small_plate() {
    PlateDeck p;
    p.nx = 2;
    p.ny = 1;
    return p;
}

TEST(ShellJob, BadCardsStopWithTheirCodes) {
    const std::string deck = small_plate().deck();
    struct Case {
        std::string from, to;
        int code;
    };
    const Case cases[] = {
        {"6 2 1 1 0 1 0 0", "6 2 1 1 0 -1 0 0", 54},   // a negative pressure count
        {"6 2 1 1 0 1 0 0", "5 2 1 1 0 1 0 0", 54},    // not a shell group
        {"6 2 1 1 0 1 0 0", "6 2 1 1 0 1 -1 0", 54},   // a negative foundation modulus
        {"1 1 0 0 0", "1 2 0 0 0", 56},                // more rows than MAXTEMP
        {"1 1 0 0 0", "2 1 0 0 0", 56},                // material outside 1..NUMMAT
        {"0 10920 0 0.3 0 0 0", "0 0 0 0.3 0 0 0", 57},  // E(N) not positive
        {"1 1 1 0", "1 3 1 0", 76},                    // pressure type 3
        {"1 1 1 0", "0 1 1 0", 76},                    // label below 1
        {"1 1 1 2 1", "1 2 1 2 1", 77},                // a label no pressure card gave
        {"1 1 1 2 1", "1 0 1 2 1", 77},                // label 0
        {"1 1 1 2 1", "9 1 1 2 1", 77},                // set 9
        {"1 1 2 5 4 1 0.1 0 0 1", "1 1 2 5 4 1 0 0 0 1", 58},  // thickness 0
        {"1 1 2 5 4 1 0.1 0 0 1", "3 1 2 5 4 1 0.1 0 0 1", 58},  // element outside 1..NEL
        {"1 1 2 5 4 1 0.1 0 0 1", "1 1 2 5 7 1 0.1 0 0 1", 58},  // node outside the model
        {"1 1 2 5 4 1 0.1 0 0 1", "1 1 2 5 4 2 0.1 0 0 1", 58},  // material outside 1..NUMMAT
        {"1 1 2 5 4 1 0.1 0 0 1", "1 1 1 5 4 1 0.1 0 0 1", 59},  // coincident corners
        {"1 1 2 5 4 1 0.1 0 0 1", "1 1 2 3 3 1 0.1 0 0 1", 59},  // corners on a line
    };
    for (const Case& c : cases) {
        TempDir dir;
        const JobRun r = run_deck(dir, replaced(deck, c.from, c.to));
        EXPECT_EQ(r.run.status, c.code) << c.to;
        char line[96];
        std::snprintf(line, sizeof line, "\nMessaggio di Errore del Solutore - Codice di Errore =%4d - Esecuzione Terminata\n",
                      c.code);
        EXPECT_NE(r.report.find(line), std::string::npos) << c.to;
    }
}

// The small plate's group with `materials` material blocks of the given row counts; material 1
// is the plate's, the others rise by 100 degrees a row.
std::string plate_with_materials(const std::vector<int>& rows) {
    const int most = *std::max_element(rows.begin(), rows.end());
    std::ostringstream group, cards;
    group << "6 2 " << rows.size() << ' ' << most << " 0 1 0 0";
    for (std::size_t m = 0; m < rows.size(); ++m) {
        cards << m + 1 << ' ' << rows[m] << " 0 0 0";
        for (int r = 0; r < rows[m]; ++r) cards << '\n' << 100 * r << " 10920 0 0.3 0 0 0";
        if (m + 1 < rows.size()) cards << '\n';
    }
    const std::string deck = replaced(small_plate().deck(), "6 2 1 1 0 1 0 0", group.str());
    return replaced(deck, "1 1 0 0 0\n0 10920 0 0.3 0 0 0", cards.str());
}

// A material's title and row headings come before its temperature rows, each row listed as it is
// read after a blank line: a bad second row stops the job with the first row already listed.
TEST(ShellJob, MaterialRowsAreListedAsTheyAreRead) {
    const std::string heading = "Temperatura       E(N)       E(S)     NU(NS)      G(NS)       A(N)       A(S)";
    const std::string first_row = "  0.000E+00  1.092E+04  1.092E+04  3.000E-01  4.200E+03  0.000E+00  0.000E+00";
    {
        TempDir dir;
        const std::string deck = replaced(plate_with_materials({2}), "100 10920 0 0.3 0 0 0", "100 0 0 0.3 0 0 0");
        const JobRun r = run_deck(dir, deck);
        EXPECT_EQ(r.run.status, 57);
        EXPECT_THAT(r.report, HasSubstr("\nMATERIALE NUMERO     1\n"));
        EXPECT_THAT(r.report, HasSubstr("\n           2  0.0000E+00  0.0000E+00  0.0000E+00\n\n" + heading + "\n\n" +
                                        first_row + "\n\nMessaggio di Errore del Solutore"));
    }
    TempDir dir;
    const JobRun r = run_deck(dir, plate_with_materials({2}));
    ASSERT_EQ(r.run.status, 0) << r.report;
    EXPECT_THAT(r.report, HasSubstr("\n" + heading + "\n\n" + first_row +
                                    "\n\n  1.000E+02  1.092E+04  1.092E+04  3.000E-01  4.200E+03  0.000E+00  0.000E+00\n"));
}

// Row headings never end a page: a material whose headings would fall within the last three lines
// of a page starts them on the next, with a first row under them.
TEST(ShellJob, MaterialRowHeadingsKeepRoomForARow) {
    TempDir dir;
    const JobRun r = run_deck(dir, plate_with_materials({1, 2, 3, 1, 1, 2, 1, 3, 1, 1, 2, 2}));
    ASSERT_EQ(r.run.status, 0) << r.report;
    const auto lines = test::report_lines(r.report);
    int headings = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with("Temperatura")) continue;
        ++headings;
        ASSERT_LT(i + 2, lines.size());
        EXPECT_EQ(lines[i + 1], "") << "heading at report line " << i + 1;
        EXPECT_TRUE(lines[i + 2].starts_with("  ") && lines[i + 2].find("E+") != std::string::npos)
            << "heading at report line " << i + 1 << " followed by \"" << lines[i + 2] << '"';
    }
    EXPECT_EQ(headings, 12);
}

TEST(ShellJob, PressureLabelsAndTriangles) {
    // Labels 7 and 3, then 7 again: two pressures, 7 now of value 2; the table names labels.
    PlateDeck p = small_plate();
    p.pressure_count = 3;
    p.pressures = "7 1 5 0\n3 1 1 0\n7 1 2 0\n";
    p.load_table = "1 7 1 0 0\n2 3 2 0 0\n";
    std::string deck = replaced(p.deck(), "2 2 3 6 5 1 0.1 0 0 1", "2 2 3 6 6 1 0.1 0 0 1");
    TempDir dir;
    const JobRun r = run_deck(dir, deck);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // Element 1 carries the first place (label 7) in set A, element 2 the second (label 3) in set B.
    EXPECT_THAT(r.report, HasSubstr("\n     1     1     0     0     0     0     0     0     0\n"
                                    "     2     0     2     0     0     0     0     0     0\n"));
    // The triangle's row shows K = L.
    EXPECT_THAT(r.report, HasSubstr("\n     2     2     3     6     6     1     *"));
    // Load case 1 takes set A: 2 on element 1 (area 0.5), nothing on the triangle.
    EXPECT_NEAR(totals(r.report, reactions)[2], -2 * 0.5, 1e-9);
}

TEST(ShellJob, FreePlateOnAFoundationSettlesEvenly) {
    // 4 x 3 elements of 0.5 x 0.4; q = 1, k = 250: w = q / k everywhere and no moments.
    PlateDeck p;
    p.nx = 4;
    p.ny = 3;
    p.lx = 2;
    p.ly = 1.2;
    p.edges = PlateDeck::free;
    p.foundation = 250;
    TempDir dir;
    const JobRun r = run_deck(dir, p.deck());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    for (int n = 1; n <= 20; ++n) {
        const auto row = node_row(r.report, displacements, n);
        ASSERT_TRUE(row) << n;
        EXPECT_NEAR((*row)[2], 1.0 / 250, 1e-12) << n;
        EXPECT_NEAR((*row)[3], 0.0, 1e-12) << n;
    }
    for (int e = 1; e <= 12; ++e)
        for (double v : shell_values(r.report, e)) EXPECT_NEAR(v, 0.0, 1e-9) << e;
}

TEST(ShellJob, ThroughThicknessGradientOfClampedAndFreePlates) {
    // E 10920, nu 0.3, t 0.1 (D = 1), alpha 1e-5, g = 200: M = D (1 + nu) alpha g = 0.0026 and
    // surface stresses E alpha g t / (2 (1 - nu)) = 1.56.
    PlateDeck p;
    p.nx = p.ny = 4;
    p.edges = PlateDeck::clamped;
    p.alpha = 1e-5;
    p.gradient = 200;
    p.pressure_count = 0;
    p.pressures.clear();
    p.multipliers = "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    const double m = p.rigidity() * 1.3 * 1e-5 * 200, s = 10920 * 1e-5 * 200 * 0.1 / (2 * 0.7);
    {
        TempDir dir;
        const JobRun r = run_deck(dir, p.deck());
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        for (int e : {1, 6, 16}) {
            const Six centre = shell_values(r.report, e);
            EXPECT_NEAR(std::abs(centre[3]), m, 1e-6) << e;
            EXPECT_NEAR(std::abs(centre[4]), m, 1e-6) << e;
            EXPECT_NEAR(centre[5], 0.0, 1e-9) << e;
        }
        // The upper face line follows "Centro": S-xx of the face.
        const auto at = r.report.find("\nCentro", r.report.find("  Elemento     6  -  "));
        EXPECT_NEAR(std::abs(report_number(r.report.substr(at + 7, 12))), s, 1e-3);
    }
    // The same plate held at one corner only bends freely: no moments.
    p.edges = PlateDeck::free;
    std::string deck = replaced(p.deck(), "1 1 1 0 0 0 1 0 0 0 0 0", "1 1 1 1 1 1 1 0 0 0 0 0");
    TempDir dir;
    const JobRun r = run_deck(dir, deck);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    for (int e : {1, 6, 16})
        for (double v : shell_values(r.report, e)) EXPECT_NEAR(v, 0.0, 1e-9) << e;
}

// The Scordelis-Lo roof: R 25, L 50, 80 degrees, t 0.25, E 4.32e8, nu 0, self-weight 90 per unit
// area, on rigid diaphragms. A quarter: x from the diaphragm (0) to mid-span (25), the angle from
// the crown (0) to the free edge (40 degrees); rotation springs for the facets' normal rotations.
std::string roof_deck(int n) {
    std::ostringstream d;
    d << "INPUT\nCopertura di Scordelis-Lo\n" << (n + 1) * (n + 1) << " 1 1 0 0 0 0 0\n";
    const double pi = std::numbers::pi;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            int r[6] = {0, 0, 0, 0, 0, 0};
            if (i == 0) r[1] = r[2] = 1;                  // diaphragm
            if (i == n) r[0] = r[4] = r[5] = 1;           // mid-span symmetry
            if (j == 0) r[1] = r[3] = r[5] = 1;           // crown symmetry
            const double angle = 40.0 * pi / 180 * j / n;
            d << j * (n + 1) + i + 1;
            for (int c : r) d << ' ' << c;
            d << ' ' << num(25.0 * i / n) << ' ' << num(25 * std::sin(angle)) << ' ' << num(25 * std::cos(angle))
              << " 0 0\n";
        }
    d << "SHELL\n6 " << n * n << " 1 1 1 0 0 0\n1 1 360 0 0\n0 4.32e8 0 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n-1 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1;
            d << j * n + i + 1 << ' ' << a << ' ' << a + 1 << ' ' << a + n + 2 << ' ' << a + n + 1 << " 1 0.25 0 0 1\n";
        }
    d << "SOLVE\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    return d.str();
}

double roof_edge_deflection(int n) {
    TempDir dir;
    const JobRun r = run_deck(dir, roof_deck(n));
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    const auto row = node_row(r.report, displacements, (n + 1) * (n + 1));
    EXPECT_TRUE(row.has_value());
    return row ? (*row)[2] : 0.0;
}

TEST(ShellJob, ScordelisLoRoof) {
    // The published mid-side deflection of the free edge: 0.3024 downward.
    const double w16 = roof_edge_deflection(16);
    EXPECT_NEAR(w16, -0.3024, 0.03 * 0.3024);
    std::printf("Scordelis-Lo free edge mid-span: 16 x 16 %.5f\n", w16);
}

// A quarter of a doubly curved or cylindrical shell on an (n + 1) x (n + 1) grid of nodes, node
// (i, j) at `position(i, j)` with restraints `codes(i, j)`; rotation springs on; 1 along +X at
// node (0, 0) and -1 along Y at node (n, 0) for `loads` 2, or only the latter for 1.
template <class Position, class Codes>
std::string curved_shell_deck(int n, double e, double nu, double t, Position position, Codes codes, int loads) {
    std::ostringstream d;
    d << "INPUT\nGuscio curvo caricato\n" << (n + 1) * (n + 1) << " 1 1 0 0 0 0 0\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            d << j * (n + 1) + i + 1;
            for (int c : codes(i, j)) d << ' ' << c;
            for (double x : position(i, j)) d << ' ' << num(x);
            d << " 0 0\n";
        }
    d << "SHELL\n6 " << n * n << " 1 1 1 0 0 0\n1 1 0 0 0\n0 " << num(e) << " 0 " << num(nu) << " 0 0 0\n";
    for (int k = 0; k < 5; ++k) d << "0 0 0 0 0 0 0 0\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1;
            d << j * n + i + 1 << ' ' << a << ' ' << a + 1 << ' ' << a + n + 2 << ' ' << a + n + 1 << " 1 " << num(t)
              << " 0 0 1\n";
        }
    d << "SOLVE\n";
    if (loads == 2) d << "1 1 1 0 0 0 0 0\n";
    d << n + 1 << " 1 0 " << (loads == 2 ? "-1" : "-0.25") << " 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    d << "STRES\n1\n0\nEND\n";
    return d.str();
}

TEST(ShellJob, PinchedHemisphereAndPinchedCylinder) {
    using Point = std::array<double, 3>;
    using Codes = std::array<int, 6>;
    const double pi = std::numbers::pi;
    // Hemisphere with an 18 degree hole: R 10, t 0.04, E 6.825e7, nu 0.3, two pairs of opposite
    // loads of 2 on the equator; published displacement under the load 0.094. A quarter between
    // the X-Z and Y-Z planes, latitude 0 to 72 degrees, Z held at one load point.
    const int nh = 8;
    auto sphere = [&](int i, int j) {
        const double th = pi / 2 * i / nh, phi = 72.0 * pi / 180 * j / nh;
        return Point{i == nh ? 0.0 : 10 * std::cos(phi) * std::cos(th), i == 0 ? 0.0 : 10 * std::cos(phi) * std::sin(th),
                     10 * std::sin(phi)};
    };
    auto sphere_codes = [&](int i, int j) {
        Codes c{};
        if (i == 0) c = {0, 1, 0, 1, 0, 1};
        if (i == nh) c = {1, 0, 0, 0, 1, 1};
        if (i == 0 && j == 0) c[2] = 1;
        return c;
    };
    TempDir hemisphere_dir;
    const JobRun h = run_deck(hemisphere_dir, curved_shell_deck(nh, 6.825e7, 0.3, 0.04, sphere, sphere_codes, 2));
    ASSERT_EQ(h.run.status, 0) << h.run.err;
    const auto under_load = node_row(h.report, displacements, 1);
    ASSERT_TRUE(under_load.has_value());
    EXPECT_NEAR((*under_load)[0], 0.094, 0.02 * 0.094);

    // Cylinder R 300, L 600, t 3, E 3e6, nu 0.3 between rigid diaphragms, pinched by 1 at
    // mid-length top and bottom: published 1.8248e-5 under the load. An eighth: the angle from
    // the X axis to the top, Z from mid-length to the diaphragm.
    const int nc = 24;
    auto cylinder = [&](int i, int j) {
        const double th = pi / 2 * i / nc;
        return Point{i == nc ? 0.0 : 300 * std::cos(th), i == 0 ? 0.0 : 300 * std::sin(th), 300.0 * j / nc};
    };
    auto cylinder_codes = [&](int i, int j) {
        Codes c{};
        if (j == 0) c[2] = c[3] = c[4] = 1;
        if (i == nc) c[0] = c[4] = c[5] = 1;
        if (i == 0) c[1] = c[3] = c[5] = 1;
        if (j == nc) c[0] = c[1] = c[5] = 1;
        return c;
    };
    TempDir cylinder_dir;
    const JobRun c = run_deck(cylinder_dir, curved_shell_deck(nc, 3e6, 0.3, 3, cylinder, cylinder_codes, 1));
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    const auto pinched = node_row(c.report, displacements, nc + 1);
    ASSERT_TRUE(pinched.has_value());
    EXPECT_NEAR((*pinched)[1], -1.8248e-5, 0.02 * 1.8248e-5);
}

TEST(ShellJob, SimplySupportedPlateFrequency) {
    // omega_1 = 2 pi^2 / a^2 sqrt(D / (rho t)) with D = 1, rho = 2, t = 0.1.
    PlateDeck p;
    p.density = 2;
    p.analysis = 1;
    p.load_cases = 0;
    p.pressure_count = 0;
    p.pressures.clear();
    p.eigen = " 1 0 0 0 0 0\n";
    TempDir dir;
    const JobRun r = run_deck(dir, p.deck());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    RecordFile control = RecordFile::open_sequential(dir / "job.008", 8, FileStatus::old_file);
    const ModuleStatusBlock status = read_module_status_block(control);
    RecordFile results = RecordFile::open_sequential(dir / "job.009", 9, FileStatus::old_file);
    results.skip_records(status.block_count);
    const StoredModes modes = read_stored_modes(results, 1);
    const double omega = 1 / std::sqrt(modes.mu[0]);
    const double exact = 2 * std::numbers::pi * std::numbers::pi * std::sqrt(1 / (2 * 0.1));
    EXPECT_NEAR(omega, exact, 0.02 * exact);
}

TEST(ShellJob, HydrostaticWallCarriesItsWater) {
    // A wall 3 wide and 4 high in the X-Z plane, fixed at its foot, water of 20 per unit volume up
    // to Z = 3: g Zf^2 / 2 = 90 per unit width. Rows of elements have their centroids at Z 0.5,
    // 1.5, 2.5 and 3.5; the top row lies above the water and takes nothing.
    PlateDeck p;
    p.nx = 3;
    p.ny = 4;
    p.lx = 3;
    p.ly = 4;
    p.edges = PlateDeck::wall;
    p.pressures = "5 2 20 3\n";
    p.load_table = "1 5 1 12 1\n";
    TempDir dir;
    const JobRun r = run_deck(dir, p.deck());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NEAR(std::abs(totals(r.report, reactions)[1]), 20 * 3 * 3 * 3 / 2.0, 1e-6);
    EXPECT_THAT(r.report, HasSubstr("\n     9    11    12    16    15     1     *   1.00E-01"));
    EXPECT_THAT(r.report, HasSubstr("\n    10    13    14    18    17     1         1.00E-01"));
}

TEST(ShellJob, StressRecordsCarryCornersThicknessAndCornerCount) {
    // Element 1 a quadrilateral, element 2 a triangle; node 6's translations follow node 5
    // through the rigid offset between them, so element 2 gains two freedoms per translation.
    PlateDeck p = small_plate();
    std::string deck = replaced(p.deck(), "2 2 3 6 5 1 0.1 0 0 1", "2 2 3 6 6 1 0.1 0 0 1");
    deck = replaced(deck, "6 1 1 1 1 1 1 1 1 0 0 0", "6 5 5 5 1 1 1 1 1 0 0 0");
    TempDir dir;
    const JobRun r = run_deck(dir, deck);
    ASSERT_EQ(r.run.status, 0) << r.run.err << r.report;
    RecordFile stress = RecordFile::open_sequential(dir / "job.001", 1, FileStatus::old_file);
    const GroupHeader header = read_group_header(stress);
    EXPECT_EQ(header[0], 6);
    EXPECT_EQ(header[1], 2);
    const ElementStressRecord quad = read_stress_record(stress, {});
    const ElementStressRecord tri = read_stress_record(stress, {});
    EXPECT_EQ(quad.nd(), 24);
    EXPECT_EQ(tri.nd(), 18 + 6);
    for (const ElementStressRecord* e : {&quad, &tri}) {
        const std::size_t nd = e->location.size();
        EXPECT_EQ(e->stress_rows, 6);
        EXPECT_EQ(e->material, 1);
        ASSERT_EQ(e->values.size(), 30 * nd + 50);
        EXPECT_EQ(e->values[30 * nd + 48], 0.1);
    }
    EXPECT_EQ(quad.values.back(), 4.0);
    EXPECT_EQ(tri.values.back(), 3.0);
    const std::size_t nd = tri.location.size();
    for (std::size_t j = 0; j < nd; ++j)
        for (std::size_t row = 0; row < 6; ++row) EXPECT_EQ(tri.values[6 * nd + 48 + 3 + 4 * (row + 6 * j)], 0.0);
}

TEST(ShellJob, WeightAndSpinGoToTheirSets) {
    // A 1 x 1 plate, t 0.1, weight 7 and density 3 per unit volume, every node held in X and Y:
    // set A takes half the weight along Y and a spin of 2 about Z (printed as read, used squared).
    // The reactions return rho t omega^2 int (x, y) dA = 0.6 each way and 0.1 x 7 x 0.5 = 0.35.
    PlateDeck p;
    p.nx = p.ny = 4;
    p.weight = 7;
    p.density = 3;
    p.pressure_count = 0;
    p.pressures.clear();
    p.multipliers = "0 0 0 0 0 0 0 0\n0.5 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n";
    TempDir dir;
    const JobRun r = run_deck(dir, p.deck());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const Six total = totals(r.report, reactions);
    EXPECT_NEAR(total[0], -0.6, 1e-9);
    EXPECT_NEAR(total[1], -0.95, 1e-9);
    EXPECT_NEAR(total[2], 0.0, 1e-9);
    EXPECT_THAT(r.report, HasSubstr("\n  A       0.0000      0.5000      0.0000      0.0000      2.0000\n"));
    EXPECT_THAT(r.report, HasSubstr("VOLUME =  1.0000D-01        PESO =  7.0000D-01        MASSA =  3.0000D-01"));
}

TEST(ShellJob, GeneratedElementTakesTheClosingCardsThicknessAndTemperatures) {
    // Cards for elements 1 and 3 of a strip of three: element 2 takes the nodes of element 1 plus
    // KG, its material, and the thickness, Tref and gradient of the card of element 3.
    PlateDeck p;
    p.nx = 3;
    p.ny = 1;
    std::string deck = replaced(p.deck(), "3 3 4 8 7 1 0.1 0 0 1", "3 3 4 8 7 1 0.2 5 7 1");
    deck.erase(deck.find("\n2 2 3 7 6 1 0.1 0 0 1\n"), 22);
    TempDir dir;
    const JobRun r = run_deck(dir, deck);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_THAT(r.report, HasSubstr("\n     2     2     3     7     6     1     *   2.00E-01     5.00    7.000"));
    EXPECT_THAT(r.report, HasSubstr("VOLUME =  1.6667D-01"));
}

}  // namespace
}  // namespace klt

// Whole SHELL jobs read back from their reports and work files: plates against Navier and
// Timoshenko, foundation, thermal gradient, hydrostatic wall, the Scordelis-Lo roof, plate
// frequencies, card rules, records and error jobs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

double parse_field(std::string t) {
    for (char& c : t)
        if (c == 'D') c = 'E';
    return t.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(t);
}

// The row of `node` in the table under `heading`, across page breaks; blank columns read 0.
std::optional<Six> node_row(const std::string& report, const std::string& heading, int node) {
    auto at = report.find("\n" + heading + "\n");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream in(report.substr(at + 1));
    std::string line;
    std::getline(in, line);
    char label[16];
    std::snprintf(label, sizeof label, "%5d", node);
    while (std::getline(in, line)) {
        if (line.starts_with("OUTPUT SFORZI") || line.starts_with("REAZIONI") || line.starts_with("SPOSTAMENTI"))
            break;
        if (line.size() < 6 || line.compare(0, 5, label) != 0 || line[5] != ' ') continue;
        line.resize(5 + 6 * 12, ' ');
        Six v{};
        for (std::size_t k = 0; k < 6; ++k) v[k] = parse_field(line.substr(5 + 12 * k, 12));
        return v;
    }
    return std::nullopt;
}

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
    for (std::size_t k = 0; k < 6; ++k) v[k] = parse_field(line.substr(6 + 12 * k, 12));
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
        x = parse_field(f);
    }
    return v;
}

const std::string displacements = "SPOSTAMENTI E ROTAZIONI NODALI - CARICO   1";
const std::string reactions = "REAZIONI VINCOLARI - CONDIZIONE DI CARICO N.   1";

std::string num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// A flat rectangular plate of nx x ny quadrilaterals in the XY plane, nodes row by row from
// (0, 0), elements counter-clockwise about +Z. Every node holds X, Y and ZZ; `edge` restraints
// (w, rotation about the edge's normal, rotation about the edge) go on the boundary nodes.
struct PlateDeck {
    int nx = 8, ny = 8;
    double lx = 1, ly = 1, t = 0.1, e = 10920, nu = 0.3;
    enum Edges { simple, clamped, free } edges = simple;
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

TEST(ShellJob, ClampedPlateMeetsTimoshenko) {
    PlateDeck p;
    p.nx = p.ny = 16;
    p.edges = PlateDeck::clamped;
    EXPECT_NEAR(centre_deflection(p), 0.00126532, 0.01 * 0.00126532);
}

}  // namespace
}  // namespace klt

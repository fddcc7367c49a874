// Whole truss jobs through STRES: element strains, stresses, forces, the buckling check and the
// stress summary, against closed forms.
#include "job/fields.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string e12(double v) { return field_e(v, 12, 4, 'D', true); }

std::string truss_row(int element, int material, std::initializer_list<double> values) {
    std::string row = field_i(element, 5) + field_i(material, 4);
    for (double v : values) row += e12(v);
    return "\n" + row + "\n";
}

// One extreme pair of a summary row: value and element.
std::string pair(double v, int element) { return " " + field_e(v, 10, 3, 'D', true) + field_i(element, 6); }

std::string run_report(const std::string& deck) {
    const test::DeckJob job(deck);
    EXPECT_EQ(job.run.status, 0) << job.run.err;
    return job.report;
}

// Node 1 (0,0) pinned, node 2 (4,0) on a roller, node 3 (0,3) loaded by (8, -12). Statics:
// N12 = 8, N13 = -6, N23 = -10. E = 1000, A = 1, Imin = 0.01 (r = 0.1). Bar 2 uses property 3,
// the others property 1; property 2 is unused.
const std::string three_bar_deck = R"(INPUT
Three-bar truss
3 -1 1 0 0 0 0 0
1 1 1 1 0 0 0 0 0 0 0 0
2 0 1 1 0 0 0 4 0 0 0 0
3 0 0 1 0 0 0 0 3 0 0 0
TRUSS
1 3 3
1 1000 0 1 0 0 0.01
2 1000 0 1 0 0 0.01
3 1000 0 1 0 0 0.01
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 1 0 0
2 1 3 3 0 0
3 2 3 1 0 0
SOLVE
3 1 8 -12 0 0 0 0
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
STRES
0
END
)";

TEST(ElementResultsJob, ThreeBarTrussForcesBucklingCheckAndSummary) {
    const std::string report = run_report(three_bar_deck);
    const double e = 1000, pi2 = std::numbers::pi * std::numbers::pi;
    EXPECT_THAT(report, HasSubstr("\nOUTPUT SFORZI - CONDIZIONE DI CARICO N.   1\nELEMENTI TRUSS - GRUPPO   1\n\n"));
    EXPECT_THAT(report, HasSubstr("\n Elem  Mat.   Deform.      Sforzo       Forza        PE/P      Lambda\n  No.   No.\n\n"));
    // Tension: three values only. Compression: PE/P = (r/L)^2 pi^2 / |e| and Lambda = L / r.
    EXPECT_THAT(report, HasSubstr(truss_row(1, 1, {8 / e, 8, 8})));
    const double rl13 = 0.1 / 3, rl23 = 0.1 / 5;
    EXPECT_THAT(report, HasSubstr(truss_row(2, 3, {-6 / e, -6, -6, rl13 * rl13 * pi2 / (6 / e), 30})));
    EXPECT_THAT(report, HasSubstr(truss_row(3, 1, {-10 / e, -10, -10, rl23 * rl23 * pi2 / (10 / e), 50})));

    // Summary: materials 1 and 3, with material 2 unused in between.
    EXPECT_THAT(report, HasSubstr("\nRIEPILOGO SFORZI\n\nMat.  Sfo.    Min Alg  Elem    Max Alg  Elem"
                                  "    Min Ass  Elem    Max Ass  Elem\n\n"));
    EXPECT_THAT(report, HasSubstr("\n   1  STRN" + pair(-0.01, 3) + pair(0.008, 1) + pair(0.008, 1) + pair(-0.01, 3) +
                                  "\n      STRS" + pair(-10, 3) + pair(8, 1) + pair(8, 1) + pair(-10, 3) + "\n"));
    const double pe3 = rl23 * rl23 * pi2 / 0.01;
    EXPECT_THAT(report, HasSubstr("\n      PE/P" + pair(0, 1) + pair(pe3, 3) + pair(0, 1) + pair(pe3, 3) +
                                  "\n      LAMB" + pair(0, 1) + pair(50, 3) + pair(0, 1) + pair(50, 3) + "\n"));
    EXPECT_THAT(report, HasSubstr("\n\n   3  STRN" + pair(-0.006, 2) + pair(-0.006, 2) + pair(-0.006, 2) +
                                  pair(-0.006, 2) + "\n"));
    EXPECT_THAT(report, Not(HasSubstr("   2  STRN")));
}

// A bar heated by dT between two fixed nodes, and an unheated bar to a free node. Both use
// property 2 of two: strain -alpha dT, force -E A alpha dT; no check with Imin = 0.
const std::string heated_bar_deck = R"(INPUT
Heated bar between fixed nodes
3 -1 1 0 0 0 0 0
1 1 1 1 0 0 0 0 0 0 0 0
2 1 1 1 0 0 0 2 0 0 0 0
3 0 1 1 0 0 0 4 0 0 0 0
TRUSS
1 2 2
1 1000 0 1 0 0 0
2 2000 1e-5 2 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
1 1 2 2 50 0
2 2 3 2 0 0
SOLVE
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
STRES
7
10
0
END
)";

TEST(ElementResultsJob, HeatedBarBetweenFixedNodesAndSummaryOfMaterialTwo) {
    const std::string report = run_report(heated_bar_deck);
    const double e = 2000, alpha = 1e-5, area = 2, dt = 50;
    EXPECT_THAT(report, HasSubstr(truss_row(1, 2, {-alpha * dt, -e * alpha * dt, -e * area * alpha * dt})));
    EXPECT_THAT(report, HasSubstr(truss_row(2, 2, {0, 0, 0})));
    EXPECT_THAT(report, HasSubstr("\n   2  STRN" + pair(-alpha * dt, 1) + pair(0, 2) + pair(0, 2) +
                                  pair(-alpha * dt, 1) + "\n"));
    EXPECT_THAT(report, Not(HasSubstr("   1  STRN")));
    EXPECT_THAT(report, Not(HasSubstr("SPOSTAMENTI E ROTAZIONI NODALI")));  // option 1 not chosen
}

// The BEAM example: a cantilever of length 2 fixed at end I. Case 1: tip load 10, so end I carries
// shear 10 and moment 20; case 2: uniform load 4, shear 8 and moment 4 * 2^2 / 2 at end I, none at
// end J.
TEST(ElementResultsJob, BeamCantileverEndForces) {
    const std::string deck = test::read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / "beam_cantilever.dat");
    const std::string report = run_report(deck);
    struct Case { int load_case; double shear_i, moment_i, shear_j; };
    for (const Case& c : {Case{1, 10, 20, 10}, Case{2, 8, 8, 0}}) {
        const std::string heading = "OUTPUT SFORZI - CONDIZIONE DI CARICO N." + field_i(c.load_case, 4);
        const auto at = report.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        const auto rows = report.find("\n\n\n    1", at);  // blank line and the element's blank line
        ASSERT_NE(rows, std::string::npos);
        auto value = [&](int row, int k) {
            std::string field = report.substr(rows + 3 + static_cast<std::size_t>(row) * 78 + 5 + 12 * k, 12);
            field[field.find('D')] = 'E';
            return std::stod(field);
        };
        EXPECT_NEAR(std::abs(value(0, 1)), c.shear_i, 1e-9) << c.load_case;
        EXPECT_NEAR(std::abs(value(0, 5)), c.moment_i, 1e-9) << c.load_case;
        EXPECT_NEAR(std::abs(value(1, 1)), c.shear_j, 1e-9) << c.load_case;
        EXPECT_NEAR(value(1, 5), 0, 1e-9) << c.load_case;
    }
}

}  // namespace
}  // namespace klt

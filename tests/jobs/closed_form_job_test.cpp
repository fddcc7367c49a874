// Whole frame, truss and spring jobs against the hand calculations an engineer checks them by: a
// continuous beam with several load cases and a combination, fixed-ended members under every kind
// of element load, a two-storey shear frame's modes, spectrum and harmonic response, an eccentric
// load through a rigid link, masses tied off their master (and where that does not matter), an
// inclined roller and a rotational spring.
#include "job/fields.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>

namespace klt {
namespace {

using test::NodeValues;

struct DeckRun : test::DeckJob {
    using DeckJob::DeckJob;
    NodeValues displacements(int load_case) const {
        return test::node_table(report, test::displacement_heading(load_case));
    }
    NodeValues reactions(int load_case) const { return test::node_table(report, test::reaction_heading(load_case)); }
    std::map<int, std::array<double, 12>> end_forces(int load_case) const {
        return test::beam_end_forces(report, test::element_heading(load_case));
    }
};

// Printed values carry five significant digits.
void expect_close(double got, double want, const std::string& what, double relative = 2e-4) {
    EXPECT_NEAR(got, want, relative * std::abs(want) + 1e-9) << what;
}

// Two spans of 5 along X (pin, roller, roller), EI = 2e4, alpha = 1.2e-5. Set A: 10 per unit
// length downward on both spans; set B: 20 downward at the middle of span 1; set C: both spans
// 30 degrees warmer; set D: self-weight, 1000 per unit volume on an area of 0.01 = set A again.
// Case 4 is 1.35 A + 1.5 B.
constexpr const char* continuous_beam = R"(INPUT
Trave continua due campate
3 1 5 0 0 0 0 0
1 1 1 1 1 1 0 0 0 0 0 0
2 0 1 1 1 1 0 5 0 0 0 0
3 0 1 1 1 1 0 10 0 0 0 0
BEAM
2 2 1 0 1 3
1 2e8 0.3 1000 1.2e-5 0
1 0 0.01 0 0 1e-4 1e-4 1e-4
0 0 0 0
0 0 0 -1
0 0 0 0
1 0 -10 -10 0 0 0
0 0 0 0 0
2 0 0 0 0 0 0
0.5 0 -20 0 0
3 0 0 0 0 0 30
0 0 0 0 0
1 1 2 -2 1 1 -1 -2 -3 0
2 2 3 -2 1 1 -1 0 -3 0
SOLVE
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
0 1 0 0 0 0 0 0
0 0 1 0 0 0 0 0
1.35 1.5 0 0 0 0 0 0
0 0 0 1 0 0 0 0
STRES
0
END
)";

TEST(ClosedFormJob, ContinuousBeamLoadCasesCombinationAndSelfWeight) {
    const DeckRun job(continuous_beam);
    ASSERT_EQ(job.run.status, 0) << job.report;
    constexpr double q = 10, p = 20, l = 5, ei = 2e4, alpha_dt = 1.2e-5 * 30;

    // Uniform load: each span is propped at the middle support; end slopes q l^3 / (48 EI).
    struct Case { std::array<double, 3> rotation, reaction; };
    const double mb = 3 * p * l / 32;  // middle support moment under the point load
    const Case uniform{{-q * l * l * l / (48 * ei), 0, q * l * l * l / (48 * ei)},
                       {3 * q * l / 8, 10 * q * l / 8, 3 * q * l / 8}};
    const Case point{{-(p * l * l / (16 * ei) - mb * l / (6 * ei)), mb * l / (3 * ei), -mb * l / (6 * ei)},
                     {13 * p / 32, 22 * p / 32, -3 * p / 32}};
    Case combined{};
    for (int k = 0; k < 3; ++k) {
        combined.rotation[k] = 1.35 * uniform.rotation[k] + 1.5 * point.rotation[k];
        combined.reaction[k] = 1.35 * uniform.reaction[k] + 1.5 * point.reaction[k];
    }
    const std::pair<int, const Case*> cases[] = {{1, &uniform}, {2, &point}, {4, &combined}, {5, &uniform}};
    for (const auto& [c, want] : cases) {
        const auto u = job.displacements(c);
        const auto r = job.reactions(c);
        const std::string name = "case " + std::to_string(c);
        for (int n = 1; n <= 3; ++n) {
            expect_close(u.at(n)[5], want->rotation[n - 1], name + " rotation", 1e-4);
            expect_close(r.at(n)[1], want->reaction[n - 1], name + " reaction", 1e-3);
        }
    }
    // The internal moment over the middle support, end J of span 1.
    expect_close(job.end_forces(1).at(1)[11], -q * l * l / 8, "support moment");
    expect_close(job.end_forces(2).at(1)[11], -mb, "support moment under the point load");

    // A free expansion: the roller ends slide, nothing is strained.
    const auto thermal = job.displacements(3);
    expect_close(thermal.at(2)[0], alpha_dt * l, "middle support slides");
    expect_close(thermal.at(3)[0], 2 * alpha_dt * l, "far support slides");
    for (const auto& [element, f] : job.end_forces(3))
        for (double v : f) EXPECT_NEAR(v, 0.0, 1e-9) << "element " << element;
}

// Eight members of length 6 fixed at both ends, each taking one element load in set A, and a
// free unloaded cantilever so that the model has equations.
constexpr const char* fixed_ended_members = R"(INPUT
Travi incastrate: carichi di elemento
18 1 1 0 0 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 1 1 1 1 1 1 6 0 0 0 0
3 1 1 1 1 1 1 0 10 0 0 0
4 1 1 1 1 1 1 6 10 0 0 0
5 1 1 1 1 1 1 0 20 0 0 0
6 1 1 1 1 1 1 6 20 0 0 0
7 1 1 1 1 1 1 0 30 0 0 0
8 1 1 1 1 1 1 6 30 0 0 0
9 1 1 1 1 1 1 0 40 0 0 0
10 1 1 1 1 1 1 6 40 0 0 0
11 1 1 1 1 1 1 0 50 0 0 0
12 1 1 1 1 1 1 6 50 0 0 0
13 1 1 1 1 1 1 0 60 0 0 0
14 1 1 1 1 1 1 6 60 0 0 0
15 1 1 1 1 1 1 0 70 0 0 0
16 1 1 1 1 1 1 6 70 0 0 0
17 1 1 1 1 1 1 0 80 0 0 0
18 0 0 0 0 0 0 6 80 0 0 0
BEAM
2 9 1 0 1 8
1 2e8 0.3 0 1e-5 0
1 0 0.01 0 0 1e-4 1e-4 1e-4
0 0 0 0
0 0 0 0
0 0 0 0
1 0.5 -10 0 0 0 0
0 0 0 0 0
2 0 0 -12 0 0 0
0 0 0 0 0
3 0 0 0 0 0 0
0.333333333333333 0 -20 0 0
4 0 0 0 0 0 0
0.25 0 0 0 30
5 0 0 0 5 5 0
0 0 0 0 0
6 0 0 0 0 0 0
0.25 10 0 10 0
7 0 0 0 0 0 20
0 0 0 0 0
8 0 -6 -12 0 0 0
0 0 0 0 0
1 1 2 -2 1 1 -1
2 3 4 -2 1 1 -2
3 5 6 -2 1 1 -3
4 7 8 -2 1 1 -4
5 9 10 -2 1 1 -5
6 11 12 -2 1 1 -6
7 13 14 -2 1 1 -7
8 15 16 -2 1 1 -8
9 17 18 -2 1 1
SOLVE
0 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0
STRES
7
0
END
)";

TEST(ClosedFormJob, FixedEndedMembersUnderEveryElementLoad) {
    const DeckRun job(fixed_ended_members);
    ASSERT_EQ(job.run.status, 0) << job.report;
    constexpr double l = 6;
    // Fixed-end reactions of a point load p at a from end I (b = l - a).
    auto point = [](double p, double a) {
        const double b = l - a;
        return std::array<double, 4>{p * b * b * (3 * a + b) / (l * l * l), p * a * b * b / (l * l),
                                     p * a * a * (a + 3 * b) / (l * l * l), -p * a * a * b / (l * l)};
    };
    // R2 and M3 at end I, R2 and M3 at end J, for the bending loads (downward = along -2).
    const double w = 10, a = 3;  // uniform over the first half
    const std::array<double, 4> partial{w * a * (2 * l * l * l - 2 * a * a * l + a * a * a) / (2 * l * l * l),
                                        w * a * a * (6 * l * l - 8 * a * l + 3 * a * a) / (12 * l * l),
                                        w * a - w * a * (2 * l * l * l - 2 * a * a * l + a * a * a) / (2 * l * l * l),
                                        -w * a * a * a * (4 * l - 3 * a) / (12 * l * l)};
    auto triangle = [](double d) {  // 0 at end I rising to d at end J
        return std::array<double, 4>{3 * d * l / 20, d * l * l / 30, 7 * d * l / 20, -d * l * l / 20};
    };
    const double m0 = 30, am = 1.5, bm = l - am;  // a couple about local 3 at l / 4
    const std::array<double, 4> couple{6 * m0 * am * bm / (l * l * l), m0 * bm * (2 * am - bm) / (l * l),
                                       -6 * m0 * am * bm / (l * l * l), m0 * am * (2 * bm - am) / (l * l)};
    std::array<double, 4> trapezoid = triangle(6);
    for (int k = 0; k < 4; ++k) trapezoid[k] += std::array<double, 4>{18, 18, 18, -18}[k];  // 6 l / 2, 6 l^2 / 12

    const auto f = job.end_forces(1);
    const std::pair<int, std::array<double, 4>> bending[] = {
        {1, partial}, {2, triangle(12)}, {3, point(20, 2)}, {4, couple}, {8, trapezoid}};
    for (const auto& [element, want] : bending) {
        const auto& got = f.at(element);
        const std::string name = "element " + std::to_string(element);
        expect_close(got[1], want[0], name + " R2 at I");
        expect_close(got[5], want[1], name + " M3 at I");
        expect_close(got[7], want[2], name + " R2 at J");
        expect_close(got[11], want[3], name + " M3 at J");
    }
    // Uniform torque 5: each end holds half. Axial force and torque of 10 at l / 4: the near end
    // holds three quarters. A member 20 degrees warm: E A alpha dT in compression.
    expect_close(f.at(5)[3], -15, "torque at I");
    expect_close(f.at(5)[9], -15, "torque at J");
    for (int k : {0, 3}) {
        expect_close(f.at(6)[k], -7.5, "near end of element 6");
        expect_close(f.at(6)[6 + k], -2.5, "far end of element 6");
    }
    expect_close(f.at(7)[0], 2e8 * 0.01 * 1e-5 * 20, "thermal thrust at I");
    expect_close(f.at(7)[6], -2e8 * 0.01 * 1e-5 * 20, "thermal thrust at J");
}

// Two storeys of two columns (h = 3, EI = 2e4, fixed at both ends by the floors' held
// rotations), the right column tops coupled in X to the left ones, a mass of 100 a floor.
std::string shear_frame(const std::string& control, const std::string& solve_and_after) {
    return "INPUT\nTelaio shear-type a due piani\n" + control +
           "\n"
           "1 1 1 1 1 1 1 0 0 0 0 0\n2 1 1 1 1 1 1 6 0 0 0 0\n"
           "3 0 1 1 1 1 1 0 0 3 0 0\n4 -3 1 1 1 1 1 6 0 3 0 0\n"
           "5 0 1 1 1 1 1 0 0 6 0 0\n6 -5 1 1 1 1 1 6 0 6 0 0\n"
           "BEAM\n2 4 1 0 1 0\n1 2e8 0.3 0 0 0\n1 0 0.01 0 0 1e-4 1e-4 1e-4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n"
           "1 1 3 -1\n2 3 5 -1\n3 2 4 -1\n4 4 6 -1\n"
           "SOLVE\n3 0 100 0 0 0 0 0\n5 0 100 0 0 0 0 0\n" +
           solve_and_after;
}

// The row of mode 1 or 2 in the eigenvalue table: its eigenvalue.
double eigenvalue(const std::string& report, int mode) {
    std::istringstream in(report.substr(report.find("TABELLA DEGLI AUTOVALORI")));
    const std::string label = "   " + std::to_string(mode) + "    ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label, 0) == 0) return test::report_number(line.substr(5, 15));
    ADD_FAILURE() << "no mode " << mode;
    return 0;
}

TEST(ClosedFormJob, ShearFrameModesSpectrumAndHarmonicLoad) {
    constexpr double k = 2 * 12 * 2e4 / 27, m = 100, xi = 0.05, sa = 2.0;
    const double s5 = std::sqrt(5.0);
    const std::array<double, 2> w2{k / m * (3 - s5) / 2, k / m * (3 + s5) / 2};
    const double g = (1 + s5) / 2;  // shapes (1/g, 1) and (1, -1/g), largest component 1
    const std::array<std::array<double, 2>, 2> shape{{{1 / g, 1}, {1, -1 / g}}};

    // Modes and a unit acceleration spectrum of 2 along X, 5 % damping, CQC.
    const DeckRun spectrum(shear_frame("6 1 1 0 3 0 0 0", "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nEIGEN\n"
                                                          "2 0 0 0 0 0\n2 -1 1 0 0 2.0 1 0 0 0.05 0 0\n"
                                                          "STRES\n0\nEND\n"));
    ASSERT_EQ(spectrum.run.status, 0) << spectrum.report;
    std::array<std::array<double, 2>, 2> u{};  // mode, floor
    for (int j = 0; j < 2; ++j) {
        expect_close(eigenvalue(spectrum.report, j + 1), w2[j], "eigenvalue");
        const auto& phi = shape[j];
        const double gamma = (phi[0] + phi[1]) / (phi[0] * phi[0] + phi[1] * phi[1]);
        for (int f = 0; f < 2; ++f) u[j][f] = gamma * sa / w2[j] * phi[f];
    }
    const double r = std::sqrt(w2[0] / w2[1]);
    const double rho = 8 * xi * xi * (1 + r) * std::pow(r, 1.5) /
                       ((1 - r * r) * (1 - r * r) + 4 * xi * xi * r * (1 + r) * (1 + r));
    const auto cqc = test::node_table(spectrum.report,
                                      "SPOSTAMENTI E ROTAZIONI NODALI - SPETTRO DI RISPOSTA - COMBIN. CQC");
    for (int f = 0; f < 2; ++f) {
        const double want = std::sqrt(u[0][f] * u[0][f] + u[1][f] * u[1][f] + 2 * rho * u[0][f] * u[1][f]);
        expect_close(cqc.at(3 + 2 * f)[0], want, "floor " + std::to_string(f + 1));
        expect_close(cqc.at(4 + 2 * f)[0], want, "coupled node of floor " + std::to_string(f + 1));
    }

    // 1000 at the top at 2 Hz: (K - omega^2 M) u = F.
    const DeckRun harmonic(
        shear_frame("6 1 1 0 2 0 2.0 0", "5 1 1000 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\nSTRES\n0\nEND\n"));
    ASSERT_EQ(harmonic.run.status, 0) << harmonic.report;
    const double d = k - std::pow(2 * std::numbers::pi * 2, 2) * m;
    const double det = (k + d) * d - k * k;  // [[2k - w^2 m, -k], [-k, k - w^2 m]]
    const auto h = harmonic.displacements(1);
    expect_close(h.at(3)[0], k * 1000 / det, "first floor amplitude");
    expect_close(h.at(5)[0], (k + d) * 1000 / det, "top amplitude");
}

TEST(ClosedFormJob, EccentricLoadThroughARigidLink) {
    // A cantilever of 4 along X (EI = 4e4 in the X-Z plane, EA = 2e6); node 3 sits 0.5 above its
    // tip and is tied to it in all six freedoms. Case 1: 10 along X at node 3; case 2: 10 down.
    const DeckRun job(R"(INPUT
Mensola con carico eccentrico tramite link rigido
3 1 2 0 0 0 0 0
1 1 1 1 1 1 1 0 0 0 0 0
2 0 0 0 0 0 0 4 0 0 0 0
3 2 2 2 2 2 2 4 0 0.5 0 0
BEAM
2 1 1 0 1 0
1 2e8 0.3 0 0 0
1 0 0.01 0 0 1e-4 1e-4 2e-4
0 0 0 0
0 0 0 0
0 0 0 0
1 1 2 -3
SOLVE
3 1 10 0 0 0 0 0
3 2 0 0 -10 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
STRES
0
END
)");
    ASSERT_EQ(job.run.status, 0) << job.report;
    constexpr double p = 10, l = 4, e = 0.5, ei = 4e4, ea = 2e6;
    const auto axial = job.displacements(1);  // the lever makes a moment p e about +Y
    expect_close(axial.at(2)[0], p * l / ea, "tip stretch");
    expect_close(axial.at(2)[4], p * e * l / ei, "tip rotation");
    expect_close(axial.at(2)[2], -p * e * l * l / (2 * ei), "tip deflection");
    expect_close(axial.at(3)[0], p * l / ea + p * e * l / ei * e, "linked node");
    const auto down = job.displacements(2);
    expect_close(down.at(3)[2], -p * l * l * l / (3 * ei), "tip deflection");
    expect_close(down.at(3)[0], p * l * l / (2 * ei) * e, "linked node swings out");
    expect_close(job.reactions(1).at(1)[4], -p * e, "support moment", 1e-3);
}

// A square two-storey frame, 6 by 6 in plan with storeys of 3: four columns fixed at both ends
// (EI = 2.25, so 12EI/h^3 = 1 a column and k = 4 a storey), each floor rigid in its plane (X, Y
// and ZZ of its corners tied to a master), a mass of 1 along X and Y at every corner (m = 4 a
// floor). The master of each floor sits at its centre (nodes 13, 14) or at its corner 5 or 9.
std::string rigid_floor_frame(bool master_at_corner) {
    constexpr int corners[4][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    std::ostringstream d;
    d << "INPUT\nTelaio a due piani con solai rigidi\n" << (master_at_corner ? 12 : 14) << " 1 0 0 1 0 0 0\n";
    for (int c = 0; c < 4; ++c) d << c + 1 << " 1 1 1 1 1 1 " << corners[c][0] << ' ' << corners[c][1] << " 0 0 0\n";
    for (int floor = 1; floor <= 2; ++floor) {
        const int master = master_at_corner ? 4 * floor + 1 : 12 + floor;
        for (int c = 0; c < 4; ++c) {
            const int node = 4 * floor + c + 1;
            const std::string tie = std::to_string(node == master ? 0 : master);
            d << node << ' ' << tie << ' ' << tie << " 1 1 1 " << tie << ' ' << corners[c][0] << ' ' << corners[c][1]
              << ' ' << 3 * floor << " 0 0\n";
        }
    }
    if (!master_at_corner) d << "13 0 0 1 1 1 0 3 3 3 0 0\n14 0 0 1 1 1 0 3 3 6 0 0\n";
    d << "BEAM\n2 8 1 0 1 0\n1 2250 0.3 0 0 0\n1 0 1 0 0 0 0.001 0.001\n0 0 0 0\n0 0 0 0\n0 0 0 0\n"
         "1 1 5 -1\n8 8 12 -1\nSOLVE\n";
    for (int node = 5; node <= 12; ++node) d << node << " 0 1 1 0 0 0 0\n";
    d << "0 0 0 0 0 0 0 0\nEIGEN\n6 0 0 0 0 1e-10\nSTRES\n0\nEND\n";
    return d.str();
}

TEST(ClosedFormJob, RigidFloorsWarnOfMassesOffTheirMaster) {
    const double s5 = std::sqrt(5.0), low = (3 - s5) / 2, high = (3 + s5) / 2;  // k/m = 1

    // At the centre the corner masses cancel about the master: exact, and no warning. Sway along
    // X, along Y and the twist (k r^2 over m r^2) share each frequency of the shear frame.
    const DeckRun centre(rigid_floor_frame(false));
    ASSERT_EQ(centre.run.status, 0) << centre.report;
    EXPECT_EQ(centre.report.find("Masse Eccentriche"), std::string::npos);
    for (int mode = 1; mode <= 6; ++mode)
        expect_close(eigenvalue(centre.report, mode), mode <= 3 ? low : high, "mode " + std::to_string(mode));

    // At a corner the centre of the floor's masses lies at (3, 3, 0) from it. The diagonal mass
    // keeps m and m c^2 but drops m c: per floor the pencil K = k [[1, 0, -a/2], [0, 1, a/2],
    // [-a/2, a/2, a^2]] over diag(m, m, m a^2) gives 1 - 1/sqrt(2) of the true first eigenvalue.
    // The rigid link's mass over the diagonal's, [[1, 0, -1/2], [0, 1, 1/2], [-1/2, 1/2, 1]], has
    // eigenvalues 1 and 1 -+ 1/sqrt(2): the frequencies lie within 1/sqrt(1 +- 1/sqrt(2)), and the
    // first one reaches the upper bound.
    const DeckRun corner(rigid_floor_frame(true));
    ASSERT_EQ(corner.run.status, 0) << corner.report;
    const double eps = 1 / std::sqrt(2.0);
    const double below = 1 / std::sqrt(1 + eps) - 1, above = 1 / std::sqrt(1 - eps) - 1;
    EXPECT_EQ(field_f(100 * below, 7, 2), " -23.46");
    EXPECT_EQ(field_f(100 * above, 7, 2), "  84.78");
    const std::string floor_lines = "              Baricentro a dX= 3.0000D+00  dY= 3.0000D+00  dZ= 0.0000D+00\n"
                                    "              Frequenze Esatte da -23.46 % a  +84.78 % delle Calcolate\n"
                                    "              Porre il Nodo Master nel Baricentro delle Masse Collegate\n";
    EXPECT_NE(corner.report.find("ATTENZIONE! - Masse Eccentriche sul Nodo Master     5\n" + floor_lines +
                                 "ATTENZIONE! - Masse Eccentriche sul Nodo Master     9\n" + floor_lines),
              std::string::npos)
        << corner.report;
    expect_close(eigenvalue(corner.report, 1), (1 - 1 / std::sqrt(2.0)) * low, "lumped at the corner");
    expect_close(eigenvalue(corner.report, 2), low, "diagonal sway, which needs no twist");
    expect_close(std::sqrt(low / eigenvalue(corner.report, 1)) - 1, above, "the bound, reached");
    EXPECT_NE(corner.run.err.find("Masse Eccentriche su      2 Nodi  Scarto delle Frequenze fino a  +84.78 %"),
              std::string::npos)
        << corner.run.err;
}

// A mass of 1 along X and Y at node 1, tied to master 2 three units away along X; the master
// stands on springs of 100 along X and Y and 900 about Z.
std::string mass_on_springs(const std::string& control, const std::string& solve_and_after) {
    return "INPUT\nMassa eccentrica su molle\n" + control +
           "\n1 2 2 1 1 1 2 3 0 0 0 0\n2 0 0 1 1 1 0 0 0 0 0 0\n"
           "BOUND\n7 3 0\n0 0 0 0 0 0 0 0\n2 -1 0 0 0 1 0 0 0 0 100\n2 -2 0 0 0 1 0 0 0 0 100\n"
           "2 -3 0 0 0 0 1 0 0 0 900\nSOLVE\n1 0 1 1 0 0 0 0\n" +
           solve_and_after;
}

TEST(ClosedFormJob, MassOffItsMasterOnSprings) {
    // The rigid link gives omega^2 = 100 (along X) and 50 (Y and the twist together, [[100, 0],
    // [0, 900]] over m [[1, 3], [3, 9]]); the diagonal mass gives 100 three times, and the warning
    // names the master. The link's mass over the diagonal's is singular there (eps = 1): no upper
    // bound, and the lower one, 1/sqrt(2), is what the twist reaches.
    const DeckRun job(mass_on_springs("2 1 0 0 1 0 0 0", "0 0 0 0 0 0 0 0\nEIGEN\n3 0 0 0 0 1e-10\nSTRES\n0\nEND\n"));
    ASSERT_EQ(job.run.status, 0) << job.report;
    const auto lines = test::report_lines(job.report);
    const auto at = std::ranges::find(lines, "ATTENZIONE! - Masse Eccentriche sul Nodo Master     2");
    ASSERT_NE(at, lines.end()) << job.report;
    EXPECT_EQ(at[1], "              Baricentro a dX= 3.0000D+00  dY= 0.0000D+00  dZ= 0.0000D+00");
    EXPECT_EQ(at[2], "              Frequenze Esatte da" + field_f(100 * (std::sqrt(0.5) - 1), 7, 2) +
                         " %, Senza Limite Superiore");
    for (int mode = 1; mode <= 3; ++mode) expect_close(eigenvalue(job.report, mode), 100, "lumped");
}

TEST(ClosedFormJob, MassesOffTheirMasterWarnOnlyWhereTheirCouplingIsDropped) {
    // The same mass under a load of 10 along X: a static job leaves the masses out, a harmonic
    // one at 1 Hz takes them in.
    const std::string load = "1 1 10 0 0 0 0 0\n0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0\nSTRES\n0\nEND\n";
    const std::pair<const char*, bool> springs[] = {{"2 1 1 0 0 0 0 0", false}, {"2 1 1 0 2 0 1 0", true}};
    for (const auto& [control, warned] : springs) {
        const DeckRun job(mass_on_springs(control, load));
        ASSERT_EQ(job.run.status, 0) << job.report;
        EXPECT_EQ(job.report.find("Masse Eccentriche") != std::string::npos, warned) << control;
        expect_close(job.displacements(1).at(2)[0], 10 / (100 - (warned ? 4 * std::numbers::pi * std::numbers::pi : 0)),
                     std::string("master along X, control ") + control);
    }

    // Translations only: the tie moves the mass without a rotation to couple to, and the two
    // frequencies are those of the mass on the springs alone.
    const DeckRun translations(R"(INPUT
Massa collegata, solo traslazioni
2 -1 0 0 1 0 0 0
1 2 2 1 0 0 0 6 6 0 0 0
2 0 0 0 0 0 0 0 0 0 0 0
BOUND
7 3 0
0 0 0 0 0 0 0 0
2 -1 0 0 0 1 0 0 0 0 100
2 -2 0 0 0 1 0 0 0 0 100
2 -3 0 0 0 1 0 0 0 0 100
SOLVE
1 0 1 1 0 0 0 0
0 0 0 0 0 0 0 0
EIGEN
2 0 0 0 0 1e-10
STRES
0
END
)");
    ASSERT_EQ(translations.run.status, 0) << translations.report;
    EXPECT_EQ(translations.report.find("Masse Eccentriche"), std::string::npos) << translations.report;
    for (int mode = 1; mode <= 2; ++mode) expect_close(eigenvalue(translations.report, mode), 100, "mode");
}

TEST(ClosedFormJob, InclinedRollerAndRotationalSpring) {
    // A 3-4-5 truss on a pin and a roller whose rigid BOUND spring points from node 3 to node 4,
    // the normal of a 30 degree incline; 10 down at the apex; set B imposes 0.01 along it.
    const DeckRun roller(R"(INPUT
Capriata su carrello inclinato
4 -2 2 0 0 0 0 0
1 1 1 1 0 0 0 0 0 0 0 0
2 0 0 1 0 0 0 3 4 0 0 0
3 0 0 1 0 0 0 6 0 0 0 0
4 1 1 1 0 0 0 5.5 0.8660254037844386 0 0 0
TRUSS
1 3 1
1 1000 0 1 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
1 1 2 1 0 0
2 3 2 1 0 0
3 1 3 1 0 0
BOUND
7 1 1
0 1 0 0 0 0 0 0
3 4 0 0 0 1 0 0 0.01 0 0
SOLVE
2 1 0 -10 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 1 0 0 0 0 0 0
STRES
0
END
)");
    ASSERT_EQ(roller.run.status, 0) << roller.report;
    const double c = std::cos(std::numbers::pi / 6), normal = 10 * 3 / (6 * c);  // moments about node 1
    const auto r = roller.reactions(1);
    expect_close(r.at(3)[0], -normal / 2, "roller reaction X", 1e-3);
    expect_close(r.at(3)[1], normal * c, "roller reaction Y", 1e-3);
    expect_close(r.at(1)[0], normal / 2, "pin reaction X", 1e-3);
    // The settlement turns the determinate truss about node 1 without straining it.
    const auto u = roller.displacements(2);
    expect_close(u.at(3)[1], 0.01 / c, "roller rises");
    expect_close(u.at(2)[0], -4 * 0.01 / c / 6, "apex X");
    expect_close(u.at(2)[1], 3 * 0.01 / c / 6, "apex Y");

    // A cantilever of 4 (EI = 2e4) whose root rotation about Z is held by a spring of 1000; 10
    // along Y at the tip; set B imposes a root rotation of 0.01.
    const DeckRun spring(R"(INPUT
Mensola su molla rotazionale
2 2 2 0 0 0 0 0
1 1 1 1 1 1 0 0 0 0 0 0
2 0 0 1 1 1 0 4 0 0 0 0
BEAM
2 1 1 0 1 0
1 2e8 0.3 0 0 0
1 0 0.01 0 0 1e-4 1e-4 1e-4
0 0 0 0
0 0 0 0
0 0 0 0
1 1 2 -2
BOUND
7 1 1
0 1 0 0 0 0 0 0
1 -3 0 0 0 0 1 0 0 0.01 1000
SOLVE
2 1 0 10 0 0 0 0
0 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0
0 1 0 0 0 0 0 0
STRES
0
END
)");
    ASSERT_EQ(spring.run.status, 0) << spring.report;
    constexpr double p = 10, l = 4, ei = 2e4, kr = 1000;
    const auto tip = spring.displacements(1);
    expect_close(tip.at(1)[5], p * l / kr, "root rotation");
    expect_close(tip.at(2)[1], p * l * l * l / (3 * ei) + p * l / kr * l, "tip deflection");
    expect_close(spring.reactions(1).at(1)[5], -p * l, "spring holds the moment", 1e-3);
    expect_close(spring.displacements(2).at(2)[1], 0.01 * l, "imposed root rotation");
}

}  // namespace
}  // namespace klt

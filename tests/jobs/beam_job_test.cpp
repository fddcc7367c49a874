// Whole BEAM jobs (INPUT, BEAM, SOLVE, STRES) checked against closed forms, read from the report.
#include "common/element_records.hpp"
#include "platform/record_file.hpp"
#include "support/report_text.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"
#include "support/work_files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace klt {
namespace {

using test::node_table;
using test::read_file_text;
using test::NodeValues;

struct BeamJob : test::DeckJob {
    explicit BeamJob(const std::string& example)
        : DeckJob(read_file_text(std::filesystem::path(KELTRANO_EXAMPLES) / example), "T.DAT", "T.OUT", "T.OUT") {}
    NodeValues displacements(int load_case) const {
        return node_table(report, test::displacement_heading(load_case));
    }
    NodeValues reactions(int load_case) const {
        return node_table(report, test::reaction_heading(load_case));
    }
    // The element results table of a case: element, then end I forces and end J forces.
    std::map<int, std::array<double, 12>> end_forces(int load_case) const {
        return test::beam_end_forces(report, test::element_heading(load_case));
    }
    std::vector<ElementStressRecord> stress_records() const { return test::element_stress_records(dir / "T.001"); }
};

// Within the printed digits: four after the point in the displacement table, four significant
// ones in the reaction table.
void expect_printed(double got, double want, double relative, const std::string& what) {
    EXPECT_NEAR(got, want, relative * std::abs(want) + 1e-12) << what;
}

TEST(BeamJob, ShearFlexibleCantileverUnderTipAndUniformLoads) {
    const BeamJob job("beam_cantilever.dat");
    ASSERT_EQ(job.run.status, 0) << job.report;
    constexpr double e = 200000, g = e / (2 * 1.25), i3 = 2e-5, a2 = 0.008, l = 2, p = 10, w = 4;
    constexpr double ei = e * i3, gas = g * a2;
    struct Case {
        double deflection, rotation, shear_i, moment_i, shear_j;  // moments about local 3 = Z
    };
    const Case cases[] = {
        {p * l * l * l / (3 * ei) + p * l / gas, p * l * l / (2 * ei), -p, -p * l, p},
        {w * l * l * l * l / (8 * ei) + w * l * l / (2 * gas), w * l * l * l / (6 * ei), -w * l, -w * l * l / 2, 0},
    };
    const auto stress = job.stress_records();
    ASSERT_EQ(stress.size(), 1u);
    const std::vector<double>& s = stress[0].values;  // 12 x 12 recovery, then sets A to H

    for (int c = 0; c < 2; ++c) {
        const Case& want = cases[c];
        const std::string name = "case " + std::to_string(c + 1);
        const auto u = job.displacements(c + 1);
        ASSERT_EQ(u.size(), 2u) << name;
        expect_printed(u.at(2)[1], want.deflection, 1e-4, name + " tip deflection");
        expect_printed(u.at(2)[5], want.rotation, 1e-4, name + " tip rotation");
        for (int k : {0, 2, 3, 4}) EXPECT_EQ(u.at(2)[k], 0.0) << name;

        const auto r = job.reactions(c + 1);
        ASSERT_EQ(r.count(1), 1u) << name;
        expect_printed(r.at(1)[1], want.shear_i, 1e-3, name + " reaction FY");
        expect_printed(r.at(1)[5], want.moment_i, 1e-3, name + " reaction MZ");

        // End forces on the member: recovery times the element's displacements (node 1 fixed)
        // plus the load-set terms; case 2 takes set A with factor 1.
        std::array<double, 12> end{};
        for (int row = 0; row < 12; ++row) {
            for (int f = 0; f < 6; ++f) end[row] += s[row + 12 * (6 + f)] * u.at(2)[f];
            if (c == 1) end[row] += s[144 + row];
        }
        const double tolerance = 2e-3 * p;  // the displacements carry five digits
        EXPECT_NEAR(end[1], want.shear_i, tolerance) << name;
        EXPECT_NEAR(end[5], want.moment_i, tolerance) << name;
        EXPECT_NEAR(end[7], want.shear_j, tolerance) << name;
        EXPECT_NEAR(end[11], 0.0, tolerance) << name;
        for (int row : {0, 2, 3, 4, 6, 8, 9, 10}) EXPECT_NEAR(end[row], 0.0, tolerance) << name << " row " << row;
    }
}

TEST(BeamJob, PortalFrameSwayAndReactions) {
    const BeamJob job("beam_portal.dat");
    ASSERT_EQ(job.run.status, 0) << job.report;
    // Fixed-base portal, columns h, beam b, sway under H by virtual work (slope-deflection):
    // kc = EIc/h, kb = EIb/b, sway = H h^2 (2 kc + 3 kb) / (12 kc (kc + 6 kb)),
    // joint rotation = 3 kc sway / (h (2 kc + 3 kb)); beam shear V = 12 kb rotation / b.
    constexpr double h = 4, b = 6, ei = 2e8 * 1e-4, force = 10;
    constexpr double kc = ei / h, kb = ei / b;
    constexpr double sway = force * h * h * (2 * kc + 3 * kb) / (12 * kc * (kc + 6 * kb));
    constexpr double rotation = 3 * kc * sway / (h * (2 * kc + 3 * kb));
    constexpr double v = 12 * kb * rotation / b;

    const auto u = job.displacements(1);
    ASSERT_EQ(u.size(), 4u);
    for (int node : {2, 3}) {
        expect_printed(u.at(node)[0], sway, 1e-4, "sway at node " + std::to_string(node));
        expect_printed(u.at(node)[4], rotation, 1e-4, "rotation at node " + std::to_string(node));
    }
    // Statics: the bases share the horizontal load (antisymmetry), the vertical pair and the two
    // base moments balance its overturning moment H h.
    const auto r = job.reactions(1);
    ASSERT_EQ(r.size(), 2u);
    const double base_moment = -(force * h - v * b) / 2;
    for (int node : {1, 4}) {
        const std::string name = "base " + std::to_string(node);
        expect_printed(r.at(node)[0], -force / 2, 1e-3, name + " FX");
        expect_printed(r.at(node)[2], node == 1 ? -v : v, 1e-3, name + " FZ");
        expect_printed(r.at(node)[4], base_moment, 1e-3, name + " MY");
    }
    EXPECT_NEAR(force * h + r.at(1)[4] + r.at(4)[4] - b * r.at(4)[2], 0.0, 1e-2);
}

TEST(BeamJob, MirroredColumnsGetTheirOwnStiffness) {
    // Columns of equal length from their fixed ends, one up and one down, with the same load P
    // along X at the free end: the same deflection, rotations and base moments of opposite sign.
    const BeamJob job("beam_mirrored_columns.dat");
    ASSERT_EQ(job.run.status, 0) << job.report;
    constexpr double e = 30000, g = e / 2.4, i3 = 0.0009, a2 = 0.1, l = 3, p = 10;
    constexpr double deflection = p * l * l * l / (3 * e * i3) + p * l / (g * a2);
    constexpr double rotation = p * l * l / (2 * e * i3);

    const auto u = job.displacements(1);
    const auto r = job.reactions(1);
    const struct {
        int tip, base;
        double sign;  // +1 standing, -1 hanging
    } columns[] = {{2, 1, 1}, {4, 3, -1}};
    for (const auto& c : columns) {
        const std::string name = "column on node " + std::to_string(c.base);
        ASSERT_EQ(u.count(c.tip), 1u) << name;
        ASSERT_EQ(r.count(c.base), 1u) << name;
        expect_printed(u.at(c.tip)[0], deflection, 1e-4, name + " deflection");
        expect_printed(u.at(c.tip)[4], c.sign * rotation, 1e-4, name + " rotation");
        expect_printed(r.at(c.base)[0], -p, 1e-3, name + " FX");
        expect_printed(r.at(c.base)[4], -c.sign * p * l, 1e-3, name + " MY");
    }
}

TEST(BeamJob, SimpleSpanAndProppedMemberUnderUniformAndPointLoads) {
    const BeamJob job("beam_simple_span.dat");
    ASSERT_EQ(job.run.status, 0) << job.report;
    constexpr double e = 200000, g = e / 2.5, ei = e * 2e-5, gas = g * 0.008, l = 4, w = 4, p = 10, a = 1;

    // Uniform load: midspan 5wL^4/(384EI) + wL^2/(8GAs), end rotations wL^3/(24EI).
    const auto u1 = job.displacements(1);
    expect_printed(u1.at(2)[1], 5 * w * l * l * l * l / (384 * ei) + w * l * l / (8 * gas), 1e-4, "midspan");
    expect_printed(u1.at(1)[5], w * l * l * l / (24 * ei), 1e-4, "rotation at the pin");
    expect_printed(u1.at(3)[5], -w * l * l * l / (24 * ei), 1e-4, "rotation at the roller");
    const auto r1 = job.reactions(1);
    for (int node : {1, 3}) expect_printed(r1.at(node)[1], -w * l / 2, 1e-3, "support " + std::to_string(node));
    // The member released at J carries 5wL/8 and wL^2/8 at its fixed end, 3wL/8 at the prop.
    expect_printed(r1.at(4)[1], -5 * w * l / 8, 1e-3, "fixed end FY");
    expect_printed(r1.at(4)[5], -w * l * l / 8, 1e-3, "fixed end MZ");
    expect_printed(r1.at(5)[1], -3 * w * l / 8, 1e-3, "prop FY");
    EXPECT_EQ(r1.at(5)[5], 0.0);
    const auto f1 = job.end_forces(1);
    ASSERT_EQ(f1.size(), 3u);
    expect_printed(f1.at(1)[1], -w * l / 2, 1e-4, "span shear at the pin");
    expect_printed(f1.at(1)[11], -w * l * l / 8, 1e-4, "span moment at midspan");
    const std::array<double, 12> propped{0, -5 * w * l / 8, 0, 0, 0, -w * l * l / 8, 0, -3 * w * l / 8, 0, 0, 0, 0};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(f1.at(3)[k], propped[k], 1e-4 * w * l * l) << "propped row " << k;

    // P at x = a of the span, read at x = L/2: P a (L - x)(2Lx - x^2 - a^2)/(6EIL) + P a (L - x)/(L GAs).
    const double x = l / 2;
    const auto u2 = job.displacements(2);
    expect_printed(u2.at(2)[1], p * a * (l - x) * (2 * l * x - x * x - a * a) / (6 * ei * l) + p * a * (l - x) / (l * gas),
                   1e-4, "deflection under a point load");
    const auto r2 = job.reactions(2);
    expect_printed(r2.at(1)[1], -p * (l - a) / l, 1e-3, "pin under a point load");
    expect_printed(r2.at(3)[1], -p * a / l, 1e-3, "roller under a point load");
    expect_printed(job.end_forces(2).at(2)[5], p * a * (l - x) / l, 1e-4, "moment at midspan");
}

TEST(BeamJob, HeatedBeamPushesThePortalColumnsApart) {
    const BeamJob job("beam_heated_portal.dat");
    ASSERT_EQ(job.run.status, 0) << job.report;
    // Each column top moves out by alpha Dt b / 2; by symmetry the joints turn by theta and
    // -theta: 2 kc (2 theta - 3 psi) + 2 kb theta = 0, psi the column chord rotation. The base
    // moment is 2 kc (theta - 3 psi) and the column shear, the beam's compression, 6 kc (2 psi - theta) / h.
    constexpr double h = 4, b = 6, ei = 2e8 * 1e-4, growth = 1e-5 * 100 * b;
    constexpr double kc = ei / h, kb = ei / b, psi = growth / 2 / h;
    constexpr double theta = 3 * kc * psi / (2 * kc + kb);
    constexpr double base_moment = 2 * kc * (theta - 3 * psi), shear = 6 * kc * (2 * psi - theta) / h;

    const auto u = job.displacements(1);
    expect_printed(u.at(2)[0], -growth / 2, 1e-4, "left top");
    expect_printed(u.at(3)[0], growth / 2, 1e-4, "right top");
    expect_printed(u.at(2)[4], -theta, 1e-4, "left joint rotation");
    expect_printed(u.at(3)[4], theta, 1e-4, "right joint rotation");
    const auto r = job.reactions(1);
    expect_printed(r.at(1)[0], shear, 1e-3, "left base FX");
    expect_printed(r.at(4)[0], -shear, 1e-3, "right base FX");
    expect_printed(r.at(1)[4], -base_moment, 1e-3, "left base MY");
    expect_printed(r.at(4)[4], base_moment, 1e-3, "right base MY");
    const auto beam = job.end_forces(1).at(2);
    expect_printed(beam[0], shear, 1e-4, "beam axial force at I");
    expect_printed(beam[6], -shear, 1e-4, "beam axial force at J");
}

}  // namespace
}  // namespace klt

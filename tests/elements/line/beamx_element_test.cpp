// BEAMX element: axes, tapered properties, stiffness against closed forms (Timoshenko cantilever,
// beam on a Winkler foundation, rigid zones), rigid-body motions, releases and the precision warning.
#include "elements/line/beamx_element.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "elements/line/line_matrices.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/user_stop.hpp"
#include "platform/shared_words.hpp"
#include "support/quiet_ui.hpp"
#include "support/report_text.hpp"
#include "support/temp_dir.hpp"

namespace klt {
namespace {

using test::Full;
using test::solve;
using test::solver_error_code;
using test::unpack;

// Small round moduli keep hand values simple: an inertia of 0.5 gives E I = 1.
constexpr BeamMaterial steel{.e = 2.0, .g = 1.0};

BeamxProperties prismatic(double area, double i2, double i3, double j)
{
    // Shear areas and foundation moduli keep their defaults, which leave a plain bending beam. The
    // end areas must be set as well and here equal the mean area.
    return {.area = area, .torsion = j, .inertia_2 = i2, .inertia_3 = i3, .area_i = area, .area_j = area};
}

BeamxElement along_x(double length, const BeamxProperties& p, const BeamMaterial& m = steel)
{
    BeamxElement e;
    e.material = m;
    e.properties = p;
    // The axes are the unit matrix, so local and global components coincide and results can be
    // compared without rotation.
    e.frame = {length, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    return e;
}

// The empty second argument means that no one is asked about loss of precision.
BeamxMatrices matrices(const BeamxElement& e) { return beamx_element_matrices(e, {}); }

// Tip displacements of a cantilever fixed at node I under the node-J load `load` (global).
std::array<double, 6> cantilever_tip(const BeamxMatrices& m, const std::array<double, 6>& load)
{
    const Full k = unpack(m.stiffness);
    std::vector<std::vector<double>> kjj(6, std::vector<double>(6));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) kjj[i][j] = k[6 + i][6 + j];
    const auto u = solve(kjj, std::vector<double>(load.begin(), load.end()));
    return {u[0], u[1], u[2], u[3], u[4], u[5]};
}

TEST(BeamxElement, PrismaticStiffnessHasTheBeamEntriesInBothPlanes)
{
    // Different primes for the properties make a mixed-up area, inertia or torsion constant show
    // in the result.
    const double l = 2, a = 3, i2 = 5, i3 = 7, j = 11;
    const BeamMatrix12 k = beamx_local_stiffness(beamx_constants(steel, prismatic(a, i2, i3, j), l));
    const double e = steel.e, g = steel.g, l2 = l * l, l3 = l2 * l;
    // Indices count from 1 as in written formulas and are shifted when used. Entry (2, 2), for
    // example, is 12 x 2 x 7 / 8 = 21.
    struct Entry { int i, j; double want; };
    const Entry entries[] = {
        {1, 1, e * a / l},        {1, 7, -e * a / l},         {4, 4, g * j / l},          {4, 10, -g * j / l},
        {2, 2, 12 * e * i3 / l3}, {2, 8, -12 * e * i3 / l3},  {2, 6, 6 * e * i3 / l2},    {2, 12, 6 * e * i3 / l2},
        {6, 8, -6 * e * i3 / l2}, {8, 12, -6 * e * i3 / l2},  {6, 6, 4 * e * i3 / l},     {6, 12, 2 * e * i3 / l},
        {3, 3, 12 * e * i2 / l3}, {3, 9, -12 * e * i2 / l3},  {3, 5, -6 * e * i2 / l2},   {3, 11, -6 * e * i2 / l2},
        {5, 9, 6 * e * i2 / l2},  {9, 11, 6 * e * i2 / l2},   {5, 5, 4 * e * i2 / l},     {5, 11, 2 * e * i2 / l},
        {12, 12, 4 * e * i3 / l}, {11, 11, 4 * e * i2 / l},   {1, 2, 0},                  {2, 3, 0},
    };
    for (const Entry& x : entries) EXPECT_NEAR(k(x.i - 1, x.j - 1), x.want, 1e-12) << x.i << ',' << x.j;
    // Symmetry is compared exactly, without a tolerance: mirrored entries have to be the same
    // number.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) EXPECT_EQ(k(r, c), k(c, r));
}

TEST(BeamxElement, TimoshenkoCantileverDeflectsByBendingAndShear)
{
    // P L^3 / (3 E I) + P L Chi / (G A) in both planes, As = A / Chi.
    const double l = 3, a = 0.5, i2 = 0.02, i3 = 0.03, chi = 1.2, p = 7;
    // A section lists area, I3, I2 and torsion, with I3 before I2; exchanging them would swap the
    // two bending planes.
    const BeamxProperties props = beamx_properties({a, i3, i2, 0.01}, {a, i3, i2, 0.01}, chi, chi, 0, 0, 0);
    // Both planes are loaded at once because they do not interact in a straight member with these
    // axes.
    const auto tip = cantilever_tip(matrices(along_x(l, props)), {0, p, p, 0, 0, 0});
    // Shear adds 7 x 3 x 1.2 / 0.5 = 50.4 to a bending part of 7 x 27 / 0.18 = 1050 in plane 1-2,
    // far above the tolerance if it were lost.
    const double shear = p * l * chi / (steel.g * a);
    EXPECT_NEAR(tip[1], p * l * l * l / (3 * steel.e * i3) + shear, 1e-10);
    EXPECT_NEAR(tip[2], p * l * l * l / (3 * steel.e * i2) + shear, 1e-10);
    // The group's default factor stands in when the set gives none.
    const BeamxProperties by_group = beamx_properties({a, i3, i2, 0.01}, {a, i3, i2, 0.01}, 0, 0, chi, 0, 0);
    EXPECT_DOUBLE_EQ(by_group.shear_area_2, a / chi);
    // With no factor from the set or the group the shear area is 0, which stands for no shear
    // deformation, not for infinite flexibility.
    EXPECT_EQ(beamx_properties({a, i3, i2, 0.01}, {a, i3, i2, 0.01}, 0, 0, 0, 0, 0).shear_area_3, 0);
}

TEST(BeamxElement, FoundationBlockAgainstTheClosedForm)
{
    // EI 1, Beta 4, L 1: lambda = 1.
    const auto kf = foundation_stiffness(1, 1, 1);
    // The upper triangle has ten entries. They are compared by magnitude, so this test does not
    // depend on the sign convention or on where each value sits.
    std::vector<double> magnitudes;
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j) magnitudes.push_back(std::abs(kf[4 * i + j]));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(kf[4 * i + j], kf[4 * j + i], 1e-12);
    const double want[] = {13.47992034, 4.037837069, 6.208307393, 11.49094397, 1.971677817, 5.87733619};
    for (double w : want)
        EXPECT_TRUE(std::any_of(magnitudes.begin(), magnitudes.end(), [w](double m) { return std::abs(m - w) < 1e-8; }))
            << w;
    std::sort(magnitudes.begin(), magnitudes.end());
    // Unique merges neighbours only, so the sort above is needed. End symmetry makes four of the
    // ten magnitudes repeat, which leaves six.
    EXPECT_EQ(std::unique(magnitudes.begin(), magnitudes.end(),
                          [](double x, double y) { return std::abs(x - y) < 1e-8; }) - magnitudes.begin(),
              6);
}

TEST(BeamxElement, FoundationPlanesApproachThePlainBeamWithTheirSigns)
{
    // EI = 1 in both planes and L = 1. At lambda L = 0.05 the foundation differs from the plain beam
    // by order (lambda L)^4; at 1e-4 the plain formulas are taken outright.
    for (const double lambda : {0.05, 1e-4}) {
        // At lambda = 0.05 this is 2.5e-5, a foundation too soft to move the entries beyond the
        // tolerance but still strong enough to measure.
        const double beta = 4 * std::pow(lambda, 4);  // 4 E I lambda^4
        BeamxProperties p = prismatic(1, 0.5, 0.5, 1);
        p.beta_2 = p.beta_3 = beta;
        const BeamMatrix12 k = beamx_local_stiffness(beamx_constants(steel, p, 1));
        const BeamMatrix12 plain = beamx_local_stiffness(beamx_constants(steel, prismatic(1, 0.5, 0.5, 1), 1));
        const double tolerance = lambda > 1e-3 ? 1e-4 : 1e-8;
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c)
                EXPECT_NEAR(k(r, c), plain(r, c), tolerance * 12) << "lambda " << lambda << " at " << r << ',' << c;
        // With E I = 1 and L = 1 the plain entries are simply 12, 4, -6 and 2, which also fixes
        // the signs in plane 1-3.
        EXPECT_NEAR(k(2, 2), 12, tolerance * 12);
        EXPECT_NEAR(k(4, 4), 4, tolerance * 4);
        EXPECT_NEAR(k(2, 4), -6, tolerance * 6);
        EXPECT_NEAR(k(4, 10), 2, tolerance * 2);
        // The foundation adds stiffness: the deflection entries grow.
        if (lambda > 1e-3) {
            // The growth is near 13/35 x 2.5e-5, about 9e-6, so a foundation that is silently
            // ignored would pass the tolerances above but fail here.
            EXPECT_GT(k(1, 1), plain(1, 1));
        }
    }
}

// Global displacements of a rigid motion: translation c plus rotation w about the origin.
std::array<double, 12> rigid_motion(const BeamPoint& node_j, const BeamPoint& c, const BeamPoint& w)
{
    std::array<double, 12> u{};
    const BeamPoint nodes[2] = {{0, 0, 0}, node_j};
    for (int n = 0; n < 2; ++n) {
        const BeamPoint& x = nodes[n];
        // This is w x x, the displacement of a point under a small rotation. It is zero at node I,
        // which sits at the origin; both nodes share the rotation w itself.
        const BeamPoint wx{w[1] * x[2] - w[2] * x[1], w[2] * x[0] - w[0] * x[2], w[0] * x[1] - w[1] * x[0]};
        for (int k = 0; k < 3; ++k) {
            u[6 * n + k] = c[k] + wx[k];
            u[6 * n + 3 + k] = w[k];
        }
    }
    return u;
}

TEST(BeamxElement, StationsAtTheFarEndAgreeWithTheStiffness)
{
    // The influence table maps the end-I forces S_I u and displacements u_I to -S_J u and u_J at x = L.
    std::mt19937 random(3);
    // The generator has a fixed seed, so a failure repeats with the same numbers.
    std::uniform_real_distribution<double> any(-1, 1);
    const double l = 2;
    for (const double lambda_l : {0.0, 0.5, 3.0, 10.0}) {
        const double lambda = lambda_l / l;
        BeamxProperties p = prismatic(0.3, 0.02, 0.05, 0.01);
        // Beta_2 acts in plane 1-2, where bending uses I3, and beta_3 pairs with I2. This crossing
        // gives both planes the same lambda.
        p.beta_2 = 4 * steel.e * p.inertia_3 * std::pow(lambda, 4);
        p.beta_3 = 4 * steel.e * p.inertia_2 * std::pow(lambda, 4);
        const BeamxConstants c = beamx_constants(steel, p, l);
        const BeamMatrix12 k = beamx_local_stiffness(c);
        BeamxStationTables tables;
        // Positions are fractions of the length: 1.0 with l = 2 is the station at x = 2.
        const double at_end[] = {1.0};
        tables.station_positions(-1, at_end, l);
        station_influence(tables, c.station_section());
        for (int trial = 0; trial < 5; ++trial) {
            std::array<double, 12> u{}, force{};
            for (double& x : u) x = any(random);
            for (int i = 0; i < 12; ++i)
                for (int j = 0; j < 12; ++j) force[i] += k(i, j) * u[j];
            std::array<double, 12> end_i{};
            for (int q = 0; q < 6; ++q) end_i[q] = force[q], end_i[6 + q] = u[q];
            for (int q = 0; q < 12; ++q) {
                double at_l = 0;
                for (int j = 0; j < 12; ++j) at_l += tables.influence(0, q, j) * end_i[j];
                // Quantities 0 to 5 are internal forces, opposite to the end forces at J. For 6 to
                // 11 the index already points at node J's displacements.
                const double want = q < 6 ? -force[6 + q] : u[q];
                // The tolerance grows with the forces, because at lambda L = 10 the table holds
                // terms of order e^10, about 22000, that largely cancel.
                EXPECT_NEAR(at_l, want, 1e-8 * (1 + std::abs(force[0]) + std::abs(force[1]) + std::abs(force[2])))
                    << "lambda L " << lambda_l << ", quantity " << q;
            }
        }
    }
}

TEST(BeamxElement, RigidMotionsGiveNoForces)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(-1, 1);
    // Unequal ends and shear factors bring taper and shear flexibility in, so the check is not
    // limited to a plain prismatic beam.
    const BeamxProperties p = beamx_properties({0.3, 0.02, 0.01, 0.005}, {0.2, 0.01, 0.004, 0.002}, 1.2, 1.5, 0, 0, 0);
    for (int trial = 0; trial < 20; ++trial) {
        // X stays between 2 and 4, so the nodes never coincide and the member never becomes
        // vertical.
        const BeamPoint node_j{3 + any(random), any(random), any(random)};
        BeamxElement e;
        e.material = steel;
        e.properties = p;
        e.frame = beamx_frame({0, 0, 0}, node_j, 0, 1 + trial % 2, {});
        // Even trials use rigid offsets and odd ones eccentricities, so each way of moving the
        // flexible ends off the nodes is tried alone.
        if (trial % 2 == 0) {
            e.ends.rigid = true;
            for (double& d : e.ends.offsets) d = 0.3 * any(random);
        } else {
            e.ends.eccentric = true;
            e.ends.eccentricity = {0.2 * any(random), 0.2 * any(random), 0, 0};
            e.ends.eccentricity[2] = e.ends.eccentricity[0];
            e.ends.eccentricity[3] = e.ends.eccentricity[1];
        }
        const BeamxMatrices m = matrices(e);
        const Full k = unpack(m.stiffness);
        const auto u = rigid_motion(node_j, {any(random), any(random), any(random)},
                                    {any(random), any(random), any(random)});
        // Rounding errors grow with the stiffness, so the zero is judged against the largest
        // diagonal term.
        double scale = 0;
        for (int i = 0; i < 12; ++i) scale = std::max(scale, std::abs(k[i][i]));
        for (int i = 0; i < 12; ++i) {
            double force = 0, end_force = 0;
            for (int j = 0; j < 12; ++j) {
                force += k[i][j] * u[j];
                end_force += m.recovery(i, j) * u[j];
            }
            EXPECT_NEAR(force, 0, 1e-10 * scale) << "trial " << trial << ", freedom " << i;
            EXPECT_NEAR(end_force, 0, 1e-10 * scale) << "trial " << trial << ", end force " << i;
        }
    }
}

TEST(BeamxElement, ZeroEccentricitiesEqualNoTransform)
{
    BeamxElement plain = along_x(2, prismatic(0.3, 0.02, 0.01, 0.005));
    // A skewed direction makes the rotation to global axes part of the comparison. It also
    // replaces the length 2 set above by the distance between these points.
    plain.frame = beamx_frame({0, 0, 0}, {1, 2, 0.5}, 0, 0);
    plain.fixed_end[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    BeamxElement est = plain;
    // Only the switch changes; the eccentricities stay at zero, so the transform runs but must act
    // as the identity.
    est.ends.eccentric = true;
    const BeamxMatrices a = matrices(plain), b = matrices(est);
    EXPECT_FALSE(a.end_transform_on);
    EXPECT_TRUE(b.end_transform_on);
    for (int i = 0; i < 78; ++i) EXPECT_NEAR(a.stiffness[i], b.stiffness[i], 1e-12);
    for (int i = 0; i < 144; ++i) EXPECT_NEAR(a.recovery.values[i], b.recovery.values[i], 1e-12);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.fixed_end[0][i], b.fixed_end[0][i], 1e-12);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.loads[0][i], b.loads[0][i], 1e-12);
}

TEST(BeamxElement, RigidZoneAtEitherEndOfACantilever)
{
    // Flexible length Lf and a rigid zone d: P((Lf + d)^3 - d^3)/(3EI) at the free end, P Lf^3/(3EI)
    // at the fixed end. Offsets run from the node to the end of the flexible length along axis 1.
    const double lf = 2, d = 0.5, p = 3, i3 = 0.04;
    const BeamxProperties props = prismatic(1, 0.04, i3, 0.01);
    struct Case { double d1_i, d1_j, want; };
    const Case cases[] = {{0, -d, p * (std::pow(lf + d, 3) - std::pow(d, 3)) / (3 * steel.e * i3)},
                          {d, 0, p * lf * lf * lf / (3 * steel.e * i3)}};
    for (const Case& c : cases) {
        BeamxElement e = along_x(lf + d, props);
        e.ends.rigid = true;
        e.ends.offsets = {c.d1_i, 0, 0, c.d1_j, 0, 0};
        const BeamxMatrices m = matrices(e);
        EXPECT_DOUBLE_EQ(m.lengths.length, lf);
        EXPECT_NEAR(cantilever_tip(m, {0, p, 0, 0, 0, 0})[1], c.want, 1e-12 * c.want);
    }
}

TEST(BeamxElement, RigidEndLengths)
{
    // Equal offsets across the member keep its direction: L = L0 + D1(J) - D1(I).
    BeamxEnds ends{.rigid = true, .offsets = {0.2, 0.3, -0.1, -0.4, 0.3, -0.1}};
    // The expected length is 5 - 0.4 - 0.2 = 4.4; the equal transverse offsets shift the axis
    // without shortening it.
    EXPECT_DOUBLE_EQ(beamx_lengths(5, ends).length, 5 - 0.4 - 0.2);
    // The two zones overlap: 5 - 2.5 - 3 = -0.5, and a negative length must stop with 69.
    ends.offsets = {3, 0, 0, -2.5, 0, 0};
    EXPECT_EQ(solver_error_code([&] { beamx_lengths(5, ends); }), 69);
    ends.offsets = {0, 0, 0, 0, 0, 5};
    EXPECT_EQ(solver_error_code([&] { beamx_lengths(5, ends); }), 69);
    ends.offsets = {0, 0, 0, 0, 3, 4};  // L0^2 = d2^2 + d3^2: no flexible length left
    EXPECT_EQ(solver_error_code([&] { beamx_lengths(5, ends); }), 69);
}

TEST(BeamxElement, ReleasedEndMomentUnderUniformLoad)
{
    const double l = 4, q = 3;
    BeamxElement e = along_x(l, prismatic(1, 0.04, 0.05, 0.01));
    // These are the reactions of a member fixed at both ends: with q = 3 and l = 4, forces of 6
    // and moments of 4.
    e.fixed_end[0] = {0, -q * l / 2, 0, 0, 0, -q * l * l / 12, 0, -q * l / 2, 0, 0, 0, q * l * l / 12};
    // The last digit is the rotation about axis 3, so at J both codes release freedom 11 counted
    // from 0.
    for (const int code : {1, 7}) {  // a digit 2 to 9 acts as 1
        e.release_j = code;
        const BeamxMatrices m = matrices(e);
        const auto& f = m.fixed_end[0];
        // Condensing out the moment at J turns the member into a propped cantilever. The reactions
        // become 7.5 and 4.5, with a moment of 6 at I, and the forces still add up to q l = 12.
        EXPECT_NEAR(f[1], -5 * q * l / 8, 1e-12);
        EXPECT_NEAR(f[5], -q * l * l / 8, 1e-12);
        EXPECT_NEAR(f[7], -3 * q * l / 8, 1e-12);
        EXPECT_EQ(f[11], 0);
        for (int i = 0; i < 12; ++i) {
            // The row of a released freedom must be exactly zero, as any residue would report a
            // moment at a hinge.
            EXPECT_EQ(m.recovery(11, i), 0);
            EXPECT_EQ(m.stiffness[packed_upper_index(std::min(i, 11), std::max(i, 11))], 0);
        }
        // The copies before condensation keep the fixed-fixed values.
        EXPECT_NEAR(m.fixed_end_before_release[0][11], q * l * l / 12, 1e-12);
        EXPECT_NEAR(m.stiffness_before_release(11, 11), 4 * steel.e * 0.05 / l, 1e-12);
    }
    e.release_j = 0;
    e.release_i = 100000;  // the axial freedom at I
    const BeamxMatrices axial = matrices(e);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(axial.recovery(0, i), 0);
    EXPECT_EQ(axial.stiffness[packed_upper_index(0, 6)], 0);
    // Without a release the copy is left at zero, so it is meaningful only for members that have
    // one.
    EXPECT_EQ(matrices(along_x(l, prismatic(1, 0.04, 0.05, 0.01))).stiffness_before_release(0, 0), 0);
}

TEST(BeamxElement, ReleasesThatLeaveAMechanismAre69)
{
    struct Case { int rel_i, rel_j; double torsion; };
    // Axial, torsion or a shear at both ends, and torsion released without J.
    const Case cases[] = {{100000, 100000, 0.01}, {100, 100, 0.01}, {1000, 1000, 0.01}, {100, 0, 0}};
    for (const Case& c : cases) {
        BeamxElement e = along_x(2, prismatic(1, 0.04, 0.05, c.torsion));
        e.release_i = c.rel_i;
        e.release_j = c.rel_j;
        EXPECT_EQ(solver_error_code([&] { matrices(e); }), 69) << c.rel_i << ' ' << c.rel_j;
    }
}

TEST(BeamxElement, PrecisionWarningFromTwentyDecayLengths)
{
    // E I = 1 and Beta = 4 in plane 1-2 give lambda = 1, so lambda L = L.
    BeamxProperties p = prismatic(1, 0.5, 0.5, 1);
    p.beta_2 = 4;
    struct Case { double length; int n; };
    // The counts agree with the whole part of lambda L / 20, plus 1: 19.99 gives 1, 20 gives 2 and
    // 45 gives 3. The limit itself already warns.
    for (const Case c : {Case{19.99, 1}, Case{20, 2}, Case{45, 3}}) {
        EXPECT_EQ(beamx_precision_elements(steel, p, c.length), c.n) << c.length;
        int asked = 0;
        beamx_element_matrices(along_x(c.length, p), [&](int n) { asked = n; });
        // The callback runs only when more than one element is advised; otherwise asked keeps its
        // starting 0.
        EXPECT_EQ(asked, c.n > 1 ? c.n : 0);
    }
    // With both planes on a foundation the smaller ratio counts.
    p.beta_3 = 4 * 16;
    // Beta_3 = 64 gives lambda = 2 and a ratio of 40, which alone would ask for 3 elements. The
    // other plane has 20, so the answer stays 2.
    EXPECT_EQ(beamx_precision_elements(steel, p, 20), 2);
    // Far past the digits of the foundation's functions the stiffness stays finite, but the stations'
    // functions overflow: answered Yes, that is 69 and never a record with inf or NaN.
    const BeamxMatrices far = beamx_element_matrices(along_x(800, p), [](int) {});
    for (double v : far.stiffness) EXPECT_TRUE(std::isfinite(v));
    BeamxStationTables tables;
    // Lambda L reaches 800 here, and e^800 is beyond the largest double, about e^709.
    tables.station_positions(3, {}, 800);
    station_influence(tables, beamx_constants(steel, p, 800).station_section());
    EXPECT_EQ(solver_error_code([&] { beamx_element_matrices(along_x(800, p), [](int) {}, tables.record()); }), 69);
}

// A window side that answers every box as told and keeps what it was shown.
class AnsweringUi final : public test::QuietUi {
public:
    explicit AnsweringUi(BoxAnswer answer) : answer_(answer) {}
    // These keep what the last box showed. The arguments are views, so their text is copied into
    // strings that can be read after the call has returned.
    std::string caption, text;
    BoxButtons buttons = BoxButtons::ok;

    BoxAnswer message_box(std::string_view c, std::string_view t, BoxIcon, BoxButtons b) override
    {
        caption = c, text = t, buttons = b;
        return answer_;
    }

private:
    BoxAnswer answer_;
};

TEST(BeamxElement, PrecisionWarningLinesAndBoxYesGoesOnNoStops)
{
    for (const BoxAnswer answer : {BoxAnswer::yes, BoxAnswer::no}) {
        test::TempDir dir;
        AnsweringUi ui(answer);
        UnitTable units;
        CardReader cards;
        SharedWords words;
        ModuleStatusBlock status;
        JobSettings settings;
        bool stopped = false;
        {
            // The listing lives in its own block, so the report is closed and the object gone
            // before the file is read back.
            Listing listing(ui, words, status);
            listing.open_report(dir / "job.OUT");
            words.output_state = 1;
            Job job{units, cards, listing, status, words, settings, ui};
            try {
                beamx_precision_warning(job, 12, 2);
            } catch (const UserStop&) {
                // Answering No leaves the call by an exception. Catching it here lets the same
                // checks run for both answers.
                stopped = true;
            }
            listing.close_report();
        }
        EXPECT_EQ(stopped, answer == BoxAnswer::no);
        EXPECT_EQ(ui.caption, "ATTENZIONE!");
        EXPECT_EQ(ui.buttons, BoxButtons::yes_no_default_yes);
        EXPECT_EQ(ui.text, "Perdita di Precisione Prevista \nnell' Elemento    12\nUsare   2 o piu' Elementi\n\n"
                           "Continuare l'Esecuzione?");
        const std::string report = test::read_file_text(dir / "job.OUT");
        // The report carries the warning whichever button is chosen, so it must be written even
        // when the run then stops.
        EXPECT_NE(report.find("\n\nATTENZIONE! - Perdita di Precisione Prevista nell' Elemento    12\n"
                              "Usare   2 o piu' Elementi\n"),
                  std::string::npos)
            << report;
    }
}

TEST(BeamxElement, NonFiniteLoadsNeverReachTheRecords)
{
    BeamxElement e = along_x(2, prismatic(1, 0.04, 0.05, 0.01));
    // One infinite term in the fourth load set, with an otherwise sound stiffness, shows that the
    // check covers the loads too.
    e.fixed_end[3][1] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(solver_error_code([&] { matrices(e); }), 69);
}

TEST(BeamxElement, TaperedCircleUnderATipForce)
{
    const auto circle = [](double d) {
        const double a = std::numbers::pi * d * d / 4, i = std::numbers::pi * std::pow(d, 4) / 64;
        // The order is area, I3, I2, torsion. A circle has equal inertias and a torsion constant
        // of twice that value.
        return BeamxSection{a, i, i, 2 * i};
    };
    const BeamxSection root = circle(0.4), tip = circle(0.2);
    const BeamxProperties p = beamx_properties(root, tip, 0, 0, 0, 0, 0);
    // For a diameter falling linearly from 0.4 to 0.2 the mean of (1 - x/2)^4 over the length is
    // 0.3875, so the member uses the mean inertia and not the average of the two ends.
    EXPECT_NEAR(p.inertia_3, 0.3875 * root.inertia_3, 1e-15);
    EXPECT_NEAR(p.area_i, 0.0968658, 5e-8);
    EXPECT_NEAR(p.area_j, 0.0497419, 5e-8);
    const BeamMaterial m{.e = 2.1e8, .g = 8e7};
    const BeamxMatrices x = matrices(along_x(4, p, m));
    // The volume is the length times the mean of the two end areas: 4 x (0.0968658 + 0.0497419) /
    // 2. That equals the exact volume of the cone frustum.
    EXPECT_NEAR(x.volume, 0.293215, 5e-7);
    // This is P L^3 / (3 E I) with the mean inertia: 640 / (3 x 2.1e8 x 4.86947e-4).
    EXPECT_NEAR(cantilever_tip(x, {0, 10, 0, 0, 0, 0})[1], 2.086209e-3, 5e-10);
}

TEST(BeamxElement, AxesFromOrientationCodesAndConventions)
{
    struct Case {
        const char* what;
        BeamPoint j;
        // The convention decides how k is read: with 1 it is an angle in degrees, with 2 in
        // hundredths of a degree. With 0 a positive k calls for a reference point.
        int k, conv;
        BeamPoint axis_2, axis_3;
    };
    const Case cases[] = {
        {"0 on a horizontal member: +Z", {2, 0, 0}, 0, 0, {0, 0, 1}, {0, -1, 0}},
        {"0 on a vertical member: -X", {0, 0, 2}, 0, 0, {-1, 0, 0}, {0, -1, 0}},
        {"-90 degrees", {2, 0, 0}, -90, 1, {0, -1, 0}, {0, 0, -1}},
        {"-9000 hundredths", {2, 0, 0}, -9000, 2, {0, -1, 0}, {0, 0, -1}},
        {"vertical, angle 0 from -X", {0, 0, 2}, 0, 1, {-1, 0, 0}, {0, -1, 0}},
        {"axes exchanged", {2, 0, 0}, 0, -1, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const BeamFrame f = beamx_frame({0, 0, 0}, c.j, c.k, c.conv);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.axes[1][i], c.axis_2[i], 1e-12) << c.what;
            EXPECT_NEAR(f.axes[2][i], c.axis_3[i], 1e-12) << c.what;
        }
    }
    // The reference point (5, 0, 0) lies on the member's own line and defines no plane, so the
    // stop is 32. Coincident nodes give 31, and -7 is outside the accepted orientation codes.
    EXPECT_EQ(solver_error_code([] { beamx_frame({0, 0, 0}, {2, 0, 0}, 3, 0, {5, 0, 0}); }), 32);
    EXPECT_EQ(solver_error_code([] { beamx_frame({1, 1, 1}, {1, 1, 1}, 0, 0); }), 31);
    EXPECT_EQ(solver_error_code([] { beamx_frame({0, 0, 0}, {2, 0, 0}, -7, 0); }), 32);
}

}  // namespace
}  // namespace klt

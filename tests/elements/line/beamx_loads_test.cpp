// BEAMX element loads: fixed-end forces against closed forms, integration and equivalent loads,
// and every load type carried by the stations from end I to a restrained end J.
#include "elements/line/beamx_loads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace klt {
namespace {

// The two inertias differ, so a bending stiffness taken from the wrong plane changes the expected
// numbers instead of passing unnoticed.
constexpr double e_modulus = 3.0e7;
constexpr double area = 0.12;
constexpr double i3 = 2.5e-3;
constexpr double i2 = 1.6e-3;

// A prismatic member along global X (local 2 along Y) with the given foundation moduli.
BeamxLoadElement member(double length, double beta2 = 0, double beta3 = 0)
{
    BeamxLoadElement el;
    el.length = length;
    el.e = e_modulus;
    el.e_alpha = e_modulus * 1.2e-5;
    el.area = area;
    el.inertia_2 = i2;
    el.inertia_3 = i3;
    el.gj = 1.25e7 * 3.0e-3;
    // lambda is computed only for a positive modulus; a plane without a foundation carries 0 for
    // both lambda and beta.
    const auto plane = [](double ei, double beta) {
        return BendingPlane{ei, beta > 0 ? foundation_lambda(beta, ei) : 0.0, beta};
    };
    // Plane 2 holds deflection along local 2, which bends the member about axis 3, so it takes i3;
    // plane 3 takes i2. Swapping them would break the closed forms that depend on stiffness.
    el.plane_2 = plane(e_modulus * i3, beta2);
    el.plane_3 = plane(e_modulus * i2, beta3);
    // The weight is per unit length: 25 * 0.12 = 3 at both ends, hence uniform unless a test
    // changes weight_j.
    el.weight_i = el.weight_j = 25 * area;
    el.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The second pair of points coincides with the first, so the member has no rigid zones. A test
    // that needs them has to move points three and four away from the ends.
    el.points = {{{0, 0, 0}, {length, 0, 0}, {0, 0, 0}, {length, 0, 0}}};
    return el;
}

// Beta giving lambda L = lambda_l in a plane of bending stiffness ei.
double beta_for(double lambda_l, double length, double ei) { return 4 * ei * std::pow(lambda_l / length, 4); }

// Fixed-end forces of set A carrying the given entries (all of beam load set 1).
BeamxEndForces set_a(const BeamxLoadElement& el, std::vector<BeamxLoadEntry> entries,
                     BeamxStationTables* stations = nullptr, BeamxVector gravity = {})
{
    // Stands in when the caller passes no station tables; it holds no stations, so only the end
    // forces matter.
    BeamxStationTables none;
    BeamxSetLoads sets;
    sets.beam_load_set[0] = 1;
    sets.gravity[0] = gravity;
    // Overwrites the set number in the by-value copy, which is why the tests can write 0 as the
    // first member of each entry. It has to match beam_load_set[0], whose result is the one
    // returned.
    for (auto& e : entries) e.set = 1;
    return beamx_element_loads(el, entries, sets, stations ? *stations : none)[0];
}

void expect_forces(const BeamxEndForces& got, const BeamxEndForces& want, double tol, const std::string& what)
{
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << ", F" << i + 1;
}

TEST(BeamxLoads, FixedEndForcesWithoutFoundation)
{
    // Positions are fractions of the length, so a = 0.3 lies 1.5 from end I.
    const double l = 5, q = 3, p = 7, m = 4, a = 0.3, g = 1 - a;
    const auto el = member(l);
    struct Case {
        const char* name;
        BeamxLoadEntry entry;
        BeamxEndForces want;
    };
    // The forces are those the supports exert, so they oppose the load. For p = 7 at a = 0.3 the
    // shears are -7 * 0.49 * 1.6 = -5.488 and -7 * 0.09 * 2.4 = -1.512, together -7. Trailing
    // values left out are zero. In the last case a strict integration would give about 3 * 5 *
    // 5e-6 = 7.5e-5, far above the tolerance, so a start this close to end J must count as no load
    // at all.
    const Case cases[] = {
        {"uniform along 2", {0, 6, {q, 0, q, 1}},
         {0, -q * l / 2, 0, 0, 0, -q * l * l / 12, 0, -q * l / 2, 0, 0, 0, q * l * l / 12}},
        {"triangle 0 to q", {0, 6, {0, 0, q, 1}},
         {0, -0.15 * q * l, 0, 0, 0, -q * l * l / 30, 0, -0.35 * q * l, 0, 0, 0, q * l * l / 20}},
        {"triangle q to 0", {0, 6, {q, 0, 0, 1}},
         {0, -0.35 * q * l, 0, 0, 0, -q * l * l / 20, 0, -0.15 * q * l, 0, 0, 0, q * l * l / 30}},
        {"force along 2", {0, 5, {p, a}},
         {0, -p * g * g * (1 + 2 * a), 0, 0, 0, -p * l * a * g * g, 0, -p * a * a * (3 - 2 * a), 0, 0, 0,
          p * l * a * a * g}},
        {"force along 2 at end J", {0, 5, {p, 1}}, {0, 0, 0, 0, 0, 0, 0, -p}},
        {"moment about 3 at mid-span", {0, 7, {m, 0.5}},
         {0, 1.5 * m / l, 0, 0, 0, m / 4, 0, -1.5 * m / l, 0, 0, 0, m / 4}},
        {"axial force", {0, 1, {p, a}}, {-g * p, 0, 0, 0, 0, 0, -a * p}},
        {"torque", {0, 2, {p, a}}, {0, 0, 0, -g * p, 0, 0, 0, 0, 0, -a * p}},
        {"uniform axial load", {0, 3, {q, 0, q, 1}}, {-q * l / 2, 0, 0, 0, 0, 0, -q * l / 2}},
        {"uniform torque", {0, 4, {q, 0, q, 1}}, {0, 0, 0, -q * l / 2, 0, 0, 0, 0, 0, -q * l / 2}},
        {"distributed load starting at end J", {0, 6, {q, 0.999995, q, 1}}, {}},
    };
    for (const Case& c : cases) expect_forces(set_a(el, {c.entry}), c.want, 1e-12 * 100, c.name);
}

// A load in plane 1-3 is the plane 1-2 load turned a quarter about axis 1: along 2 becomes along 3
// and about 3 becomes about -2.
TEST(BeamxLoads, PlaneThreeLoadsMirrorPlaneTwo)
{
    for (const double beta : {0.0, 2e4}) {
        const double l = 6;
        auto el = member(l, beta, 0);
        el.plane_3 = el.plane_2;  // the same bending stiffness and foundation in both planes
        // turn is the sign the load takes in the other plane: forces keep theirs, while a moment
        // about 3 becomes one about -2 and flips.
        const struct { int plane_2, plane_3; std::array<double, 6> p; double turn; } cases[] = {
            {5, 8, {7, 0.3}, 1}, {6, 9, {3, 0.2, -1, 0.9}, 1}, {7, 10, {4, 0.6}, -1}};
        for (const auto& c : cases) {
            const auto f2 = set_a(el, {{0, c.plane_2, c.p}});
            auto p3 = c.p;
            p3[0] *= c.turn;
            // Type 6 has a second intensity in p[2]; p[1] and p[3] are positions and must not
            // change sign.
            if (c.plane_2 == 6) p3[2] *= c.turn;
            const auto f3 = set_a(el, {{0, c.plane_3, p3}});
            const std::string what = "type " + std::to_string(c.plane_3) + " beta " + std::to_string(beta);
            // end is the offset of the end's six forces. Shear 2 maps to shear 3 and moment 3 to
            // minus moment 2, while shear 2 and moment 3 must stay exactly zero.
            for (const int end : {0, 6}) {
                EXPECT_NEAR(f3[end + 2], f2[end + 1], 1e-9) << what;
                EXPECT_NEAR(f3[end + 4], -f2[end + 5], 1e-9) << what;
                EXPECT_EQ(f3[end + 1], 0) << what;
                EXPECT_EQ(f3[end + 5], 0) << what;
            }
        }
    }
}

TEST(BeamxLoads, TemperatureOnARestrainedBar)
{
    const double l = 4, dt = 30, p4 = 5, p5 = -2, elongation = 1e-3, force = 50;
    const auto el = member(l);
    const double r = e_modulus * area * elongation / l + area * el.e_alpha * dt - force;
    // The gradient p4 bends about axis 3 and p5 about axis 2: 360 * 2.5e-3 * 5 = 4.5 and 360 *
    // 1.6e-3 * -2 = -1.152.
    const double m3 = el.e_alpha * i3 * p4, m2 = el.e_alpha * i2 * p5;
    const auto f = set_a(el, {{0, 0, {elongation, force, dt, p4, p5}}});
    expect_forces(f, {r, 0, 0, 0, m2, -m3, -r, 0, 0, 0, -m2, m3}, 1e-9, "type 0");
    const auto heated = set_a(el, {{0, 0, {0, 0, dt}}});
    EXPECT_NEAR(heated[0], e_modulus * area * 1.2e-5 * dt, 1e-9);
    EXPECT_EQ(heated[6], -heated[0]);
}

TEST(BeamxLoads, EquivalentLoads)
{
    const double l = 5;
    // Local 2 along global +Z (local 3 then along -Y).
    auto el = member(l);
    // With local 2 pointing up, a downward global load of 50 must come out as -50 along local 2,
    // and gravity along -Z as minus the weight.
    el.axes = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    expect_forces(set_a(el, {{0, 13, {0, 0, -1, 50, 0, 1}}}), set_a(el, {{0, 6, {-50, 0, -50, 1}}}), 1e-10,
                  "load along -Z");
    const double w = el.weight_i;
    expect_forces(set_a(el, {}, nullptr, {0, 0, -1}), set_a(el, {{0, 6, {-w, 0, -w, 1}}}), 1e-10, "gravity");
    expect_forces(set_a(el, {{0, 16, {0, 1, 2, 0, 0.5, 0}}}), set_a(el, {{0, 16, {0, 1, 2, 0, 0.5, 1}}}), 0,
                  "pressure without rigid zones");

    // Parabolic tendon through e = 0 at both anchors with sag f: the balancing upward load
    // 8 P f / L^2 with the anchor forces along the tendon.
    const double p = 1000, f = 0.2;
    const auto el2 = member(l);
    // The slope of the parabola at the anchors is 4 * 0.2 / 5 = 0.16; c and s are the cosine and
    // sine that split the anchor force into its axial and transverse parts.
    const double slope = 4 * f / l, c = 1 / std::sqrt(1 + slope * slope), s = slope * c;
    // 8 * 1000 * 0.2 / 25 = 64 per unit length. The end shear is then -160 + 157.99 = -2.01, as
    // the anchor forces nearly cancel the balancing load.
    const double wb = 8 * p * f / (l * l);
    expect_forces(set_a(el2, {{0, 11, {0, 0, 0, 1, p, -f}}}),
                  {-p * c, -wb * l / 2 + p * s, 0, 0, 0, -wb * l * l / 12, p * c, -wb * l / 2 + p * s, 0, 0, 0,
                   wb * l * l / 12},
                  1e-9, "parabolic tendon");
    // A straight tendon at constant eccentricity: end moments e P of opposite signs.
    const double e = 0.15;
    expect_forces(set_a(el2, {{0, 11, {e, 0, e, 1, p, 0}}}), {-p, 0, 0, 0, 0, e * p, p, 0, 0, 0, 0, -e * p}, 1e-9,
                  "straight tendon");
    // The sixth value is an eccentricity, not a sag measured from the chord: equal to both end
    // values it describes a straight tendon. A value of 0 also means straight, even though the
    // ends sit at 0.15.
    expect_forces(set_a(el2, {{0, 11, {e, 0, e, 1, p, e}}}), set_a(el2, {{0, 11, {e, 0, e, 1, p, 0}}}), 0,
                  "parabola flat at e0");
    // The end moments change sign against type 11 because an eccentricity along 3 turns the member
    // about -2.
    expect_forces(set_a(el2, {{0, 12, {e, 0, e, 1, p, 0}}}), {-p, 0, 0, 0, -e * p, 0, p, 0, 0, 0, e * p, 0}, 1e-9,
                  "straight tendon in plane 1-3");
}

TEST(BeamxLoads, PartialLoadEqualsIntegratedPointLoads)
{
    // Three-point Gauss on many panels integrates the point-load forces over the loaded part.
    const double l = 7, q1 = 2, q2 = -5, a = 0.2, b = 0.7;
    for (const double lambda_l : {0.0, 0.5, 4.0}) {
        const auto el = member(l, lambda_l > 0 ? beta_for(lambda_l, l, e_modulus * i3) : 0);
        BeamxEndForces sum{};
        const int panels = 400;
        // Gauss points and weights for the interval -1 to 1; the weights add up to 2, which the
        // division by 2 in the sum makes up for.
        const double gx[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)}, gw[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
        for (int k = 0; k < panels; ++k)
            for (int n = 0; n < 3; ++n) {
                const double h = (b - a) / panels;
                // Panel centre plus the Gauss offset scaled to half a panel, still as a fraction
                // of the length.
                const double x = a + h * (k + 0.5 + gx[n] / 2);
                const double q = q1 + (q2 - q1) * (x - a) / (b - a);
                const auto f = set_a(el, {{0, 5, {1, x}}});
                // f is the response to a unit force, so it is scaled by the load on the panel,
                // intensity times l * h, where l turns the fractional width into a real one.
                for (int i = 0; i < 12; ++i) sum[i] += f[i] * q * l * h / 2 * gw[n];
            }
        expect_forces(set_a(el, {{0, 6, {q1, a, q2, b}}}), sum, 1e-10,
                      "lambda L " + std::to_string(lambda_l));
    }
}

TEST(BeamxLoads, UniformLoadOnFoundationMatchesTheClosedForm)
{
    const double ei = 312500, beta = 2e4, q = 50;
    // Reference values for the end shear and moment. For length 8 the ends carry 2 * 152.042 =
    // 304.08 of the total 400, and the foundation takes the rest.
    const struct { double l, shear, moment; } cases[] = {{8, 152.04200, 184.62233}, {4, 97.79607, 64.77784}};
    for (const auto& c : cases) {
        auto el = member(c.l);
        el.plane_2 = {ei, foundation_lambda(beta, ei), beta};
        const double lam = el.plane_2.lambda, u = lam * c.l;
        const double denom = std::sinh(u) + std::sin(u);
        // The formula is checked against the reference numbers first, so a failure here points to
        // the test data and one further down to the load code.
        EXPECT_NEAR((q / lam) * (std::cosh(u) - std::cos(u)) / denom, c.shear, 1e-5);
        EXPECT_NEAR(q / (2 * lam * lam) * (std::sinh(u) - std::sin(u)) / denom, c.moment, 1e-5);
        const auto f = set_a(el, {{0, 6, {q, 0, q, 1}}});
        EXPECT_NEAR(f[1], -c.shear, 1e-5);
        EXPECT_NEAR(f[7], -c.shear, 1e-5);
        EXPECT_NEAR(f[5], -c.moment, 1e-5);
        EXPECT_NEAR(f[11], c.moment, 1e-5);
    }
    // A foundation far too weak for its own formulas gives the plain beam's forces.
    auto el = member(4);
    // At lambda L = 1e-4 the difference sinh u - sin u is only about 3e-13 between terms of 1e-4,
    // so cancellation eats most of the digits. The tolerance of 1e-8 holds only if the code avoids
    // that loss.
    el.plane_2 = {ei, foundation_lambda(beta_for(1e-4, 4, ei), ei), beta_for(1e-4, 4, ei)};
    const auto f = set_a(el, {{0, 6, {q, 0, q, 1}}});
    EXPECT_NEAR(f[1], -q * 4 / 2, 1e-8 * q * 4);
    EXPECT_NEAR(f[5], -q * 16 / 12, 1e-8 * q * 16);
}

// Every load type on a member restrained at both ends: the station at x = L fed with the end-I
// forces and zero end-I displacements gives minus the end-J forces and zero displacements.
TEST(BeamxLoads, StationAtEndJCarriesTheLoadsOfEveryType)
{
    const std::vector<BeamxLoadEntry> entries = {
        {0, 0, {2e-4, 30, 25, 4, -3}},
        {0, 1, {7, 0.3}},
        {0, 2, {-5, 0.8}},
        {0, 3, {3, 0.1, -2, 0.6}},
        {0, 4, {1, 0.4, 1, 1}},
        {0, 5, {9, 0.25}},
        {0, 6, {4, 0.2, -6, 0.9}},
        {0, 7, {11, 0.7}},
        {0, 8, {-8, 0.55}},
        {0, 9, {2, 0, 5, 1}},
        {0, 10, {6, 0.35}},
        {0, 11, {0.1, 0.1, -0.05, 0.9, 500, -0.2}},
        {0, 12, {-0.1, 0, 0.08, 1, 300, 0}},
        {0, 12, {0.05, 0.2, -0.1, 0.8, 200, 0.12}},
        {0, 13, {1, -2, 0.5, 12, 0.15, 0.85}},
        {0, 14, {0.3, 1, -1, 20, 0.45}},
        {0, 15, {-1, 0.2, 0.7, 15, 0.6}},
        {0, 16, {1, 0.5, 10, 2, 0.7, 1}},
        {0, 17, {0.2, -1, 4, 0.5, 1.5, 1}},
        {0, 18, {1, 1, -6, 0, 2, 1}},
    };
    const double l = 6;
    for (const double lambda_l : {0.0, 0.1, 1.0, 3.0, 10.0}) {
        auto el = member(l, beta_for(lambda_l, l, e_modulus * i3), beta_for(lambda_l * 0.7, l, e_modulus * i2));
        if (lambda_l == 0) el = member(l);
        // Rigid zones at both ends give the pressures something to act on; the member runs
        // skew to the global axes.
        const double c = std::cos(0.4), s = std::sin(0.4);
        // The rows stay orthonormal, since 0.8 and 0.6 square to 1 in sum; p2 is built from the
        // first row, so the points agree with the axes.
        el.axes = {{{c * 0.8, s * 0.8, 0.6}, {-s, c, 0}, {-c * 0.6, -s * 0.6, 0.8}}};
        const BeamxVector p1{1, 2, 3};
        BeamxVector p2;
        for (int k = 0; k < 3; ++k) p2[k] = p1[k] + l * el.axes[0][k];
        el.points = {p1, p2, {0.6, 2.3, 2.5}, {p2[0] + 0.4, p2[1] - 0.2, p2[2] + 0.5}};
        el.weight_j = 1.7 * el.weight_i;

        // The extra pass at n == entries.size() has no entry and tests the weight, which varies
        // along the member here.
        for (std::size_t n = 0; n <= entries.size(); ++n) {
            const bool gravity = n == entries.size();
            BeamxStationTables st;
            const double at_end[] = {1.0};
            // The only station sits at fraction 1.0, that is at end J. Positions and influence are
            // filled in before set_a adds the load part to the same tables.
            st.station_positions(-1, at_end, l);
            station_influence(st, {l, e_modulus * area, el.gj, el.plane_2, el.plane_3});
            const auto f = gravity ? set_a(el, {}, &st, {0.3, -0.5, -1})
                                   : set_a(el, {entries[n]}, &st);
            const std::string what = (gravity ? std::string("gravity") : "type " + std::to_string(entries[n].type)) +
                                     ", lambda L " + std::to_string(lambda_l);
            double scale = 0;
            for (double v : f) scale = std::max(scale, std::abs(v));
            // A load that produced no end forces would make the tolerances below zero and the
            // check meaningless.
            ASSERT_GT(scale, 0) << what;
            // A moment times l * l / EI has the size of a deflection; the smaller inertia gives
            // the larger, governing scale.
            const double u_scale = scale * l * l / (e_modulus * i2);
            // The floor of 1.0 keeps the tolerance of the last two quantities above zero when
            // there is no foundation.
            const double beta = std::max({el.plane_2.beta, el.plane_3.beta, 1.0});
            for (int q = 0; q < 14; ++q) {
                // The station value is the load part plus the end-I forces times their influence;
                // the end-I displacements are zero and add nothing. For the axial force 7 at 0.3,
                // end J has f[6] = -2.1 and the station must read +2.1.
                double v = st.load(0, 0, q);
                for (int j = 0; j < 6; ++j) v += st.influence(0, q, j) * f[j];
                if (q < 6)
                    EXPECT_NEAR(v, -f[6 + q], 1e-9 * scale) << what << ", quantity " << q + 1;
                else if (q < 12)
                    EXPECT_NEAR(v, 0, 1e-9 * u_scale) << what << ", quantity " << q + 1;
                else
                    EXPECT_NEAR(v, 0, 1e-9 * u_scale * beta) << what << ", quantity " << q + 1;
            }
        }
    }
}

TEST(BeamxLoads, GivenEndForcesSwitchOffTheStationsOfEverySet)
{
    const auto el = member(5);
    BeamxStationTables st;
    st.station_positions(3, {}, 5);
    station_influence(st, {5, e_modulus * area, el.gj, el.plane_2, el.plane_3});
    // Type -1 gives the end-I forces directly and type -2 those at end J; set 1 is an ordinary
    // load.
    const std::vector<BeamxLoadEntry> entries = {{1, 5, {10, 0.5}}, {2, -1, {1, 2, 3, 4, 5, 6}},
                                                 {3, -2, {-1, -2, -3, -4, -5, -6}}};
    BeamxSetLoads sets;
    sets.beam_load_set = {1, 2, 3, 7};
    sets.gravity[3] = {0, -1, 0};
    // Results are indexed by slot, not by beam load set number: set 7 sits in slot 3 and comes
    // back as f[3].
    const auto f = beamx_element_loads(el, entries, sets, st);
    // Given forces in slots B and C remove the stations for the whole element, so the ordinary
    // load in slot A loses its stations too.
    EXPECT_EQ(st.count(), 0);
    expect_forces(f[1], {1, 2, 3, 4, 5, 6}, 0, "given forces at end I");
    expect_forces(f[2], {0, 0, 0, 0, 0, 0, -1, -2, -3, -4, -5, -6}, 0, "given forces at end J");
    // Set D names a beam load set with no entries: its own weight alone.
    const auto weight = set_a(el, {}, nullptr, {0, -1, 0});
    expect_forces(f[3], weight, 0, "gravity only");
    // The weight acts along -Y, so the support pushes up with 3 * 5 / 2 = 7.5.
    EXPECT_NEAR(f[3][1], el.weight_i * 5 / 2, 1e-12);
    for (int k = 4; k < beamx_load_sets; ++k) expect_forces(f[k], {}, 0, "empty set");
}

}  // namespace
}  // namespace klt

// BEAMX stations: positions, and the end-I state carried along cantilevers and a beam on a
// Winkler foundation, against statics and closed forms.
#include "elements/line/beamx_stations.hpp"

#include "results/stress_recovery.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace klt {
namespace {

// Checks the tables that give the forces and displacements at points along a beam from the twelve
// values at end I. A table is built by setting the positions, forming the influence terms, and
// then adding the terms of the loads; station_values combines them with an end-I state taken from
// statics. The results are compared with beam theory for cantilevers, with a closed solution on an
// elastic foundation, and with what the results module recovers from the same record. The one
// fraction here puts a single station at x = L, where a cantilever's forces must vanish.
constexpr double fraction_at_end[] = {1.0};

// Stations of a member of length L with the given axial, torsion and bending constants.
struct Member {
    double length = 4;
    double ea = 2.0e6;
    double gj = 3.0e4;
    // The two planes have different stiffness, so a term taken from the wrong plane changes the
    // result.
    BendingPlane plane_2{5.0e4};
    BendingPlane plane_3{2.0e4};

    // A negative count word takes its positions from the fractions and a positive one spaces the
    // stations equally, so the empty default suits positive counts.
    BeamxStationTables tables(int count_word, std::span<const double> fractions = {}) const
    {
        BeamxStationTables t;
        // Positions come first: station_influence receives only the member constants besides the
        // table, so it has to find the stations there.
        t.station_positions(count_word, fractions, length);
        station_influence(t, {length, ea, gj, plane_2, plane_3});
        return t;
    }
};

// Station quantities of station s for load set A: influence times the end-I state, plus the load terms.
std::array<double, beam_station_quantities> station_values(const BeamxStationTables& t, int s,
                                                          const std::array<double, 12>& end_i)
{
    std::array<double, beam_station_quantities> v{};
    for (int q = 0; q < beam_station_quantities; ++q) {
        v[q] = t.load(s, 0, q);
        // Column j follows the order of the end-I state: N, V2, V3, T, M2, M3, then the
        // displacements. The rows run further, because q also covers the foundation pressures.
        for (int j = 0; j < beam_end_values; ++j) v[q] += t.influence(s, q, j) * end_i[j];
    }
    return v;
}

// The scale is passed separately because many expected values are 0, where a tolerance relative to
// the value would allow no rounding at all.
void expect_close(double got, double want, double scale, const char* what)
{
    EXPECT_NEAR(got, want, 1e-10 * scale) << what;
}

TEST(BeamxStations, PositionsFromFractionsOrEqualSpacing)
{
    const double fractions[] = {0.25, 0.5, 1.0, 0.7};
    BeamxStationTables t;
    // The count word -3 asks for three stations from the list: 0.25, 0.5 and 1.0 of the length 8
    // give 2, 4 and 8.
    t.station_positions(-3, fractions, 8);
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(t.position(0), 2);
    EXPECT_EQ(t.position(1), 4);
    EXPECT_EQ(t.position(2), 8);
    EXPECT_EQ(t.position(3), 0) << "only the first three fractions are used";

    t.station_positions(3, {}, 8);
    EXPECT_EQ(t.count(), 3);
    // Three equally spaced stations divide the length into four parts of 2. The term 8e-20 is far
    // below the spacing of doubles near 2, so the sum is exactly 2.
    EXPECT_EQ(t.position(0), 8e-20 + 2);
    EXPECT_EQ(t.position(1), 4);
    EXPECT_EQ(t.position(2), 6);

    // The same table is used again, so a count of 0 must also clear the positions left by the call
    // before.
    t.station_positions(0, {}, 8);
    EXPECT_EQ(t.count(), 0);
    for (double v : t.record()) EXPECT_EQ(v, 0);
}

// A cantilever fixed at end I: end-I forces from statics, zero end-I displacements. At x = L the
// station forces vanish and the displacements are the tip values of beam theory.
TEST(BeamxStations, CantileverTipLoadsCarriedToTheFreeEnd)
{
    const Member m;
    // With these numbers the force along 2 gives a tip deflection of 7 * 64 / (3 * 5e4) = 2.987e-3
    // and a rotation of 7 * 16 / (2 * 5e4) = 1.12e-3.
    const double l = m.length, p = 7, c = 3, q = 2;
    const double ei2 = m.plane_2.ei, ei3 = m.plane_3.ei;
    struct Case {
        const char* name;
        int plane;
        BendingLoad load;
        double value;
        std::array<double, 12> end_i;  // N V2 V3 T M2 M3, then zero displacements
        int u, theta;                  // deflection and rotation quantities
        double tip_u, tip_theta;
    };
    // End-I forces are the support reactions, so they oppose the load. In plane 1-3 a positive
    // slope of u3 is a negative rotation about 2, which is why M2 and the tip rotation there carry
    // the opposite sign to their counterparts in plane 1-2.
    const Case cases[] = {
        {"force along 2", 2, BendingLoad::force, p, {0, -p, 0, 0, 0, -p * l}, sq_u2, sq_rotation_3,
         p * l * l * l / (3 * ei2), p * l * l / (2 * ei2)},
        {"force along 3", 3, BendingLoad::force, p, {0, 0, -p, 0, p * l, 0}, sq_u3, sq_rotation_2,
         p * l * l * l / (3 * ei3), -p * l * l / (2 * ei3)},
        {"moment about 3", 2, BendingLoad::moment, c, {0, 0, 0, 0, 0, -c}, sq_u2, sq_rotation_3,
         c * l * l / (2 * ei2), c * l / ei2},
        // A moment about 2 enters plane 1-3 negated, as the element loads pass it.
        {"moment about 2", 3, BendingLoad::moment, -c, {0, 0, 0, 0, -c, 0}, sq_u3, sq_rotation_2,
         -c * l * l / (2 * ei3), c * l / ei3},
        {"uniform load along 2", 2, BendingLoad::distributed, q, {0, -q * l, 0, 0, 0, -q * l * l / 2}, sq_u2,
         sq_rotation_3, q * l * l * l * l / (8 * ei2), q * l * l * l / (6 * ei2)},
        {"uniform load along 3", 3, BendingLoad::distributed, q, {0, 0, -q * l, 0, q * l * l / 2, 0}, sq_u3,
         sq_rotation_2, q * l * l * l * l / (8 * ei3), -q * l * l * l / (6 * ei3)},
    };
    for (const Case& k : cases) {
        auto t = m.tables(-1, fraction_at_end);
        StationTermTable terms{};
        // For a point load this is its place as a fraction of the length, so 1.0 sets it at the
        // tip. A distributed load starts at 0.
        const double a = k.load == BendingLoad::distributed ? 0.0 : 1.0;
        station_forces(terms, t, l, a, k.value, k.value, k.plane == 2 ? m.plane_2 : m.plane_3, k.load);
        add_bending_station_terms(t, 0, k.plane, terms);
        const auto v = station_values(t, 0, k.end_i);
        // The tip load stands exactly on the station and must be counted there; otherwise the
        // shear would remain -p instead of 0.
        for (int f = sq_axial; f <= sq_moment_3; ++f) expect_close(v[f], 0, p * l, k.name);
        expect_close(v[k.u], k.tip_u, std::abs(k.tip_u), k.name);
        expect_close(v[k.theta], k.tip_theta, std::abs(k.tip_theta), k.name);
        // Neither plane has a foundation, so the pressure must be exactly 0 and not merely small.
        EXPECT_EQ(v[sq_pressure_2], 0) << k.name;
    }
}

TEST(BeamxStations, AxialTorsionAndShearOnlyTransfer)
{
    Member m;
    // The fourth constant sets the shear-only stiffness that the deflection check below divides
    // by.
    m.plane_2 = {1e-6, 0, 0, 4.0e5};  // no inertia: a shear-only plane
    const double l = m.length, p = 9, q = 3, t_end = 5;
    auto t = m.tables(-1, fraction_at_end);
    add_point_station_terms(t, 0, sq_axial, m.ea, l, p);
    add_point_station_terms(t, 0, sq_torque, m.gj, l, t_end);
    add_distributed_station_terms(t, 0, sq_axial, m.ea, 0, l, q, q);
    // The axial reaction balances the tip force and the spread load: -9 - 3 * 4 = -21. Nothing
    // acts along 2, so the shear of -6 runs unchanged through the length. Entries left out are
    // zero.
    const std::array<double, 12> end_i{-p - q * l, -6, 0, -t_end};
    const auto v = station_values(t, 0, end_i);
    expect_close(v[sq_axial], 0, p, "N at the tip");
    expect_close(v[sq_torque], 0, t_end, "T at the tip");
    // The tip force contributes 9 * 4 and the uniform load 3 * 16 / 2, together 60 / 2e6 = 3e-5.
    expect_close(v[sq_u1], (p * l + q * l * l / 2) / m.ea, 1e-4, "axial tip displacement");
    expect_close(v[sq_rotation_1], t_end * l / m.gj, 1e-3, "twist");
    expect_close(v[sq_u2], -l * -6 / m.plane_2.shear_only, 1e-4, "shear-only deflection");
    // In a plane that bends, a shear of 6 over the length 4 would build up a moment of 24. Here it
    // must stay 0.
    expect_close(v[sq_moment_3], 0, 1, "no moment in a shear-only plane");
    expect_close(v[sq_rotation_3], 0, 1, "no rotation in a shear-only plane");
}

// Simply supported beam on a Winkler foundation under a uniform load (closed form): the end-I
// shear and rotation carry the solution to the stations at 2, 4 and 6.
TEST(BeamxStations, BeamOnFoundationMatchesTheClosedForm)
{
    const double l = 8, ei = 312500, beta = 2e4, q = 50;
    const BendingPlane plane{ei, foundation_lambda(beta, ei), beta};
    // Lambda is the fourth root of beta / (4 EI): 2e4 / 1.25e6 = 0.016 gives 0.35566, and times 8
    // that is 2.84525.
    EXPECT_NEAR(plane.lambda * l, 2.845247, 1e-6);
    for (const int p : {2, 3}) {
        Member m;
        m.length = l;
        (p == 2 ? m.plane_2 : m.plane_3) = plane;
        auto t = m.tables(3);
        StationTermTable terms{};
        foundation_station_forces(terms, t, l, 0, q, plane, BendingLoad::distributed);
        add_bending_station_terms(t, 0, p, terms);
        std::array<double, 12> end_i{};
        const double rotation = 9.593695e-4;
        // The first twelve station quantities share the order of the end-I values, so their names
        // also index this array. The displacement and moment at the support stay 0. Without a
        // foundation the shear would be 50 * 8 / 2 = 200; the springs carry the rest.
        end_i[p == 2 ? sq_shear_2 : sq_shear_3] = -81.19358;
        end_i[p == 2 ? sq_rotation_3 : sq_rotation_2] = p == 2 ? rotation : -rotation;
        const double u[] = {1.662969e-3, 2.288952e-3, 1.662969e-3};
        const double moment[] = {86.83832, 99.49892, 86.83832};
        const double shear[] = {16.85012, 0, 16.85012};
        for (int s = 0; s < 3; ++s) {
            const auto v = station_values(t, s, end_i);
            const int iu = p == 2 ? sq_u2 : sq_u3, im = p == 2 ? sq_moment_3 : sq_moment_2;
            const int iv = p == 2 ? sq_shear_2 : sq_shear_3, ip = p == 2 ? sq_pressure_2 : sq_pressure_3;
            EXPECT_NEAR(v[iu], u[s], 2e-6 * u[s]) << "plane " << p << " station " << s;
            // Moments are compared by size because their sign differs between the two planes.
            EXPECT_NEAR(std::abs(v[im]), moment[s], 2e-6 * moment[s]) << "plane " << p << " station " << s;
            // Shear has opposite signs on either side of mid-span, hence the absolute value. The
            // tolerance is absolute as well, since the expected value at x = 4 is 0.
            EXPECT_NEAR(std::abs(v[iv]), shear[s], 2e-5) << "plane " << p << " station " << s;
            EXPECT_NEAR(v[ip], beta * v[iu], 1e-12 * beta * u[s]) << "plane " << p << " station " << s;
        }
    }
}

// The results module reads the tables as they are laid out here.
TEST(BeamxStations, ResultsModuleReadsTheRecordLayout)
{
    const Member m;
    const double p = 7, l = m.length;
    const double fractions[] = {0.5, 1.0};
    auto t = m.tables(-2, fractions);
    StationTermTable terms{};
    station_forces(terms, t, l, 0.5, p, p, m.plane_2, BendingLoad::force);
    add_bending_station_terms(t, 2, 2, terms);  // load set C

    BeamRecoveryTail beam;
    beam.axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Steps of 13 walk the diagonal of a 12 x 12 matrix, so the end transform is the identity and
    // the rows reach the stations unchanged.
    for (int i = 0; i < 12; ++i) beam.end_transform[i * 13] = 1;
    beam.flexible_length = l;
    beam.station_count = t.count();
    decode_beam_stations(beam, t.record());
    EXPECT_EQ(beam.positions[0], 2);
    EXPECT_EQ(beam.positions[1], 4);

    // Cantilever with a force p at mid-span: V2 = -p and M3 = -p L/2 at the support.
    const std::array<double, 12> rows{0, -p, 0, 0, 0, -p * l / 2, 0, 0, 0, 0, 0, 0};
    const std::array<double, 12> zero{};
    // The third factor alone is 1, matching the load terms stored under index 2. Terms placed
    // under another set would be multiplied by 0 and the tip shear would stay at -7.
    const double factors[] = {0, 0, 1, 0, 0, 0, 0, 0};
    const auto sections = recover_beam_sections(beam, rows, zero, factors);
    ASSERT_EQ(sections.stations.size(), 2u);
    const auto& tip = sections.stations[1];
    EXPECT_NEAR(tip[sq_shear_2], 0, 1e-12);
    EXPECT_NEAR(tip[sq_moment_3], 0, 1e-12);
    const double a = l / 2;
    // Beyond mid-span the beam is straight and continues at the slope reached there: 3.733e-4 +
    // 2.8e-4 * 2 = 9.333e-4.
    const double deflection = p * a * a * a / (3 * m.plane_2.ei) + p * a * a / (2 * m.plane_2.ei) * (l - a);
    EXPECT_NEAR(tip[sq_u2], deflection, 1e-12 * deflection);
    EXPECT_NEAR(sections.stations[0][sq_shear_2], 0, 1e-12) << "the load acts on the station it stands on";
}

TEST(BeamxStations, WeakFoundationUsesThePlainBeamKeepingItsPressure)
{
    const double l = 4, ei = 5.0e4;
    // Inverts the definition of lambda: beta = 4 EI lambda^4 with lambda = 1e-5 / 4, which gives
    // about 7.8e-18.
    const double beta = 4 * ei * std::pow(1e-5 / l, 4);  // lambda L = 1e-5
    const BendingPlane weak{ei, foundation_lambda(beta, ei), beta};
    ASSERT_FALSE(foundation_formulas(weak, l));
    Member plain, on_weak;
    on_weak.plane_2 = weak;
    const auto a = plain.tables(3);
    const auto b = on_weak.tables(3);
    for (int s = 0; s < 3; ++s)
        for (int j = 0; j < beam_end_values; ++j) {
            // Exact equality is intended: both members must go through the same plain-beam
            // formulas, not through two that merely agree closely.
            for (int q = 0; q < sq_pressure_2; ++q) EXPECT_EQ(b.influence(s, q, j), a.influence(s, q, j));
            EXPECT_EQ(b.influence(s, sq_pressure_2, j), beta * a.influence(s, sq_u2, j));
        }
    StationTermTable terms{};
    station_forces(terms, b, l, 0.25, 3, 3, weak, BendingLoad::force);
    EXPECT_EQ(terms[2].p, beta * terms[2].w);
    // The third station, at x = 3, lies past the force at 0.25 * 4 = 1. A nonzero value here keeps
    // the equality above from holding as 0 == 0.
    EXPECT_NE(terms[2].w, 0);
}

}  // namespace
}  // namespace klt

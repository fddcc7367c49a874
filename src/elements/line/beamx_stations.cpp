// Internal stations of a BEAMX member: positions, influence table and station load terms.
#include "elements/line/beamx_stations.hpp"

#include <algorithm>
#include <cassert>

namespace klt {

namespace {

// The quantities of one bending plane: shear, moment, deflection, rotation, pressure.
struct PlaneQuantities {
    // Indices into the rows and columns of the influence table. One set of formulas serves both
    // bending planes because it reaches its entries through these indices.
    int v, m, u, theta, p;
};
constexpr PlaneQuantities plane_2_quantities{sq_shear_2, sq_moment_3, sq_u2, sq_rotation_3, sq_pressure_2};
constexpr PlaneQuantities plane_3_quantities{sq_shear_3, sq_moment_2, sq_u3, sq_rotation_2, sq_pressure_3};

// Inf(q, j) of plane 1-2 as given; plane 1-3 takes the same magnitudes with the signs of its
// mirrored axes: entries that couple {V, u} with {M, theta} change sign.
void plain_bending(BeamxStationTables& t, int s, double x, const BendingPlane& plane, const PlaneQuantities& q,
                   double sign)
{
    // A shear-only plane fills just the deflection from shear. Its moment and rotation rows stay
    // zero, because their unit diagonals are set further down and not in station_influence.
    if (plane.shear_only > 0) {
        t.influence(s, q.u, q.v) = -x / plane.shear_only;
        return;
    }
    const double e = x * x / (2 * plane.ei);
    // Unit diagonals for moment and rotation are written here, while those for shear and
    // deflection come from station_influence. Every other entry is a power of x, such as x^3 / (6
    // EI) for the deflection from shear.
    t.influence(s, q.m, q.m) = 1;
    t.influence(s, q.m, q.v) = -sign * x;
    t.influence(s, q.u, q.v) = e * x / 3;
    t.influence(s, q.u, q.m) = -sign * e;
    t.influence(s, q.u, q.theta) = sign * x;
    t.influence(s, q.theta, q.theta) = 1;
    t.influence(s, q.theta, q.v) = sign * e;
    t.influence(s, q.theta, q.m) = -x / plane.ei;
}

// Transfer terms of a beam on an elastic foundation, where all four quantities influence one
// another. The diagonals for shear and deflection overwrite the ones station_influence set before,
// so this has to run after that loop.
void foundation_bending(BeamxStationTables& t, int s, double x, const BendingPlane& plane,
                        const PlaneQuantities& q, double sign)
{
    const double l = plane.lambda;
    const double ei = plane.ei;
    const auto w = foundation_functions(l * x);
    t.influence(s, q.v, q.v) = w.w0;
    t.influence(s, q.v, q.m) = sign * l * w.w3;
    t.influence(s, q.v, q.u) = -2 * l * l * l * ei * w.w1;
    t.influence(s, q.v, q.theta) = -sign * 2 * l * l * ei * w.w2;
    t.influence(s, q.m, q.v) = -sign * w.w1 / (2 * l);
    t.influence(s, q.m, q.m) = w.w0;
    t.influence(s, q.m, q.u) = sign * 2 * l * l * ei * w.w2;
    t.influence(s, q.m, q.theta) = l * ei * w.w3;
    t.influence(s, q.u, q.v) = w.w3 / (4 * l * l * l * ei);
    t.influence(s, q.u, q.m) = -sign * w.w2 / (2 * l * l * ei);
    t.influence(s, q.u, q.u) = w.w0;
    t.influence(s, q.u, q.theta) = sign * w.w1 / (2 * l);
    t.influence(s, q.theta, q.v) = sign * w.w2 / (2 * l * l * ei);
    t.influence(s, q.theta, q.m) = -w.w1 / (2 * l * ei);
    t.influence(s, q.theta, q.u) = -sign * l * w.w3;
    t.influence(s, q.theta, q.theta) = w.w0;
}

void bending(BeamxStationTables& t, int s, double x, double length, const BendingPlane& plane,
             const PlaneQuantities& q, double sign)
{
    // The choice of formulas and the foundation itself are separate questions: a plane on a
    // foundation may still take the plain formulas, and it then needs its pressure row all the
    // same.
    if (foundation_formulas(plane, length))
        foundation_bending(t, s, x, plane, q, sign);
    else
        plain_bending(t, s, x, plane, q, sign);
    // The pressure row is a scaled copy of the deflection row, so it can be formed only once that
    // row is complete, its diagonal included.
    if (plane.on_foundation())
        for (int j : {q.v, q.m, q.u, q.theta}) t.influence(s, q.p, j) = plane.beta * t.influence(s, q.u, j);
}

// The pressure of a foundation is Beta times the deflection.
void accumulate(StationTerms& t, const StationTerms& add, double beta)
{
    t.v += add.v;
    t.m += add.m;
    t.w += add.w;
    t.theta += add.theta;
    // The pressure comes from add.w alone and add.p is not read, which is why the load cases leave
    // their fifth term at 0. A beta of 0 adds no pressure.
    t.p += beta * add.w;
}

}  // namespace

// Sets the station count and positions after clearing the values. Call it before the influence and
// load functions: they read the positions, write only some of the influence entries and add to the
// load terms, so they rely on starting from zero.
void BeamxStationTables::station_positions(int count_word, std::span<const double> fractions, double length)
{
    values_.fill(0);
    // A negative word means that its magnitude is the number of stations given as fractions of the
    // length; zero or a positive word asks for even spacing.
    if (count_word < 0) {
        count_ = -count_word;
        assert(count_ <= max_beam_stations && fractions.size() >= static_cast<std::size_t>(count_));
        for (int s = 0; s < count_; ++s) position(s) = fractions[s] * length;
    } else {
        count_ = count_word;
        assert(count_ <= max_beam_stations);
        // Evenly spaced stations leave out both ends: 3 stations on a length of 8 give d = 2 and
        // positions 2, 4 and 6.
        const double d = length / (count_ + 1);
        double x = length * 1.0e-20;
        for (int s = 0; s < count_; ++s) position(s) = x += d;
    }
}

void station_influence(BeamxStationTables& t, const StationSection& section)
{
    for (int s = 0; s < t.count(); ++s) {
        const double x = t.position(s);
        // Moments and rotations about axes 2 and 3 are missing from this list because the bending
        // functions decide whether they carry over.
        for (int j : {sq_axial, sq_shear_2, sq_shear_3, sq_torque, sq_u1, sq_u2, sq_u3, sq_rotation_1})
            t.influence(s, j, j) = 1;
        t.influence(s, sq_u1, sq_axial) = -x / section.ea;
        t.influence(s, sq_rotation_1, sq_torque) = -x / section.gj;
        bending(t, s, x, section.length, section.plane_2, plane_2_quantities, 1);
        bending(t, s, x, section.length, section.plane_3, plane_3_quantities, -1);
    }
}

// Adds the plain-beam terms of one load starting at fraction a. A distributed load runs linearly
// from qa there to qe at the member end. Terms accumulate, so several loads can share one table.
void station_forces(StationTermTable& terms, const BeamxStationTables& tables, double length, double a,
                    double qa, double qe, const BendingPlane& plane, BendingLoad load)
{
    const bool distributed = load == BendingLoad::distributed || load == BendingLoad::ramp;
    // A distributed load starting past last_load_fraction is dropped, which also keeps the
    // division by length - xa away from zero. Point loads near the end still count.
    if (tables.count() == 0 || (distributed && a > last_load_fraction)) return;
    const double xa = a * length;
    const double ei = plane.ei;
    // Load slope: qa = 0, qe = 4, a = 0.5 and length 8 give k = 1, so a station at x = 6 has d = 2
    // and a shear term of -2.
    const double k = distributed ? (qe - qa) / (length - xa) : 0.0;
    const double beta = plane.on_foundation() ? plane.beta : 0.0;
    for (int s = 0; s < tables.count(); ++s) {
        const double x = tables.position(s);
        // A station exactly at the load is kept, so it shows the shear or moment just past the
        // jump.
        if (x < xa) continue;
        const double d = x - xa, d2 = d * d, d3 = d2 * d;
        StationTerms add{};
        switch (load) {
            case BendingLoad::distributed:
            case BendingLoad::ramp:
                add = {-qa * d - k * d2 / 2, -qa * d2 / 2 - k * d3 / 6,
                       -qa * d2 * d2 / (24 * ei) - k * d3 * d2 / (120 * ei),
                       qa * d3 / (6 * ei) + k * d2 * d2 / (24 * ei), 0};
                break;
            case BendingLoad::force:
                add = {-qa, -qa * d, -qa * d3 / (6 * ei), qa * d2 / (2 * ei), 0};
                break;
            case BendingLoad::moment:
                add = {0, qa, qa * d2 / (2 * ei), -qa * d / ei, 0};
                break;
            case BendingLoad::curvature:
                // An imposed curvature deforms the member like a moment of qa times EI, but adds
                // no moment of its own.
                add = {0, 0, qa * d2 / 2, -qa * d, 0};
                break;
        }
        accumulate(terms[s], add, beta);
    }
}

// Foundation counterpart of station_forces, with a single intensity q: distributed is constant,
// ramp rises from 0 at xa to q at the member end. A trapezoidal load is therefore the sum of two
// calls.
void foundation_station_forces(StationTermTable& terms, const BeamxStationTables& tables, double length,
                               double a, double q, const BendingPlane& plane, BendingLoad load)
{
    const bool distributed = load == BendingLoad::distributed || load == BendingLoad::ramp;
    if (q == 0 || tables.count() == 0 || (distributed && a > last_load_fraction)) return;
    const double xa = a * length;
    const double l = plane.lambda, l2 = l * l, l3 = l2 * l, l4 = l2 * l2;
    const double ei = plane.ei;
    const double k = load == BendingLoad::ramp ? q / (length - xa) : 0.0;
    for (int s = 0; s < tables.count(); ++s) {
        const double x = tables.position(s);
        if (x < xa) continue;
        const auto w = foundation_functions(l * (x - xa));
        StationTerms add{};
        switch (load) {
            case BendingLoad::distributed:
                add = {-q * w.w1 / (2 * l), -q * w.w2 / (2 * l2), -q * w.w4 / (4 * l4 * ei), q * w.w3 / (4 * l3 * ei), 0};
                break;
            case BendingLoad::ramp:
                add = {-k * w.w2 / (2 * l2), -k * w.w3 / (4 * l3), -k * w.w5 / (8 * l4 * l * ei),
                       k * w.w4 / (4 * l4 * ei), 0};
                break;
            case BendingLoad::force:
                add = {-q * w.w0, -q * w.w1 / (2 * l), -q * w.w3 / (4 * l3 * ei), q * w.w2 / (2 * l2 * ei), 0};
                break;
            case BendingLoad::moment:
                add = {-q * l * w.w3, q * w.w0, q * w.w2 / (2 * l2 * ei), -q * w.w1 / (2 * l * ei), 0};
                break;
            case BendingLoad::curvature:
                // Shear, deflection and rotation equal those of a moment q EI; only the moment
                // term differs, with w4 in place of w0.
                add = {-q * ei * l * w.w3, -q * ei * w.w4, q * w.w2 / (2 * l2), -q * w.w1 / (2 * l), 0};
                break;
        }
        accumulate(terms[s], add, plane.beta);
    }
}

void add_bending_station_terms(BeamxStationTables& tables, int k, int plane, const StationTermTable& terms)
{
    // Plane 1-3 turns the moment and rotation terms round: theta2 = -du3/dx.
    const auto& q = plane == 2 ? plane_2_quantities : plane_3_quantities;
    // With these signs a load acts like the matching influence entry measured from the load point:
    // a force qa in plane 1-2 adds qa to the shear and -qa d to the moment.
    const double sign = plane == 2 ? 1 : -1;
    for (int s = 0; s < tables.count(); ++s) {
        const auto& t = terms[s];
        tables.load(s, k, q.v) -= t.v;
        tables.load(s, k, q.m) += sign * t.m;
        tables.load(s, k, q.u) -= t.w;
        tables.load(s, k, q.theta) += sign * t.theta;
        tables.load(s, k, q.p) -= t.p;
    }
}

void add_point_station_terms(BeamxStationTables& tables, int k, int quantity, double stiffness, double xa, double p)
{
    for (int s = 0; s < tables.count(); ++s) {
        const double x = tables.position(s);
        if (x < xa) continue;
        tables.load(s, k, quantity) += p;
        // The matching displacement sits six places after its force and has the sign of the
        // influence entry -x / EA or -x / GJ.
        tables.load(s, k, quantity + 6) -= (x - xa) * p / stiffness;
    }
}

void add_distributed_station_terms(BeamxStationTables& tables, int k, int quantity, double stiffness, double xa,
                                   double xb, double q1, double q2)
{
    const double span = xb - xa;
    // Half the load slope, so that q1 d + slope d^2 is directly the load summed up to d.
    const double slope = (q2 - q1) / (2 * span);
    const double resultant = (q1 + q2) * span / 2;
    // Displacement over the whole loaded span: q1 = 1, q2 = 3 and span 2 give a resultant of 4 and
    // a stretch of 20 / (6 stiffness).
    const double stretch = span * span * (2 * q1 + q2) / (6 * stiffness);
    for (int s = 0; s < tables.count(); ++s) {
        const double x = tables.position(s);
        if (x <= xa) continue;
        if (x < xb) {
            const double d = x - xa;
            tables.load(s, k, quantity) += q1 * d + slope * d * d;
            tables.load(s, k, quantity + 6) -= q1 * d * d / (2 * stiffness) + slope * d * d * d / (3 * stiffness);
        } else {
            // Past xb the force stays at the resultant, and the displacement grows linearly from
            // the stretch reached at xb.
            tables.load(s, k, quantity) += resultant;
            tables.load(s, k, quantity + 6) -= stretch + (x - xb) * resultant / stiffness;
        }
    }
}

}  // namespace klt

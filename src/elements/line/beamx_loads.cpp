// Element loads of a BEAMX member: every load type reduced to elementary loads, each adding its
// fixed-end forces and its station terms.
#include "elements/line/beamx_loads.hpp"

#include <cmath>

namespace klt {

namespace {

double dot(const BeamxVector& a, const BeamxVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

BeamxVector cross(const BeamxVector& a, const BeamxVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

BeamxVector minus(const BeamxVector& a, const BeamxVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

BeamxVector scaled(const BeamxVector& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// Fortran's SIGN: |a| with the sign of b, + for b = 0.
double with_sign_of(double a, double b) { return b < 0 ? -std::abs(a) : std::abs(a); }

// Elementary loads, numbered as the load types that apply them directly.
enum Elementary : int {
    axial_force = 1, torque = 2, axial_load = 3, distributed_torque = 4,
    force_2 = 5, load_2 = 6, moment_3 = 7, force_3 = 8, load_3 = 9, moment_2 = 10,
};

// The loads of one element load set: its fixed-end forces and station load terms.
class SetLoader {
public:
    // The loader keeps references, so element, tables and end forces must outlive it. Its methods
    // add to f and st in place, which lets several entries of one set and then gravity pile up.
    SetLoader(const BeamxLoadElement& el, BeamxStationTables& st, int set, BeamxEndForces& f)
        : el_(el), st_(st), set_(set), f_(f) {}

    void entry(const BeamxLoadEntry& e);
    void gravity(const BeamxVector& multipliers);

private:
    // A point load v1 at a, or a distributed one from v1 at a to v2 at b.
    void elementary(int type, double v1, double a, double v2 = 0, double b = 0);
    void axial(int j, double stiffness, int type, double v1, double a, double v2, double b);
    void bending(int plane, BendingLoad kind, double v1, double a, double v2, double b);
    void temperature(const std::array<double, 6>& p);
    void tendon(int type, const std::array<double, 6>& p);
    void global_direction(int type, const std::array<double, 6>& p);
    void rigid_zone(const BeamxVector& end, const BeamxVector& node, double q_end, double q_node,
                    const BeamxVector& d, double fraction);
    BeamxVector local(const BeamxVector& v) const
    {
        // The rows of axes are the local axes in global components, so three dot products turn a
        // global vector into its local components; lengths are unchanged as long as the axes are
        // unit and orthogonal.
        return {dot(el_.axes[0], v), dot(el_.axes[1], v), dot(el_.axes[2], v)};
    }

    const BeamxLoadElement& el_;
    BeamxStationTables& st_;
    int set_;
    BeamxEndForces& f_;
};

void SetLoader::entry(const BeamxLoadEntry& e)
{
    const auto& p = e.p;
    switch (e.type) {
        case -1:
        case -2: {
            // Type -1 fills freedoms 0 to 5 at end I, type -2 freedoms 6 to 11 at end J. The
            // values go in with their own sign, as end forces, whereas the reactions to member
            // loads are derived with the opposite sign of the load.
            const int at = e.type == -1 ? 0 : 6;
            for (int i = 0; i < 6; ++i) f_[at + i] += p[i];
            st_.switch_off();  // the stations cannot know what these forces stand for
            break;
        }
        case 0: temperature(p); break;
        // Point loads carry the value in p[0] and the place in p[1], as a fraction of the element
        // length. The distributed types below add the second value and its place in p[2] and p[3].
        case 1: case 2: case 5: case 7: case 8: case 10: elementary(e.type, p[0], p[1]); break;
        case 3: case 4: case 6: case 9: elementary(e.type, p[0], p[1], p[2], p[3]); break;
        case 11: case 12: tendon(e.type, p); break;
        case 13: case 14: case 15: case 16: case 17: case 18: global_direction(e.type, p); break;
        // An unknown type adds nothing and raises no error here.
        default: break;
    }
}

void SetLoader::elementary(int type, double v1, double a, double v2, double b)
{
    const double ea = el_.e * el_.area;
    switch (type) {
        case axial_force: case axial_load: axial(0, ea, type, v1, a, v2, b); break;
        case torque: case distributed_torque: axial(3, el_.gj, type, v1, a, v2, b); break;
        case force_2: bending(2, BendingLoad::force, v1, a, 0, 0); break;
        case load_2: bending(2, BendingLoad::distributed, v1, a, v2, b); break;
        case moment_3: bending(2, BendingLoad::moment, v1, a, 0, 0); break;
        case force_3: bending(3, BendingLoad::force, v1, a, 0, 0); break;
        case load_3: bending(3, BendingLoad::distributed, v1, a, v2, b); break;
        // A positive moment about 2 turns plane 1-3 the opposite way from a moment about 3 in
        // plane 1-2, hence the minus. With v1 = 10 at a = 0, bending() gets fef[1] = 10 and adds
        // -10 to f_[4], just as moment_3 adds -10 to f_[5].
        case moment_2: bending(3, BendingLoad::moment, -v1, a, 0, 0); break;
        default: break;
    }
}

// Along or about local 1: j = 0 (force, E A) or 3 (torque, G J*).
void SetLoader::axial(int j, double stiffness, int type, double v1, double a, double v2, double b)
{
    const double l = el_.length;
    if (type == axial_force || type == torque) {
        f_[j] -= (1 - a) * v1;
        f_[j + 6] -= a * v1;
        add_point_station_terms(st_, set_, j, stiffness, a * l, v1);
        return;
    }
    const double r = (b - a) * (v1 + v2) * l / 2;
    const double m = l * ((v2 - v1) * a * b + a * a * (2 * v1 + v2) - b * b * (2 * v2 + v1)) / 6;
    f_[j] -= r + m;
    f_[j + 6] += m;
    add_distributed_station_terms(st_, set_, j, stiffness, a * l, b * l, v1, v2);
}

void SetLoader::bending(int plane, BendingLoad kind, double v1, double a, double v2, double b)
{
    const double l = el_.length;
    const BendingPlane& pl = plane == 2 ? el_.plane_2 : el_.plane_3;
    BendingEndTerms fef{};
    StationTermTable terms{};
    // The same test picks the formulas for the end forces and the station terms; both must come
    // from one family, or the station results would not match the end forces.
    if (!foundation_formulas(pl, l)) {
        const auto add = [&](double at, double qa, double qe, BendingLoad k) {
            beam_fixed_end_forces(fef, l, at, qa, qe, k);
            station_forces(terms, st_, l, at, qa, qe, pl, k);
        };
        if (kind == BendingLoad::distributed) {
            // The line through the two given values, continued to end J, less its part beyond b.
            const double qe = v1 + (1 - a) * (v2 - v1) / (b - a);
            // With a = 0.2, b = 0.6, v1 = 2 and v2 = 4 the line reaches qe = 6 at J. The first
            // call loads from a to J with 2 to 6, the second takes away 4 to 6 from b to J.
            add(a, v1, qe, kind);
            add(b, -v2, -qe, kind);
        } else {
            add(a, v1, 0, kind);
        }
    } else {
        const auto add = [&](double at, double q, BendingLoad k) {
            foundation_fixed_end_forces(fef, l, at, q, pl.lambda, k);
            foundation_station_forces(terms, st_, l, at, q, pl, k);
        };
        if (kind == BendingLoad::distributed) {
            const double slope = (v2 - v1) / (b - a);
            // The foundation formulas know a uniform load and a ramp that starts from zero, both
            // running to J, so the trapezoid takes four pieces. For a = 0.2, b = 0.6, v1 = 2, v2 =
            // 4 the slope is 5: 2 plus a ramp to 4 makes 6 at J, and 4 plus a ramp to 2 removes
            // the same 6.
            add(a, v1, BendingLoad::distributed);
            add(a, slope * (1 - a), BendingLoad::ramp);
            add(b, -v2, BendingLoad::distributed);
            add(b, -slope * (1 - b), BendingLoad::ramp);
        } else {
            add(a, v1, kind);
        }
    }
    // fef holds shears along the load and end moments in the plane's own signs; here they become
    // reactions in the local axes. A uniform q on a plain beam gives fef = {qL/2, -qL²/12, qL/2,
    // -qL²/12}, so f_[1] and f_[7] get -qL/2, f_[5] gets -qL²/12 and f_[11] gets +qL²/12. In plane
    // 1-3 both moment signs are reversed.
    if (plane == 2) {
        f_[1] -= fef[0];
        f_[5] += fef[1];
        f_[7] -= fef[2];
        f_[11] -= fef[3];
    } else {
        f_[2] -= fef[0];
        f_[4] -= fef[1];
        f_[8] -= fef[2];
        f_[10] += fef[3];
    }
    add_bending_station_terms(st_, set_, plane, terms);
}

// Imposed elongation p1, axial force p2, uniform temperature change p3 and temperature
// differences per unit depth p4 (across local 2) and p5 (across local 3).
void SetLoader::temperature(const std::array<double, 6>& p)
{
    const double l = el_.length;
    const double ea = el_.e * el_.area;
    const double r = ea * p[0] / l + el_.area * el_.e_alpha * p[2] - p[1];
    f_[0] += r;
    f_[6] -= r;
    // Uniform curvature in a clamped member causes no deflection, so these end moments are equal
    // and opposite, need no shears and stay the same on a foundation.
    const double m3 = el_.e_alpha * el_.inertia_3 * p[3];
    const double m2 = el_.e_alpha * el_.inertia_2 * p[4];
    f_[5] -= m3;
    f_[11] += m3;
    f_[4] += m2;
    f_[10] -= m2;

    // The stations get the free elongation, strain r / EA times the position, in addition to what
    // the end forces produce.
    for (int s = 0; s < st_.count(); ++s) st_.load(s, set_, sq_u1) += r / ea * st_.position(s);
    for (const int plane : {2, 3}) {
        const double gradient = plane == 2 ? p[3] : p[4];
        if (gradient == 0) continue;
        // e_alpha is E times the expansion coefficient, so dividing by E leaves the coefficient
        // times the gradient, which is the free curvature.
        const double curvature = gradient * el_.e_alpha / el_.e;
        const BendingPlane& pl = plane == 2 ? el_.plane_2 : el_.plane_3;
        StationTermTable terms{};
        if (foundation_formulas(pl, l))
            foundation_station_forces(terms, st_, l, 0, curvature, pl, BendingLoad::curvature);
        else
            station_forces(terms, st_, l, 0, curvature, 0, pl, BendingLoad::curvature);
        add_bending_station_terms(st_, set_, plane, terms);
    }
}

// Eccentricity e1 at x1, e2 at x2, force P, extreme eccentricity e0 of a parabola (0: straight).
void SetLoader::tendon(int type, const std::array<double, 6>& p)
{
    const double e1 = p[0], x1 = p[1], e2 = p[2], x2 = p[3], force = p[4], e0 = p[5];
    // x1 and x2 are fractions of the length; the slopes and the curvature below need the real
    // distance between them.
    const double span = (x2 - x1) * el_.length;
    double s1 = 0, s2 = 0, c = 0;
    if (e0 == 0 || (e1 == e0 && e2 == e0)) {
        // A parabola through e0 at both ends has no curvature: the straight tendon.
        s1 = s2 = (e2 - e1) / span;
    } else {
        // On a parabola e - e0 = c d² / 2, with d the distance from the extreme. The two distances
        // add up to span, which gives c. For e1 = e2 = 0, e0 = -0.1 and span = 10, root² is 0.4, c
        // is 0.008, s1 is -0.04 and s2 is 0.04.
        const double root = std::sqrt(std::abs(e1 - e0)) + std::sqrt(std::abs(e2 - e0));
        c = with_sign_of(2 * root * root / (span * span), e1 + e2 - 2 * e0);
        s1 = -with_sign_of(std::sqrt(std::abs(2 * c * (e1 - e0))), c);
        s2 = s1 + c * span;
    }
    const double t1 = std::atan(s1), t2 = std::atan(s2);
    const bool plane_2 = type == 11;
    const double turn = plane_2 ? 1 : -1;  // moments about 2 enter with the opposite sign
    // The tendon acts on the member through its two anchorages: the force along its tangent, split
    // into axial and transverse parts, and the moment of the axial part at its eccentricity. The
    // signs at x2 are reversed because the tendon pulls the two anchorages towards each other.
    elementary(axial_force, force * std::cos(t1), x1);
    elementary(axial_force, -force * std::cos(t2), x2);
    elementary(plane_2 ? force_2 : force_3, force * std::sin(t1), x1);
    elementary(plane_2 ? force_2 : force_3, -force * std::sin(t2), x2);
    elementary(plane_2 ? moment_3 : moment_2, -turn * e1 * force * std::cos(t1), x1);
    elementary(plane_2 ? moment_3 : moment_2, turn * e2 * force * std::cos(t2), x2);
    // A curved tendon presses on the member with c times the force per unit length. With c =
    // 0.008, force 1000 and span 10 this is 80 in total, which balances the two transverse
    // anchorage forces of about -40 each, to the accuracy of small slopes.
    if (c != 0) elementary(plane_2 ? load_2 : load_3, c * force, x1, c * force, x2);
}

// Loads along a global direction (13 to 15) and pressures varying along a global axis (16 to 18).
void SetLoader::global_direction(int type, const std::array<double, 6>& p)
{
    BeamxVector d{};
    switch (type) {
        // The pressure varies along one global axis and acts across it: the two direction
        // components belong to the other two axes, in cyclic order Y Z, Z X, X Y.
        case 16: d = {0, p[0], p[1]}; break;
        case 17: d = {p[1], 0, p[0]}; break;
        case 18: d = {p[0], p[1], 0}; break;
        default: d = {p[0], p[1], p[2]}; break;
    }
    const double norm = std::sqrt(dot(d, d));
    // Without a direction there is no load, and the division below must not be reached.
    if (norm == 0) return;
    // Only the direction of d counts; the size comes from p[3] or the pressure. (0, 0, -2) with
    // p[3] = 5 is a load of 5 along -Z.
    d = scaled(d, 1 / norm);
    const BeamxVector dl = local(d);

    double q1 = p[3], q2 = p[3], start = p[4], end = p[5];
    if (type >= 16) {
        const int axis = type - 16;
        // p[2] is the pressure at coordinate p[3] and p[4] its change per unit of coordinate: 10
        // at 5 with -2 gives 4 at 8. In these types p[4] and p[5] are therefore not positions, and
        // start and end are set to the whole length.
        const auto pressure = [&](const BeamxVector& at) { return p[2] + p[4] * (at[axis] - p[3]); };
        const auto& pt = el_.points;
        q1 = pressure(pt[0]);
        q2 = pressure(pt[1]);
        start = 0;
        end = 1;
        if (p[5] != 0) {
            rigid_zone(pt[0], pt[2], q1, pressure(pt[2]), d, 0);
            rigid_zone(pt[1], pt[3], q2, pressure(pt[3]), d, 1);
        }
    }
    static constexpr int distributed[3] = {axial_load, load_2, load_3};
    static constexpr int point[3] = {axial_force, force_2, force_3};
    // The three tables are indexed by local axis 1, 2, 3, so moment_2 stands before moment_3
    // although its number is higher.
    static constexpr int couple[3] = {torque, moment_2, moment_3};
    for (int k = 0; k < 3; ++k) {
        if (type == 14)
            elementary(point[k], q1 * dl[k], start);
        else if (type == 15)
            elementary(couple[k], q1 * dl[k], start);
        else
            elementary(distributed[k], q1 * dl[k], start, q2 * dl[k], end);
    }
}

// The pressure on a rigid end zone, from q_node at the node to q_end at the end of the flexible
// length, as its resultant and moment at that end.
void SetLoader::rigid_zone(const BeamxVector& end, const BeamxVector& node, double q_end, double q_node,
                           const BeamxVector& d, double fraction)
{
    const BeamxVector zone = minus(end, node);
    const double resultant = (q_end + q_node) * std::sqrt(dot(zone, zone)) / 2;
    // Centroid of a trapezoid, as a fraction of the way from node to end. With 3 at the node, 6 at
    // the end and a zone of length 2 the resultant is 9 and f = 15/27. A zero resultant skips the
    // division; the force is then zero and f has no effect.
    const double f = resultant != 0 ? (2 * q_end + q_node) / (3 * (q_end + q_node)) : 0.0;
    const BeamxVector centre{node[0] + f * zone[0], node[1] + f * zone[1], node[2] + f * zone[2]};
    const BeamxVector force = scaled(d, resultant);
    const BeamxVector fl = local(force);
    // Moving the resultant from its centroid to the flexible end adds this moment. At fraction 0
    // or 1 the elementary loads go wholly into that end's forces and leave the other end unloaded.
    const BeamxVector ml = local(cross(minus(centre, end), force));
    elementary(axial_force, fl[0], fraction);
    elementary(force_2, fl[1], fraction);
    elementary(force_3, fl[2], fraction);
    elementary(torque, ml[0], fraction);
    elementary(moment_2, ml[1], fraction);
    elementary(moment_3, ml[2], fraction);
}

// The weight from wI to wJ over the flexible length; the rigid zones carry none.
void SetLoader::gravity(const BeamxVector& g)
{
    if (g[0] == 0 && g[1] == 0 && g[2] == 0) return;
    const BeamxVector gi = local(scaled(g, el_.weight_i));
    const BeamxVector gj = local(scaled(g, el_.weight_j));
    elementary(axial_load, gi[0], 0, gj[0], 1);
    elementary(load_2, gi[1], 0, gj[1], 1);
    elementary(load_3, gi[2], 0, gj[2], 1);
}

}  // namespace

void beam_fixed_end_forces(BendingEndTerms& fef, double length, double a, double qa, double qe, BendingLoad load)
{
    const double l = length;
    const double g = 1 - a;
    switch (load) {
        case BendingLoad::force:
            // The two shears add up to the load. For qa = 64, a = 0.25 and l = 4 they are 54 and
            // 10, with moments -36 and -12.
            fef[0] += (1 + 2 * a) * qa * g * g;
            fef[1] += -qa * l * a * g * g;
            fef[2] += (3 - 2 * a) * qa * a * a;
            fef[3] += -qa * l * a * a * g;
            return;
        case BendingLoad::moment: {
            const double v = -6 * qa * a * g / l;
            fef[0] += v;
            fef[1] += -(3 * a * a - 4 * a + 1) * qa;
            fef[2] += -v;
            fef[3] += (3 * a - 2) * a * qa;
            return;
        }
        default: break;
    }
    // A load that starts this close to J has practically no length left. bending() meets this case
    // when it removes the part beyond b for a load that reaches J.
    if (a > last_load_fraction) return;
    const double k = qe - qa;
    const double g2 = g * g, g3 = g2 * g;
    const double vi = g3 * l * ((1 + a) * qa + 0.1 * (2 * a + 3) * k) / 2;
    const double mi = -l * l * g3 * ((3 * a + 1) * qa + 0.2 * (3 * a + 2) * k) / 12;
    // End J follows from the balance of forces and of moments about J, so an error in vi or mi
    // carries over. A triangle from 0 to 60 with l = 1 gives vi = 9, mi = -2, then vj = 21 and mj
    // = -3.
    const double vj = (qa + qe) * g * l / 2 - vi;
    const double mj = vi * l + mi - l * l * qa * g2 / 2 - l * l * k * g2 / 6;
    fef[0] += vi;
    fef[1] += mi;
    fef[2] += vj;
    fef[3] += mj;
}

void foundation_fixed_end_forces(BendingEndTerms& fef, double length, double a, double q, double lambda,
                                 BendingLoad load)
{
    const bool distributed = load != BendingLoad::force && load != BendingLoad::moment;
    // The ramp divides by u, which is zero at a = 1; these exits keep such a load from producing
    // 0/0.
    if (q == 0 || (distributed && a > last_load_fraction)) return;
    // Here l is lambda, not the length as in the plain-beam function.
    const double l = lambda;
    const double u = l * (1 - a) * length;
    const auto w = foundation_functions(l * length);
    // The a values belong to the whole member, the b values below to the stretch from a to J. Note
    // the order: a2 is w3 and a3 is w2.
    const double a1 = w.w1, a2 = w.w3, a3 = w.w2, a4 = w.w0;
    // For small x = lambda L this is about 2x⁴/3, a small difference of two nearly equal squares,
    // which is why weak foundations use the plain-beam formulas.
    const double d = std::sinh(l * length) * std::sinh(l * length) - std::sin(l * length) * std::sin(l * length);
    const auto wb = foundation_functions(u);
    const double b1 = wb.w1, b2 = wb.w3, b3 = wb.w2, b4 = wb.w0, b5 = wb.w4, b6 = wb.w5;
    double vi = 0, mi = 0, vj = 0, mj = 0;
    switch (load) {
        case BendingLoad::ramp:
            // q is the ramp's value at J, reached over u, hence the extra u in the divisors. In
            // each case vi and mi come first, and vj and mj then carry them along the member to J
            // and subtract the load's part.
            vi = (2 * a3 * b5 - a1 * b6) * q / (2 * d * u * l);
            mi = (a3 * b6 - a2 * b5) * q / (2 * d * l * l * u);
            vj = vi * a4 - mi * l * a2 - b3 * q / (2 * u * l);
            mj = mi * a4 + vi * a1 / (2 * l) - b2 * q / (4 * l * l * u);
            break;
        case BendingLoad::force:
            vi = (2 * a3 * b3 - a1 * b2) * q / d;
            mi = (a3 * b2 - a2 * b3) * q / (d * l);
            vj = vi * a4 - mi * l * a2 - b4 * q;
            mj = (vi * a1 - b1 * q) / (2 * l) + mi * a4;
            break;
        case BendingLoad::moment:
            vi = -2 * l * q * (a3 * b1 - a1 * b3) / d;
            mi = -(2 * a3 * b3 - a2 * b1) * q / d;
            vj = vi * a4 - mi * l * a2 - b2 * l * q;
            mj = mi * a4 + vi * a1 / (2 * l) + b4 * q;
            break;
        default:  // uniform
            vi = (a3 * b2 - a1 * b5) * q / (d * l);
            mi = (2 * a3 * b5 - a2 * b2) * q / (2 * l * l * d);
            vj = vi * a4 - mi * l * a2 - b1 * q / (2 * l);
            mj = mi * a4 + vi * a1 / (2 * l) - b3 * q / (2 * l * l);
            break;
    }
    fef[0] += vi;
    fef[1] += mi;
    // vj is the shear carried over to J, opposite in sign to the end force the plain-beam function
    // returns. A force at a = 1 gives vj = -q and so fef[2] = +q.
    fef[2] -= vj;
    fef[3] += mj;
}

std::array<BeamxEndForces, beamx_load_sets> beamx_element_loads(const BeamxLoadElement& element,
                                                                std::span<const BeamxLoadEntry> entries,
                                                                const BeamxSetLoads& sets,
                                                                BeamxStationTables& stations)
{
    std::array<BeamxEndForces, beamx_load_sets> forces{};
    for (int k = 0; k < beamx_load_sets; ++k) {
        SetLoader loader(element, stations, k, forces[k]);
        const int n = sets.beam_load_set[k];
        // Set number 0 means no beam loads, but gravity below still applies. One beam load set may
        // be named by several element load sets; its entries are then worked out again for each.
        if (n != 0)
            for (const BeamxLoadEntry& e : entries)
                if (e.set == n) loader.entry(e);
        loader.gravity(sets.gravity[k]);
    }
    return forces;
}

}  // namespace klt

// BEAM element: frame, stiffness against the shear-flexible cantilever, fixed-end forces against
// Hermite end actions, releases, gravity, masses and the unstable release sets.
#include "elements/line/beam_element.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "elements/line/line_matrices.hpp"
#include "job/solver_error.hpp"

namespace klt {
namespace {

using Vec = std::array<double, 12>;
using test::Full;
using test::solve;
using test::unpack;

// Local and global components coincide in this frame, so tests using it can compare matrix terms
// and nodal loads with textbook local values without a rotation.
constexpr BeamFrame identity_frame(double length)
{
    return {length, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
}

// The rows of `axes` are the local axes in global components, so the result is v[0] times axis 1
// plus v[1] times axis 2 plus v[2] times axis 3. It adds into `g`, which must therefore start at
// zero.
BeamPoint local_to_global(const BeamFrame& f, const BeamPoint& v)
{
    BeamPoint g{};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) g[c] += f.axes[k][c] * v[k];
    return g;
}

// Projects `g` on each local axis. This undoes local_to_global only because the axes are
// orthonormal, which makes the transpose the inverse.
BeamPoint global_to_local(const BeamFrame& f, const BeamPoint& g)
{
    BeamPoint v{};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) v[k] += f.axes[k][c] * g[c];
    return v;
}

BeamPoint cross(const BeamPoint& a, const BeamPoint& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Returns 0 when the call finishes, so a test can expect "no error" and an error code through the
// same comparison. Exceptions other than SolverError pass through and fail the test.
int solver_error_of(auto&& call)
{
    try {
        call();
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

// The zeros switch off weight, thermal force and mass, leaving pure stiffness. Tests that need one
// of these build their own material.
const BeamMaterial steel{210e9, 80e9, 0, 0, 0};
// All six values differ, so exchanging the two bending planes or the two shear areas changes the
// results. Tests of the slender beam copy this section and zero the shear areas.
const BeamSection stocky{0.02, 0.015, 0.012, 3e-5, 4e-5, 9e-5};

BeamMatrices form(const BeamMaterial& m, const BeamSection& s, const BeamElementData& e,
                  std::span<const BeamEndForces> sets = {}, std::span<const BeamElementLoad> loads = {})
{
    return beam_element_matrices(m, s, e, sets, loads);
}

// ---- frame ----

TEST(BeamFrame, OrientationCodes)
{
    const BeamPoint o{0, 0, 0};
    // A negative `k` names a global direction for axis 2: -1 and -2 give +X and +Y, -5 and -6 give
    // -Y and -Z. A positive `k` takes the direction from `node_k`. For node (1, 3, 4) and a member
    // along X, dropping the X part leaves (0, 3, 4), which scales to (0, 0.6, 0.8); axis 3 is then
    // axis 1 x axis 2.
    struct Case { BeamPoint j; int k; BeamPoint node_k; BeamPoint axis2, axis3; };
    const Case cases[] = {
        {{0, 0, 3}, -1, {}, {1, 0, 0}, {0, 1, 0}},      // along Z, K = -1: axis 2 is +X
        {{2, 0, 0}, -2, {}, {0, 1, 0}, {0, 0, 1}},
        {{2, 0, 0}, -5, {}, {0, -1, 0}, {0, 0, -1}},
        {{2, 0, 0}, -6, {}, {0, 0, -1}, {0, 1, 0}},
        {{2, 0, 0}, 7, {1, 3, 4}, {0, 0.6, 0.8}, {0, -0.8, 0.6}},  // node K in the 1-2 plane
    };
    for (const Case& c : cases) {
        const BeamFrame f = beam_frame(o, c.j, c.k, c.node_k);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.axes[1][i], c.axis2[i], 1e-15) << "K " << c.k;
            EXPECT_NEAR(f.axes[2][i], c.axis3[i], 1e-15) << "K " << c.k;
        }
    }
    // The ends differ by (3, 4, 0), hence length 5 and axis 1 = (0.6, 0.8, 0). The loop above
    // checks only axes 2 and 3.
    const BeamFrame skew = beam_frame({1, 2, 3}, {4, 6, 3}, -3);
    EXPECT_DOUBLE_EQ(skew.length, 5);
    EXPECT_DOUBLE_EQ(skew.axes[0][0], 0.6);
    EXPECT_DOUBLE_EQ(skew.axes[0][1], 0.8);
}

TEST(BeamFrame, DegenerateGeometryStops)
{
    // Code 31 means the ends coincide and there is no axis 1. Code 32 means axis 1 exists but the
    // orientation direction is parallel to it, so no 1-2 plane is defined; -3 and -6 are the two
    // senses of Z.
    EXPECT_EQ(solver_error_of([] { beam_frame({1, 1, 1}, {1, 1, 1}, -1); }), 31);
    EXPECT_EQ(solver_error_of([] { beam_frame({0, 0, 0}, {0, 0, 3}, -3); }), 32);
    EXPECT_EQ(solver_error_of([] { beam_frame({0, 0, 0}, {0, 0, 3}, -6); }), 32);
    // Orientation node on the axis of a skew member, and on node I itself.
    EXPECT_EQ(solver_error_of([] { beam_frame({0.1, 0.2, 0.3}, {1.1, 2.2, 3.3}, 5, {0.6, 1.2, 1.8}); }), 32);
    EXPECT_EQ(solver_error_of([] { beam_frame({0, 0, 0}, {1, 0, 0}, 5, {0, 0, 0}); }), 32);
}

// ---- stiffness ----

// A cantilever fixed at end I, loaded at end J by local forces and a torque: the shear-flexible
// element reproduces the exact tip displacements, with and without shear areas, in a skew frame.
TEST(BeamStiffness, CantileverTipMatchesClosedForm)
{
    const double n = 1e5, v2 = 3e4, v3 = -2e4, torque = 5e3;
    // The skew frame proves the rotation into global axes: the same local loads must give the same
    // local tip displacements in both frames, apart from the different length.
    const BeamFrame frames[] = {identity_frame(2.5), beam_frame({1, 2, 3}, {2.5, 0.5, 4}, 9, {0, 5, 5})};
    for (const bool shear : {true, false}) {
        BeamSection s = stocky;
        if (!shear) s.shear_area_2 = s.shear_area_3 = 0;
        for (const BeamFrame& frame : frames) {
            const double l = frame.length, e = steel.e, g = steel.g;
            // A zero shear area stands for "no shear deformation", not for infinite flexibility,
            // so the term is dropped instead of dividing by zero.
            const double flex2 = shear ? l / (g * s.shear_area_2) : 0;
            const double flex3 = shear ? l / (g * s.shear_area_3) : 0;
            // Order is three translations, then three rotations. Shear adds V L / (G As) to the
            // deflections but nothing to the rotations. The fifth value is negative because a
            // positive rotation about axis 2 turns axis 1 towards -3.
            const double want[6] = {n * l / (e * s.area),
                                    v2 * l * l * l / (3 * e * s.inertia_3) + v2 * flex2,
                                    v3 * l * l * l / (3 * e * s.inertia_2) + v3 * flex3,
                                    torque * l / (g * s.torsion),
                                    -v3 * l * l / (2 * e * s.inertia_2),
                                    v2 * l * l / (2 * e * s.inertia_3)};

            const BeamMatrices m = form(steel, s, {frame, 0, 0, {}, {}});
            const Full k = unpack(m.stiffness);
            const BeamPoint force = local_to_global(frame, {n, v2, v3});
            const BeamPoint moment = local_to_global(frame, {torque, 0, 0});
            std::vector<std::vector<double>> kjj(6, std::vector<double>(6));
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j) kjj[i][j] = k[6 + i][6 + j];
            const auto u = solve(kjj, {force[0], force[1], force[2], moment[0], moment[1], moment[2]});
            const BeamPoint t = global_to_local(frame, {u[0], u[1], u[2]});
            const BeamPoint r = global_to_local(frame, {u[3], u[4], u[5]});
            const double got[6] = {t[0], t[1], t[2], r[0], r[1], r[2]};
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-9 * std::abs(want[i])) << "freedom " << i + 1 << " shear " << shear;

            // Recovery: end J carries the applied load, end I balances it.
            Vec ug{};
            for (int i = 0; i < 6; ++i) ug[6 + i] = u[i];
            Vec end{};
            for (int i = 0; i < 12; ++i)
                for (int j = 0; j < 12; ++j) end[i] += m.recovery(i, j) * ug[j];
            const double applied[6] = {n, v2, v3, torque, 0, 0};
            // An absolute tolerance is needed because some expected end forces are zero. It is
            // scaled by the largest force times the length, so one value serves forces and
            // moments.
            const double scale = 1e-8 * n * l;
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(end[6 + i], applied[i], scale);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(end[i], -applied[i], scale);
            const double moment_i[3] = {-torque, l * v3, -l * v2};  // r x F at I, r = (L, 0, 0)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(end[3 + i], moment_i[i], scale);
        }
    }
}

TEST(BeamStiffness, WithoutShearAreasIsTheSlenderBeam)
{
    const double l = 3, ei = steel.e * stocky.inertia_3;
    BeamSection s = stocky;
    s.shear_area_2 = s.shear_area_3 = 0;
    const BeamMatrix12 k = beam_local_stiffness(steel, s, l);
    EXPECT_NEAR(k(1, 1), 12 * ei / (l * l * l), 1e-10 * k(1, 1));
    EXPECT_NEAR(k(5, 5), 4 * ei / l, 1e-10 * k(5, 5));
    EXPECT_NEAR(k(5, 11), 2 * ei / l, 1e-10 * k(5, 5));
    EXPECT_NEAR(k(1, 5), 6 * ei / (l * l), 1e-10 * k(5, 5));
}

// Rigid translations and rotations of a skew member strain nothing, with or without releases.
TEST(BeamStiffness, RigidMotionsAreStressFree)
{
    const BeamPoint xi{1, -2, 0.5}, xj{3.5, 1, 2};
    const BeamFrame frame = beam_frame(xi, xj, -3);
    // The pairs cover no release, a pin-ended member, and mixed sets with shear, torsion and
    // moment releases. All are stable sets; an unstable one would throw in `form` before any
    // product is checked.
    for (const auto& [reli, relj] : {std::pair{0, 0}, {11, 11}, {10001, 100}, {110, 1}}) {
        const BeamMatrices m = form(steel, stocky, {frame, reli, relj, {}, {}});
        const Full k = unpack(m.stiffness);
        // The products should cancel to zero, so rounding error is measured against the largest
        // stiffness term.
        double k_max = 0;
        for (const auto& row : k)
            for (double x : row) k_max = std::max(k_max, std::abs(x));
        for (int c = 0; c < 3; ++c) {
            BeamPoint axis{};
            axis[c] = 1;
            Vec translation{}, rotation{};
            translation[c] = translation[6 + c] = 1;
            // A small unit rotation about a global axis through the origin moves a point x by axis
            // x x, and both ends turn by the axis itself. Leaving out the end rotations would bend
            // the member and give real forces.
            const BeamPoint ui = cross(axis, xi), uj = cross(axis, xj);
            for (int i = 0; i < 3; ++i) {
                rotation[i] = ui[i];
                rotation[6 + i] = uj[i];
                rotation[3 + i] = rotation[9 + i] = axis[i];
            }
            for (const Vec* u : {&translation, &rotation})
                for (int i = 0; i < 12; ++i) {
                    double f = 0;
                    for (int j = 0; j < 12; ++j) f += k[i][j] * (*u)[j];
                    EXPECT_NEAR(f, 0, 1e-12 * k_max * 4) << "releases " << reli << " " << relj;
                }
        }
    }
}

// ---- fixed-end forces ----

// End actions of a member held at both ends, from the slender-beam Hermite functions (x = xi L):
// F = -(integral of N q dx + P N(b) + M N'(b)); distributed loads integrated by Gauss points.
struct LoadCase {
    const char* name;
    double a, q2i, q2j, m1i, m1j, dt, b, p1, p2, m1, m3;
};

BeamEndForces reference_forces(const LoadCase& c, double l, double e_alpha_area)
{
    // Here x runs from 0 to 1. n1 and n3 belong to the end deflections, n2 and n4 to the end
    // rotations and so carry a factor l. d1 to d4 are slopes per unit of real length, hence the
    // division by l.
    const auto n1 = [](double x) { return 1 - 3 * x * x + 2 * x * x * x; };
    const auto n2 = [l](double x) { return l * x * (1 - x) * (1 - x); };
    const auto n3 = [](double x) { return 3 * x * x - 2 * x * x * x; };
    const auto n4 = [l](double x) { return l * (x * x * x - x * x); };
    const auto d1 = [l](double x) { return (-6 * x + 6 * x * x) / l; };
    const auto d2 = [](double x) { return 1 - 4 * x + 3 * x * x; };
    const auto d3 = [l](double x) { return (6 * x - 6 * x * x) / l; };
    const auto d4 = [](double x) { return 3 * x * x - 2 * x; };
    const auto q = [&c](double x, bool torque) {
        const double at_i = torque ? c.m1i : c.q2i, at_j = torque ? c.m1j : c.q2j;
        if (c.a == 0) return at_i * (1 - x) + at_j * x;
        return x < c.a ? at_i : at_j;
    };
    BeamEndForces f{};
    // Three Gauss points integrate polynomials up to degree 5 exactly. A cubic shape function
    // times a linear load is degree 4, so the reference has no integration error beyond rounding.
    const double gx[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)}, gw[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    // Splitting at `a` keeps the load jump out of the interior of a Gauss interval, where it would
    // spoil the exactness. For a = 1 the second interval has zero width and adds nothing; for a =
    // 0 any split works.
    const double cut = c.a == 0 ? 0.5 : c.a;
    for (const auto& [lo, hi] : {std::pair{0.0, cut}, {cut, 1.0}})
        for (int p = 0; p < 3; ++p) {
            const double x = (lo + hi) / 2 + (hi - lo) / 2 * gx[p];
            const double w = gw[p] * (hi - lo) / 2 * l;
            const double qy = q(x, false), mx = q(x, true);
            f[1] -= w * n1(x) * qy;
            f[5] -= w * n2(x) * qy;
            f[7] -= w * n3(x) * qy;
            f[11] -= w * n4(x) * qy;
            f[3] -= w * (1 - x) * mx;
            f[9] -= w * x * mx;
        }
    const double b = c.b;
    f[0] += e_alpha_area * c.dt - c.p1 * (1 - b);
    f[6] += -e_alpha_area * c.dt - c.p1 * b;
    f[3] -= c.m1 * (1 - b);
    f[9] -= c.m1 * b;
    // A point moment does work on the slope, so it multiplies the derivatives. For m3 = 6, b = 0.3
    // and l = 2.5 this gives f[1] = 3.024, f[5] = -0.42, f[7] = -3.024 and f[11] = 1.98.
    f[1] -= c.p2 * n1(b) + c.m3 * d1(b);
    f[5] -= c.p2 * n2(b) + c.m3 * d2(b);
    f[7] -= c.p2 * n3(b) + c.m3 * d3(b);
    f[11] -= c.p2 * n4(b) + c.m3 * d4(b);
    return f;
}

// The first two rows describe the same uniform load through the stepped and the linear branch, and
// the last row combines every kind of load to check superposition.
const LoadCase load_cases[] = {
    //  name             a     q2i   q2j  m1i  m1j  dt    b    p1   p2   m1   m3
    {"uniform a=1",      1,    4,    0,   0,   0,   0,    0,   0,   0,   0,   0},
    {"uniform q2j",      0,    4,    4,   0,   0,   0,    0,   0,   0,   0,   0},
    {"triangular",       0,    4,    0,   0,   0,   0,    0,   0,   0,   0,   0},
    {"trapezoid",        0,    3,   -1,   0,   0,   0,    0,   0,   0,   0,   0},
    {"partial",          0.4,  5,    2,   0,   0,   0,    0,   0,   0,   0,   0},
    {"partial torque",   0.25, 0,    0,   3,  -1,   0,    0,   0,   0,   0,   0},
    {"linear torque",    0,    0,    0,   2,   1,   0,    0,   0,   0,   0,   0},
    {"point loads",      0,    0,    0,   0,   0,   0,    0.3, 7,   5,   2,   0},
    {"point moment",     0,    0,    0,   0,   0,   0,    0.3, 0,   0,   0,   6},
    {"point at end I",   0,    0,    0,   0,   0,   0,    0,   0,   5,   0,   0},
    {"point at end J",   0,    0,    0,   0,   0,   0,    1,   0,   5,   0,   0},
    {"thermal",          0,    0,    0,   0,   0,   25,   0,   0,   0,   0,   0},
    {"all at once",      0.6,  2,   -3,   1,   4,  -10,   0.8, 1,  -2,   3,  -4},
};

BeamElementLoad stored(const LoadCase& c)
{
    return {c.a, c.q2i - c.q2j, c.q2j, c.m1i - c.m1j, c.m1j, c.dt, c.b, c.p1, c.p2, c.m1, c.m3};
}

TEST(BeamFixedEnd, ElementLoadsMatchHermiteEndActions)
{
    const double l = 2.5;
    const BeamMaterial hot{210e9, 80e9, 0, 210e9 * 1.2e-5, 0};
    for (const LoadCase& c : load_cases) {
        const BeamElementLoad load[] = {stored(c)};
        // Each of the four load sets has one reference, counted from 1: negative picks an element
        // load, positive a reaction set, zero nothing. Here -1 puts the only load in the third
        // set.
        const BeamMatrices m = form(hot, stocky, {identity_frame(l), 0, 0, {0, 0, -1, 0}, {}}, {}, load);
        const BeamEndForces want = reference_forces(c, l, hot.e_alpha * stocky.area);
        for (int i = 0; i < 12; ++i) {
            // The last term widens the tolerance when temperature produces a large axial force.
            EXPECT_NEAR(m.fixed_end[2][i], want[i], 1e-12 * (1 + std::abs(want[i])) + 1e-9 * std::abs(want[0]))
                << c.name << " F" << i + 1;
            EXPECT_EQ(m.fixed_end[0][i], 0);
            // Nodal loads are the fixed-end forces with opposite sign. No rotation is needed
            // because the frame is the identity.
            EXPECT_NEAR(m.loads[2][i], -want[i], 1e-9 * (1 + std::abs(want[i])));
        }
    }
}

TEST(BeamFixedEnd, ClosedFormsOfTheCommonLoads)
{
    const double l = 4, q = 3;
    // The lambda returns a copy, so the entry outlives the temporary matrices it is taken from.
    const auto f = [&](const BeamElementLoad& load) {
        const BeamElementLoad loads[] = {load};
        return form(steel, stocky, {identity_frame(l), 0, 0, {-1, 0, 0, 0}, {}}, {}, loads).fixed_end[0];
    };
    // With dq = 3, a zero J value and a = 1, the load is 3 over the full length 4: end forces of
    // -6 and end moments of -4 and +4.
    const BeamEndForces uniform = f({.a = 1, .dq = q});
    EXPECT_NEAR(uniform[1], -q * l / 2, 1e-12);
    EXPECT_NEAR(uniform[7], -q * l / 2, 1e-12);
    EXPECT_NEAR(uniform[5], -q * l * l / 12, 1e-12);
    EXPECT_NEAR(uniform[11], q * l * l / 12, 1e-12);
    const BeamEndForces triangle = f({.a = 0, .dq = q});
    EXPECT_NEAR(triangle[1], -0.35 * q * l, 1e-12);
    EXPECT_NEAR(triangle[7], -0.15 * q * l, 1e-12);
    EXPECT_NEAR(triangle[5], -q * l * l / 20, 1e-12);
    EXPECT_NEAR(triangle[11], q * l * l / 30, 1e-12);
    // Exact comparison is intended: at b = 0 the shape functions are exactly 1 and 0, so a load on
    // the node must go wholly into that node.
    const BeamEndForces at_i = f({.b = 0, .p2 = 5});
    EXPECT_EQ(at_i[1], -5);
    EXPECT_EQ(at_i[5], 0);
    EXPECT_EQ(at_i[7], 0);
    EXPECT_EQ(at_i[11], 0);
}

TEST(BeamFixedEnd, ReactionSetsPassUnchangedAndTurnIntoGlobalLoads)
{
    const BeamFrame frame = beam_frame({0, 0, 0}, {0, 3, 4}, -1);
    const BeamEndForces sets[] = {{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const BeamMatrices m = form(steel, stocky, {frame, 0, 0, {0, 2, 0, 0}, {}}, sets);
    // Reference 2 selects sets[1]. The set already consists of local end forces, so with no
    // releases it must arrive bit for bit.
    EXPECT_EQ(m.fixed_end[1], sets[1]);
    for (int node = 0; node < 4; ++node) {
        const BeamPoint g = local_to_global(frame, {sets[1][3 * node], sets[1][3 * node + 1], sets[1][3 * node + 2]});
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.loads[1][3 * node + c], -g[c], 1e-13);
    }
    for (int s : {0, 2, 3})
        for (int i = 0; i < 12; ++i) EXPECT_EQ(m.loads[s][i], 0);
}

// ---- releases ----

TEST(BeamRelease, ProppedCantileverUnderUniformLoad)
{
    const double l = 4, q = 3, ei = steel.e * stocky.inertia_3;
    BeamSection s = stocky;
    // Bending about axis 3 shears along axis 2, so only this shear area must vanish for the
    // slender-beam coefficients 5/8 and 3/8 to hold.
    s.shear_area_2 = 0;
    const BeamElementLoad loads[] = {{.a = 1, .dq = 0, .q2j = q}};
    // Moment about local 3 released at J (digit 1, and any digit up to 9 acts alike), then at I.
    for (const int code : {1, 9}) {
        // For q = 3 and l = 4 the forces are -7.5 and -4.5 and the moment at the held end is -6.
        // Condensing out the released moment transfers its fixed-end share to the other freedoms.
        const BeamMatrices m = form(steel, s, {identity_frame(l), 0, code, {-1, 0, 0, 0}, {}}, {}, loads);
        const BeamEndForces& f = m.fixed_end[0];
        EXPECT_NEAR(f[1], -5 * q * l / 8, 1e-12);
        EXPECT_NEAR(f[5], -q * l * l / 8, 1e-12);
        EXPECT_NEAR(f[7], -3 * q * l / 8, 1e-12);
        EXPECT_EQ(f[11], 0);
        // The free rotation lowers the deflection stiffness at J from 12 EI / L^3 to 3 EI / L^3.
        // The released row and column must be exactly zero, not just small.
        EXPECT_NEAR(m.recovery(7, 7), 3 * ei / (l * l * l), 1e-9 * m.recovery(7, 7));
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(m.recovery(11, i), 0);
            EXPECT_EQ(m.recovery(i, 11), 0);
        }
    }
    const BeamMatrices m = form(steel, s, {identity_frame(l), 1, 0, {-1, 0, 0, 0}, {}}, {}, loads);
    EXPECT_NEAR(m.fixed_end[0][1], -3 * q * l / 8, 1e-12);
    EXPECT_NEAR(m.fixed_end[0][7], -5 * q * l / 8, 1e-12);
    EXPECT_EQ(m.fixed_end[0][5], 0);
    EXPECT_NEAR(m.fixed_end[0][11], q * l * l / 8, 1e-12);
}

TEST(BeamRelease, CodesAreReadDigitByDigitFromTheLeft)
{
    // Each code has six places, one per freedom of its end, and missing leading digits count as
    // zero. 100010 releases freedoms 1 and 5 of end I; 20003 reads as 020003 and releases 2 and 6
    // of end J, indices 7 and 11.
    const auto r = beam_released_freedoms(100010, 20003);
    const std::array<bool, 12> want{true, false, false, false, true, false,
                                    false, true, false, false, false, true};
    EXPECT_EQ(r, want);
}

TEST(BeamRelease, UnstableSetsStopWithCode30)
{
    struct Case { int reli, relj; bool stable; };
    // Axial force and torsion may each be released at one end only. Each bending plane has four
    // freedoms, of which at most two may be released, and not both shears; otherwise the member
    // can move without strain.
    const Case cases[] = {
        {100000, 100000, false},  // slides axially
        {100, 100, false},        // twists freely
        {10000, 10000, false},    // shear along 2 at both ends
        {1000, 1000, false},      // shear along 3 at both ends
        {10001, 1, false},        // three freedoms of the 1-2 plane
        {1010, 10, false},        // three freedoms of the 1-3 plane
        {11, 11, true},           // pin-ended member
        {10001, 0, true},         // end I free in the 1-2 plane: a cantilever
        {111011, 0, true},        // end I free of all but torsion
        {100, 10011, true},
    };
    for (const Case& c : cases) {
        const BeamElementData e{identity_frame(2), c.reli, c.relj, {}, {}};
        // The rule is checked alone and through the full element formation, so a correct rule that
        // the formation ignored would still be noticed.
        EXPECT_EQ(beam_releases_stable(beam_released_freedoms(c.reli, c.relj)), c.stable);
        EXPECT_EQ(solver_error_of([&] { form(steel, stocky, e); }), c.stable ? 0 : 30)
            << c.reli << " " << c.relj;
    }
}

// The stability rule agrees with the mechanics for all 4096 release sets: the condensation
// passes exactly when the released block of the stiffness is positive definite (Cholesky).
TEST(BeamRelease, StabilityRuleMatchesTheReleasedBlock)
{
    const BeamMatrix12 k = beam_local_stiffness(steel, stocky, 2.5);
    // Bit p of the mask releases freedom p. Mask 0 has an empty block, which counts as definite
    // and matches a member without releases.
    for (int mask = 0; mask < 4096; ++mask) {
        std::array<bool, 12> released{};
        std::vector<int> free;
        for (int p = 0; p < 12; ++p)
            if (mask >> p & 1) {
                released[p] = true;
                free.push_back(p);
            }
        const std::size_t n = free.size();
        std::vector<std::vector<double>> c(n, std::vector<double>(n));
        bool definite = true;
        for (std::size_t j = 0; j < n && definite; ++j) {
            double d = k(free[j], free[j]);
            for (std::size_t m = 0; m < j; ++m) d -= c[j][m] * c[j][m];
            // A singular block seldom gives a pivot of exactly zero because of rounding, so the
            // pivot is compared with its original diagonal term. This also keeps the square root
            // and the later division valid.
            if (d <= 1e-9 * k(free[j], free[j])) definite = false;
            else c[j][j] = std::sqrt(d);
            for (std::size_t i = j + 1; i < n && definite; ++i) {
                double s = k(free[i], free[j]);
                for (std::size_t m = 0; m < j; ++m) s -= c[i][m] * c[j][m];
                c[i][j] = s / c[j][j];
            }
        }
        EXPECT_EQ(beam_releases_stable(released), definite) << "mask " << mask;
    }
}

TEST(BeamRelease, LoadReferenceOutsideTheTablesStops)
{
    const BeamEndForces sets[1] = {};
    const BeamElementLoad loads[1] = {};
    // Both tables hold one entry, so reference 2 runs past the reaction sets and -2 past the
    // element loads. Each direction needs its own range check.
    EXPECT_EQ(solver_error_of([&] { form(steel, stocky, {identity_frame(2), 0, 0, {0, 0, 0, 2}, {}}, sets, loads); }), 30);
    EXPECT_EQ(solver_error_of([&] { form(steel, stocky, {identity_frame(2), 0, 0, {-2, 0, 0, 0}, {}}, sets, loads); }), 30);
}

// ---- gravity, amounts, masses ----

// The equivalent nodal loads of the weight resolve to the weight through the mid-point.
TEST(BeamGravity, NodalLoadsBalanceTheWeightInEverySet)
{
    const BeamPoint xi{1, 2, 0}, xj{4, -2, 5};
    BeamElementData e{beam_frame(xi, xj, -3), 0, 0, {0, 0, 0, 0}, {}};
    // Set A acts along -Z, B along +X, C along X and Y together, and D has no gravity, so its
    // loads must vanish.
    e.gravity = {{{0, 1, 0.5, 0}, {0, 0, 2, 0}, {-1, 0, 0, 0}}};  // [X, Y, Z][A..D]
    const BeamMaterial m{210e9, 80e9, 78.5, 0, 7.85};
    const BeamMatrices out = form(m, stocky, e);
    const double t = 78.5 * stocky.area, l = e.frame.length;
    const BeamPoint mid{(xi[0] + xj[0]) / 2, (xi[1] + xj[1]) / 2, (xi[2] + xj[2]) / 2};
    for (int s = 0; s < 4; ++s) {
        const auto& p = out.loads[s];
        const BeamPoint total{t * l * e.gravity[0][s], t * l * e.gravity[1][s], t * l * e.gravity[2][s]};
        const BeamPoint fi{p[0], p[1], p[2]}, fj{p[6], p[7], p[8]};
        const BeamPoint ri = cross(xi, fi), rj = cross(xj, fj), rt = cross(mid, total);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(fi[c] + fj[c], total[c], 1e-12 * t * l) << "set " << s;
            // Moment balance is taken about the global origin: end moments plus the moments of
            // both end forces must equal the moment of the whole weight at mid-length.
            EXPECT_NEAR(p[3 + c] + p[9 + c] + ri[c] + rj[c], rt[c], 1e-11 * t * l) << "set " << s;
        }
    }
    // The end moments of a uniform load: (L^2/12) of the transverse intensity.
    const BeamPoint gl = global_to_local(e.frame, {0, 0, -t});
    // Set A loads the member with -t along Z, rotated here to local axes. The two moments have
    // opposite signs because load along axis 3 bends about axis 2 in the opposite sense to load
    // along axis 2 about axis 3.
    EXPECT_NEAR(out.fixed_end[0][4], l * l / 12 * gl[2], 1e-12 * t * l * l);
    EXPECT_NEAR(out.fixed_end[0][5], -l * l / 12 * gl[1], 1e-12 * t * l * l);
}

TEST(BeamGravity, AmountsAndLumpedMasses)
{
    const double l = 2;
    struct Case { double w, rho, weight, mass; };
    const double a = stocky.area;
    // Positive values are per unit volume and are multiplied by the area; negative ones give the
    // amount per unit length directly. So -3.0 over length 2 weighs 6, and -0.5 gives mass 1, half
    // at each end.
    const Case cases[] = {
        {78.5, 7.85, 78.5 * a * l, 7.85 * a * l},
        {-3.0, -0.5, 3.0 * l, 0.5 * l},  // per unit length, whatever the area
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const BeamMatrices m = form({210e9, 80e9, c.w, 0, c.rho}, stocky, {identity_frame(l), 0, 0, {}, {}});
        EXPECT_DOUBLE_EQ(m.volume, a * l);
        EXPECT_DOUBLE_EQ(m.weight, c.weight);
        EXPECT_DOUBLE_EQ(m.mass, c.mass);
        // Half the mass goes to each translation of an end and none to the rotations.
        const std::array<double, 12> lumped{c.mass / 2, c.mass / 2, c.mass / 2, 0, 0, 0,
                                            c.mass / 2, c.mass / 2, c.mass / 2, 0, 0, 0};
        for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(m.masses[i], lumped[i]);
    }
}

}  // namespace
}  // namespace klt

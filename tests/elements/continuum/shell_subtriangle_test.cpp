// Shell sub-triangle: membrane and bending matrices, thermal loads and vertex recovery rows
// checked against exact fields on random counter-clockwise triangles.
#include "elements/continuum/shell_subtriangle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "elements/continuum/shell_fixtures.hpp"
#include "numeric/matrix.hpp"
#include "support/report_text.hpp"

namespace klt {
namespace {

using test::dot;
using test::random_triangles;
using test::solver_error_code;
using test::times;
using test::Triangle;

// Builds freedom vectors of known polynomial fields on random triangles, multiplies them by the
// stiffness matrices and compares forces, energies and recovered stresses with closed forms.
// membrane_field() and bending_field() lay out the freedoms as the matrices expect them: the three
// vertices first, then the edge excesses. times_d() supplies the material side of the expected
// values, and largest() often sets the scale of the tolerance, because rounding grows with the
// matrix entries. Tests that use this uneven thickness rest on identities that hold for any
// distribution of it, while the closed forms with th or tb need a uniform one.
constexpr std::array<double, 3> uneven{0.1, 0.25, 0.16};

// Scans the size * size entries in use and takes absolute values, since off-diagonal terms may be
// negative and larger than their neighbours.
double largest(const SubTriangleMatrix& k) {
    double m = 0;
    for (int i = 0; i < k.size * k.size; ++i) m = std::max(m, std::abs(k.k[i]));
    return m;
}

// Membrane freedoms of the linear field u = (a0 + a1 x + a2 y, b0 + b1 x + b2 y); edge excesses 0.
std::vector<double> membrane_field(const Triangle& t, int size, std::array<double, 3> a, std::array<double, 3> b) {
    // Entries from index 6 on stay 0: a linear field has its mid-edge value equal to the mean of
    // the two ends, so with size 10 the four edge terms vanish.
    std::vector<double> u(size, 0.0);
    for (int v = 0; v < 3; ++v) {
        u[2 * v] = a[0] + a[1] * t.x[v] + a[2] * t.y[v];
        u[2 * v + 1] = b[0] + b[1] * t.x[v] + b[2] * t.y[v];
    }
    return u;
}

// Bending freedoms of w = c0 + c1 x + c2 y + (k0 x^2 + k1 y^2 + k2 x y) / 2, curvature (k0, k1, k2);
// the normal slope of a quadratic is linear along every edge, so the edge excesses are 0.
std::vector<double> bending_field(const Triangle& t, int size, std::array<double, 3> c, std::array<double, 3> k) {
    std::vector<double> u(size, 0.0);
    for (int v = 0; v < 3; ++v) {
        const double x = t.x[v], y = t.y[v];
        // k[2] is twice the mixed derivative of w. For example k = (0, 0, 2) gives w = x y, so the
        // two rotations below become x and -y.
        u[3 * v] = c[0] + c[1] * x + c[2] * y + (k[0] * x * x + k[1] * y * y + k[2] * x * y) / 2;
        u[3 * v + 1] = c[2] + k[1] * y + k[2] * x / 2;     // dw/dy
        u[3 * v + 2] = -(c[1] + k[0] * x + k[2] * y / 2);  // -dw/dx
    }
    return u;
}

std::array<double, 3> times_d(const ShellMaterial& d, const std::array<double, 3>& v) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i] += d(i, j) * v[j];
    return r;
}

TEST(ShellMembrane, WithoutEdgeModesIsTheConstantStrainTriangle) {
    for (const ShellMaterial& d : {test::isotropic(), test::turned_orthotropic()})
        for (const Triangle& t : random_triangles()) {
            // A uniform thickness keeps the integrand constant over the triangle, so the integral
            // is just th times the area.
            const double th = 0.2;
            const SubTriangleMatrix k = shell_membrane_stiffness(t.shape, {th, th, th}, d, 0);
            ASSERT_EQ(k.size, 6);
            // K = t A B' D B, B = [b_i 0; 0 c_i; c_i b_i] / 2A per vertex, freedoms interleaved.
            double bm[3][6] = {};
            // The third row is the engineering shear dux/dy + duy/dx, so it takes c from the x
            // freedom of a vertex and b from its y freedom.
            for (int v = 0; v < 3; ++v) {
                bm[0][2 * v] = t.shape.b[v] / t.shape.two_area;
                bm[2][2 * v] = t.shape.c[v] / t.shape.two_area;
                bm[1][2 * v + 1] = t.shape.c[v] / t.shape.two_area;
                bm[2][2 * v + 1] = t.shape.b[v] / t.shape.two_area;
            }
            for (int p = 0; p < 6; ++p)
                for (int q = 0; q < 6; ++q) {
                    double want = 0;
                    for (int r = 0; r < 3; ++r)
                        for (int s = 0; s < 3; ++s) want += bm[r][p] * d(r, s) * bm[s][q];
                    want *= th * t.area();
                    EXPECT_NEAR(k(p, q), want, 1e-10 * largest(k)) << p << " " << q;
                }
        }
}

TEST(ShellMembrane, RigidMotionsStoreNoEnergyAndUniformStressLoadsBalance) {
    const ShellMaterial d = test::turned_orthotropic();
    for (int m : {0, 2})
        for (const Triangle& t : random_triangles()) {
            const SubTriangleMatrix k = shell_membrane_stiffness(t.shape, uneven, d, m);
            // An edge mode of the membrane has an x and a y excess, so m = 2 gives 6 + 2 * 2 = 10
            // freedoms.
            ASSERT_EQ(k.size, 6 + 2 * m);
            // Two translations and the small rotation u = (-y, x). The shear of the rotation is -1
            // + 1 = 0, so it strains nothing and must give no force.
            for (const auto& u : {membrane_field(t, k.size, {1, 0, 0}, {0, 0, 0}),
                                  membrane_field(t, k.size, {0, 0, 0}, {1, 0, 0}),
                                  membrane_field(t, k.size, {0, 0, -1}, {0, 1, 0})}) {
                for (double f : times(k.k.data(), k.size, k.size, u)) EXPECT_NEAR(f, 0, 1e-11 * largest(k));
            }
            const VertexTriples s0{3, -2, 5, 3, -2, 5, 3, -2, 5};
            const SubTriangleLoad f = shell_membrane_load(t.shape, uneven, s0, m);
            ASSERT_EQ(f.size, k.size);
            // The vertex shape functions sum to one, so their gradients cancel and a uniform
            // stress has no resultant. The edge terms from index 6 on are left out because a
            // translation leaves the excesses at 0.
            EXPECT_NEAR(f.f[0] + f.f[2] + f.f[4], 0, 1e-12);
            EXPECT_NEAR(f.f[1] + f.f[3] + f.f[5], 0, 1e-12);
        }
}

TEST(ShellMembrane, ThermalLoadIsStiffnessTimesFreeExpansion) {
    const ShellMaterial d = test::turned_orthotropic();
    const double dt = 40;
    const auto eps = std::array<double, 3>{d.expansion[0] * dt, d.expansion[1] * dt, d.expansion[2] * dt};
    const auto ds = times_d(d, eps);
    // Minus D eps is the stress left when the expansion is fully held. Releasing it must give back
    // the strain eps, which is what the load is tested for below.
    const VertexTriples s0{-ds[0], -ds[1], -ds[2], -ds[0], -ds[1], -ds[2], -ds[0], -ds[1], -ds[2]};
    for (int m : {0, 2})
        for (const Triangle& t : random_triangles()) {
            const SubTriangleMatrix k = shell_membrane_stiffness(t.shape, uneven, d, m);
            // The shear strain is split evenly between the two displacement gradients, which
            // yields eps without any rotation.
            const auto u = membrane_field(t, k.size, {0, eps[0], eps[2] / 2}, {0, eps[2] / 2, eps[1]});
            const auto ku = times(k.k.data(), k.size, k.size, u);
            const SubTriangleLoad f = shell_membrane_load(t.shape, uneven, s0, m);
            // Stiffness and load integrate over the same uneven thickness, so they agree row by
            // row, edge rows included.
            for (int p = 0; p < k.size; ++p) EXPECT_NEAR(f.f[p], ku[p], 1e-9 * std::abs(ds[0])) << m << " " << p;
        }
}

TEST(ShellMembrane, EdgeModesCarryAQuadraticExactly) {
    // ux = L3^2: vertex 3 moves 1, both edges through vertex 3 bulge by -1/4 at their mid-points;
    // strain 2 L3 (g_x, 0, g_y), g = grad L3, int L3^2 dA = A / 6.
    const ShellMaterial d = test::turned_orthotropic();
    const double th = 0.3;
    for (const Triangle& t : random_triangles()) {
        const double gx = t.shape.b[2] / t.shape.two_area, gy = t.shape.c[2] / t.shape.two_area;
        std::vector<double> u(10, 0.0);
        u[4] = 1.0;
        // L3^2 is 1/4 at the mid-point and 1/2 as the mean of the ends, hence -1/4. Indices 6 and
        // 8 are the x excesses of the two edges; 7 and 9 are their y excesses and stay 0. Edge 1-2
        // has L3 = 0 throughout and needs no freedom.
        u[6] = u[8] = -0.25;
        const auto de = times_d(d, {gx, 0, gy});
        // The factor 4 is the square of the 2 in the strain. No half appears, because u' K u is
        // twice the strain energy.
        const double want = th * 4 * (gx * de[0] + gy * de[2]) * t.area() / 6;
        const SubTriangleMatrix k = shell_membrane_stiffness(t.shape, {th, th, th}, d, 2);
        EXPECT_NEAR(dot(u, times(k.k.data(), 10, 10, u)), want, 1e-10 * want);
    }
}

TEST(ShellMembrane, RecoveryRowsGiveDTimesTheStrain) {
    const ShellMaterial d = test::turned_orthotropic();
    const std::array<double, 3> eps{1e-3, -4e-4, 7e-4};
    const auto want = times_d(d, eps);
    for (const Triangle& t : random_triangles()) {
        const auto rows = shell_membrane_strain(t.shape, d);
        const auto u = membrane_field(t, 6, {0.3, eps[0], eps[2] / 2}, {-0.2, eps[2] / 2, eps[1]});
        for (int r = 0; r < 3; ++r) {
            double s = 0;
            // The recovery columns are grouped by component, the three x freedoms and then the
            // three y freedoms, while u interleaves them. For vertex 2 the y freedom is column 4
            // of rows but u[3].
            for (int v = 0; v < 3; ++v) s += rows[r + 3 * v] * u[2 * v] + rows[r + 3 * (3 + v)] * u[2 * v + 1];
            EXPECT_NEAR(s, want[r], 1e-9 * std::abs(want[0])) << r;
        }
    }
}

TEST(ShellBending, RigidMotionsAndConstantCurvatures) {
    const double tb = 0.3;
    const std::array<std::array<double, 3>, 3> curvatures{{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}};
    for (const ShellMaterial& d : {test::isotropic(), test::turned_orthotropic()})
        for (int m : {0, 2})
            for (const Triangle& t : random_triangles()) {
                const SubTriangleMatrix k = shell_bending_stiffness(t.shape, {tb, tb, tb}, d, m);
                // Bending has a single rotation excess per edge mode, so m = 2 adds two freedoms
                // where the membrane adds four.
                ASSERT_EQ(k.size, 9 + m);
                const double scale = largest(k);
                for (int i = 0; i < k.size; ++i)
                    for (int j = 0; j < i; ++j) EXPECT_EQ(k(i, j), k(j, i));
                // w = 1, w = x (theta2 = -1) and w = y (theta1 = 1).
                for (const auto& c : {std::array<double, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})
                    for (double f : times(k.k.data(), k.size, k.size, bending_field(t, k.size, c, {0, 0, 0})))
                        EXPECT_NEAR(f, 0, 1e-10 * scale);
                // u_a' K u_b = A kappa_a' (tb^3/12 D) kappa_b, whatever rigid motion rides along.
                for (const auto& ka : curvatures)
                    for (const auto& kb : curvatures) {
                        // The rigid motion goes into one side only. It must drop out of the
                        // product, so want holds the curvatures alone.
                        const auto ua = bending_field(t, k.size, {0.2, -0.1, 0.4}, ka);
                        const auto ub = bending_field(t, k.size, {0, 0, 0}, kb);
                        const auto dk = times_d(d, kb);
                        const double want = t.area() * tb * tb * tb / 12 * (ka[0] * dk[0] + ka[1] * dk[1] + ka[2] * dk[2]);
                        EXPECT_NEAR(dot(ua, times(k.k.data(), k.size, k.size, ub)), want, 1e-9 * scale * t.area());
                    }
            }
}

TEST(ShellBending, HeldVerticesLeavePositiveDefiniteAndZeroEdgeFreedomsAreTheReducedTriangle) {
    const ShellMaterial d = test::turned_orthotropic();
    for (const Triangle& t : random_triangles()) {
        const SubTriangleMatrix k0 = shell_bending_stiffness(t.shape, uneven, d, 0);
        const SubTriangleMatrix k2 = shell_bending_stiffness(t.shape, uneven, d, 2);
        // With the three deflections 0, 3 and 6 held, no rigid motion is left, as a plane that is
        // zero at three corners of a proper triangle is zero. The rotations that remain must
        // therefore store energy.
        EXPECT_TRUE(test::positive_definite(k0.k.data(), 9, {1, 2, 4, 5, 7, 8}));
        EXPECT_TRUE(test::positive_definite(k2.k.data(), 11, {1, 2, 4, 5, 7, 8, 9, 10}));
        // The edge freedoms are appended after the first nine, so the leading 9 x 9 block must not
        // change when they are added.
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) EXPECT_NEAR(k2(i, j), k0(i, j), 1e-12 * largest(k0));
    }
}

TEST(ShellBending, EdgeFreedomsCarryACubicExactly) {
    // w = L3^3 has a zero normal slope along edge 1-2, so the triangle with its two edge freedoms
    // holds it exactly: kappa = 6 L3 (g_x^2, g_y^2, 2 g_x g_y), g = grad L3, int L3^2 dA = A / 6.
    const double tb = 0.2;
    for (const ShellMaterial& d : {test::isotropic(), test::turned_orthotropic()})
        for (const Triangle& t : random_triangles()) {
            const double g[2] = {t.shape.b[2] / t.shape.two_area, t.shape.c[2] / t.shape.two_area};
            std::vector<double> u(11, 0.0);
            // At vertex 3 the gradient of L3^3 is 3 g, which gives the rotations 3 g_y and -3 g_x.
            // At vertices 1 and 2 both L3 and the gradient are 0, so their entries stay 0.
            u[6] = 1.0;
            u[7] = 3 * g[1];
            u[8] = -3 * g[0];
            // Rotation about the edge direction s is grad w . (-s_y, s_x); mid-point minus mean of ends.
            const auto excess = [&](int from, int to) {
                const double sx = t.x[to] - t.x[from], sy = t.y[to] - t.y[from];
                const double len = std::hypot(sx, sy);
                // The gradient is 3 L3^2 g: 3/4 g at the mid-point against a mean of (0 + 3)/2 g
                // at the ends, so the excess is -3/4 g along the normal.
                return -0.75 * (g[0] * -sy + g[1] * sx) / len;
            };
            // The order and the direction both matter: index 9 is edge 2-3 and index 10 is edge
            // 3-1, each run counter-clockwise. Reversing a direction would flip the sign of its
            // excess.
            u[9] = excess(1, 2);
            u[10] = excess(2, 0);
            const std::array<double, 3> v{g[0] * g[0], g[1] * g[1], 2 * g[0] * g[1]};
            const auto dv = times_d(d, v);
            // The 36 is the square of the 6 in kappa, and A / 6 is the integral of L3^2.
            const double want = tb * tb * tb / 12 * 36 * (v[0] * dv[0] + v[1] * dv[1] + v[2] * dv[2]) * t.area() / 6;
            const SubTriangleMatrix k = shell_bending_stiffness(t.shape, {tb, tb, tb}, d, 2);
            EXPECT_NEAR(dot(u, times(k.k.data(), 11, 11, u)), want, 1e-9 * std::abs(want));
        }
}

TEST(ShellBending, VertexMomentsOfConstantCurvature) {
    const double tb = 0.3;
    for (const ShellMaterial& d : {test::isotropic(), test::turned_orthotropic()})
        for (const Triangle& t : random_triangles())
            for (const auto& kappa : {std::array<double, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0.5, -1.5, 0.7}}) {
                const auto u = bending_field(t, 9, {0.1, 0.3, -0.2}, kappa);
                const auto dk = times_d(d, kappa);
                const auto all = shell_bending_strain_nodal(t.shape, {tb, tb, tb}, d);
                for (int v = 0; v < 3; ++v) {
                    const auto& rows = all[v];
                    for (int r = 0; r < 3; ++r) {
                        double s = 0;
                        // The columns are grouped by kind of freedom, the three w first and then
                        // each rotation, while u goes vertex by vertex. For vertex 2 and its
                        // second rotation, n = 1 and c = 2 pair column 7 with u[5].
                        for (int n = 0; n < 3; ++n)
                            for (int c = 0; c < 3; ++c) s += rows[r + 3 * (3 * c + n)] * u[3 * n + c];
                        // The recovered moments carry the opposite sign to D kappa. A constant
                        // curvature must give the same moment at all three vertices.
                        EXPECT_NEAR(s, -tb * tb * tb / 12 * dk[r], 1e-9 * d(0, 0) * tb * tb * tb) << v << " " << r;
                    }
                }
            }
    // w = x^2/2 gives Mx = -D11 tb^3 / 12.
    const Triangle t = random_triangles().front();
    const ShellMaterial d = test::isotropic();
    const auto rows = shell_bending_strain_nodal(t.shape, {tb, tb, tb}, d)[0];
    const auto u = bending_field(t, 9, {0, 0, 0}, {1, 0, 0});
    double mx = 0;
    for (int n = 0; n < 3; ++n)
        for (int c = 0; c < 3; ++c) mx += rows[3 * (3 * c + n)] * u[3 * n + c];
    // With E = 1e4 and nu = 0.3, D11 is about 10989 and tb^3 / 12 is 0.00225, so mx is about
    // -24.7.
    EXPECT_NEAR(mx, -d(0, 0) * tb * tb * tb / 12, 1e-9 * d(0, 0));
}

TEST(ShellBending, UniformInitialMomentIsCancelledByItsCurvature) {
    const double tb = 0.25;
    const ShellMaterial d = test::turned_orthotropic();
    const std::array<double, 3> m0{120, -40, 65};
    const VertexTriples vertex_m0{m0[0], m0[1], m0[2], m0[0], m0[1], m0[2], m0[0], m0[1], m0[2]};
    // The curvature with (tb^3/12) D kappa = -m0.
    std::array<double, 9> inv{d.d};
    // The inversion works in place on a copy, so d keeps the matrix that the stiffness needs.
    // ASSERT stops the test here, since kappa would mean nothing without the inverse.
    ASSERT_EQ(invert_matrix(inv, 3, 3), 0);
    std::array<double, 3> kappa{};
    // The factor 12 / tb^3 is 768 for tb = 0.25, and the subtraction carries the minus sign of
    // -m0.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) kappa[i] -= 12 / (tb * tb * tb) * inv[i + 3 * j] * m0[j];
    for (int m : {0, 2})
        for (const Triangle& t : random_triangles()) {
            const SubTriangleMatrix k = shell_bending_stiffness(t.shape, {tb, tb, tb}, d, m);
            const SubTriangleLoad f = shell_bending_load(t.shape, {tb, tb, tb}, vertex_m0, m);
            ASSERT_EQ(f.size, k.size);
            const auto ku = times(k.k.data(), k.size, k.size, bending_field(t, k.size, {0, 0, 0}, kappa));
            // The load must equal the forces of that curvature in the edge rows too, so the edge
            // freedoms have no reason to move under a uniform moment.
            for (int p = 0; p < k.size; ++p) EXPECT_NEAR(f.f[p], ku[p], 1e-9 * 120 * t.area()) << m << " " << p;
        }
}

TEST(ShellSubTriangle, DegenerateGeometryIs59AndNoThicknessGivesZeros) {
    const ShellMaterial d = test::isotropic();
    // The first shape has its vertices on the line y = x, the second has vertices 1 and 2 at the
    // same point. Both have exactly zero area.
    const SubTriangleShape collinear = subtriangle_shape({0, 1, 2}, {0, 1, 2});
    const SubTriangleShape coincident = subtriangle_shape({0, 0, 1}, {0, 0, 1});
    const std::array<double, 3> t{0.1, 0.1, 0.1};
    const VertexTriples zero{};
    for (const SubTriangleShape& s : {collinear, coincident}) {
        EXPECT_EQ(solver_error_code([&] { shell_membrane_stiffness(s, t, d, 2); }), 59);
        // A zero initial stress does not excuse the bad shape: the load still ends in error 59.
        EXPECT_EQ(solver_error_code([&] { shell_membrane_load(s, t, zero, 0); }), 59);
        EXPECT_EQ(solver_error_code([&] { shell_membrane_strain(s, d); }), 59);
        EXPECT_EQ(solver_error_code([&] { shell_bending_stiffness(s, t, d, 0); }), 59);
        EXPECT_EQ(solver_error_code([&] { shell_bending_load(s, t, zero, 2); }), 59);
        EXPECT_EQ(solver_error_code([&] { shell_bending_strain_nodal(s, t, d); }), 59);
    }
    // A zero mean thickness gives zeros before any area test.
    const SubTriangleMatrix km = shell_membrane_stiffness(collinear, {0, 0, 0}, d, 2);
    // The vertex thicknesses are non-zero here but their mean is 0, so the mean alone decides. The
    // size is still set, and the zeros fill the whole storage.
    const SubTriangleMatrix kb = shell_bending_stiffness(collinear, {0.1, -0.1, 0}, d, 2);
    EXPECT_EQ(km.size, 10);
    EXPECT_EQ(kb.size, 11);
    EXPECT_TRUE(std::all_of(km.k.begin(), km.k.end(), [](double v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(kb.k.begin(), kb.k.end(), [](double v) { return v == 0; }));
    const VertexTriples some{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Non-zero initial moments must not leak into the load when there is no thickness.
    const SubTriangleLoad fb = shell_bending_load(collinear, {0, 0, 0}, some, 0);
    EXPECT_TRUE(std::all_of(fb.f.begin(), fb.f.end(), [](double v) { return v == 0; }));
}

}  // namespace
}  // namespace klt

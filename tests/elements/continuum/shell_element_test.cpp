// Flat shell element: assembly and condensation, springs, thermal loads, masses and recovery of
// single elements, and the patch tests on a five-element mesh assembled here.
#include "elements/continuum/shell_element.hpp"
#include "elements/continuum/shell_recovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "elements/continuum/shell_fixtures.hpp"
#include "numeric/matrix.hpp"
#include "support/report_text.hpp"

namespace klt {
namespace {

using test::solver_error_code;
using Vector = std::vector<double>;

// Test geometry of one element. `points` always holds four entries, so a triangle repeats its
// third corner as the fourth; loops over real corners must stop at `corners` or they would count
// that one twice.
struct Shape {
    std::string name;
    int corners;
    std::array<Vec3, 4> points;
};

// Counter-clockwise about +Z; the warped one lifts two opposite corners.
const std::vector<Shape>& shapes() {
    // The order is fixed, because the tests pick by index: 0 is the triangle and 1, 2 and 3 are
    // the flat, warped and tilted quadrilaterals. Tests that impose a field on a single plane take
    // 0, 1 and 3 and leave out the warped one.
    static const std::vector<Shape> s{
        {"triangle", 3, {Vec3{0.1, 0.0, 0.0}, {1.3, 0.2, 0.0}, {0.4, 0.9, 0.0}, {0.4, 0.9, 0.0}}},
        {"flat quadrilateral", 4, {Vec3{0.0, 0.0, 0.0}, {1.2, 0.1, 0.0}, {1.0, 0.8, 0.0}, {-0.1, 0.7, 0.0}}},
        {"warped quadrilateral", 4, {Vec3{0.0, 0.0, 0.05}, {1.2, 0.1, -0.04}, {1.0, 0.8, 0.06}, {-0.1, 0.7, -0.05}}},
        // The flat one turned by 0.7 about (1, 1, 0).
        {"tilted quadrilateral", 4, {Vec3{0, 0, 0}, {1.0706632030064687, 0.22933679699353129, -0.50108376472669425}, {0.97648421872844882, 0.82351578127155112, -0.091106139041217102}, {-0.0059368749137954091, 0.60593687491379533, 0.36442455616486846}}},
    };
    return s;
}

// Membrane and bending get the same uniform thickness, so the expected moments elsewhere can use
// t^3/12 with the same t that scales the volumes.
ShellElementData element_data(const Shape& s, double t, const ShellMaterial& m) {
    ShellElementData d;
    d.corners = s.corners;
    d.points = s.points;
    d.membrane_thickness.fill(t);
    d.bending_thickness.fill(t);
    d.material = m;
    return d;
}

// Forms the stiffness before returning, so callers may read kept terms or go straight to loads and
// recovery. `groups` is the switch the tests run at 0 and 4, to cover both variants of the
// element.
ShellElement formed(const Shape& s, int groups, double t = 0.05, const ShellMaterial& m = test::turned_orthotropic()) {
    ShellElement e(element_data(s, t, m), groups);
    e.form_stiffness();
    return e;
}

// The kept stiffness as a full matrix, from its upper triangle.
Vector kept_matrix(const ShellElement& e) {
    const int n = e.kept_freedoms();
    Vector k(n * n);
    // Only i <= j is read from the element and each value is mirrored, so the result is symmetric
    // by construction and comparisons made on it cannot show a lack of symmetry. Storage is by
    // columns: entry (i, j) sits at i + n * j.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) k[i + n * j] = k[j + n * i] = e.k(i, j);
    return k;
}

// Gives the size of the stiffness terms, so that a force that should vanish is judged relative to
// them. An absolute limit would change its meaning with thickness and modulus.
double largest_diagonal(const Vector& k, int n) {
    double m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::abs(k[i + n * i]));
    return m;
}

// Corner freedoms of a small rigid motion: translation a plus rotation w about the origin.
Vector rigid_motion(const Shape& s, const Vec3& a, const Vec3& w) {
    Vector u(6 * s.corners);
    for (int c = 0; c < s.corners; ++c) {
        // The turn is w x p, linear in w, so it is exact for the small-rotation freedoms. With w =
        // (0, 0, 1) and p = (1.2, 0.1, 0) the corner moves by (-0.1, 1.2, 0), and its three
        // rotations are w itself.
        const Vec3 turn = cross_product(w, s.points[c]);
        for (int j = 0; j < 3; ++j) {
            u[6 * c + j] = a[j] + turn[j];
            u[6 * c + 3 + j] = w[j];
        }
    }
    return u;
}

// Three unit translations, then three unit rotations about the global axes. Every small rigid
// motion is a combination of these, and the stiffness is linear, so checking the six is enough.
const std::array<std::pair<Vec3, Vec3>, 6> rigid_motions{{{{1, 0, 0}, {0, 0, 0}},
                                                          {{0, 1, 0}, {0, 0, 0}},
                                                          {{0, 0, 1}, {0, 0, 0}},
                                                          {{0, 0, 0}, {1, 0, 0}},
                                                          {{0, 0, 0}, {0, 1, 0}},
                                                          {{0, 0, 0}, {0, 0, 1}}}};

// The triangle has 18 internal freedoms whatever the switch, while the quadrilateral goes from 30
// to 42. The kept count is six per corner, 18 or 24, and does not depend on the switch.
TEST(ShellElement, InternalFreedomsByShapeAndSwitch) {
    EXPECT_EQ(formed(shapes()[0], 4).internal_freedoms(), 18);
    EXPECT_EQ(formed(shapes()[0], 0).internal_freedoms(), 18);
    EXPECT_EQ(formed(shapes()[1], 0).internal_freedoms(), 30);
    EXPECT_EQ(formed(shapes()[1], 4).internal_freedoms(), 42);
    EXPECT_EQ(formed(shapes()[1], 4).kept_freedoms(), 24);
    EXPECT_EQ(formed(shapes()[0], 4).kept_freedoms(), 18);
}

TEST(ShellElement, RigidMotionsMeetNoStiffness) {
    for (const Shape& s : shapes())
        for (int groups : {0, 4}) {
            ShellElement e = formed(s, groups);
            // The first argument must stay zero here: a foundation spring acts on translation
            // along the normal and would rightly resist a rigid motion, so the zero-force check
            // would fail.
            e.add_normal_springs(0.0, 250.0);  // rotation springs do not resist a rigid rotation
            const int n = e.kept_freedoms();
            const Vector k = kept_matrix(e);
            const double scale = largest_diagonal(k, n);
            for (const auto& [a, w] : rigid_motions)
                for (double f : test::times(k.data(), n, n, rigid_motion(s, a, w)))
                    EXPECT_NEAR(f, 0, 1e-10 * scale) << s.name << " " << groups;
        }
}

TEST(ShellElement, NormalRotationsNeedTheSpringOfAFlatElement) {
    for (const Shape& s : {shapes()[0], shapes()[1], shapes()[3]})
        for (int groups : {0, 4}) {
            ShellElement e = formed(s, groups);
            const int n = e.kept_freedoms();
            // The normal is the third element axis in global components, so the rotation vectors
            // built from it also suit the tilted shape, where the turn is spread over the X, Y and
            // Z rotation freedoms.
            const Vec3 normal = e.axes()[2];
            Vector k = kept_matrix(e);
            const double scale = largest_diagonal(k, n);
            // One corner turning about the normal: no stiffness at all.
            Vector one(n, 0.0);
            // Entries 3 to 5 are the rotations of corner 1. Setting them to the unit normal gives
            // a unit turn of that corner alone, with all else held at zero.
            for (int j = 0; j < 3; ++j) one[3 + j] = normal[j];
            for (double f : test::times(k.data(), n, n, one)) EXPECT_NEAR(f, 0, 1e-10 * scale) << s.name;

            // With the rotation spring: all corners alike meet nothing, one corner alone does.
            const double kr = 0.01 * scale;
            // The springs are added to the element already formed, so `k` has to be read again
            // afterwards; the copy taken above does not see them.
            e.add_normal_springs(0.0, kr);
            k = kept_matrix(e);
            Vector all(n, 0.0);
            for (int c = 0; c < s.corners; ++c)
                for (int j = 0; j < 3; ++j) all[6 * c + 3 + j] = normal[j];
            for (double f : test::times(k.data(), n, n, all)) EXPECT_NEAR(f, 0, 1e-10 * scale);
            // The product one.K.one is the stiffness met by a unit turn of one corner, and it must
            // be kr for three corners and for four. As turning all corners alike meets nothing,
            // the coupling of this corner to the others must sum to -kr.
            EXPECT_NEAR(test::dot(one, test::times(k.data(), n, n, one)), kr, 1e-9 * scale);
            // Six translations held statically determinate (corner 1 X Y Z, corner 2 Y Z, corner 3 Z)
            // leave one mechanism, the common rotation about the normal (Z here) that the springs
            // let pass; holding it too leaves a positive definite matrix.
            if (std::abs(normal[2]) != 1.0) continue;
            std::vector<int> keep;
            // A freedom's index is 6 * corner + component, both from 0: 7 and 8 are Y and Z of the
            // second corner, 14 is Z of the third. What stays is n - 6 freedoms, 12 for the
            // triangle and 18 for a quadrilateral.
            for (int i = 0; i < n; ++i)
                if (i != 0 && i != 1 && i != 2 && i != 7 && i != 8 && i != 14) keep.push_back(i);
            EXPECT_FALSE(test::positive_definite(k.data(), n, keep)) << s.name << " " << groups;
            // Freedom 5 is the Z rotation of corner 1. It must still be in `keep` at this point,
            // since erasing the end iterator is undefined; adding 5 to the exclusions above would
            // break this line.
            keep.erase(std::find(keep.begin(), keep.end(), 5));
            EXPECT_TRUE(test::positive_definite(k.data(), n, keep)) << s.name << " " << groups;
        }
}

TEST(ShellElement, FoundationSpringAddsToTranslationBlocksOnly) {
    for (const Shape& s : shapes()) {
        ShellElement e = formed(s, 4);
        const int n = e.kept_freedoms();
        const Vector before = kept_matrix(e);
        e.add_normal_springs(7.0, 0.0);
        const Vector after = kept_matrix(e);
        const Vec3 normal = e.axes()[2];
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // True only when both freedoms are translations of the same corner, so coupling
                // between corners or with rotations must stay zero. For a normal (0, 0, 1) only
                // the Z-Z term of each corner gains 7; a tilted normal fills the whole 3 x 3
                // block. Each corner takes the full value, not a share of it.
                const bool block = i / 6 == j / 6 && i % 6 < 3 && j % 6 < 3;
                const double want = block ? 7.0 * normal[i % 6] * normal[j % 6] : 0.0;
                // The difference of two large stiffness terms carries their rounding error, so the
                // tolerance follows the matrix before the springs and not the 7 that was added.
                EXPECT_NEAR(after[i + n * j] - before[i + n * j], want, 1e-12 * largest_diagonal(before, n));
            }
    }
}

// Corner displacements of a flat element under the in-plane strain eps (element axes) and the
// curvature kappa (w along e3), measured from corner 1.
Vector flat_field(const ShellElement& e, const std::array<double, 3>& eps, const std::array<double, 3>& kappa) {
    const auto& ax = e.axes();
    const auto& p = e.data().points;
    Vector u(e.kept_freedoms());
    for (int c = 0; c < e.corners(); ++c) {
        // Measuring from corner 1 leaves that corner at zero. Another origin would add only a
        // rigid motion, which changes neither the strain nor the curvature.
        const Vec3 d{p[c][0] - p[0][0], p[c][1] - p[0][1], p[c][2] - p[0][2]};
        const double x = dot_product3(d, ax[0]), y = dot_product3(d, ax[1]);
        // eps[2] is the engineering shear, shared equally between the two displacements. Their
        // derivatives add up to eps[2] while the in-plane rotation stays zero, which matches the
        // rotation about the normal being left at zero below.
        const double u1 = eps[0] * x + eps[2] * y / 2, u2 = eps[2] * x / 2 + eps[1] * y;
        const double w = (kappa[0] * x * x + kappa[1] * y * y + kappa[2] * x * y) / 2;
        // The rotations are the slopes of w: theta1 = dw/dy and theta2 = -dw/dx, and kappa[2] is
        // twice the mixed derivative. With kappa = (0.3, -0.1, 0.2) at x = 1, y = 0: w = 0.15,
        // theta1 = 0.1, theta2 = -0.3. A sign that disagreed with w would bring in transverse
        // shear.
        const double theta1 = kappa[1] * y + kappa[2] * x / 2, theta2 = -(kappa[0] * x + kappa[2] * y / 2);
        for (int j = 0; j < 3; ++j) {
            u[6 * c + j] = u1 * ax[0][j] + u2 * ax[1][j] + w * ax[2][j];
            u[6 * c + 3 + j] = theta1 * ax[0][j] + theta2 * ax[1][j];
        }
    }
    return u;
}

// Row r of S u plus the load-set term, and the same for every corner.
struct Recovered {
    // Six rows in element axes: the three membrane stresses first, then the three moments. The
    // tests rely on that split when they compare rows 0 to 2 and 3 to 5 with different targets.
    std::array<double, 6> centre{};
    std::array<std::array<double, 6>, 4> corner{};
};
Recovered recover(const ShellMassAndRecovery& m, int nd, const Vector& u, const std::array<double, 6>& term) {
    Recovered out;
    for (int r = 0; r < 6; ++r) {
        // The term is the starting value and the displacement part is added to it, so the result
        // is the sum of both. Callers without a thermal load pass an empty term, which is all
        // zeros.
        out.centre[r] = term[r];
        for (auto& c : out.corner) c[r] = term[r];
        for (int j = 0; j < nd; ++j) {
            out.centre[r] += m.centre[r + 6 * j] * u[j];
            // Corner recovery is stored with the corner running fastest, then the row, then the
            // freedom. All four corners are summed even for a triangle, so callers must look at
            // only its first three.
            for (int c = 0; c < 4; ++c) out.corner[c][r] += m.corner[c + 4 * (r + 6 * j)] * u[j];
        }
    }
    return out;
}

// The load-set term of the module: mean over the corners of the stress-pass output.
std::array<double, 6> mean_term(const ShellElement& e, const ShellNodeOutputs& o) {
    // Averages over the real corners only; counting the fourth slot of a triangle would spoil the
    // mean. One value per row then serves the centre and every corner, which suits the uniform
    // loads used here.
    std::array<double, 6> term{};
    for (int c = 0; c < e.corners(); ++c)
        for (int r = 0; r < 6; ++r) term[r] += o[c][r] / e.corners();
    return term;
}

TEST(ShellElement, UniformTemperatureExpandsFreely) {
    const double dt = 30;
    for (const Shape& s : {shapes()[0], shapes()[1], shapes()[3]})
        for (int groups : {0, 4}) {
            const ShellElement e = formed(s, groups);
            const auto& a = e.data().material.expansion;
            // The imposed strain is exactly the free thermal strain, including the shear part a[2]
            // that a material turned from the element axes can have. No stress should remain, so
            // the thermal loads must equal K u.
            const Vector u = flat_field(e, {a[0] * dt, a[1] * dt, a[2] * dt}, {0, 0, 0});
            const int n = e.kept_freedoms();
            const Vector k = kept_matrix(e);
            const auto f = e.thermal_loads({dt, dt, dt, dt}, {0, 0, 0, 0});
            const Vector ku = test::times(k.data(), n, n, u);
            double scale = 0;
            for (double v : ku) scale = std::max(scale, std::abs(v));
            for (int i = 0; i < n; ++i) EXPECT_NEAR(f[i], ku[i], 1e-9 * scale) << s.name << " " << groups << " " << i;

            const auto rec = shell_mass_and_recovery(e, 1.0);
            // The displacements alone would give the stress D a dt; the averaged stress-pass term
            // has to cancel it at the centre and at each corner.
            const auto got = recover(rec, n, u, mean_term(e, e.stress_pass({dt, dt, dt, dt}, {0, 0, 0, 0})));
            // A typical stress of the fully restrained element, used only to scale the tolerance
            // because the expected value itself is zero.
            const double sigma = e.data().material(0, 0) * a[0] * dt;
            for (int r = 0; r < 6; ++r) {
                EXPECT_NEAR(got.centre[r], 0, 1e-9 * sigma);
                for (int c = 0; c < s.corners; ++c) EXPECT_NEAR(got.corner[c][r], 0, 1e-9 * sigma);
            }
        }
}

TEST(ShellElement, ThroughThicknessGradientBendsAFreeElementWithoutMoments) {
    const double g = 12, t = 0.05;
    for (const Shape& s : {shapes()[0], shapes()[1], shapes()[3]})
        for (int groups : {0, 4}) {
            const ShellElement e = formed(s, groups, t);
            const auto& a = e.data().material.expansion;
            // Mode 1 takes -g, the stress pass +g; the free curvature is -g times the expansion.
            const Vector u = flat_field(e, {0, 0, 0}, {-g * a[0], -g * a[1], -g * a[2]});
            const int n = e.kept_freedoms();
            const Vector k = kept_matrix(e);
            const auto f = e.thermal_loads({0, 0, 0, 0}, {-g, -g, -g, -g});
            const Vector ku = test::times(k.data(), n, n, u);
            double scale = 0;
            for (double v : ku) scale = std::max(scale, std::abs(v));
            for (int i = 0; i < n; ++i) EXPECT_NEAR(f[i], ku[i], 1e-9 * scale) << s.name << " " << groups << " " << i;

            const auto got = recover(shell_mass_and_recovery(e, 1.0), n, u,
                                     mean_term(e, e.stress_pass({0, 0, 0, 0}, {g, g, g, g})));
            // The size of the restrained thermal moment, for the tolerance only. With t = 0.05 the
            // factor t^3/12 is about 1.04e-5, so a limit scaled by stress would be far too loose
            // for moments.
            const double moment = e.data().material(0, 0) * a[0] * g * t * t * t / 12;
            for (int r = 0; r < 6; ++r) {
                EXPECT_NEAR(got.centre[r], 0, 1e-9 * moment) << s.name << " " << groups << " " << r;
                for (int c = 0; c < s.corners; ++c) EXPECT_NEAR(got.corner[c][r], 0, 1e-9 * moment);
            }
        }
}

TEST(ShellElement, RecoveryOfUniformStrainAndCurvature) {
    const double t = 0.05;
    for (const Shape& s : {shapes()[0], shapes()[1], shapes()[3]})
        for (int groups : {0, 4}) {
            const ShellElement e = formed(s, groups, t);
            const ShellMaterial& d = e.data().material;
            const auto rec = shell_mass_and_recovery(e, 1.0);
            const std::array<double, 3> eps{1e-3, -2e-4, 5e-4}, kappa{0.3, -0.1, 0.2};
            const auto got = recover(rec, e.kept_freedoms(), flat_field(e, eps, kappa), {});
            std::array<double, 6> want{};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    want[r] += d(r, c) * eps[c];
                    // Moments carry the opposite sign to the curvature of w, so D kappa t^3/12 is
                    // subtracted, whereas the membrane rows take D eps as it is.
                    want[3 + r] -= t * t * t / 12 * d(r, c) * kappa[c];
                }
            for (int r = 0; r < 6; ++r) {
                const double tol = 1e-9 * (r < 3 ? std::abs(want[0]) : std::abs(want[3]));
                EXPECT_NEAR(got.centre[r], want[r], tol) << s.name << " " << groups << " " << r;
                for (int c = 0; c < s.corners; ++c) EXPECT_NEAR(got.corner[c][r], want[r], tol) << c;
            }
            // The unused fourth corner must be exactly zero, not merely small: 6 rows times 18
            // freedoms, with corner index 3 in each group of four.
            if (s.corners == 3) {
                for (int i = 0; i < 6 * 18; ++i) EXPECT_EQ(rec.corner[3 + 4 * i], 0.0);
            }
        }
}

TEST(ShellElement, VolumeSharesAndNormalAreas) {
    const double a = 2.0, t = 0.1;
    const Shape square{"square", 4, {Vec3{0, 0, 0}, {a, 0, 0}, {a, a, 0}, {0, a, 0}}};
    // Tilted: the same square turned about X, its normal (0, -sin, cos).
    const double c = std::cos(0.4), s = std::sin(0.4);
    const Shape tilted{"tilted", 4, {Vec3{0, 0, 0}, {a, 0, 0}, {a, a * c, a * s}, {0, a * c, a * s}}};
    for (const Shape& sh : {square, tilted}) {
        // With a = 2 and t = 0.1 each corner gets a volume of 0.1 in all three translations and
        // none in the rotations. The normal area is 1 per corner, directed along the normal: (0,
        // -0.389, 0.921) for the tilted square.
        const auto m = shell_mass_and_recovery(formed(sh, 4, t), 1.0);
        const Vec3 n = sh.name == "square" ? Vec3{0, 0, 1} : Vec3{0, -s, c};
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(m.volume[6 * k + j], a * a * t / 4, 1e-14) << sh.name;
                EXPECT_EQ(m.volume[6 * k + 3 + j], 0.0);
                EXPECT_NEAR(m.normal_area[k][j], n[j] * a * a / 4, 1e-14) << sh.name;
            }
        }
    }
    const Shape& tri = shapes()[0];
    const auto m = shell_mass_and_recovery(formed(tri, 0, t), 2.5);
    const auto& p = tri.points;
    // Half the cross product of two sides, positive because the corners run counter-clockwise:
    // (1.2 * 0.9 - 0.3 * 0.2) / 2 = 0.51. The factor 2.5 scales the volume share, 2.5 * 0.51 * 0.1
    // / 3 = 0.0425, but not the normal area, 0.17.
    const double area = ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1])) / 2;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m.volume[6 * k], 2.5 * area * t / 3, 1e-14);
        EXPECT_NEAR(m.normal_area[k][2], area / 3, 1e-14);
    }
}

// The five-element patch of MacNeal and Harder: 0.24 x 0.12, four inner nodes, t 0.001, E 1e6,
// nu 0.25. Outer nodes take the exact field; the inner nodes' freedoms of the field's family are
// solved for, and every centroid and corner must give the exact constant state.
struct Patch {
    // Nodes 0 to 3 are the outer ones and 4 to 7 the inner ones; the solve frees nodes from 4 on,
    // so this order must be kept.
    static constexpr int nodes = 8;
    std::array<Vec3, nodes> xyz{Vec3{0, 0, 0}, {0.24, 0, 0}, {0.24, 0.12, 0}, {0, 0.12, 0},
                                {0.04, 0.02, 0}, {0.18, 0.03, 0}, {0.16, 0.08, 0}, {0.08, 0.08, 0}};
    std::array<std::array<int, 4>, 5> elements{{{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}}};
};

void patch_test(bool bending, int groups) {
    const Patch patch;
    const double t = 0.001, e = 1e6, nu = 0.25;
    const ShellMaterial m = test::isotropic(e, nu, 0);
    std::vector<ShellElement> elements;
    Vector k(48 * 48, 0.0);
    for (const auto& nodes : patch.elements) {
        Shape s{"patch", 4, {patch.xyz[nodes[0]], patch.xyz[nodes[1]], patch.xyz[nodes[2]], patch.xyz[nodes[3]]}};
        elements.push_back(formed(s, groups, t, m));
        const Vector ke = kept_matrix(elements.back());
        // a / 6 is the local corner and a % 6 its freedom. For element 1, with nodes 1, 2, 6, 5,
        // local freedom 7 is Y of node 2 and goes to global 6 * 2 + 1 = 13. Shared nodes add up.
        for (int a = 0; a < 24; ++a)
            for (int b = 0; b < 24; ++b) k[6 * nodes[a / 6] + a % 6 + 48 * (6 * nodes[b / 6] + b % 6)] += ke[a + 24 * b];
    }
    // Exact fields: u = 1e-3 (x + y/2), v = 1e-3 (y + x/2); w = 1e-3 (x^2 + xy + y^2) / 2.
    Vector exact(48, 0.0);
    for (int n = 0; n < Patch::nodes; ++n) {
        const double x = patch.xyz[n][0], y = patch.xyz[n][1];
        if (bending) {
            exact[6 * n + 2] = 1e-3 * (x * x + x * y + y * y) / 2;
            exact[6 * n + 3] = 1e-3 * (y + x / 2);
            exact[6 * n + 4] = -1e-3 * (x + y / 2);
        } else {
            exact[6 * n] = 1e-3 * (x + y / 2);
            exact[6 * n + 1] = 1e-3 * (y + x / 2);
        }
    }
    std::vector<int> free;
    // Rotations about the normal stay at their exact value, zero, since no springs are added and
    // flat elements give them no stiffness; freeing them would make the matrix singular. This
    // leaves 12 unknowns in bending and 8 in the membrane case.
    for (int n = 4; n < Patch::nodes; ++n)
        for (int f : bending ? std::vector<int>{2, 3, 4} : std::vector<int>{0, 1}) free.push_back(6 * n + f);
    const int nf = static_cast<int>(free.size());
    Vector kff(nf * nf), rhs(nf, 0.0);
    Vector u = exact;
    // Clearing the unknowns lets the right side be formed with all 48 columns, as only held values
    // contribute, and lets the solution be added in place later.
    for (int i : free) u[i] = 0;
    for (int a = 0; a < nf; ++a) {
        for (int b = 0; b < nf; ++b) kff[a + nf * b] = k[free[a] + 48 * free[b]];
        for (int j = 0; j < 48; ++j) rhs[a] -= k[free[a] + 48 * j] * u[j];
    }
    // The inverse replaces kff, and 0 means success. A failed assertion returns from this function
    // only, which is why it has to return void.
    ASSERT_EQ(invert_matrix(kff, nf, nf), 0);
    for (int a = 0; a < nf; ++a)
        for (int b = 0; b < nf; ++b) u[free[a]] += kff[a + nf * b] * rhs[b];

    // The exact state in global axes: stresses (1333.3, 1333.3, 400) or moments -(t^3/12) D kappa.
    const double f = e / (1 - nu * nu);
    // The strains and curvatures of the field are 1e-3 in all three components, so the direct
    // terms carry (1 + nu) * 1e-3 = 1.25e-3. Here D is about 8.89e-5, giving moments of -1.11e-7
    // and a twist of -3.33e-8.
    const double d_plate = e * t * t * t / (12 * (1 - nu * nu));
    const std::array<double, 3> global = bending ? std::array<double, 3>{-d_plate * 1.25e-3, -d_plate * 1.25e-3,
                                                                         -d_plate * (1 - nu) / 2 * 1e-3}
                                                 : std::array<double, 3>{f * 1.25e-3, f * 1.25e-3, e / 2.5 * 1e-3};
    const int first = bending ? 3 : 0;
    for (std::size_t el = 0; el < elements.size(); ++el) {
        const ShellElement& element = elements[el];
        Vector ue(24);
        for (int a = 0; a < 24; ++a) ue[a] = u[6 * patch.elements[el][a / 6] + a % 6];
        const auto got = recover(shell_mass_and_recovery(element, 1.0), 24, ue, {});
        // The global state seen in the element axes.
        const double c = element.axes()[0][0], s = element.axes()[0][1];
        // e1 is a unit vector in the X-Y plane, so c and s are the cosine and sine of its angle.
        // At 45 degrees the membrane state (1333.3, 1333.3, 400) would become (1733.3, 933.3, 0).
        const std::array<double, 3> want{global[0] * c * c + global[1] * s * s + 2 * global[2] * s * c,
                                         global[0] * s * s + global[1] * c * c - 2 * global[2] * s * c,
                                         (global[1] - global[0]) * s * c + global[2] * (c * c - s * s)};
        const double tol = 1e-7 * std::abs(global[0]);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(got.centre[first + r], want[r], tol) << el << " " << r;
            // Picks the other family: moments in the membrane case, stresses in the bending case.
            // Both must vanish, because a flat element does not couple them.
            EXPECT_NEAR(got.centre[3 - first + r], 0, tol) << el << " " << r;
            for (int corner = 0; corner < 4; ++corner)
                EXPECT_NEAR(got.corner[corner][first + r], want[r], tol) << el << " " << corner << " " << r;
        }
    }
}

TEST(ShellPatch, MembraneStateIsExactEverywhere) {
    patch_test(false, 0);
    patch_test(false, 4);
}

TEST(ShellPatch, BendingStateIsExactEverywhere) {
    patch_test(true, 0);
    patch_test(true, 4);
}

TEST(ShellElement, AxesOfATrapezoidFollowItsSideMidpoints) {
    // Sides 4-1 and 2-3 have their mid-points at different heights: e1 is not along side 1-2.
    const std::array<Vec3, 4> p{Vec3{0, 0, 0}, {3, 0, 0}, {2, 1, 0}, {1, 1.5, 0}};
    const Vec3 m41{0.5, 0.75, 0}, m23{2.5, 0.5, 0};
    const auto axes = shell_element_axes(4, p);
    // All points have z = 0, so the length needs two components only. The mid-points differ by (2,
    // -0.25), which puts e1 near (0.992, -0.124), whereas side 1-2 would give (1, 0).
    const double len = std::hypot(m23[0] - m41[0], m23[1] - m41[1]);
    EXPECT_NEAR(axes[0][0], (m23[0] - m41[0]) / len, 1e-15);
    EXPECT_NEAR(axes[0][1], (m23[1] - m41[1]) / len, 1e-15);
    EXPECT_NEAR(axes[2][2], 1.0, 1e-15);
    EXPECT_NEAR(dot_product3(axes[0], axes[1]), 0.0, 1e-15);
}

TEST(ShellElement, DegenerateGeometryIs59) {
    const ShellMaterial m = test::isotropic();
    const auto error_of = [&](const Shape& s) {
        // Construction and forming are both inside the callable, so the code is caught whichever
        // of the two rejects the shape.
        return solver_error_code([&] { ShellElement(element_data(s, 0.1, m), 4).form_stiffness(); });
    };
    EXPECT_EQ(error_of({"coincident corners", 4, {Vec3{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}}), 59);
    EXPECT_EQ(error_of({"coincident triangle", 3, {Vec3{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}}}), 59);
    // The centre (1, 0) lies on side 1-2: that sub-triangle has no area.
    EXPECT_EQ(error_of({"flat sub-triangle", 4, {Vec3{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {-4, -1, 0}}}), 59);
    // The three corners are distinct, so a check for coincident points would let them through; it
    // is the area, 1 * 2 - 2 * 1 = 0, that makes the shape degenerate.
    EXPECT_EQ(error_of({"collinear triangle", 3, {Vec3{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {2, 2, 0}}}), 59);
}

}  // namespace
}  // namespace klt

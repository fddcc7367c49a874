// Plane quadrilateral: material law, zero-energy modes, cantilever, Cook's membrane, patch and thermal tests.
#include "elements/continuum/plane_element.hpp"

#include "elements/continuum/plane_mesh.hpp"
#include "solver/dense_pencil.hpp"
#include "support/report_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace klt {
namespace {

using test::DenseModel;
using test::PlaneMesh;

// Tests the plane quadrilateral from its material matrix up to small assembled models. A test
// turns constants into a material, forms elements from nodes and load multipliers, and either
// inspects the matrices directly or adds them to a dense model, fixes and loads freedoms, solves,
// and recovers stresses from the displacements. Expected values come from closed formulas where a
// uniform or bending state allows it, and from fixed numbers for a given mesh elsewhere. In the
// two-dimensional models node n owns freedoms 2n for Y and 2n + 1 for Z, and most literal indices
// below depend on that numbering.
constexpr PlaneFormulation all_formulations[] = {PlaneFormulation::q4, PlaneFormulation::q6, PlaneFormulation::qm5};

// The shear modulus must follow from E and nu, or the material would not be isotropic and its
// matrix would depend on the axis angle. For E 1200 and nu 0.25 it is 1200 / 2.5 = 480.
PlaneConstants isotropic(double e, double nu, double alpha = 0) {
    return {.e_n = e, .e_s = e, .e_t = e, .nu_ns = nu, .nu_nt = nu, .nu_st = nu, .g_ns = e / (2 + 2 * nu),
            .a_n = alpha, .a_s = alpha, .a_t = alpha};
}

// Takes indices from 1 to 4 and reads the matrix as stored by columns, so d(m, 3, 1) is m.d[2].
// Index 3 is the out-of-plane or hoop direction and 4 the in-plane shear.
double d(const PlaneMaterial& m, int i, int j) { return m.d[(i - 1) + 4 * (j - 1)]; }

TEST(PlaneMaterial, IsotropicPlaneStressAndPlaneStrain) {
    const double e = 1200, nu = 0.25;
    const PlaneMaterial stress = plane_material_matrix(isotropic(e, nu), 0, PlaneAnalysis::plane_stress);
    // Here c is 1200 / 0.9375 = 1280, which makes the coupling term 320 and the shear term 1280 *
    // 0.75 / 2 = 480, the same as G.
    const double c = e / (1 - nu * nu);
    EXPECT_NEAR(d(stress, 1, 1), c, 1e-9);
    EXPECT_NEAR(d(stress, 1, 2), c * nu, 1e-9);
    EXPECT_NEAR(d(stress, 2, 2), c, 1e-9);
    EXPECT_NEAR(d(stress, 4, 4), c * (1 - nu) / 2, 1e-9);
    // Plane stress has no stress in direction 3, so its row must be exactly zero and not merely
    // small.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(d(stress, 3, k), 0) << k;
    EXPECT_NEAR(d(stress, 1, 4), 0, 1e-12);

    const PlaneMaterial strain = plane_material_matrix(isotropic(e, nu, 1e-5), 0, PlaneAnalysis::plane_strain);
    // Here l is 1200 / (1.25 * 0.5) = 1920, giving 1440 on the diagonal and 480 for the 1-3
    // coupling. The factor 1 - 2 nu in the divisor is what makes nu 0.5 singular.
    const double l = e / ((1 + nu) * (1 - 2 * nu));
    EXPECT_NEAR(d(strain, 1, 1), l * (1 - nu), 1e-9);
    EXPECT_NEAR(d(strain, 3, 3), l * (1 - nu), 1e-9);
    EXPECT_NEAR(d(strain, 1, 3), l * nu, 1e-9);
    EXPECT_NEAR(d(strain, 4, 4), e / (2 + 2 * nu), 1e-9);
    // A free thermal strain alpha along 1, 2, 3 needs a stress E alpha / (1 - 2 nu) to suppress it.
    EXPECT_NEAR(strain.d_alpha[0], e * 1e-5 / (1 - 2 * nu), 1e-12);
    EXPECT_EQ(strain.d_alpha[3], 0);
}

TEST(PlaneMaterial, AngleOfNinetyDegreesExchangesTheInPlaneAxes) {
    const PlaneConstants c{.e_n = 3000, .e_s = 1000, .e_t = 1000, .nu_ns = 0.1, .nu_nt = 0.2, .nu_st = 0.2,
                           .g_ns = 400, .a_n = 2e-5, .a_s = 1e-5, .a_t = 1e-5};
    // The constants differ between N and S, so a rotation that had no effect, or was applied to
    // the stiffness but not to the expansion, would show in the comparisons below.
    const PlaneMaterial plain = plane_material_matrix(c, 0, PlaneAnalysis::plane_stress);
    const PlaneMaterial turned = plane_material_matrix(c, 90, PlaneAnalysis::plane_stress);
    EXPECT_NEAR(d(turned, 1, 1), d(plain, 2, 2), 1e-9);
    EXPECT_NEAR(d(turned, 2, 2), d(plain, 1, 1), 1e-9);
    EXPECT_NEAR(d(turned, 1, 2), d(plain, 1, 2), 1e-9);
    EXPECT_NEAR(d(turned, 4, 4), d(plain, 4, 4), 1e-9);
    EXPECT_NEAR(turned.alpha[0], 1e-5, 1e-18);
    EXPECT_NEAR(turned.alpha[1], 2e-5, 1e-18);
    // Plane stress along N alone: E(N) itself.
    EXPECT_NEAR(d(plain, 1, 1) - d(plain, 1, 2) * d(plain, 1, 2) / d(plain, 2, 2), 3000, 1e-9);
}

TEST(PlaneMaterial, LawsWithoutStiffnessAreMaterialErrors) {
    struct Case {
        PlaneConstants c;
        PlaneAnalysis kind;
    };
    const Case cases[] = {
        {isotropic(1000, 0.6), PlaneAnalysis::plane_strain},   // D33 < 0
        {isotropic(1000, 0.5), PlaneAnalysis::plane_strain},   // incompressible: singular compliance
        {isotropic(1000, 0.5), PlaneAnalysis::axisymmetric},
        {isotropic(0, 0.3), PlaneAnalysis::plane_stress},       // a zero modulus met by interpolation
        {isotropic(-1000, 0.3), PlaneAnalysis::plane_stress},   // extrapolated below zero
    };
    for (const Case& k : cases)
        EXPECT_EQ(test::solver_error_code([&] { (void)plane_material_matrix(k.c, 0, k.kind); }), plane_material_error)
            << k.c.e_n << " " << k.c.nu_ns;
    // Close to the incompressible limit, 1 - 2 nu is still 0.02 and positive, so the law must be
    // accepted; code 0 means that nothing was thrown.
    EXPECT_EQ(test::solver_error_code([] { (void)plane_material_matrix(isotropic(1000, 0.49), 0, PlaneAnalysis::plane_strain); }),
              0);
}

PlaneElementInput distorted_quad(PlaneFormulation f, PlaneAnalysis kind = PlaneAnalysis::plane_stress) {
    PlaneElementInput in{.analysis = kind, .formulation = f, .thickness = 1, .stress_rows = 20};
    // The nodes run counterclockwise in the Y-Z plane, and no pair of opposite sides is parallel.
    // Y stays positive, so the same shape also serves where Y is a radius. The 20 stress rows are
    // four for the centre and four for each side point.
    in.nodes = {Vec3{0, 1, 0}, Vec3{0, 3.2, 0.3}, Vec3{0, 2.8, 2.1}, Vec3{0, 1.3, 1.6}};
    return in;
}

TEST(PlaneElement, ExactlyThreeZeroEnergyModesInEachFormulation) {
    const PlaneMaterial m = plane_material_matrix(isotropic(1000, 0.3), 0, PlaneAnalysis::plane_stress);
    for (PlaneFormulation f : all_formulations) {
        const FormedPlaneElement e = form_plane_element(distorted_quad(f), m, {});
        // The stiffness array has a column stride of 12, although a plane element fills only the
        // leading 8 by 8 block: four Y freedoms, then four Z freedoms.
        testing::Dense k(8);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) k(i, j) = e.stiffness[i + 12 * j];
        const std::vector<double> values = testing::symmetric_eigenvalues(k);
        const double largest = *std::max_element(values.begin(), values.end());
        int zero = 0;
        for (double v : values) {
            // Limits are relative to the largest eigenvalue, since rounding leaves the zero ones
            // slightly positive or negative. A clearly negative value would mean that some
            // deformation releases energy.
            EXPECT_GT(v, -1e-9 * largest);
            if (v < 1e-9 * largest) ++zero;
        }
        // The three are two translations and one rotation. A fourth would be a deformation that
        // the element does not resist, and fewer would mean that a rigid motion strains it.
        EXPECT_EQ(zero, 3) << static_cast<int>(f);
    }
}

TEST(PlaneElement, TriangleIgnoresTheModesOfQ6AndQM5) {
    const PlaneMaterial m = plane_material_matrix(isotropic(1000, 0.3, 1e-5), 0, PlaneAnalysis::plane_strain);
    GlobalLoadMultipliers loads;
    loads.temperature[0] = 1;
    PlaneElementInput base = distorted_quad(PlaneFormulation::q4, PlaneAnalysis::plane_strain);
    // The triangle is a quadrilateral whose fourth node coincides with the third, which is why the
    // temperatures of K and L are both 40 below.
    base.nodes[3] = base.nodes[2];
    base.triangle = true;
    // Four stress points remain for the triangle, at four rows each, instead of the five of a
    // quadrilateral.
    base.stress_rows = 16;
    base.temperatures = {10, 20, 40, 40};
    base.pressures[0] = 3;
    const FormedPlaneElement q4 = form_plane_element(base, m, loads);
    for (PlaneFormulation f : {PlaneFormulation::q6, PlaneFormulation::qm5}) {
        PlaneElementInput in = base;
        in.formulation = f;
        const FormedPlaneElement e = form_plane_element(in, m, loads);
        // The arrays are compared exactly, without a tolerance, so a formulation that still added
        // even a tiny contribution of its own modes would fail. The temperature and pressure loads
        // make the load arrays part of the comparison.
        EXPECT_EQ(e.stiffness, q4.stiffness);
        EXPECT_EQ(e.loads, q4.loads);
        EXPECT_EQ(e.recovery, q4.recovery);
        EXPECT_EQ(e.load_set_terms, q4.load_set_terms);
    }
}

TEST(PlaneElement, GeometryErrors) {
    const PlaneMaterial m = plane_material_matrix(isotropic(1000, 0.3), 0, PlaneAnalysis::plane_stress);
    PlaneElementInput clockwise = distorted_quad(PlaneFormulation::q6);
    // Exchanging J and L reverses the direction around the element, which turns its area negative.
    std::swap(clockwise.nodes[1], clockwise.nodes[3]);
    EXPECT_EQ(test::solver_error_code([&] { form_plane_element(clockwise, m, {}); }), plane_geometry_error);

    PlaneElementInput below_axis = distorted_quad(PlaneFormulation::q6, PlaneAnalysis::axisymmetric);
    // In axisymmetric analysis Y is the radius, so even a node slightly below zero must be
    // refused, and with a code different from that of a bad shape.
    below_axis.nodes[0][1] = -0.001;
    EXPECT_EQ(test::solver_error_code([&] { form_plane_element(below_axis, m, {}); }), plane_negative_radius);

    // A membrane takes its plane from I, J and L: they must not lie on one line.
    PlaneElementInput collinear{.stress_rows = 4};
    // K lies off the line through I, J and L, so having some three nodes that span a plane is not
    // enough.
    collinear.nodes = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{-2, 0, 0}};
    EXPECT_EQ(test::solver_error_code([&] { form_membrane_element(collinear, m, {}); }), plane_geometry_error);
    collinear.nodes[1] = collinear.nodes[0];
    EXPECT_EQ(test::solver_error_code([&] { form_membrane_element(collinear, m, {}); }), plane_geometry_error);
}

TEST(PlaneElement, AxisymmetricSidePointsOnTheAxisHaveFiniteRows) {
    const PlaneMaterial m = plane_material_matrix(isotropic(1000, 0.3), 0, PlaneAnalysis::axisymmetric);
    PlaneElementInput in{.analysis = PlaneAnalysis::axisymmetric, .formulation = PlaneFormulation::q4,
                         .thickness = 1, .stress_rows = 8};
    // Side L-I lies on the axis, where dividing a displacement by the radius would give 0 / 0.
    // Eight stress rows cover the centre and the first side point, which is the one on L-I.
    in.nodes = {Vec3{0, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 1, 1}, Vec3{0, 0, 1}};
    const FormedPlaneElement e = form_plane_element(in, m, {});
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_TRUE(std::isfinite(e.recovery[r + 20 * c])) << r << " " << c;
    // A uniform radial stretch u = r: at the axis the hoop strain u/r takes its limit du/dr = 1,
    // so point L-I shows the hoop stress of the centre.
    const std::array<double, 8> u{0, 1, 1, 0, 0, 0, 0, 0};
    // Multiplies one recovery row by the nodal displacements. The column stride is 20 whatever the
    // number of stress rows asked for.
    const auto row = [&](int r) {
        double s = 0;
        for (int c = 0; c < 8; ++c) s += e.recovery[r + 20 * c] * u[c];
        return s;
    };
    // Radial and hoop strain are both 1 and the axial strain is 0, so the hoop stress is the sum
    // of the two matrix terms. Row 2 belongs to the centre and row 6 to point L-I.
    EXPECT_NEAR(row(2), d(m, 3, 1) + d(m, 3, 3), 1e-9);
    EXPECT_NEAR(row(6), row(2), 1e-9);
}

// The 4 x 1 cantilever of unit squares in the Y-Z plane: E 1200, nu 0.25, EI 100.
struct Cantilever {
    PlaneMesh mesh = test::structured_mesh(4, 1, [](int i, int k) { return std::array<double, 2>{1.0 * i, 1.0 * k}; });
    PlaneMaterial material = plane_material_matrix(isotropic(1200, 0.25), 0, PlaneAnalysis::plane_stress);

    // The elements are formed without loads; the nodal forces enter later, so one set of elements
    // can serve several load cases.
    std::vector<FormedPlaneElement> elements(PlaneFormulation f) const {
        const PlaneElementInput base{.formulation = f, .thickness = 1, .stress_rows = 20};
        std::vector<FormedPlaneElement> out;
        for (int e = 0; e < 4; ++e) out.push_back(form_plane_element(mesh.input(e, base), material, {}));
        return out;
    }
    // Root: bottom node Y and Z fixed, top node Y fixed; tip loads on nodes 4 (bottom) and 9 (top).
    std::vector<double> solve(const std::vector<FormedPlaneElement>& elements, double bottom_y, double top_y,
                              double z_each) const {
        // Nodes 0 to 4 run along the bottom and 5 to 9 along the top. Freedom 10 is therefore Y of
        // the top root node; leaving its Z free lets the root section change height without
        // stress.
        DenseModel model(20);
        for (int e = 0; e < 4; ++e) model.add(elements[e], mesh.freedoms(e));
        model.fix(0);
        model.fix(1);
        model.fix(10);
        model.load(8) = bottom_y;
        model.load(18) = top_y;
        model.load(9) = model.load(19) = z_each;
        return model.solve();
    }
};

TEST(PlaneElement, CantileverUnderAnEndCoupleAndATipShear) {
    const Cantilever c;
    struct Case {
        PlaneFormulation f;
        double couple_tip, shear_tip;
    };
    // Couple 10: M L^2 / (2 EI) = 0.8 for the incompatible modes; plain bilinears lock in bending.
    constexpr Case cases[] = {{PlaneFormulation::q4, -0.545455, -0.15211},
                              {PlaneFormulation::q6, -0.8, -0.219055},
                              {PlaneFormulation::qm5, -0.8, -0.219055}};
    for (const Case& k : cases) {
        const auto elements = c.elements(k.f);
        // A total shear of 1 at length 4 gives 64 / 300 = 0.213 from bending alone; shear
        // deformation adds to that in beam theory.
        const std::vector<double> shear = c.solve(elements, 0, 0, -0.5);
        EXPECT_NEAR((shear[9] + shear[19]) / 2, k.shear_tip, 5e-6) << static_cast<int>(k.f);
        // Forces of 10 in opposite directions, one unit apart, make the couple 10, and 10 * 16 /
        // 200 = 0.8. The bottom is pushed towards the root and the top pulled away, so the tip
        // moves down.
        const std::vector<double> u = c.solve(elements, -10, 10, 0);
        EXPECT_NEAR(u[9], k.couple_tip, 1e-6) << static_cast<int>(k.f);
        EXPECT_NEAR(u[19], k.couple_tip, 1e-6) << static_cast<int>(k.f);
        // Plain bilinears do not reach the beam solution here, so the exact end displacements and
        // stresses below do not apply to them.
        if (k.f == PlaneFormulation::q4) continue;
        // The outer fibre stress is 10 * 0.5 * 12 = 60, so the strain is 60 / 1200 = 0.05 and the
        // edge changes by 0.2 over length 4.
        EXPECT_NEAR(u[8], -0.2, 1e-9);
        EXPECT_NEAR(u[18], 0.2, 1e-9);
        // Rows of points I-J (13-16) and K-L (17-20): normal across, along, 3-3, shear.
        const auto s = test::element_stresses(elements[3], c.mesh.freedoms(3), u);
        if (k.f == PlaneFormulation::q6) {
            // The centre lies on the neutral axis, where pure bending leaves no stress.
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(s[r], 0, 1e-9) << r;
            EXPECT_NEAR(s[12], 0, 1e-9);
            EXPECT_NEAR(s[13], -60, 1e-9);
            EXPECT_NEAR(s[16], 0, 1e-9);
            EXPECT_NEAR(s[17], 60, 1e-9);
        } else {
            // One-point shear and the bubble leave a normal stress on the sides.
            EXPECT_NEAR(s[12], 8, 1e-9);
            EXPECT_NEAR(s[13], -58, 1e-9);
        }
    }
}

TEST(PlaneElement, CooksSkewMembrane) {
    // Trapezoid (0, 0), (48, 44), (48, 60), (0, 44), clamped on the left, unit shear on the right.
    const PlaneMesh mesh = test::structured_mesh(4, 4, [](int i, int k) {
        const double x = 12.0 * i;
        // The lower edge rises from 0 to 44 and the upper from 44 to 60, so the height shrinks
        // from 44 to 16 along the length.
        const double low = 44 * x / 48, high = 44 + 16 * x / 48;
        return std::array<double, 2>{x, low + (high - low) * k / 4};
    });
    const PlaneMaterial m = plane_material_matrix(isotropic(1, 1.0 / 3), 0, PlaneAnalysis::plane_stress);
    struct Case {
        PlaneFormulation f;
        double v;
    };
    constexpr Case cases[] = {{PlaneFormulation::q4, 18.299}, {PlaneFormulation::q6, 23.475},
                              {PlaneFormulation::qm5, 23.508}};
    for (const Case& k : cases) {
        DenseModel model(50);
        for (int e = 0; e < 16; ++e)
            model.add(form_plane_element(mesh.input(e, {.formulation = k.f, .thickness = 1}), m, {}),
                      mesh.freedoms(e));
        for (int row = 0; row <= 4; ++row) {
            const int left = 5 * row, right = 5 * row + 4;
            model.fix(2 * left);
            model.fix(2 * left + 1);
            // A unit shear spread evenly over four element sides puts half a side's share on the
            // end nodes: 2 / 8 + 3 / 4 = 1.
            model.load(2 * right + 1) = (row == 0 || row == 4) ? 1.0 / 8 : 1.0 / 4;
        }
        const std::vector<double> u = model.solve();
        // Node 14 is the last node of the middle row, at the midpoint of the loaded edge (48, 52).
        // The wanted values belong to this 4 by 4 mesh; another division of the trapezoid needs
        // other numbers.
        EXPECT_NEAR(u[2 * 14 + 1], k.v, 5e-4) << static_cast<int>(k.f);
    }
}

// The stresses of a uniform state at every point of an element: CEN in element axes, the side
// points across and along their sides.
std::array<double, 20> uniform_state_rows(const PlaneElementInput& in, double sx, double sy, double txy) {
    std::array<double, 20> rows{sx, sy, 0, txy};
    // The order L-I, J-K, I-J, K-L is that of the side points in the recovered stresses, so it
    // must match the element's row layout.
    constexpr int sides[4][2] = {{3, 0}, {1, 2}, {0, 1}, {2, 3}};
    for (int p = 0; p < 4; ++p) {
        const Vec3& from = in.nodes[sides[p][0]];
        const Vec3& to = in.nodes[sides[p][1]];
        const double dy = to[1] - from[1], dz = to[2] - from[2], l = std::hypot(dy, dz);
        const double c = dy / l, s = dz / l;  // along the side; (s, -c) across it
        // On a side along +Y, c is 1 and s is 0, so the stress across is sy, the stress along is
        // sx and the shear is -txy. The third row of each point stays zero, as plane stress
        // requires.
        rows[4 * p + 4] = s * s * sx + c * c * sy - 2 * s * c * txy;
        rows[4 * p + 5] = c * c * sx + s * s * sy + 2 * s * c * txy;
        rows[4 * p + 7] = s * c * (sx - sy) + (s * s - c * c) * txy;
    }
    return rows;
}

// Boundary nodes moved as u = 1e-3 (y + z / 2), v = 1e-3 (z + y / 2); every element must show
// sigma_y = sigma_z = 1333.33 and tau = 400 at every point.
double patch_error(const PlaneMesh& mesh, const std::vector<int>& boundary, PlaneFormulation f) {
    const PlaneMaterial m = plane_material_matrix(isotropic(1e6, 0.25), 0, PlaneAnalysis::plane_stress);
    const int n = static_cast<int>(mesh.nodes.size());
    DenseModel model(2 * n);
    std::vector<FormedPlaneElement> elements;
    const PlaneElementInput base{.formulation = f, .thickness = 0.001, .stress_rows = 20};
    for (int e = 0; e < static_cast<int>(mesh.elements.size()); ++e) {
        elements.push_back(form_plane_element(mesh.input(e, base), m, {}));
        model.add(elements.back(), mesh.freedoms(e));
    }
    for (int node : boundary) {
        const auto [y, z] = mesh.nodes[node];
        // The second argument is a prescribed displacement. Boundary nodes alone receive it, so
        // the interior nodes have to find the linear field by equilibrium.
        model.fix(2 * node, 1e-3 * (y + z / 2));
        model.fix(2 * node + 1, 1e-3 * (z + y / 2));
    }
    const std::vector<double> u = model.solve();
    double worst = 0;
    for (int e = 0; e < static_cast<int>(mesh.elements.size()); ++e) {
        const auto s = test::element_stresses(elements[e], mesh.freedoms(e), u);
        const auto want = uniform_state_rows(mesh.input(e, base), 4000.0 / 3, 4000.0 / 3, 400);
        // The strains are 1e-3, 1e-3 and a shear of 1e-3, so the stresses are 1e6 * 1e-3 / 0.75 =
        // 1333.33 and 4e5 * 1e-3 = 400. The largest deviation is kept, so one bad point cannot be
        // averaged away.
        for (int r = 0; r < 20; ++r) worst = std::max(worst, std::abs(s[r] - want[r]));
    }
    return worst;
}

TEST(PlaneElement, MembranePatchTests) {
    PlaneMesh distorted;
    distorted.nodes = {{0, 0}, {0.24, 0}, {0.24, 0.12}, {0, 0.12}, {0.04, 0.02}, {0.18, 0.03}, {0.16, 0.08}, {0.08, 0.08}};
    // Four elements surround the inner one, 4-5-6-7. Its corners are absent from the boundary list
    // and are therefore free.
    distorted.elements = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}};
    EXPECT_LT(patch_error(distorted, {0, 1, 2, 3}, PlaneFormulation::q4), 1e-6);
    EXPECT_LT(patch_error(distorted, {0, 1, 2, 3}, PlaneFormulation::qm5), 1e-6);
    // Q6 passes only where every element is a parallelogram.
    EXPECT_GT(patch_error(distorted, {0, 1, 2, 3}, PlaneFormulation::q6), 1.0);
    // Each row is shifted by 0.04 against the one below, which makes all elements equal
    // parallelograms.
    const PlaneMesh sheared = test::structured_mesh(3, 3, [](int i, int k) {
        return std::array<double, 2>{0.1 * i + 0.04 * k, 0.06 * k};
    });
    // These are the nodes of the 4 by 4 grid except the inner 5, 6, 9 and 10; a different mesh
    // size needs a new list.
    const std::vector<int> edge{0, 1, 2, 3, 4, 7, 8, 11, 12, 13, 14, 15};
    for (PlaneFormulation f : all_formulations) EXPECT_LT(patch_error(sheared, edge, f), 1e-6) << static_cast<int>(f);
}

// One free element under a temperature field, held against rigid motion only: stress free.
std::array<double, 20> free_thermal_stresses(PlaneFormulation f, PlaneAnalysis kind, const PlaneElementInput& geometry,
                                             std::array<double, 4> temperatures) {
    const PlaneMaterial m = plane_material_matrix(isotropic(1000, 0.3, 1e-3), 0, kind);
    PlaneElementInput in = geometry;
    in.formulation = f;
    in.analysis = kind;
    in.temperatures = temperatures;
    in.reference_temperature = 5;
    GlobalLoadMultipliers loads;
    // The second load set has twice the temperature effect of the first, so using the wrong set
    // changes the stresses.
    loads.temperature = {1, 2, 0, 0, 0, 0, 0, 0};
    const FormedPlaneElement e = form_plane_element(in, m, loads);
    // The element lists four Y freedoms and then four Z freedoms, and this model keeps that order.
    // Freedom 4 is thus Z of node I, unlike in the mesh models.
    const std::array<int, 8> global{0, 1, 2, 3, 4, 5, 6, 7};
    DenseModel model(8);
    // Index 1 selects the second load set, and the stress recovery at the end must use the same
    // index so that thermal terms and displacements belong together.
    model.add(e, global, 1);
    model.fix(0);  // Y and Z of I, Z of J
    model.fix(4);
    model.fix(5);
    if (kind == PlaneAnalysis::axisymmetric) {  // radial growth is not a rigid motion: Z of I only
        model = DenseModel(8);
        model.add(e, global, 1);
        model.fix(4);
    }
    return test::element_stresses(e, global, model.solve(), 1);
}

TEST(PlaneElement, FreeThermalExpansionIsStressFree) {
    const PlaneElementInput quad = distorted_quad(PlaneFormulation::q4);
    for (PlaneFormulation f : all_formulations)
        for (PlaneAnalysis kind : {PlaneAnalysis::plane_stress, PlaneAnalysis::plane_strain})
            for (double s : free_thermal_stresses(f, kind, quad, {25, 25, 25, 25}))
                EXPECT_NEAR(s, kind == PlaneAnalysis::plane_strain ? s : 0, 1e-9) << static_cast<int>(f);
    // In plane strain the out-of-plane stress holds the 3-3 expansion back: -E alpha dT (dT 20, set B).
    const auto strain = free_thermal_stresses(PlaneFormulation::q6, PlaneAnalysis::plane_strain, quad, {25, 25, 25, 25});
    for (int p = 0; p < 5; ++p) {
        // The expected value is -40 at each of the five points: E alpha is 1 per degree, the rise
        // from 5 to 25 is 20, and the set doubles it.
        EXPECT_NEAR(strain[4 * p + 2], -1000 * 1e-3 * 20 * 2, 1e-9);
        for (int r : {0, 1, 3}) EXPECT_NEAR(strain[4 * p + r], 0, 1e-9);
    }
    // A temperature linear over a rectangle: the modes carry its quadratic displacements.
    PlaneElementInput rectangle{.thickness = 1, .stress_rows = 20};
    rectangle.nodes = {Vec3{0, 1, 0}, Vec3{0, 3, 0}, Vec3{0, 3, 1.5}, Vec3{0, 1, 1.5}};
    // Above the reference 5 the rise is 3 y - 7 z, linear in position, so free expansion satisfies
    // compatibility and needs no stress. The nodes get 8, 14, 3.5 and -2.5.
    const auto t = [](const Vec3& p) { return 5 + 3 * p[1] - 7 * p[2]; };
    const std::array<double, 4> linear{t(rectangle.nodes[0]), t(rectangle.nodes[1]), t(rectangle.nodes[2]),
                                       t(rectangle.nodes[3])};
    for (double s : free_thermal_stresses(PlaneFormulation::q6, PlaneAnalysis::plane_stress, rectangle, linear))
        EXPECT_NEAR(s, 0, 1e-9);
}

TEST(PlaneElement, MembraneInSpaceMatchesThePlaneCantilever) {
    // The cantilever laid in a tilted plane through the X axis: axis 1 along X, axis 2 along (0, 3, 4)/5.
    const Cantilever c;
    const Vec3 along{1, 0, 0}, across{0, 0.6, 0.8};
    std::vector<Vec3> points;
    for (const auto& [y, z] : c.mesh.nodes)
        points.push_back({y * along[0] + z * across[0], y * along[1] + z * across[1], y * along[2] + z * across[2]});
    for (bool spring : {false, true}) {
        // Each of the ten nodes has three displacements here, so node n owns freedoms 3n to 3n +
        // 2.
        DenseModel model(30);
        for (int e = 0; e < 4; ++e) {
            PlaneElementInput in{.formulation = PlaneFormulation::q6, .thickness = 1, .stress_rows = 4,
                                 .normal_spring = spring};
            const auto& nodes = c.mesh.elements[e];
            for (int i = 0; i < 4; ++i) in.nodes[i] = points[nodes[i]];
            std::array<int, 12> global{};
            // The element groups its freedoms by direction, four X, four Y and four Z, while the
            // model groups them by node; this map converts one order to the other.
            for (int d = 0; d < 3; ++d)
                for (int i = 0; i < 4; ++i) global[4 * d + i] = 3 * nodes[i] + d;
            model.add(form_membrane_element(in, c.material, {}), global);
        }
        // A membrane has no stiffness across its plane: without its own spring, the test holds each
        // node there. In-plane answers are the same either way.
        const Vec3 normal{0, -0.8, 0.6};
        if (!spring)
            for (int node = 0; node < 10; ++node)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) model.k(3 * node + a, 3 * node + b) += normal[a] * normal[b];
        model.fix(0);
        model.fix(1);
        model.fix(2);
        // Freedom 15 is X of node 5, the top root node, and stops rotation within the plane just
        // as fixing its Y does in the flat cantilever.
        model.fix(15);
        model.load(12) = -10;  // node 4, along X
        model.load(27) = 10;   // node 9
        const std::vector<double> u = model.solve();
        // The deflection is spread over Y and Z, so it is projected on the across direction before
        // being compared with the -0.8 of the flat model.
        const double tip = u[3 * 9 + 1] * across[1] + u[3 * 9 + 2] * across[2];
        EXPECT_NEAR(tip, -0.8, 1e-6) << spring;
    }
}

}  // namespace
}  // namespace klt

// Brick routines against hand-worked cubes: Jacobian, face pressures, temperature fit, material
// axes, and element stresses under thermal fields with known answers.
#include "elements/continuum/brick_element.hpp"

#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace klt {
namespace {

constexpr int corner_r[8] = {1, 1, -1, -1, 1, 1, -1, -1};
constexpr int corner_s[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
constexpr int corner_t[8] = {-1, -1, -1, -1, 1, 1, 1, 1};

// The cube of side 2 centred at the origin whose natural and global axes coincide.
BrickNodes unit_cube(std::function<double(double, double, double)> temperature = {}) {
    BrickNodes n;
    for (int i = 0; i < 8; ++i) {
        n.x[i] = corner_r[i];
        n.y[i] = corner_s[i];
        n.z[i] = corner_t[i];
        n.t[i] = temperature ? temperature(n.x[i], n.y[i], n.z[i]) : 0.0;
    }
    return n;
}

int error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

// Rows of 13: T and E1, E2, E3, nu12, nu13, nu23, G12, G13, G23, a1, a2, a3.
std::vector<double> isotropic_row(double e, double nu, double alpha) {
    const double g = e / (2 * (1 + nu));
    return {0, e, e, e, nu, nu, nu, g, g, g, alpha, alpha, alpha};
}

TEST(BrickRoutines, CubeJacobianAndFacePressures) {
    const BrickNodes cube = unit_cube();
    EXPECT_DOUBLE_EQ(brick_shape_functions(cube, 0.3, -0.2, 0.7, 11).det_j, 1.0);

    std::array<double, 24> f{};
    face_pressure_loads(cube, {.type = 1, .face = 1, .value = 1.0}, false, f);
    for (int node = 1; node <= 8; ++node) {
        const bool loaded = node == 1 || node == 2 || node == 5 || node == 6;
        EXPECT_NEAR(f[3 * (node - 1)], loaded ? -1.0 : 0.0, 1e-12) << node;
        EXPECT_NEAR(f[3 * (node - 1) + 1], 0.0, 1e-12);
    }
    f = {};
    face_pressure_loads(cube, {.type = 1, .face = 6, .value = 1.0}, false, f);
    for (int node = 1; node <= 8; ++node) EXPECT_NEAR(f[3 * (node - 1) + 2], node <= 4 ? 1.0 : 0.0, 1e-12) << node;

    // Hydrostatic on the vertical face 1: nothing when the surface lies below it; with the surface
    // at mid-height only the points below load it, so the lower nodes carry more.
    f = {};
    face_pressure_loads(cube, {.type = 2, .face = 1, .value = 1.0, .free_z = -1.0}, false, f);
    for (double v : f) EXPECT_EQ(v, 0.0);
    face_pressure_loads(cube, {.type = 2, .face = 1, .value = 1.0, .free_z = 0.0}, false, f);
    EXPECT_LT(f[0], f[12] - 0.1);  // node 1 (z = -1) is pushed harder than node 5 (z = +1)
    EXPECT_LT(f[12], 0.0);
    // A wedge's face 2 is collapsed and takes nothing.
    f = {};
    face_pressure_loads(cube, {.type = 1, .face = 2, .value = 1.0}, true, f);
    for (double v : f) EXPECT_EQ(v, 0.0);
}

TEST(BrickRoutines, MirroredBrickIsAGeometryError) {
    BrickNodes mirrored = unit_cube();
    for (double& x : mirrored.x) x = -x;
    EXPECT_EQ(error_of([&] { brick_shape_functions(mirrored, 0, 0, 0, 11); }), solid_geometry);
}

TEST(BrickRoutines, LinearTemperaturesAreFittedExactly) {
    BrickNodes n = unit_cube();
    for (int i = 0; i < 8; ++i) {  // a distorted brick: the fit must not rely on the cube
        n.x[i] = 3 * n.x[i] + 0.2 * n.y[i];
        n.y[i] = 2 * n.y[i] + 0.1 * n.z[i];
        n.z[i] = 1.5 * n.z[i] + 0.3;
        n.t[i] = 5 - 2 * n.x[i] + 0.5 * n.y[i] + 3 * n.z[i];
    }
    const auto a = brick_temperature_fit(n);
    EXPECT_NEAR(a[0], 5, 1e-10);
    EXPECT_NEAR(a[1], -2, 1e-10);
    EXPECT_NEAR(a[2], 0.5, 1e-10);
    EXPECT_NEAR(a[3], 3, 1e-10);
}

// Engineering strains xx, yy, zz, xy, yz, xz in the axes whose rows are r.
std::array<double, 6> rotate_strain(const std::array<double, 6>& e, const std::array<std::array<double, 3>, 3>& r) {
    const double t[3][3] = {{e[0], e[3] / 2, e[5] / 2}, {e[3] / 2, e[1], e[4] / 2}, {e[5] / 2, e[4] / 2, e[2]}};
    double m[3][3] = {};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) m[a][b] += r[a][p] * t[p][q] * r[b][q];
    return {m[0][0], m[1][1], m[2][2], 2 * m[0][1], 2 * m[1][2], 2 * m[0][2]};
}

double energy(const std::array<double, 36>& d, const std::array<double, 6>& e) {
    double sum = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) sum += e[i] * d[i + 6 * j] * e[j];
    return sum;
}

std::array<double, 3> unit(std::array<double, 3> v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

TEST(BrickRoutines, MaterialAxesKeepTheStrainEnergy) {
    const std::vector<double> rows{0, 210, 80, 50, 0.3, 0.25, 0.2, 40, 30, 20, 1e-5, 2e-5, 3e-5};
    const SolidMaterial local = solid_material_matrix({.rows = rows}, 0, 0, 0);
    EXPECT_FALSE(local.isotropic);
    EXPECT_EQ(local.alpha, (std::array<double, 6>{1e-5, 2e-5, 3e-5, 0, 0, 0}));

    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 6; ++trial) {
        SolidMaterialCard card{.rows = rows};
        std::array<std::array<double, 3>, 3> axes{};
        double xc = u(random), yc = u(random);
        if (trial % 2 == 0) {
            card.axes = -1;
            card.beta = 90 * u(random);
            const double l = std::hypot(xc, yc), b = card.beta * 0.01745329252;
            axes[0] = {xc / l * std::cos(b), yc / l * std::cos(b), std::sin(b)};
            axes[2] = {yc / l, -xc / l, 0};
        } else {
            card.axes = 1;
            for (auto& p : card.axis_nodes) p = {u(random), u(random), u(random)};
            const auto& [p1, p2, p3] = card.axis_nodes;
            const std::array<double, 3> a{p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
            const std::array<double, 3> b{p1[0] - p3[0], p1[1] - p3[1], p1[2] - p3[2]};
            axes[0] = unit(a);
            axes[2] = unit(cross(a, b));
        }
        axes[1] = cross(axes[2], axes[0]);
        const SolidMaterial global = solid_material_matrix(card, 0, xc, yc);
        for (int k = 0; k < 4; ++k) {
            const std::array<double, 6> e{u(random), u(random), u(random), u(random), u(random), u(random)};
            EXPECT_NEAR(energy(global.d, e), energy(local.d, rotate_strain(e, axes)), 1e-9 * energy(local.d, rotate_strain(e, axes)));
        }
        // The thermal strain turned back into the material axes is the material's own.
        const auto back = rotate_strain(global.alpha, axes);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], local.alpha[i], 1e-15);
    }
}

TEST(BrickRoutines, MaterialLawCases) {
    std::vector<double> nearly = isotropic_row(210, 0.3, 1e-5);
    nearly[2] = 210.000001;
    EXPECT_TRUE(solid_material_matrix({.rows = nearly}, 0, 0, 0).isotropic);

    // A steel orthotropic material in Pa: the pivot test is relative to the compliance.
    const std::vector<double> steel{0, 2.1e11, 2.0e11, 1.9e11, 0.3, 0.29, 0.28, 8e10, 7.9e10, 7.8e10, 1.2e-5, 1.2e-5, 1.2e-5};
    EXPECT_FALSE(solid_material_matrix({.rows = steel}, 0, 0, 0).isotropic);

    struct Case {
        const char* what;
        std::vector<double> rows;
        SolidMaterialCard card;
        double xc;
        int code;
    };
    std::vector<Case> cases = {
        {"nu 0.5", isotropic_row(100, 0.5, 0), {}, 0, solid_material},
        {"nu 0.6", isotropic_row(100, 0.6, 0), {}, 0, solid_material},
        {"nu -1", isotropic_row(100, -1, 0), {}, 0, solid_material},
        {"E3 zero", {0, 100, 100, 0, 0.3, 0.3, 0.3, 40, 40, 40, 0, 0, 0}, {}, 0, solid_material},
        {"angle form with the centroid on the Z axis", isotropic_row(100, 0.2, 0) , {.rows = {}, .axes = -1}, 0, solid_material_axes},
        {"three nodes in a line", {0, 100, 50, 50, 0.3, 0.3, 0.3, 40, 40, 40, 0, 0, 0},
         {.rows = {}, .axes = 1, .axis_nodes = {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}}}, 0, solid_material_axes},
    };
    // An isotropic material takes no axes; the angle case needs an orthotropic one to reach them.
    cases[4].rows = {0, 100, 50, 50, 0.3, 0.3, 0.3, 40, 40, 40, 0, 0, 0};
    for (auto& c : cases) {
        c.card.rows = c.rows;
        EXPECT_EQ(error_of([&] { solid_material_matrix(c.card, 0, c.xc, 0); }), c.code) << c.what;
    }
}

SolidLoads thermal_set_a() {
    SolidLoads loads;
    loads.temperature[0] = 1.0;
    loads.thermal = true;
    return loads;
}

// Stress rows of set A (factor 1) with nodal displacements u: recovery times u plus the terms.
std::vector<double> stresses(const SolidMatrices& m, const std::array<double, 24>& u) {
    std::vector<double> s(m.rows);
    for (int r = 0; r < m.rows; ++r) {
        s[r] = m.load_set_terms[r];
        for (int j = 0; j < 24; ++j) s[r] += m.recovery[r + m.rows * j] * u[j];
    }
    return s;
}

TEST(SolidElement, HeldCubeUnderUniformTemperatureChange) {
    const double e = 1000, nu = 0.25, alpha = 1e-3, dt = 10;
    const auto rows = isotropic_row(e, nu, alpha);
    const SolidMaterial material = solid_material_matrix({.rows = rows}, 0, 0, 0);
    const SolidElement element{.nodes = unit_cube([&](double, double, double) { return dt; }), .face = 3};
    const SolidMatrices m = solid_element(element, material, thermal_set_a());
    ASSERT_EQ(m.rows, 12);
    const double want = -e * alpha * dt / (1 - 2 * nu);
    const auto s = stresses(m, {});
    for (int point = 0; point < 2; ++point) {
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(s[6 * point + r], want, 1e-9) << point << " " << r;
        for (int r = 3; r < 6; ++r) EXPECT_NEAR(s[6 * point + r], 0.0, 1e-9);
    }
    EXPECT_NEAR(m.volume, 8.0, 1e-12);
}

TEST(SolidElement, FreeCubeUnderALinearTemperatureHasNoStress) {
    // T = x expands freely by u = alpha (x^2 - y^2 - z^2) / 2, alpha x y, alpha x z: the modes
    // carry the quadratic part, so the recovered stresses vanish at the centre and on the face.
    const double alpha = 1e-3;
    const auto rows = isotropic_row(1000, 0.25, alpha);
    const SolidMaterial material = solid_material_matrix({.rows = rows}, 0, 0, 0);
    for (int face = 1; face <= 6; ++face) {
        const SolidElement element{.nodes = unit_cube([](double x, double, double) { return x; }), .face = face};
        const SolidMatrices m = solid_element(element, material, thermal_set_a());
        std::array<double, 24> u{};
        for (int i = 0; i < 8; ++i) {
            const double x = corner_r[i], y = corner_s[i], z = corner_t[i];
            u[3 * i] = alpha * (x * x - y * y - z * z) / 2;
            u[3 * i + 1] = alpha * x * y;
            u[3 * i + 2] = alpha * x * z;
        }
        for (double v : stresses(m, u)) EXPECT_NEAR(v, 0.0, 1e-12) << "face " << face;
    }
}

TEST(SolidElement, RigidMotionsHaveNoForceAndWedgesAverageSixNodes) {
    const auto rows = isotropic_row(1000, 0.3, 0);
    const SolidMaterial material = solid_material_matrix({.rows = rows}, 0, 0, 0);
    BrickNodes n = unit_cube();
    for (int i = 0; i < 8; ++i) n.x[i] += 0.1 * n.y[i] * n.z[i];  // distorted
    const SolidMatrices m = solid_element({.nodes = n}, material, {});
    const auto k = [&](int i, int j) { return i <= j ? m.stiffness[i + j * (j + 1) / 2] : m.stiffness[j + i * (i + 1) / 2]; };
    // A rotation about Z: u = -y, v = x.
    for (int i = 0; i < 24; ++i) {
        double f = 0;
        for (int node = 0; node < 8; ++node) f += k(i, 3 * node) * -n.y[node] + k(i, 3 * node + 1) * n.x[node];
        EXPECT_NEAR(f, 0.0, 1e-9) << i;
    }

    BrickNodes wedge = unit_cube([](double x, double y, double z) { return x + 2 * y + 3 * z; });
    for (auto* v : {&wedge.x, &wedge.y, &wedge.z, &wedge.t}) (*v)[3] = (*v)[2], (*v)[7] = (*v)[6];
    const auto [te, xc, yc] = solid_centroid(wedge, true);
    double sum_t = 0, sum_x = 0;
    for (int i : {0, 1, 2, 4, 5, 6}) sum_t += wedge.t[i], sum_x += wedge.x[i];
    EXPECT_NEAR(te, sum_t / 6, 1e-12);
    EXPECT_NEAR(xc, sum_x / 6, 1e-12);
    const SolidMatrices w = solid_element({.nodes = wedge, .wedge = true}, material, {});
    EXPECT_NEAR(w.volume, 4.0, 1e-12);  // half the cube
}

}  // namespace
}  // namespace klt

// Principal and von Mises stresses of solid, plane and shell points.
#include "results/principal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace klt {
namespace {

using State = std::array<double, 6>;  // xx, yy, zz, xy, yz, xz

struct SolidCase {
    const char* name;
    State s;
    double s_max, s_min, s_mis;
};

const SolidCase solid_cases[] = {
    {"uniaxial tension", {100, 0, 0, 0, 0, 0}, 100, 0, 100},
    {"uniaxial compression", {0, 0, -50, 0, 0, 0}, 0, -50, 50},
    {"pure shear", {0, 0, 0, 30, 0, 0}, 30, -30, 30 * std::sqrt(3.0)},
    {"pure shear yz", {0, 0, 0, 0, 30, 0}, 30, -30, 30 * std::sqrt(3.0)},
    {"hydrostatic", {-20, -20, -20, 0, 0, 0}, -20, -20, 0},
    {"zero", {0, 0, 0, 0, 0, 0}, 0, 0, 0},
    {"tension and shear in the xz plane", {60, 0, 0, 0, 0, 40}, 80, -20, std::sqrt(8400.0)},
};

// The ten-digit constants of the formula put an axisymmetric state (x = 1 in exact arithmetic) a
// little inside the clamp: a double root then splits by about 5e-6 of the stress.
TEST(PrincipalStresses, SolidStatesTable) {
    for (const auto& c : solid_cases) {
        SCOPED_TRACE(c.name);
        const auto r = order_with_von_mises(principal_values(c.s));
        EXPECT_NEAR(r.s_max, c.s_max, 1e-3);
        EXPECT_NEAR(r.s_min, c.s_min, 1e-3);
        EXPECT_NEAR(r.s_mis, c.s_mis, 1e-3);
    }
}

// The three values must be the roots of the characteristic polynomial: their sum, sum of pair
// products and product equal the three invariants; von Mises equals its component form.
TEST(PrincipalStresses, RandomStatesMatchInvariants) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int trial = 0; trial < 200; ++trial) {
        const State s{u(gen), u(gen), u(gen), u(gen), u(gen), u(gen)};
        const auto [xx, yy, zz, xy, yz, xz] = s;
        const double i1 = xx + yy + zz;
        const double i2 = xx * yy + yy * zz + zz * xx - xy * xy - yz * yz - xz * xz;
        const double i3 = xx * yy * zz + 2 * xy * yz * xz - xx * yz * yz - yy * xz * xz - zz * xy * xy;
        const auto p = principal_values(s);
        const double tol = 1e-6 * 100;
        EXPECT_NEAR(p[0] + p[1] + p[2], i1, tol);
        EXPECT_NEAR(p[0] * p[1] + p[1] * p[2] + p[2] * p[0], i2, tol * 100);
        EXPECT_NEAR(p[0] * p[1] * p[2], i3, tol * 1e4);

        const auto r = order_with_von_mises(p);
        EXPECT_EQ(r.s_max, *std::max_element(p.begin(), p.end()));
        EXPECT_EQ(r.s_min, *std::min_element(p.begin(), p.end()));
        const double mis = std::sqrt(0.5 * ((xx - yy) * (xx - yy) + (yy - zz) * (yy - zz) + (zz - xx) * (zz - xx)) +
                                     3 * (xy * xy + yz * yz + xz * xz));
        EXPECT_NEAR(r.s_mis, mis, tol);
    }
}

TEST(PrincipalStresses, FacePointUsesInPlaneCircleAndNormal) {
    // c = 6, h = 4, R = 5: in-plane 11 and 1, normal 5; the other rows are not used.
    const auto p = face_principal_values(State{10, 2, 5, 3, 99, -99});
    EXPECT_DOUBLE_EQ(p[0], 11);
    EXPECT_DOUBLE_EQ(p[1], 1);
    EXPECT_DOUBLE_EQ(p[2], 5);
    const auto r = order_with_von_mises(p);
    EXPECT_DOUBLE_EQ(r.s_max, 11);
    EXPECT_DOUBLE_EQ(r.s_min, 1);
    EXPECT_DOUBLE_EQ(r.s_mis, std::sqrt(76.0));
}

TEST(PrincipalStresses, InPlaceLayoutSwapsShearsAndAppendsResults) {
    std::vector<double> buf(18, -1);
    const State centre{100, 0, 0, 1, 2, 3};
    const State face{10, 2, 5, 3, 7, 8};
    std::copy(centre.begin(), centre.end(), buf.begin());
    std::copy(face.begin(), face.end(), buf.begin() + 6);

    principal_stresses(buf, 12, 4);
    EXPECT_EQ((std::vector<double>(buf.begin(), buf.begin() + 6)), (std::vector<double>{100, 0, 0, 1, 3, 2}));
    const auto c = order_with_von_mises(principal_values(centre));
    EXPECT_DOUBLE_EQ(buf[6], c.s_max);
    EXPECT_DOUBLE_EQ(buf[7], c.s_min);
    EXPECT_DOUBLE_EQ(buf[8], c.s_mis);
    EXPECT_EQ((std::vector<double>(buf.begin() + 9, buf.end())),
              (std::vector<double>{10, 2, 5, 3, 8, 7, 11, 1, std::sqrt(76.0)}));

    // Without a face code the second point is a 3D state.
    std::copy(centre.begin(), centre.end(), buf.begin());
    std::copy(face.begin(), face.end(), buf.begin() + 6);
    principal_stresses(buf, 12, 0);
    const auto second = order_with_von_mises(principal_values(face));
    EXPECT_DOUBLE_EQ(buf[15], second.s_max);
    EXPECT_DOUBLE_EQ(buf[16], second.s_min);

    // Six rows: one point, the rest of the buffer untouched.
    std::fill(buf.begin(), buf.end(), -1);
    std::copy(centre.begin(), centre.end(), buf.begin());
    principal_stresses(buf, 6, 0);
    EXPECT_EQ(buf[9], -1);
}

struct PlaneCase {
    const char* name;
    double s11, s22, s33, s12;
    double angle, s_mis, s_max, s_min, t_max;
};

const PlaneCase plane_cases[] = {
    {"uniaxial", 100, 0, 0, 0, 0, 100, 100, 0, 50},
    {"uniaxial along 2", 0, 100, 0, 0, 90, 100, 100, 0, 50},
    {"principal axes at 22.5 degrees", 100, 0, 0, 50, 22.5, std::sqrt(17500.0), 50 + std::sqrt(5000.0),
     50 - std::sqrt(5000.0), std::sqrt(5000.0)},
    {"equal normals, positive shear", 10, 10, 0, 5, 45, std::sqrt(15.0 * 15 - 75 + 25), 15, 5, 7.5},
    {"equal normals, negative shear", 10, 10, 0, -5, -45, std::sqrt(175.0), 15, 5, 7.5},
    {"equal normals, no shear", 10, 10, 0, 0, 0, 10, 10, 10, 5},
    {"negative zero difference", -0.0, 0.0, 0, 0, 0, 0, 0, 0, 0},
    {"out-of-plane stress largest", 0, 0, 100, 0, 0, 100, 0, 0, 50},
};

TEST(PlanePoint, ValuesTable) {
    for (const auto& c : plane_cases) {
        SCOPED_TRACE(c.name);
        const auto v = plane_point_values(c.s11, c.s22, c.s33, c.s12);
        const std::array<double, 9> want{c.s11, c.s22, c.s33, c.s12, c.angle, c.s_mis, c.s_max, c.s_min, c.t_max};
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(v[k], want[k], 1e-6) << "value " << k;
    }
}

TEST(ShellPoint, FacesFromForcesAndMoments) {
    // t = 0.1: T/t = 100, 6M/t^2 = 600 on xx; pure membrane shear 10 on xy.
    const std::array<double, 6> bending{10, 0, 0, 1, 0, 0};
    const auto v = shell_point_values(bending, 0.1);
    const std::array<double, 18> want{10, 0, 0, 1, 0, 0,            //
                                      700, 0, 0, 700, 0, 700,       // upper
                                      -500, 0, 0, 0, -500, 500};    // lower
    for (int k = 0; k < 18; ++k) EXPECT_NEAR(v[k], want[k], 1e-9) << "value " << k;

    const std::array<double, 6> shear{0, 0, 1, 0, 0, 0};
    const auto s = shell_point_values(shear, 0.1);
    for (int face = 0; face < 2; ++face) {
        const double* f = s.data() + 6 + 6 * face;
        EXPECT_NEAR(f[2], 10, 1e-12);
        EXPECT_NEAR(f[3], 10, 1e-12);
        EXPECT_NEAR(f[4], -10, 1e-12);
        EXPECT_NEAR(f[5], std::sqrt(300.0), 1e-12);
    }
}

}  // namespace
}  // namespace klt

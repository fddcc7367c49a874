// Shell material law: plane-stress D and expansion vector, material angle, failures.
#include "elements/continuum/shell_material.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "support/report_text.hpp"

namespace klt {
namespace {

using test::solver_error_code;

// The card defaults: E(T) the mean of E(N) and E(S), NU(NT) = NU(ST) = NU(NS), A(S) = A(T) = A(N),
// G(NS) = E(N) / (E(N)/E(S) + 2 NU(NS) + 1).
ShellConstants with_defaults(double en, double es, double nu, double g, double a_n, double a_s) {
    return {.e_n = en, .e_s = es, .e_t = (en + es) / 2, .nu_ns = nu, .nu_nt = nu, .nu_st = nu,
            .g_ns = g != 0 ? g : en / (en / es + 2 * nu + 1), .a_n = a_n, .a_s = a_s, .a_t = a_n};
}

TEST(ShellMaterial, IsotropicIsPlaneStressAtAnyAngle) {
    const double e = 2.1e5, nu = 0.3, a = 1.2e-5;
    const double f = e / (1 - nu * nu);
    const double want[9] = {f, f * nu, 0, f * nu, f, 0, 0, 0, f * (1 - nu) / 2};
    for (double beta : {0.0, 37.0, -120.0}) {
        const ShellMaterial m = shell_plane_stress(with_defaults(e, e, nu, 0, a, a), beta);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.d[i], want[i], 1e-9 * e) << beta << " " << i;
        EXPECT_NEAR(m.expansion[0], a, 1e-20);
        EXPECT_NEAR(m.expansion[1], a, 1e-20);
        EXPECT_NEAR(m.expansion[2], 0, 1e-20);
    }
}

TEST(ShellMaterial, AngleTurnsTheOrthotropicMatrix) {
    const ShellConstants ortho = with_defaults(3.0e4, 1.0e4, 0.25, 4.0e3, 2e-5, 5e-6);
    const ShellMaterial d0 = shell_plane_stress(ortho, 0.0);
    for (double beta : {20.0, 37.0, 135.0}) {
        const double r = beta * 0.017453292520882225;
        const double c = std::cos(r), s = std::sin(r);
        // W maps stresses of the material axes to the element axes: D(beta) = W D(0) W'.
        const double w[3][3] = {{c * c, s * s, -2 * s * c}, {s * s, c * c, 2 * s * c}, {s * c, -s * c, c * c - s * s}};
        const ShellMaterial d = shell_plane_stress(ortho, beta);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double want = 0;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) want += w[i][k] * d0(k, l) * w[j][l];
                EXPECT_NEAR(d(i, j), want, 1e-9 * 3e4) << beta << " " << i << j;
            }
        // The free strain is a strain tensor turned the same way: (c2 a_n + s2 a_s, s2 a_n + c2 a_s, 2sc (a_n - a_s)).
        EXPECT_NEAR(d.expansion[0], c * c * 2e-5 + s * s * 5e-6, 1e-18);
        EXPECT_NEAR(d.expansion[1], s * s * 2e-5 + c * c * 5e-6, 1e-18);
        EXPECT_NEAR(d.expansion[2], 2 * s * c * (2e-5 - 5e-6), 1e-18);
    }
    // A quarter turn exchanges the N and S constants.
    const ShellMaterial d90 = shell_plane_stress(ortho, 90.0);
    EXPECT_NEAR(d90(0, 0), d0(1, 1), 1e-9 * 3e4);
    EXPECT_NEAR(d90(1, 1), d0(0, 0), 1e-9 * 3e4);
    EXPECT_NEAR(d90(0, 1), d0(0, 1), 1e-9 * 3e4);
    EXPECT_NEAR(d90(2, 2), d0(2, 2), 1e-9 * 3e4);
    EXPECT_NEAR(d90(0, 2), 0, 1e-9 * 3e4);
    EXPECT_NEAR(d90.expansion[0], 5e-6, 1e-18);
    EXPECT_NEAR(d90.expansion[1], 2e-5, 1e-18);
}

// One temperature row: T, then the ten constants of an isotropic material of modulus e.
std::vector<double> row(double t, double e) {
    return {t, e, e, e, 0.25, 0.25, 0.25, e / 2.5, 1e-5, 1e-5, 1e-5};
}

std::vector<double> rows(std::initializer_list<std::vector<double>> list) {
    std::vector<double> out;
    for (const auto& r : list) out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST(ShellMaterial, TemperatureRowsInterpolateAndExtrapolate) {
    struct Case {
        std::vector<double> table;
        double temperature, want_e;
    };
    const Case cases[] = {
        {row(20, 100), -500, 100},                          // one row: any temperature
        {rows({row(0, 100), row(100, 80)}), 50, 90},        // inside
        {rows({row(0, 100), row(100, 80)}), 150, 70},       // above the last row: extrapolated
        {rows({row(0, 100), row(100, 80), row(200, 40)}), 250, 20},  // from the last two rows
        {rows({row(0, 100), row(100, 80)}), -100, 120},     // below the first row
        {rows({row(0, 100), row(100, 80), row(50, 10)}), 80, 84},  // rows past the bracket untested
    };
    for (const Case& c : cases) {
        const ShellMaterial m = shell_material_law(c.table, c.temperature, 0);
        EXPECT_NEAR(m.constants.e_t, c.want_e, 1e-12) << c.temperature;
        EXPECT_NEAR(m(0, 0), c.want_e / (1 - 0.0625), 1e-9) << c.temperature;
    }
    const auto falling = rows({row(0, 100), row(100, 80), row(50, 10)});
    EXPECT_EQ(solver_error_code([&] { shell_material_law(falling, 120, 0); }), 57);
    const auto repeated = rows({row(0, 100), row(0, 80)});
    EXPECT_EQ(solver_error_code([&] { shell_material_law(repeated, -10, 0); }), 57);
}

TEST(ShellMaterial, FailuresAre57) {
    // nu = -1 with E = 1 makes the normal compliance singular at its second pivot, exactly.
    ShellConstants singular = with_defaults(1, 1, -1, 1, 0, 0);
    EXPECT_EQ(solver_error_code([&] { shell_plane_stress(singular, 0); }), 57);
    // An in-plane Poisson ratio of 2 leaves an indefinite in-plane compliance: D11 < 0.
    const ShellConstants unstable = with_defaults(1, 1, 2.0, 1, 0, 0);
    EXPECT_EQ(solver_error_code([&] { shell_plane_stress(unstable, 0); }), 57);
    EXPECT_EQ(solver_error_code([&] { shell_plane_stress(with_defaults(1, 1, 0.3, 0, 0, 0), 0); }), 0);
}

}  // namespace
}  // namespace klt

// Plane-stress material law of the thin shell: orthotropic compliance, material angle, condensed D.
#include "elements/continuum/shell_material.hpp"

#include <cmath>

#include "elements/continuum/material_table.hpp"
#include "elements/continuum/shell_errors.hpp"
#include "job/solver_error.hpp"
#include "numeric/matrix.hpp"

namespace klt {
namespace {

constexpr double degrees_to_radians = 0.017453292520882225;

}  // namespace

ShellMaterial shell_plane_stress(const ShellConstants& m, double beta) {
    // Compliance of (N, S, T, NS), column-major, engineering shear strain.
    std::array<double, 16> c{};
    const auto at = [](int i, int j) { return i + 4 * j; };
    c[at(0, 0)] = 1.0 / m.e_n;
    c[at(1, 1)] = 1.0 / m.e_s;
    c[at(2, 2)] = 1.0 / m.e_t;
    c[at(0, 1)] = c[at(1, 0)] = -m.nu_ns / m.e_s;
    c[at(0, 2)] = c[at(2, 0)] = -m.nu_nt / m.e_t;
    c[at(1, 2)] = c[at(2, 1)] = -m.nu_st / m.e_t;
    c[at(3, 3)] = 1.0 / m.g_ns;
    std::array<double, 4> a{m.a_n, m.a_s, m.a_t, 0.0};

    if (beta != 0.0) {
        // Strains of the element axes from those of the material axes: C := R' C R, a := R' a.
        const double angle = beta * degrees_to_radians;
        const double co = std::cos(angle);
        const double si = std::sin(angle);
        std::array<double, 16> r{};
        r[at(0, 0)] = co * co;
        r[at(1, 0)] = si * si;
        r[at(3, 0)] = -si * co;
        r[at(0, 1)] = si * si;
        r[at(1, 1)] = co * co;
        r[at(3, 1)] = si * co;
        r[at(2, 2)] = 1.0;
        r[at(0, 3)] = 2.0 * si * co;
        r[at(1, 3)] = -2.0 * si * co;
        r[at(3, 3)] = co * co - si * si;
        std::array<double, 16> rt{};
        std::array<double, 16> rtc{};
        mat_transpose(r, rt, 4, 4);
        mat_mult(rt, c, rtc, 4, 4, 4);
        mat_mult(rtc, r, c, 4, 4, 4);
        std::array<double, 4> turned{};
        mat_mult(rt, a, turned, 4, 4, 1);
        a = turned;
    }

    if (invert_matrix(c, 4, 4) != 0) report_solver_error(shell_material_error);
    const auto& q = c;
    const double q33 = q[at(2, 2)];
    if (q33 == 0.0) report_solver_error(shell_material_error);

    // Zero normal stress: condense T out of the stiffness of (x, y, T, xy).
    constexpr int kept[3] = {0, 1, 3};
    ShellMaterial out;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            const int qi = kept[i];
            const int qj = kept[j];
            const double v = q[at(qi, qj)] - q[at(qi, 2)] * q[at(2, qj)] / q33;
            out.d[i + 3 * j] = v;
            out.d[j + 3 * i] = v;
        }
    for (int i = 0; i < 3; ++i)
        if (!(out.d[i + 3 * i] > 0.0)) report_solver_error(shell_material_error);
    out.expansion = {a[0], a[1], a[3]};
    out.constants = m;
    return out;
}

ShellMaterial shell_material_law(std::span<const double> rows, double temperature, double beta) {
    const MaterialConstants c = interpolate_material(rows, 10, temperature, shell_material_error);
    return shell_plane_stress({.e_n = c[0], .e_s = c[1], .e_t = c[2], .nu_ns = c[3], .nu_nt = c[4], .nu_st = c[5],
                               .g_ns = c[6], .a_n = c[7], .a_s = c[8], .a_t = c[9]},
                              beta);
}

}  // namespace klt

// Plane-stress material law of the thin shell: orthotropic compliance, material angle, condensed D.
#pragma once
#include <array>
#include <span>

namespace klt {

// The ten constants of a shell material at one temperature, in the order of its table row after
// the temperature: N and S lie in the shell plane, T is its normal.
struct ShellConstants {
    double e_n = 0, e_s = 0, e_t = 0;
    double nu_ns = 0, nu_nt = 0, nu_st = 0;
    double g_ns = 0;
    double a_n = 0, a_s = 0, a_t = 0;
};

// D (3 x 3, symmetric, column-major, rows and columns x, y, xy of the element plane) and the free
// thermal strain per degree (x, y, xy) in the element axes.
struct ShellMaterial {
    std::array<double, 9> d{};
    std::array<double, 3> expansion{};
    ShellConstants constants;  // as they went in, at the element temperature

    double operator()(int i, int j) const { return d[i + 3 * j]; }  // 0-based
};

// Compliance of the axes N, S, T and the in-plane shear, turned by beta degrees (the N axis at
// beta from x towards y; beta 0 turns nothing), inverted and condensed for a zero normal stress.
// Error 57 for a singular compliance, a zero normal stiffness or a diagonal of D not above 0.
ShellMaterial shell_plane_stress(const ShellConstants& c, double beta);

// The law at an element temperature: `rows` holds the material's temperature rows one after the
// other, each T and the ten constants; they are interpolated (extrapolated outside the table), and
// rows that do not rise up to the bracketing one are error 57.
ShellMaterial shell_material_law(std::span<const double> rows, double temperature, double beta);

}  // namespace klt

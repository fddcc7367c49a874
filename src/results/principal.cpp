// Principal and von Mises stresses of solid, plane and shell stress points.
#include "results/principal.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace klt {

namespace {

constexpr double sqrt2 = 1.414213562;
constexpr double third_of_turn = 2.094395103;     // 2 pi / 3
constexpr double half_angle_degrees = 28.64788976;  // 90 / pi: atan2 of 2 theta to theta in degrees

// Upper and lower face of one shell point: T/t +- 6 M/t^2, then the face's principal values.
std::array<double, 6> shell_face(std::span<const double, 6> f, double t, double sign) {
    std::array<double, 6> face{};
    const double bending = sign * 6.0 / (t * t);
    for (int k = 0; k < 3; ++k) face[k] = f[k] / t + bending * f[k + 3];
    const double c = (face[0] + face[1]) / 2;
    const double h = (face[0] - face[1]) / 2;
    const double r = std::sqrt(h * h + face[2] * face[2]);
    face[3] = c + r;
    face[4] = c - r;
    face[5] = std::sqrt(c * c + 3 * r * r);
    return face;
}

}  // namespace

std::array<double, 3> principal_values(std::span<const double, 6> s) {
    const double m = (s[0] + s[1] + s[2]) * (1.0 / 3.0);
    const double d1 = s[0] - m;
    const double d2 = s[1] - m;
    const double d3 = s[2] - m;
    const double q = std::sqrt((d1 * d1 + d2 * d2 + d3 * d3 + 2 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5])) / 3);
    if (q == 0) return {m, m, m};
    const double r = sqrt2 * q;
    const double j3 = d1 * d2 * d3 + 2 * s[3] * s[4] * s[5] - d1 * s[4] * s[4] - d2 * s[5] * s[5] - d3 * s[3] * s[3];
    const double x = std::clamp(sqrt2 * j3 / (q * q * q), -1.0, 1.0);
    const double a = std::acos(x) / 3;
    return {m + r * std::cos(a), m + r * std::cos(a + third_of_turn), m + r * std::cos(a - third_of_turn)};
}

std::array<double, 3> face_principal_values(std::span<const double, 6> s) {
    const double c = (s[0] + s[1]) / 2;
    const double h = (s[0] - s[1]) / 2;
    const double r = std::sqrt(s[3] * s[3] + h * h);
    return {c + r, c - r, s[2]};
}

PrincipalStresses order_with_von_mises(const std::array<double, 3>& values) {
    auto p = values;
    // Largest first, then the smaller of the other two second; von Mises is symmetric in the three.
    if (p[1] >= p[0]) std::swap(p[0], p[1]);
    if (p[2] >= p[0]) std::swap(p[0], p[2]);
    if (p[2] < p[1]) std::swap(p[1], p[2]);
    const double mis = std::sqrt(std::abs(p[0] * (p[0] - p[1]) + p[1] * (p[1] - p[2]) + p[2] * (p[2] - p[0])));
    return {p[0], p[1], mis};
}

void principal_stresses(std::span<double> buffer, int ns, int face_code) {
    const int points = ns == 12 ? 2 : 1;
    // Point 2's input rows (7-12) overlap its output (10-18): take copies first.
    std::array<std::array<double, 6>, 2> rows{};
    for (int p = 0; p < points; ++p) std::copy_n(buffer.begin() + 6 * p, 6, rows[p].begin());
    for (int p = 0; p < points; ++p) {
        const auto& s = rows[p];
        const bool face = p == 1 && face_code != 0;
        const auto values = face ? face_principal_values(s) : principal_values(s);
        const auto result = order_with_von_mises(values);
        const std::array<double, 9> out{s[0], s[1], s[2], s[3], s[5], s[4], result.s_max, result.s_min, result.s_mis};
        std::copy(out.begin(), out.end(), buffer.begin() + 9 * p);
    }
}

std::array<double, 9> plane_point_values(double s11, double s22, double s33, double s12) {
    const double c = (s11 + s22) / 2;
    const double h = (s11 - s22) / 2;
    const double r = std::sqrt(h * h + s12 * s12);
    const double s_max = c + r;
    const double s_min = c - r;
    const double t_max = (std::max(s33, s_max) - std::min(s33, s_min)) / 2;
    const double s_mis =
        std::sqrt(std::abs((s33 - s_max) * s33 + (s_max - s_min) * s_max + (s_min - s33) * s_min));
    // With h = 0 the angle is fixed by the sign of S12 alone (also for a negative zero h).
    double angle = 0;
    if (h != 0)
        angle = half_angle_degrees * std::atan2(s12, h);
    else if (s12 > 0)
        angle = 45;
    else if (s12 < 0)
        angle = -45;
    return {s11, s22, s33, s12, angle, s_mis, s_max, s_min, t_max};
}

std::array<double, 18> shell_point_values(std::span<const double, 6> forces, double thickness) {
    std::array<double, 18> out{};
    std::copy(forces.begin(), forces.end(), out.begin());
    const auto upper = shell_face(forces, thickness, 1.0);
    const auto lower = shell_face(forces, thickness, -1.0);
    std::copy(upper.begin(), upper.end(), out.begin() + 6);
    std::copy(lower.begin(), lower.end(), out.begin() + 12);
    return out;
}

}  // namespace klt

// Principal and von Mises stresses of solid, plane and shell stress points.
#pragma once
#include <array>
#include <span>

namespace klt {

// Greatest, smallest and von Mises stress of one point.
struct PrincipalStresses {
    double s_max = 0;
    double s_min = 0;
    double s_mis = 0;
};

// The three principal values of a 3D state s = (xx, yy, zz, xy, yz, xz), by the invariant
// (trigonometric) formula; unordered. A state with no deviator gives the mean three times.
std::array<double, 3> principal_values(std::span<const double, 6> s);

// The two in-plane principal values of a face point s = (xx, yy, zz, xy, ...) in face axes, and zz.
std::array<double, 3> face_principal_values(std::span<const double, 6> s);

// Largest and smallest of three values with the von Mises stress of the set.
PrincipalStresses order_with_von_mises(const std::array<double, 3>& p);

// In place on a solid's element value buffer: the rows of the centroid (and with ns = 12 of the
// second point) become per point xx, yy, zz, xy, xz, yz, S-Max, S-Min, S-Mis. The second point is
// in face axes when face_code is not 0. The buffer needs 9 values per point.
void principal_stresses(std::span<double> buffer, int ns, int face_code);

// Plane stress point from S11, S22, S33, S12: the nine reported values
// S11, S22, S33, S12, angle (degrees), S-Mis, S-Max, S-Min, T-Max.
std::array<double, 9> plane_point_values(double s11, double s22, double s33, double s12);

// Shell point from forces and moments per unit width (T-xx, T-yy, T-xy, M-xx, M-yy, M-xy) and the
// thickness: the 18 reported values, the six given, then the upper face (T/t + 6M/t^2) and the lower
// face (T/t - 6M/t^2), each as S-xx, S-yy, S-xy, Smax, Smin, Smis.
std::array<double, 18> shell_point_values(std::span<const double, 6> forces, double thickness);

}  // namespace klt

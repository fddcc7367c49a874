// Matrices of the three-dimensional shear-flexible BEAM element.
#include "elements/line/beam_element.hpp"

#include <cmath>

#include "job/solver_error.hpp"

namespace klt {

namespace {

// Decimal constants of the original formulas, kept so results agree to the last digit.
constexpr double twelfth = 0.083333333333333;

using Axes = std::array<BeamPoint, 3>;

double dot(const BeamPoint& a, const BeamPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

BeamPoint cross(const BeamPoint& a, const BeamPoint& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}


// Bending stiffness terms after the shear correction.
struct Bending {
    double k2 = 0;    // E I2 / L^2 / (2 phi3 + 1), plane 1-3
    double k3 = 0;    // E I3 / L^2 / (2 phi2 + 1), plane 1-2
    double phi2 = 0;  // 6 E I3 / (L^2 G A2): shear along 2
    double phi3 = 0;  // 6 E I2 / (L^2 G A3): shear along 3
};

Bending bending_terms(const BeamMaterial& m, const BeamSection& s, double length)
{
    Bending b;
    const double l2 = length * length;
    b.k2 = m.e * s.inertia_2 / l2;
    b.k3 = m.e * s.inertia_3 / l2;
    if (s.shear_area_2 != 0) b.phi2 = 6 * b.k3 / (m.g * s.shear_area_2);
    if (s.shear_area_3 != 0) b.phi3 = 6 * b.k2 / (m.g * s.shear_area_3);
    b.k2 /= 2 * b.phi3 + 1;
    b.k3 /= 2 * b.phi2 + 1;
    return b;
}

// Fixed-end forces of a beam element load on a member held at both ends (Hermite end actions).
BeamEndForces element_load_forces(const BeamElementLoad& q, double area, double e_alpha, double length)
{
    const double a = q.a;
    const double b = q.b;
    const double nt = e_alpha * area * q.dt;

    // c0..c5: shares of the end-I excess (dq, dm) in the end actions.
    double c0, c1, c2, c3, c4, c5;
    if (a == 0) {  // linear from end I to end J
        c0 = 0.6; c1 = 0.4; c2 = 0.7; c3 = 0.3;
        c4 = 0.66666666666667; c5 = 0.33333333333333;
    } else {       // constant on [0, a L]
        c5 = a * a;
        c4 = (2 - a) * a;
        c3 = c5 * c4;
        c2 = (a * c5 - 2 * c5 + 2) * a;
        c1 = (4 - 3 * a) * a * c5;
        c0 = (3 * c5 - 8 * a + 6) * c5;
    }
    const double nb = 1 - b;
    const double h1 = (2 * b + 1) * nb * nb;
    const double h3 = (3 - 2 * b) * b * b;
    const double hm = b * nb;
    const double r1 = b * nb * nb;
    const double r2 = nb * b * b;
    const double d1 = (3 * b - 1) * nb;
    const double d2 = (2 - 3 * b) * b;

    const double half = length / 2;
    const double l2_12 = length * length * twelfth;
    BeamEndForces f{};
    f[0] = nt - q.p1 * nb;
    f[6] = -q.p1 * b - nt;
    f[1] = -half * q.dq * c2 - half * q.q2j - q.p2 * h1 + 6 * q.m3 * hm / length;
    f[7] = -half * q.dq * c3 - half * q.q2j - q.p2 * h3 - 6 * q.m3 * hm / length;
    f[3] = -half * q.dm * c4 - half * q.m1j - q.m1 * nb;
    f[9] = -half * q.dm * c5 - half * q.m1j - q.m1 * b;
    f[5] = q.m3 * d1 - (l2_12 * q.dq * c0 + l2_12 * q.q2j + length * q.p2 * r1);
    f[11] = q.m3 * d2 + l2_12 * q.dq * c1 + l2_12 * q.q2j + length * q.p2 * r2;
    return f;
}

}  // namespace

BeamFrame beam_frame_from_reference(const BeamPoint& d, const BeamPoint& v)
{
    const double dd = dot(d, d);
    if (!(dd > 0)) report_solver_error(beam_zero_length);
    const double length = std::sqrt(dd);
    // w: the part of v normal to the axis, scaled by L^2; |w| = L^2 |v| sin(angle to the axis).
    const double vd = dot(v, d);
    const BeamPoint w{dd * v[0] - vd * d[0], dd * v[1] - vd * d[1], dd * v[2] - vd * d[2]};
    const double ww = dot(w, w);
    // A reference on the axis to within rounding leaves axis 2 undefined.
    constexpr double min_sine = 1e-10;
    if (!(ww > min_sine * min_sine * dd * dd * dot(v, v))) report_solver_error(beam_orientation);

    BeamFrame f;
    f.length = length;
    const double wl = std::sqrt(ww);
    for (int c = 0; c < 3; ++c) {
        f.axes[0][c] = d[c] / length;
        f.axes[1][c] = w[c] / wl;
    }
    f.axes[2] = cross(f.axes[0], f.axes[1]);
    return f;
}

BeamFrame beam_frame(const BeamPoint& node_i, const BeamPoint& node_j, int orientation,
                     const BeamPoint& node_k)
{
    const BeamPoint d{node_j[0] - node_i[0], node_j[1] - node_i[1], node_j[2] - node_i[2]};
    const double dd = dot(d, d);
    if (!(dd > 0)) report_solver_error(beam_zero_length);
    const double length = std::sqrt(dd);

    BeamPoint v{};
    if (orientation > 0) {
        v = {node_k[0] - node_i[0], node_k[1] - node_i[1], node_k[2] - node_i[2]};
    } else if (orientation >= -6 && orientation <= -1) {
        const int axis = (-orientation - 1) % 3;
        v[axis] = orientation >= -3 ? length : -length;
    }
    return beam_frame_from_reference(d, v);
}

BeamMatrix12 beam_local_stiffness(const BeamMaterial& m, const BeamSection& s, double length)
{
    const Bending b = bending_terms(m, s, length);
    const double inv_l = 1 / length;
    const double twelve_l = 1 / (length * twelfth);

    // Upper triangle by the table, indices from 1 as in the freedom numbering.
    BeamMatrix12 k;
    const auto set = [&k](int i, int j, double value) { k(i - 1, j - 1) = value; };
    const double axial = m.e * s.area * inv_l;
    const double torsion = m.g * s.torsion * inv_l;
    const double shear3 = b.k3 * twelve_l;
    const double shear2 = b.k2 * twelve_l;
    const double rot2 = 4 * length * b.k2 * (0.5 * b.phi3 + 1);
    const double rot3 = 4 * length * b.k3 * (0.5 * b.phi2 + 1);
    set(1, 1, axial);   set(7, 7, axial);   set(1, 7, -axial);
    set(2, 2, shear3);  set(8, 8, shear3);  set(2, 8, -shear3);
    set(3, 3, shear2);  set(9, 9, shear2);  set(3, 9, -shear2);
    set(4, 4, torsion); set(10, 10, torsion); set(4, 10, -torsion);
    set(5, 5, rot2);    set(11, 11, rot2);  set(5, 11, (1 - b.phi3) * rot2 / (b.phi3 + 2));
    set(6, 6, rot3);    set(12, 12, rot3);  set(6, 12, (1 - b.phi2) * rot3 / (b.phi2 + 2));
    set(2, 6, 6 * b.k3);  set(2, 12, 6 * b.k3);
    set(6, 8, -6 * b.k3); set(8, 12, -6 * b.k3);
    set(3, 5, -6 * b.k2); set(3, 11, -6 * b.k2);
    set(5, 9, 6 * b.k2);  set(9, 11, 6 * b.k2);
    for (int j = 0; j < 12; ++j)
        for (int i = j + 1; i < 12; ++i) k(i, j) = k(j, i);
    return k;
}

void condense_freedom(BeamMatrix12& k, std::span<BeamEndForces> sets, int p)
{
    std::array<double, 12> c{};
    std::array<double, 12> row_p{};
    const double pivot = k(p, p);
    for (int i = 0; i < 12; ++i) {
        c[i] = k(i, p) / pivot;
        row_p[i] = k(p, i);
    }
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) k(i, j) -= row_p[j] * c[i];
    for (auto& f : sets) {
        const double fp = f[p];
        for (int i = 0; i < 12; ++i) f[i] -= c[i] * fp;
    }
    for (int i = 0; i < 12; ++i) k(i, p) = k(p, i) = 0;
    for (auto& f : sets) f[p] = 0;
}

std::array<bool, 12> beam_released_freedoms(int release_i, int release_j)
{
    std::array<bool, 12> released{};
    const int codes[2] = {release_i, release_j};
    for (int end = 0; end < 2; ++end) {
        int code = codes[end];
        int divisor = 100000;
        for (int k = 0; k < 6; ++k, divisor /= 10) {
            if (code >= divisor) {
                released[6 * end + k] = true;
                code %= divisor;
            }
        }
    }
    return released;
}

bool beam_releases_stable(const std::array<bool, 12>& r)
{
    if ((r[0] && r[6]) || (r[3] && r[9])) return false;  // free to slide or to twist
    // A bending plane (shear at I, rotation at I, shear at J, rotation at J) keeps a rigid
    // translation or rotation among its released freedoms when both shears or three of the
    // four are released; the two rotations alone are the pin-ended member and fine.
    const auto plane_stable = [&r](int shear, int rotation) {
        const int count = r[shear] + r[rotation] + r[shear + 6] + r[rotation + 6];
        return !(r[shear] && r[shear + 6]) && count < 3;
    };
    return plane_stable(1, 5) && plane_stable(2, 4);
}

BeamMatrices beam_element_matrices(const BeamMaterial& material, const BeamSection& section,
                                   const BeamElementData& element,
                                   std::span<const BeamEndForces> fixed_end_sets,
                                   std::span<const BeamElementLoad> element_loads)
{
    const auto released = beam_released_freedoms(element.release_i, element.release_j);
    if (!beam_releases_stable(released)) report_solver_error(beam_element_card);
    for (const int r : element.load_refs) {
        if (r > 0 && static_cast<std::size_t>(r) > fixed_end_sets.size())
            report_solver_error(beam_element_card);
        if (r < 0 && static_cast<std::size_t>(-static_cast<long>(r)) > element_loads.size())
            report_solver_error(beam_element_card);
    }

    const double length = element.frame.length;
    const Axes& t = element.frame.axes;
    BeamMatrices out;

    out.volume = section.area * length;
    const double weight_per_length = material.weight > 0 ? material.weight * section.area : -material.weight;
    out.weight = weight_per_length * length;
    out.mass = material.density > 0 ? material.density * section.area * length : -material.density * length;

    // Fixed-end forces of sets A..D, each with its share of the element's weight.
    const double half = length / 2;
    const double l2_12 = length * length * twelfth;
    for (int s = 0; s < 4; ++s) {
        BeamEndForces& f = out.fixed_end[s];
        const int r = element.load_refs[s];
        if (r > 0) f = fixed_end_sets[r - 1];
        else if (r < 0) f = element_load_forces(element_loads[-r - 1], section.area, material.e_alpha, length);

        BeamPoint gl{};
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) gl[k] += t[k][c] * weight_per_length * element.gravity[c][s];
        f[0] -= half * gl[0];  f[6] -= half * gl[0];
        f[1] -= half * gl[1];  f[7] -= half * gl[1];
        f[2] -= half * gl[2];  f[8] -= half * gl[2];
        f[4] += l2_12 * gl[2]; f[10] -= l2_12 * gl[2];
        f[5] -= l2_12 * gl[1]; f[11] += l2_12 * gl[1];
    }

    BeamMatrix12 kl = beam_local_stiffness(material, section, length);
    for (int p = 0; p < 12; ++p)
        if (released[p]) condense_freedom(kl, out.fixed_end, p);

    // S = Kl Tb: each 3-column block of Kl times T.
    for (int block = 0; block < 4; ++block)
        for (int c = 0; c < 3; ++c) {
            double* s_col = &out.recovery.values[(3 * block + c) * 12];
            for (int k = 0; k < 3; ++k) {
                const double tkc = t[k][c];
                const double* kl_col = &kl.values[(3 * block + k) * 12];
                for (int i = 0; i < 12; ++i) s_col[i] += kl_col[i] * tkc;
            }
        }

    // Global stiffness Tb^T S, upper triangle only.
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i <= j; ++i) {
            const int block = i / 3 * 3;
            const int r = i % 3;
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += t[k][r] * out.recovery(block + k, j);
            out.stiffness[packed_upper_index(i, j)] = sum;
        }

    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 12; ++i) {
            const int block = i / 3 * 3;
            const int r = i % 3;
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += t[k][r] * out.fixed_end[s][block + k];
            out.loads[s][i] = -sum;
        }

    for (const int i : {0, 1, 2, 6, 7, 8}) out.masses[i] = out.mass / 2;
    return out;
}

}  // namespace klt

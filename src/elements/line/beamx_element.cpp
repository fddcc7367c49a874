// Matrices of the BEAMX element: axes, property block, stiffness with foundation and shear,
// masses, eccentricity and rigid-end transforms, releases, recovery and global matrices.
#include "elements/line/beamx_element.hpp"

#include <algorithm>
#include <cmath>

#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "job/user_stop.hpp"
#include "numeric/matrix.hpp"
#include "platform/ui.hpp"

namespace klt {

namespace {

using Axes = std::array<BeamPoint, 3>;

constexpr double degree = 0.017453292519943295;
constexpr double hundredth_degree = 0.00017453292519943296;
constexpr double near_vertical = 0.999962;  // |T13| beyond this: within about half a degree of Z
constexpr double missing_inertia = 1.0e-10;  // times A, for a zero inertia or J
constexpr double release_pivot = 1e-12;      // of the largest diagonal before the releases

double dot(const BeamPoint& a, const BeamPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// C = A' B for 12 x 12 matrices.
BeamMatrix12 transpose_times(const BeamMatrix12& a, const BeamMatrix12& b)
{
    // Each entry is summed down a column of a and a column of b, so a' is never formed. The result
    // goes into a fresh matrix, which lets a caller assign it over one of the operands.
    BeamMatrix12 c;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            double s = 0;
            for (int k = 0; k < 12; ++k) s += a(k, i) * b(k, j);
            c(i, j) = s;
        }
    return c;
}

BeamMatrix12 times(const BeamMatrix12& a, const BeamMatrix12& b)
{
    // Built up column by column with +=, so it relies on a new BeamMatrix12 starting at zero. Zero
    // entries of b are skipped, which saves most of the work when b is a near-identity end
    // transform.
    BeamMatrix12 c;
    for (int j = 0; j < 12; ++j)
        for (int k = 0; k < 12; ++k) {
            const double bkj = b(k, j);
            if (bkj == 0) continue;
            for (int i = 0; i < 12; ++i) c(i, j) += a(i, k) * bkj;
        }
    return c;
}

// K <- E' K E and each F <- E' F.
void transform(BeamMatrix12& k, BeamxLoadSets& sets, const BeamMatrix12& e)
{
    k = transpose_times(e, times(k, e));
    for (BeamEndForces& f : sets) {
        // The new forces need a separate array: each component reads the whole of the old f, so
        // writing in place would mix old and new values.
        BeamEndForces g{};
        for (int i = 0; i < 12; ++i)
            for (int r = 0; r < 12; ++r) g[i] += e(r, i) * f[r];
        f = g;
    }
}

BeamMatrix12 identity12()
{
    BeamMatrix12 m;
    for (int i = 0; i < 12; ++i) m(i, i) = 1;
    return m;
}

// Eccentricity: per end A6 B6, with A6 tilting the torsion axis onto the eccentric member and B6
// moving the node's translations to the eccentric axis by rotation about axis 1.
BeamMatrix12 eccentricity_transform(const std::array<double, 4>& q, double length)
{
    // q holds Q2, Q3 at end I, then Q2, Q3 at end J. Equal eccentricities give e2 = e3 = 0, so
    // rows 4 to 6 stay those of the identity. With length 4, e2 = 3 and e3 = 0, l2 = le = 5 and
    // column 4 gets 1.25, -0.75 and 0 in rows 4 to 6.
    const double e2 = q[2] - q[0], e3 = q[3] - q[1];
    const double l2 = std::sqrt(length * length + e2 * e2);
    const double le = std::sqrt(length * length + e2 * e2 + e3 * e3);
    BeamMatrix12 e = identity12();
    for (int end = 0; end < 2; ++end) {
        const int o = 6 * end;
        const double q2 = q[2 * end], q3 = q[2 * end + 1];
        // Column 4 of A6 B6: B6 puts -Q3 and Q2 in rows 2 and 3, A6 replaces rows 4 to 6.
        e(o + 1, o + 3) = -q3;
        e(o + 2, o + 3) = q2;
        e(o + 3, o + 3) = le / length;
        e(o + 4, o + 3) = -e2 * le / (length * l2);
        e(o + 5, o + 3) = -e3 / l2;
    }
    return e;
}

// Rigid ends: per end B6 A6, A6 = diag(m, m) turns element axes into flexible-part axes, B6 adds
// rotation x offset to the translations.
BeamMatrix12 rigid_end_transform(const std::array<double, 9>& m, const std::array<double, 6>& d)
{
    BeamMatrix12 e;
    for (int end = 0; end < 2; ++end) {
        const int o = 6 * end;
        const double d1 = d[3 * end], d2 = d[3 * end + 1], d3 = d[3 * end + 2];
        // s times a rotation vector gives rotation x offset, so the offsets d must be in
        // flexible-part axes, the axes m turns into. An offset d1 = 0.5 with a rotation of 0.01
        // about axis 3 moves the flexible end by 0.005 along axis 2.
        const double s[3][3] = {{0, d3, -d2}, {-d3, 0, d1}, {d2, -d1, 0}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                e(o + i, o + j) = m[3 * i + j];
                e(o + 3 + i, o + 3 + j) = m[3 * i + j];
                double sm = 0;
                for (int k = 0; k < 3; ++k) sm += s[i][k] * m[3 * k + j];
                e(o + i, o + 3 + j) = sm;
            }
    }
    return e;
}

bool finite(std::span<const double> values)
{
    // An empty span passes, so a caller without a station record is not stopped by the final
    // check.
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

int beamx_default_orientation(const BeamPoint& node_i, const BeamPoint& node_j)
{
    // The result is a direction code for beamx_frame: -4 is global -X for a near-vertical member,
    // -3 is global +Z otherwise. Coincident nodes give -3 here, and beamx_frame reports the zero
    // length.
    const BeamPoint d{node_j[0] - node_i[0], node_j[1] - node_i[1], node_j[2] - node_i[2]};
    return std::abs(d[2]) > near_vertical * std::sqrt(dot(d, d)) ? -4 : -3;
}

BeamFrame beamx_frame(const BeamPoint& node_i, const BeamPoint& node_j, int orientation, int convention,
                      const BeamPoint& node_k)
{
    const BeamPoint d{node_j[0] - node_i[0], node_j[1] - node_i[1], node_j[2] - node_i[2]};
    const double dd = dot(d, d);
    // Written as a negated comparison so that NaN coordinates are reported too, before l0 is used
    // as a divisor.
    if (!(dd > 0)) report_solver_error(beam_zero_length);
    const double l0 = std::sqrt(dd);
    const BeamPoint t1{d[0] / l0, d[1] / l0, d[2] / l0};
    const bool vertical = std::abs(t1[2]) > near_vertical;

    BeamPoint v{};
    if (orientation > 0) {
        v = {node_k[0] - node_i[0], node_k[1] - node_i[1], node_k[2] - node_i[2]};
    } else if (convention == 0) {
        const int code = orientation == 0 ? beamx_default_orientation(node_i, node_j) : orientation;
        // Codes -1 to -3 point along +X, +Y, +Z and -4 to -6 along -X, -Y, -Z: for -5, (5 - 1) % 3
        // = 1 and the sign is negative, giving -Y. A code outside this range leaves v at zero.
        if (code >= -6 && code <= -1) v[(-code - 1) % 3] = code >= -3 ? l0 : -l0;
    } else {
        // Here the orientation is an angle, in whole degrees for convention 1 or -1 and in
        // hundredths of a degree otherwise: -4500 with convention 2 is -45 degrees. Both branches
        // below form v = vb cos + (t1 x vb) sin, a turn of vb about the member axis by minus beta.
        const double beta = orientation * (std::abs(convention) == 1 ? degree : hundredth_degree);
        const double c = std::cos(-beta), s = std::sin(-beta);
        if (vertical) {  // global X made normal to the member
            // vb is the negative of the projected X axis: t1 = (0, 0, 1) gives (-1, 0, 0), which
            // agrees with default code -4. Global Z cannot serve here because its part normal to
            // the member almost vanishes.
            const BeamPoint vb{-(t1[1] * t1[1] + t1[2] * t1[2]), t1[0] * t1[1], t1[0] * t1[2]};
            v = {vb[0] * c, vb[1] * c - t1[2] * s, vb[2] * c + t1[1] * s};
        } else {  // global Z made normal to the member
            const BeamPoint vb{-t1[0] * t1[2], -t1[1] * t1[2], t1[0] * t1[0] + t1[1] * t1[1]};
            v = {vb[0] * c + t1[1] * s, vb[1] * c - t1[0] * s, vb[2] * c};
        }
    }
    BeamFrame f = beam_frame_from_reference(d, v);
    if (convention < 0) {
        // A negative convention gives new axis 2 = -old 3 and new axis 3 = old 2, a quarter turn
        // about axis 1 that keeps the frame right-handed. Old axis 2 is saved first because the
        // next line overwrites it.
        const BeamPoint old_2 = f.axes[1];
        f.axes[1] = {-f.axes[2][0], -f.axes[2][1], -f.axes[2][2]};
        f.axes[2] = old_2;
    }
    return f;
}

BeamxProperties beamx_properties(const BeamxSection& sec1, const BeamxSection& sec2, double chi_2,
                                 double chi_3, double group_shear, double beta_2, double beta_3)
{
    // Fourth-power means of a section whose depth varies linearly; equal ends give the value itself.
    const auto mean4 = [](double a, double b) {
        // With the fourth root varying linearly from qa to qb, this is the exact mean of its
        // fourth power. For a = 16 and b = 1 the roots are 2 and 1, and the mean is (16 + 8 + 4 +
        // 2 + 1) / 5 = 6.2.
        const double qa = std::pow(a, 0.25), qb = std::pow(b, 0.25);
        return (a + qa * qa * qa * qb + std::sqrt(a * b) + qa * qb * qb * qb + b) / 5;
    };
    const double a1 = sec1.area, a2 = sec2.area, g = std::sqrt(a1 * a2);
    BeamxProperties p;
    // Mean area when the linear size varies evenly and the area goes with its square: ends of 4
    // and 1 give g = 2 and (4 + 1 + 2) / 3 = 7/3.
    p.area = (a1 + a2 + g) / 3;
    p.torsion = mean4(sec1.torsion, sec2.torsion);
    p.inertia_2 = mean4(sec1.inertia_2, sec2.inertia_2);
    p.inertia_3 = mean4(sec1.inertia_3, sec2.inertia_3);
    const auto shear_area = [&](double chi) {
        // The plane's own shear factor comes first, then the group's. When neither is positive the
        // shear area is 0, which beamx_constants takes as no shear deformation.
        if (chi > 0) return p.area / chi;
        return group_shear > 0 ? p.area / group_shear : 0.0;
    };
    p.shear_area_2 = shear_area(chi_2);
    p.shear_area_3 = shear_area(chi_3);
    p.beta_2 = beta_2;
    p.beta_3 = beta_3;
    p.area_i = (7 * a1 + 4 * g + a2) / 12;
    p.area_j = (7 * a2 + 4 * g + a1) / 12;
    return p;
}

BeamxLengths beamx_lengths(double l0, const BeamxEnds& ends)
{
    // Without rigid ends the four lengths coincide, so later code can use the flexible length in
    // both cases.
    if (!ends.rigid) return {l0, l0, l0, l0};
    const auto& d = ends.offsets;
    const double d2 = d[4] - d[1], d3 = d[5] - d[2];
    const double l12_sq = l0 * l0 - d3 * d3;
    // l12 must be strictly positive because beamx_axis_tilt divides by it. lx itself may be zero,
    // as long as the axial offsets still leave a positive length.
    if (!(l12_sq > 0)) report_solver_error(beamx_no_flexible_part);
    const double l12 = std::sqrt(l12_sq);
    const double lx_sq = l12_sq - d2 * d2;
    if (!(lx_sq >= 0)) report_solver_error(beamx_no_flexible_part);
    const double lx = std::sqrt(lx_sq);
    const double length = lx + d[3] - d[0];
    if (!(length > 0)) report_solver_error(beamx_no_flexible_part);
    return {l0, l12, lx, length};
}

BeamxConstants beamx_constants(const BeamMaterial& material, const BeamxProperties& p, double length)
{
    const double e = material.e, g = material.g;
    const auto plane = [&](double inertia, double shear_area, double beta) {
        BendingPlane c;
        // A zero inertia is replaced by a tiny share of the area so that the rotations keep some
        // stiffness. The plane then works in shear alone, on its shear area if that lies between 0
        // and A and on the full area otherwise, and gets no foundation.
        c.ei = e * (inertia == 0 ? p.area * missing_inertia : inertia);
        if (inertia == 0) c.shear_only = shear_area > 0 && shear_area < p.area ? g * shear_area : g * p.area;
        if (beta > 0 && inertia != 0) {
            c.lambda = foundation_lambda(beta, c.ei);
            c.beta = beta;
        }
        return c;
    };
    BeamxConstants c;
    c.length = length;
    c.ea = e * p.area;
    // The stiffness matrix uses gj_real, so a section with J = 0 has no torsional stiffness there;
    // gj carries the nonzero substitute.
    c.gj_real = g * p.torsion;
    c.gj = g * (p.torsion == 0 ? p.area * missing_inertia : p.torsion);
    // The indices cross over: displacement along local 2 bends the member about local 3, so plane
    // 2 pairs I3 with A2 and beta 2, and plane 3 pairs I2 with A3 and beta 3.
    c.plane_2 = plane(p.inertia_3, p.shear_area_2, p.beta_2);
    c.plane_3 = plane(p.inertia_2, p.shear_area_3, p.beta_3);
    const double l2 = length * length;
    // Ratio of bending to shear stiffness, 12 EI / (G As L^2). EI = 100, G As = 300 and L = 2 give
    // 1. A shear area of 0 must be skipped, since it would divide by zero.
    if (p.shear_area_2 != 0) c.phi_2 = 12 * c.plane_2.ei / l2 / (g * p.shear_area_2);
    if (p.shear_area_3 != 0) c.phi_3 = 12 * c.plane_3.ei / l2 / (g * p.shear_area_3);
    return c;
}

int beamx_precision_elements(const BeamMaterial& material, const BeamxProperties& p, double length)
{
    const double r2 = p.inertia_3 != 0 ? p.beta_2 / p.inertia_3 : 0;
    const double r3 = p.inertia_2 != 0 ? p.beta_3 / p.inertia_2 : 0;
    // With foundations in both planes the smaller ratio decides; with one, std::max picks the
    // nonzero ratio.
    const double r = r2 > 0 && r3 > 0 ? std::min(r2, r3) : std::max(r2, r3);
    if (!(r > 0) || !(material.e > 0)) return 1;
    const double lambda = std::pow(0.25 * r / material.e, 0.25);
    // The advice starts when lambda times length reaches 20, where n becomes 2. A product of 50
    // gives 3.5, cut to 3 elements; a return value of 1 means no warning.
    const double n = 0.05 * lambda * length + 1.0;
    // A decay length far below the element cannot be told apart: any count past int's range asks.
    return n < 2.0 ? 1 : n < 1e9 ? static_cast<int>(n) : 1000000000;
}

std::array<double, 16> foundation_stiffness(double ei, double lambda, double length)
{
    const double ll = lambda * length;
    // The growing pair of solutions is measured back from end J, so only exp(-ll) is needed and
    // the entries stay bounded for a long member. A lambda of 0 would make af singular; the caller
    // filters such planes through foundation_formulas.
    const double c = std::cos(ll), s = std::sin(ll), e = std::exp(-ll);
    const double a = e * c, b = e * s, p = lambda * (a - b), q = lambda * (a + b);
    // End values (rotation, deflection at I, rotation, deflection at J) of the four decaying and
    // growing solutions, and the end forces they carry; Kf = Bf Af^-1.
    std::array<double, 16> af{lambda, 0, p, -b, -lambda, -1, -q, -a, -p, -b, -lambda, 0, q, -a, lambda, -1};
    if (invert_matrix(af, 4, 4) != 0) report_solver_error(beamx_foundation_matrix);
    const double f = 2 * ei * lambda * lambda;
    const double bf[16] = {f,          -lambda * f, -a * f, q * f,       0,      -lambda * f, b * f, p * f,
                           a * f,      q * f,       -f,     -lambda * f, -b * f, p * f,       0,     -lambda * f};
    // Column-major af and bf; the product is returned row-major.
    std::array<double, 16> kf{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += bf[i + 4 * k] * af[k + 4 * j];
            kf[4 * i + j] = sum;
        }
    return kf;
}

BeamMatrix12 beamx_local_stiffness(const BeamxConstants& c)
{
    const double l = c.length;
    BeamMatrix12 k;
    // Entries are written above the diagonal only and mirrored at the end, so the indices given to
    // set and scale must have i <= j.
    const auto set = [&k](int i, int j, double v) { k(i - 1, j - 1) = v; };  // upper triangle, 1-based
    const auto scale = [&k](int i, int j, double f) { k(i - 1, j - 1) *= f; };

    set(1, 1, c.ea / l), set(7, 7, c.ea / l), set(1, 7, -c.ea / l);
    set(4, 4, c.gj_real / l), set(10, 10, c.gj_real / l), set(4, 10, -c.gj_real / l);
    const double k2 = c.plane_2.ei / (l * l), k3 = c.plane_3.ei / (l * l);
    set(2, 2, 12 * k2 / l), set(8, 8, 12 * k2 / l), set(2, 8, -12 * k2 / l);
    set(2, 6, 6 * k2), set(2, 12, 6 * k2), set(6, 8, -6 * k2), set(8, 12, -6 * k2);
    set(6, 6, 4 * k2 * l), set(12, 12, 4 * k2 * l), set(6, 12, 2 * k2 * l);
    set(3, 3, 12 * k3 / l), set(9, 9, 12 * k3 / l), set(3, 9, -12 * k3 / l);
    set(3, 5, -6 * k3), set(3, 11, -6 * k3), set(5, 9, 6 * k3), set(9, 11, 6 * k3);
    set(5, 5, 4 * k3 * l), set(11, 11, 4 * k3 * l), set(5, 11, 2 * k3 * l);

    // Foundation planes; a weak one keeps the plain entries, without shear deformation.
    const auto place = [&](const BendingPlane& plane, std::array<int, 4> f, bool flip) {
        // f lists the plane's freedoms as rotation and deflection at I, then at J. In plane 2 that
        // order gives pairs such as (6, 2), which fall below the diagonal; writing both halves
        // keeps the final mirroring from losing them.
        if (!foundation_formulas(plane, l)) return;
        std::array<double, 16> kf = foundation_stiffness(plane.ei, plane.lambda, l);
        if (flip)
            for (const auto& [i, j] : {std::pair{0, 1}, {0, 3}, {1, 2}, {2, 3}}) kf[4 * i + j] = -kf[4 * i + j];
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j) k(f[i] - 1, f[j] - 1) = k(f[j] - 1, f[i] - 1) = kf[4 * i + j];
    };
    // foundation_stiffness takes the rotation as minus the slope, which suits plane 3. In plane 2
    // the rotation about axis 3 has the sign of the slope, so the rotation-deflection terms change
    // sign.
    place(c.plane_2, {6, 2, 12, 8}, true);
    place(c.plane_3, {5, 3, 11, 9}, false);

    if (!c.plane_2.on_foundation() && c.phi_2 > 0) {
        // For phi = 1, f is 0.5: the 4 EI/L terms are scaled by 0.625 to 2.5 EI/L and the 2 EI/L
        // term by 0.25 to 0.5 EI/L. Their sum of 3 EI/L still balances the coupling terms, which
        // are halved.
        const double f = 1 / (1 + c.phi_2);
        for (const auto& [i, j] : {std::pair{2, 2}, {2, 6}, {2, 8}, {2, 12}, {6, 8}, {8, 8}, {8, 12}}) scale(i, j, f);
        scale(6, 6, (1 + c.phi_2 / 4) * f), scale(12, 12, (1 + c.phi_2 / 4) * f);
        scale(6, 12, (1 - c.phi_2 / 2) * f);
    }
    if (!c.plane_3.on_foundation() && c.phi_3 > 0) {
        const double f = 1 / (1 + c.phi_3);
        for (const auto& [i, j] : {std::pair{3, 3}, {3, 5}, {3, 9}, {3, 11}, {5, 9}, {9, 9}, {9, 11}}) scale(i, j, f);
        scale(5, 5, (1 + c.phi_3 / 4) * f), scale(11, 11, (1 + c.phi_3 / 4) * f);
        scale(5, 11, (1 - c.phi_3 / 2) * f);
    }
    // A plane without inertia carries shear only; its rotations keep the substitute's stiffness.
    if (const double s = c.plane_2.shear_only; s > 0) {
        set(2, 2, s / l), set(8, 8, s / l), set(2, 8, -s / l);
        set(2, 6, 0), set(2, 12, 0), set(6, 8, 0), set(8, 12, 0), set(6, 12, 0);
    }
    // This has to follow the shear scaling, because s / L is already the full shear stiffness and
    // must not be reduced by phi again.
    if (const double s = c.plane_3.shear_only; s > 0) {
        set(3, 3, s / l), set(9, 9, s / l), set(3, 9, -s / l);
        set(3, 5, 0), set(3, 11, 0), set(5, 9, 0), set(9, 11, 0), set(5, 11, 0);
    }
    // The end transforms and the recovery product read the whole matrix, so the lower half has to
    // be filled before returning.
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < j; ++i) k(j, i) = k(i, j);
    return k;
}

void beamx_precision_warning(Job& job, int element, int elements)
{
    const std::string number = field_i(element, 6);
    const std::string advice = "Usare" + field_i(elements, 4) + " o piu' Elementi";
    job.listing.list_line("", 1, style_red);
    job.listing.list_line("ATTENZIONE! - Perdita di Precisione Prevista nell' Elemento" + number, 0, style_red);
    job.listing.list_line(advice, 0, style_red);
    const std::string text =
        "Perdita di Precisione Prevista \nnell' Elemento" + number + "\n" + advice + "\n\nContinuare l'Esecuzione?";
    // Only an explicit no stops the job; any other answer returns and the element is formed as it
    // stands.
    if (job.ui.message_box("ATTENZIONE!", text, BoxIcon::warning, BoxButtons::yes_no_default_yes) == BoxAnswer::no)
        stop_job_by_user();
}

std::array<double, 9> beamx_axis_tilt(const BeamxEnds& ends, const BeamxLengths& lengths)
{
    if (!ends.rigid) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const auto& [l0, l12, lx, unused] = lengths;
    const double d2 = ends.offsets[4] - ends.offsets[1], d3 = ends.offsets[5] - ends.offsets[2];
    // Rows are the flexible-part axes expressed in element axes, and they are orthonormal. With l0
    // = 13, d2 = 5 and d3 = 0 the first row is (12/13, 5/13, 0) and the second (-5/13, 12/13, 0).
    // The lengths must come from beamx_lengths for the same ends, or the rows lose their unit
    // length.
    return {lx / l0, d2 / l12, d3 * lx / (l0 * l12), -d2 / l0, lx / l12, -d2 * d3 / (l0 * l12), -d3 / l0, 0, l12 / l0};
}

std::array<BeamPoint, 3> beamx_flexible_axes(const std::array<double, 9>& m, const BeamFrame& frame)
{
    const Axes& t = frame.axes;
    std::array<BeamPoint, 3> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[3 * i] * t[0][j] + m[3 * i + 1] * t[1][j] + m[3 * i + 2] * t[2][j];
    return r;
}

std::array<double, 2> beamx_end_weights(const BeamMaterial& material, const BeamxProperties& p)
{
    // A positive weight is per unit volume and is multiplied by the area of each half. A negative
    // one is a weight per unit length with its sign reversed: -2.5 gives 2.5 at both ends,
    // whatever the area.
    if (material.weight > 0) return {material.weight * p.area_i, material.weight * p.area_j};
    return {-material.weight, -material.weight};
}

BeamxMatrices beamx_element_matrices(const BeamxElement& element, const BeamxPrecisionWarning& warn,
                                     std::span<const double> station_record)
{
    const BeamMaterial& mat = element.material;
    const BeamxProperties& p = element.properties;
    const BeamxEnds& ends = element.ends;
    const Axes& t = element.frame.axes;
    BeamxMatrices out;
    out.lengths = beamx_lengths(element.frame.length, ends);
    // From here on l is the flexible length between the rigid ends, not the distance between the
    // nodes; stiffness, volume, weight and mass all use it.
    const double l = out.lengths.length;

    // Flexible-part axes R = m T; m tilts the element axes onto the line between the flexible ends.
    const std::array<double, 9> m = beamx_axis_tilt(ends, out.lengths);
    out.flexible_axes = beamx_flexible_axes(m, element.frame);

    const auto [w_i, w_j] = beamx_end_weights(mat, p);
    // Density follows the same sign rule as weight: a density of -3 over a length of 4 puts a mass
    // of 6 at each end.
    const double m_i = mat.density > 0 ? mat.density * p.area_i * l / 2 : -mat.density * l / 2;
    const double m_j = mat.density > 0 ? mat.density * p.area_j * l / 2 : -mat.density * l / 2;
    out.volume = l * p.area;
    out.weight = (w_i + w_j) * l / 2;
    out.mass = m_i + m_j;

    const BeamxConstants c = beamx_constants(mat, p, l);
    if (const int n = beamx_precision_elements(mat, p, l); n > 1 && warn) warn(n);

    BeamMatrix12 k = beamx_local_stiffness(c);
    for (int i = 0; i < 12; ++i)
        if (k(i, i) < 0) report_solver_error(beamx_no_flexible_part);

    // f is a working copy that goes through the same transforms and releases as k; the two must
    // stay in step for the loads to match the stiffness.
    BeamxLoadSets f = element.fixed_end;
    for (int i : {0, 1, 2}) out.masses[i] = m_i, out.masses[i + 6] = m_j;

    BeamMatrix12 e = identity12();
    out.end_transform_on = ends.rigid || ends.eccentric;
    if (ends.eccentric) {
        const BeamMatrix12 ecc = eccentricity_transform(ends.eccentricity, l);
        transform(k, f, ecc);
        e = ecc;
    }
    if (ends.rigid) {
        const BeamMatrix12 rig = rigid_end_transform(m, ends.offsets);
        transform(k, f, rig);
        // The eccentricity acts next to the flexible member and the rigid ends lie between it and
        // the nodes, so flexible-end displacements are ecc times rig times nodal ones. Applying
        // them in the other order would give a different matrix.
        e = times(e, rig);
        // The offsets are given in flexible-part axes; summing them along those axes gives the
        // global vector from each node to its flexible end.
        for (int end = 0; end < 2; ++end)
            for (int j = 0; j < 3; ++j)
                for (int kk = 0; kk < 3; ++kk)
                    out.end_shift[end][j] += out.flexible_axes[kk][j] * ends.offsets[3 * end + kk];
        // Each half mass hangs at its flexible end, at the global offset d from its node: the
        // translations keep it whole, and each global rotation c takes m (|d|^2 - d_c^2), the
        // diagonal of the point mass's inertia about the node.
        for (int end = 0; end < 2; ++end) {
            const BeamPoint& d = out.end_shift[end];
            const double half = out.masses[6 * end];
            const double reach = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // For a half mass of 2 at d = (3, 0, 4), reach is 25 and the three rotations get 32,
            // 50 and 18.
            for (int c = 0; c < 3; ++c) out.masses[6 * end + 3 + c] = half * (reach - d[c] * d[c]);
        }
    }
    out.end_transform = e;

    const auto released = beam_released_freedoms(element.release_i, element.release_j);
    const bool any_released = std::find(released.begin(), released.end(), true) != released.end();
    if (element.release_i + element.release_j != 0 || any_released) {
        // Kept before the loop below, which overwrites k and f as it condenses the released
        // freedoms.
        out.stiffness_before_release = k;
        out.fixed_end_before_release = f;
    }
    // Taken once, before any condensing, so the pivot limit does not shrink along with the
    // diagonal.
    double largest = 0;
    for (int i = 0; i < 12; ++i) largest = std::max(largest, std::abs(k(i, i)));
    // Each condensation changes k for the freedoms that follow. With torsion released at both
    // ends, removing freedom 4 leaves GJ/L - GJ/L = 0 on freedom 10, and the pivot test reports
    // it.
    for (int q = 0; q < 12; ++q) {
        if (!released[q]) continue;
        // Nothing left to hold the freedom: released at both ends, or torsion without J.
        if (!(k(q, q) > release_pivot * largest)) report_solver_error(beamx_no_flexible_part);
        condense_freedom(k, f, q);
    }

    // Recovery S = K Tb; global K = Tb' S; loads -Tb' F.
    for (int i = 0; i < 12; ++i)
        for (int b = 0; b < 4; ++b)
            for (int cc = 0; cc < 3; ++cc) {
                // Tb is the 3 x 3 frame repeated four times on the diagonal, so each product needs
                // only the three terms of one block.
                double s = 0;
                for (int kk = 0; kk < 3; ++kk) s += k(i, 3 * b + kk) * t[kk][cc];
                out.recovery(i, 3 * b + cc) = s;
            }
    for (int col = 0; col < 12; ++col)
        for (int row = 0; row <= col; ++row) {
            // a is the block of three freedoms and cr the global direction within it: row 7 is
            // block 2, direction 1.
            const int a = row / 3, cr = row % 3;
            double s = 0;
            for (int kk = 0; kk < 3; ++kk) s += t[kk][cr] * out.recovery(3 * a + kk, col);
            out.stiffness[packed_upper_index(row, col)] = s;
        }
    for (int set = 0; set < beamx_load_sets; ++set)
        for (int row = 0; row < 12; ++row) {
            const int a = row / 3, cr = row % 3;
            double s = 0;
            for (int kk = 0; kk < 3; ++kk) s += t[kk][cr] * f[set][3 * a + kk];
            // The sign is reversed because fixed-end forces act on the member, while the nodes
            // receive the opposite forces as loads.
            out.loads[set][row] = -s;
        }

    // Recovery and fixed-end forces at the flexible ends: (E')^-1 S and (E')^-1 F.
    if (out.end_transform_on) {
        // This comes after the global stiffness and loads, which need recovery and f at the nodes.
        // The transpose of e is loaded and then inverted in place, so a singular end transform is
        // reported here.
        BeamMatrix12 inverse;
        for (int j = 0; j < 12; ++j)
            for (int i = 0; i < 12; ++i) inverse(i, j) = e(j, i);
        if (invert_matrix(inverse.values, 12, 12) != 0) report_solver_error(beamx_no_flexible_part);
        out.recovery = times(inverse, out.recovery);
        for (BeamEndForces& set : f) {
            BeamEndForces g{};
            for (int i = 0; i < 12; ++i)
                for (int r = 0; r < 12; ++r) g[i] += inverse(i, r) * set[r];
            set = g;
        }
    }
    // With an end transform these are the forces at the flexible ends; without one they are the
    // forces at the nodes, after the releases in both cases.
    out.fixed_end = f;

    // Past the foundation's range of digits, inf or NaN must never reach a record.
    bool ok = finite(out.stiffness) && finite(out.masses) && finite(out.recovery.values) &&
              finite(out.end_transform.values) && std::isfinite(out.volume) && std::isfinite(out.weight) &&
              std::isfinite(out.mass) && finite(station_record) && finite(out.stiffness_before_release.values);
    for (int set = 0; set < beamx_load_sets; ++set)
        ok = ok && finite(out.loads[set]) && finite(out.fixed_end[set]) && finite(out.fixed_end_before_release[set]);
    if (!ok) report_solver_error(beamx_no_flexible_part);
    return out;
}

}  // namespace klt

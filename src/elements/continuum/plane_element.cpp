// Four-node plane quadrilaterals with incompatible modes: material law, element matrices, membranes in space.
#include "elements/continuum/plane_element.hpp"

#include "job/solver_error.hpp"
#include "numeric/matrix.hpp"

#include <algorithm>
#include <cmath>

namespace klt {

namespace {

// Matrices are stored by columns with a fixed leading dimension, so k_at(2, 1) = 14 even where
// only 8 of the 12 rows are in use. Code that reads these arrays elsewhere must keep the 12 and
// the 20.
constexpr int d_at(int i, int j) { return i + 4 * j; }        // 4 x 4
constexpr int b_at(int r, int c) { return r + 4 * c; }        // 4 x 12
constexpr int k_at(int i, int j) { return i + 12 * j; }       // 12 x 12
constexpr int s_at(int r, int c) { return r + 20 * c; }       // 20 x 12
constexpr int f_at(int i, int set) { return i + 12 * set; }   // 12 x 8
constexpr int t_at(int r, int set) { return r + 20 * set; }   // 20 x 8

constexpr double degree = 0.017453292520882225;
// This is 1/sqrt(3). Both points of the two-point rule have weight 1, so no weight appears in the
// integration loop.
constexpr double gauss_point = 0.577350269189626;

// Natural coordinates of the stress points CEN, L-I, J-K, I-J, K-L.
constexpr std::array<std::array<double, 2>, 5> stress_points{{{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
// The side of each side point, from node to node: L-I, J-K, I-J, K-L.
constexpr std::array<std::array<int, 2>, 4> point_sides{{{3, 0}, {1, 2}, {0, 1}, {2, 3}}};

// Callers divide by the checked value or index with it right after, so they count on a failed
// check not coming back.
void require(bool ok, int code) {
    if (!ok) report_solver_error(code);
}

// Axis-1 and axis-2 columns of function f (N_I..N_L, P1, P2) in the twelve element freedoms.
constexpr int axis1_column(int f) { return f < 4 ? f : f + 4; }
// Functions 0-3 go to columns 4-7 and the modes 4 and 5 to columns 10 and 11; along axis 1 they go
// to 0-3, 8 and 9.
constexpr int axis2_column(int f) { return f < 4 ? f + 4 : f + 6; }

// B at a point; `centre` holds the centre derivatives of QM5's constant shear (null otherwise).
StrainMatrix strain_at(const QuadElement& e, double xi, double eta, const QuadShape* centre) {
    // A non-null `centre` also selects the bubble, so the two QM5 features cannot be switched on
    // separately.
    const QuadShape q = quad_shape_functions(e, xi, eta, centre != nullptr);
    StrainMatrix s;
    const bool axisymmetric = e.analysis == PlaneAnalysis::axisymmetric;
    double r = 0;
    // The radius comes from the four nodal functions alone; the modes add displacement but do not
    // change the geometry.
    for (int i = 0; i < 4; ++i) r += q.n[i] * e.a[i];
    for (int f = 0; f < 6; ++f) {
        // With the bubble, function 5 is zero with its derivatives, so columns 9 and 11 of B are
        // exactly zero. The condensation relies on that to skip them.
        const int c1 = axis1_column(f);
        const int c2 = axis2_column(f);
        s.b[b_at(0, c1)] = q.da[f];
        s.b[b_at(1, c2)] = q.db[f];
        // On the axis u/r is taken at its limit du/dr.
        if (axisymmetric) s.b[b_at(2, c1)] = r > 0 ? q.n[f] / r : q.da[f];
        s.b[b_at(3, c1)] = q.db[f];
        s.b[b_at(3, c2)] = q.da[f];
    }
    // The shear row written above is replaced by the centre's derivatives, which makes the nodal
    // shear strain the same at every point. The radius, the factor and the direct strains still
    // belong to (xi, eta).
    if (centre != nullptr) {
        for (int i = 0; i < 4; ++i) {
            s.b[b_at(3, i)] = centre->db[i];
            s.b[b_at(3, i + 4)] = centre->da[i];
        }
        // The bubble gives no shear either. Columns 9 and 11 are zero already, so only 8 and 10
        // need clearing.
        s.b[b_at(3, 8)] = 0;
        s.b[b_at(3, 10)] = 0;
    }
    // This is the whole integration weight of a Gauss point. For a 2 x 2 square of unit thickness
    // it is 1 at each of the four points, which add up to the area 4. Axisymmetric values are per
    // radian because 2 pi is left out.
    s.factor = q.det_j * (axisymmetric ? r : 1.0) * e.thickness;
    for (int i = 0; i < 4; ++i) s.n[i] = q.n[i];
    s.radius = r;
    return s;
}

// D * B, 4 x 12.
std::array<double, 48> stress_matrix(const PlaneMaterial& m, const StrainMatrix& s) {
    std::array<double, 48> db{};
    mat_mult(m.d, s.b, db, 4, 4, 12);
    return db;
}

double point_temperature(const StrainMatrix& s, const std::array<double, 4>& t) {
    return s.n[0] * t[0] + s.n[1] * t[1] + s.n[2] * t[2] + s.n[3] * t[3];
}

// Rows 1, 2 and 4 of a side point from the element axes into the side's axes (c, s).
void to_side_axes(double& s1, double& s2, double& tau, double c, double s) {
    // The arguments are overwritten one by one, so the old values are copied first. On return s1
    // is the stress across the side and s2 the one along it: for a side along axis 1 (c = 1, s =
    // 0) s1 becomes the old s2, s2 the old s1, and tau changes sign.
    const double x = s1, y = s2, t = tau;
    s1 = s * s * x + c * c * y - 2 * c * s * t;
    s2 = c * c * x + s * s * y + 2 * c * s * t;
    tau = (s * s - c * c) * t + c * s * (x - y);
}

PlaneElementState element_state(const PlaneElementInput& in, const GlobalLoadMultipliers& loads) {
    PlaneElementState s;
    s.temperatures = in.temperatures;
    s.reference_temperature = in.reference_temperature;
    s.stress_rows = in.stress_rows;
    s.temperature_multipliers = loads.temperature;
    // Pressures are scaled by their set multiplier here, while the temperature multipliers are
    // passed on unscaled, since the thermal load is integrated once and multiplied per set at the
    // end.
    for (int set = 0; set < 8; ++set) s.pressures[set] = in.pressures[set] * loads.pressure[set];
    return s;
}

}  // namespace

// All six pairs are compared and only K = L may coincide: 5 6 7 7 passes, 5 5 6 7 does not.
void check_plane_nodes(const std::array<int, 4>& nodes) {
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            require(nodes[i] != nodes[j] || (i == 2 && j == 3), plane_geometry_error);
}

PlaneMaterial plane_material_matrix(const PlaneConstants& c, double beta_degrees, PlaneAnalysis analysis) {
    std::array<double, 16> compliance{};
    compliance[d_at(0, 0)] = 1 / c.e_n;
    compliance[d_at(1, 1)] = 1 / c.e_s;
    compliance[d_at(2, 2)] = 1 / c.e_t;
    // Each ratio is divided by the modulus of the second axis in its name, and one value fills
    // both halves, so the compliance is symmetric by construction.
    compliance[d_at(0, 1)] = compliance[d_at(1, 0)] = -c.nu_ns / c.e_s;
    compliance[d_at(0, 2)] = compliance[d_at(2, 0)] = -c.nu_nt / c.e_t;
    compliance[d_at(1, 2)] = compliance[d_at(2, 1)] = -c.nu_st / c.e_t;
    compliance[d_at(3, 3)] = 1 / c.g_ns;

    PlaneMaterial m;
    m.alpha = {c.a_n, c.a_s, c.a_t, 0};
    m.e_t = c.e_t;
    if (beta_degrees != 0) {
        // Strains along N, S, T, NS from those of the element axes: C := R^T C R, alpha := R^T alpha.
        const double cs = std::cos(beta_degrees * degree);
        const double sn = std::sin(beta_degrees * degree);
        // r turns element strains into material strains, with engineering shear, hence the factor
        // 2 in its last column only. At beta = 90 it swaps the first two components, so e_n then
        // acts along axis 2.
        std::array<double, 16> r{};
        r[d_at(0, 0)] = cs * cs, r[d_at(0, 1)] = sn * sn, r[d_at(0, 3)] = 2 * cs * sn;
        r[d_at(1, 0)] = sn * sn, r[d_at(1, 1)] = cs * cs, r[d_at(1, 3)] = -2 * cs * sn;
        r[d_at(2, 2)] = 1;
        r[d_at(3, 0)] = -cs * sn, r[d_at(3, 1)] = cs * sn, r[d_at(3, 3)] = cs * cs - sn * sn;
        std::array<double, 16> rt{}, cr{};
        mat_transpose(r, rt, 4, 4);
        mat_mult(compliance, r, cr, 4, 4, 4);
        mat_mult(rt, cr, compliance, 4, 4, 4);
        std::array<double, 4> alpha{};
        mat_mult(rt, m.alpha, alpha, 4, 4, 1);
        m.alpha = alpha;
    }

    auto& d = m.d;
    d = compliance;
    // The inversion overwrites d. The 3-3 term must be checked here because plane stress divides
    // by it next and then clears it.
    require(invert_matrix(d, 4, 4) == 0 && d[d_at(2, 2)] > 0, plane_material_error);
    if (analysis == PlaneAnalysis::plane_stress) {
        // Row and column 2 are left untouched while the in-plane terms are updated, so the order
        // of the loops does not matter; they are zeroed only afterwards. For an isotropic law with
        // E = 1 and nu = 0.25, D11 goes from 1.2 to 1.2 - 0.4 * 0.4 / 1.2 = 1.0667, which is E /
        // (1 - nu^2).
        constexpr int in_plane[] = {0, 1, 3};
        for (int i : in_plane)
            for (int j : in_plane) d[d_at(i, j)] -= d[d_at(i, 2)] * d[d_at(2, j)] / d[d_at(2, 2)];
        for (int k = 0; k < 4; ++k) d[d_at(k, 2)] = d[d_at(2, k)] = 0;
    }
    // An infinite or undefined constant (a zero modulus met by interpolation) is no material either.
    require(d[d_at(0, 0)] > 0 && d[d_at(1, 1)] > 0 && d[d_at(3, 3)] > 0, plane_material_error);
    require(std::all_of(d.begin(), d.end(), [](double v) { return std::isfinite(v); }), plane_material_error);
    // D * alpha is taken after the condensation, so in plane stress the 3-3 expansion gives no
    // stress. In the other two analyses it does.
    mat_mult(d, m.alpha, m.d_alpha, 4, 4, 1);
    return m;
}

// Nodes I, J, K, L sit at (-1, -1), (1, -1), (1, 1), (-1, 1). The modes vanish at all four, so
// they never alter the nodal displacements.
QuadShape quad_shape_functions(const QuadElement& e, double xi, double eta, bool bubble) {
    QuadShape q;
    q.n = {(1 - xi) * (1 - eta) / 4, (1 + xi) * (1 - eta) / 4, (1 + xi) * (1 + eta) / 4, (1 - xi) * (1 + eta) / 4, 0,
           0};
    std::array<double, 6> dxi{-(1 - eta) / 4, (1 - eta) / 4, (1 + eta) / 4, -(1 + eta) / 4, 0, 0};
    std::array<double, 6> deta{-(1 - xi) / 4, -(1 + xi) / 4, (1 + xi) / 4, (1 - xi) / 4, 0, 0};
    if (bubble) {
        q.n[4] = (1 - xi * xi) * (1 - eta * eta);
        dxi[4] = -2 * xi * (1 - eta * eta);
        deta[4] = -2 * eta * (1 - xi * xi);
    } else {
        q.n[4] = 1 - xi * xi;
        dxi[4] = -2 * xi;
        q.n[5] = 1 - eta * eta;
        deta[5] = -2 * eta;
    }
    // The Jacobian sums over the four nodes only, so the modes must not enter here.
    double j11 = 0, j12 = 0, j21 = 0, j22 = 0;
    for (int i = 0; i < 4; ++i) {
        j11 += dxi[i] * e.a[i];
        j12 += dxi[i] * e.b[i];
        j21 += deta[i] * e.a[i];
        j22 += deta[i] * e.b[i];
    }
    q.det_j = j11 * j22 - j12 * j21;
    // Nodes running clockwise from axis 1 to axis 2 give a negative determinant and are refused. A
    // triangle with K = L has det J = 0 at eta = 1, so it can be evaluated at the Gauss points but
    // not on side K-L.
    require(q.det_j > 0, plane_geometry_error);
    for (int f = 0; f < 6; ++f) {
        q.da[f] = (j22 * dxi[f] - j12 * deta[f]) / q.det_j;
        q.db[f] = (j11 * deta[f] - j21 * dxi[f]) / q.det_j;
    }
    return q;
}

// Each call works out the centre shape again for QM5; plane_element_matrices does it once and
// hands it to all its points.
StrainMatrix quad_strain_matrix(const QuadElement& e, double xi, double eta) {
    if (!e.centre_shear()) return strain_at(e, xi, eta, nullptr);
    const QuadShape centre = quad_shape_functions(e, 0, 0, true);
    return strain_at(e, xi, eta, &centre);
}

PlaneElementMatrices plane_element_matrices(const QuadElement& e, const PlaneMaterial& m, const PlaneElementState& s) {
    PlaneElementMatrices out;
    auto& k = out.stiffness;
    auto& sr = out.recovery;
    std::array<double, 12> thermal{};  // F_T: the load of a unit temperature multiplier

    QuadShape centre;
    const QuadShape* shear = nullptr;
    if (e.centre_shear()) {
        centre = quad_shape_functions(e, 0, 0, true);
        shear = &centre;
    }

    for (double xi : {-gauss_point, gauss_point})
        for (double eta : {-gauss_point, gauss_point}) {
            const StrainMatrix p = strain_at(e, xi, eta, shear);
            const double w = p.factor;
            const double dt = point_temperature(p, s.temperatures) - s.reference_temperature;
            const std::array<double, 48> db = stress_matrix(m, p);
            // Both triangles are filled, because the condensation below reads row c as well as
            // column c.
            for (int j = 0; j < 12; ++j) {
                for (int i = 0; i < 12; ++i) {
                    double bdb = 0;
                    for (int r = 0; r < 4; ++r) bdb += p.b[b_at(r, i)] * db[b_at(r, j)];
                    k[k_at(i, j)] += bdb * w;
                }
                double bda = 0;
                for (int r = 0; r < 4; ++r) bda += p.b[b_at(r, j)] * m.d_alpha[r];
                // dt is the local temperature rise at the Gauss point, so a temperature varying
                // over the element is integrated with the strains.
                thermal[j] += bda * w * dt;
            }
            // The nodal functions add up to 1, so the four shares add up to the element volume.
            // The callers use them for weight, mass and inertia loads.
            for (int i = 0; i < 4; ++i) out.volume[i] += p.n[i] * w;
        }

    const int rows = s.stress_rows;
    // NR = 1 gives 1 / 4 = 0 points: its single row stays zero through all the loops below. Every
    // point up to the last one asked for is evaluated, including those left out of the mask.
    const int points = std::clamp(rows / 4, 0, 5);
    for (int point = 0; point < points; ++point) {
        const StrainMatrix p = strain_at(e, stress_points[point][0], stress_points[point][1], shear);
        const std::array<double, 48> db = stress_matrix(m, p);
        const double dt = point_temperature(p, s.temperatures) - s.reference_temperature;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 12; ++c) sr[s_at(4 * point + r, c)] = db[b_at(r, c)];
            // The stress is D * (B * u - alpha * dt); this is the second term, without a load
            // set's multiplier.
            out.thermal_stress[4 * point + r] = -dt * m.d_alpha[r];
        }
    }

    // Static condensation of the modes, last first; a mode without stiffness (QM5's second) is skipped.
    if (e.condensed()) {
        // A mode c is eliminated with u_c = (F_c - sum K_cj u_j) / K_cc. With K_cc = 4, K_ic = 2
        // and F_c = 8 the ratio is 0.5 and F_i drops by 4. Going downwards lets each step correct
        // the modes still to come, so their stiffness, load and stress columns are up to date when
        // their turn comes.
        for (int c = 11; c >= 8; --c) {
            const double kcc = k[k_at(c, c)];
            if (kcc == 0) continue;
            // The part of u_c due to the thermal load causes stress even at fixed nodes: 8 / 4 = 2
            // times the mode's stress column in the example. Without it the recovered stresses
            // would not match the condensed stiffness.
            for (int r = 0; r < rows; ++r) out.thermal_stress[r] += thermal[c] / kcc * sr[s_at(r, c)];
            for (int i = 0; i < c; ++i) {
                const double ratio = k[k_at(i, c)] / kcc;
                thermal[i] -= ratio * thermal[c];
                for (int j = 0; j < c; ++j) k[k_at(i, j)] -= ratio * k[k_at(c, j)];
                for (int r = 0; r < rows; ++r) sr[s_at(r, i)] -= ratio * sr[s_at(r, c)];
            }
        }
    }

    for (int point = 1; point < points; ++point) {
        // Point 0, the centre, keeps the element axes, so the sides start at index point - 1.
        const auto [from, to] = point_sides[point - 1];
        const double da = e.a[to] - e.a[from];
        const double db = e.b[to] - e.b[from];
        const double length = std::hypot(da, db);
        require(length > 0, plane_geometry_error);
        const double c = da / length;
        const double sn = db / length;
        const int r0 = 4 * point;
        for (int col = 0; col < 12; ++col)
            to_side_axes(sr[s_at(r0, col)], sr[s_at(r0 + 1, col)], sr[s_at(r0 + 3, col)], c, sn);
        // The thermal term turns with the recovery columns, since the two are added to give one
        // stress. The 3-3 row is the same in both frames.
        to_side_axes(out.thermal_stress[r0], out.thermal_stress[r0 + 1], out.thermal_stress[r0 + 3], c, sn);
    }

    // Side I-J: a positive pressure pushes the side towards the inside of the element.
    const double da = e.a[1] - e.a[0];
    const double db = e.b[1] - e.b[0];
    double w_i = 0.5, w_j = 0.5;
    if (e.analysis == PlaneAnalysis::axisymmetric) {
        w_i = (2 * e.a[0] + e.a[1]) / 6;
        w_j = (2 * e.a[1] + e.a[0]) / 6;
    } else if (e.analysis == PlaneAnalysis::plane_stress) {
        w_i = w_j = e.thickness * 0.5;
    }
    for (int set = 0; set < 8; ++set) {
        const double tm = s.temperature_multipliers[set];
        // The assignment must come before the pressure is added. Only the eight nodal freedoms are
        // loaded, since the modes' thermal load is already condensed into them and pressure does
        // not act on the modes.
        for (int i = 0; i < 8; ++i) out.loads[f_at(i, set)] = thermal[i] * tm;
        const double p = s.pressures[set];
        out.loads[f_at(0, set)] += w_i * p * -db;
        out.loads[f_at(4, set)] += w_i * p * da;
        out.loads[f_at(1, set)] += w_j * p * -db;
        out.loads[f_at(5, set)] += w_j * p * da;
        for (int r = 0; r < rows; ++r) out.load_set_terms[t_at(r, set)] = out.thermal_stress[r] * tm;
    }
    return out;
}

FormedPlaneElement form_plane_element(const PlaneElementInput& in, const PlaneMaterial& m,
                                      const GlobalLoadMultipliers& loads) {
    QuadElement e{.triangle = in.triangle, .analysis = in.analysis, .formulation = in.formulation,
                  .thickness = in.thickness};
    for (int i = 0; i < 4; ++i) {
        // Global Y becomes axis 1, the radius of an axisymmetric element, and global Z becomes
        // axis 2; X is not used.
        e.a[i] = in.nodes[i][1];
        e.b[i] = in.nodes[i][2];
        if (in.analysis == PlaneAnalysis::axisymmetric) require(e.a[i] >= 0, plane_negative_radius);
    }
    const PlaneElementMatrices pm = plane_element_matrices(e, m, element_state(in, loads));

    FormedPlaneElement out;
    out.freedoms = 8;
    for (int j = 0; j < 8; ++j) {
        // Dropping rows and columns 8-11 is right both after condensation and for elements that
        // ignore the modes.
        for (int i = 0; i < 8; ++i) out.stiffness[k_at(i, j)] = pm.stiffness[k_at(i, j)];
        for (int r = 0; r < plane_max_stress_rows; ++r) out.recovery[s_at(r, j)] = pm.recovery[s_at(r, j)];
    }
    for (int set = 0; set < 8; ++set)
        for (int i = 0; i < 8; ++i) out.loads[f_at(i, set)] = pm.loads[f_at(i, set)];
    out.load_set_terms = pm.load_set_terms;

    for (int i = 0; i < 4; ++i) {
        const double v = pm.volume[i];
        const double mass = in.density * v;
        out.masses[i] = out.masses[i + 4] = mass;
        for (int set = 0; set < 8; ++set) {
            const double omega = loads.angular_velocity[set];
            // The rotation is about global Z: the force is omega^2 * mass * Y of the node itself
            // and acts along Y, so the Z freedoms get weight only.
            out.loads[f_at(i, set)] += in.weight * v * loads.acceleration[1][set] + omega * omega * mass * e.a[i];
            out.loads[f_at(i + 4, set)] += in.weight * v * loads.acceleration[2][set];
        }
        out.volume += v;
        out.mass += mass;
        out.weight += in.weight * v;
    }
    return out;
}

FormedPlaneElement form_membrane_element(const PlaneElementInput& in, const PlaneMaterial& m,
                                         const GlobalLoadMultipliers& loads) {
    const auto& p = in.nodes;
    const UnitDirection ij = unit_vector(p[0], p[1], plane_geometry_error);
    const UnitDirection il = unit_vector(p[0], p[3], plane_geometry_error);
    // I-J and I-L must not be collinear, or there is no plane to work in. Axis 1 runs along I-J
    // and axis 2 is perpendicular to it and to the normal.
    const Vec3 n = unit_normal(ij.direction, il.direction, plane_geometry_error).direction;
    const std::array<Vec3, 2> axes{ij.direction, unit_normal(n, ij.direction, plane_geometry_error).direction};
    const UnitDirection ik = unit_vector(p[0], p[2], plane_geometry_error);

    QuadElement e{.triangle = in.triangle, .analysis = PlaneAnalysis::plane_stress, .formulation = in.formulation,
                  .thickness = in.thickness};
    e.a = {0, ij.length, ik.length * dot_product3(ik.direction, axes[0]), il.length * dot_product3(il.direction, axes[0])};
    e.b = {0, 0, ik.length * dot_product3(ik.direction, axes[1]), il.length * dot_product3(il.direction, axes[1])};
    const PlaneElementMatrices pm = plane_element_matrices(e, m, element_state(in, loads));

    // Global translations of node i at positions 4 * direction + i; frame axis q of node i at 4 * q + i.
    FormedPlaneElement out;
    out.freedoms = 12;
    for (int di = 0; di < 3; ++di)
        for (int i = 0; i < 4; ++i) {
            const int gi = 4 * di + i;
            for (int dj = 0; dj < 3; ++dj)
                for (int j = 0; j < 4; ++j) {
                    double sum = 0;
                    // This is T^T K T written out: the 8 x 8 matrix of the frame is spread over
                    // three global directions by the direction cosines. The element has no
                    // stiffness along its normal unless the spring below is added.
                    for (int q = 0; q < 2; ++q)
                        for (int t = 0; t < 2; ++t)
                            sum += axes[q][di] * axes[t][dj] * pm.stiffness[k_at(4 * q + i, 4 * t + j)];
                    out.stiffness[k_at(gi, 4 * dj + j)] = sum;
                }
            for (int set = 0; set < 8; ++set)
                out.loads[f_at(gi, set)] =
                    axes[0][di] * pm.loads[f_at(i, set)] + axes[1][di] * pm.loads[f_at(4 + i, set)];
            for (int r = 0; r < plane_max_stress_rows; ++r)
                out.recovery[s_at(r, gi)] =
                    axes[0][di] * pm.recovery[s_at(r, i)] + axes[1][di] * pm.recovery[s_at(r, 4 + i)];
        }
    out.load_set_terms = pm.load_set_terms;

    // A triangle names K twice, so averaging four nodes would pull the centroid towards K.
    const int corners = in.triangle ? 3 : 4;
    double xc = 0, yc = 0;
    for (int i = 0; i < corners; ++i) {
        xc += p[i][0] / corners;
        yc += p[i][1] / corners;
    }
    for (int i = 0; i < 4; ++i) {
        const double v = pm.volume[i];
        const double mass = in.density * v;
        // Mass acts in all three directions, the normal one included, although the stiffness is
        // in-plane only.
        for (int d = 0; d < 3; ++d) out.masses[4 * d + i] = mass;
        for (int set = 0; set < 8; ++set) {
            for (int d = 0; d < 3; ++d) out.loads[f_at(4 * d + i, set)] += in.weight * v * loads.acceleration[d][set];
            // Each node is given the centroid's X and Y instead of its own, so the total force is
            // omega^2 times the element mass times the centroid's distance from the Z axis.
            const double spin = loads.angular_velocity[set] * loads.angular_velocity[set] * mass;
            out.loads[f_at(i, set)] += spin * xc;
            out.loads[f_at(4 + i, set)] += spin * yc;
        }
        out.volume += v;
        out.mass += mass;
        out.weight += in.weight * v;
    }
    // The spring uses the finished element volume, so it has to follow the loop above.
    if (in.normal_spring) add_normal_stiffness(out.stiffness, n, 1e-6 * m.e_t * out.volume);
    return out;
}

void add_normal_stiffness(std::span<double, 144> stiffness, const Vec3& n, double k) {
    // Only terms joining a node to itself are changed, so the nodes are not coupled. With n = (0,
    // 0, 1) k is added just at the positions (8 + i, 8 + i).
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) stiffness[k_at(4 * a + i, 4 * b + i)] += k * n[a] * n[b];
}

}  // namespace klt

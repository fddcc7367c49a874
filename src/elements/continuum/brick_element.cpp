// Eight-node bricks with three incompatible modes, and six-node wedges: the element routines.
#include "elements/continuum/brick_element.hpp"

#include "elements/continuum/material_table.hpp"
#include "job/solver_error.hpp"
#include "numeric/geometry.hpp"
#include "numeric/matrix.hpp"

#include <algorithm>
#include <cmath>

namespace klt {

namespace {

constexpr double smallest_det = 1.0e-30;
constexpr double degrees = 0.01745329252;
constexpr double wedge_factor = 0.16666666666667;

constexpr int corner_r[brick_nodes] = {1, 1, -1, -1, 1, 1, -1, -1};
constexpr int corner_s[brick_nodes] = {-1, 1, 1, -1, -1, 1, 1, -1};
constexpr int corner_t[brick_nodes] = {-1, -1, -1, -1, 1, 1, 1, 1};
constexpr int face_nodes[6][4] = {{1, 2, 6, 5}, {4, 3, 7, 8}, {2, 3, 7, 6}, {1, 4, 8, 5}, {6, 7, 8, 5}, {2, 3, 4, 1}};

// The strain row of displacement a differentiated along c (brick_strain_matrix): xx, yy, zz, xy, yz, xz.
constexpr int voigt[3][3] = {{0, 3, 5}, {3, 1, 4}, {5, 4, 2}};
// The rows a displacement along X, Y or Z enters, in order.
constexpr int strain_rows[3][3] = {{0, 3, 5}, {1, 3, 4}, {2, 4, 5}};

constexpr int next(int axis) { return (axis + 1) % 3; }  // r -> s -> t -> r

// The face's natural coordinate (0 r, 1 s, 2 t) and its value there.
int face_axis(int face) { return (face - 1) / 2; }
double face_side(int face) { return face % 2 == 1 ? 1.0 : -1.0; }

// Natural derivatives and J (and N when asked) at (r, s, t).
BrickPoint shape_and_jacobian(const BrickNodes& nodes, double r, double s, double t, int function_count) {
    BrickPoint p;
    for (int i = 0; i < brick_nodes; ++i) {
        const double fr = 1 + corner_r[i] * r, fs = 1 + corner_s[i] * s, ft = 1 + corner_t[i] * t;
        p.n[i] = fr * fs * ft / 8;
        p.natural[i] = {corner_r[i] * fs * ft / 8, corner_s[i] * fr * ft / 8, corner_t[i] * fr * fs / 8};
    }
    if (function_count == brick_functions) {
        p.natural[8] = {-r, 0, 0};
        p.natural[9] = {0, -s, 0};
        p.natural[10] = {0, 0, -t};
    }
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < brick_nodes; ++i) {
            p.j[a][0] += p.natural[i][a] * nodes.x[i];
            p.j[a][1] += p.natural[i][a] * nodes.y[i];
            p.j[a][2] += p.natural[i][a] * nodes.z[i];
        }
    return p;
}

// C(a, b) = cofactor (b, a) of J, so that C = det J * J^-1.
void adjugate(BrickPoint& p) {
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const int a1 = next(a), a2 = next(a1), b1 = next(b), b2 = next(b1);
            p.c[a][b] = p.j[b1][a1] * p.j[b2][a2] - p.j[b1][a2] * p.j[b2][a1];
        }
    p.det_j = p.j[0][0] * p.c[0][0] + p.j[0][1] * p.c[1][0] + p.j[0][2] * p.c[2][0];
}

// Gauss-Jordan inversion in place of the 3 x 3 normal compliance, without pivot search. A pivot
// is tested against the diagonal compliance of its row, so that the test does not depend on the
// units of E.
bool invert_compliance(std::array<std::array<double, 3>, 3>& s) {
    std::array<double, 3> scale{};
    for (int k = 0; k < 3; ++k) scale[k] = std::abs(s[k][k]);
    for (int k = 0; k < 3; ++k) {
        const double pivot = s[k][k];
        if (!(pivot > 1.0e-8 * scale[k])) return false;
        s[k][k] = 1.0;
        for (int j = 0; j < 3; ++j) s[k][j] /= pivot;
        for (int i = 0; i < 3; ++i) {
            if (i == k) continue;
            const double f = s[i][k];
            s[i][k] = 0.0;
            for (int j = 0; j < 3; ++j) s[i][j] -= f * s[k][j];
        }
    }
    return true;
}

// Rows of the global-to-material rotation.
std::array<Vec3, 3> material_axes(const SolidMaterialCard& card, double xc, double yc) {
    if (card.axes < 0) {
        const double radius = std::sqrt(xc * xc + yc * yc);
        if (!(radius > 0.0)) report_solver_error(solid_material_axes);
        const double ux = xc / radius, uy = yc / radius;
        const double cb = std::cos(card.beta * degrees), sb = std::sin(card.beta * degrees);
        const Vec3 axis1{ux * cb, uy * cb, sb};
        const Vec3 axis3{uy, -ux, 0.0};
        return {axis1, cross_product(axis3, axis1), axis3};
    }
    const auto& [p1, p2, p3] = card.axis_nodes;
    const Vec3 a{p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    const Vec3 b{p1[0] - p3[0], p1[1] - p3[1], p1[2] - p3[2]};
    const Vec3 c = cross_product(a, b);
    const double la = vector_length(a), lb = vector_length(b), lc = vector_length(c);
    if (!(la > 0.0) || !(lb > 0.0) || !(lc > 0.0)) report_solver_error(solid_material_axes);
    const Vec3 axis1{a[0] / la, a[1] / la, a[2] / la};
    const Vec3 axis3{c[0] / lc, c[1] / lc, c[2] / lc};
    return {axis1, cross_product(axis3, axis1), axis3};
}

// The engineering strain transformation from global to material axes (6 x 6, column-major).
std::array<double, 36> strain_rotation(const std::array<Vec3, 3>& r) {
    constexpr int shear[3][2] = {{0, 1}, {1, 2}, {0, 2}};  // xy, yz, xz and (1,2), (2,3), (1,3)
    std::array<double, 36> t6{};
    const auto at = [&t6](int row, int col) -> double& { return t6[row + 6 * col]; };
    for (int k = 0; k < 3; ++k) {
        for (int p = 0; p < 3; ++p) at(k, p) = r[k][p] * r[k][p];
        for (int q = 0; q < 3; ++q) at(k, 3 + q) = r[k][shear[q][0]] * r[k][shear[q][1]];
    }
    for (int m = 0; m < 3; ++m) {
        const int k = shear[m][0], l = shear[m][1];
        for (int p = 0; p < 3; ++p) at(3 + m, p) = 2 * r[k][p] * r[l][p];
        for (int q = 0; q < 3; ++q) {
            const int p1 = shear[q][0], p2 = shear[q][1];
            at(3 + m, 3 + q) = r[k][p1] * r[l][p2] + r[k][p2] * r[l][p1];
        }
    }
    return t6;
}

}  // namespace

GaussRule gauss_rule(int order) {
    switch (order) {
    case 1: return {{0.0}, {2.0}, 1};
    case 2: return {{-0.5773502691896, 0.5773502691896}, {1.0, 1.0}, 2};
    case 3: return {{-0.7745966692415, 0.0, 0.7745966692415}, {0.5555555555556, 0.8888888888889, 0.5555555555556}, 3};
    default:
        return {{-0.8611363115941, -0.3399810435849, 0.3399810435849, 0.8611363115941},
                {0.3478548451375, 0.6521451548625, 0.6521451548625, 0.3478548451375},
                4};
    }
}

double BrickPoint::along(const std::array<double, brick_nodes>& nodal) const {
    double sum = 0.0;
    for (int i = 0; i < brick_nodes; ++i) sum += n[i] * nodal[i];
    return sum;
}

BrickPoint brick_shape_functions(const BrickNodes& nodes, double r, double s, double t, int function_count) {
    BrickPoint p = shape_and_jacobian(nodes, r, s, t, function_count);
    adjugate(p);
    // The determinant must be positive: a brick numbered the other way round would have a
    // negative-definite stiffness, volume and mass.
    if (!(p.det_j >= smallest_det)) report_solver_error(solid_geometry);
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < function_count; ++i)
            p.global[a][i] =
                (p.c[a][0] * p.natural[i][0] + p.c[a][1] * p.natural[i][1] + p.c[a][2] * p.natural[i][2]) / p.det_j;
    return p;
}

BrickPoint brick_shape_and_jacobian(const BrickNodes& nodes, double r, double s, double t) {
    return shape_and_jacobian(nodes, r, s, t, brick_nodes);
}

BrickStrainMatrix brick_strain_matrix(const BrickPoint& point) {
    BrickStrainMatrix b{};
    const auto at = [&b](int row, int col) -> double& { return b[row + solid_rows_per_point * col]; };
    for (int i = 0; i < brick_functions; ++i) {
        const double gx = point.global[0][i], gy = point.global[1][i], gz = point.global[2][i];
        const int x = 3 * i, y = x + 1, z = x + 2;
        at(0, x) = gx, at(3, x) = gy, at(5, x) = gz;
        at(1, y) = gy, at(3, y) = gx, at(4, y) = gz;
        at(2, z) = gz, at(4, z) = gy, at(5, z) = gx;
    }
    return b;
}

SolidMaterial solid_material_matrix(const SolidMaterialCard& card, double te, double xc, double yc) {
    const MaterialConstants k = interpolate_material(card.rows, 12, te, solid_material);
    const auto [e1, e2, e3, nu12, nu13, nu23, g12, g13, g23, a1, a2, a3] =
        std::array<double, 12>{k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11]};
    SolidMaterial m;
    auto d = [&m](int i, int j) -> double& { return m.d[i + 6 * j]; };
    m.alpha = {a1, a2, a3, 0, 0, 0};
    d(3, 3) = g12, d(4, 4) = g23, d(5, 5) = g13;
    if (!(e1 > 1.0e-8) || !(e2 > 1.0e-8) || !(e3 > 1.0e-8)) report_solver_error(solid_material);

    constexpr double same = 1.0e-5;
    m.isotropic = std::abs(e1 - e2) <= same && std::abs(e1 - e3) <= same && std::abs(nu12 - nu13) <= same &&
                  std::abs(nu12 - nu23) <= same && std::abs(g12 - g13) <= same && std::abs(g12 - g23) <= same;
    if (m.isotropic) {
        // Lame form; nu must keep 1 - 2 nu and 1 + nu positive, or D is not positive definite.
        const double e = 1 - 2 * nu12;
        if (!(e > same) || !(1 + nu12 > same)) report_solver_error(solid_material);
        const double c = e1 / ((1 + nu12) * e);
        const double lambda = nu12 * c;
        const double d11 = c - lambda;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) d(i, j) = i == j ? d11 : lambda;
        m.d_alpha = {d11 * a1 + lambda * (a2 + a3), d11 * a2 + lambda * (a3 + a1), d11 * a3 + lambda * (a1 + a2), 0, 0, 0};
        return m;
    }

    std::array<std::array<double, 3>, 3> s{{{1 / e1, -nu12 / e2, -nu13 / e3},
                                             {-nu12 / e2, 1 / e2, -nu23 / e3},
                                             {-nu13 / e3, -nu23 / e3, 1 / e3}}};
    if (!invert_compliance(s)) report_solver_error(solid_material);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d(i, j) = s[i][j];

    if (card.axes != 0) {
        const auto t6 = strain_rotation(material_axes(card, xc, yc));
        std::array<double, 36> dt{}, t6t{}, rotated{};
        mat_mult(m.d, t6, dt, 6, 6, 6);     // D T6
        mat_transpose(t6, t6t, 6, 6);
        mat_mult_upper(t6t, dt, rotated, 6, 6);  // T6' D T6, upper triangle
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i <= j; ++i) m.d[i + 6 * j] = m.d[j + 6 * i] = rotated[i + 6 * j];
        std::array<double, 6> alpha{};
        for (int j = 0; j < 6; ++j) {
            for (int q = 0; q < 3; ++q) alpha[j] += m.alpha[q] * t6[q + 6 * j];
            if (j >= 3) alpha[j] *= 2;
        }
        m.alpha = alpha;
    }
    mat_mult(m.d, m.alpha, m.d_alpha, 6, 6, 1);
    return m;
}

std::array<double, 4> brick_temperature_fit(const BrickNodes& nodes) {
    const GaussRule g = gauss_rule(2);
    std::array<double, 16> m{};
    std::array<double, 4> q{};
    for (int i = 0; i < g.order; ++i)
        for (int j = 0; j < g.order; ++j)
            for (int k = 0; k < g.order; ++k) {
                const BrickPoint p = brick_shape_functions(nodes, g.points[i], g.points[j], g.points[k], brick_nodes);
                const double w = g.weights[i] * g.weights[j] * g.weights[k] * p.det_j;
                const std::array<double, 4> v{1.0, p.along(nodes.x), p.along(nodes.y), p.along(nodes.z)};
                const double temperature = p.along(nodes.t);
                for (int b = 0; b < 4; ++b) {
                    for (int a = 0; a < 4; ++a) m[a + 4 * b] += w * v[a] * v[b];
                    q[b] += w * temperature * v[b];
                }
            }
    if (invert_matrix(m, 4, 4) != 0) report_solver_error(solid_geometry);
    std::array<double, 4> coefficients{};
    mat_mult(m, q, coefficients, 4, 4, 1);
    return coefficients;
}

void face_pressure_loads(const BrickNodes& nodes, const FacePressure& load, bool wedge,
                         std::span<double, brick_freedoms> forces) {
    if (wedge && load.face == 2) return;  // the collapsed face of a wedge
    const int d = face_axis(load.face), first = next(d), second = next(first);
    const GaussRule g = gauss_rule(4);
    const double sign = load.face % 2 == 1 ? -1.0 : 1.0;
    for (int i = 0; i < g.order; ++i)
        for (int j = 0; j < g.order; ++j) {
            std::array<double, 3> xi{};
            xi[d] = face_side(load.face);
            xi[first] = g.points[i];
            xi[second] = g.points[j];
            const BrickPoint p = brick_shape_and_jacobian(nodes, xi[0], xi[1], xi[2]);
            const Vec3 a{p.j[first][0], p.j[first][1], p.j[first][2]};
            const Vec3 b{p.j[second][0], p.j[second][1], p.j[second][2]};
            const UnitDirection n = unit_normal(a, b, solid_geometry);
            const double ab = dot_product3(a, b);
            const double radicand = dot_product3(a, a) * dot_product3(b, b) - ab * ab;
            if (!(radicand >= 0.0)) report_solver_error(solid_geometry);
            double pressure = load.value;
            if (load.type == 2) pressure = std::max(0.0, load.free_z - p.along(nodes.z)) * load.value;
            const double f = sign * pressure * g.weights[i] * g.weights[j] * std::sqrt(radicand);
            for (int node : face_nodes[load.face - 1]) {
                const int m = node - 1;
                for (int c = 0; c < 3; ++c) forces[3 * m + c] += n.direction[c] * f * p.n[m];
            }
        }
}

std::array<double, 36> face_stress_rotation(const BrickPoint& point, int face) {
    const int d = face_axis(face), j = next(d);
    const Vec3 normal{point.c[0][d], point.c[1][d], point.c[2][d]};
    const Vec3 tangent{point.j[j][0], point.j[j][1], point.j[j][2]};
    const Vec3 e3 = unit_vector({0, 0, 0}, normal, solid_geometry).direction;
    const Vec3 e1 = unit_vector({0, 0, 0}, tangent, solid_geometry).direction;
    const std::array<Vec3, 3> e{e1, cross_product(e3, e1), e3};
    std::array<double, 36> q{};
    const auto at = [&q](int row, int col) -> double& { return q[row + 6 * col]; };
    for (int i = 0; i < 3; ++i) {
        const auto [l, m, n] = e[i];
        at(i, 0) = l * l, at(i, 1) = m * m, at(i, 2) = n * n;
        at(i, 3) = 2 * l * m, at(i, 4) = 2 * m * n, at(i, 5) = 2 * l * n;
    }
    constexpr int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (int row = 0; row < 3; ++row) {
        const auto [li, mi, ni] = e[pairs[row][0]];
        const auto [lk, mk, nk] = e[pairs[row][1]];
        at(3 + row, 0) = li * lk, at(3 + row, 1) = mi * mk, at(3 + row, 2) = ni * nk;
        at(3 + row, 3) = li * mk + mi * lk, at(3 + row, 4) = mi * nk + ni * mk, at(3 + row, 5) = li * nk + ni * lk;
    }
    return q;
}

std::array<double, 3> solid_centroid(const BrickNodes& nodes, bool wedge) {
    std::array<double, 3> sum{};
    for (int i = 0; i < brick_nodes; ++i) {
        if (wedge && (i == 3 || i == 7)) continue;
        sum[0] += nodes.t[i];
        sum[1] += nodes.x[i];
        sum[2] += nodes.y[i];
    }
    const double factor = wedge ? wedge_factor : 0.125;
    return {factor * sum[0], factor * sum[1], factor * sum[2]};
}

SolidMatrices solid_element(const SolidElement& element, const SolidMaterial& material, const SolidLoads& loads) {
    const BrickNodes& nodes = element.nodes;
    const int functions = element.wedge ? brick_nodes : brick_functions;
    const int columns = 3 * functions;
    constexpr int ld = brick_all_freedoms;
    const auto [te, xc, yc] = solid_centroid(nodes, element.wedge);

    SolidMatrices out;
    out.temperature = te;
    out.rows = element.face != 0 ? 12 : 6;
    const std::array<double, 4> field = loads.thermal ? brick_temperature_fit(nodes) : std::array<double, 4>{};
    const auto delta_t = [&](const BrickPoint& p) {
        return field[0] + field[1] * p.along(nodes.x) + field[2] * p.along(nodes.y) + field[3] * p.along(nodes.z) -
               element.tref;
    };

    // The stiffness block of functions i and j is B_i' D B_j summed over the points. With
    // H_ij(c, d) = sum of w dN_i/dx_c dN_j/dx_d, block entry (a, b) is the sum over c, d of
    // D(V(a, c), V(b, d)) H_ij(c, d): the points cost 9 products a pair of functions, D enters once.
    std::array<std::array<std::array<double, 3>, brick_functions>, 8> g{};   // dN/dx per point
    std::array<std::array<std::array<double, 3>, brick_functions>, 8> wg{};  // the same times w
    std::array<double, ld> thermal{};
    std::array<double, brick_nodes> volume{};
    const GaussRule rule = gauss_rule(2);
    for (int a = 0, point = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c, ++point) {
                const BrickPoint p =
                    brick_shape_functions(nodes, rule.points[a], rule.points[b], rule.points[c], functions);
                const double w = rule.weights[a] * rule.weights[b] * rule.weights[c] * p.det_j;
                for (int i = 0; i < functions; ++i)
                    for (int x = 0; x < 3; ++x) {
                        g[point][i][x] = p.global[x][i];
                        wg[point][i][x] = w * p.global[x][i];
                    }
                for (int i = 0; i < brick_nodes; ++i) volume[i] += p.n[i] * w;
                if (loads.thermal) {
                    // B' (w dT D alpha): column (i, x) takes dN_i/dx_c times D alpha at V(x, c).
                    const double dt = delta_t(p);
                    for (int i = 0; i < functions; ++i)
                        for (int x = 0; x < 3; ++x) {
                            double sum = 0.0;
                            for (int y = 0; y < 3; ++y) sum += wg[point][i][y] * material.d_alpha[voigt[x][y]];
                            thermal[3 * i + x] += sum * dt;
                        }
                }
            }

    // Full stiffness, upper triangle; leading dimension 34, the 33 rows and one of padding, so
    // that whole columns go in pairs.
    constexpr int kd = ld + 1;
    std::array<double, kd * ld> k{};
    std::array<double, 81> e{};  // D(V(a, c), V(b, d)) at (3a + c) + 9 (3b + d); an isotropic D needs none
    if (!material.isotropic)
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c)
                for (int b = 0; b < 3; ++b)
                    for (int d = 0; d < 3; ++d)
                        e[3 * a + c + 9 * (3 * b + d)] = material.d[voigt[a][c] + 6 * voigt[b][d]];
    const double d11 = material.d[0], d12 = material.d[6], d44 = material.d[21];
    for (int j = 0; j < functions; ++j)
        for (int i = 0; i <= j; ++i) {
            // H_ij(c, d) at 3c + d, in nine running sums the compiler keeps in registers.
            double h0 = 0, h1 = 0, h2 = 0, h3 = 0, h4 = 0, h5 = 0, h6 = 0, h7 = 0, h8 = 0;
            for (int point = 0; point < 8; ++point) {
                const auto [u0, u1, u2] = wg[point][i];
                const auto [v0, v1, v2] = g[point][j];
                h0 += u0 * v0, h1 += u0 * v1, h2 += u0 * v2;
                h3 += u1 * v0, h4 += u1 * v1, h5 += u1 * v2;
                h6 += u2 * v0, h7 += u2 * v1, h8 += u2 * v2;
            }
            const std::array<double, 9> h{h0, h1, h2, h3, h4, h5, h6, h7, h8};
            // Block (a, b) lands at k(3i + a, 3j + b); a diagonal block is written whole, its lower
            // half is never read.
            double* const block = &k[3 * i + kd * 3 * j];
            const auto at = [block](int a, int b) -> double& { return block[a + kd * b]; };
            if (material.isotropic) {
                // D has D11 on the normal diagonal, D12 off it and D44 on the shears only.
                const double trace = h[0] + h[4] + h[8];
                for (int a = 0; a < 3; ++a) at(a, a) = d11 * h[4 * a] + d44 * (trace - h[4 * a]);
                at(0, 1) = d12 * h[1] + d44 * h[3], at(1, 0) = d12 * h[3] + d44 * h[1];
                at(0, 2) = d12 * h[2] + d44 * h[6], at(2, 0) = d12 * h[6] + d44 * h[2];
                at(1, 2) = d12 * h[5] + d44 * h[7], at(2, 1) = d12 * h[7] + d44 * h[5];
            } else {
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) {
                        double sum = 0.0;
                        for (int c = 0; c < 3; ++c)
                            for (int d = 0; d < 3; ++d) sum += e[3 * a + c + 9 * (3 * b + d)] * h[3 * c + d];
                        at(a, b) = sum;
                    }
            }
        }

    // Stress points: the centre and the centre of the stress face. S = D B; thermal terms -dT D alpha.
    const int rows = out.rows;
    std::array<double, 12 * ld> s{};   // rows x 33, leading dimension 12
    std::array<double, 12> terms{};
    std::optional<BrickPoint> face_point;
    for (int point = 0; point < rows / 6; ++point) {
        std::array<double, 3> xi{};
        if (point == 1) xi[face_axis(element.face)] = face_side(element.face);
        const BrickPoint p = brick_shape_functions(nodes, xi[0], xi[1], xi[2], functions);
        const BrickStrainMatrix bm = brick_strain_matrix(p);
        // Each column of B has three entries, in the rows of its direction.
        for (int j = 0; j < columns; ++j) {
            const int* b = strain_rows[j % 3];
            const double b0 = bm[b[0] + 6 * j], b1 = bm[b[1] + 6 * j], b2 = bm[b[2] + 6 * j];
            for (int r = 0; r < 6; ++r)
                s[6 * point + r + 12 * j] =
                    material.d[r + 6 * b[0]] * b0 + material.d[r + 6 * b[1]] * b1 + material.d[r + 6 * b[2]] * b2;
        }
        if (loads.thermal)
            for (int r = 0; r < 6; ++r) terms[6 * point + r] = -delta_t(p) * material.d_alpha[r];
        if (point == 1) face_point = p;
    }

    // Static condensation of the modes, last first. The thermal stress terms take each mode's
    // thermal share, as the condensed displacement of the mode carries it. The modes' strains
    // vanish at the centre, so only the face point's rows of S take part.
    if (!element.wedge) {
        // The modes among themselves first, keeping each mode's column, factors and face rows as
        // they stand when it goes; the 24 node columns then take the nine updates in the same
        // order. Columns are updated in whole pairs of rows: the rows below the diagonal are never
        // read.
        constexpr int modes = ld - brick_freedoms;
        std::array<std::array<double, brick_freedoms>, modes> column{}, factor{};
        std::array<std::array<double, 6>, modes> face_rows{};
        std::array<double, kd> eliminated{};
        for (int m = ld - 1; m >= brick_freedoms; --m) {
            const int q = m - brick_freedoms;
            const double kmm = k[m + kd * m];
            if (!(std::abs(kmm) >= smallest_det)) report_solver_error(solid_geometry);
            std::copy_n(&k[kd * m], kd, eliminated.begin());
            std::copy_n(&s[6 + 12 * m], 6, face_rows[q].begin());
            for (int r = 6; r < rows; ++r) terms[r] += thermal[m] / kmm * s[r + 12 * m];
            for (int i = 0; i < brick_freedoms; ++i) {
                column[q][i] = eliminated[i];
                factor[q][i] = eliminated[i] / kmm;
            }
            for (int i = brick_freedoms; i < m; ++i) {
                const double f = eliminated[i] / kmm;
                thermal[i] -= f * thermal[m];
                for (int j = 0; j < kd; ++j) k[j + kd * i] -= f * eliminated[j];
                for (int r = 0; r < 6; ++r) s[6 + r + 12 * i] -= f * face_rows[q][r];
            }
        }
        for (int i = 0; i < brick_freedoms; ++i) {
            double* const ki = &k[kd * i];
            for (int q = modes - 1; q >= 0; --q) {
                const double f = factor[q][i];
                const auto& c = column[q];
                thermal[i] -= f * thermal[brick_freedoms + q];
                for (int j = 0; j <= i; j += 2) {
                    ki[j] -= f * c[j];
                    ki[j + 1] -= f * c[j + 1];
                }
            }
        }
        if (rows == 12)
            for (int i = 0; i < brick_freedoms; ++i)
                for (int q = modes - 1; q >= 0; --q)
                    for (int r = 0; r < 6; ++r) s[6 + r + 12 * i] -= factor[q][i] * face_rows[q][r];
    }

    for (int j = 0; j < brick_freedoms; ++j)
        for (int i = 0; i <= j; ++i) out.stiffness[i + j * (j + 1) / 2] = k[i + kd * j];
    for (int j = 0; j < brick_freedoms; ++j)
        for (int r = 0; r < rows; ++r) out.recovery[r + rows * j] = s[r + 12 * j];
    for (int set = 0; set < 8; ++set)
        for (int r = 0; r < rows; ++r) out.load_set_terms[r + rows * set] = terms[r] * loads.temperature[set];

    if (face_point) {
        const auto q = face_stress_rotation(*face_point, element.face);
        const auto rotate = [&q](std::span<double> values, int ld_rows, int count) {
            for (int col = 0; col < count; ++col) {
                std::array<double, 6> v{};
                for (int i = 0; i < 6; ++i)
                    for (int c = 0; c < 6; ++c) v[i] += q[i + 6 * c] * values[6 + c + ld_rows * col];
                for (int i = 0; i < 6; ++i) values[6 + i + ld_rows * col] = v[i];
            }
        };
        rotate(out.recovery, rows, brick_freedoms);
        if (loads.thermal) rotate(out.load_set_terms, rows, 8);  // else all zero
    }

    for (int set = 0; set < 8; ++set) {
        auto& f = out.loads[set];
        if (loads.pressure[set]) face_pressure_loads(nodes, *loads.pressure[set], element.wedge, f);
        const double omega2 = loads.angular_velocity[set] * loads.angular_velocity[set];
        for (int i = 0; i < brick_nodes; ++i) {
            const double v = volume[i];
            f[3 * i] += element.density * v * xc * omega2 + element.weight * v * loads.acceleration[0][set];
            f[3 * i + 1] += element.density * v * yc * omega2 + element.weight * v * loads.acceleration[1][set];
            f[3 * i + 2] += element.weight * v * loads.acceleration[2][set];
        }
        if (loads.thermal)
            for (int j = 0; j < brick_freedoms; ++j) f[j] += thermal[j] * loads.temperature[set];
    }
    for (int i = 0; i < brick_nodes; ++i) {
        const double m = element.density * volume[i];
        out.masses[3 * i] = out.masses[3 * i + 1] = out.masses[3 * i + 2] = m;
        out.volume += volume[i];
    }
    out.weight = element.weight * out.volume;
    out.mass = element.density * out.volume;
    return out;
}

}  // namespace klt

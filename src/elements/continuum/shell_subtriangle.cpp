// One flat sub-triangle of a shell element in its own axes: constant-strain membrane with two
// hierarchical edge modes, and a reduced Hsieh-Clough-Tocher plate-bending macro-triangle.
#include "elements/continuum/shell_subtriangle.hpp"

#include <cmath>

#include "elements/continuum/shell_errors.hpp"
#include "job/solver_error.hpp"

namespace klt {
namespace {


using Vec2 = std::array<double, 2>;
using Triple = std::array<double, 3>;

double dot(const Vec2& a, const Vec2& b) { return a[0] * b[0] + a[1] * b[1]; }
Vec2 minus(const Vec2& a, const Vec2& b) { return {a[0] - b[0], a[1] - b[1]}; }

double mean(const Triple& t) { return (t[0] + t[1] + t[2]) / 3.0; }

void check_area(const SubTriangleShape& s) {
    if (s.two_area == 0.0) report_solver_error(shell_geometry_error);
}

// int t L_a L_b dA for t linear between its vertex values (exact).
std::array<double, 9> weighted_products(const SubTriangleShape& s, const Triple& t) {
    const double area = s.two_area / 2.0;
    const double tm = mean(t);
    std::array<double, 9> m{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const int c = 3 - a - b;  // the third vertex when a != b
            m[a + 3 * b] = a == b ? area * (tm / 10.0 + t[a] / 15.0) : area * (tm / 10.0 - t[c] / 60.0);
        }
    return m;
}

// Strain of one membrane freedom as a linear function of the area coordinates:
// e(r) = sum_a coef[r + 3 a] L_a, r over (x, y, xy).
using LinearStrain = std::array<double, 9>;

// The strains of the membrane freedoms in local order (ux1, uy1, ..., ux5, uy5).
std::array<LinearStrain, 10> membrane_strains(const SubTriangleShape& s, int edge_modes) {
    std::array<LinearStrain, 10> e{};
    const double inv = 1.0 / s.two_area;
    for (int v = 0; v < 3; ++v) {
        const double bx = s.b[v] * inv;
        const double cy = s.c[v] * inv;
        for (int a = 0; a < 3; ++a) {
            e[2 * v][0 + 3 * a] = bx;  // ux: (L,x, 0, L,y)
            e[2 * v][2 + 3 * a] = cy;
            e[2 * v + 1][1 + 3 * a] = cy;  // uy: (0, L,y, L,x)
            e[2 * v + 1][2 + 3 * a] = bx;
        }
    }
    if (edge_modes != 2) return e;
    // grad(4 L_i L_j) = 4 (L_j grad L_i + L_i grad L_j): edge 2-3 for mode 4, edge 3-1 for mode 5.
    constexpr int ends[2][2] = {{1, 2}, {2, 0}};
    for (int mode = 0; mode < 2; ++mode) {
        LinearStrain& ex = e[6 + 2 * mode];
        LinearStrain& ey = e[7 + 2 * mode];
        const int i = ends[mode][0];
        const int j = ends[mode][1];
        for (auto [coef, grad] : {std::pair{j, i}, std::pair{i, j}}) {
            const double gx = 4.0 * s.b[grad] * inv;
            const double gy = 4.0 * s.c[grad] * inv;
            ex[0 + 3 * coef] = gx;
            ex[2 + 3 * coef] = gy;
            ey[1 + 3 * coef] = gy;
            ey[2 + 3 * coef] = gx;
        }
    }
    return e;
}

// ---- Bending: the macro-triangle split at its centroid into three cubic pieces in
// Bernstein-Bezier form. Piece p has vertices (V_p, V_p+1, O) and outer edge p (1-2, 2-3, 3-1).

// Ordinate index of b_ijk (powers of the piece's vertices A, B, O), i + j + k = 3.
constexpr int ordinate(int i, int j) {
    // Ordered (300, 210, 201, 120, 111, 102, 030, 021, 012, 003).
    constexpr int table[4][4] = {{9, 8, 7, 6}, {5, 4, 3, -1}, {2, 1, -1, -1}, {0, -1, -1, -1}};
    return table[i][j];
}

struct Piece {
    std::array<Vec2, 3> grad;  // gradients of the piece's barycentric coordinates
    Triple delta;              // barycentric components of the outer edge's left unit normal
    double area = 0.0;
    // Second derivatives of the cubic from its ordinates: w,xx = sum hxx(i, j) b(e_alpha + e_i + e_j),
    // likewise w,yy and 2 w,xy (symmetric in i, j since b is).
    std::array<double, 9> hxx{}, hyy{}, hxy{};
};

struct Macro {
    std::array<Vec2, 3> v;  // vertices, vertex 3 at the origin
    Vec2 o;                 // centroid
    std::array<Piece, 3> pieces;
};

Macro macro_triangle(const SubTriangleShape& s) {
    Macro m;
    m.v = {Vec2{s.c[1], -s.b[1]}, Vec2{-s.c[0], s.b[0]}, Vec2{0.0, 0.0}};
    m.o = {(m.v[0][0] + m.v[1][0]) / 3.0, (m.v[0][1] + m.v[1][1]) / 3.0};
    for (int p = 0; p < 3; ++p) {
        const std::array<Vec2, 3> q = {m.v[p], m.v[(p + 1) % 3], m.o};
        Piece& piece = m.pieces[p];
        const double two_area = (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[2][0] - q[0][0]) * (q[1][1] - q[0][1]);
        piece.area = two_area / 2.0;
        for (int i = 0; i < 3; ++i) {
            const Vec2& qj = q[(i + 1) % 3];
            const Vec2& qk = q[(i + 2) % 3];
            piece.grad[i] = {(qj[1] - qk[1]) / two_area, (qk[0] - qj[0]) / two_area};
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const Vec2& gi = piece.grad[i];
                const Vec2& gj = piece.grad[j];
                piece.hxx[i + 3 * j] = 6.0 * gi[0] * gj[0];
                piece.hyy[i + 3 * j] = 6.0 * gi[1] * gj[1];
                piece.hxy[i + 3 * j] = 6.0 * (gi[0] * gj[1] + gi[1] * gj[0]);
            }
        const Vec2 edge = minus(q[1], q[0]);
        const double length = std::sqrt(dot(edge, edge));
        const Vec2 nu{-edge[1] / length, edge[0] / length};
        for (int i = 0; i < 3; ++i) piece.delta[i] = dot(piece.grad[i], nu);
    }
    return m;
}

using Ordinates = std::array<std::array<double, 10>, 3>;  // per piece

// The C1 piecewise cubic of one freedom vector u (w, theta1, theta2 per vertex, then the edge
// excesses of edges 2-3 and 3-1 when edge_modes is 2).
Ordinates hct_ordinates(const Macro& m, const double* u, int edge_modes) {
    Triple w;
    std::array<Vec2, 3> g;
    for (int v = 0; v < 3; ++v) {
        w[v] = u[3 * v];
        g[v] = {-u[3 * v + 2], u[3 * v + 1]};
    }
    const Triple excess{0.0, edge_modes == 2 ? u[9] : 0.0, edge_modes == 2 ? u[10] : 0.0};
    Ordinates b{};
    Triple interior{};
    for (int p = 0; p < 3; ++p) {
        const int a = p;
        const int c = (p + 1) % 3;
        auto& o = b[p];
        // The tangent planes at the vertices fix the ordinates next to them.
        o[ordinate(3, 0)] = w[a];
        o[ordinate(0, 3)] = w[c];
        o[ordinate(2, 1)] = w[a] + dot(g[a], minus(m.v[c], m.v[a])) / 3.0;
        o[ordinate(1, 2)] = w[c] + dot(g[c], minus(m.v[a], m.v[c])) / 3.0;
        o[ordinate(2, 0)] = w[a] + dot(g[a], minus(m.o, m.v[a])) / 3.0;
        o[ordinate(0, 2)] = w[c] + dot(g[c], minus(m.o, m.v[c])) / 3.0;
        // Normal slope along the outer edge: quadratic with Bernstein coefficients (c20, c11, c02)
        // times 3; its mid-point exceeds the mean of its ends by 3 (c11 - (c20 + c02) / 2) / 2.
        const Triple& d = m.pieces[p].delta;
        const double c20 = d[0] * o[ordinate(3, 0)] + d[1] * o[ordinate(2, 1)] + d[2] * o[ordinate(2, 0)];
        const double c02 = d[0] * o[ordinate(1, 2)] + d[1] * o[ordinate(0, 3)] + d[2] * o[ordinate(0, 2)];
        const double c11 = (c20 + c02) / 2.0 + 2.0 * excess[p] / 3.0;
        interior[p] = (c11 - d[0] * o[ordinate(2, 1)] - d[1] * o[ordinate(1, 2)]) / d[2];
        o[ordinate(1, 1)] = interior[p];
    }
    // C1 across the inner edge V_v-O (O the centroid) and at O.
    Triple ring{};
    for (int v = 0; v < 3; ++v)
        ring[v] = (interior[v] + interior[(v + 2) % 3] + b[v][ordinate(2, 0)]) / 3.0;
    const double centre = mean(ring);
    for (int p = 0; p < 3; ++p) {
        b[p][ordinate(1, 0)] = ring[p];
        b[p][ordinate(0, 1)] = ring[(p + 1) % 3];
        b[p][ordinate(0, 0)] = centre;
    }
    return b;
}

// Ordinate index of e_alpha + e_i + e_j.
constexpr std::array<std::array<int, 9>, 3> second_ordinates = [] {
    std::array<std::array<int, 9>, 3> t{};
    for (int alpha = 0; alpha < 3; ++alpha)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                std::array<int, 3> e{0, 0, 0};
                e[alpha] += 1;
                e[i] += 1;
                e[j] += 1;
                t[alpha][i + 3 * j] = ordinate(e[0], e[1]);
            }
    return t;
}();

// (w,xx, w,yy, 2 w,xy) of a cubic piece at its vertex alpha (0 A, 1 B, 2 O).
Triple piece_curvature(const std::array<double, 10>& o, const Piece& piece, int alpha) {
    const auto& at = second_ordinates[alpha];
    double xx = 0.0, yy = 0.0, xy = 0.0;
    for (int k = 0; k < 9; ++k) {
        const double b = o[at[k]];
        xx += piece.hxx[k] * b;
        yy += piece.hyy[k] * b;
        xy += piece.hxy[k] * b;
    }
    return {xx, yy, xy};
}

// Curvatures of every freedom at the vertices of every piece: kappa[p][alpha][freedom].
struct Curvatures {
    int size = 0;
    std::array<std::array<std::array<Triple, 11>, 3>, 3> k{};
};

Curvatures hct_curvatures(const Macro& m, int edge_modes) {
    Curvatures c;
    c.size = 9 + edge_modes;
    for (int q = 0; q < c.size; ++q) {
        std::array<double, 11> u{};
        u[q] = 1.0;
        const Ordinates b = hct_ordinates(m, u.data(), edge_modes);
        for (int p = 0; p < 3; ++p)
            for (int alpha = 0; alpha < 3; ++alpha) c.k[p][alpha][q] = piece_curvature(b[p], m.pieces[p], alpha);
    }
    return c;
}

void check_edges(const SubTriangleShape& s) {
    for (int k = 0; k < 3; ++k)
        if (!(s.b[k] * s.b[k] + s.c[k] * s.c[k] > 0.0)) report_solver_error(shell_geometry_error);
}

Triple times_d(const ShellMaterial& d, const Triple& k) {
    return {d(0, 0) * k[0] + d(0, 1) * k[1] + d(0, 2) * k[2], d(1, 0) * k[0] + d(1, 1) * k[1] + d(1, 2) * k[2],
            d(2, 0) * k[0] + d(2, 1) * k[1] + d(2, 2) * k[2]};
}

double dot3(const Triple& a, const Triple& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

constexpr int piece_midpoints[3][2] = {{0, 1}, {1, 2}, {2, 0}};

}  // namespace

SubTriangleShape subtriangle_shape(const std::array<double, 3>& x, const std::array<double, 3>& y) {
    SubTriangleShape s;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        s.b[i] = y[j] - y[k];
        s.c[i] = x[k] - x[j];
    }
    s.two_area = s.c[2] * s.b[1] - s.c[1] * s.b[2];
    return s;
}

SubTriangleMatrix shell_membrane_stiffness(const SubTriangleShape& s, const Triple& t, const ShellMaterial& d,
                                           int edge_modes) {
    const int m = edge_modes == 2 ? 2 : 0;
    SubTriangleMatrix k;
    k.size = 6 + 2 * m;
    const double tm = mean(t);
    if (!(tm > 0.0)) return k;
    check_area(s);

    const double f = tm / (2.0 * s.two_area);
    const auto& b = s.b;
    const auto& c = s.c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            k(2 * i, 2 * j) = f * (d(0, 0) * b[i] * b[j] + d(0, 2) * (b[i] * c[j] + c[i] * b[j]) + d(2, 2) * c[i] * c[j]);
            k(2 * i + 1, 2 * j + 1) =
                f * (d(1, 1) * c[i] * c[j] + d(1, 2) * (b[i] * c[j] + c[i] * b[j]) + d(2, 2) * b[i] * b[j]);
            const double xy =
                f * (d(0, 2) * b[i] * b[j] + d(1, 2) * c[i] * c[j] + d(0, 1) * b[i] * c[j] + d(2, 2) * c[i] * b[j]);
            k(2 * i, 2 * j + 1) = xy;
            k(2 * j + 1, 2 * i) = xy;
        }
    if (m == 0) return k;

    // Entries of the edge modes: int t B_p' D B_q dA with B linear in the area coordinates.
    const auto e = membrane_strains(s, m);
    const auto products = weighted_products(s, t);
    // D times each freedom's strain coefficient of L_b.
    std::array<std::array<Triple, 3>, 10> de{};
    for (int q = 0; q < k.size; ++q)
        for (int b = 0; b < 3; ++b) de[q][b] = times_d(d, {e[q][3 * b], e[q][1 + 3 * b], e[q][2 + 3 * b]});
    for (int p = 6; p < k.size; ++p)
        for (int q = 0; q <= p; ++q) {
            double sum = 0.0;
            for (int a = 0; a < 3; ++a) {
                const Triple ep{e[p][3 * a], e[p][1 + 3 * a], e[p][2 + 3 * a]};
                for (int b = 0; b < 3; ++b) sum += products[a + 3 * b] * dot3(ep, de[q][b]);
            }
            k(p, q) = sum;
            k(q, p) = sum;
        }
    return k;
}

SubTriangleLoad shell_membrane_load(const SubTriangleShape& s, const Triple& t, const VertexTriples& s0,
                                    int edge_modes) {
    const int m = edge_modes == 2 ? 2 : 0;
    SubTriangleLoad load;
    load.size = 6 + 2 * m;
    const double tm = mean(t);
    if (!(tm > 0.0)) return load;
    check_area(s);

    Triple sum{};
    for (int r = 0; r < 3; ++r)
        for (int v = 0; v < 3; ++v) sum[r] += s0[r + 3 * v] * (3.0 * tm + t[v]) / 24.0;
    for (int i = 0; i < 3; ++i) {
        load.f[2 * i] = -(s.b[i] * sum[0] + s.c[i] * sum[2]);
        load.f[2 * i + 1] = -(s.c[i] * sum[1] + s.b[i] * sum[2]);
    }
    if (m == 0) return load;

    const auto e = membrane_strains(s, m);
    const auto products = weighted_products(s, t);
    for (int p = 6; p < load.size; ++p) {
        double total = 0.0;
        for (int a = 0; a < 3; ++a)
            for (int v = 0; v < 3; ++v)
                for (int r = 0; r < 3; ++r) total += e[p][r + 3 * a] * s0[r + 3 * v] * products[a + 3 * v];
        load.f[p] = -total;
    }
    return load;
}

std::array<double, 18> shell_membrane_strain(const SubTriangleShape& s, const ShellMaterial& d) {
    check_area(s);
    std::array<double, 18> db{};
    const double inv = 1.0 / s.two_area;
    for (int v = 0; v < 3; ++v) {
        const Triple ux{s.b[v] * inv, 0.0, s.c[v] * inv};
        const Triple uy{0.0, s.c[v] * inv, s.b[v] * inv};
        const Triple dx = times_d(d, ux);
        const Triple dy = times_d(d, uy);
        for (int r = 0; r < 3; ++r) {
            db[r + 3 * v] = dx[r];
            db[r + 3 * (3 + v)] = dy[r];
        }
    }
    return db;
}

SubTriangleMatrix shell_bending_stiffness(const SubTriangleShape& s, const Triple& tb, const ShellMaterial& d,
                                          int edge_modes) {
    const int m = edge_modes == 2 ? 2 : 0;
    SubTriangleMatrix k;
    k.size = 9 + m;
    const double tm = mean(tb);
    if (!(tm > 0.0)) return k;
    check_area(s);
    check_edges(s);

    const Macro macro = macro_triangle(s);
    const Curvatures c = hct_curvatures(macro, m);
    const double rigidity = tm * tm * tm / 12.0;
    // Curvatures are linear on each piece: the edge mid-point rule integrates kappa' D kappa exactly.
    for (int p = 0; p < 3; ++p) {
        const double weight = rigidity * macro.pieces[p].area / 3.0;
        for (const auto& mid : piece_midpoints) {
            std::array<Triple, 11> km{};
            std::array<Triple, 11> dk{};
            for (int q = 0; q < k.size; ++q) {
                for (int r = 0; r < 3; ++r) km[q][r] = 0.5 * (c.k[p][mid[0]][q][r] + c.k[p][mid[1]][q][r]);
                dk[q] = times_d(d, km[q]);
            }
            for (int j = 0; j < k.size; ++j)
                for (int i = 0; i <= j; ++i) k(i, j) += weight * dot3(km[i], dk[j]);
        }
    }
    for (int j = 0; j < k.size; ++j)
        for (int i = 0; i < j; ++i) k(j, i) = k(i, j);
    return k;
}

SubTriangleLoad shell_bending_load(const SubTriangleShape& s, const Triple& tb, const VertexTriples& m0,
                                   int edge_modes) {
    const int m = edge_modes == 2 ? 2 : 0;
    SubTriangleLoad load;
    load.size = 9 + m;
    if (!(mean(tb) > 0.0)) return load;
    check_area(s);
    check_edges(s);

    const Macro macro = macro_triangle(s);
    const Curvatures c = hct_curvatures(macro, m);
    for (int p = 0; p < 3; ++p) {
        // Area coordinates of the macro-triangle at the piece's vertices A, B and O.
        std::array<Triple, 3> at{};
        at[0][p] = 1.0;
        at[1][(p + 1) % 3] = 1.0;
        at[2] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
        const double weight = macro.pieces[p].area / 3.0;
        for (const auto& mid : piece_midpoints) {
            Triple moment{};
            for (int v = 0; v < 3; ++v) {
                const double l = 0.5 * (at[mid[0]][v] + at[mid[1]][v]);
                for (int r = 0; r < 3; ++r) moment[r] += l * m0[r + 3 * v];
            }
            for (int q = 0; q < load.size; ++q) {
                Triple km;
                for (int r = 0; r < 3; ++r) km[r] = 0.5 * (c.k[p][mid[0]][q][r] + c.k[p][mid[1]][q][r]);
                load.f[q] -= weight * dot3(km, moment);
            }
        }
    }
    return load;
}

std::array<std::array<double, 27>, 3> shell_bending_strain_nodal(const SubTriangleShape& s, const Triple& tb,
                                                                 const ShellMaterial& d) {
    check_area(s);
    check_edges(s);
    const Macro macro = macro_triangle(s);
    const Curvatures c = hct_curvatures(macro, 0);
    std::array<std::array<double, 27>, 3> rows{};
    for (int vertex = 0; vertex < 3; ++vertex) {
        const int before = (vertex + 2) % 3;  // the piece whose vertex B this is
        const double factor = -tb[vertex] * tb[vertex] * tb[vertex] / 12.0;
        for (int q = 0; q < 9; ++q) {
            Triple k;
            for (int r = 0; r < 3; ++r) k[r] = 0.5 * (c.k[vertex][0][q][r] + c.k[before][1][q][r]);
            const Triple moment = times_d(d, k);
            // Local order (w, theta1, theta2) per vertex to (w1..w3, theta1 of 1..3, theta2 of 1..3).
            const int column = (q % 3) * 3 + q / 3;
            for (int r = 0; r < 3; ++r) rows[vertex][r + 3 * column] = factor * moment[r];
        }
    }
    return rows;
}

}  // namespace klt

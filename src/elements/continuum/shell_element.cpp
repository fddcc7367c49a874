// Flat thin shell element: a triangle, or a quadrilateral of four sub-triangles about a centre
// node, assembled in global axes and condensed to six freedoms per corner; springs along its normal.
#include "elements/continuum/shell_element.hpp"

#include <algorithm>

namespace klt {
namespace {

constexpr int n_max = shell_max_internal;
constexpr int centre_slot = 4;
constexpr int centre_freedom = 24;  // first of the centre node's six
// Slots 0 to 23 belong to the corners and 24 to 29 to the centre, so the interior groups start at
// 30. Keeping every freedom to be eliminated behind the corner freedoms lets the condensation run
// from the end and leave the kept block in front.
constexpr int first_group_freedom = 30;

Vec3 scaled(const Vec3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }
Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Where one local freedom of a sub-triangle goes among the internal freedoms.
struct Spread {
    // Only the first count entries of index and coef are meaningful; a default Spread contributes
    // nothing when matrices or loads are added.
    int count = 0;
    std::array<int, 3> index{};
    std::array<double, 3> coef{};
};

// Zero coefficients are left out: a facet parallel to the global axes spreads each freedom once.
void spread_row(Spread& s, int first, const Vec3& row, int components) {
    s.count = 0;
    for (int j = 0; j < components; ++j) {
        if (row[j] == 0.0) continue;
        s.index[s.count] = first + j;
        s.coef[s.count] = row[j];
        ++s.count;
    }
}

// Three freedoms per group: which 0 and 1 are displacements along e1 and e2, 2 is the rotation
// about the edge. Group 3 with which 2 gives 30 + 9 + 2 = 41, the last index that fits in n_max.
int group_freedom(int group, int which) { return first_group_freedom + 3 * group + which; }

// Membrane: ux, uy per vertex along xs, ys, then the edge-mode displacements of edges 2-3 and 3-1
// along e1, e2 of their interior groups.
std::array<Spread, 10> membrane_spread(const ShellSubTriangle& t, int edge_modes) {
    std::array<Spread, 10> s{};
    for (int v = 0; v < 3; ++v)
        for (int dir = 0; dir < 2; ++dir) spread_row(s[2 * v + dir], 6 * t.node[v], t.frame[v][dir], 3);
    if (edge_modes == 2) {
        // Vertex 2 is the centre, whose frame is expressed in element axes, the same axes as the
        // group displacements. Only two components are spread because a group has no displacement
        // along e3.
        const auto& centre = t.frame[2];
        for (int dir = 0; dir < 2; ++dir) {
            spread_row(s[6 + dir], group_freedom(t.group_23, 0), centre[dir], 2);
            spread_row(s[8 + dir], group_freedom(t.group_31, 0), centre[dir], 2);
        }
    }
    return s;
}

// Bending: w along the normal, rotations about xs and ys per vertex, then the rotations about the
// edges 2-3 (along its group's edge) and 3-1 (against it).
std::array<Spread, 11> bending_spread(const ShellSubTriangle& t, int edge_modes) {
    std::array<Spread, 11> s{};
    for (int v = 0; v < 3; ++v) {
        const int base = 6 * t.node[v];
        spread_row(s[3 * v], base, t.frame[v][2], 3);
        spread_row(s[3 * v + 1], base + 3, t.frame[v][0], 3);
        spread_row(s[3 * v + 2], base + 3, t.frame[v][1], 3);
    }
    if (edge_modes == 2) {
        s[9] = Spread{1, {group_freedom(t.group_23, 2), 0, 0}, {1.0, 0, 0}};
        // Group g's edge runs from corner g to the centre. Sub-triangle k meets group k on its
        // edge 3-1, which runs from the centre to the corner, hence -1; sub-triangle k - 1 meets
        // the same group on its edge 2-3 with +1. Both must refer to one shared rotation, or the
        // neighbours would not be compatible along the edge.
        s[10] = Spread{1, {group_freedom(t.group_31, 2), 0, 0}, {-1.0, 0, 0}};
    }
    return s;
}

// Adds T' K T, where each Spread is one row of T: a local entry reaches up to 3 x 3 internal
// entries. Both triangles are filled, column-major with stride n_max to match ShellElement::k.
// Entries accumulate, so k must be cleared before the first sub-triangle.
template <std::size_t L>
void add_matrix(std::array<double, n_max * n_max>& k, const std::array<Spread, L>& s, const SubTriangleMatrix& local) {
    for (int q = 0; q < local.size; ++q)
        for (int p = 0; p < local.size; ++p) {
            const double v = local(p, q);
            if (v == 0.0) continue;
            for (int a = 0; a < s[p].count; ++a)
                for (int b = 0; b < s[q].count; ++b)
                    k[s[p].index[a] + n_max * s[q].index[b]] += s[p].coef[a] * v * s[q].coef[b];
        }
}

// Applies T' to the local load with the same spreads as the stiffness, which keeps loads and
// displacements conjugate.
template <std::size_t L>
void add_load(std::array<double, n_max>& r, const std::array<Spread, L>& s, const SubTriangleLoad& local) {
    for (int p = 0; p < local.size; ++p)
        for (int a = 0; a < s[p].count; ++a) r[s[p].index[a]] += s[p].coef[a] * local.f[p];
}

}  // namespace

std::array<Vec3, 3> shell_element_axes(int corners, const std::array<Vec3, 4>& p) {
    // Repeating corner 0 lets one pair of formulas serve both shapes: for a triangle, u becomes p1
    // + p2 - 2 p0 and v becomes p2 - p1. For the unit square (0,0), (1,0), (1,1), (0,1) they give
    // u = (2,0) and v = (0,2); the factor 2 disappears on normalising.
    const Vec3& pq = corners == 4 ? p[3] : p[0];
    const Vec3 u = minus(plus(p[1], p[2]), plus(pq, p[0]));
    Vec3 v = minus(plus(pq, p[2]), plus(p[0], p[1]));
    const UnitDirection e1 = unit_vector({0, 0, 0}, u, shell_geometry_error);
    v = minus(v, scaled(e1.direction, dot_product3(e1.direction, v)));
    const UnitDirection e2 = unit_vector({0, 0, 0}, v, shell_geometry_error);
    return {e1.direction, e2.direction, cross_product(e1.direction, e2.direction)};
}

// The centre point and the element axes must be ready before the sub-triangle loop, which uses
// both. The internal size is 18 for a triangle, 30 for a quadrilateral and 42 with its interior
// groups.
ShellElement::ShellElement(const ShellElementData& data, int interior_groups) : data_(data) {
    const bool quad = data.corners == 4;
    groups_ = quad && interior_groups == 4 ? 4 : 0;
    internal_ = quad ? first_group_freedom + 3 * groups_ : 18;
    for (int c = 0; c < data.corners; ++c) {
        points_[c] = data.points[c];
        membrane_[c] = data.membrane_thickness[c];
        bending_[c] = data.bending_thickness[c];
    }
    if (quad) {
        points_[centre_slot] = scaled(plus(plus(points_[0], points_[1]), plus(points_[2], points_[3])), 0.25);
        membrane_[centre_slot] = (membrane_[0] + membrane_[1] + membrane_[2] + membrane_[3]) / 4.0;
        bending_[centre_slot] = (bending_[0] + bending_[1] + bending_[2] + bending_[3]) / 4.0;
    }
    axes_ = shell_element_axes(data.corners, data.points);

    for (int k = 0; k < subtriangle_count(); ++k) {
        ShellSubTriangle& t = sub_[k];
        if (quad) {
            const int next = (k + 1) % 4;
            t.node = {k, next, centre_slot};
            // Each corner lies in two sub-triangles and the centre in four, so the weights met at
            // any node add up to 1.
            t.weight = {0.5, 0.5, 0.25};
            if (groups_ == 4) {
                t.group_23 = next;
                t.group_31 = k;
            }
        } else {
            t.node = {0, 1, 2};
            t.weight = {1.0, 1.0, 1.0};
        }
        const Vec3 a = minus(points_[t.node[0]], points_[t.node[2]]);
        const Vec3 b = minus(points_[t.node[1]], points_[t.node[2]]);
        t.normal = unit_normal(a, b, shell_geometry_error).direction;
        // Taking xs perpendicular to e2 as well as to the facet normal keeps it in the facet's
        // plane and gives the facets of a warped quadrilateral closely related axes.
        t.xs = unit_normal(axes_[1], t.normal, shell_geometry_error).direction;
        t.ys = cross_product(t.normal, t.xs);
        const double xa = dot_product3(t.xs, a), ya = dot_product3(t.ys, a);
        const double xb = dot_product3(t.xs, b), yb = dot_product3(t.ys, b);
        // Coordinates are relative to vertex 2, which is therefore the origin: c holds x
        // differences and b holds y differences of the opposite edges. With a = (-0.5, -0.5) and b
        // = (0.5, -0.5), two_area is 1.0 * 0.5 - (-0.5) * 0 = 0.5.
        t.shape.c = {-xb, xa, xb - xa};
        t.shape.b = {yb, -ya, ya - yb};
        t.shape.two_area = t.shape.c[2] * t.shape.b[1] - t.shape.c[1] * t.shape.b[2];
        const std::array<Vec3, 3> rows{t.xs, t.ys, t.normal};
        for (int v = 0; v < 3; ++v)
            for (int r = 0; r < 3; ++r)
                t.frame[v][r] = t.node[v] == centre_slot ? Vec3{dot_product3(rows[r], axes_[0]),
                                                                dot_product3(rows[r], axes_[1]),
                                                                dot_product3(rows[r], axes_[2])}
                                                         : rows[r];
    }
    const ShellMaterial& m = data.material;
    for (int i = 0; i < 3; ++i) da_[i] = m(i, 0) * m.expansion[0] + m(i, 1) * m.expansion[1] + m(i, 2) * m.expansion[2];
}

// The centre takes the plain mean of the four corners, as its thickness does. For a triangle slots
// 3 and 4 stay zero.
std::array<double, 5> ShellElement::with_centre(const std::array<double, 4>& corner_values) const {
    std::array<double, 5> v{};
    for (int c = 0; c < data_.corners; ++c) v[c] = corner_values[c];
    if (data_.corners == 4) v[centre_slot] = (v[0] + v[1] + v[2] + v[3]) / 4.0;
    return v;
}

// Must run before thermal_loads, which reads its factors, and before add_normal_springs, whose
// additions the initial clearing would wipe out.
void ShellElement::form_stiffness() {
    std::fill(k_.begin(), k_.end(), 0.0);
    const int modes = groups_ == 4 ? 2 : 0;
    for (int s = 0; s < subtriangle_count(); ++s) {
        const ShellSubTriangle& t = sub_[s];
        const std::array<double, 3> tm{membrane_[t.node[0]], membrane_[t.node[1]], membrane_[t.node[2]]};
        const std::array<double, 3> tb{bending_[t.node[0]], bending_[t.node[1]], bending_[t.node[2]]};
        add_matrix(k_, membrane_spread(t, modes), shell_membrane_stiffness(t.shape, tm, data_.material, modes));
        add_matrix(k_, bending_spread(t, modes), shell_bending_stiffness(t.shape, tb, data_.material, modes));
    }
    if (data_.corners != 4) return;

    // A flat quadrilateral leaves the centre's rotation about e3 without stiffness: drop it.
    constexpr int drill = centre_freedom + 5;
    // The test is relative to the centre's other two rotations, so it does not depend on units.
    // Clearing the row and column makes the pivot exactly zero and the elimination skips it; a
    // rounding residue would otherwise be divided by.
    if (k(drill, drill) <= 1e-8 * (k(drill - 2, drill - 2) + k(drill - 1, drill - 1)))
        for (int i = 0; i < internal_; ++i) k(i, drill) = k(drill, i) = 0.0;

    // Static condensation from the last freedom down to the kept ones; the factors K(j, i) / p stay
    // in column i above the diagonal, row i keeps the values they came from.
    const int nd = kept_freedoms();
    // With K = [4 2; 2 2] and one kept freedom, p = 2 and c = 1, so K(0,0) becomes 4 - 1 * 2 = 2,
    // K(0,1) holds the factor 1 and K(1,0) keeps 2. Later steps touch only smaller indices, so
    // pivots and factors survive.
    for (int i = internal_ - 1; i >= nd; --i) {
        const double p = k(i, i);
        if (!(p > 0.0)) continue;
        for (int j = 0; j < i; ++j) {
            if (k(j, i) == 0.0) continue;
            const double c = k(j, i) / p;
            k(j, i) = c;
            for (int l = j; l < i; ++l) {
                const double reduced = k(j, l) - c * k(i, l);
                k(j, l) = reduced;
                k(l, j) = reduced;
            }
        }
    }
}

std::array<double, 24> ShellElement::thermal_loads(const std::array<double, 4>& temperature,
                                                   const std::array<double, 4>& gradient) const {
    const auto dt = with_centre(temperature);
    const auto g = with_centre(gradient);
    const int modes = groups_ == 4 ? 2 : 0;
    std::array<double, n_max> r{};
    for (int s = 0; s < subtriangle_count(); ++s) {
        const ShellSubTriangle& t = sub_[s];
        std::array<double, 3> tm{}, tb{};
        VertexTriples s0{}, m0{};
        for (int v = 0; v < 3; ++v) {
            const int node = t.node[v];
            tm[v] = membrane_[node];
            tb[v] = bending_[node];
            // The moment term carries t^3 / 12 itself: thickness 2 and gradient 3 give 8 * 3 / 12
            // = 2 times -da_.
            const double cube = tb[v] * tb[v] * tb[v];
            for (int c = 0; c < 3; ++c) {
                s0[c + 3 * v] = -da_[c] * dt[node];
                m0[c + 3 * v] = -da_[c] * cube * g[node] / 12.0;
            }
        }
        add_load(r, membrane_spread(t, modes), shell_membrane_load(t.shape, tm, s0, modes));
        add_load(r, bending_spread(t, modes), shell_bending_load(t.shape, tb, m0, modes));
    }
    const int nd = kept_freedoms();
    // Repeats the elimination on the load, in the same order and with the same pivot test as
    // form_stiffness. A factor of 1 and loads (5, 2) leave 5 - 1 * 2 = 3 on the kept freedom.
    for (int i = internal_ - 1; i >= nd; --i) {
        const double p = k(i, i);
        if (!(p > 0.0)) continue;
        const double f = r[i];
        r[i] = f / p;
        for (int j = 0; j < i; ++j)
            if (k(j, i) != 0.0) r[j] -= k(j, i) * f;
    }
    std::array<double, 24> out{};
    std::copy_n(r.begin(), nd, out.begin());
    return out;
}

// The inputs depend only on the node, so the weighted shares from neighbouring sub-triangles add
// up to that node's own value.
ShellNodeOutputs ShellElement::stress_pass(const std::array<double, 4>& temperature,
                                           const std::array<double, 4>& gradient) const {
    const auto dt = with_centre(temperature);
    const auto g = with_centre(gradient);
    ShellNodeOutputs out{};
    for (int s = 0; s < subtriangle_count(); ++s) {
        const ShellSubTriangle& t = sub_[s];
        for (int v = 0; v < 3; ++v) {
            const int node = t.node[v];
            const double cube = bending_[node] * bending_[node] * bending_[node];
            for (int c = 0; c < 3; ++c) {
                out[node][c] += t.weight[v] * (-da_[c] * dt[node]);
                out[node][3 + c] += t.weight[v] * (-da_[c] * cube * g[node] / 12.0);
            }
        }
    }
    return out;
}

void ShellElement::add_normal_springs(double k_f, double k_r) {
    const Vec3& n = axes_[2];
    const int corners = data_.corners;
    const auto add_block = [&](int row, int column, double factor) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                k(row + i, column + j) += factor * n[i] * n[j];
                // Off-diagonal blocks are mirrored to keep the matrix symmetric; a diagonal block
                // is already complete, and mirroring it would double the spring.
                if (row != column) k(column + j, row + i) += factor * n[i] * n[j];
            }
    };
    for (int c = 0; c < corners; ++c) {
        if (k_f > 0.0) add_block(6 * c, 6 * c, k_f);
        if (k_r <= 0.0) continue;
        add_block(6 * c + 3, 6 * c + 3, k_r);
        // For four corners and k_r = 3 the diagonal factor is 3 and each coupling -1, so equal
        // rotations about the normal give 3 - 1 - 1 - 1 = 0.
        for (int d = c + 1; d < corners; ++d) add_block(6 * c + 3, 6 * d + 3, -k_r / (corners - 1));
    }
}

}  // namespace klt

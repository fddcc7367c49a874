// Rigid-offset transformation: each tied translation is a congruence step K' = Tt K T that
// appends two master rotations, so later steps carry the cross terms of earlier ones.
#include "numeric/rigid_offsets.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace klt {
namespace {

using Index = std::ptrdiff_t;

constexpr Index packed_at(Index i, Index j) { return i + j * (j + 1) / 2; }  // i <= j

// K(i, j) of the symmetric matrix from its packed upper triangle.
double packed_entry(std::span<const double> k, Index i, Index j) {
    return i <= j ? k[packed_at(i, j)] : k[packed_at(j, i)];
}

// The master rotations that move translation f of a slave at lever d = position(n) - position(m),
// u_f += c1 * rotation a + c2 * rotation b (component f of rotation x d).
struct Lever {
    int rotation_a;
    double c1;
    int rotation_b;
    double c2;
};

Lever lever(int f, const Vec3& slave, const Vec3& master) {
    switch (f) {
    case 1: return {6, master[1] - slave[1], 5, slave[2] - master[2]};
    case 2: return {4, master[2] - slave[2], 6, slave[0] - master[0]};
    default: return {5, master[0] - slave[0], 4, slave[1] - master[1]};
    }
}

bool is_tied(int table_value) { return table_value < 0 && -table_value <= coupled_node_offset; }

[[maybe_unused]] Index tied_translations(std::span<const int> own_location, int freedoms_per_node) {
    Index count = 0;
    for (std::size_t p = 0; p < own_location.size(); ++p)
        if (static_cast<int>(p % freedoms_per_node) < 3 && is_tied(own_location[p])) ++count;
    return count;
}

[[maybe_unused]] bool has_room(const ElementArrays& e) {
    const auto cap = static_cast<std::size_t>(e.capacity);
    const auto rows = static_cast<std::size_t>(e.stress_rows);
    return e.location.size() >= cap && e.dof_codes.size() >= cap && e.masses.size() >= cap &&
           e.stiffness.size() >= cap * (cap + 1) / 2 && e.loads.size() >= 8 * cap &&
           e.recovery.size() >= rows * cap &&
           (rows == 0 || e.corners.size() >= static_cast<std::size_t>(e.corner_values) * rows * cap);
}

// Appends freedoms a = nd and b = nd + 1 as c1 and c2 times freedom j (0-based), nd the count in use.
void append_lever_pair(ElementArrays& e, Index j, double c1, double c2) {
    const Index nd = e.freedoms;
    const Index a = nd;
    const Index b = nd + 1;

    const auto k = e.stiffness;
    const double kjj = k[packed_at(j, j)];
    double* col_a = k.data() + packed_at(0, a);
    double* col_b = k.data() + packed_at(0, b);
    for (Index r = 0; r < nd; ++r) {
        const double krj = packed_entry(k, r, j);
        col_a[r] = c1 * krj;
        col_b[r] = c2 * krj;
    }
    col_a[a] = c1 * c1 * kjj;
    col_b[a] = c1 * c2 * kjj;
    col_b[b] = c2 * c2 * kjj;

    const Index ld = e.capacity;
    for (Index s = 0; s < 8; ++s) {
        double* fs = e.loads.data() + s * ld;
        fs[a] = c1 * fs[j];
        fs[b] = c2 * fs[j];
    }

    // Lumped masses keep only the diagonal of Tt M T.
    e.masses[a] = c1 * c1 * e.masses[j];
    e.masses[b] = c2 * c2 * e.masses[j];

    const Index rows = e.stress_rows;
    if (rows > 0) {
        const double* sj = e.recovery.data() + j * rows;
        double* sa = e.recovery.data() + a * rows;
        double* sb = e.recovery.data() + b * rows;
        for (Index q = 0; q < rows; ++q) {
            sa[q] = c1 * sj[q];
            sb[q] = c2 * sj[q];
        }
        const Index per_freedom = Index{e.corner_values} * rows;
        if (per_freedom > 0) {
            const double* tj = e.corners.data() + j * per_freedom;
            double* ta = e.corners.data() + a * per_freedom;
            double* tb = e.corners.data() + b * per_freedom;
            for (Index q = 0; q < per_freedom; ++q) {
                ta[q] = c1 * tj[q];
                tb[q] = c2 * tj[q];
            }
        }
    }
    e.freedoms += 2;
}

// Adds what the rigid links of the translation masses at element node `e_node` (node n, its
// freedoms from p0) put beside the diagonal: nothing for a mass at its own free node.
void record_linked_masses(const ElementArrays& e, std::size_t e_node, int n, Index p0, const NodeTableView& nodes) {
    const Vec3 hang = e.hanging.empty() ? Vec3{} : e.hanging[e_node];
    const bool hangs = hang != Vec3{};
    std::array<LinkEntry, 5> row;
    for (int f = 1; f <= 3; ++f) {
        const double m = e.masses[p0 + f - 1];
        if (m == 0.0 || !(hangs || is_tied(nodes.equation(n, f)))) continue;
        const int count = linked_mass_row(nodes, n, f, hang, false, row);
        e.linked->add(m, std::span(row).first(static_cast<std::size_t>(count)));
    }
}

// Resolves translation f of element position j, whose table value is negative: a coupled freedom
// takes the partner's equation; a tied one the master's, with the two master rotations appended.
// The lever arm runs from the master to `slave` (X along it counts as 0 with ignore_x).
void resolve_translation(ElementArrays& e, Index j, int f, const Vec3& slave, bool ignore_x,
                         const NodeTableView& nodes) {
    auto& lm = e.location;
    auto& codes = e.dof_codes;
    if (!is_tied(lm[j])) {
        const int partner = -lm[j] - coupled_node_offset;
        lm[j] = nodes.equation(partner, f);
        codes[j] = dof_code(partner, f);
        return;
    }
    const int master = -lm[j];
    assert(master >= 1 && master <= nodes.node_count);
    assert(e.freedoms + 2 <= e.capacity);
    lm[j] = nodes.equation(master, f);
    codes[j] = dof_code(master, f);
    Vec3 from = slave;
    Vec3 held = nodes.position(master);
    if (ignore_x) from[0] = held[0] = 0.0;
    const Lever l = lever(f, from, held);
    const Index a = e.freedoms;
    append_lever_pair(e, j, l.c1, l.c2);
    lm[a] = nodes.equation(master, l.rotation_a);
    codes[a] = dof_code(master, l.rotation_a);
    lm[a + 1] = nodes.equation(master, l.rotation_b);
    codes[a + 1] = dof_code(master, l.rotation_b);
}

}  // namespace

int linked_mass_row(const NodeTableView& nodes, int node, int f, const Vec3& hang, bool ignore_x,
                    std::array<LinkEntry, 5>& row) {
    // The node that owns the equation of freedom g of `at`: itself, its master or its partner; 0
    // when there is no equation.
    const auto owner = [&nodes](int at, int g) {
        const int id = nodes.equation(at, g);
        if (id >= 0) return id > 0 ? at : 0;
        const int other = is_tied(id) ? -id : -id - coupled_node_offset;
        return nodes.equation(other, g) > 0 ? other : 0;
    };
    // (e_r x v)_f: the other axis's component of v, with the sign of the permutation (f, r, a).
    const int t = f - 1;
    const auto turned = [t](int r, const Vec3& v) {
        if (r == t) return 0.0;
        const int a = 3 - t - r;
        return (r - t + 3) % 3 == 1 ? v[a] : -v[a];
    };
    int n = 0;
    if (const int own = owner(node, f); own != 0) row[n++] = {link_key(own, f), 1.0, 0.0};
    const int id = nodes.equation(node, f);
    if (is_tied(id)) {
        const int master = -id;
        const Vec3 at = nodes.position(node), held = nodes.position(master);
        const Vec3 lever{ignore_x ? 0.0 : at[0] - held[0], at[1] - held[1], at[2] - held[2]};
        for (int r = 0; r < 3; ++r) {
            const double c = turned(r, lever);
            if (c != 0.0 && nodes.equation(master, 4 + r) > 0) row[n++] = {link_key(master, 4 + r), c, 0.0};
        }
    }
    for (int r = 0; r < 3; ++r) {
        const double c = turned(r, hang);
        if (c == 0.0) continue;
        if (const int o = owner(node, 4 + r); o != 0) row[n++] = {link_key(o, 4 + r), 0.0, c};
    }
    return n;
}

void apply_rigid_offsets(ElementArrays& element, std::span<const int> element_nodes, int freedoms_per_node,
                         const NodeTableView& nodes) {
    assert(freedoms_per_node == 3 || freedoms_per_node == 6);
    assert(has_room(element));
    [[maybe_unused]] const Index own = static_cast<Index>(element_nodes.size()) * freedoms_per_node;
    assert(own <= element.freedoms);
    assert(element.freedoms + 2 * tied_translations(element.location.first(own), freedoms_per_node) <=
           element.capacity);

    assert(element.hanging.empty() || element.hanging.size() == element_nodes.size());
    auto& lm = element.location;
    auto& codes = element.dof_codes;
    for (std::size_t e_node = 0; e_node < element_nodes.size(); ++e_node) {
        const int n = element_nodes[e_node];
        const Index p0 = static_cast<Index>(e_node) * freedoms_per_node;
        if (element.linked != nullptr) record_linked_masses(element, e_node, n, p0, nodes);
        for (int f = 1; f <= 3; ++f) {
            const Index j = p0 + f - 1;
            if (lm[j] < 0) resolve_translation(element, j, f, nodes.position(n), false, nodes);
        }
        if (freedoms_per_node <= 3) continue;
        // A slave's or coupled node's rotation shares the other node's rotation equation.
        for (int f = 4; f <= 6; ++f) {
            const Index j = p0 + f - 1;
            if (lm[j] >= 0) continue;
            int other = -lm[j];
            if (other > coupled_node_offset) other -= coupled_node_offset;
            lm[j] = nodes.equation(other, f);
            codes[j] = dof_code(other, f);
        }
    }
    // Holds while the node equation table never ties or couples to a freedom that is itself tied.
    assert(std::all_of(lm.begin(), lm.begin() + element.freedoms, [](int v) { return v >= 0; }));
}

void expand_plane_constraints(ElementArrays& element, std::span<const int> element_nodes, int first_freedom,
                              bool ignore_x, const NodeTableView& nodes) {
    assert(!element_nodes.empty() && first_freedom >= 1);
    assert(has_room(element));
    const Index node_slots = static_cast<Index>(element_nodes.size());
    const Index own = element.freedoms;
    assert(first_freedom - 1 + (own - 1) / node_slots < 3);

    std::array<LinkEntry, 5> row;
    for (Index p = 0; p < own; ++p) {
        const int n = element_nodes[p % node_slots];
        const int f = first_freedom + static_cast<int>(p / node_slots);
        if (element.location[p] >= 0) continue;
        if (element.linked != nullptr && element.masses[p] != 0.0 && is_tied(element.location[p])) {
            const int count = linked_mass_row(nodes, n, f, Vec3{}, ignore_x, row);
            element.linked->add(element.masses[p], std::span(row).first(static_cast<std::size_t>(count)));
        }
        resolve_translation(element, p, f, nodes.position(n), ignore_x, nodes);
    }
}

}  // namespace klt

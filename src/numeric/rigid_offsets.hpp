// Rigid-offset and coupling resolution of an element's freedoms, and their DOF codes.
#pragma once
#include <cstdint>
#include <span>

#include <array>

#include "job/linked_mass_terms.hpp"
#include "numeric/geometry.hpp"

namespace klt {

// Node equation table value of a freedom coupled to node m: -(m + coupled_node_offset).
// A value -m with m not above the offset ties the freedom to master node m.
inline constexpr int coupled_node_offset = 1'000'000'000;

// DOF code of freedom f (1..6) whose equation belongs to `node`.
constexpr int dof_code(int node, int freedom) { return 8 * node + freedom; }

// Read-only node data as the job control file holds it: the node equation table freedom by
// freedom (freedom f of node n at (f - 1) * node_count + n - 1, six freedoms) and the X, Y, Z
// coordinates. Nodes are numbered from 1.
struct NodeTableView {
    int node_count = 0;
    std::span<const int> equations;  // 6 * node_count
    std::span<const double> x, y, z;  // node_count each

    int equation(int node, int freedom) const { return equations[(freedom - 1) * node_count + node - 1]; }
    Vec3 position(int node) const { return {x[node - 1], y[node - 1], z[node - 1]}; }
};

// An element's matrices in the element module's work area. Every array has room for `capacity`
// freedoms (the leading dimension of the loads); `freedoms` of them are in use.
struct ElementArrays {
    int freedoms = 0;       // in use; grows by two per rigidly tied translation
    int capacity = 0;       // own freedoms plus two per translation at most
    int stress_rows = 0;    // rows of the recovery matrix (0: none)
    int corner_values = 0;  // values per stress row and freedom of the corner array (0: none)
    std::span<int> location;       // equation per freedom; on entry the node equation table values
    std::span<int> dof_codes;      // 8 * node + freedom per freedom
    std::span<double> stiffness;   // upper triangle by columns: (i, j), i <= j, at i + j (j + 1) / 2
    std::span<double> loads;       // load sets A to H: 8 columns with leading dimension capacity
    std::span<double> masses;      // lumped, one per freedom
    std::span<double> recovery;    // stress_rows x freedoms, leading dimension stress_rows
    std::span<double> corners;     // corner_values x stress_rows per freedom
    // When set, each non-zero translation mass that a tie moves to a master, or that hangs off its
    // node, adds there what its rigid link puts beside the diagonal (linked_mass_row).
    LinkedMassTerms* linked = nullptr;
    // Per element node, the offset from the node at which its translation masses hang (global
    // components); the node's rotary masses then hold their point-mass diagonal. Empty: at the nodes.
    std::span<const Vec3> hanging = {};
};

// The motion of a mass along translation f (1..3) of `node` that hangs at `hang` from it:
// u_f(node) + (rotation(node) x hang)_f, with the node's freedoms resolved through the node
// equation table (a tied translation takes the master's and the master's rotations times the
// lever, a tied or coupled freedom the other node's); freedoms without an equation drop out. With
// ignore_x the tie's lever along X counts as 0. Returns the entries filled.
int linked_mass_row(const NodeTableView& nodes, int node, int f, const Vec3& hang, bool ignore_x,
                    std::array<LinkEntry, 5>& row);

// Resolves the freedoms that the node equation table ties or couples, node by node in element
// order (freedoms_per_node, 3 or 6, per node): a coupled freedom takes the partner node's
// equation; a translation tied to a master takes the master's translation and appends two
// master rotations after all present freedoms, transforming stiffness, loads, recovery arrays
// and masses by the rigid link u(n) = u(m) + rotation(m) x (position(n) - position(m)), the
// masses without their off-diagonal terms (element.linked keeps them). Sets the DOF codes of the
// freedoms it replaces or appends. Table values of the master or partner node are taken as they
// stand.
void apply_rigid_offsets(ElementArrays& element, std::span<const int> element_nodes, int freedoms_per_node,
                         const NodeTableView& nodes);

// The same for an element whose freedoms run direction by direction (the plane elements): own
// position p belongs to element node p mod N and to node freedom first_freedom + p div N, N the
// element's node count, for the element.freedoms positions present on entry. Translations only:
// a tied position takes the master's equation and appends its two master rotations, a coupled
// one the partner's equation. With ignore_x the lever arms along X count as 0 (an element in the
// Y-Z plane). No corner arrays.
void expand_plane_constraints(ElementArrays& element, std::span<const int> element_nodes, int first_freedom,
                              bool ignore_x, const NodeTableView& nodes);

}  // namespace klt

// Flat thin shell element: a triangle, or a quadrilateral of four sub-triangles about a centre
// node, assembled in global axes and condensed to six freedoms per corner; springs along its normal.
#pragma once
#include <array>

#include "elements/continuum/shell_errors.hpp"
#include "elements/continuum/shell_material.hpp"
#include "elements/continuum/shell_subtriangle.hpp"
#include "numeric/geometry.hpp"

namespace klt {

inline constexpr int shell_max_internal = 42;  // 4 corners and the centre x 6, 4 interior groups x 3

// Rows e1, e2, e3 in global components: e1 along u, e2 along v made orthogonal to u. For a
// quadrilateral u joins the mid-points of sides 4-1 and 2-3 and v those of sides 1-2 and 3-4; for a
// triangle u runs from corner 1 to the mid-point of side 2-3 and v along side 2-3. Error 59 when u
// or the orthogonal part of v vanishes.
std::array<Vec3, 3> shell_element_axes(int corners, const std::array<Vec3, 4>& points);

// What the element needs of its corners (a triangle uses the first three).
struct ShellElementData {
    int corners = 4;
    std::array<Vec3, 4> points{};
    std::array<double, 4> membrane_thickness{}, bending_thickness{};
    ShellMaterial material;
};

// One sub-triangle in its own plane: vertices (k, next(k), centre) of a quadrilateral or
// (1, 2, 3) of a triangle, slot 4 (0-based) being the centre.
struct ShellSubTriangle {
    std::array<int, 3> node{};     // node slots 0..4
    std::array<double, 3> weight{};  // share of each vertex in the stress pass
    Vec3 xs{}, ys{}, normal{};     // sub-triangle axes in global components
    SubTriangleShape shape;
    // xs, ys and the normal in the frame of each vertex's freedoms: global axes at a corner,
    // element axes at the centre. frame[v][row][component].
    std::array<std::array<Vec3, 3>, 3> frame{};
    // Interior groups carried by the edges 2-3 and 3-1 (0-based group index), -1 for none.
    int group_23 = -1, group_31 = -1;
};

// Per node (corners, then the centre): membrane stresses and moments (x, y, xy) of the stress pass.
using ShellNodeOutputs = std::array<std::array<double, 6>, 5>;

// Internal freedoms: 6 per corner (global translations, rotations), then for a quadrilateral the
// centre's 6 in element axes and, with the interior groups, 3 per group: the mid-point
// displacements of the inner edge from corner g to the centre along e1, e2 and the rotation about
// it, each in excess of the straight line between its ends.
class ShellElement {
public:
    // interior_groups 4 keeps the groups of a quadrilateral (any other value drops them; a
    // triangle never has them). Error 59 for degenerate axes or sub-triangles.
    ShellElement(const ShellElementData& data, int interior_groups);

    int corners() const { return data_.corners; }
    int kept_freedoms() const { return 6 * data_.corners; }  // ND
    int internal_freedoms() const { return internal_; }      // N
    const std::array<Vec3, 3>& axes() const { return axes_; }
    const ShellElementData& data() const { return data_; }
    int subtriangle_count() const { return data_.corners == 4 ? 4 : 1; }
    const ShellSubTriangle& subtriangle(int k) const { return sub_[k]; }
    double thickness_at(int slot, bool bending) const { return bending ? bending_[slot] : membrane_[slot]; }

    // Forms and condenses the stiffness: rows and columns 0..ND-1 then hold it, columns above ND
    // the elimination factors that the loads and the recovery reuse.
    void form_stiffness();
    double k(int i, int j) const { return k_[i + shell_max_internal * j]; }  // 0-based
    double& k(int i, int j) { return k_[i + shell_max_internal * j]; }

    // Equivalent nodal loads of the kept freedoms for a temperature change and a through-thickness
    // gradient input per corner, condensed with the factors of form_stiffness.
    std::array<double, 24> thermal_loads(const std::array<double, 4>& temperature,
                                         const std::array<double, 4>& gradient) const;

    // Initial stresses and moments per node for the same inputs, with no displacement.
    ShellNodeOutputs stress_pass(const std::array<double, 4>& temperature, const std::array<double, 4>& gradient) const;

    // Foundation springs k_f n n' on every corner translation; in-plane rotation springs k_r n n' on
    // every corner rotation, coupled by -k_r/(corners - 1) n n' between corners, so that a rigid
    // rotation about the normal meets none. Upper triangle and diagonal blocks of the kept part.
    void add_normal_springs(double k_f, double k_r);

private:
    std::array<double, 5> with_centre(const std::array<double, 4>& corner_values) const;

    ShellElementData data_;
    int groups_ = 0;
    int internal_ = 0;
    std::array<Vec3, 3> axes_{};
    std::array<double, 5> membrane_{}, bending_{};
    std::array<Vec3, 5> points_{};
    std::array<ShellSubTriangle, 4> sub_{};
    std::array<double, 3> da_{};  // D times the expansion vector
    std::array<double, shell_max_internal * shell_max_internal> k_{};
};

}  // namespace klt

// Three-dimensional shear-flexible BEAM element: frame, stiffness, releases, loads, masses, recovery.
#pragma once

#include <array>
#include <span>

#include "elements/line/beam_section.hpp"

namespace klt {

using BeamPoint = std::array<double, 3>;

// 12 x 12 matrix stored column by column (12 rows per column), indices from 0.
// Freedoms: translations along local 1, 2, 3 and rotations about them at end I, then at end J.
struct BeamMatrix12 {
    std::array<double, 144> values{};
    double& operator()(int row, int col) { return values[col * 12 + row]; }
    double operator()(int row, int col) const { return values[col * 12 + row]; }
};

// Position of (row, col), row <= col, in an upper triangle packed by columns; indices from 0.
constexpr int packed_upper_index(int row, int col) { return col * (col + 1) / 2 + row; }

// Material row as the module keeps it.
struct BeamMaterial {
    double e = 0;        // modulus of elasticity
    double g = 0;        // shear modulus, E/(2(1 + nu))
    double weight = 0;   // per unit volume; <= 0 is minus the weight per unit length
    double e_alpha = 0;  // E times the thermal expansion coefficient
    double density = 0;  // mass per unit volume; <= 0 is minus the mass per unit length
};

// Beam element load as kept: the end-I intensities are stored as differences from end J.
// With a = 0 the distributed loads vary linearly from end I to end J; with a > 0 the end-I value
// acts on [0, a L] and the end-J value on [a L, L]. The point loads act at b L from end I.
struct BeamElementLoad {
    double a = 0;
    double dq = 0;   // q2i - q2j, force per length along local 2
    double q2j = 0;
    double dm = 0;   // m1i - m1j, torque per length about local 1
    double m1j = 0;
    double dt = 0;   // uniform temperature change
    double b = 0;
    double p1 = 0;   // force along local 1
    double p2 = 0;   // force along local 2
    double m1 = 0;   // torque about local 1
    double m3 = 0;   // moment about local 3
};

// Local end forces on the member, end I then end J: forces along 1, 2, 3, moments about 1, 2, 3.
using BeamEndForces = std::array<double, 12>;

// Length and local axes; axes[i] is local axis i + 1 in global components (row i of T).
struct BeamFrame {
    double length = 0;
    std::array<BeamPoint, 3> axes{};
};

struct BeamElementData {
    BeamFrame frame;
    int release_i = 0;  // six digits, one per local freedom at the end; non-zero releases it
    int release_j = 0;
    std::array<int, 4> load_refs{};  // sets A..D: n > 0 fixed-end set n, -n beam element load n
    std::array<std::array<double, 4>, 3> gravity{};  // weight multipliers [global X, Y, Z][set A..D]
};

struct BeamMatrices {
    BeamMatrix12 recovery;                // S = Kl Tb: local end forces from global displacements
    std::array<double, 78> stiffness{};   // global, upper triangle packed by columns
    std::array<BeamEndForces, 4> fixed_end{};         // sets A..D, local, after releases
    std::array<std::array<double, 12>, 4> loads{};    // sets A..D: -Tb^T F, global nodal loads
    std::array<double, 12> masses{};      // lumped: half the mass on each translation
    double volume = 0;
    double weight = 0;
    double mass = 0;
};

enum BeamElementError : int { beam_element_card = 30, beam_zero_length = 31, beam_orientation = 32 };

// Frame from the end nodes and the orientation code: K > 0 puts node K (at node_k) in the local
// 1-2 plane; -1, -2, -3 choose global +X, +Y, +Z and -4, -5, -6 their opposites. Error 31 for
// coincident ends, 32 when the reference lies on the member's axis.
BeamFrame beam_frame(const BeamPoint& node_i, const BeamPoint& node_j, int orientation,
                     const BeamPoint& node_k = {});

// Frame from the member vector d (node J minus node I) and a reference vector v that lies in the
// local 1-2 plane: error 31 when d is zero, 32 when v lies on the member's axis to within a sine
// of 1e-10 (a reference that close leaves axis 2 to rounding). BEAM and BEAMX share it.
BeamFrame beam_frame_from_reference(const BeamPoint& d, const BeamPoint& v);

// Local stiffness of the unreleased member, with shear deformation where A2 or A3 is non-zero.
BeamMatrix12 beam_local_stiffness(const BeamMaterial& material, const BeamSection& section,
                                  double length);

// Local freedoms released by the two end codes (digits read from the left, 0 keeps the freedom).
std::array<bool, 12> beam_released_freedoms(int release_i, int release_j);

// Statically condenses local freedom p out of k and every load set: its row, column and end
// forces become zero. The caller makes sure k(p, p) is a usable pivot.
void condense_freedom(BeamMatrix12& k, std::span<BeamEndForces> sets, int p);

// False when the releases leave a mechanism the condensation cannot pass: axial or torsion freedom
// released at both ends, or in a bending plane both shears or three of its four freedoms.
bool beam_releases_stable(const std::array<bool, 12>& released);

// Everything one element contributes. Error 30 for an unstable release set (checked before any
// arithmetic) or a load reference outside the tables.
BeamMatrices beam_element_matrices(const BeamMaterial& material, const BeamSection& section,
                                   const BeamElementData& element,
                                   std::span<const BeamEndForces> fixed_end_sets,
                                   std::span<const BeamElementLoad> element_loads);

}  // namespace klt

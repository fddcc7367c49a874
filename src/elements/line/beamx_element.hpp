// BEAMX element: tapered, shear-flexible member on a Winkler foundation with rigid ends,
// eccentricities and end releases. Axes, properties, stiffness, masses and transformations.
#pragma once

#include <array>
#include <functional>
#include <span>

#include "elements/line/beam_element.hpp"
#include "elements/line/beamx_section.hpp"
#include "elements/line/beamx_stations.hpp"

namespace klt {

enum BeamxElementError : int {
    beamx_foundation_matrix = 27,  // the foundation block of a plane cannot be formed
    beamx_no_flexible_part = 69,   // no flexible length, a negative or non-finite stiffness, a bad release
};

using BeamxLoadSets = std::array<BeamEndForces, beamx_load_sets>;  // element load sets A to H

// The axis code an orientation 0 stands for under CONV 0: -3 (+Z), or -4 (-X) for a member within
// about half a degree of global Z.
int beamx_default_orientation(const BeamPoint& node_i, const BeamPoint& node_j);

// Axes from the end nodes, the orientation code K and the group's convention CONV. K > 0: node K
// lies in the local 1-2 plane. K <= 0 with CONV 0: -1..-3 global +X, +Y, +Z, -4..-6 their
// opposites, 0 is +Z (-3), or -X (-4) for a member within about half a degree of global Z. K <= 0
// with CONV != 0: K turns local 2 about the member by -K degrees (|CONV| = 1) or hundredths of a
// degree, from the global axis made normal to the member (Z, or X for a near-vertical member).
// CONV < 0 then makes old axis 3 the new -2 and old axis 2 the new 3. Errors 31 and 32.
BeamFrame beamx_frame(const BeamPoint& node_i, const BeamPoint& node_j, int orientation, int convention,
                      const BeamPoint& node_k = {});

// The element property block: means over a member tapering from SEC1 at I to SEC2 at J.
struct BeamxProperties {
    double area = 0;          // (A1 + A2 + sqrt(A1 A2)) / 3, the frustum's mean
    double shear_area_2 = 0;  // As2: 0 when the plane has no shear deformation
    double shear_area_3 = 0;
    double torsion = 0;       // J, I2, I3: (a + a^3/4 b^1/4 + sqrt(a b) + a^1/4 b^3/4 + b) / 5
    double inertia_2 = 0;
    double inertia_3 = 0;
    double beta_2 = 0;        // Winkler moduli: plane 1-2 (with I3) and plane 1-3 (with I2)
    double beta_3 = 0;
    double area_i = 0;        // mean areas of the halves at I and at J
    double area_j = 0;
};

// Shear areas A/Chi of the extended set when Chi > 0, else A/SHEAR of the group when SHEAR > 0,
// else none. Betas from the extended set.
BeamxProperties beamx_properties(const BeamxSection& sec1, const BeamxSection& sec2, double chi_2,
                                 double chi_3, double group_shear, double beta_2, double beta_3);

// Rigid zones and eccentricities of an element.
struct BeamxEnds {
    bool rigid = false;                // a rigid-end set is named (RIG != 0)
    std::array<double, 6> offsets{};   // D1, D2, D3 at I, then at J, in the flexible-part axes
    bool eccentric = false;            // an extended set is named (EST != 0), even with zero offsets
    std::array<double, 4> eccentricity{};  // Q2(I), Q3(I), Q2(J), Q3(J)
};

// Lengths of a member with rigid ends: node distance L0, L12 = sqrt(L0^2 - d3^2),
// Lx = sqrt(L12^2 - d2^2) and the flexible length L = Lx + D1(J) - D1(I); without rigid ends all
// are L0. Error 69 when L12^2 <= 0, Lx^2 < 0 or L <= 0.
struct BeamxLengths {
    double l0 = 0, l12 = 0, lx = 0, length = 0;
};
BeamxLengths beamx_lengths(double l0, const BeamxEnds& ends);

// Derived constants the stiffness, the loads and the stations share. Plane 2 is the 1-2 plane
// (bending about 3: I3, Beta2, shear along 2), plane 3 the 1-3 plane.
struct BeamxConstants {
    double length = 0;
    double ea = 0;
    double gj = 0;        // G J*, with A 1e-10 standing for a zero J (stations, loads)
    double gj_real = 0;   // G J, the stiffness's torsion
    BendingPlane plane_2;  // E I*, with A 1e-10 standing for a zero inertia; lambda on a foundation
    BendingPlane plane_3;
    double phi_2 = 0;     // 12 E I* / (L^2 G As); 0 without shear area
    double phi_3 = 0;

    StationSection station_section() const { return {length, ea, gj, plane_2, plane_3}; }
};
BeamxConstants beamx_constants(const BeamMaterial& material, const BeamxProperties& p, double length);

// Elements per foundation decay length that keep the precision: n > 1 (lambda L >= 20) asks.
int beamx_precision_elements(const BeamMaterial& material, const BeamxProperties& p, double length);

// 4 x 4 stiffness of one plane on a Winkler foundation, row-major, on the freedoms (rotation at I,
// deflection at I, rotation at J, deflection at J) with the signs of the 1-3 plane. Error 27 when
// the matrix of end values cannot be inverted.
std::array<double, 16> foundation_stiffness(double ei, double lambda, double length);

// 12 x 12 local stiffness at the ends of the flexible length (before any transformation).
BeamMatrix12 beamx_local_stiffness(const BeamxConstants& c);

// The tilt m of the flexible-part axes R = m T, row-major: the identity without rigid ends.
std::array<double, 9> beamx_axis_tilt(const BeamxEnds& ends, const BeamxLengths& lengths);
// R = m T: row k is axis k of the flexible length in global components.
std::array<BeamPoint, 3> beamx_flexible_axes(const std::array<double, 9>& tilt, const BeamFrame& frame);
// Weight per unit length at the ends of the flexible length: w A_I and w A_J, or -w each for w <= 0.
std::array<double, 2> beamx_end_weights(const BeamMaterial& material, const BeamxProperties& p);

struct BeamxElement {
    BeamMaterial material;
    BeamxProperties properties;
    BeamFrame frame;          // element axes T; frame.length is L0
    BeamxEnds ends;
    int release_i = 0;
    int release_j = 0;
    BeamxLoadSets fixed_end{};  // sets A..H at the ends of the flexible length, local
};

struct BeamxMatrices {
    std::array<double, 78> stiffness{};  // T' K T on the 12 node freedoms, upper triangle by columns
    std::array<std::array<double, 12>, beamx_load_sets> loads{};  // -T' F: equivalent node loads
    std::array<double, 12> masses{};  // lumped, on the 12 node freedoms in global axes
    BeamMatrix12 recovery;     // end forces at the flexible ends from global node displacements
    BeamxLoadSets fixed_end{};  // at the flexible ends, after the releases
    bool end_transform_on = false;
    BeamMatrix12 end_transform;  // E: node freedoms (axes T) to flexible-end freedoms (axes R)
    BeamMatrix12 stiffness_before_release;  // K and F on the node freedoms before the releases;
    BeamxLoadSets fixed_end_before_release{};  // zero without release codes
    std::array<BeamPoint, 3> flexible_axes{};  // R, rows the axes of the flexible length
    std::array<BeamPoint, 2> end_shift{};      // R' D: from node I and node J to the flexible ends
    BeamxLengths lengths;
    double volume = 0;
    double weight = 0;
    double mass = 0;
};

// The precision warning: called with n when the member is too long for its foundation's decay
// length; it returns to go on with the element unchanged.
using BeamxPrecisionWarning = std::function<void(int elements)>;

struct Job;

// The warning as the user meets it: two report lines, then a Yes/No box with Yes preselected; No
// ends the job as stopped by the user, Yes goes on.
void beamx_precision_warning(Job& job, int element, int elements);

// Everything one element contributes, in the order the records need it. Errors 27 and 69; a
// released freedom without a pivot above 1e-12 of the largest diagonal before the releases, or any
// value of the results or of the element's station record that does not come out finite, is 69.
BeamxMatrices beamx_element_matrices(const BeamxElement& element, const BeamxPrecisionWarning& warn,
                                     std::span<const double> station_record = {});

}  // namespace klt

// Four-node plane quadrilaterals with incompatible modes: material law, element matrices, membranes in space.
#pragma once
#include "elements/continuum/continuum_cards.hpp"
#include "numeric/geometry.hpp"

#include <array>
#include <span>

namespace klt {

enum PlaneElementError : int {
    plane_material_error = 37,   // temperatures not rising, singular compliance, D not positive
    plane_geometry_error = 39,   // coincident or collinear nodes, det J <= 0, a side of zero length
    plane_negative_radius = 40,  // an axisymmetric node with Y < 0
};

// KANAL of the group card; axis 3 is the hoop direction of an axisymmetric group, else the normal.
enum class PlaneAnalysis : int { axisymmetric = 0, plane_strain = 1, plane_stress = 2 };
// KFORM: bilinear only, with the two incompatible modes, or with one bubble mode and centre shear.
enum class PlaneFormulation : int { q4 = 0, q6 = 1, qm5 = 2 };

// The ten constants of a material at the element temperature, along the material axes N, S, T.
struct PlaneConstants {
    double e_n = 0, e_s = 0, e_t = 0;
    double nu_ns = 0, nu_nt = 0, nu_st = 0;
    double g_ns = 0;
    double a_n = 0, a_s = 0, a_t = 0;
};

// Stress-strain law in the element frame: components 1-1, 2-2, 3-3 and the engineering shear 1-2.
struct PlaneMaterial {
    std::array<double, 16> d{};       // 4 x 4, column-major
    std::array<double, 4> alpha{};    // thermal strain per degree
    std::array<double, 4> d_alpha{};  // D * alpha
    double e_t = 0;                   // E(T), for the normal spring of membranes
};

// Error 39 when the element names a node twice, other than K = L (a triangle): with a side
// shrunk to a point the modes or the Gauss points may still give a stiffness, of no element.
void check_plane_nodes(const std::array<int, 4>& nodes);

// Compliance along N, S, T rotated by beta (degrees) into the element axes, inverted; plane
// stress condenses the 3-3 component out. Error 37 for a singular compliance or a D whose
// 3-3 (before condensation), 1-1, 2-2 or shear diagonal is not positive.
PlaneMaterial plane_material_matrix(const PlaneConstants& c, double beta_degrees, PlaneAnalysis analysis);

// An element in its two-dimensional frame (axis 1, axis 2): nodes I, J, K, L, K = L a triangle.
struct QuadElement {
    std::array<double, 4> a{}, b{};
    bool triangle = false;
    PlaneAnalysis analysis = PlaneAnalysis::plane_stress;
    PlaneFormulation formulation = PlaneFormulation::q4;
    double thickness = 1.0;  // THICK as used: plane stress thickness, else the volume factor

    bool condensed() const { return formulation != PlaneFormulation::q4 && !triangle; }
    bool centre_shear() const { return formulation == PlaneFormulation::qm5 && !triangle; }
};

// Functions N_I..N_L and the modes P1, P2 at a point, with their derivatives along the element axes.
struct QuadShape {
    std::array<double, 6> n{};
    std::array<double, 6> da{}, db{};
    double det_j = 0;
};

// With bubble: P1 = (1 - xi^2)(1 - eta^2) and P2 = 0. Error 39 when det J <= 0.
QuadShape quad_shape_functions(const QuadElement& e, double xi, double eta, bool bubble);

// Strains (1-1, 2-2, 3-3, 1-2) from the twelve element freedoms: axis-1 displacements of I..L,
// axis-2 displacements of I..L, then the modes (1 and 2 along axis 1, 1 and 2 along axis 2).
struct StrainMatrix {
    std::array<double, 48> b{};  // 4 x 12, column-major
    double factor = 0;           // det J * radius (axisymmetric) * thickness
    std::array<double, 4> n{};   // N_I..N_L at the point
    double radius = 0;
};
StrainMatrix quad_strain_matrix(const QuadElement& e, double xi, double eta);

inline constexpr int plane_max_stress_rows = 20;  // CEN and four side points, four stresses each

// Element matrices in the element frame, freedoms as above. After condensation rows and columns
// 1-8 are the element; the mode freedoms are dropped for Q4 and triangles.
struct PlaneElementMatrices {
    std::array<double, 144> stiffness{};  // 12 x 12
    std::array<double, 96> loads{};       // 12 x 8 load sets A..H
    std::array<double, 4> volume{};       // nodal shares of the element volume (integral of N)
    std::array<double, 240> recovery{};   // 20 x 12: stresses at the selected points
    std::array<double, 160> load_set_terms{};  // 20 x 8
    std::array<double, 20> thermal_stress{};   // per unit temperature multiplier
};

// What the element loads depend on besides its geometry and material.
struct PlaneElementState {
    std::array<double, 4> temperatures{};  // nodal T
    double reference_temperature = 0;      // TREF
    int stress_rows = 4;                   // NR: 1 (no point), 4, 8, ..., 20
    std::array<double, 8> temperature_multipliers{};
    std::array<double, 8> pressures{};     // side I-J pressure of each load set
};

// 2 x 2 Gauss stiffness and thermal loads, recovery rows at the centre and side points (side
// points in side axes: normal across, along, 3-3, shear), condensation of the modes with their
// thermal share of the stresses, and the side I-J pressure.
PlaneElementMatrices plane_element_matrices(const QuadElement& e, const PlaneMaterial& m, const PlaneElementState& s);

// Everything one element of a group is formed from; positions in global X, Y, Z.
struct PlaneElementInput {
    std::array<Vec3, 4> nodes{};
    std::array<double, 4> temperatures{};
    bool triangle = false;
    PlaneAnalysis analysis = PlaneAnalysis::plane_stress;
    PlaneFormulation formulation = PlaneFormulation::q4;
    double thickness = 1.0;
    double reference_temperature = 0;
    int stress_rows = 4;
    double weight = 0;   // per unit volume
    double density = 0;  // mass per unit volume
    std::array<double, 8> pressures{};  // p(s) on side I-J
    bool normal_spring = false;         // membranes only
};

// An element in global freedoms, in the order of its DOF list: type 4 Y of I..L then Z of I..L
// (8), membranes X, Y, Z of I..L direction by direction (12).
struct FormedPlaneElement {
    int freedoms = 8;
    std::array<double, 144> stiffness{};  // ND x ND, leading dimension 12, both triangles
    std::array<double, 96> loads{};       // leading dimension 12, sets A..H
    std::array<double, 12> masses{};
    std::array<double, 240> recovery{};   // 20 x ND, leading dimension 20
    std::array<double, 160> load_set_terms{};
    double volume = 0, weight = 0, mass = 0;
};

// A two-dimensional quadrilateral in the global Y-Z plane (element type 4). Error 40 for a node
// with Y < 0 in an axisymmetric group; all values per radian there.
FormedPlaneElement form_plane_element(const PlaneElementInput& in, const PlaneMaterial& m,
                                      const GlobalLoadMultipliers& loads);

// A plane stress membrane in space (element type 3), axes from I-J and I-L, stresses in its frame.
FormedPlaneElement form_membrane_element(const PlaneElementInput& in, const PlaneMaterial& m,
                                         const GlobalLoadMultipliers& loads);

// k n n^T on the translations of each of the four nodes of a membrane (positions i, 4 + i, 8 + i).
void add_normal_stiffness(std::span<double, 144> stiffness, const Vec3& n, double k);

}  // namespace klt

// Eight-node bricks with three incompatible modes, and six-node wedges given as bricks with nodes
// 3 = 4 and 7 = 8: shape functions, strains, material law, temperature fit, face pressures, face
// stresses, and the element matrices they make.
#pragma once
#include <array>
#include <optional>
#include <span>

namespace klt {

enum SolidError : int {
    solid_geometry = 61,       // det J not positive, degenerate face, singular temperature fit
    solid_element_card = 62,
    solid_material_axes = 63,  // axes that cannot be formed, axis nodes outside the model
    solid_pressure_card = 64,
    solid_allocation = 65,
    solid_group_card = 66,
    solid_material = 67,       // temperatures not rising, E too small, compliance not invertible
    solid_load_table_card = 75,
};

inline constexpr int brick_nodes = 8;
inline constexpr int brick_functions = 11;      // eight nodes and the three modes
inline constexpr int brick_freedoms = 24;       // X, Y, Z of nodes 1..8
inline constexpr int brick_all_freedoms = 33;   // and the nine of the modes
inline constexpr int solid_rows_per_point = 6;  // xx, yy, zz, xy, yz, xz (engineering shears)

// Gauss-Legendre points and weights of orders 1 to 4.
struct GaussRule {
    std::array<double, 4> points{};
    std::array<double, 4> weights{};
    int order = 0;
};
GaussRule gauss_rule(int order);

// Coordinates and temperatures of the element's eight nodes.
struct BrickNodes {
    std::array<double, brick_nodes> x{}, y{}, z{}, t{};
};

// One point of the element in natural coordinates (r, s, t).
struct BrickPoint {
    std::array<double, brick_nodes> n{};                        // N_1..N_8
    std::array<std::array<double, 3>, brick_functions> natural{};  // dN/dr, dN/ds, dN/dt per function
    std::array<std::array<double, 3>, 3> j{};                   // J(a, b) = dx_b / dxi_a
    std::array<std::array<double, 3>, 3> c{};                   // adjugate: det J times J^-1
    double det_j = 0;
    std::array<std::array<double, brick_functions>, 3> global{};  // dN_i / dx_a, row a

    double along(const std::array<double, brick_nodes>& nodal) const;  // sum N_i v_i
};

// N, J, its adjugate and determinant, and the global derivatives of `function_count` functions
// (8, or 11 with the modes (1 - r^2)/2, (1 - s^2)/2, (1 - t^2)/2, which do not enter J). A det J
// below 1e-30 (negative: the element is numbered the wrong way round) is error 61.
BrickPoint brick_shape_functions(const BrickNodes& nodes, double r, double s, double t, int function_count);

// N and J only, without the determinant test (face integration).
BrickPoint brick_shape_and_jacobian(const BrickNodes& nodes, double r, double s, double t);

// B (6 x 33, column-major) of the point: strains xx, yy, zz, xy, yz, xz from the displacements
// X, Y, Z of each function.
using BrickStrainMatrix = std::array<double, solid_rows_per_point * brick_all_freedoms>;
BrickStrainMatrix brick_strain_matrix(const BrickPoint& point);

// A material as its cards give it: rows of T and twelve constants (E1, E2, E3, nu12, nu13, nu23,
// G12, G13, G23, a1, a2, a3) and its axes.
struct SolidMaterialCard {
    std::span<const double> rows;  // NT rows of 13 values
    double beta = 0;               // degrees; used by the angle form only
    int axes = 0;                  // 0 global, -1 by angle, 1 by three nodes
    std::array<std::array<double, 3>, 3> axis_nodes{};  // positions of the three nodes (axes 1)
};

// The material law in global axes at one element.
struct SolidMaterial {
    std::array<double, 36> d{};     // 6 x 6, column-major
    std::array<double, 6> alpha{};  // thermal strains per degree, engineering shears
    std::array<double, 6> d_alpha{};
    bool isotropic = false;
};

// Constants at te; an isotropic material (E, nu and G equal within 1e-5) in the Lame form, else
// the inverted orthotropic compliance turned from the material axes (angle form: axis 1 at beta
// above the radial direction of the centroid xc, yc; three nodes: axis 1 from node 2 to node 1,
// axis 3 normal to the three) into global axes. Errors 67 and 63.
SolidMaterial solid_material_matrix(const SolidMaterialCard& card, double te, double xc, double yc);

// a0 + a1 x + a2 y + a3 z: the least-squares linear temperature field of the element over the
// 2 x 2 x 2 Gauss points. Error 61 when the moment matrix is singular.
std::array<double, 4> brick_temperature_fit(const BrickNodes& nodes);

// A face pressure: uniform (type 1) or hydrostatic (type 2, value times the depth below free_z).
struct FacePressure {
    int type = 1;
    int face = 1;  // 1..6
    double value = 0;
    double free_z = 0;
};

// Adds the nodal forces of `load` on its face to `forces` (X, Y, Z per node, node-major) by the
// 4 x 4 Gauss rule; a positive pressure pushes toward the inside. Face 2 of a wedge is collapsed
// and takes nothing. Error 61 for a degenerate face.
void face_pressure_loads(const BrickNodes& nodes, const FacePressure& load, bool wedge,
                         std::span<double, brick_freedoms> forces);

// sigma' = Q sigma: stresses in the axes of `face` (first axis along its first tangent, third
// along its normal) from the point's J and adjugate. Error 61 for a zero normal or tangent.
std::array<double, 36> face_stress_rotation(const BrickPoint& point, int face);

// The group values one element needs besides its nodes and material.
struct SolidLoads {
    std::array<std::array<double, 8>, 3> acceleration{};  // X, Y, Z per load set
    std::array<double, 8> temperature{};                  // multipliers of the temperature change
    std::array<double, 8> angular_velocity{};
    std::array<std::optional<FacePressure>, 8> pressure{};  // the pressure acting in each set
    bool thermal = false;  // some temperature multiplier is not 0
};

struct SolidElement {
    BrickNodes nodes;
    bool wedge = false;
    int face = 0;  // stress face 0..6
    double tref = 0;
    double weight = 0;   // per unit volume
    double density = 0;  // mass density
};

// Element matrices after condensation of the modes, over the 24 node freedoms.
struct SolidMatrices {
    std::array<double, brick_freedoms*(brick_freedoms + 1) / 2> stiffness{};  // packed upper triangle
    std::array<std::array<double, brick_freedoms>, 8> loads{};
    std::array<double, brick_freedoms> masses{};
    int rows = 6;                                                  // 6, or 12 with a stress face
    std::array<double, 12 * brick_freedoms> recovery{};            // rows x 24, leading dimension rows
    std::array<double, 12 * 8> load_set_terms{};                   // rows per set
    double volume = 0, weight = 0, mass = 0;
    double temperature = 0;  // Te
};

// The element's stiffness, loads, masses and stress recovery at its centre and, with a face, at
// the centre of that face in the face's axes.
SolidMatrices solid_element(const SolidElement& element, const SolidMaterial& material, const SolidLoads& loads);

// Te, Xc, Yc: means over the element's distinct nodes (six for a wedge).
std::array<double, 3> solid_centroid(const BrickNodes& nodes, bool wedge);

}  // namespace klt

// One flat sub-triangle of a shell element in its own axes: constant-strain membrane with two
// hierarchical edge modes, and a reduced Hsieh-Clough-Tocher plate-bending macro-triangle.
#pragma once
#include <array>

#include "elements/continuum/shell_material.hpp"

namespace klt {

// Vertex 3 is the element's centre node (corner 3 of a triangle). b_i = y_j - y_k and
// c_i = x_k - x_j for the cyclic order (i, j, k), so grad L_i = (b_i, c_i) / 2A.
struct SubTriangleShape {
    std::array<double, 3> b{}, c{};
    double two_area = 0.0;  // c3 b2 - c2 b3, positive for counter-clockwise vertices
};

// The shape of the triangle with vertices (x_i, y_i).
SubTriangleShape subtriangle_shape(const std::array<double, 3>& x, const std::array<double, 3>& y);

// A symmetric local matrix and a load vector of up to 11 freedoms, leading dimension `size`.
struct SubTriangleMatrix {
    int size = 0;
    std::array<double, 121> k{};
    double& operator()(int i, int j) { return k[i + size * j]; }  // 0-based
    double operator()(int i, int j) const { return k[i + size * j]; }
};
struct SubTriangleLoad {
    int size = 0;
    std::array<double, 11> f{};
};

// Values per vertex: v(r, vertex) at r + 3 * vertex, r over (x, y, xy).
using VertexTriples = std::array<double, 9>;

// Membrane freedoms: ux1, uy1, ux2, uy2, ux3, uy3 along the sub-triangle axes and, with
// edge_modes 2, the mid-edge displacements ux4, uy4 of edge 2-3 (shape 4 L2 L3) and ux5, uy5 of
// edge 3-1 (shape 4 L3 L1) in excess of the straight line. Thickness t varies linearly between
// the vertex values; a mean thickness of 0 or below gives zeros. 2A = 0 is error 59.
SubTriangleMatrix shell_membrane_stiffness(const SubTriangleShape& s, const std::array<double, 3>& t,
                                           const ShellMaterial& d, int edge_modes);
// f = -int t B' s0 dA with the initial stress s0 linear between its vertex values.
SubTriangleLoad shell_membrane_load(const SubTriangleShape& s, const std::array<double, 3>& t,
                                    const VertexTriples& s0, int edge_modes);
// D B of the constant strain: 3 rows by (ux1, ux2, ux3, uy1, uy2, uy3), column-major.
std::array<double, 18> shell_membrane_strain(const SubTriangleShape& s, const ShellMaterial& d);

// Bending freedoms per vertex: w along the normal, theta1 = dw/dy (about x), theta2 = -dw/dx
// (about y); with edge_modes 2 also freedom 10 on edge 2-3 and 11 on edge 3-1: the rotation about
// the edge direction (2 to 3, 3 to 1) at its mid-point in excess of the mean of its ends. Edge 1-2,
// and every edge without edge modes, has a normal slope linear along it. Curvatures
// (w,xx, w,yy, 2 w,xy); moments M = -(tb^3/12) D kappa. Error 59 for 2A = 0 or an edge of zero
// length; a mean thickness of 0 or below gives zeros.
SubTriangleMatrix shell_bending_stiffness(const SubTriangleShape& s, const std::array<double, 3>& tb,
                                          const ShellMaterial& d, int edge_modes);
// f = -int kappa' m0 dA with the initial moment m0 linear between its vertex values.
SubTriangleLoad shell_bending_load(const SubTriangleShape& s, const std::array<double, 3>& tb,
                                   const VertexTriples& m0, int edge_modes);
// Moments at each vertex per freedom, 3 rows by (w1, w2, w3, theta1 of 1..3, theta2 of 1..3),
// column-major, with the vertex's own thickness: the mean curvature of the two pieces that meet
// there, all edges linear.
std::array<std::array<double, 27>, 3> shell_bending_strain_nodal(const SubTriangleShape& s,
                                                                 const std::array<double, 3>& tb,
                                                                 const ShellMaterial& d);

}  // namespace klt

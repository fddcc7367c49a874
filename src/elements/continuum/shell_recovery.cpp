// Lumped volume shares, pressure areas and stress-recovery matrices of a shell element.
#include "elements/continuum/shell_recovery.hpp"

namespace klt {
namespace {

// Builds the lumped volumes, the area vectors and the matrices that turn corner freedoms into
// stresses and moments. Each sub-triangle first adds its shares and fills stress rows at its three
// vertices over all 30 freedoms. For a quadrilateral the centre's six columns are then folded into
// the corners, and only after that are the vertex rows combined into centroid and corner values.
constexpr int rows = 6;
// Five points with six freedoms each; the centre holds 24 to 29.
constexpr int point_freedoms = 30;  // corners and centre
using PointValues = std::array<double, rows * point_freedoms>;  // (r, j) at r + 6 j

}  // namespace

ShellMassAndRecovery shell_mass_and_recovery(const ShellElement& element, double factor) {
    ShellMassAndRecovery out;
    const bool quad = element.corners() == 4;
    const ShellMaterial& d = element.data().material;
    // Must start at zero, since rows are accumulated; a triangle uses the first entry only.
    std::array<std::array<PointValues, 3>, 4> point{};  // [sub-triangle][vertex]

    for (int k = 0; k < element.subtriangle_count(); ++k) {
        const ShellSubTriangle& t = element.subtriangle(k);
        const double area = t.shape.two_area / 2.0;
        // A third of the sub-triangle's volume: area 3 and thickness 0.1 at each vertex give 3 *
        // 0.3 / 9 = 0.1 out of 0.3.
        const double q = factor * area *
                         (element.thickness_at(t.node[0], false) + element.thickness_at(t.node[1], false) +
                          element.thickness_at(t.node[2], false)) /
                         9.0;
        // A quadrilateral's centre takes no share: each sub-triangle's goes half to either corner.
        const int sharing = quad ? 2 : 3;
        // Two shares of 1.5 q still make up the whole volume 3 q.
        const double share = quad ? 1.5 * q : q;
        for (int v = 0; v < sharing; ++v) {
            const int c = t.node[v];
            for (int j = 0; j < 3; ++j) {
                out.volume[6 * c + j] += share;
                out.normal_area[c][j] += area / sharing * t.normal[j];
            }
        }

        // Constant membrane stress of the sub-triangle, the same at its three points.
        const auto db = shell_membrane_strain(t.shape, d);
        for (int v = 0; v < 3; ++v)
            for (int j = 0; j < 3; ++j) {
                const int freedom = 6 * t.node[v] + j;
                for (int r = 0; r < 3; ++r) {
                    // Columns of db run ux of the three vertices, then uy; the vertex frame's
                    // first two axes turn them into element axes.
                    const double value = db[r + 3 * v] * t.frame[v][0][j] + db[r + 3 * (3 + v)] * t.frame[v][1][j];
                    for (auto& p : point[k]) p[r + rows * freedom] += value;
                }
            }
        // Moments at each vertex from the deflections and the rotations of all three.
        const auto moments = shell_bending_strain_nodal(
            t.shape,
            {element.thickness_at(t.node[0], true), element.thickness_at(t.node[1], true),
             element.thickness_at(t.node[2], true)},
            d);
        for (int at = 0; at < 3; ++at) {
            const auto& m = moments[at];
            PointValues& p = point[k][at];
            for (int v = 0; v < 3; ++v) {
                const int base = 6 * t.node[v];
                for (int j = 0; j < 3; ++j)
                    for (int r = 0; r < 3; ++r) {
                        // The deflection acts along the frame's third axis, the rotations about
                        // its first two.
                        p[3 + r + rows * (base + j)] += m[r + 3 * v] * t.frame[v][2][j];
                        p[3 + r + rows * (base + 3 + j)] +=
                            m[r + 3 * (3 + v)] * t.frame[v][0][j] + m[r + 3 * (6 + v)] * t.frame[v][1][j];
                    }
            }
        }
    }

    if (quad) {
        // The centre's freedoms follow the corners through the factors of the condensation.
        for (int i = point_freedoms - 1; i >= 24; --i) {
            // Counting down matters: column i is spread over all lower ones, including centre
            // freedoms that are eliminated next. A pivot below 1e-30 is passed over.
            if (!(element.k(i, i) >= 1e-30)) continue;
            for (int j = 0; j < i; ++j) {
                const double c = element.k(j, i);
                if (c == 0.0) continue;
                for (auto& sub : point)
                    for (auto& p : sub)
                        for (int r = 0; r < rows; ++r) p[r + rows * j] -= p[r + rows * i] * c;
            }
        }
    }

    const int nd = element.kept_freedoms();
    for (int j = 0; j < nd; ++j)
        for (int r = 0; r < rows; ++r) {
            const int at = r + rows * j;
            if (quad) {
                // Vertex 2 of each sub-triangle is the centre node.
                const double s = (point[0][2][at] + point[1][2][at] + point[2][2][at] + point[3][2][at]) / 4.0;
                out.centre[at] = s;
                for (int c = 0; c < 4; ++c) {
                    // Corner c touches the sub-triangles on edges c - 1 and c; for corner 0 these
                    // are 3 and 0.
                    const int before = (c + 3) % 4;
                    // Twice the mean of the four edge-end values less the centre value, a linear
                    // extrapolation: 10, 12, 10, 12 around a centre of 8 give 22 - 8 = 14.
                    out.corner[c + 4 * at] =
                        (point[before][0][at] + point[before][1][at] + point[c][0][at] + point[c][1][at]) / 2.0 - s;
                }
            } else {
                out.centre[at] = (point[0][0][at] + point[0][1][at] + point[0][2][at]) / 3.0;
                for (int c = 0; c < 3; ++c) out.corner[c + 4 * at] = point[0][c][at];
            }
        }
    return out;
}

}  // namespace klt

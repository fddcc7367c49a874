// Section values of the BEAMX shapes: plain, built-up, thin-walled and polygonal sections.
#include "elements/line/beamx_section.hpp"

#include "job/solver_error.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace klt {

namespace {

// The divisions by 3, 12 and 24 are these products, so the printed sets keep their last digits.
constexpr double third = 0.3333333333333333;
constexpr double twelfth = 0.08333333333333333;
constexpr double twenty_fourth = 0.041666666666666664;
constexpr double torsion_third = 0.33333333;  // the eight-digit third of the rectangle's torsion
constexpr double quarter_pi = 0.785398164;
constexpr double pi_64 = 0.049087385;
constexpr double pi = 3.141592654;
constexpr double half_degree = 0.0087266464626;  // half a degree in radians
constexpr double half_pi = 1.570796327;

double cube(double x) { return x * x * x; }

// Shape conditions and the area are tested with negations so that a NaN fails them too.
void require(bool condition)
{
    if (!condition) report_solver_error(beamx_geometric_set);
}

double checked_area(double area)
{
    require(area > 0);
    return area;
}

BeamxSection rectangle(double d1, double d2)
{
    BeamxSection s;
    s.area = checked_area(d1 * d2);
    s.inertia_3 = d1 * cube(d2) * twelfth;
    s.inertia_2 = d2 * cube(d1) * twelfth;
    const double t = std::min(d1, d2);
    const double h = std::max(d1, d2);
    const double r = t / h;
    s.torsion = cube(t) * h * (torsion_third - 0.21 * r + 0.0175 * std::pow(r, 5));
    return s;
}

// Flange d1 x d4 on a web of thickness d3 over the total depth d2.
BeamxSection tee(double d1, double d2, double d3, double d4)
{
    require(d2 - d4 >= 0 && d1 - d3 >= 0);
    BeamxSection s;
    s.area = checked_area((d1 - d3) * d4 + d3 * d2);
    const double y = ((d1 - d3) * d4 * d4 + d3 * d2 * d2) / (2 * s.area);
    s.inertia_3 = ((cube(y) - cube(y - d4)) * (d1 - d3) + (cube(d2 - y) + cube(y)) * d3) * third;
    s.inertia_2 = (cube(d3) * (d2 - d4) + cube(d1) * d4) * twelfth;
    s.torsion = (cube(d4) * (d1 - d3) + cube(d3) * d2) * third;
    return s;
}

BeamxSection circle(double d1)
{
    BeamxSection s;
    s.area = checked_area(quarter_pi * d1 * d1);
    s.inertia_3 = s.inertia_2 = pi_64 * d1 * d1 * d1 * d1;
    s.torsion = 2 * s.inertia_3;
    return s;
}

// Walls d3 thick across d1 and d4 thick across d2.
BeamxSection box(double d1, double d2, double d3, double d4)
{
    const double a = d1 - 2 * d3;
    const double b = d2 - 2 * d4;
    require(a >= 0 && b >= 0);
    BeamxSection s;
    s.area = checked_area(d1 * d2 - a * b);
    s.inertia_3 = (d1 * cube(d2) - a * cube(b)) * twelfth;
    s.inertia_2 = (d2 * cube(d1) - b * cube(a)) * twelfth;
    const double wall_1 = d1 - d3;
    const double wall_2 = d2 - d4;
    s.torsion = 2 * d3 * d4 * wall_1 * wall_1 * wall_2 * wall_2 / (wall_2 * d4 + wall_1 * d3);
    return s;
}

BeamxSection symmetric_i(double d1, double d2, double d3, double d4)
{
    const double b = d2 - 2 * d4;
    require(b >= 0);
    BeamxSection s;
    s.area = checked_area(d1 * d2 - (d1 - d3) * b);
    s.inertia_3 = (d1 * cube(d2) - (d1 - d3) * cube(b)) * twelfth;
    s.inertia_2 = (cube(d3) * b + 2 * cube(d1) * d4) * twelfth;
    s.torsion = (cube(d3) * b + 2 * cube(d4) * d1) * third;
    return s;
}

BeamxSection tube(double d1, double d2)
{
    BeamxSection s;
    s.area = checked_area(quarter_pi * (d1 * d1 - d2 * d2));
    s.inertia_3 = s.inertia_2 = pi_64 * (d1 * d1 * d1 * d1 - d2 * d2 * d2 * d2);
    s.torsion = 2 * s.inertia_3;
    return s;
}

// Leg d1 along 3 of thickness d4, leg d2 along 2 of thickness d3.
BeamxSection angle(double d1, double d2, double d3, double d4)
{
    const double a = d1 - d3;
    const double b = d2 - d4;
    require(a >= 0 && b >= 0);
    BeamxSection s;
    s.area = checked_area(d1 * d2 - a * b);
    const double y = (d1 * d4 * d4 / 2 + b * d3 * (b / 2 + d4)) / s.area;
    s.inertia_3 = (cube(y) * d1 - cube(y - d4) * a + cube(d2 - y) * d3) * third;
    const double z = (d2 * d3 * d3 / 2 + a * d4 * (a / 2 + d3)) / s.area;
    s.inertia_2 = (cube(z) * d2 - cube(z - d3) * b + cube(d1 - z) * d4) * third;
    s.torsion = (cube(d4) * (d1 - d3 / 2) + cube(d3) * (d2 - d4 / 2)) * third;
    return s;
}

// Base d1 x d4, two legs of height d2 and thickness d3.
BeamxSection channel(double d1, double d2, double d3, double d4)
{
    const double a = d1 - 2 * d3;
    const double b = d2 - d4;
    require(a >= 0 && b >= 0);
    BeamxSection s;
    s.area = checked_area(d1 * d2 - a * b);
    const double y = (d1 * d2 * d2 / 2 - (b / 2 + d4) * a * b) / s.area;
    s.inertia_3 = (cube(y) * d1 - cube(y - d4) * a + 2 * d3 * cube(d2 - y)) * third;
    s.inertia_2 = (cube(d1) * d2 - cube(a) * b) * twelfth;
    s.torsion = (cube(d4) * (d1 - d3) + cube(d3) * (2 * d2 + d4)) * third;
    return s;
}

// Flanges d1 x d4 and d5 x d6 on a web of thickness d3 over the total depth d2.
BeamxSection unequal_i(double d1, double d2, double d3, double d4, double d5, double d6)
{
    const double w = d2 - d4 - d6;
    require(w >= 0);
    BeamxSection s;
    s.area = checked_area(w * d3 + d1 * d4 + d5 * d6);
    const double y = (d1 * d4 * d4 / 2 + w * d3 * (w / 2 + d4) + d5 * d6 * (d2 - d6 / 2)) / s.area;
    s.inertia_3 = (cube(y) * d1 - cube(y - d4) * (d1 - d3) + cube(d2 - y) * d5 -
                   cube(d2 - y - d6) * (d5 - d3)) *
                  third;
    s.inertia_2 = (cube(d3) * w + cube(d1) * d4 + cube(d5) * d6) * twelfth;
    s.torsion = (cube(d3) * w + cube(d4) * d1 + cube(d6) * d5) * third;
    return s;
}

// Equal legs d1 of thickness d2, in the principal axes.
BeamxSection equal_angle(double d1, double d2)
{
    const double a = d1 - d2;
    require(a >= 0);
    BeamxSection s;
    s.area = checked_area((a + d1) * d2);
    s.inertia_2 = (d1 * d1 * d1 * d1 - a * a * a * a) * twelfth;
    s.inertia_3 = s.inertia_2 - (a * d1) * (a * d1) * d2 / (2 * (a + d1));
    s.torsion = s.area * d2 * d2 * third;
    return s;
}

// Isosceles triangle of base d1 along 3 and height d2 along 2.
BeamxSection triangle(double d1, double d2)
{
    BeamxSection s;
    s.area = checked_area(d1 * d2 / 2);
    s.inertia_3 = d1 * cube(d2) * 0.027777777777777776;
    s.inertia_2 = d2 * cube(d1) * 0.020833333333333332;
    const double r = d1 / d2;
    s.torsion = r >= 1.732 ? (r - 0.8592) * d2 * d2 * d2 * d2 * 0.0915 : cube(d1) * d2 / (15 * r * r + 20);
    return s;
}

// The inner triangle is the outer one shrunk about its incentre until the walls are d3 thick:
// its height is d2 (1 - d3/r) with r the inradius.
BeamxSection hollow_triangle(double d1, double d2, double d3)
{
    require(d3 >= 0 && d1 > 0 && d2 > 0);
    const double inradius = d1 * d2 / (d1 + 2 * std::sqrt(d1 * d1 / 4 + d2 * d2));
    const double h = d2 * (1 - d3 / inradius);
    require(h > 0);
    const double b = h * d1 / d2;
    BeamxSection s;
    s.area = checked_area((d1 * d2 - b * h) / 2);
    s.inertia_3 = (d1 * cube(d2) - b * cube(h)) / 36;
    s.inertia_2 = (d2 * cube(d1) - h * cube(b)) / 48;
    const double bm = (b + d1) / 2;
    const double hm = (h + d2) / 2;
    const double sm = std::sqrt(bm * bm / 4 + hm * hm);
    s.torsion = bm * bm * hm * hm * d3 / (bm + 2 * sm);
    return s;
}

// Outer radius d1, wall t = d1 - d2, opening d3 degrees.
BeamxSection ring_sector(double d1, double t, double d3)
{
    require(t > 0 && d1 > 0 && d3 < 360);
    const double alpha = d3 * half_degree;
    BeamxSection s;
    s.area = checked_area(alpha * t * (2 * d1 - t));
    const double c = std::cos(alpha);
    const double sn = std::sin(alpha);
    const double r = t / d1;
    const double k = 1 - 1.5 * r + r * r - r * r * r / 4;
    const double d1t = d1 * d1 * d1 * t;
    s.inertia_3 = (r * r * sn * sn * (r * r / 6 - r + 1) / (3 * alpha * (2 - r)) +
                   (alpha + c * sn - 2 * sn * sn / alpha) * k) *
                  d1t;
    s.inertia_2 = (alpha - c * sn) * d1t * k;
    s.torsion = 2 * third * alpha * d1 * cube(t);
    return s;
}

// Side d1, side count n (a real number, at least 3).
BeamxSection polygon(double d1, double n)
{
    require(d1 > 0 && n >= 3);
    const double theta = pi / n;
    const double cot = 1 / std::tan(theta);
    BeamxSection s;
    s.area = checked_area(d1 * d1 * n * cot / 4);
    const double radius = d1 / (2 * std::sin(theta));
    s.inertia_3 = s.inertia_2 = (6 * radius * radius - d1 * d1) * s.area * twenty_fourth;
    const double apothem = d1 * cot / 2;
    s.torsion = half_pi * apothem * apothem * apothem * apothem;
    return s;
}

// Side d1, side count n, wall d3. J is the thin-wall 4 Am^2 t / perimeter on the mid-wall polygon.
BeamxSection hollow_polygon(double d1, double n, double d3)
{
    require(d1 > 0 && n >= 3);
    const double theta = pi / n;
    const double tan = std::tan(theta);
    const double rho = d3 * tan / d1;
    const double apothem = d1 / (2 * tan);
    require(apothem > d3);
    BeamxSection s;
    s.area = checked_area((1 - rho) * d1 * n * d3);
    s.inertia_3 = s.inertia_2 = (4 * rho * rho - 3 * rho - 2 * rho * rho * rho + 1) *
                                (1 / (tan * tan) + torsion_third) * cube(d1) * n * d3 / 8;
    const double mid = apothem - d3 / 2;
    s.torsion = 2 * n * cube(mid) * tan * d3;
    return s;
}

// Box d1 x d2 with walls d4 whose one d1-wall is open between two lips of width d3.
BeamxSection lipped_box(double d1, double d2, double d3, double d4)
{
    const double b = d1 - 2 * d4;
    const double h = d2 - 2 * d4;
    const double c = d1 - 2 * d3;
    require(b >= 0 && h >= 0 && c >= 0 && c < b);
    BeamxSection s;
    s.area = checked_area(d1 * d2 - b * h - c * d4);
    const double y = ((d1 * d2 * d2 - c * d4 * d4) / 2 - (h / 2 + d4) * b * h) / s.area;
    s.inertia_3 = (2 * (cube(y) * d3 - (d3 - d4) * cube(y - d4)) + cube(d2 - y) * d1 - cube(d2 - y - d4) * b) *
                  third;
    s.inertia_2 = (cube(d1) * d2 - cube(b) * h - cube(c) * d4) * twelfth;
    s.torsion = (2 * (d3 - d4 / 2 + d2 - d4) + (d1 - d4)) * cube(d4) * third;
    return s;
}

// A U of width d3 and depth d2 with outward flanges to the overall width d1; walls d4.
BeamxSection hat(double d1, double d2, double d3, double d4)
{
    const double a = d3 - 2 * d4;
    const double b = d2 - d4;
    const double c = d1 - d3;
    require(a >= 0 && b >= 0 && c >= 0);
    BeamxSection s;
    s.area = checked_area(c * d4 + d3 * d2 - a * b);
    const double y = (d3 * d2 * d2 - b * a * b + c * d4 * d4) / (2 * s.area);
    s.inertia_3 = (cube(y) * (d1 - a) + cube(d2 - y) * d3 - cube(b - y) * a - cube(y - d4) * c) * third;
    s.inertia_2 = ((cube(d3) - cube(a)) * b + cube(d1) * d4) * twelfth;
    s.torsion = (2 * ((d1 - (d3 - d4)) + (d2 - d4)) + (d3 - d4)) * cube(d4) * third;
    return s;
}

// Two channels (base d1, legs d3, thickness d4) over the overall depth d2; legs facing each other
// (facing) or turned outward (back to back).
BeamxSection channel_pair(double d1, double d2, double d3, double d4, bool facing)
{
    const double a = d1 - 2 * d4;
    const double b = d3 - d4;
    const double c = d2 - 2 * d3;
    require(a >= 0 && b >= 0 && c >= 0);
    BeamxSection s;
    s.area = checked_area(2 * (d1 * d3 - a * b));
    s.inertia_3 = facing ? (d1 * cube(d2) - a * cube(2 * b + c) - 2 * d4 * cube(c)) * twelfth
                         : (2 * d4 * cube(d2) + a * cube(2 * d4 + c) - d1 * cube(c)) * twelfth;
    s.inertia_2 = (cube(d1) * d3 - cube(a) * b) / 6;
    s.torsion = 2 * third * ((2 * d3 - d4) + (d1 - d4)) * cube(d4);
    return s;
}

// Z: flanges d1 (web included) on opposite sides of the web, depth d2, thickness d4. I3 is the
// d1 x d2 rectangle about its mid-axis less the two voids a x b beside it.
BeamxSection zed(double d1, double d2, double d4)
{
    const double a = d1 - d4;
    const double b = d2 / 2 - d4;
    require(a >= 0 && b >= 0);
    const double c = d1 - d4 / 2;
    BeamxSection s;
    s.area = checked_area(d1 * d2 - 2 * a * b);
    s.inertia_3 = d1 * cube(d2) * twelfth - 2 * third * a * cube(b);
    s.inertia_2 = 2 * third * d4 * (cube(d4) / 8 + cube(c) + b * d4 * d4 / 4);
    s.torsion = (2 * a + d2) * cube(d4) * third;
    return s;
}

BeamxSection shape(int type, std::array<double, 6>& d)
{
    switch (type) {
        case 1: return rectangle(d[0], d[1]);
        case 2: return tee(d[0], d[1], d[2], d[3]);
        case 3: return circle(d[0]);
        case 4: return box(d[0], d[1], d[2], d[3]);
        case 5: return symmetric_i(d[0], d[1], d[2], d[3]);
        case 6: return tube(d[0], d[1]);
        case 7: return angle(d[0], d[1], d[2], d[3]);
        case 8: return channel(d[0], d[1], d[2], d[3]);
        case 9: return unequal_i(d[0], d[1], d[2], d[3], d[4], d[5]);
        case 10: return equal_angle(d[0], d[1]);
        case 11: return triangle(d[0], d[1]);
        case 12: return hollow_triangle(d[0], d[1], d[2]);
        case 13:
            d[1] = d[0] - d[1];  // the set keeps the wall thickness
            return ring_sector(d[0], d[1], d[2]);
        case 14: return polygon(d[0], d[1]);
        case 15: return hollow_polygon(d[0], d[1], d[2]);
        case 16: return lipped_box(d[0], d[1], d[2], d[3]);
        case 17: return hat(d[0], d[1], d[2], d[3]);
        case 18: return channel_pair(d[0], d[1], d[2], d[3], true);
        case 19: return channel_pair(d[0], d[1], d[2], d[3], false);
        case 20: return zed(d[0], d[1], d[3]);
        default: report_solver_error(beamx_geometric_set);
    }
}

}  // namespace

ShapedBeamxSection beamx_section_properties(std::array<double, 6>& dimensions, int shape_type)
{
    for (double d : dimensions) require(d >= 0);

    ShapedBeamxSection out;
    if (shape_type <= 0) {
        out.values = {checked_area(dimensions[0]), dimensions[1], dimensions[2], dimensions[3]};
        out.shape_type = shape_type;
    } else {
        const bool exchanged = shape_type > 100;
        out.shape_type = exchanged ? shape_type - 100 : shape_type;
        out.values = shape(out.shape_type, dimensions);
        if (exchanged) std::swap(out.values.inertia_3, out.values.inertia_2);
    }
    const auto& v = out.values;
    for (double x : {v.area, v.inertia_3, v.inertia_2, v.torsion}) require(std::isfinite(x));
    return out;
}

}  // namespace klt

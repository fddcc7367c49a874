// Section values of the standard BEAM section shapes.
#include "elements/line/beam_section.hpp"

#include <algorithm>
#include <utility>

namespace klt {

namespace {

// The formulas keep the decimal constants of the original tables, so the printed sections agree.
constexpr double twelfth = 0.083333333333333;
constexpr double third = 0.33333333333333;
constexpr double quarter_pi = 0.7853981635;
constexpr double pi_32 = 0.09817477044;
constexpr double pi_64 = 0.04908738522;

BeamSection rectangle(double d1, double d2)  // d1 along local 3, d2 along local 2
{
    BeamSection s;
    s.area = d2 * d1;
    s.shear_area_2 = s.shear_area_3 = 0.83333333333333 * s.area;
    const double t_min = std::min(d1, d2);
    const double t_max = std::max(d1, d2);
    const double r = t_max == 0 ? 1.0 : t_min / t_max;
    const double r4 = r * r * r * r;
    const double k = 0.333333333333 - 0.21 * r * (1 - r4 * twelfth);
    s.torsion = s.area * k * t_min * t_min;
    s.inertia_2 = s.area * d1 * d1 * twelfth;
    s.inertia_3 = s.area * d2 * d2 * twelfth;
    return s;
}

// Web of thickness d4 over the whole depth d1 (local 3); flange of width d2 (local 2) and
// thickness d3 leaving from one face of the web, centred on the depth.
BeamSection flange_and_web(double d1, double d2, double d3, double d4)
{
    BeamSection s;
    const double hw = d1 - d3;
    s.shear_area_2 = d2 * d3;
    s.shear_area_3 = hw * d4;
    s.area = s.shear_area_2 + s.shear_area_3;
    s.torsion = (hw * d4 * d4 * d4 + d3 * d3 * d3 * d2) * third;
    s.inertia_2 = (d1 * d1 * d1 * d4 + (d2 - d4) * d3 * d3 * d3) * twelfth;
    // y: centroid along local 2, measured from the outer face of the web.
    const double y = s.area == 0 ? 0.0 : (hw * d4 * d4 + d3 * d2 * d2) * 0.5 / s.area;
    const auto cube = [](double x) { return x * x * x; };
    s.inertia_3 = (hw * (cube(y) - cube(y - d4)) + d3 * (cube(d2 - y) + cube(y))) * third;
    return s;
}

BeamSection solid_circle(double d)
{
    const double d2 = d * d;
    BeamSection s;
    s.area = quarter_pi * d2;
    s.shear_area_2 = s.shear_area_3 = 0.6731984258 * d2;
    s.torsion = pi_32 * d2 * d2;
    s.inertia_2 = s.inertia_3 = pi_64 * d2 * d2;
    return s;
}

// Thin-walled box: walls of length d1 (local 3, thickness d4), walls of length d2 (local 2,
// thickness d3).
BeamSection box(double d1, double d2, double d3, double d4)
{
    BeamSection s;
    s.shear_area_2 = 2 * d2 * d3;
    s.shear_area_3 = 2 * d1 * d4;
    s.area = s.shear_area_2 + s.shear_area_3;
    // Closed thin-walled section: 4 (enclosed area)^2 / integral of ds/t.
    s.torsion = s.shear_area_2 != 0 && s.shear_area_3 != 0
                    ? 2 * d1 * d1 * d2 * d2 / (d1 / d4 + d2 / d3)
                    : 0.0;
    s.inertia_2 = (3 * s.shear_area_2 + s.shear_area_3) * d1 * d1 * twelfth;
    s.inertia_3 = (3 * s.shear_area_3 + s.shear_area_2) * d2 * d2 * twelfth;
    return s;
}

// I: flanges of width d1 (local 3) and thickness d4, web of depth d2 (local 2) and thickness d3.
BeamSection i_section(double d1, double d2, double d3, double d4)
{
    BeamSection s;
    s.shear_area_2 = d2 * d3;
    s.shear_area_3 = 2 * d1 * d4;
    s.area = s.shear_area_2 + s.shear_area_3;
    s.torsion = (s.shear_area_2 * d3 * d3 + s.shear_area_3 * d4 * d4) * third;
    s.inertia_2 = s.shear_area_3 * d1 * d1 * twelfth;
    s.inertia_3 = (3 * s.shear_area_3 + s.shear_area_2) * d2 * d2 * twelfth;
    return s;
}

BeamSection tube(double outer, double inner)
{
    const double D2 = outer * outer - inner * inner;
    const double D4 = outer * outer * outer * outer - inner * inner * inner * inner;
    BeamSection s;
    s.area = quarter_pi * D2;
    s.shear_area_2 = s.shear_area_3 = 0.3926990818 * D2;
    s.torsion = pi_32 * D4;
    s.inertia_2 = s.inertia_3 = pi_64 * D4;
    return s;
}

}  // namespace

ShapedSection beam_section_properties(const BeamSection& dimensions, int shape_type)
{
    const double d1 = dimensions.area;
    const double d2 = dimensions.shear_area_2;
    const double d3 = dimensions.shear_area_3;
    const double d4 = dimensions.torsion;
    const bool swapped = shape_type == 11 || shape_type == 12 || shape_type == 14 || shape_type == 15;
    const int shape = shape_type > 10 ? shape_type - 10 : shape_type;

    BeamSection s;
    switch (shape) {
    case 1: s = rectangle(d1, d2); break;
    case 2: s = flange_and_web(d1, d2, d3, d4); break;
    case 3: s = solid_circle(d1); break;
    case 4: s = box(d1, d2, d3, d4); break;
    case 5: s = i_section(d1, d2, d3, d4); break;
    case 6: s = tube(d1, d2); break;
    default:
        s = dimensions;
        s.area = 0;
        return {s, shape};
    }
    if (swapped) {
        std::swap(s.shear_area_2, s.shear_area_3);
        std::swap(s.inertia_2, s.inertia_3);
    }
    return {s, shape};
}

}  // namespace klt

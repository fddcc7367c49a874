// Area and centroidal inertias of sections made of rectangles, for checking section formulas.
#pragma once

#include <vector>

namespace klt::section_sums {

// Rectangle [y0, y1] x [z0, z1]; y along local 2, z along local 3.
struct Rect { double y0, y1, z0, z1; };

// About local 2: z^2 dA; about local 3: y^2 dA.
struct Composite { double area, i2, i3; };

// A union of non-overlapping rectangles, by the parallel-axis rule.
inline Composite composite(const std::vector<Rect>& parts)
{
    double area = 0, sy = 0, sz = 0;
    for (const Rect& r : parts) {
        const double a = (r.y1 - r.y0) * (r.z1 - r.z0);
        area += a;
        sy += a * (r.y0 + r.y1) / 2;
        sz += a * (r.z0 + r.z1) / 2;
    }
    const double yc = sy / area, zc = sz / area;
    double i2 = 0, i3 = 0;
    for (const Rect& r : parts) {
        const double b = r.y1 - r.y0, h = r.z1 - r.z0, a = b * h;
        const double dy = (r.y0 + r.y1) / 2 - yc, dz = (r.z0 + r.z1) / 2 - zc;
        i2 += b * h * h * h / 12 + a * dz * dz;
        i3 += h * b * b * b / 12 + a * dy * dy;
    }
    return {area, i2, i3};
}

}  // namespace klt::section_sums

// Three-dimensional vector algebra: direct formulas.
#include "numeric/geometry.hpp"

#include "job/solver_error.hpp"

#include <cmath>

namespace klt {

namespace {

// v / |v| and |v|; error_code unless |v|^2 is a positive finite number.
UnitDirection normalised(const Vec3& v, int error_code) {
    const double squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(squared > 0.0) || !std::isfinite(squared)) report_solver_error(error_code);
    const double length = std::sqrt(squared);
    return {{v[0] / length, v[1] / length, v[2] / length}, length};
}

}  // namespace

Vec3 cross_product(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double vector_length(const Vec3& a) {
    // The absolute value only guards the root; the sum of squares is never negative.
    return std::sqrt(std::abs(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]));
}

double dot_product3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

UnitDirection unit_vector(const Vec3& p, const Vec3& q, int error_code) {
    return normalised({q[0] - p[0], q[1] - p[1], q[2] - p[2]}, error_code);
}

UnitDirection unit_normal(const Vec3& a, const Vec3& b, int error_code) {
    return normalised(cross_product(a, b), error_code);
}

}  // namespace klt

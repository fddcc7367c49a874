// Three-dimensional vector algebra: direct formulas.
#include "numeric/geometry.hpp"

#include <cmath>

namespace klt {

Vec3 cross_product(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double vector_length(const Vec3& a) {
    // The absolute value only guards the root; the sum of squares is never negative.
    return std::sqrt(std::abs(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]));
}

}  // namespace klt

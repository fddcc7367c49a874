// Three-dimensional vector algebra used by the element code.
#pragma once
#include <array>

namespace klt {

using Vec3 = std::array<double, 3>;  // X, Y, Z components

// a x b.
Vec3 cross_product(const Vec3& a, const Vec3& b);

// sqrt(|a1^2 + a2^2 + a3^2|).
double vector_length(const Vec3& a);

}  // namespace klt

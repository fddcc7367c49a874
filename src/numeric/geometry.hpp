// Three-dimensional vector algebra used by the element code.
#pragma once
#include <array>

namespace klt {

using Vec3 = std::array<double, 3>;  // X, Y, Z components

// a x b.
Vec3 cross_product(const Vec3& a, const Vec3& b);

// sqrt(|a1^2 + a2^2 + a3^2|).
double vector_length(const Vec3& a);

// a . b.
double dot_product3(const Vec3& a, const Vec3& b);

// A direction of unit length and the length of the vector it was taken from.
struct UnitDirection {
    Vec3 direction{};
    double length = 0.0;
};

// (q - p) / |q - p| and |q - p|. Coincident points (or a non-finite distance) raise error_code:
// the element they belong to has no direction there.
UnitDirection unit_vector(const Vec3& p, const Vec3& q, int error_code);

// (a x b) / |a x b| and |a x b|. Parallel vectors (or a non-finite product) raise error_code.
UnitDirection unit_normal(const Vec3& a, const Vec3& b, int error_code);

}  // namespace klt

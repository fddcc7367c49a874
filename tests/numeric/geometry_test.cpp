// Unit vectors, unit normals and dot products, and the geometry errors they raise.
#include "numeric/geometry.hpp"

#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace klt {
namespace {

// Geometry results are checked against hand-worked values, and degenerate input by the code inside
// the SolverError it raises. The helper turns that error into its code and a normal return into 0,
// so a missing error cannot match the nonzero code expected.
int error_of(void (*run)()) {
    try {
        run();
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

TEST(Geometry, UnitVectorAndNormalGiveDirectionAndLength) {
    const UnitDirection v = unit_vector({1, 2, 3}, {4, 6, 15}, 39);  // (3, 4, 12), length 13
    EXPECT_DOUBLE_EQ(v.length, 13.0);
    EXPECT_DOUBLE_EQ(v.direction[0], 3.0 / 13);
    EXPECT_DOUBLE_EQ(v.direction[1], 4.0 / 13);
    EXPECT_DOUBLE_EQ(v.direction[2], 12.0 / 13);

    const UnitDirection n = unit_normal({2, 0, 0}, {1, 3, 0}, 39);  // (0, 0, 6)
    EXPECT_DOUBLE_EQ(n.length, 6.0);
    EXPECT_EQ(n.direction, (Vec3{0, 0, 1}));

    EXPECT_DOUBLE_EQ(dot_product3({1, -2, 3}, {4, 5, -6}), -24.0);
}

TEST(Geometry, DegenerateDirectionsRaiseTheCallersCode) {
    EXPECT_EQ(error_of([] { unit_vector({1, 1, 1}, {1, 1, 1}, 39); }), 39);
    // The second vector is -2 times the first, so the cross product cancels exactly to zero.
    EXPECT_EQ(error_of([] { unit_normal({1, 2, 3}, {-2, -4, -6}, 55); }), 55);
    EXPECT_EQ(error_of([] { unit_vector({0, 0, 0}, {std::nan(""), 0, 0}, 39); }), 39);
    // Both components are finite, but squaring 1e300 overflows to infinity.
    EXPECT_EQ(error_of([] { unit_vector({0, 0, 0}, {1e300, 1e300, 0}, 39); }), 39);
}

}  // namespace
}  // namespace klt

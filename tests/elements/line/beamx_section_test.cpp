// BEAMX section shapes against closed forms and sums of rectangles formed independently here.
#include "elements/line/beamx_section.hpp"

#include "elements/line/rectangle_sums.hpp"
#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace klt {
namespace {

// Checks what beamx_section_properties returns for a type code and a set of up to six dimensions:
// area, the two bending inertias and the torsion constant. Expected values come from closed forms
// typed in here or from rectangle_sums, which adds up the rectangles a shape is made of. The
// helpers section and error_of take the set by value, so cases do not disturb one another, and
// expect_near compares on a relative tolerance. The last test covers sets that must be refused
// with error 27.
constexpr double pi = std::numbers::pi;

using Dims = std::array<double, 6>;

// The set is passed by value because beamx_section_properties can write into it: for a ring sector
// it replaces the second dimension by the wall thickness. The caller's array keeps the dimensions
// as given.
BeamxSection section(Dims d, int type)
{
    return beamx_section_properties(d, type).values;
}

// Returns the SolverError code, or 0 when the set is accepted. An exception of another type is not
// caught here and fails the running test.
int error_of(Dims d, int type)
{
    try {
        beamx_section_properties(d, type);
    } catch (const SolverError& e) {
        return e.code();
    }
    return 0;
}

using section_sums::Rect;

// The rectangles' sums as a BEAMX section (J is not formed).
BeamxSection rectangle_sums(const std::vector<Rect>& parts)
{
    const auto c = section_sums::composite(parts);
    // The composite holds I2 before I3, while this initializer puts I3 first. Exchanging the two
    // would go unnoticed on sections whose inertias are equal, but not on the shapes compared
    // below.
    return {c.area, c.i3, c.i2, 0};
}

void expect_near(double got, double want, double rel, const std::string& what)
{
    // The tolerance scales with the expected value, so an expected 0 demands an exact 0. Torsion
    // that is not formed must therefore not be compared through this helper.
    EXPECT_NEAR(got, want, rel * std::abs(want)) << what;
}

TEST(BeamxSection, PublishedSectionTable)
{
    struct Case {
        const char* name;
        int type;
        Dims d;
        double area, i3, i2, j;  // j < 0: not checked here
    };
    const double sq = 0.2;
    // The base s and height h of an equilateral triangle: 0.3 gives h = 0.2598.
    const double s = 0.3, h = s * std::sqrt(3.0) / 2;
    // Dimensions left out of a set are zero. For the 3 x 5 rectangle I3 = 3 * 125 / 12 = 31.25 and
    // I2 = 5 * 27 / 12 = 11.25, so the second dimension lies along local 2. The T's torsion takes
    // the web through the full depth, 0.2 cubed times 0.5, and the flange by its overhang 0.4 -
    // 0.2. The equal-leg angle is referred to principal axes, hence its unequal inertias. The
    // hexagon's torsion is that of its inscribed circle, of radius 0.0866.
    const Case cases[] = {
        {"rectangle 3 x 5", 1, {3, 5}, 15, 31.25, 11.25,
         27 * 5 * (0.33333333 - 0.21 * 0.6 + 0.0175 * std::pow(0.6, 5))},
        {"square", 1, {sq, sq}, sq * sq, std::pow(sq, 4) / 12, std::pow(sq, 4) / 12,
         std::pow(sq, 4) * (0.33333333 - 0.21 + 0.0175)},
        {"circle", 3, {0.5}, pi * 0.25 / 4, pi * 0.0625 / 64, pi * 0.0625 / 64, pi * 0.0625 / 32},
        {"tube", 6, {0.3, 0.26}, 1.759292e-2, 1.732903e-4, 1.732903e-4, 3.465805e-4},
        {"box", 4, {0.4, 0.6, 0.02, 0.02}, 3.84e-2, 1.93152e-3, 1.02272e-3, 2.024007e-3},
        {"symmetric I", 5, {0.3, 0.6, 0.012, 0.02}, 1.872e-2, 1.185216e-3, 9.008064e-5, -1},
        {"T", 2, {0.4, 0.5, 0.2, 0.1}, 0.12, 2.766667e-3, 8.0e-4, (0.001 * 0.2 + 0.008 * 0.5) / 3},
        {"equal-leg angle", 10, {0.1, 0.01}, 1.9e-3, 7.342544e-7, 2.865833e-6, 1.9e-3 * 1e-4 / 3},
        {"equilateral triangle", 11, {s, h}, s * h / 2, s * h * h * h / 36, h * s * s * s / 48,
         std::sqrt(3.0) * std::pow(s, 4) / 80},
        {"triangle at r = 1.732", 11, {1.732, 1}, 0.866, 1.732 / 36, 1.732 * 1.732 * 1.732 / 48,
         (1.732 - 0.8592) * 0.0915},
        {"hexagon", 14, {0.1, 6}, 1.5 * std::sqrt(3.0) * 0.01, 5 * std::sqrt(3.0) / 16 * 1e-4,
         5 * std::sqrt(3.0) / 16 * 1e-4, 1.570796327 * std::pow(0.05 * std::sqrt(3.0), 4)},
    };
    for (const Case& c : cases) {
        // The tolerance of 1e-6 suits the tabulated values, which are typed with about seven
        // digits.
        const auto v = section(c.d, c.type);
        expect_near(v.area, c.area, 1e-6, std::string(c.name) + " A");
        expect_near(v.inertia_3, c.i3, 1e-6, std::string(c.name) + " I3");
        expect_near(v.inertia_2, c.i2, 1e-6, std::string(c.name) + " I2");
        // The negative marker skips the torsion comparison, here for the symmetric I.
        if (c.j >= 0) expect_near(v.torsion, c.j, 1e-6, std::string(c.name) + " J");
    }
}

TEST(BeamxSection, TypeAboveHundredExchangesTheInertiasAndReducesTheType)
{
    // The type 1 rectangle 3 x 5 has I3 = 31.25 and I2 = 11.25. Type 101 must give them in the
    // other order, leave the area at 15 and report the type as 1.
    Dims d{3, 5};
    const auto r = beamx_section_properties(d, 101);
    EXPECT_EQ(r.shape_type, 1);
    EXPECT_DOUBLE_EQ(r.values.area, 15);
    EXPECT_DOUBLE_EQ(r.values.inertia_3, 11.25);
    EXPECT_DOUBLE_EQ(r.values.inertia_2, 31.25);

    // Under type 0 the set is the result itself, in the order area, I3, I2, J. Four different
    // numbers reveal any exchange, and the comparison is exact.
    Dims given{2.5, 3.5, 4.5, 5.5};
    const auto v = beamx_section_properties(given, 0);
    EXPECT_EQ(v.shape_type, 0);
    EXPECT_EQ(v.values.area, 2.5);
    EXPECT_EQ(v.values.inertia_3, 3.5);
    EXPECT_EQ(v.values.inertia_2, 4.5);
    EXPECT_EQ(v.values.torsion, 5.5);
}

TEST(BeamxSection, BuiltUpShapesEqualTheirRectangles)
{
    struct Case {
        const char* name;
        int type;
        Dims d;
        std::vector<Rect> parts;
    };
    // T 0.4 (flange, thickness 0.1) over the depth 0.5, web 0.2.
    // Angle: leg 0.15 along 3 (thickness 0.012), leg 0.1 along 2 (thickness 0.01).
    // Channel: base 0.2 x 0.015, legs 0.08 high and 0.01 thick.
    // Unequal I: flanges 0.3 x 0.02 and 0.2 x 0.015 over the depth 0.5, web 0.01.
    // Lipped box 0.3 x 0.4, wall 0.01, lips 0.05; hat 0.4 wide overall, U 0.2 x 0.15, wall 0.01.
    // Channel pairs: channels 0.1 x 0.05 x 0.008 over 0.3; Z: flanges 0.08, depth 0.2, wall 0.006.
    const Case cases[] = {
        {"T", 2, {0.4, 0.5, 0.2, 0.1}, {{0, 0.1, 0, 0.4}, {0.1, 0.5, 0.1, 0.3}}},
        {"angle", 7, {0.15, 0.1, 0.01, 0.012}, {{0, 0.012, 0, 0.15}, {0.012, 0.1, 0, 0.01}}},
        {"channel", 8, {0.2, 0.08, 0.01, 0.015},
         {{0, 0.015, 0, 0.2}, {0.015, 0.08, 0, 0.01}, {0.015, 0.08, 0.19, 0.2}}},
        {"unequal I", 9, {0.3, 0.5, 0.01, 0.02, 0.2, 0.015},
         {{0, 0.02, 0, 0.3}, {0.02, 0.485, 0.145, 0.155}, {0.485, 0.5, 0.05, 0.25}}},
        {"lipped box", 16, {0.3, 0.4, 0.05, 0.01},
         {{0, 0.01, 0, 0.05}, {0, 0.01, 0.25, 0.3}, {0.01, 0.39, 0, 0.01}, {0.01, 0.39, 0.29, 0.3},
          {0.39, 0.4, 0, 0.3}}},
        {"hat", 17, {0.4, 0.15, 0.2, 0.01},
         {{0, 0.01, -0.1, 0}, {0, 0.01, 0.2, 0.3}, {0, 0.14, 0, 0.01}, {0, 0.14, 0.19, 0.2},
          {0.14, 0.15, 0, 0.2}}},
        {"channels facing", 18, {0.1, 0.3, 0.05, 0.008},
         {{0, 0.008, 0, 0.1}, {0.008, 0.05, 0, 0.008}, {0.008, 0.05, 0.092, 0.1},
          {0.292, 0.3, 0, 0.1}, {0.25, 0.292, 0, 0.008}, {0.25, 0.292, 0.092, 0.1}}},
        {"channels back to back", 19, {0.1, 0.3, 0.05, 0.008},
         {{0.042, 0.05, 0, 0.1}, {0, 0.042, 0, 0.008}, {0, 0.042, 0.092, 0.1},
          {0.25, 0.258, 0, 0.1}, {0.258, 0.3, 0, 0.008}, {0.258, 0.3, 0.092, 0.1}}},
        {"Z", 20, {0.08, 0.2, 0, 0.006},
         {{0.006, 0.194, 0, 0.006}, {0.194, 0.2, 0, 0.08}, {0, 0.006, -0.074, 0.006}}},
    };
    for (const Case& c : cases) {
        const auto got = section(c.d, c.type);
        const auto want = rectangle_sums(c.parts);
        // Both sides are exact formulas for the same area, so 1e-12 leaves room for rounding
        // alone. Torsion is left out because rectangle_sums returns 0 for it.
        expect_near(got.area, want.area, 1e-12, std::string(c.name) + " A");
        expect_near(got.inertia_3, want.inertia_3, 1e-12, std::string(c.name) + " I3");
        expect_near(got.inertia_2, want.inertia_2, 1e-12, std::string(c.name) + " I2");
    }
}

TEST(BeamxSection, RingSectorsEqualTheirClosedForms)
{
    // The widest opening is 359.999 because a sector of exactly 360 degrees is refused as a bad
    // set.
    for (const double degrees : {359.999, 180.0, 90.0, 30.0}) {
        // Here a is half the opening in radians: 180 degrees gives pi / 2.
        const double ro = 1.0, ri = 0.8, a = degrees * pi / 360;
        Dims d{ro, ri, degrees};
        const auto v = beamx_section_properties(d, 13).values;
        // The call changes the caller's set: with radii 1.0 and 0.8 the second entry becomes 0.2.
        // Code that uses the same set again would pass a different sector.
        EXPECT_DOUBLE_EQ(d[1], ro - ri) << "the set keeps the wall thickness";
        const double area = a * (ro * ro - ri * ri);
        const double quartic = (ro * ro * ro * ro - ri * ri * ri * ri) / 4;
        // Distance of the centroid from the centre of the arcs. For 180 degrees it is 2 * 0.488 /
        // (3 * 1.5708 * 0.36) = 0.5753.
        const double centroid = 2 * std::sin(a) * (ro * ro * ro - ri * ri * ri) / (3 * a * (ro * ro - ri * ri));
        const auto tag = "opening " + std::to_string(degrees);
        expect_near(v.area, area, 1e-7, tag + " A");
        // The quartic term is the inertia about an axis through the centre of the arcs, so the
        // parallel-axis term is taken off to reach the centroid.
        expect_near(v.inertia_3, (a + std::sin(a) * std::cos(a)) * quartic - area * centroid * centroid, 1e-7,
                    tag + " I3");
        // This axis is the sector's line of symmetry and passes through the centroid, so no shift
        // is needed.
        expect_near(v.inertia_2, (a - std::sin(a) * std::cos(a)) * quartic, 1e-7, tag + " I2");
    }
    // A ring with a slit of 0.001 degree is compared with the closed annulus. The missing part is
    // about 3e-6 of the area, which is why the tolerance is 1e-5.
    Dims d{0.5, 0.4, 359.999};
    const auto annulus = section(d, 13);
    expect_near(annulus.area, pi * (0.25 - 0.16), 1e-5, "annulus A");
    expect_near(annulus.inertia_2, pi * (0.0625 - 0.0256) / 4, 1e-5, "annulus I");
}

TEST(BeamxSection, HollowSquareAndTriangleEqualOuterLessInner)
{
    // A square tube of side 0.3 and wall 0.01 as a hollow four-sided polygon.
    const double b = 0.3, t = 0.01;
    // The set holds the side, the number of sides and the wall.
    const auto square = section({b, 4, t}, 15);
    expect_near(square.area, b * b - (b - 2 * t) * (b - 2 * t), 1e-8, "square A");
    expect_near(square.inertia_3, (std::pow(b, 4) - std::pow(b - 2 * t, 4)) / 12, 1e-7, "square I3");
    // The thin-wall formula gives 1.8e-4 and the exact difference of squares 1.628e-4, which is
    // 9.6 percent less. The wide tolerance of 0.1 just covers that gap; the line above is the
    // precise check.
    expect_near(square.inertia_3, 2.0 / 3 * b * b * b * t, 0.1, "square I3, thin wall");
    expect_near(square.torsion, std::pow(b - t, 3) * t, 1e-8, "square J, thin wall");

    // Equilateral triangle of side 0.6 with walls of half its inradius: the inner triangle has
    // half the size.
    const double s = 0.6, h = s * std::sqrt(3.0) / 2, r = s / (2 * std::sqrt(3.0));
    // The wall is half the inradius r, so the hole has half the linear size. It removes 1/4 of the
    // area and 1/16 of the inertias, which gives the factors 0.75 and 1 - 1/16 below.
    const auto tri = section({s, h, r / 2}, 12);
    expect_near(tri.area, 0.75 * s * h / 2, 1e-12, "triangle A");
    expect_near(tri.inertia_3, (1 - 1.0 / 16) * s * h * h * h / 36, 1e-12, "triangle I3");
    expect_near(tri.inertia_2, (1 - 1.0 / 16) * h * s * s * s / 48, 1e-12, "triangle I2");
}

TEST(BeamxSection, BadSetsAreError27)
{
    struct Case {
        const char* name;
        int type;
        Dims d;
    };
    // Here r is the inradius, 0.1732. A wall of that thickness leaves no hole in the triangle, the
    // limit used in one case below.
    const double s = 0.6, h = s * std::sqrt(3.0) / 2, r = s / (2 * std::sqrt(3.0));
    // Several sets sit just past a limit: box walls of 0.3 on both sides exceed the width 0.4,
    // lips of 0.005 are shorter than the wall of 0.01, and a wall of 0.15 passes the inradius 0.1
    // of a square of side 0.2. NaN compares false with any number, so a plain range test can let
    // it through. In the last set 1e200 * 1e200 overflows to infinity.
    const Case cases[] = {
        {"negative d6 on a rectangle", 1, {1, 1, 0, 0, 0, -1}},
        {"type 0 with no area", 0, {0, 1, 1, 1}},
        {"polygon of 2.5 sides", 14, {1, 2.5}},
        {"ring sector of 360 degrees", 13, {1, 0.5, 360}},
        {"ring sector without wall", 13, {1, 1, 90}},
        {"T deeper flange than the section", 2, {0.4, 0.1, 0.2, 0.2}},
        {"hollow triangle filled by its walls", 12, {s, h, r}},
        {"box walls meeting", 4, {0.4, 0.6, 0.3, 0.02}},
        {"tube inner larger", 6, {0.2, 0.3}},
        {"lipped box closed lips", 16, {0.3, 0.4, 0.005, 0.01}},
        {"hollow polygon wall past the centre", 15, {0.2, 4, 0.15}},
        {"type 21", 21, {1, 1}},
        {"NaN dimension", 1, {std::nan(""), 1}},
        {"overflowing section", 1, {1e200, 1e200}},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.d, c.type), 27) << c.name;
    // Valid sets must return 0, which shows that error_of does not report 27 for everything. This
    // T is wider than it is deep, yet its flange of 0.1 fits in the depth of 0.3.
    EXPECT_EQ(error_of({0.6, 0.3, 0.2, 0.1}, 2), 0);
    EXPECT_EQ(error_of({1, 3.5}, 14), 0) << "a side count of 3.5 is allowed";
}

}  // namespace
}  // namespace klt

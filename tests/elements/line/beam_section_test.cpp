// Standard section shapes of the BEAM element against closed forms built from their rectangles.
#include "elements/line/beam_section.hpp"

#include "elements/line/rectangle_sums.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace klt {
namespace {

constexpr double pi = std::numbers::pi;

using section_sums::Composite;
using section_sums::composite;

BeamSection dims(double d1, double d2 = 0, double d3 = 0, double d4 = 0)
{
    return {d1, d2, d3, d4, 0, 0};
}

void expect_section(const BeamSection& got, const BeamSection& want, double rel)
{
    const double g[6] = {got.area, got.shear_area_2, got.shear_area_3, got.torsion, got.inertia_2, got.inertia_3};
    const double w[6] = {want.area, want.shear_area_2, want.shear_area_3, want.torsion, want.inertia_2, want.inertia_3};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(g[k], w[k], rel * std::abs(w[k])) << "value " << k + 1;
}

TEST(BeamSection, RectangleAndItsSwappedTwin)
{
    const double d1 = 0.3, d2 = 0.5;  // d1 along local 3, d2 along local 2
    const double a = d1 * d2;
    const double r = d1 / d2;
    const double j = (1.0 / 3 - 0.21 * r * (1 - std::pow(r, 4) / 12)) * d2 * d1 * d1 * d1;
    const auto plain = beam_section_properties(dims(d1, d2), 1);
    EXPECT_EQ(plain.shape_type, 1);
    expect_section(plain.values, {a, 5 * a / 6, 5 * a / 6, j, d2 * d1 * d1 * d1 / 12, d1 * d2 * d2 * d2 / 12}, 1e-10);

    const auto swapped = beam_section_properties(dims(d1, d2), 11);
    EXPECT_EQ(swapped.shape_type, 1);
    expect_section(swapped.values, {0.15, 0.125, 0.125, j, a * 0.25 / 12, a * 0.09 / 12}, 1e-10);
}

TEST(BeamSection, SquareTorsionAndZeroDimensions)
{
    const double side = 0.2;
    const auto sq = beam_section_properties(dims(side, side), 1);
    // k = 1/3 - 0.21 (1 - 1/12) for the square.
    EXPECT_NEAR(sq.values.torsion, (1.0 / 3 - 0.21 * 11.0 / 12) * std::pow(side, 4), 1e-12);
    const auto empty = beam_section_properties(dims(0, 0), 1);
    EXPECT_EQ(empty.values.area, 0);
    EXPECT_EQ(empty.values.torsion, 0);
}

TEST(BeamSection, FlangeAndWebFromItsRectangles)
{
    // A T: flange d1 wide along local 3 and d4 thick; web d3 thick reaching the overall depth d2
    // along local 2 from the flange's outer face, centred on the flange.
    const double d1 = 0.6, d2 = 0.4, d3 = 0.05, d4 = 0.08;
    const Composite c = composite({{0, d4, -d1 / 2, d1 / 2}, {d4, d2, -d3 / 2, d3 / 2}});
    const auto s = beam_section_properties(dims(d1, d2, d3, d4), 2);
    const double hw = d1 - d3;
    expect_section(s.values, {c.area, d2 * d3, hw * d4, (hw * std::pow(d4, 3) + d2 * std::pow(d3, 3)) / 3, c.i2, c.i3}, 1e-10);

    const auto t = beam_section_properties(dims(d1, d2, d3, d4), 12);
    EXPECT_EQ(t.shape_type, 2);
    expect_section(t.values, {c.area, hw * d4, d2 * d3, s.values.torsion, c.i3, c.i2}, 1e-10);
}

TEST(BeamSection, ThinWalledShapes)
{
    const double d1 = 0.5, d2 = 0.3, d3 = 0.01, d4 = 0.02;
    {   // box: walls d1 long (thickness d4) at +-d2/2, walls d2 long (thickness d3) at +-d1/2
        const double a2 = 2 * d2 * d3, a3 = 2 * d1 * d4;
        const double i2 = a2 * d1 * d1 / 4 + 2 * d4 * std::pow(d1, 3) / 12;
        const double i3 = a3 * d2 * d2 / 4 + 2 * d3 * std::pow(d2, 3) / 12;
        const double j = 4 * std::pow(d1 * d2, 2) / (2 * d1 / d4 + 2 * d2 / d3);  // Bredt
        const auto s = beam_section_properties(dims(d1, d2, d3, d4), 4);
        expect_section(s.values, {a2 + a3, a2, a3, j, i2, i3}, 1e-10);
        const auto t = beam_section_properties(dims(d1, d2, d3, d4), 14);
        EXPECT_EQ(t.shape_type, 4);
        expect_section(t.values, {a2 + a3, a3, a2, j, i3, i2}, 1e-10);
        // An open box (no walls along local 2) has no closed cell.
        EXPECT_EQ(beam_section_properties(dims(d1, d2, 0, d4), 4).values.torsion, 0);
    }
    {   // I: flanges d1 wide (local 3), d4 thick at +-d2/2; web d2 deep (local 2), d3 thick
        const double a2 = d2 * d3, a3 = 2 * d1 * d4;
        const double i2 = 2 * d4 * std::pow(d1, 3) / 12;
        const double i3 = a3 * d2 * d2 / 4 + d3 * std::pow(d2, 3) / 12;
        const double j = (d2 * std::pow(d3, 3) + 2 * d1 * std::pow(d4, 3)) / 3;
        const auto s = beam_section_properties(dims(d1, d2, d3, d4), 5);
        expect_section(s.values, {a2 + a3, a2, a3, j, i2, i3}, 1e-10);
        const auto t = beam_section_properties(dims(d1, d2, d3, d4), 15);
        expect_section(t.values, {a2 + a3, a3, a2, j, i3, i2}, 1e-10);
    }
}

TEST(BeamSection, RoundShapesAreNotSwapped)
{
    const double d = 0.4, di = 0.3;
    const double a = pi * d * d / 4, i = pi * std::pow(d, 4) / 64;
    const BeamSection circle{a, 6 * a / 7, 6 * a / 7, 2 * i, i, i};  // shear factor 6/7
    for (int type : {3, 13}) {
        const auto s = beam_section_properties(dims(d), type);
        EXPECT_EQ(s.shape_type, 3);  // type 13 prints as 3
        expect_section(s.values, circle, 1e-9);
    }
    const double at = pi * (d * d - di * di) / 4, it = pi * (std::pow(d, 4) - std::pow(di, 4)) / 64;
    const BeamSection tube{at, at / 2, at / 2, 2 * it, it, it};
    for (int type : {6, 16}) {
        const auto s = beam_section_properties(dims(d, di), type);
        EXPECT_EQ(s.shape_type, 6);
        expect_section(s.values, tube, 1e-9);
    }
}

TEST(BeamSection, UnknownShapeClearsOnlyTheArea)
{
    const auto s = beam_section_properties({1, 2, 3, 4, 5, 6}, 7);
    EXPECT_EQ(s.shape_type, 7);
    expect_section(s.values, {0, 2, 3, 4, 5, 6}, 0);
}

}  // namespace
}  // namespace klt

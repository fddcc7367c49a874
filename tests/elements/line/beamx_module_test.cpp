// BEAMX cards: beam load set entry defaults and checks, rigid offsets in each system, group card.
#include "elements/line/beamx_module.hpp"

#include "elements/line/beamx_element.hpp"
#include "support/report_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace klt {
namespace {

using P = std::array<double, 6>;

TEST(BeamxLoadEntry, DefaultsFillTheMissingEnds) {
    struct Case {
        int previous, set, type;
        P given, want;
        int want_set;
    };
    const Case cases[] = {
        // A zero p4 runs to end J, then a zero p3 takes p1: uniform from p2.
        {0, 1, 6, {-50, 0, 0, 0, 0, 0}, {-50, 0, -50, 1, 0, 0}, 1},
        {0, 1, 6, {-50, 0.25, 0, 0, 0, 0}, {-50, 0.25, -50, 1, 0, 0}, 1},
        // p3 = 0 with p4 given takes p1 all the same; a load ending at 0 needs a tiny p3.
        {0, 1, 9, {-50, 0.2, 0, 0.8, 0, 0}, {-50, 0.2, -50, 0.8, 0, 0}, 1},
        {0, 1, 3, {-50, 0, 1e-12, 1, 0, 0}, {-50, 0, 1e-12, 1, 0, 0}, 1},
        {0, 1, 11, {0.1, 0, 0, 0, 100, 0}, {0.1, 0, 0.1, 1, 100, 0}, 1},
        // Set 0 continues the set of the card before.
        {3, 0, 5, {-5, 0.5, 0, 0, 0, 0}, {-5, 0.5, 0, 0, 0, 0}, 3},
        // Type 13: a zero p6 is end J.
        {0, 2, 13, {0, 0, -1, 10, 0.5, 0}, {0, 0, -1, 10, 0.5, 1}, 2},
        {0, 2, 14, {1, 0, 0, 10, 1, 0}, {1, 0, 0, 10, 1, 0}, 2},
        {0, 2, 16, {0, 1, 5, 0, 2, 0}, {0, 1, 5, 0, 2, 0}, 2},
        {0, 2, -1, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 2},
    };
    for (const Case& c : cases) {
        const BeamxLoadEntry e = beamx_load_entry(c.previous, c.set, c.type, c.given);
        EXPECT_EQ(e.set, c.want_set) << "type " << c.type;
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.p, c.want) << "type " << c.type;
    }
}

TEST(BeamxLoadEntry, EntriesTheLoadTypesCannotUseAreError29) {
    struct Case {
        int previous, set, type;
        P p;
    };
    const Case cases[] = {
        {0, 1, 19, {}},  {0, 1, -3, {}},  {0, 0, 5, {1, 0.5}},  // no set before the first card
        {0, 1, 6, {1, 0.5, 0, 0.5}},                            // p4 not beyond p2
        {0, 1, 6, {1, -0.1, 0, 0}},   {0, 1, 4, {1, 0, 0, 1.5}},
        {0, 1, 5, {1, 1.01}},         {0, 1, 10, {1, -0.01}},
        {0, 1, 13, {0, 0, 0, 10}},    {0, 1, 15, {0, 0, 0, 10}},  // no direction
        {0, 1, 17, {0, 0, 5}},        {0, 1, 13, {0, 0, 1, 10, 0.6, 0.5}},
        {0, 1, 14, {1, 0, 0, 10, 1.2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::solver_error_code([&] { beamx_load_entry(c.previous, c.set, c.type, c.p); }), 29)
            << "type " << c.type;
}

// A skew member: the same zones given in global axes (KSYS -1) and in element axes (KSYS 0) are
// one set of zones, and, with offsets across both lateral axes, the turned offsets read in the
// flexible-part axes put the flexible ends where the zones end and the axis between them.
TEST(BeamxRigidOffsets, EachSystemGivesTheSameFlexibleEnds) {
    const BeamPoint node_i{1, 2, 3}, node_j{4, 6, 3};
    const BeamFrame frame = beamx_frame(node_i, node_j, -3, 0);
    const std::array<double, 6> local{0.2, 0.1, -0.3, -0.5, 0.4, 0.25};
    BeamxRigidEndSet global{.offsets = {}, .ksys = -1};
    for (int end = 0; end < 2; ++end)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) global.offsets[3 * end + c] += frame.axes[k][c] * local[3 * end + k];
    const auto from_global = beamx_flexible_offsets(global, frame);
    const auto from_local = beamx_flexible_offsets({.offsets = local, .ksys = 0}, frame);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(from_global[k], from_local[k], 1e-14) << k;
    EXPECT_EQ(beamx_flexible_offsets({.offsets = local, .ksys = 2}, frame), local);

    const BeamxEnds ends{.rigid = true, .offsets = from_local};
    const BeamxLengths lengths = beamx_lengths(frame.length, ends);
    const auto axes = beamx_flexible_axes(beamx_axis_tilt(ends, lengths), frame);
    std::array<BeamPoint, 2> zone_end{node_i, node_j}, flexible_end{node_i, node_j};
    for (int end = 0; end < 2; ++end)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                zone_end[end][j] += frame.axes[k][j] * local[3 * end + k];
                flexible_end[end][j] += axes[k][j] * from_local[3 * end + k];
            }
    BeamPoint span{};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(flexible_end[0][j], zone_end[0][j], 1e-14) << j;
        EXPECT_NEAR(flexible_end[1][j], zone_end[1][j], 1e-14) << j;
        span[j] = zone_end[1][j] - zone_end[0][j];
    }
    const double length = std::hypot(span[0], span[1], span[2]);
    EXPECT_NEAR(lengths.length, length, 1e-14);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(axes[0][j], span[j] / length, 1e-15) << j;
    // Axis 3 stays square to the element's axis 2.
    EXPECT_NEAR(axes[2][0] * frame.axes[1][0] + axes[2][1] * frame.axes[1][1] + axes[2][2] * frame.axes[1][2], 0, 1e-15);
}

TEST(BeamxGroupCard, CountsDefaultsAndStationCap) {
    const auto check = [](std::array<std::int32_t, 14> words, double shear, int conv, int mode) {
        check_beamx_card(words, {.real = shear, .integer = conv}, mode);
        return words;
    };
    const std::array<std::int32_t, 14> card{2, 3, 1, 0, 1, 0, 0, 12};
    EXPECT_EQ(check(card, 0, 0, 0)[7], 12);
    EXPECT_EQ(check(card, 0, 0, 1)[7], 8);
    EXPECT_EQ(check(card, 0, 0, 2)[7], 12);
    EXPECT_EQ(check(card, 0, 0, 3)[7], 8);
    std::array<std::int32_t, 14> negative = card;
    negative[7] = -4;
    EXPECT_EQ(check(negative, 1.2, -2, 0)[7], 0);

    struct Bad {
        int word, value;
        double shear;
        int conv;
    };
    const Bad bad[] = {{0, 3, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, -1, 0, 0}, {4, 0, 0, 0},
                       {5, -1, 0, 0}, {6, -1, 0, 0}, {7, 12, -0.5, 0}, {7, 12, 0, 3}, {7, 12, 0, -3}};
    for (const Bad& b : bad) {
        std::array<std::int32_t, 14> words = card;
        words[b.word] = b.value;
        EXPECT_EQ(test::solver_error_code([&] { check(words, b.shear, b.conv, 0); }), 24) << b.word;
    }
}

}  // namespace
}  // namespace klt

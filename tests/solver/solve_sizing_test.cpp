// Block sizing limits and the harmonic shift.
#include "solver/solve_sizing.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "job/solver_error.hpp"

namespace klt {
namespace {

struct SizingCase {
    int band, load_cases, subspace, equations;
    int block_size, block_count;  // 0, 0: error 41
};

constexpr SizingCase sizing_cases[] = {
    {100, 3, 0, 5000, 97, 52},              // u = 10000 div 103 = 97, v = 1617
    {100, 3, 0, 50, 50, 1},                 // fewer equations than a block holds
    {100, 0, 0, 1000, 100, 10},             // no load cases: u = v = 10000 div band
    {100, 2, 6, 1000, 94, 11},              // the subspace counts when larger than the loads
    {1, 0, 0, 100000, 10000, 10},           // a narrow band: 10000 values per block
    {1, 0, 0, 20000000, 0, 0},              // more than 1024 blocks
    {10, 0, 0, 1024000, 1000, 1024},        // exactly 1024 blocks
    {10, 0, 0, 1024001, 0, 0},              // one equation more: 1025 blocks
    {5000, 3, 0, 100, 0, 0},                // 10000 - 4999 * 3 < 0
    {0, 3, 0, 100, 0, 0},                   // a band below 1
    {-4, 0, 0, 100, 0, 0},
    {10, 0, 0, 0, 0, 0},                    // no equations
    {INT_MAX, 0, 0, 100, 0, 0},             // band + o overflows 32 bits
    {100000, INT_MAX / 2, 0, 100, 0, 0},    // (band - 1) * o overflows 32 bits
    {10, -1, 0, 100, 0, 0},                 // a negative count
};

TEST(BlockSizing, FollowsTheLimitsOfTheTable) {
    for (const SizingCase& c : sizing_cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << " loads " << c.load_cases
                                        << " subspace " << c.subspace << " neq " << c.equations);
        if (c.block_size == 0) {
            try {
                size_equation_blocks(c.band, c.load_cases, c.subspace, c.equations);
                ADD_FAILURE() << "no error";
            } catch (const SolverError& e) {
                EXPECT_EQ(e.code(), 41);
            }
            continue;
        }
        const BlockSizing s = size_equation_blocks(c.band, c.load_cases, c.subspace, c.equations);
        EXPECT_EQ(s.block_size, c.block_size);
        EXPECT_EQ(s.block_count, c.block_count);
    }
}

TEST(BlockSizing, BlockCapStopsWideBlocks) {
    // band 1, one load case: u = 5000, v = 10000 div 2 = 5000; the cap matters only for o = 0.
    EXPECT_EQ(size_equation_blocks(1, 0, 0, 20000).block_size, 10000);
    EXPECT_EQ(size_equation_blocks(1, 1, 0, 20000).block_size, 5000);
}

TEST(HarmonicShift, IsFourPiSquaredTimesTheSquaredFrequency) {
    EXPECT_EQ(harmonic_shift(0.0f), 0.0);
    EXPECT_EQ(harmonic_shift(2.0f), 157.9136704174304);
    EXPECT_EQ(harmonic_shift(0.5f), 9.8696044010894);
    EXPECT_NEAR(harmonic_shift(0.1f), 0.394784176043576, 1e-7);  // 0.1f is not exactly 0.1
}

}  // namespace
}  // namespace klt

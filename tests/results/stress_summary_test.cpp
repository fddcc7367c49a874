// Stress summary envelope: extremes with their elements, ties, untracked materials.
#include "results/stress_summary.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace klt {
namespace {

TEST(StressEnvelope, ExtremesKeepTheFirstElementOnATie) {
    StressEnvelope env;
    // The arguments are the values by quantity, the element and the material. For material 4,
    // quantity 1 sees -2, 3, -1 and quantity 2 sees 5, 5, -5.
    env.update(std::vector<double>{-2, 5}, 1, 4);
    env.update(std::vector<double>{3, 5}, 2, 4);
    env.update(std::vector<double>{-1, -5}, 3, 4);
    env.update(std::vector<double>{9, 9}, 4, 26);  // past the tracked materials

    using E = StressEnvelope::Extreme;
    struct Want { int quantity; E extreme; double value; int element; };
    // The absolute extremes compare magnitudes but return the signed value, hence -1 from element
    // 3. In quantity 2 all magnitudes are 5, so element 1 keeps both absolute extremes, while -5
    // still becomes the minimum.
    const Want wants[] = {{1, E::minimum, -2, 1}, {1, E::maximum, 3, 2}, {1, E::minimum_abs, -1, 3},
                          {1, E::maximum_abs, 3, 2}, {2, E::minimum, -5, 3}, {2, E::maximum, 5, 1},
                          {2, E::minimum_abs, 5, 1}, {2, E::maximum_abs, 5, 1}};
    for (const Want& w : wants) {
        EXPECT_EQ(env.value(4, w.quantity, w.extreme), w.value) << w.quantity << " " << w.extreme;
        EXPECT_EQ(env.element(4, w.quantity, w.extreme), w.element) << w.quantity << " " << w.extreme;
    }
    EXPECT_FALSE(env.has_material(3));
    // The update for material 26 must be dropped, not counted under a neighbouring material.
    EXPECT_FALSE(env.has_material(25));

    // A new group forgets the elements; the stale values no longer count.
    env.clear();
    EXPECT_FALSE(env.has_material(4));
    // 100 lies above the old minimum of -2, so it can become the minimum only if clear really
    // discarded the earlier state.
    env.update(std::vector<double>{100}, 7, 4);
    EXPECT_EQ(env.value(4, 1, E::minimum), 100);
    EXPECT_EQ(env.element(4, 1, E::minimum), 7);
}

TEST(StressEnvelope, LabelsByElementType) {
    EXPECT_EQ(summary_labels(1).size(), 5u);
    EXPECT_EQ(summary_labels(2).size(), 12u);
    EXPECT_EQ(summary_labels(4)[4], "ANGL");
    EXPECT_EQ(summary_labels(6)[6], "S-xx");
    EXPECT_TRUE(summary_labels(7).empty());
}

}  // namespace
}  // namespace klt

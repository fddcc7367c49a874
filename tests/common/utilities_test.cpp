// Sorting, search and character helpers: the cases callers rely on.
#include "common/utilities.hpp"

#include <gtest/gtest.h>

namespace klt {
namespace {

// Pins the edge cases of the index sort, the integer search and the character helpers, where
// positions count from 1 and equal keys keep their order.
TEST(Utilities, SortIndexIsStableAscending) {
    const std::int32_t keys[] = {3, 1, 3, 2};
    EXPECT_EQ(sort_index(keys), (std::vector<std::int32_t>{2, 4, 1, 3}));
    // No keys still give one index, not an empty list.
    EXPECT_EQ(sort_index({}), (std::vector<std::int32_t>{1}));
    const std::int32_t same[] = {5, 5, 5};
    EXPECT_EQ(sort_index(same), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(Utilities, FindIntStopsAtZeroUnlessFull) {
    const std::int32_t list[] = {5, 0, 7};
    // The 0 in second place ends the search before the 7 is reached.
    EXPECT_EQ(find_int(list, 7), 0);
    EXPECT_EQ(find_int(list, 7, true), 3);
    EXPECT_EQ(find_int(list, 5), 1);
    EXPECT_EQ(find_int(list, 0), 0);
}

TEST(Utilities, CharacterFields) {
    EXPECT_EQ(last_nonblank("    "), 0u);
    // Blanks inside the text count; those at the end don't.
    EXPECT_EQ(last_nonblank("AB C  "), 4u);
    EXPECT_EQ(to_upper("stres-é1"), "STRES-é1");
    std::string text = "a.b.c";
    EXPECT_EQ(replace_char(text, '.', '/'), 2);
    EXPECT_EQ(text, "a/b/c");
}

}  // namespace
}  // namespace klt

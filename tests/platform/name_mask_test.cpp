// Name masks: wildcards, the ".*" rule, and a literal part that wildcards in it cannot widen.
#include "platform/name_mask.hpp"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(NameMask, MatchesByWildcardsAndLiteralPrefix) {
    struct Case { const char* literal; const char* pattern; const char* name; bool want; };
    const Case cases[] = {
        {"", "*.tmp", "a.tmp", true},
        {"", "*.tmp", "a.tmp.x", false},
        {"", "*.tmp", "A.TMP", false},            // names are case-sensitive
        {"", "a?c", "abc", true},
        {"", "a?c", "ac", false},
        {"", "*b*b", "abxbb", true},              // needs backtracking past the first "b"
        {"", "*", "", true},
        {"", "*.*", "README", true},              // the ".*" rule
        {"", "*.*", "a.b", true},
        {"", "r*.*", "xyz", false},
        {"", "job.0*", "job.001", true},
        {"", "job.0*", "job", false},
        {"j*", ".0*", "j*.001", true},            // literal "*" is only itself
        {"j*", ".0*", "jx.001", false},
        {"j?", ".0*", "jx.001", false},
        {"job", ".0*", "job.0", true},
        {"job", ".0*", "jobs.001", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMask(c.literal, c.pattern).matches(c.name), c.want)
            << c.literal << " + " << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace klt

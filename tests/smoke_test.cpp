// The test program links and runs.
#include <gtest/gtest.h>
TEST(Smoke, Runs) { SUCCEED(); }

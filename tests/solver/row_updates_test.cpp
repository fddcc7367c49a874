// Every row update kernel this machine runs gives the bits of the updates applied one by one.
#include "solver/row_updates.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace klt {
namespace {

// The updates one after the other, each a product and a difference.
void reference(const std::vector<RowUpdate>& updates, std::vector<double>& dest) {
    for (const RowUpdate& u : updates)
        for (int t = 0; t < u.count && t < int(dest.size()); ++t) {
            const volatile double product = u.factor * u.values[t];
            dest[t] = dest[t] - product;
        }
}

struct Case {
    int length;
    int updates;
    int max_count;
};

TEST(RowUpdates, EveryKernelMatchesTheUpdatesOneByOneBitForBit) {
    // Lengths around the vector widths and stretches, counts ending inside and past them.
    constexpr Case cases[] = {{1, 1, 1},   {3, 5, 3},     {7, 9, 7},     {16, 20, 16}, {31, 40, 40},
                              {32, 33, 32}, {93, 40, 93}, {200, 199, 200}, {65, 3, 200}, {28, 200, 28}};
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<std::vector<double>> sources(std::size_t(c.updates));
            std::vector<RowUpdate> updates;
            std::uniform_int_distribution<int> count(1, c.max_count);
            for (auto& s : sources) {
                const int n = count(random);
                s.resize(std::size_t(n));
                for (double& v : s) v = trial == 3 && random() % 3 == 0 ? -0.0 : value(random);
                updates.push_back({value(random) * 1e3, s.data(), n});
            }
            std::vector<double> start(std::size_t(c.length));
            for (double& v : start) v = trial == 2 ? 0.0 : value(random);
            std::vector<double> want = start;
            reference(updates, want);
            for (std::string_view kernel : row_kernels_available()) {
                std::vector<double> got = start;
                subtract_rows_with(kernel, updates, got.data(), c.length);
                EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
                    << kernel << " length " << c.length << " updates " << c.updates << " trial " << trial;
            }
            std::vector<double> chosen = start;
            subtract_rows(updates, chosen.data(), c.length);
            EXPECT_EQ(std::memcmp(chosen.data(), want.data(), chosen.size() * sizeof(double)), 0);
        }
    }
}

TEST(RowUpdates, TheEntriesPastTheLengthAreLeftAlone) {
    const std::vector<double> source(40, 1.0);
    const std::vector<RowUpdate> updates{{2.0, source.data(), 40}};
    for (std::string_view kernel : row_kernels_available()) {
        std::vector<double> dest(48, 5.0);
        subtract_rows_with(kernel, updates, dest.data(), 37);
        for (int t = 0; t < 48; ++t) EXPECT_EQ(dest[std::size_t(t)], t < 37 ? 3.0 : 5.0) << kernel << " entry " << t;
    }
}

}  // namespace
}  // namespace klt

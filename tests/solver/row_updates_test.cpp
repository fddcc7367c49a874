// Every row update kernel this machine runs gives the bits of the updates applied one by one.
#include "solver/row_updates.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace klt {
namespace {

// The updates one after the other, each a product and a difference.
void reference(const std::vector<RowUpdate>& updates, std::vector<double>& dest) {
    // Updates are applied in list order, because each subtraction rounds and another order could
    // change the last bits. An update reaches only as far as the shorter of its count and the
    // destination.
    for (const RowUpdate& u : updates)
        for (int t = 0; t < u.count && t < int(dest.size()); ++t) {
            // The volatile product is rounded to double before the subtraction. Without it a
            // compiler may fuse the two into one operation with a single rounding, and the
            // reference would no longer define the expected bits.
            const volatile double product = u.factor * u.values[t];
            dest[t] = dest[t] - product;
        }
}

// max_count bounds the random number of values in each update and may exceed length: with {65, 3,
// 200} an update may offer 200 values, of which 65 count.
struct Case {
    int length;
    int updates;
    int max_count;
};

// Results are compared as bytes, since == would take -0.0 and 0.0 for equal.
TEST(RowUpdates, EveryKernelMatchesTheUpdatesOneByOneBitForBit) {
    // Lengths around the vector widths and stretches, counts ending inside and past them.
    constexpr Case cases[] = {{1, 1, 1},   {3, 5, 3},     {7, 9, 7},     {16, 20, 16}, {31, 40, 40},
                              {32, 33, 32}, {93, 40, 93}, {200, 199, 200}, {65, 3, 200}, {28, 200, 28}};
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const Case& c : cases) {
        // Trials 0 and 1 use ordinary random values, trial 2 starts from a zero destination, and
        // trial 3 mixes -0.0 into values, factors and destination.
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<std::vector<double>> sources(std::size_t(c.updates));
            std::vector<RowUpdate> updates;
            std::uniform_int_distribution<int> count(1, c.max_count);
            for (auto& s : sources) {
                const int n = count(random);
                s.resize(std::size_t(n));
                for (double& v : s) v = trial == 3 && random() % 3 == 0 ? -0.0 : value(random);
                // The update keeps a pointer into its source, so the source must have its final
                // size by now.
                updates.push_back({trial == 3 && random() % 5 == 0 ? -0.0 : value(random) * 1e3, s.data(), n});
            }
            std::vector<double> start(std::size_t(c.length));
            // Starting from -0.0 exposes a kernel that skips zero factors: -0.0 minus a product of
            // -0.0 is +0.0, so even such an update changes bits.
            for (double& v : start) v = trial == 2 ? 0.0 : trial == 3 ? -0.0 : value(random);
            std::vector<double> want = start;
            reference(updates, want);
            for (std::string_view kernel : row_kernels_available()) {
                // Kernels work in place, so each one gets its own copy of the start.
                std::vector<double> got = start;
                subtract_rows_with(kernel, updates, got.data(), c.length);
                EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
                    << kernel << " length " << c.length << " updates " << c.updates << " trial " << trial;
            }
            // The entry point that picks a kernel itself must give the same bits as the named
            // ones.
            std::vector<double> chosen = start;
            subtract_rows(updates, chosen.data(), c.length);
            EXPECT_EQ(std::memcmp(chosen.data(), want.data(), chosen.size() * sizeof(double)), 0);
        }
    }
}

// The source holds 40 values and the destination 48, so a kernel that rounds 37 up to whole
// vectors would write inside the buffer and show up as a changed 5. Entries within the length
// become 5 - 2 * 1 = 3.
TEST(RowUpdates, TheEntriesPastTheLengthAreLeftAlone) {
    const std::vector<double> source(40, 1.0);
    const std::vector<RowUpdate> updates{{2.0, source.data(), 40}};
    for (std::string_view kernel : row_kernels_available()) {
        std::vector<double> dest(48, 5.0);
        subtract_rows_with(kernel, updates, dest.data(), 37);
        for (int t = 0; t < 48; ++t) EXPECT_EQ(dest[std::size_t(t)], t < 37 ? 3.0 : 5.0) << kernel << " entry " << t;
    }
}

// The sources one after the other over each row of the panel, each a product and a difference.
void reference_panel(const std::vector<PanelSource>& sources, std::vector<std::vector<double>>& rows, int first) {
    for (const PanelSource& p : sources)
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Bit r of the mask says whether the source acts on row r; a mask of 5 selects rows 0
            // and 2.
            if (!(p.rows >> r & 1u)) continue;
            // Sources are indexed by panel column, destination rows from `first`. With first 3 and
            // count 5, values 3 and 4 go to entries 0 and 1; a count of at most `first` changes
            // nothing.
            for (int c = first; c < p.count && c - first < int(rows[r].size()); ++c) {
                const volatile double product = p.factors[r] * p.values[c];
                rows[r][std::size_t(c - first)] = rows[r][std::size_t(c - first)] - product;
            }
        }
}

// columns is the end of the column range, not its width: {3, 2, 7, 9} covers columns 2 to 6, five
// entries in each of three rows.
struct PanelCase {
    int rows;
    int first;
    int columns;
    int sources;
};

TEST(RowUpdates, EveryPanelKernelMatchesTheSourcesOneByOneBitForBit) {
    // Panels of one to panel_rows rows over columns around the tile widths; sources that end inside
    // tiles or before the first column, skip rows, carry -0.0, zero and huge factors.
    constexpr int h = panel_rows;
    constexpr PanelCase cases[] = {{1, 0, 1, 1},        {h, 0, 1, 7},       {2, 0, 3, 5},     {3, 2, 7, 9},
                                   {4, 3, 12, 20},      {h, h - 1, 13, 40}, {h, 0, 24, 30},   {h - 1, 0, 25, 3},
                                   {h, h - 1, 199, 199}, {2, 1, 93, 60},    {h, 0, 10, 200},  {1, 0, 48, 47}};
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const PanelCase& c : cases) {
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<std::vector<double>> values(std::size_t(c.sources));
            std::vector<PanelSource> sources;
            std::uniform_int_distribution<int> count(1, c.columns);
            for (auto& v : values) {
                PanelSource p{};
                // Trial 1 gives every source its full length; elsewhere a count may end at or
                // before the first column.
                p.count = trial == 1 ? c.columns : count(random);
                v.resize(std::size_t(p.count));
                for (double& x : v) x = trial == 3 && random() % 3 == 0 ? -0.0 : value(random);
                p.values = v.data();
                // The first two trials select every row, for 3 rows the mask 7. Later masks are
                // random and may be 0, a source that touches no row, but set no bit past the
                // panel.
                p.rows = trial < 2 ? (1u << c.rows) - 1 : unsigned(random() % (1u << c.rows));
                for (int r = 0; r < panel_rows; ++r) p.factors[r] = value(random) * 1e3;
                // The replaced factor may belong to a row that the mask skips or that lies outside
                // the panel, where it must have no effect.
                if (trial == 4) p.factors[random() % panel_rows] = std::array{0.0, -0.0, 1e308}[random() % 3];
                // With only signed zeros as factors, nonzero entries must stay as they are, and
                // only the sign of a zero entry can change.
                if (trial == 5)
                    for (double& f : p.factors) f = random() % 2 ? 0.0 : -0.0;
                sources.push_back(p);
            }
            const std::vector<double> blank(std::size_t(c.columns - c.first));
            std::vector<std::vector<double>> start(std::size_t(c.rows), blank);
            for (auto& row : start)
                for (double& x : row) x = trial == 2 || (trial == 5 && random() % 2) ? -0.0 : value(random);
            auto want = start;
            reference_panel(sources, want, c.first);
            // Both ways of calling share this check. Each run copies the start and passes one
            // pointer per row, aimed at the entry for column `first`, not column 0.
            auto run = [&](std::string_view name, auto&& kernel) {
                auto got = start;
                std::vector<double*> dest;
                for (auto& row : got) dest.push_back(row.data());
                kernel(dest.data());
                for (std::size_t r = 0; r < got.size(); ++r)
                    EXPECT_EQ(std::memcmp(got[r].data(), want[r].data(), got[r].size() * sizeof(double)), 0)
                        << name << " rows " << c.rows << " columns " << c.columns << " trial " << trial << " row " << r;
            };
            for (std::string_view kernel : row_kernels_available())
                run(kernel, [&](double* const* dest) {
                    subtract_panel_with(kernel, sources, dest, c.rows, c.first, c.columns);
                });
            run("chosen", [&](double* const* dest) { subtract_panel(sources, dest, c.rows, c.first, c.columns); });
        }
    }
}

}  // namespace
}  // namespace klt

// Material interpolation over temperature rows: one row, inside, outside and out-of-order tables.
#include "elements/continuum/material_table.hpp"

#include "job/solver_error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace klt {
namespace {

// Checks linear interpolation of material constants over temperature rows, first with ten
// constants per row from a table of cases, then with twelve. Each case pairs a flat row table and
// a temperature with the first two constants wanted, or with none where the call must throw. The
// caller passes in the error code and must get the same one back in the SolverError; the two tests
// pass 37 and 67.
constexpr int code = 37;
const double nan = std::numeric_limits<double>::quiet_NaN();

// Rows of (T, E, A) padded with constants 3..10 that follow E, so one table checks every column.
std::vector<double> plane_rows(std::initializer_list<std::array<double, 3>> rows) {
    std::vector<double> table;
    for (const auto& r : rows) {
        table.insert(table.end(), {r[0], r[1], r[2]});
        // The row {0, 100, 1} becomes 0, 100, 1, 300, 400 and so on up to 1000, eleven values in
        // all. A padded column is a fixed multiple of E, so it must interpolate to the same
        // multiple of the interpolated E.
        for (int c = 3; c <= 10; ++c) table.push_back(r[1] * c);
    }
    return table;
}

struct InterpolationCase {
    std::string_view name;
    std::vector<double> rows;
    double temperature;
    std::optional<double> e;  // first constant wanted; none: error `code`
    double a = 0.0;           // second constant
};

// With the rows 0, 100, 50, a temperature of 80 stays in the first interval: 100 + 0.8 * 100 = 180
// and 1 + 0.8 * 2 = 2.6. At 120 the search has to go past the row at 100 and meets 50.
const InterpolationCase cases[] = {
    {"one row at any temperature", plane_rows({{20, 100, 1e-5}}), 1e6, 100, 1e-5},
    {"one row even with a NaN temperature", plane_rows({{20, 100, 1e-5}}), nan, 100, 1e-5},
    {"inside the first interval", plane_rows({{0, 100, 1}, {100, 200, 3}}), 25, 125, 1.5},
    {"on a row temperature", plane_rows({{0, 100, 1}, {100, 200, 3}, {200, 400, 5}}), 100, 200, 3},
    {"inside the last interval", plane_rows({{0, 100, 1}, {100, 200, 3}, {200, 400, 5}}), 150, 300, 4},
    {"below the table: first interval extended", plane_rows({{0, 100, 1}, {100, 200, 3}}), -50, 50, 0},
    {"above the table: last interval extended", plane_rows({{0, 100, 1}, {100, 200, 3}}), 150, 250, 4},
    {"rows after the bracketing one are not checked", plane_rows({{0, 100, 1}, {100, 200, 3}, {50, 0, 0}}), 80,
     180, 2.6},
    {"a falling row before the bracket is an error", plane_rows({{0, 100, 1}, {100, 200, 3}, {50, 0, 0}}), 120,
     std::nullopt},
    {"equal temperatures are an error", plane_rows({{10, 100, 1}, {10, 200, 3}}), 10, std::nullopt},
    {"a NaN row temperature is an error", plane_rows({{0, 100, 1}, {nan, 200, 3}}), 10, std::nullopt},
    {"a NaN element temperature is an error", plane_rows({{0, 100, 1}, {100, 200, 3}}), nan, std::nullopt},
};

TEST(MaterialTable, InterpolatesTenConstantsLinearlyInTemperature) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.e) {
            try {
                interpolate_material(c.rows, 10, c.temperature, code);
                ADD_FAILURE() << "no error";
            } catch (const SolverError& e) {
                EXPECT_EQ(e.code(), code);
            }
            continue;
        }
        const MaterialConstants k = interpolate_material(c.rows, 10, c.temperature, code);
        // The tolerance scales with the wanted E, so a case must want a positive E.
        EXPECT_NEAR(k[0], *c.e, 1e-12 * *c.e);
        EXPECT_NEAR(k[1], c.a, 1e-12);
        for (int col = 3; col <= 10; ++col) EXPECT_NEAR(k[col - 1], *c.e * col, 1e-9 * *c.e) << col;
        // A ten-constant row does not fill the last two places, which must read as zero.
        EXPECT_EQ(k[10], 0.0);
        EXPECT_EQ(k[11], 0.0);
    }
}

TEST(MaterialTable, SolidRowsCarryTwelveConstants) {
    std::vector<double> rows;
    for (double t : {0.0, 10.0}) {
        rows.push_back(t);
        // Constant c is c at temperature 0 and 11 c at 10, so halfway it must be 6 c.
        for (int c = 1; c <= 12; ++c) rows.push_back(c * (1.0 + t));
    }
    const MaterialConstants k = interpolate_material(rows, 12, 5.0, 67);
    for (int c = 1; c <= 12; ++c) EXPECT_DOUBLE_EQ(k[c - 1], c * 6.0) << c;
    // A row is 13 values wide here, the temperature and twelve constants, so index 13 starts the
    // second row.
    rows[13] = -1.0;  // the second row's temperature now falls
    try {
        interpolate_material(rows, 12, 5.0, 67);
        ADD_FAILURE() << "no error";
    } catch (const SolverError& e) {
        EXPECT_EQ(e.code(), 67);
    }
}

}  // namespace
}  // namespace klt

// Element stress recovery: record splitting, stress rows, shell corners, beam ends and stations.
#include "results/stress_recovery.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "job/solver_error.hpp"
#include "support/report_text.hpp"
#include "platform/io_error.hpp"
#include "frame_stiffness.hpp"

namespace klt {
namespace {

using test::solver_error_code;

// Two rows, three freedoms; the middle freedom has no equation.
ElementStressData two_row_element() {
    const std::vector<double> values{1, 4, 2, 5, 3, 6,                  // S by freedom columns
                                     1, -1, 0, 0, 10, 20, 0, 0, 0, 0,   // sets A and C used
                                     0, 0, 0, 0, 0, 0,
                                     210000, 3, 0.01};                  // truss-like tail
    const std::vector<int> lm{2, 0, 1};
    return decode_element_stress(1, 3, 2, 7, lm, values);
}

TEST(StressRows, LoadSetTermsPlusRecoveryOfTheFreedomsWithEquations) {
    const auto e = two_row_element();
    EXPECT_EQ(e.material, 7);
    EXPECT_EQ(e.truss, (std::array<double, 3>{210000, 3, 0.01}));

    const std::vector<double> u{7, 11};
    const std::array<double, 8> factors{2, 0, 0.5, 0, 0, 0, 0, 0};
    std::array<double, 2> rows{-1, -1};
    recover_stress_rows(e, u, factors, rows);
    EXPECT_EQ(rows, (std::array<double, 2>{2 + 5 + 1 * 11 + 3 * 7, -2 + 10 + 4 * 11 + 6 * 7}));

    // A mode has no load-set terms.
    recover_stress_rows(e, u, {}, rows);
    EXPECT_EQ(rows, (std::array<double, 2>{1 * 11 + 3 * 7, 4 * 11 + 6 * 7}));
}

TEST(StressRecord, TailsByElementTypeAndShortRecords) {
    const std::vector<int> lm{1};
    // Plane mask and solid face code are stored as reals.
    std::vector<double> one_row(1 + 8 + 1, 0.0);
    one_row.back() = 10010;
    EXPECT_EQ(decode_element_stress(4, 1, 1, 1, lm, one_row).stress_point_mask, 10010);
    one_row.back() = 5;
    EXPECT_EQ(decode_element_stress(5, 1, 1, 1, lm, one_row).face_code, 5);

    // An inactive element keeps its head only.
    const auto inactive = decode_element_stress(5, 1, 0, 0, lm, std::vector<double>{0.0});
    EXPECT_EQ(inactive.row_count, 0);
    EXPECT_TRUE(inactive.recovery.empty());

    // From a record as read: a placeholder (no values) is inactive whatever its head says.
    ElementStressRecord record{1, 3, {0}, {}};
    EXPECT_EQ(decode_element_stress(5, record).row_count, 0);
    record.values = one_row;
    EXPECT_EQ(decode_element_stress(5, record).material, 3);

    // A truss record without its three tail values is not a record of this program.
    const std::vector<double> short_truss(1 + 8 + 2, 0.0);
    EXPECT_THROW(decode_element_stress(1, 1, 1, 1, lm, short_truss), IoError);

    // A BEAM record has no tail; it reports no stations.
    const std::vector<int> lm12(12, 0);
    const auto beam = decode_element_stress(2, 12, 12, 1, lm12, std::vector<double>(12 * 12 + 96, 0.0));
    EXPECT_FALSE(beam.beam.has_value());
    EXPECT_EQ(beam.station_or_corner_count(), 0);
}

TEST(ShellCorners, LoadTermsInEveryCornerPlusCornerMatrices) {
    // Two freedoms, triangle: C(r, k, j) = 100 j + 10 r + k (1-based), corner 4 zero.
    const int nd = 2;
    std::vector<double> values(6 * nd + 48 + 24 * nd + 2, 0.0);
    for (int r = 0; r < 6; ++r) values[6 * nd + r] = r + 1;  // set A terms
    double* c = values.data() + 6 * nd + 48;
    for (int j = 1; j <= nd; ++j)
        for (int r = 1; r <= 6; ++r)
            for (int k = 1; k <= 3; ++k) c[(j - 1) * 24 + (r - 1) * 4 + (k - 1)] = 100 * j + 10 * r + k;
    values[6 * nd + 48 + 24 * nd] = 0.25;
    values[6 * nd + 48 + 24 * nd + 1] = 3;
    const std::vector<int> lm{1, 2};
    const auto e = decode_element_stress(6, nd, 6, 2, lm, values);
    EXPECT_EQ(e.station_or_corner_count(), 3);
    EXPECT_EQ(e.thickness, 0.25);

    const std::vector<double> u{1, 2};
    const std::array<double, 8> factors{2, 0, 0, 0, 0, 0, 0, 0};
    std::vector<double> blocks(4 * 18, -7);
    recover_shell_corners(e, u, factors, blocks);
    for (int k = 1; k <= 3; ++k)
        for (int r = 1; r <= 6; ++r) {
            const double want = 2.0 * r + (100 + 10 * r + k) * 1 + (200 + 10 * r + k) * 2;
            EXPECT_EQ(blocks[(k - 1) * 18 + (r - 1)], want) << "corner " << k << " row " << r;
        }
    EXPECT_EQ(blocks[2 * 18 + 17], 0);   // rest of a block cleared
    EXPECT_EQ(blocks[3 * 18], -7);       // no fourth block
}

// Local 1 = global Y, local 2 = -global X, local 3 = global Z.
BeamRecoveryTail turned_beam() {
    BeamRecoveryTail b;
    b.axes = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 12; ++i) b.end_transform[i * 13] = 1;
    b.flexible_length = 4;
    b.beta2 = 10;
    b.beta3 = 20;
    return b;
}

TEST(BeamSections, WithoutReleasesEndsTakeTheNodeValuesInElementAxes) {
    auto b = turned_beam();
    b.end_transform[5 * 12 + 1] = 0.5;  // rigid end: v at the flexible end = v + 0.5 theta3
    const std::array<double, 12> rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::array<double, 12> node{0.1, 0.2, 0.3, 0.01, 0.02, 0.03, 0.4, 0.5, 0.6, 0.04, 0.05, 0.06};
    const auto s = recover_beam_sections(b, rows, node, {});

    const std::array<double, 18> end_i{1, 2, 3, 4, 5, 6, 0.2, -0.1 + 0.5 * 0.03, 0.3, 0.02, -0.01, 0.03,
                                       10 * (-0.1 + 0.5 * 0.03), 20 * 0.3, 0, 0, 0, 0};
    const std::array<double, 18> end_j{7, 8, 9, 10, 11, 12, 0.5, -0.4, 0.6, 0.05, -0.04, 0.06,
                                       10 * -0.4, 20 * 0.6, 0, 0, 0, 0};
    for (int q = 0; q < 18; ++q) {
        EXPECT_NEAR(s.end_i[q], end_i[q], 1e-15) << q;
        EXPECT_NEAR(s.end_j[q], end_j[q], 1e-15) << q;
    }
    EXPECT_TRUE(s.stations.empty());
}

TEST(BeamSections, ReleasedRotationMakesItsEndMomentZero) {
    const double ei3 = 2000, l = 4;
    auto b = turned_beam();
    b.node_stiffness = test::frame_stiffness(5e5, 800, 1500, ei3, l);
    b.release_i = 1;                         // only theta3 at end I
    b.fixed_end_forces[1 * 12 + 5] = 30;     // set B: fixed-end M3 at end I
    const std::array<double, 12> d{0.001, 0.01, 0.002, 0.003, 0.004, 0.2, 0.0005, -0.02, 0.001, 0.002, 0.003, 0.05};

    for (double factor : {0.0, 2.0}) {
        const std::array<double, 12> fsum{0, 0, 0, 0, 0, 30 * factor, 0, 0, 0, 0, 0, 0};
        const auto r = solve_beam_releases(b, d, fsum);
        // M3_I = 6EI/L^2 (v1 - v2) + 4EI/L theta1 + 2EI/L theta2 + F = 0.
        const double theta = (-fsum[5] * l / ei3 - 6 * (d[1] - d[7]) / l - 2 * d[11]) / 4;
        EXPECT_NEAR(r[5], theta, 1e-9);
        for (int p = 0; p < 12; ++p)
            if (p != 5) {
                EXPECT_NEAR(r[p], d[p], 1e-9 * std::abs(d[p]) + 1e-15) << p;
            }
    }
}

TEST(BeamSections, SingularReleaseStiffnessIsError69) {
    auto b = turned_beam();  // zero node stiffness: no positive diagonal, so held freedoms get 0
    b.release_j = 100000;
    EXPECT_EQ(solver_error_code([&] { (void)solve_beam_releases(b, {}, {}); }), 69);
    const std::array<double, 12> zero{};
    EXPECT_EQ(solver_error_code([&] { (void)recover_beam_sections(b, zero, zero, {}); }), 69);
}

TEST(BeamSections, StationsFromInfluenceOfEndIAndStationLoads) {
    // First record tail with 2 stations, stored as the module writes it.
    std::vector<double> first(12 * 12 + 96 + beam_tail_size, 0.0);
    double* tail = first.data() + 12 * 12 + 96;
    tail[0] = 1, tail[4] = 1, tail[8] = 1;                   // axes: identity
    for (int i = 0; i < 12; ++i) tail[9 + i * 13] = 1;       // end transform: identity
    const std::array<double, 8> last{6, 0, 0, 2, 3, 8, 0, 0}; // L, Beta2, Beta3, M, I, J, RELI, RELJ
    std::copy(last.begin(), last.end(), tail + 393);
    const std::vector<int> lm(12, 0);
    auto e = decode_element_stress(2, 12, 12, 4, lm, first);
    ASSERT_TRUE(e.beam.has_value());
    EXPECT_EQ(e.station_or_corner_count(), 2);
    EXPECT_EQ(e.beam->node_j, 8);

    std::vector<double> second(beam_station_record_size, 0.0);
    for (int q = 0; q < 12; ++q) {
        second[0 * 216 + q * 18 + q] = 1;  // station 1: the end I values
        second[1 * 216 + q * 18 + q] = 2;  // station 2: twice them
    }
    second[1944 + 0 * 144 + 1 * 18 + 0] = 5;  // station 1, set B, N
    second[3240] = 1.5, second[3241] = 3;
    decode_beam_stations(*e.beam, second);
    EXPECT_EQ(e.beam->positions[0], 1.5);
    EXPECT_EQ(e.beam->positions[2], 6);

    const std::array<double, 12> rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::array<double, 12> node{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2};
    const std::array<double, 8> factors{0, 3, 0, 0, 0, 0, 0, 0};
    const auto s = recover_beam_sections(*e.beam, rows, node, factors);
    ASSERT_EQ(s.stations.size(), 2u);
    for (int q = 0; q < 12; ++q) {
        EXPECT_DOUBLE_EQ(s.stations[0][q], s.end_i[q] + (q == 0 ? 15 : 0)) << q;
        EXPECT_DOUBLE_EQ(s.stations[1][q], 2 * s.end_i[q]) << q;
    }
    // A mode adds no station loads.
    EXPECT_DOUBLE_EQ(recover_beam_sections(*e.beam, rows, node, {}).stations[0][0], 1);
}

}  // namespace
}  // namespace klt

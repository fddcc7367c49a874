// The BEAMX stress record tail and station record: one layout for the writer and the reader.
#include "common/beam_records.hpp"

#include "elements/line_job.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace klt {
namespace {

// Fills a beam stress tail with values that differ from place to place and follows it through
// encoding, decoding and a stress file. sample_tail feeds the three tests, which vary its station
// count. The first two work on the encoded vector in memory: positions and a round trip, then the
// range checks on the integers it holds as doubles. The third appends the encoded tail to stress
// values on disk and checks that a station record written after them comes back in a list of its
// own.
BeamStressTail sample_tail(int stations) {
    BeamStressTail t;
    std::iota(t.axes.begin(), t.axes.end(), 1.0);
    std::iota(t.end_transform.begin(), t.end_transform.end(), 10.0);
    std::iota(t.node_stiffness.begin(), t.node_stiffness.end(), 200.0);
    std::iota(t.fixed_end_forces.begin(), t.fixed_end_forces.end(), -50.0);
    t.flexible_length = 4.5;
    t.beta2 = 1e3;
    t.beta3 = 2e3;
    t.station_count = stations;
    t.node_i = 7;
    t.node_j = 9;
    t.release_i = 1;
    t.release_j = 10100;
    return t;
}

TEST(BeamStressTail, TailRoundTripsAtItsOffsets) {
    const BeamStressTail t = sample_tail(3);
    const auto v = encode_beam_tail(t);
    EXPECT_EQ(v[8], 9.0);
    EXPECT_EQ(v[9], 10.0);
    EXPECT_EQ(v[153], 200.0);
    EXPECT_EQ(v[297], -50.0);
    // The eight scalars close the vector: 9 axes, 144 transform, 144 stiffness and 96 force values
    // come before them, and 9 + 144 + 144 + 96 = 393. The integers are stored as doubles too.
    const double last[8] = {4.5, 1e3, 2e3, 3, 7, 9, 1, 10100};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(v[393 + k], last[k]) << k;

    const auto back = decode_beam_tail(v);
    ASSERT_TRUE(back);
    // Encoding the decoded tail again compares the whole vector, including the places not checked
    // by position above.
    EXPECT_EQ(encode_beam_tail(*back), v);
}

TEST(BeamStressTail, TailIntegersOutOfRangeAreDamage) {
    struct Case { int at; double value; bool ok; };
    // Place 396 holds the station count, accepted from 0 to 9; 9.7 passes, so a fraction alone is
    // no damage. A node number of 0 is refused, and release codes stop at 999999.
    const Case cases[] = {
        {396, 9, true}, {396, 9.7, true}, {396, 10, false}, {396, -1, false}, {396, NAN, false},
        {397, 0, false}, {398, 1e300, false}, {399, 999999, true}, {400, 1e6, false}, {400, -INFINITY, false},
    };
    for (const Case& c : cases) {
        // Starts from a valid tail each time, so the one changed value decides the result.
        auto v = encode_beam_tail(sample_tail(0));
        v[c.at] = c.value;
        EXPECT_EQ(decode_beam_tail(v).has_value(), c.ok) << c.at << " = " << c.value;
    }
}

TEST(BeamStressTail, StationRecordsStandApartFromGroupHeadersOnTheStressFile) {
    test::LineJob job(test::line_of_nodes(2));
    {
        auto f = RecordFile::open_sequential(job.file(".001"), 1, FileStatus::replace);
        GroupHeader header{2, 2};
        write_group_header(f, header);
        for (int stations : {2, 0}) {
            // The tail goes behind 12 * 12 + 96 = 240 leading values.
            std::vector<double> values(12 * 12 + 96, 0.0);
            const auto tail = encode_beam_tail(sample_tail(stations));
            values.insert(values.end(), tail.begin(), tail.end());
            write_stress_record(f, {.stress_rows = 12, .material = 1, .location = std::vector<std::int32_t>(12, 0),
                                    .values = values});
            // A tail with station count 0 has no station record behind it, which leaves two stress
            // records but one station record.
            if (stations == 0) continue;
            std::vector<double> table(beam_station_record_size, 0.0);
            table[0] = 1.0;
            table[beam_station_record_size - 9] = 1.5;  // first station position
            write_station_record(f, table);
        }
        // Follows a stress record without stations, so the reader has to take this record as a
        // header and not as a station table.
        write_group_header(f, GroupHeader{1, 1});
        f.close();
    }
    const auto s = job.stress_file();
    EXPECT_EQ(s.headers.size(), 2u);
    EXPECT_EQ(s.records.size(), 2u);
    ASSERT_EQ(s.stations.size(), 1u);
    EXPECT_EQ(s.stations[0].size(), static_cast<std::size_t>(beam_station_record_size));
    EXPECT_EQ(s.stations[0][beam_station_record_size - 9], 1.5);
}

}  // namespace
}  // namespace klt

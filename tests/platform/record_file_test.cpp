// Framed sequential records, direct records and the fatal error path, checked byte for byte.
#include "platform/record_file.hpp"

#include "platform/io_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace klt {
namespace {

using test::hex_bytes;
using test::read_file_bytes;
using test::TempDir;

TEST(RecordFile, RepeatedRealRecordIsOneFramedRecordOfZeros) {
    TempDir dir;
    auto file = RecordFile::open_sequential(dir / "a.008", 8, FileStatus::replace);
    const double zero[] = {0.0};
    write_real_record(file, zero, -5);
    file.close();
    auto want = hex_bytes("28000000") ;
    want.resize(44);
    auto trailer = hex_bytes("28000000");
    want.insert(want.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(read_file_bytes(dir / "a.008"), want);
}

TEST(RecordFile, IntAndRealRecordsRoundTrip) {
    TempDir dir;
    auto file = RecordFile::open_sequential(dir / "a.001", 1, FileStatus::replace);
    const std::int32_t ints[] = {1, -2, 2147483647};
    const double reals[] = {1.5, -0.0, 1e300};
    write_int_record(file, ints, 3);
    write_real_record(file, reals, 3);
    write_int_record(file, ints, 0);  // writes nothing
    file.rewind();
    std::int32_t got_ints[2];
    read_int_record(file, got_ints, 2);  // the rest of the record is passed over
    double got_reals[3];
    read_real_record(file, got_reals, 3);
    EXPECT_EQ(got_ints[0], 1);
    EXPECT_EQ(got_ints[1], -2);
    EXPECT_EQ(got_reals[0], 1.5);
    EXPECT_TRUE(std::signbit(got_reals[1]));
    EXPECT_EQ(got_reals[2], 1e300);
    EXPECT_TRUE(file.at_end());
    EXPECT_EQ(file.size(), (8 + 12) + (8 + 24));
}

TEST(RecordFile, SequentialPositioning) {
    TempDir dir;
    auto file = RecordFile::open_sequential(dir / "s.002", 2, FileStatus::replace);
    for (std::int32_t r = 1; r <= 4; ++r) file.write_repeated(r, static_cast<std::size_t>(r));
    std::int32_t v[1];

    // A write in the middle truncates what followed.
    file.rewind();
    file.skip_record();
    file.write_repeated(std::int32_t{9}, 1);
    EXPECT_TRUE(file.at_end());
    EXPECT_EQ(file.size(), (8 + 4) * 2);

    // Backspace after the end-of-file condition stays at the end.
    EXPECT_FALSE(file.try_read_bytes({}));
    file.backspace();
    EXPECT_TRUE(file.at_end());
    file.backspace();
    file.read(v);
    EXPECT_EQ(v[0], 9);

    // Skip with n < 0, end-file, append.
    file.rewind();
    read_int_record(file, v, -7);
    file.end_file();
    EXPECT_EQ(file.size(), 12);
    file.seek_end();
    file.write_repeated(std::int32_t{5}, 3);
    file.rewind();
    file.skip_record();
    file.read(v);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(file.next_record_length(), -1);
}

TEST(RecordFile, DirectRecordsAreUnframedAndExtendTheFile) {
    TempDir dir;
    {
        auto file = RecordFile::open_direct(dir / "d.004", 4, 8, FileStatus::replace);
        file.write_direct(2, hex_bytes("0102030405060708"));
        EXPECT_EQ(file.direct_record_count(), 2);
        std::array<std::byte, 8> got;
        file.read_direct(1, got);
        EXPECT_EQ(got[0], std::byte{0});
        EXPECT_THROW(file.read_direct(3, got), IoError);
    }
    // Opening an existing file for direct access keeps it.
    auto again = RecordFile::open_direct(dir / "d.004", 4, 8, FileStatus::unknown);
    std::array<std::byte, 4> got;
    again.read_direct(2, got);
    EXPECT_EQ(got[3], std::byte{4});
}

// Read-ahead must never serve bytes the file no longer holds: records longer than the window,
// a record rewritten after it was read, and a shorter rewrite that cuts the file.
TEST(RecordFile, ReadAheadFollowsRewritesAndLongRecords) {
    TempDir dir;
    auto file = RecordFile::open_sequential(dir / "w.003", 3, FileStatus::replace);
    std::vector<double> long_record(20000);
    for (std::size_t i = 0; i < long_record.size(); ++i) long_record[i] = static_cast<double>(i);
    for (std::int32_t r = 1; r <= 3; ++r) file.write_repeated(r, 10);
    file.write(std::span<const double>(long_record));
    file.write_repeated(std::int32_t{4}, 1);

    file.rewind();
    std::int32_t v[1];
    file.read(v);
    file.write_repeated(std::int32_t{7}, 2);  // cuts records 3 to 5
    file.backspace();
    file.read(v);
    EXPECT_EQ(v[0], 7);
    EXPECT_FALSE(file.try_read_bytes({}));
    file.rewind();
    file.skip_records(2);
    EXPECT_EQ(file.next_record_length(), -1);

    file.write(std::span<const double>(long_record));
    file.write_repeated(std::int32_t{5}, 1);
    file.rewind();
    file.skip_records(2);
    std::vector<double> got(long_record.size());
    file.read(std::span<double>(got));
    EXPECT_EQ(got, long_record);
    file.read(v);
    EXPECT_EQ(v[0], 5);
    file.backspace();
    file.backspace();
    EXPECT_EQ(file.next_record_length(), 8 * 20000);
}

// Consecutive direct records are held back and written together; every read, size, flush and close
// sees them, and a record held is rewritten in place.
TEST(RecordFile, HeldDirectRecordsAreSeenByEveryOperation) {
    TempDir dir;
    const auto path = dir / "h.002";
    auto file = RecordFile::open_direct(path, 2, 4, FileStatus::replace);
    for (std::int32_t r = 1; r <= 3; ++r) {
        std::array<std::byte, 4> b;
        put_i32(b.data(), r);
        file.write_direct(r, b);
    }
    file.write_direct(2, hex_bytes("09"));  // held: rewritten in place, the rest zero
    EXPECT_EQ(file.size(), 12);
    EXPECT_EQ(file.direct_record_count(), 3);
    std::array<std::byte, 4> got;
    file.read_direct(2, got);
    EXPECT_EQ(get_i32(got.data()), 9);

    file.write_direct(5, hex_bytes("05000000"));  // a second run: record 4 stays a hole
    file.write_direct(4, hex_bytes("0a000000"));  // a run of its own that reaches the next one
    file.write_direct(5, hex_bytes("0c000000"));  // rewrites the held record, not a stale copy
    file.write_direct(1, hex_bytes("0b000000"));
    file.flush();
    EXPECT_EQ(read_file_bytes(path), hex_bytes("0b000000 09000000 03000000 0a000000 0c000000"));
    file.write_direct(6, hex_bytes("06000000"));
    file.close();
    EXPECT_EQ(read_file_bytes(path).size(), 24u);

    // A file given up without close still gets its held records.
    {
        auto other = RecordFile::open_direct(path, 2, 4, FileStatus::old_file);
        other.write_direct(7, hex_bytes("07000000"));
    }
    EXPECT_EQ(read_file_bytes(path).size(), 28u);
}

struct DamagedCase {
    const char* name;
    const char* hex;
};

TEST(RecordFile, DamagedRecordsAreFatal) {
    const DamagedCase cases[] = {
        {"trailing count disagrees", "04000000 01000000 05000000"},
        {"record cut short", "08000000 01000000 02000000"},
        {"count cut short", "0400"},
        {"negative count", "ffffffff 00000000"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file_bytes(dir / "x.010", hex_bytes(c.hex));
        auto file = RecordFile::open_sequential(dir / "x.010", 10, FileStatus::old_file);
        std::int32_t v[1];
        try {
            file.read(v);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find("x.010"), std::string::npos);
        }
        EXPECT_THROW(file.skip_record(), IoError);
    }
    // A record shorter than asked is an error too.
    test::write_file_bytes(dir / "y.010", hex_bytes("04000000 01000000 04000000"));
    auto file = RecordFile::open_sequential(dir / "y.010", 10, FileStatus::old_file);
    std::int32_t two[2];
    EXPECT_THROW(file.read(two), IoError);
    EXPECT_THROW(RecordFile::open_sequential(dir / "missing.008", 8, FileStatus::old_file), IoError);
}

}  // namespace
}  // namespace klt

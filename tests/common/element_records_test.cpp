// Element records on disk: placeholders byte for byte, round trips, damaged records refused.
#include "common/element_records.hpp"

#include "platform/io_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/packed_vector.hpp"

namespace klt {
namespace {

// Writes element stiffness and stress records to sequential files and checks them as bytes, as
// records read back, and as damaged input. The placeholder and packing tests compare exact bytes,
// so a change of layout shows there even if writer and reader still agree. The round trip also
// covers a reader that turns the values down after seeing the DOF codes. The packing test holds
// the writer that takes pieces against one joined vector, and the last test expects IoError from
// records whose counts or codes don't fit.
TEST(ElementRecords, PlaceholdersAreFortyFramedBytes) {
    test::TempDir dir;
    {
        auto k = RecordFile::open_sequential(dir / "j.010", 10, FileStatus::replace);
        write_inactive_stiffness_placeholder(k);
        auto s = RecordFile::open_sequential(dir / "j.001", 1, FileStatus::replace);
        write_inactive_stress_placeholder(s);
    }
    // The length 0x28 is 40, low byte first, and stands on both sides of ten 4-byte words.
    EXPECT_EQ(test::read_file_bytes(dir / "j.010"),
              test::hex_bytes("28000000 01000000 00000000 01000000 01000000 00000000 00000000"
                              "00000000 00000000 00000000 00000000 28000000"));
    // Read as ND, NS, material, NV, NW, NNZ, bitmap and location, the words are 1, 0, 0, 0, 1, 1,
    // 0, 0, followed by one double of 0.0: 32 + 8 = 40 bytes. The vector is empty, yet one bitmap
    // word and one value are stored.
    EXPECT_EQ(test::read_file_bytes(dir / "j.001"),
              test::hex_bytes("28000000 01000000 00000000 00000000 00000000 01000000 01000000"
                              "00000000 00000000 00000000 00000000 28000000"));
    // Readers take them as inactive records.
    auto k = RecordFile::open_sequential(dir / "j.010", 10, FileStatus::old_file);
    EXPECT_TRUE(read_stiffness_record(k, {.max_nd = 24, .node_count = 3}).inactive());
    auto s = RecordFile::open_sequential(dir / "j.001", 1, FileStatus::old_file);
    EXPECT_TRUE(read_stress_record(s, {.max_nd = 24, .node_count = 3}).inactive());
}

TEST(ElementRecords, StiffnessAndStressRecordsRoundTrip) {
    test::TempDir dir;
    ElementStiffnessRecord k;
    k.location = {1, 0};
    k.values.assign(static_cast<std::size_t>(ElementStiffnessRecord::value_count(2)), 0.0);
    k.values[0] = 14.4;
    // Counts as a zero when the values are packed, so its sign is lost on disk; the check after
    // reading expects +0.0.
    k.values[2] = -0.0;
    k.values.back() = 3.0;
    k.reaction_flag = 1;
    k.dof_codes = {-9, -10};
    ElementStressRecord s{.stress_rows = 1, .material = 2, .location = {1, 0}, .values = {-0.12, 0.12}};
    // Makes the length 2 + 8 + 3 = 13. Place 10 is the first of the last three, so the 7.0 set
    // there shows that the end of the vector survives.
    s.values.resize(2 + 8 + 3, 0.0);
    s.values[10] = 7.0;
    {
        auto kf = RecordFile::open_sequential(dir / "j.010", 10, FileStatus::replace);
        write_stiffness_record(kf, k);
        auto sf = RecordFile::open_sequential(dir / "j.001", 1, FileStatus::replace);
        write_group_header(sf, GroupHeader{1, 3, 1});
        write_stress_record(sf, s);
    }
    auto kf = RecordFile::open_sequential(dir / "j.010", 10, FileStatus::old_file);
    auto k2 = read_stiffness_record(kf, {.max_nd = 6, .node_count = 1});
    EXPECT_EQ(k2.location, k.location);
    EXPECT_EQ(k2.dof_codes, k.dof_codes);
    EXPECT_EQ(k2.reaction_flag, 1);
    ASSERT_EQ(k2.values.size(), k.values.size());
    EXPECT_EQ(k2.values[0], 14.4);
    EXPECT_FALSE(std::signbit(k2.values[2]));
    EXPECT_EQ(k2.values.back(), 3.0);

    // Turned down by the reader: everything but the values.
    kf.rewind();
    RecordScratch scratch;
    ElementStiffnessRecord k3;
    // The callback sees the DOF codes and decides whether the values are wanted. The first code is
    // -9, so it answers false and the values stay empty while the other fields are filled.
    read_stiffness_record(kf, {.max_nd = 6, .node_count = 1}, scratch, k3, [](std::span<const std::int32_t> codes) {
        return codes[0] > 0;
    });
    EXPECT_EQ(k3.location, k.location);
    EXPECT_EQ(k3.dof_codes, k.dof_codes);
    EXPECT_EQ(k3.reaction_flag, 1);
    EXPECT_TRUE(k3.values.empty());

    auto sf = RecordFile::open_sequential(dir / "j.001", 1, FileStatus::old_file);
    // The header was written first and the file is sequential, so it has to be read before the
    // stress record.
    EXPECT_EQ(read_group_header(sf)[1], 3);
    auto s2 = read_stress_record(sf, {.max_nd = 6});
    EXPECT_EQ(s2.material, 2);
    EXPECT_EQ(s2.values, s.values);
}

// The stress record's data as pack_nonzeros lays it out: ND, NS, material, NV, NW, NNZ, bitmap,
// location, kept values.
std::vector<std::byte> packed_stress_data(std::span<const std::int32_t> location, std::vector<double> values) {
    const int n = static_cast<int>(values.size());
    std::vector<std::int32_t> bits(static_cast<std::size_t>(bitmap_words(n)));
    // An empty vector still stores one value, so the buffer needs a place for it. n was taken
    // before and stays 0.
    if (values.empty()) values.push_back(0.0);
    // Moves the kept values to the front of the buffer, where the second memcpy picks them up.
    const int kept = pack_nonzeros(values, n, bits);
    std::vector<std::int32_t> words{static_cast<std::int32_t>(location.size()), 1, 2, n, bitmap_words(n), kept};
    words.insert(words.end(), bits.begin(), bits.end());
    words.insert(words.end(), location.begin(), location.end());
    // The doubles follow the words without padding. With 33 values and 3 locations there are 6 + 2
    // + 3 = 11 words, so the doubles start at byte 44, which is no multiple of 8; memcpy allows
    // that.
    std::vector<std::byte> bytes(4 * words.size() + 8 * static_cast<std::size_t>(kept));
    std::memcpy(bytes.data(), words.data(), 4 * words.size());
    std::memcpy(bytes.data() + 4 * words.size(), values.data(), 8 * static_cast<std::size_t>(kept));
    return bytes;
}

TEST(ElementRecords, PiecesPackAsTheJoinedVector) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> long_one(70, 0.0);
    // Entries 31 and 32 sit on either side of the border between two bitmap words, and 69 is the
    // last entry. With entry 0 that makes four kept values, as the -0.0 at 40 is dropped and the
    // NaN isn't.
    long_one[0] = 1.0;
    long_one[31] = -2.0;
    long_one[32] = nan;
    long_one[69] = 5.0;
    long_one[40] = -0.0;
    // Besides the long vector: 33 values without a zero, negative zeros alone, and no values at
    // all.
    const std::vector<std::vector<double>> cases{long_one, std::vector<double>(33, 1.5), {-0.0, 0.0, -0.0}, {}};
    const std::vector<std::int32_t> location{3, 0, 4};
    for (const auto& values : cases) {
        // Pieces cut at 5, 31 and 40 places (or less), with an empty piece between.
        std::vector<std::span<const double>> pieces;
        std::size_t at = 0;
        for (std::size_t cut : {std::size_t{5}, std::size_t{0}, std::size_t{26}, std::size_t{9}, values.size()}) {
            // Keeps a cut within what is left: 33 values split into 5, 0, 26, 2 and 0, and three
            // values all go into the first piece.
            const std::size_t take = std::min(cut, values.size() - at);
            pieces.push_back(std::span(values).subspan(at, take));
            at += take;
        }
        test::TempDir dir;
        {
            auto f = RecordFile::open_sequential(dir / "j.001", 1, FileStatus::replace);
            // Neither the size nor the contents of the buffer handed in may show in the record.
            std::vector<std::byte> scratch(3, std::byte{0x55});  // left over from an earlier record
            write_stress_record(f, 1, 2, location, pieces, scratch);
        }
        auto f = RecordFile::open_sequential(dir / "j.001", 1, FileStatus::old_file);
        // The pieces must give the same bytes as the joined vector, though a bitmap word can span
        // two pieces: the first cut, at 5, falls inside the first word.
        EXPECT_EQ(f.read_record(), packed_stress_data(location, values)) << values.size();
    }
}

TEST(ElementRecords, DamagedOrForeignRecordsAreFatal) {
    struct Case {
        const char* name;
        const char* hex;
    };
    // The length words match the data in each case, so the damage lies in the contents. With ND 1
    // the stiffness length is 10, so an NV of 5 is refused; 10 values need one bitmap word, so an
    // NW of 2 is refused.
    const Case cases[] = {
        {"ND zero", "08000000 00000000 00000000 08000000"},
        {"NV not the stiffness length", "18000000 01000000 05000000 01000000 01000000 00000000 00000000 18000000"},
        {"NW disagrees with NV", "18000000 01000000 0a000000 02000000 01000000 00000000 00000000 18000000"},
        {"record too short", "10000000 01000000 0a000000 01000000 01000000 10000000"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file_bytes(dir / "x.010", test::hex_bytes(c.hex));
        auto f = RecordFile::open_sequential(dir / "x.010", 10, FileStatus::old_file);
        EXPECT_THROW(read_stiffness_record(f, {.max_nd = 24}), IoError);
        // A reader that turns the values down still has the record checked whole.
        RecordScratch scratch;
        ElementStiffnessRecord record;
        // The refused read may have moved the file on, so the second one starts again at the
        // record.
        f.rewind();
        EXPECT_THROW(read_stiffness_record(f, {.max_nd = 24}, scratch, record, [](auto) { return false; }), IoError);
    }
    // A DOF code naming a node past the model.
    ElementStiffnessRecord k{.location = {1}, .values = std::vector<double>(10, 1.0), .dof_codes = {8 * 5 + 1}};
    {
        auto f = RecordFile::open_sequential(dir / "y.010", 10, FileStatus::replace);
        write_stiffness_record(f, k);
    }
    auto f = RecordFile::open_sequential(dir / "y.010", 10, FileStatus::old_file);
    // The code 41 divided by 8 gives node 5, and the model has 4. Writing it went through: the
    // check is made on reading, against the node_count passed in. In the round trip, -9 and -10
    // give node 1 by their size and pass.
    EXPECT_THROW(read_stiffness_record(f, {.max_nd = 24, .node_count = 4}), IoError);
}

}  // namespace
}  // namespace klt

// The job control file header: layout and the in-place rewrite of the module status block.
#include "common/control_file.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace klt {
namespace {

// Writes a job control header and checks it as raw bytes, first its layout and then an update in
// place. The header is three framed records, and the middle one holds the module status block. The
// update test takes the file's bytes before and after update_work_file_header, compares what lies
// outside the block, then reads the block and the record behind the header through a reopened
// unit.
TEST(ControlFile, HeaderFillsExactly512BytesAtTheGivenOffsets) {
    test::TempDir dir;
    auto path = dir / "job.008";
    ModuleStatusBlock block;
    block.node_count = 7;
    block.first_x = 2.5;
    block.title = fixed_field("TELAIO", 72);
    {
        auto file = RecordFile::open_sequential(path, 8, FileStatus::replace);
        write_work_file_header(file, {"INPUT", "job.dat", "job", {0, 1, -1, 0, 0, -1, -1, 1}}, block);
    }
    auto bytes = test::read_file_bytes(path);
    ASSERT_EQ(bytes.size(), 512u);
    // A record's length stands before and after its data: 4 + 128 + 4 = 136, then 136 + 264 = 400,
    // then 400 + 112 = 512. The block's data therefore fill bytes 140 to 395.
    EXPECT_EQ(get_i32(&bytes[0]), 128);
    EXPECT_EQ(get_i32(&bytes[132]), 128);
    EXPECT_EQ(get_i32(&bytes[136]), 256);
    EXPECT_EQ(get_i32(&bytes[396]), 256);
    EXPECT_EQ(get_i32(&bytes[400]), 104);
    EXPECT_EQ(get_i32(&bytes[508]), 104);
    EXPECT_EQ(std::memcmp(&bytes[4], "INPUT   ", 8), 0);
    EXPECT_EQ(get_i32(&bytes[4 + 96 + 4]), 1);           // run option 2
    // Word w of the block starts at byte 140 + 4 * (w - 1), so word 15 is at 196.
    EXPECT_EQ(get_i32(&bytes[140 + 4 * 14]), 7);         // word 15
    // Byte 140 + 112 = 252 is no multiple of 8, so the double can't be read through an aligned
    // pointer.
    EXPECT_EQ(get_f64(&bytes[140 + 4 * 28]), 2.5);       // words 29-30, unaligned
    EXPECT_EQ(std::memcmp(&bytes[140 + 4 * 46], "TELAIO ", 7), 0);
    EXPECT_EQ(bytes[404], std::byte{' '});
}

TEST(ControlFile, UpdateRewritesOnlyTheStatusBlock) {
    test::TempDir dir;
    auto path = dir / "job.008";
    UnitTable units;
    {
        auto& file = units.open_sequential(8, path, FileStatus::replace);
        write_work_file_header(file, {"INPUT", "a", "b", {}}, ModuleStatusBlock{});
        // A record behind the header, to show that the update neither cuts the file off nor moves
        // what follows.
        const std::int32_t later[] = {4, 5, 6};
        file.write(std::span<const std::int32_t>(later));
        file.flush();  // the records are held until then
    }
    auto before = test::read_file_bytes(path);
    ModuleStatusBlock block;
    block.equation_count = 42;
    block.set_harmonic_frequency(1.5f);
    update_work_file_header(units, path, 8, block);
    // The update leaves the unit closed, so the file has to be opened again below.
    EXPECT_FALSE(units.is_open(8));
    auto after = test::read_file_bytes(path);
    ASSERT_EQ(after.size(), before.size());
    // Skips just the 256 data bytes of the block; its length words at 136 and 396 are compared
    // with the rest.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i < 140 || i >= 396) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }

    auto& file = units.open_sequential(8, path, FileStatus::old_file);
    // Reading the block leaves the file behind the whole header, so the next read gets 4, 5, 6.
    auto read = read_module_status_block(file);
    EXPECT_EQ(read.equation_count, 42);
    EXPECT_FLOAT_EQ(read.harmonic_frequency(), 1.5f);
    std::int32_t later[3];
    file.read(later);
    EXPECT_EQ(later[2], 6);
}

}  // namespace
}  // namespace klt

// Paged block store: page framing, the factored block's word stream and round trips.
#include "solver/paged_block_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "platform/io_error.hpp"

namespace klt {
namespace {

std::uint32_t word_at(const std::vector<std::byte>& image, std::size_t word) {
    std::uint32_t w;
    std::memcpy(&w, image.data() + 4 * word, 4);
    return w;
}

TEST(PagedStore, WordsCrossRecordsAndTheTailIsZero) {
    MemoryPageFile file;
    PagedStoreWriter writer(file);
    std::vector<std::uint32_t> first(1023);
    std::iota(first.begin(), first.end(), 1u);
    writer.append(first);
    writer.append({});  // nothing moves, nothing is written
    EXPECT_EQ(file.record_count(), 0);

    const double straddling = -1234.5678e-9;  // its two words fall in records 1 and 2
    std::uint32_t pair[2];
    std::memcpy(pair, &straddling, 8);
    writer.append(pair);
    EXPECT_EQ(file.record_count(), 1);
    EXPECT_EQ(writer.position(), (BlockPosition{2, 1}));
    writer.append(std::vector<std::uint32_t>(3, 0xFFFFFFFFu));
    writer.flush();

    const auto image = file.image();
    ASSERT_EQ(image.size(), 2 * page_bytes);
    EXPECT_EQ(word_at(image, 1022), 1023u);
    EXPECT_EQ(word_at(image, 1023), pair[0]);  // low word first
    EXPECT_EQ(word_at(image, 1024), pair[1]);
    EXPECT_EQ(word_at(image, 1027), 0xFFFFFFFFu);
    for (std::size_t w = 1028; w < 2048; ++w) ASSERT_EQ(word_at(image, w), 0u) << w;

    PagedStoreReader reader(file);
    reader.seek({1, 1023});
    std::uint32_t back[2];
    reader.read(back);
    double value;
    std::memcpy(&value, back, 8);
    EXPECT_EQ(value, straddling);
    EXPECT_EQ(reader.position(), (BlockPosition{2, 1}));
}

TEST(PagedStore, MissingRecordIsAnIoError) {
    MemoryPageFile file;
    PagedStoreReader reader(file);
    std::uint32_t w;
    EXPECT_THROW(reader.read(std::span(&w, 1)), IoError);
}

// Rows 2, band 2, no loads: band (row, d) = {{4, 0.5}, {2, 0}} after factorisation.
TEST(FactoredBlockStream, LaysOutCountBitmapValuesAndExtents) {
    EquationBlock block(BlockShape{2, 2, 0});
    BlockView v = block.view();
    v.band(0, 0) = 4.0;
    v.band(0, 1) = 0.5;
    v.band(1, 0) = 2.0;
    v.extent(0) = 2;
    v.extent(1) = 1;
    const auto words = encode_factored_block(std::as_const(block).view());
    // Column order: (0,0) (1,0) (0,1) (1,1) -> bits 1110; extents: 1 + (2-1)*2 = 3 and 2.
    std::uint32_t four[2], two[2], half[2];
    const double a = 4.0, b = 2.0, c = 0.5;
    std::memcpy(four, &a, 8);
    std::memcpy(two, &b, 8);
    std::memcpy(half, &c, 8);
    const std::vector<std::uint32_t> expected{3u,      0xE0000000u, four[0], four[1], two[0],
                                              two[1],  half[0],     half[1], 3u,      2u};
    EXPECT_EQ(words, expected);
}

TEST(FactoredBlockStream, AllZeroBandKeepsOneValueAndRowsNotFactoredHaveZeroExtent) {
    EquationBlock block(BlockShape{3, 1, 2});
    const auto words = encode_factored_block(std::as_const(block).view());
    EXPECT_EQ(words, (std::vector<std::uint32_t>{1u, 0u, 0u, 0u, 0u, 0u, 0u}));
    EquationBlock back(BlockShape{3, 1, 2});
    back.view().band(1, 0) = 9.0;
    MemoryPageFile file;
    PagedStoreWriter writer(file);
    writer.append(words);
    writer.flush();
    PagedStoreReader reader(file);
    read_factored_block(reader, back.view());
    EXPECT_EQ(back.view().band(1, 0), 0.0);
}

// A block with `kept` non-zero band values at scattered places, extents as the factorisation
// would leave them.
EquationBlock block_with(BlockShape shape, int kept, double seed) {
    EquationBlock block(shape);
    BlockView v = block.view();
    const int total = int(shape.band_size());
    for (int n = 0; n < kept; ++n) {
        const int i = int((long(n) * total) / kept);  // column-major entry
        v.band(i % shape.rows, i / shape.rows) = seed + n;
    }
    for (int r = 0; r < shape.rows; ++r) {
        int d = shape.band;
        while (d > 1 && v.band(r, d - 1) == 0.0) --d;
        v.extent(r) = v.band(r, 0) == 0.0 && d == 1 ? 0 : d;
    }
    return block;
}

TEST(FactoredBlockStream, RoundTripsAcrossPages) {
    // 20 rows by 30 band columns: 1 + 19 bitmap + 2 * 492 + 20 = 1024 words, exactly one page.
    const BlockShape shape{20, 30, 2};
    std::vector<EquationBlock> blocks{block_with(shape, 492, 1.0), block_with(shape, 397, 1e-3),
                                      block_with(shape, 600, -7.25), block_with(shape, 3, 5.0)};
    MemoryPageFile file;
    PagedStoreWriter writer(file);
    BlockDirectory directory;
    directory.push_back(write_factored_block(writer, blocks[0].view()));
    EXPECT_EQ(file.record_count(), 1);  // it ended on the page end: written inside the call
    for (int b = 1; b < 4; ++b) directory.push_back(write_factored_block(writer, blocks[b].view()));
    EXPECT_EQ(directory[1], (BlockPosition{2, 0}));
    // The second block is 834 words long, so the third starts on an odd word and its values
    // straddle the end of record 2.
    EXPECT_EQ(directory[2], (BlockPosition{2, 834}));
    writer.flush();

    auto check = [&](const EquationBlock& got, const EquationBlock& want) {
        const auto g = got.view(), w = want.view();
        for (int r = 0; r < shape.rows; ++r) {
            EXPECT_EQ(g.extent(r), w.extent(r));
            for (int d = 0; d < shape.band; ++d) ASSERT_EQ(g.band(r, d), w.band(r, d));
        }
    };
    PagedStoreReader reader(file);
    for (int b : {2, 0, 3, 1}) {  // by the directory, in any order
        EquationBlock back(shape);
        reader.seek(directory[b]);
        read_factored_block(reader, back.view());
        check(back, blocks[b]);
    }
    reader.seek(directory[0]);  // and as one continuing stream
    for (const auto& want : blocks) {
        EquationBlock back(shape);
        read_factored_block(reader, back.view());
        check(back, want);
    }
}

TEST(FactoredBlockStream, CountDisagreeingWithBitmapIsAnIoError) {
    MemoryPageFile file;
    PagedStoreWriter writer(file);
    writer.append(std::vector<std::uint32_t>{2u, 0x80000000u, 0u, 0u, 0u, 0u, 1u});
    writer.flush();
    PagedStoreReader reader(file);
    EquationBlock block(BlockShape{1, 1, 0});
    EXPECT_THROW(read_factored_block(reader, block.view()), IoError);
}

}  // namespace
}  // namespace klt

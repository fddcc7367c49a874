// Paged block store: one stream of 4-byte words laid over 4096-byte direct records.
#pragma once
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "solver/equation_block.hpp"

namespace klt {

class RecordFile;

static_assert(std::endian::native == std::endian::little, "the work files are little-endian");

inline constexpr int page_words = 1024;
inline constexpr std::size_t page_bytes = 4096;

using PageBytes = std::span<const std::byte, page_bytes>;
using MutablePageBytes = std::span<std::byte, page_bytes>;

// Where a word of the stream lives: direct record number (from 1) and word within it (0..1023).
struct BlockPosition {
    std::int32_t record = 1;
    std::int32_t word = 0;
    friend auto operator<=>(const BlockPosition&, const BlockPosition&) = default;
};

// The start of each block's stream, in block order (at most 1024 blocks).
using BlockDirectory = std::vector<BlockPosition>;

class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void write_page(std::int32_t record, PageBytes page) = 0;
};

class PageSource {
public:
    virtual ~PageSource() = default;
    virtual void read_page(std::int32_t record, MutablePageBytes page) = 0;  // throws IoError
    // The error of a stream that contradicts itself, naming the file it was read from.
    virtual IoError damage(const std::string& reason) const = 0;
};

// The store's file held in memory: for tests, benchmarks and runs that need no disk.
class MemoryPageFile final : public PageSink, public PageSource {
public:
    void write_page(std::int32_t record, PageBytes page) override;
    void read_page(std::int32_t record, MutablePageBytes page) override;
    IoError damage(const std::string& reason) const override;
    std::int32_t record_count() const { return std::int32_t(records_.size()); }
    std::vector<std::byte> image() const;  // the file's bytes, record after record

private:
    std::deque<std::array<std::byte, page_bytes>> records_;  // grows without moving records
};

// The store's pages on the direct 4096-byte records of a work file.
class RecordPageFile final : public PageSink, public PageSource {
public:
    explicit RecordPageFile(RecordFile& file) : file_(file) {}
    void write_page(std::int32_t record, PageBytes page) override;
    void read_page(std::int32_t record, MutablePageBytes page) override;
    IoError damage(const std::string& reason) const override;

private:
    RecordFile& file_;
};

// Appends words to the stream; every full page goes to its record at once.
class PagedStoreWriter {
public:
    explicit PagedStoreWriter(PageSink& sink) : sink_(sink) {}
    BlockPosition position() const { return at_; }
    void append(std::span<const std::uint32_t> words);
    void append_values(std::span<const double> values);  // two words each, low word first
    // Writes the unfinished last page (words past the stream's end as zeros); nothing when the
    // stream ends on a page boundary.
    void flush();

private:
    void append_bytes(std::span<const std::byte> bytes);  // whole words; a value may straddle pages

    PageSink& sink_;
    std::array<std::uint32_t, page_words> page_{};
    BlockPosition at_{};
};

// Reads the stream from any position; a seek always reloads the record it lands in.
class PagedStoreReader {
public:
    explicit PagedStoreReader(PageSource& source) : source_(source) {}
    BlockPosition position() const { return at_; }
    void seek(BlockPosition at);
    void read(std::span<std::uint32_t> words);  // continues from the current position
    void read_values(std::span<double> values);  // two words each, low word first
    [[noreturn]] void report_damage(const std::string& reason) const { throw source_.damage(reason); }

private:
    void read_bytes(std::span<std::byte> bytes);  // whole words

    PageSource& source_;
    std::array<std::uint32_t, page_words> page_{};
    BlockPosition at_{};
    std::int32_t loaded_ = 0;  // record held in page_, 0 for none
};

// A factored block's stream: kept-value count, presence bitmap, kept values (two words each,
// low word first) of the band part taken column by column, then one row extent per row:
// r + (d_last - 1) * NEQB for row r counted from 1, 0 for rows that were not factorised.
std::vector<std::uint32_t> encode_factored_block(ConstBlockView block);

// Appends the block's stream and returns where it starts.
BlockPosition write_factored_block(PagedStoreWriter& store, ConstBlockView block);

// Reads one block's stream from the reader's position into the block's band and extents (the
// load columns are left alone). Throws IoError when the stream contradicts its bitmap.
void read_factored_block(PagedStoreReader& store, BlockView block);

}  // namespace klt

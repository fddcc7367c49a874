// Paged block store: page buffering and the factored block's word stream.
#include "solver/paged_block_store.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "common/packed_vector.hpp"
#include "common/work_units.hpp"
#include "platform/io_error.hpp"
#include "platform/record_file.hpp"

namespace klt {

namespace {

[[noreturn]] void corrupt_stream(const char* reason) {
    throw IoError("paged block store", work_unit::block_store, "read", reason);
}

}  // namespace

void MemoryPageFile::write_page(std::int32_t record, PageBytes page) {
    assert(record >= 1);
    if (std::size_t(record) > records_.size()) records_.resize(record);
    std::ranges::copy(page, records_[record - 1].begin());
}

void MemoryPageFile::read_page(std::int32_t record, MutablePageBytes page) {
    if (record < 1 || record > record_count())
        throw IoError("paged block store", work_unit::block_store, "read", "record " + std::to_string(record) + " missing");
    std::ranges::copy(records_[record - 1], page.begin());
}

std::vector<std::byte> MemoryPageFile::image() const {
    std::vector<std::byte> bytes;
    bytes.reserve(records_.size() * page_bytes);
    for (const auto& r : records_) bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

void RecordPageFile::write_page(std::int32_t record, PageBytes page) { file_.write_direct(record, page); }

void RecordPageFile::read_page(std::int32_t record, MutablePageBytes page) { file_.read_direct(record, page); }

void PagedStoreWriter::append(std::span<const std::uint32_t> words) {
    while (!words.empty()) {
        const std::size_t g = std::min<std::size_t>(words.size(), page_words - at_.word);
        std::copy_n(words.begin(), g, page_.begin() + at_.word);
        words = words.subspan(g);
        at_.word += std::int32_t(g);
        if (at_.word == page_words) {
            sink_.write_page(at_.record, std::as_bytes(std::span(page_)));
            ++at_.record;
            at_.word = 0;
        }
    }
}

void PagedStoreWriter::flush() {
    if (at_.word == 0) return;
    std::fill(page_.begin() + at_.word, page_.end(), 0u);  // the file's tail must not depend on history
    sink_.write_page(at_.record, std::as_bytes(std::span(page_)));
}

void PagedStoreReader::seek(BlockPosition at) {
    at_ = at;
    loaded_ = 0;
}

void PagedStoreReader::read(std::span<std::uint32_t> words) {
    while (!words.empty()) {
        if (loaded_ != at_.record) {
            source_.read_page(at_.record, std::as_writable_bytes(std::span(page_)));
            loaded_ = at_.record;
        }
        const std::size_t g = std::min<std::size_t>(words.size(), page_words - at_.word);
        std::copy_n(page_.begin() + at_.word, g, words.begin());
        words = words.subspan(g);
        at_.word += std::int32_t(g);
        if (at_.word == page_words) {
            ++at_.record;
            at_.word = 0;
        }
    }
}

std::vector<std::uint32_t> encode_factored_block(ConstBlockView block) {
    const BlockShape& s = block.shape();
    const int band = int(s.band_size());
    std::vector<double> values(std::size_t(std::max(band, 1)), 0.0);
    for (int d = 0; d < s.band; ++d)
        for (int r = 0; r < s.rows; ++r) values[std::size_t(d) * s.rows + r] = block.band(r, d);
    std::vector<std::int32_t> bits(std::size_t(bitmap_words(band)));
    const int kept = pack_nonzeros(values, band, bits);

    std::vector<std::uint32_t> words;
    words.reserve(1 + bits.size() + 2 * std::size_t(kept) + std::size_t(s.rows));
    words.push_back(std::uint32_t(kept));
    for (std::int32_t w : bits) words.push_back(std::uint32_t(w));
    const std::size_t at = words.size();
    words.resize(at + 2 * std::size_t(kept));
    std::memcpy(words.data() + at, values.data(), sizeof(double) * std::size_t(kept));
    for (int r = 0; r < s.rows; ++r) {
        const int e = block.extent(r);
        words.push_back(e == 0 ? 0u : std::uint32_t(r + 1 + (e - 1) * s.rows));
    }
    return words;
}

BlockPosition write_factored_block(PagedStoreWriter& store, ConstBlockView block) {
    const BlockPosition start = store.position();
    store.append(encode_factored_block(block));
    return start;
}

void read_factored_block(PagedStoreReader& store, BlockView block) {
    const BlockShape& s = block.shape();
    const int band = int(s.band_size());
    const std::size_t nw = std::size_t(bitmap_words(band));
    std::uint32_t count = 0;
    store.read(std::span(&count, 1));
    if (count < 1 || count > std::uint32_t(std::max(band, 1))) corrupt_stream("kept-value count out of range");
    std::vector<std::uint32_t> words(nw + 2 * std::size_t(count) + std::size_t(s.rows));
    store.read(words);
    const std::vector<std::int32_t> bits(words.begin(), words.begin() + std::ptrdiff_t(nw));
    if (check_packed_bitmap(band, bits, int(count)) != PackedStatus::ok)
        corrupt_stream("bitmap disagrees with the kept-value count");
    std::vector<double> values(std::size_t(std::max(band, 1)));
    std::memcpy(values.data(), words.data() + nw, sizeof(double) * count);
    unpack_nonzeros(values, band, bits, int(count));
    for (int d = 0; d < s.band; ++d)
        for (int r = 0; r < s.rows; ++r) block.band(r, d) = values[std::size_t(d) * s.rows + r];

    const std::uint32_t* extents = words.data() + nw + 2 * std::size_t(count);
    for (int r = 0; r < s.rows; ++r) {
        const std::int64_t w = extents[r];
        block.extent(r) = w == 0 ? 0 : int((w - (r + 1)) / s.rows + 1);
        if (w != 0 && (w <= r || block.extent(r) > s.band)) corrupt_stream("row extent out of range");
    }
}

}  // namespace klt

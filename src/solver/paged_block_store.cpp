// Paged block store: page buffering and the factored block's word stream.
#include "solver/paged_block_store.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "common/work_units.hpp"
#include "platform/io_error.hpp"
#include "platform/record_file.hpp"

namespace klt {

namespace {

constexpr int bitmap_words(std::size_t values) { return int((values - 1) / 32 + 1); }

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
    const std::size_t band = s.band_size();
    const int nw = bitmap_words(band);
    std::vector<std::uint32_t> words(1 + nw, 0u);  // count and bitmap, filled as values are kept
    words.reserve(1 + nw + 2 * band + s.rows);
    auto keep = [&](double v) {
        std::uint32_t w[2];
        std::memcpy(w, &v, sizeof v);
        words.insert(words.end(), w, w + 2);
    };
    std::size_t i = 0;  // entry in column-major order
    for (int d = 0; d < s.band; ++d)
        for (int r = 0; r < s.rows; ++r, ++i) {
            const double v = block.band(r, d);
            if (v == 0.0) continue;  // a negative zero is dropped too
            words[1 + i / 32] |= 0x80000000u >> (i % 32);
            keep(v);
        }
    if (words.size() == std::size_t(1 + nw)) keep(block.band(0, 0));  // one value at least, bit clear
    words[0] = std::uint32_t((words.size() - 1 - nw) / 2);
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
    const std::size_t band = s.band_size();
    std::uint32_t count = 0;
    store.read(std::span(&count, 1));
    if (count < 1 || count > band) corrupt_stream("kept-value count out of range");
    std::vector<std::uint32_t> words(bitmap_words(band) + 2 * std::size_t(count) + s.rows);
    store.read(words);
    const std::uint32_t* bitmap = words.data();
    const std::uint32_t* values = bitmap + bitmap_words(band);
    const std::uint32_t* extents = values + 2 * std::size_t(count);

    std::size_t i = 0, kept = 0;
    for (int d = 0; d < s.band; ++d)
        for (int r = 0; r < s.rows; ++r, ++i) {
            double v = 0.0;
            if (bitmap[i / 32] & (0x80000000u >> (i % 32))) {
                if (kept == count) corrupt_stream("bitmap holds more values than the count");
                std::memcpy(&v, values + 2 * kept++, sizeof v);
            }
            block.band(r, d) = v;
        }
    if (kept != count && !(kept == 0 && count == 1)) corrupt_stream("bitmap holds fewer values than the count");

    for (int r = 0; r < s.rows; ++r) {
        const std::int64_t w = extents[r];
        block.extent(r) = w == 0 ? 0 : int((w - (r + 1)) / s.rows + 1);
        if (w != 0 && (w <= r || block.extent(r) > s.band)) corrupt_stream("row extent out of range");
    }
}

}  // namespace klt

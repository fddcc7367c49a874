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

// The band part in the files' order (column by column), packed: the kept count and the bitmap,
// and the kept values at the front of `values`.
struct PackedBand {
    std::vector<std::uint32_t> head;
    // Longer than `kept` as a rule; what lies beyond the first `kept` values must not be stored.
    std::vector<double> values;
    int kept = 0;
};

PackedBand pack_band(ConstBlockView block) {
    const BlockShape& s = block.shape();
    const int band = int(s.band_size());
    PackedBand p;
    // At least one element, even for an empty band.
    p.values.resize(std::size_t(std::max(band, 1)));
    for (int d = 0; d < s.band; ++d)
        for (int r = 0; r < s.rows; ++r) p.values[std::size_t(d) * s.rows + r] = block.band(r, d);
    std::vector<std::int32_t> bits(std::size_t(bitmap_words(band)));
    // Sized for the worst case, a band without zeros.
    std::vector<double> kept(p.values.size());
    p.kept = pack_nonzeros_to(p.values, band, bits, kept);
    p.values = std::move(kept);
    p.head.reserve(1 + bits.size());
    p.head.push_back(std::uint32_t(p.kept));
    for (std::int32_t w : bits) p.head.push_back(std::uint32_t(w));
    return p;
}

// Row r's extent as r + (d_last - 1) * NEQB, rows counted from 1; 0 for a row not factorised.
std::vector<std::uint32_t> extent_words(ConstBlockView block) {
    const BlockShape& s = block.shape();
    std::vector<std::uint32_t> words(std::size_t(s.rows));
    for (int r = 0; r < s.rows; ++r) {
        const int e = block.extent(r);
        // With 4 rows, row index 1 and extent 3 the word is 2 + 2 * 4 = 10. A factorised row gives
        // at least 1, which leaves 0 free to mark the others.
        words[std::size_t(r)] = e == 0 ? 0u : std::uint32_t(r + 1 + (e - 1) * s.rows);
    }
    return words;
}

}  // namespace

void MemoryPageFile::write_page(std::int32_t record, PageBytes page) {
    assert(record >= 1);
    // Records count from 1, and a write past the end grows the store up to that record.
    if (std::size_t(record) > records_.size()) records_.resize(record);
    std::ranges::copy(page, records_[record - 1].begin());
}

void MemoryPageFile::read_page(std::int32_t record, MutablePageBytes page) {
    if (record < 1 || record > record_count()) throw damage("record " + std::to_string(record) + " mancante");
    std::ranges::copy(records_[record - 1], page.begin());
}

// Builds the error and leaves the throw to the caller; a fixed text takes the place of the path,
// as there is no file.
IoError MemoryPageFile::damage(const std::string& reason) const {
    return IoError("(in memoria)", work_unit::block_store, "lettura", reason);
}

std::vector<std::byte> MemoryPageFile::image() const {
    std::vector<std::byte> bytes;
    bytes.reserve(records_.size() * page_bytes);
    for (const auto& r : records_) bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

void RecordPageFile::write_page(std::int32_t record, PageBytes page) { file_.write_direct(record, page); }

void RecordPageFile::read_page(std::int32_t record, MutablePageBytes page) { file_.read_direct(record, page); }

IoError RecordPageFile::damage(const std::string& reason) const {
    return IoError(file_.path().string(), file_.unit(), "lettura", reason);
}

void PagedStoreWriter::append(std::span<const std::uint32_t> words) { append_bytes(std::as_bytes(words)); }

// Each double takes two words of the stream and may straddle a page boundary.
void PagedStoreWriter::append_values(std::span<const double> values) { append_bytes(std::as_bytes(values)); }

// Copies as much as the current page still holds and carries the rest over: with 3 words left and
// 5 to store, 3 complete this page and 2 open the next.
void PagedStoreWriter::append_bytes(std::span<const std::byte> bytes) {
    assert(bytes.size() % 4 == 0);
    while (!bytes.empty()) {
        const std::size_t g = std::min<std::size_t>(bytes.size() / 4, page_words - at_.word);
        std::memcpy(page_.data() + at_.word, bytes.data(), 4 * g);
        bytes = bytes.subspan(4 * g);
        at_.word += std::int32_t(g);
        // A full page goes out at once, so between calls the position always points at a free
        // word, never past the end of a page.
        if (at_.word == page_words) {
            sink_.write_page(at_.record, std::as_bytes(std::span(page_)));
            ++at_.record;
            at_.word = 0;
        }
    }
}

// Writes out a partly filled page; at word 0 nothing is pending. The position does not advance, so
// a later append continues in the same page and writes that record again.
void PagedStoreWriter::flush() {
    if (at_.word == 0) return;
    std::fill(page_.begin() + at_.word, page_.end(), 0u);  // the file's tail must not depend on history
    sink_.write_page(at_.record, std::as_bytes(std::span(page_)));
}

void PagedStoreReader::seek(BlockPosition at) {
    at_ = at;
    // No record has number 0, so the next read fetches its page again, even if the buffer held
    // that record before.
    loaded_ = 0;
}

void PagedStoreReader::read(std::span<std::uint32_t> words) { read_bytes(std::as_writable_bytes(words)); }

void PagedStoreReader::read_values(std::span<double> values) { read_bytes(std::as_writable_bytes(values)); }

void PagedStoreReader::read_bytes(std::span<std::byte> bytes) {
    assert(bytes.size() % 4 == 0);
    while (!bytes.empty()) {
        // Pages are loaded only when a word of them is needed; a read that ends exactly on a page
        // boundary does not touch the next record, which need not exist.
        if (loaded_ != at_.record) {
            source_.read_page(at_.record, std::as_writable_bytes(std::span(page_)));
            loaded_ = at_.record;
        }
        const std::size_t g = std::min<std::size_t>(bytes.size() / 4, page_words - at_.word);
        std::memcpy(bytes.data(), page_.data() + at_.word, 4 * g);
        bytes = bytes.subspan(4 * g);
        at_.word += std::int32_t(g);
        if (at_.word == page_words) {
            ++at_.record;
            at_.word = 0;
        }
    }
}

// Gives the same words that write_factored_block stores: count, bitmap, values, extents. A change
// of layout has to be made in both and in read_factored_block.
std::vector<std::uint32_t> encode_factored_block(ConstBlockView block) {
    const PackedBand packed = pack_band(block);
    const std::vector<std::uint32_t> extents = extent_words(block);
    std::vector<std::uint32_t> words(packed.head);
    const std::size_t at = words.size();
    // Two words per kept double.
    words.resize(at + 2 * std::size_t(packed.kept));
    std::memcpy(words.data() + at, packed.values.data(), sizeof(double) * std::size_t(packed.kept));
    words.insert(words.end(), extents.begin(), extents.end());
    return words;
}

BlockPosition write_factored_block(PagedStoreWriter& store, ConstBlockView block) {
    // Taken before anything is appended: this is where a reader must seek to get the block back.
    const BlockPosition start = store.position();
    const PackedBand packed = pack_band(block);
    store.append(packed.head);
    store.append_values(std::span(packed.values).first(std::size_t(packed.kept)));
    store.append(extent_words(block));
    return start;
}

// Reads the parts in the order they were written, starting from the store's current position; the
// block's shape must match the one written, since the stream does not carry it.
void read_factored_block(PagedStoreReader& store, BlockView block) {
    const BlockShape& s = block.shape();
    const int band = int(s.band_size());
    std::vector<std::uint32_t> head(1 + std::size_t(bitmap_words(band)));
    store.read(std::span(head).first(1));
    const std::uint32_t count = head[0];
    // Tested before the count sizes the value buffer below.
    if (count < 1 || count > std::uint32_t(std::max(band, 1))) store.report_damage("numero di valori del blocco fuori campo");
    store.read(std::span(head).subspan(1));
    const std::vector<std::int32_t> bits(head.begin() + 1, head.end());
    // Count and bitmap must agree before the values are read, because the bitmap decides where
    // each of them goes.
    if (check_packed_bitmap(band, bits, int(count)) != PackedStatus::ok)
        store.report_damage("mappa dei valori discorde dal loro numero");
    std::vector<double> kept(count);
    store.read_values(kept);
    // The band in the file's order, column by column, as pack_band laid it out.
    std::vector<double> values(static_cast<std::size_t>(band));
    unpack_nonzeros_to(values, band, bits, kept);
    for (int d = 0; d < s.band; ++d)
        for (int r = 0; r < s.rows; ++r) block.band(r, d) = values[std::size_t(d) * s.rows + r];

    std::vector<std::uint32_t> extents(std::size_t(s.rows));
    store.read(extents);
    for (int r = 0; r < s.rows; ++r) {
        // Widened to a signed type so that the subtraction below can go negative for a bad word
        // instead of wrapping.
        const std::int64_t w = extents[r];
        // Reverses extent_words: with 4 rows and row index 1, word 10 gives (10 - 2) / 4 + 1 = 3.
        block.extent(r) = w == 0 ? 0 : int((w - (r + 1)) / s.rows + 1);
        // The smallest word of a factorised row is r + 1, for extent 1; the largest extent is the
        // band width.
        if (w != 0 && (w <= r || block.extent(r) > s.band)) store.report_damage("estensione di riga fuori campo");
    }
}

}  // namespace klt

// Packed sparse vectors: in-place packing front to back and expansion back to front.
#include "common/packed_vector.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace klt {
namespace {

constexpr std::uint32_t first_bit = 0x80000000u;  // entry 0 of a group

std::uint32_t word_at(std::span<const std::int32_t> bits, std::size_t w) {
    return static_cast<std::uint32_t>(bits[w]);
}

}  // namespace

int pack_nonzeros(std::span<double> v, int n, std::span<std::int32_t> bits) {
    assert(n >= 0 && v.size() >= static_cast<std::size_t>(std::max(n, 1)));
    assert(bits.size() >= static_cast<std::size_t>(bitmap_words(n)));
    const int words = bitmap_words(n);
    const double first_value = v[0];
    int kept = 0;
    // Every value is copied down and the count moves on only for a kept one: no branch to
    // mispredict where zeros and values alternate. kept <= i, so nothing unread is overwritten.
    for (int w = 0; w < words; ++w) {
        const int first = 32 * w;
        const int last = std::min(first + 32, n);
        std::uint32_t word = 0;
        for (int i = first; i < last; ++i) {
            const double value = v[i];
            const bool keep = value != 0.0;
            v[kept] = value;
            kept += keep;
            word |= static_cast<std::uint32_t>(keep) << (31 - (i - first));
        }
        bits[w] = static_cast<std::int32_t>(word);
    }
    if (kept == 0) v[0] = first_value;
    return std::max(kept, 1);
}

void unpack_nonzeros(std::span<double> v, int n, std::span<const std::int32_t> bits, int kept) {
    assert(check_packed_bitmap(n, bits, kept) == PackedStatus::ok);
    assert(v.size() >= static_cast<std::size_t>(n));
    if (kept == n) return;
    // From the top down, so a value never lands below a place still to be read. A word of 32
    // places is filled at once when all or none of them are stored.
    double* values = v.data();
    int next = kept;  // values[0 .. next) are still to be placed
    for (int w = bitmap_words(n) - 1; w >= 0; --w) {
        const int first = 32 * w;
        const int count = std::min(32, n - first);
        const std::uint32_t word = word_at(bits, static_cast<std::size_t>(w));
        if (word == 0) {
            std::fill_n(values + first, count, 0.0);
            continue;
        }
        if (count == 32 && word == ~0u && next >= 32) {
            next -= 32;
            std::memmove(values + first, values + next, 32 * sizeof(double));
            continue;
        }
        for (int i = count - 1; i >= 0; --i) {
            const bool stored = (word & (first_bit >> i)) != 0;
            // The read stays inside v when no value is left: nothing is stored below then.
            const double value = values[std::max(next - 1, 0)];
            values[first + i] = stored ? value : 0.0;
            next -= stored ? 1 : 0;
        }
    }
}

PackedStatus check_packed_counts(int n, int words, int kept) {
    if (n < 0 || words != bitmap_words(n)) return PackedStatus::bad_word_count;
    if (kept < 1 || kept > std::max(n, 1)) return PackedStatus::bad_kept_count;
    return PackedStatus::ok;
}

PackedStatus check_packed_bitmap(int n, std::span<const std::int32_t> bits, int kept) {
    if (const auto status = check_packed_counts(n, static_cast<int>(bits.size()), kept);
        status != PackedStatus::ok)
        return status;
    int set = 0;
    for (std::size_t w = 0; w < bits.size(); ++w) set += std::popcount(word_at(bits, w));
    // Bits past entry n in the last word must be clear.
    if (const int tail = n - 32 * (static_cast<int>(bits.size()) - 1); tail < 32) {
        const std::uint32_t unused = tail <= 0 ? ~0u : (~0u >> tail);
        if ((word_at(bits, bits.size() - 1) & unused) != 0) return PackedStatus::bad_bitmap;
    }
    if (kept != std::max(set, 1)) return PackedStatus::bad_bitmap;
    return PackedStatus::ok;
}

}  // namespace klt

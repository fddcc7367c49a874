// Packed sparse vectors: in-place packing front to back and expansion back to front.
#include "common/packed_vector.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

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
    double* values = v.data();
    int kept = 0;
    // A word's bits first, then its kept values moved down: a whole word at once when all 32
    // are kept, else one set bit after the other. kept never passes the place read.
    for (int w = 0; w < words; ++w) {
        const int first = 32 * w;
        const int count = std::min(32, n - first);
        std::uint32_t word = 0;
        for (int i = 0; i < count; ++i) word |= static_cast<std::uint32_t>(values[first + i] != 0.0) << (31 - i);
        bits[w] = static_cast<std::int32_t>(word);
        if (word == ~0u) {
            if (kept != first) std::memmove(values + kept, values + first, 32 * sizeof(double));
            kept += 32;
            continue;
        }
        while (word != 0) {
            const int b = std::countl_zero(word);
            values[kept++] = values[first + b];
            word &= ~(first_bit >> b);
        }
    }
    return std::max(kept, 1);
}

int pack_nonzeros_to(std::span<const double> v, int n, std::span<std::int32_t> bits, std::span<double> kept) {
    assert(n >= 0 && v.size() >= static_cast<std::size_t>(std::max(n, 1)));
    assert(kept.size() >= static_cast<std::size_t>(std::max(n, 1)));
    assert(bits.size() >= static_cast<std::size_t>(bitmap_words(n)));
    const double* values = v.data();
    double* out = kept.data();
    int k = 0;
    // A word's bits first; then all 32 values at once, or each value written and the count moved
    // on only for a kept one (the source is not the target, so nothing waits on a store).
    for (int w = 0; w < bitmap_words(n); ++w) {
        const int first = 32 * w;
        const int count = std::min(32, n - first);
        std::uint32_t word = 0;
        for (int i = 0; i < count; ++i) word |= static_cast<std::uint32_t>(values[first + i] != 0.0) << (31 - i);
        bits[w] = static_cast<std::int32_t>(word);
        if (word == ~0u) {
            std::copy_n(values + first, 32, out + k);
            k += 32;
        } else if (word != 0) {
            for (int i = 0; i < count; ++i) {
                out[k] = values[first + i];
                k += static_cast<int>((word >> (31 - i)) & 1u);
            }
        }
    }
    if (k == 0) {  // the first value stands alone
        out[0] = values[0];
        k = 1;
    }
    return k;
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

void unpack_nonzeros_to(std::span<double> to, int n, std::span<const std::int32_t> bits,
                        std::span<const double> kept) {
    assert(check_packed_bitmap(n, bits, static_cast<int>(kept.size())) == PackedStatus::ok);
    assert(to.size() >= static_cast<std::size_t>(n));
    if (std::cmp_equal(kept.size(), n)) {
        std::copy_n(kept.begin(), n, to.begin());
        return;
    }
    // Word by word: none or all 32 stored go at once; otherwise without a branch, a clear bit
    // taking 0 and leaving the next kept value waiting.
    const std::size_t last = kept.size() - 1;
    std::size_t k = 0;
    for (int w = 0; w < bitmap_words(n); ++w) {
        const int first = 32 * w;
        const int count = std::min(32, n - first);
        const std::uint32_t word = word_at(bits, static_cast<std::size_t>(w));
        double* out = to.data() + first;
        if (word == 0) {
            std::fill_n(out, count, 0.0);
            continue;
        }
        if (word == ~0u) {
            std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(k), 32, out);
            k += 32;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const bool stored = ((word >> (31 - i)) & 1u) != 0;
            const double value = kept[std::min(k, last)];
            out[i] = stored ? value : 0.0;
            k += stored;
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

// Packed sparse vectors of the element records: the nonzero values and a presence bitmap.
#pragma once
#include <cstdint>
#include <span>

namespace klt {

// Bitmap of a vector of n values: one 32-bit word per group of 32 entries, the most significant
// bit for the first entry of the group. One word even for n = 0 (the division truncates to 0).
constexpr int bitmap_words(int n) { return (n - 1) / 32 + 1; }

// Packs v[0..n) in place: the entries unequal to 0.0 (so -0.0 is dropped and NaN kept) move to the
// front in order and set their bits in `bits` (bitmap_words(n) words). Returns the kept count,
// at least 1: with nothing kept, v[0] stays as the one stored value. v holds max(n, 1) values.
int pack_nonzeros(std::span<double> v, int n, std::span<std::int32_t> bits);

// The same into a vector of its own: the kept values of v[0..n) go to `kept` (max(n, 1) places),
// v is left as it is.
int pack_nonzeros_to(std::span<const double> v, int n, std::span<std::int32_t> bits, std::span<double> kept);

// Expands in place the `kept` values at the front of v back to v[0..n), zeros where the bit is
// clear. kept == n means the vector was stored whole and is left as it is.
// The bitmap must have passed check_packed_bitmap.
void unpack_nonzeros(std::span<double> v, int n, std::span<const std::int32_t> bits, int kept);

// The same from the kept values in their own array into to[0..n), front to back.
void unpack_nonzeros_to(std::span<double> to, int n, std::span<const std::int32_t> bits,
                        std::span<const double> kept);

enum class PackedStatus {
    ok,
    bad_word_count,  // NW is not bitmap_words(NV), or NV is negative
    bad_kept_count,  // NNZ outside 1..max(NV, 1)
    bad_bitmap,      // NNZ disagrees with the set bits, or a bit stands past entry NV
};

// The counts of a record before its bitmap is read.
[[nodiscard]] PackedStatus check_packed_counts(int n, int words, int kept);

// The counts and the bitmap together: NNZ equals the set bits (1 when none is set).
[[nodiscard]] PackedStatus check_packed_bitmap(int n, std::span<const std::int32_t> bits, int kept);

}  // namespace klt

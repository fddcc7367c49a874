// Packed sparse vectors: exact bitmaps, in-place round trips and the readers' checks.
#include "common/packed_vector.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace klt {
namespace {

// Packs vectors of doubles into a bitmap and their non-zero values, restores them, and checks
// which bitmaps and counts a reader accepts. One table of cases drives the round trip, which goes
// through both forms of packing and unpacking, into a separate vector and in place. Comparisons of
// values are made on the bits, because the sign of a zero and NaN matter here. A second table
// pairs lengths, bitmaps and kept counts with the status expected.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Patterns with the top bit set don't fit a signed word, so a braced list would refuse them as
// narrowing; the cast keeps the bits.
std::int32_t word(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

std::vector<double> with_values(int n, std::initializer_list<std::pair<int, double>> values) {
    std::vector<double> v(n);
    for (auto [i, x] : values) v[i] = x;
    return v;
}

struct PackCase {
    std::string_view name;
    int n;
    std::vector<double> v;                // max(n, 1) values
    std::vector<std::int32_t> want_bits;
    std::vector<double> want_kept;        // the kept values at the front after packing
    std::vector<double> want_unpacked;    // n values; -0.0 comes back as +0.0
};

std::vector<PackCase> pack_cases() {
    std::vector<double> full(33);
    for (int i = 0; i < 33; ++i) full[i] = i + 1.0;
    // A full word that moves up past a sparse one, then an empty word and a sparse last word.
    std::vector<double> mixed(100);
    std::vector<double> mixed_kept{-3.0};
    // The inner assignment stores the value and hands it on, so the vector and the expected kept
    // values can't differ.
    for (int i = 32; i < 64; ++i) mixed_kept.push_back(mixed[i] = i + 0.5);
    mixed[3] = -3.0;
    mixed[98] = 98.0;
    mixed_kept.push_back(98.0);
    // Entry i has its bit in word i / 32, counted from the top bit down. Entry 3 gives 0x10000000
    // in word 0; entry 98 is the third of word 3 and gives 0x20000000. If nothing is kept, one
    // value is stored all the same, without a bit in the map.
    return {
        {"full word moves past sparse words", 100, mixed, {word(0x10000000u), word(0xFFFFFFFFu), 0, word(0x20000000u)},
         mixed_kept, mixed},
        // No entries: one bitmap word, and the one stored value is the buffer's first place.
        {"n 0", 0, {0.0}, {0}, {0.0}, {}},
        {"n 1 kept", 1, {5.0}, {word(0x80000000u)}, {5.0}, {5.0}},
        {"n 1 zero", 1, {0.0}, {0}, {0.0}, {0.0}},
        {"n 32 first and last", 32, with_values(32, {{0, 1.5}, {31, -2.5}}), {word(0x80000001u)}, {1.5, -2.5},
         with_values(32, {{0, 1.5}, {31, -2.5}})},
        {"n 33 last entry alone in the second word", 33, with_values(33, {{32, 7.0}}), {0, word(0x80000000u)},
         {7.0}, with_values(33, {{32, 7.0}})},
        {"all zeros", 40, std::vector<double>(40), {0, 0}, {0.0}, std::vector<double>(40)},
        {"no zeros", 33, full, {word(0xFFFFFFFFu), word(0x80000000u)}, full, full},
        {"negative zero dropped", 3, {1.0, -0.0, 2.0}, {word(0xA0000000u)}, {1.0, 2.0}, {1.0, 0.0, 2.0}},
        {"only negative zeros keep the first as it stands", 2, {-0.0, -0.0}, {0}, {-0.0}, {0.0, 0.0}},
        {"NaN kept", 3, {0.0, nan, 0.0}, {word(0x40000000u)}, {nan}, {0.0, nan, 0.0}},
    };
}

// Bitwise, so -0.0 differs from +0.0 and NaN matches itself.
void expect_same_bits(std::span<const double> got, std::span<const double> want) {
    // Leaves this function on a difference in size, so the loop can't read past the shorter span;
    // the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
            << "entry " << i << ": " << got[i] << " vs " << want[i];
}

TEST(PackedVector, PacksAndRestoresInPlace) {
    // Taken by copy, because packing in place changes c.v.
    for (auto c : pack_cases()) {
        SCOPED_TRACE(c.name);
        // Into a vector of its own first, the source left as it is.
        std::vector<std::int32_t> bits_to(bitmap_words(c.n), -1);
        std::vector<double> to(c.v.size(), 9.0);
        const int kept_to = pack_nonzeros_to(c.v, c.n, bits_to, to);
        EXPECT_EQ(bits_to, c.want_bits);
        ASSERT_EQ(kept_to, static_cast<int>(c.want_kept.size()));
        expect_same_bits(std::span(to).first(kept_to), c.want_kept);

        std::vector<std::int32_t> bits(bitmap_words(c.n), -1);
        // Packs the same c.v again, in place; the separate packing above must have left it whole
        // for this to match.
        const int kept = pack_nonzeros(c.v, c.n, bits);
        EXPECT_EQ(bits, c.want_bits);
        ASSERT_EQ(kept, static_cast<int>(c.want_kept.size()));
        expect_same_bits(std::span(c.v).first(kept), c.want_kept);
        // What the packing writes has to pass the reader's own check.
        EXPECT_EQ(check_packed_bitmap(c.n, bits, kept), PackedStatus::ok);

        // Into a vector of its own, front to back.
        std::vector<double> into(static_cast<std::size_t>(c.n), 9.0);
        // Has to come before the in-place unpacking, which overwrites the packed values it reads
        // from c.v.
        unpack_nonzeros_to(into, c.n, bits, std::span(c.v).first(kept));
        expect_same_bits(into, c.want_unpacked);

        // Spreads the values over the buffer they are packed in: in the 33-entry case, 7.0 goes
        // from place 0 back to place 32 and place 0 becomes zero.
        unpack_nonzeros(c.v, c.n, bits, kept);
        expect_same_bits(std::span(c.v).first(c.n), c.want_unpacked);
    }
}

TEST(PackedVector, BitmapWordCount) {
    // n / 32 rounded up, but at least one word, so a length of 0 still has a bitmap.
    for (auto [n, words] : {std::pair{0, 1}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}})
        EXPECT_EQ(bitmap_words(n), words) << n;
}

struct CheckCase {
    std::string_view name;
    int n;
    std::vector<std::int32_t> bits;
    int kept;
    PackedStatus want;
};

TEST(PackedVector, ReaderChecks) {
    // The kept count must lie between 1 and the length, or be 1 for an empty vector, and match the
    // bits set, except that no bits go with a count of 1. For 33 entries, 0x40000000 in the second
    // word stands for entry 33, one past the last, and is refused although one bit and one kept
    // value agree.
    const CheckCase cases[] = {
        {"empty vector placeholder", 0, {0}, 1, PackedStatus::ok},
        {"nothing kept stores one value", 40, {0, 0}, 1, PackedStatus::ok},
        {"whole vector", 2, {word(0xC0000000u)}, 2, PackedStatus::ok},
        {"negative length", -1, {0}, 1, PackedStatus::bad_word_count},
        {"one word too many", 32, {0, 0}, 1, PackedStatus::bad_word_count},
        {"one word too few", 33, {0}, 1, PackedStatus::bad_word_count},
        {"kept 0", 5, {0}, 0, PackedStatus::bad_kept_count},
        {"kept above length", 2, {word(0xC0000000u)}, 3, PackedStatus::bad_kept_count},
        {"kept above 1 for an empty vector", 0, {0}, 2, PackedStatus::bad_kept_count},
        {"kept disagrees with the bits", 5, {word(0xC0000000u)}, 3, PackedStatus::bad_bitmap},
        {"nothing set but 2 kept", 5, {0}, 2, PackedStatus::bad_bitmap},
        {"bit past the last entry", 33, {0, word(0x40000000u)}, 1, PackedStatus::bad_bitmap},
        {"bit set in an empty vector", 0, {word(0x80000000u)}, 1, PackedStatus::bad_bitmap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_packed_bitmap(c.n, c.bits, c.kept), c.want);
        // The count check isn't given the bits, so it can't report a bad bitmap; for the other
        // cases both checks must agree.
        if (c.want != PackedStatus::bad_bitmap) {
            EXPECT_EQ(check_packed_counts(c.n, static_cast<int>(c.bits.size()), c.kept), c.want);
        }
    }
}

}  // namespace
}  // namespace klt

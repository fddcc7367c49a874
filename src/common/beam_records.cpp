// The records a BEAMX element adds to the element stress file: stress record tail and station record.
#include "common/beam_records.hpp"

#include "common/packed_vector.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace klt {

namespace {

// Turns a beam's stress tail into 401 doubles and back, and stores station values as a packed
// record: three counts, a bitmap and the nonzero values. The two directions mirror each other, so
// a change of order or width in one must be made in the other. Decoding the tail reports bad
// integers by returning nothing, while reading a station record throws IoError through `damaged`.
// Counts and lengths are checked before they size a buffer or steer a read.
constexpr std::int32_t max_station_values = 1 << 20;

[[noreturn]] void damaged(const RecordFile& file, const char* what) {
    throw IoError(file.path().string(), file.unit(), "lettura record stazioni", what);
}

// A stored integer, truncated toward zero: nothing unless it lies in [low, high].
std::optional<int> stored_int(double value, int low, int high) {
    const double whole = std::trunc(value);
    // Written as a negated test so that NaN, which fails both comparisons, is refused too. The
    // range is checked before the cast because converting an out-of-range double to int is
    // undefined. With limits 0 and 9, 9.7 gives 9 and 10.0 gives nothing.
    if (!(whole >= low && whole <= high)) return std::nullopt;
    return static_cast<int>(whole);
}

}  // namespace

std::array<double, beam_tail_size> encode_beam_tail(const BeamStressTail& tail) {
    std::array<double, beam_tail_size> v{};
    auto at = v.begin();
    // The four arrays take 9 + 144 + 144 + 96 = 393 places; the three reals and five integers
    // below bring the total to exactly 401, so `at` ends at the end of the array.
    for (std::span<const double> part : {std::span<const double>(tail.axes), std::span<const double>(tail.end_transform),
                                         std::span<const double>(tail.node_stiffness),
                                         std::span<const double>(tail.fixed_end_forces)})
        at = std::copy(part.begin(), part.end(), at);
    for (double x : {tail.flexible_length, tail.beta2, tail.beta3}) *at++ = x;
    for (int k : {tail.station_count, tail.node_i, tail.node_j, tail.release_i, tail.release_j})
        *at++ = static_cast<double>(k);
    return v;
}

std::optional<BeamStressTail> decode_beam_tail(std::span<const double, beam_tail_size> values) {
    BeamStressTail b;
    std::span<const double> t = values;
    // Copies as many values as the destination holds and moves the view past them, so the order of
    // the calls fixes the offsets.
    auto take = [&t](auto& dst) {
        std::copy_n(t.begin(), dst.size(), dst.begin());
        t = t.subspan(dst.size());
    };
    take(b.axes);
    take(b.end_transform);
    take(b.node_stiffness);
    take(b.fixed_end_forces);
    // Eight values are left here: t[0] is offset 393 of the tail and t[7] is offset 400.
    b.flexible_length = t[0];
    b.beta2 = t[1];
    b.beta3 = t[2];
    constexpr int largest_int = std::numeric_limits<std::int32_t>::max();
    const auto stations = stored_int(t[3], 0, max_beam_stations);
    const auto node_i = stored_int(t[4], 1, largest_int);
    const auto node_j = stored_int(t[5], 1, largest_int);
    const auto release_i = stored_int(t[6], 0, 999999);
    const auto release_j = stored_int(t[7], 0, 999999);
    if (!stations || !node_i || !node_j || !release_i || !release_j) return std::nullopt;
    b.station_count = *stations;
    b.node_i = *node_i;
    b.node_j = *node_j;
    b.release_i = *release_i;
    b.release_j = *release_j;
    return b;
}

void write_station_record(RecordFile& file, std::span<const double> values) {
    const int n = static_cast<int>(values.size());
    std::vector<std::int32_t> bits(static_cast<std::size_t>(bitmap_words(n)), 0);
    std::vector<double> kept(values.begin(), values.end());
    // `n` was taken before this, so an empty input is still recorded with a length of 0; the extra
    // element only keeps the buffer from being empty.
    if (kept.empty()) kept.push_back(0.0);
    const int nnz = pack_nonzeros(kept, n, bits);
    // Three count words, the bitmap words and 8 bytes per kept value: one bitmap word and two
    // nonzeros make 4 * 4 + 16 = 32 bytes.
    std::vector<std::byte> bytes(4 * (3 + bits.size()) + 8 * static_cast<std::size_t>(nnz));
    std::byte* at = bytes.data();
    for (std::int32_t w : {static_cast<std::int32_t>(n), static_cast<std::int32_t>(bits.size()), nnz}) {
        put_i32(at, w);
        at += 4;
    }
    for (std::int32_t w : bits) {
        put_i32(at, w);
        at += 4;
    }
    for (int k = 0; k < nnz; ++k, at += 8) put_f64(at, kept[static_cast<std::size_t>(k)]);
    file.write_bytes(bytes);
}

std::vector<double> read_station_record(RecordFile& file) {
    const auto bytes = file.read_record();
    if (bytes.size() < 12) damaged(file, "record troppo corto");
    const std::int32_t nv = get_i32(bytes.data());
    const std::int32_t nw = get_i32(bytes.data() + 4);
    const std::int32_t nnz = get_i32(bytes.data() + 8);
    // The bounds on `nv` come first and cap what the record can make this function allocate; a
    // full station record needs 1944 + 1296 + 9 = 3249 values, far below the cap.
    if (nv < 0 || nv > max_station_values || check_packed_counts(nv, nw, nnz) != PackedStatus::ok)
        damaged(file, "contatori del vettore compattato");
    // An exact match is required, which also keeps the bitmap and value reads below inside the
    // record.
    if (bytes.size() != 12 + 4 * static_cast<std::size_t>(nw) + 8 * static_cast<std::size_t>(nnz))
        damaged(file, "lunghezza del record");
    std::vector<std::int32_t> bits(static_cast<std::size_t>(nw));
    for (std::size_t k = 0; k < bits.size(); ++k) bits[k] = get_i32(bytes.data() + 12 + 4 * k);
    if (check_packed_bitmap(nv, bits, nnz) != PackedStatus::ok) damaged(file, "mappa del vettore compattato");
    // The packed values are loaded at the front and expanded in the same buffer, so it must hold
    // the larger of the two counts until it is cut to `nv`.
    std::vector<double> values(static_cast<std::size_t>(std::max(nv, nnz)));
    const std::byte* from = bytes.data() + 12 + 4 * bits.size();
    for (std::size_t k = 0; k < static_cast<std::size_t>(nnz); ++k) values[k] = get_f64(from + 8 * k);
    unpack_nonzeros(values, nv, bits, nnz);
    values.resize(static_cast<std::size_t>(nv));
    return values;
}

}  // namespace klt

// The second element stress record of a beam with stations: its influence table, station load
// table and station positions as a packed vector without an element head.
#include "results/station_record.hpp"

#include "common/packed_vector.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <cstdint>

namespace klt {

namespace {

constexpr std::int32_t max_station_values = 1 << 20;

[[noreturn]] void damaged(const RecordFile& file, const char* what) {
    throw IoError(file.path().string(), file.unit(), "lettura record stazioni", what);
}

}  // namespace

void write_station_record(RecordFile& file, std::span<const double> values) {
    const int n = static_cast<int>(values.size());
    std::vector<std::int32_t> bits(static_cast<std::size_t>(bitmap_words(n)), 0);
    std::vector<double> kept(values.begin(), values.end());
    if (kept.empty()) kept.push_back(0.0);
    const int nnz = pack_nonzeros(kept, n, bits);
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
    if (nv < 0 || nv > max_station_values || check_packed_counts(nv, nw, nnz) != PackedStatus::ok)
        damaged(file, "contatori del vettore compattato");
    if (bytes.size() != 12 + 4 * static_cast<std::size_t>(nw) + 8 * static_cast<std::size_t>(nnz))
        damaged(file, "lunghezza del record");
    std::vector<std::int32_t> bits(static_cast<std::size_t>(nw));
    for (std::size_t k = 0; k < bits.size(); ++k) bits[k] = get_i32(bytes.data() + 12 + 4 * k);
    if (check_packed_bitmap(nv, bits, nnz) != PackedStatus::ok) damaged(file, "mappa del vettore compattato");
    std::vector<double> values(static_cast<std::size_t>(std::max(nv, nnz)));
    const std::byte* from = bytes.data() + 12 + 4 * bits.size();
    for (std::size_t k = 0; k < static_cast<std::size_t>(nnz); ++k) values[k] = get_f64(from + 8 * k);
    unpack_nonzeros(values, nv, bits, nnz);
    values.resize(static_cast<std::size_t>(nv));
    return values;
}

}  // namespace klt

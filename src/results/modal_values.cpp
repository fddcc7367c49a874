// The per-mode values the results module works with, from the eigen results file.
#include "results/modal_values.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace klt {

namespace {

constexpr std::size_t integers_at = 14400;
constexpr std::size_t convergence_at = 14416;
constexpr std::size_t direction_at = 14424;
constexpr std::size_t summary_at = 14448;
constexpr std::size_t flags_at = 14560;

}  // namespace

ModalValues decode_modal_block(std::span<const std::byte, modal_block_bytes> bytes) {
    ModalValues v;
    std::size_t at = 0;
    for (auto& array : v.arrays)
        for (double& value : array) {
            value = get_f64(bytes.data() + at);
            at += 8;
        }
    v.rule = get_i32(bytes.data() + integers_at);
    v.direction_count = get_i32(bytes.data() + integers_at + 4);
    v.iterations = get_i32(bytes.data() + integers_at + 8);
    v.significant_count = get_i32(bytes.data() + integers_at + 12);
    v.convergence = get_f64(bytes.data() + convergence_at);
    for (std::size_t i = 0; i < 3; ++i) v.direction[i] = get_f64(bytes.data() + direction_at + 8 * i);
    for (std::size_t i = 0; i < v.summary.size(); ++i) v.summary[i] = get_f64(bytes.data() + summary_at + 8 * i);
    for (std::size_t i = 0; i < v.flags.size(); ++i) v.flags[i] = static_cast<char>(bytes[flags_at + i]);
    return v;
}

std::array<std::byte, modal_block_bytes> encode_modal_block(const ModalValues& v) {
    std::array<std::byte, modal_block_bytes> bytes{};
    std::size_t at = 0;
    for (const auto& array : v.arrays)
        for (double value : array) {
            put_f64(bytes.data() + at, value);
            at += 8;
        }
    put_i32(bytes.data() + integers_at, v.rule);
    put_i32(bytes.data() + integers_at + 4, v.direction_count);
    put_i32(bytes.data() + integers_at + 8, v.iterations);
    put_i32(bytes.data() + integers_at + 12, v.significant_count);
    put_f64(bytes.data() + convergence_at, v.convergence);
    for (std::size_t i = 0; i < 3; ++i) put_f64(bytes.data() + direction_at + 8 * i, v.direction[i]);
    for (std::size_t i = 0; i < v.summary.size(); ++i) put_f64(bytes.data() + summary_at + 8 * i, v.summary[i]);
    for (std::size_t i = 0; i < v.flags.size(); ++i) bytes[flags_at + i] = static_cast<std::byte>(v.flags[i]);
    return bytes;
}

ModalValues read_mode_records(RecordFile& eigen_results, int nf) {
    ModalValues v;
    v.significant_count = nf;
    const std::size_t n = static_cast<std::size_t>(std::clamp(nf, 0, max_result_modes));
    std::vector<std::byte> record(12 + 8 * n);
    eigen_results.read_bytes(record);
    v.iterations = get_i32(record.data());
    v.convergence = get_f64(record.data() + 4);
    for (std::size_t m = 0; m < n; ++m) v.arrays[0][m] = get_f64(record.data() + 12 + 8 * m);
    read_real_record(eigen_results, std::span(v.arrays[1]), static_cast<std::int64_t>(n));
    for (std::size_t m = 0; m < n; ++m) {
        v.arrays[2][m] = 0.159154943 / std::sqrt(v.arrays[0][m]);
        v.flags[m] = 'Y';
    }
    return v;
}

ModalValues read_modal_block(RecordFile& eigen_results) {
    eigen_results.skip_records(2);
    std::array<std::byte, modal_block_bytes> bytes{};
    eigen_results.read_bytes(bytes);
    return decode_modal_block(bytes);
}

}  // namespace klt

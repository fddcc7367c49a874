// The per-mode values the results module works with, from the eigen results file.
#pragma once
#include "platform/record_file.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace klt {

constexpr int max_result_modes = 90;
constexpr std::size_t modal_block_bytes = 14656;

// The modal data block of a spectrum job (arrays of 90 modes, then the block's integers and
// reals), or its part that a modes-only job builds from the eigenvalue and mode factor records.
struct ModalValues {
    using ModeArray = std::array<double, max_result_modes>;
    std::array<ModeArray, 20> arrays{};  // array k at index k - 1
    std::int32_t rule = 0;
    std::int32_t direction_count = 0;
    std::int32_t iterations = 0;
    std::int32_t significant_count = 0;  // U
    double convergence = 0;
    std::array<double, 3> direction{};
    std::array<double, 14> summary{};    // scale, threshold, total masses, mass ratio sums
    std::array<char, 96> flags{};

    // Modes are numbered from 1.
    double mu(int mode) const { return arrays[0][mode - 1]; }
    double mode_factor(int mode) const { return arrays[1][mode - 1]; }
    double frequency(int mode) const { return arrays[2][mode - 1]; }
    double damping(int mode) const { return arrays[3][mode - 1]; }
    // Gamma SD of direction d: 1 X, 2 Y, 3 Z, 4 the single direction D.
    double modal_coefficient(int d, int mode) const { return arrays[11 + d][mode - 1]; }
    bool significant(int mode) const { return flags[mode - 1] != 'N'; }
    // The factor that makes a mode's displacements spectral: the coefficient of a one-direction
    // spectrum, 1 with three directions (their values stay normalised).
    double spectral_factor(int mode) const {
        return direction_count == 1 ? modal_coefficient(4, mode) : 1.0;
    }
};

ModalValues decode_modal_block(std::span<const std::byte, modal_block_bytes> bytes);
std::array<std::byte, modal_block_bytes> encode_modal_block(const ModalValues& values);

// Eigen results file positioned after its mass records: a modes-only job (analysis code 1) reads
// the eigenvalue record and the mode factor record of nf modes; every mode is significant.
ModalValues read_mode_records(RecordFile& eigen_results, int nf);

// The same file, spectrum job: passes over those two records and reads the modal data block.
ModalValues read_modal_block(RecordFile& eigen_results);

}  // namespace klt

// The per-mode values the results module reads from the eigen results file.
#include "results/modal_values.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace klt {

bool eigen_results_stored(RecordFile& eigen_results, int block_count, int analysis_code) {
    eigen_results.rewind();
    eigen_results.skip_records(block_count);
    bool stored = true;
    for (int r = 0; r < (analysis_code == 3 ? 3 : 2) && stored; ++r) {
        stored = eigen_results.next_record_length() >= 0;
        if (stored) eigen_results.skip_record();
    }
    eigen_results.rewind();
    return stored;
}

ModalDataBlock read_mode_records(RecordFile& eigen_results, int nf) {
    ModalDataBlock b;
    b.significant_count = nf;
    const std::size_t n = static_cast<std::size_t>(std::clamp(nf, 0, max_modes));
    std::vector<std::byte> record(12 + 8 * n);
    eigen_results.read_bytes(record);
    b.iterations = get_i32(record.data());
    b.convergence = get_f64(record.data() + 4);
    for (std::size_t m = 0; m < n; ++m) b.mu[m] = get_f64(record.data() + 12 + 8 * m);
    read_real_record(eigen_results, b.mode_factor, static_cast<std::int64_t>(n));
    for (std::size_t m = 0; m < n; ++m) {
        // As the eigenvalue table takes it, from |lambda|: a negative value (a model with negative
        // pivots) has a frequency to print, not an undefined one.
        b.frequency[m] = 0.159154943 / std::sqrt(std::abs(b.mu[m]));
        b.flags[m] = 'Y';
    }
    return b;
}

ModalDataBlock read_modal_block(RecordFile& eigen_results) {
    eigen_results.skip_records(2);
    std::array<std::byte, modal_data_block_bytes> bytes{};
    eigen_results.read_bytes(bytes);
    return decode_modal_data_block(bytes);
}

}  // namespace klt

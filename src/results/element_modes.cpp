// Per-mode element values kept on the modal node result file, and their combination after the last
// significant mode of a spectrum job.
#include "results/element_modes.hpp"

#include "job/job.hpp"
#include "results/node_records.hpp"
#include "results/stres_run.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace klt {

namespace {

constexpr std::size_t values_per_record = 6;

// Rounds up to whole records: 5 values take 1, 9 take 2 and 18 take 3.
std::int64_t records_for(std::size_t n) {
    return static_cast<std::int64_t>((n + values_per_record - 1) / values_per_record);
}

}  // namespace

void write_value_records(RecordFile& file, std::int64_t record, std::span<const double> values) {
    for (std::size_t at = 0; at < values.size(); at += values_per_record, ++record) {
        std::array<std::byte, node_record_bytes> bytes{};
        const std::size_t n = std::min(values_per_record, values.size() - at);
        for (std::size_t k = 0; k < n; ++k) put_f64(bytes.data() + 8 * k, values[at + k]);
        for (std::size_t k = n; k < values_per_record; ++k) put_f64(bytes.data() + 8 * k, 0.0);
        file.write_direct(record, bytes);
    }
}

void read_value_records(RecordFile& file, std::int64_t record, std::span<double> values) {
    for (std::size_t at = 0; at < values.size(); at += values_per_record, ++record) {
        std::array<std::byte, node_record_bytes> bytes{};
        file.read_direct(record, bytes);
        const std::size_t n = std::min(values_per_record, values.size() - at);
        for (std::size_t k = 0; k < n; ++k) values[at + k] = get_f64(bytes.data() + 8 * k);
    }
}

void combine_element_modes(StresRun& run, std::span<double> block) {
    // Returning before the pointer moves means that, with the option off, a pass uses no records.
    if (run.analysis_code != 3 || !run.options.on(combined_element_results)) return;
    ElementPassState& state = run.element_pass;
    RecordFile& file = run.job.units[modal_results_unit];
    const std::int64_t at = state.storage_pointer;
    // The pointer moves by the same amount in mode and combination passes. A combination walk that
    // visits the same blocks in the same order therefore finds each one at its first-pass place.
    state.storage_pointer += records_for(block.size());
    if (run.pass.current != 0) {
        write_value_records(file, at, block);
        return;
    }

    // Mode j of this element lies at its first-pass place + (j - 1) P; the combination after them.
    const int modes = run.significant_modes;
    const std::size_t n = block.size();
    std::vector<double> by_mode(n * static_cast<std::size_t>(modes));
    // With the first pass at record 1001, P = 100 and three modes, the first block is read from
    // 1001, 1101 and 1201, and its combination is written at 1301. P must already be known, so the
    // first mode pass has to be complete.
    for (int j = 0; j < modes; ++j)
        read_value_records(file, at + j * state.records_per_pass, std::span(by_mode).subspan(j * n, n));
    // Built at the first combined block and kept in the run's state for the blocks after it.
    if (!state.combination) state.combination.emplace(run.modal, run.frequency_count);
    state.combination->combine(by_mode, n, block);
    write_value_records(file, at + modes * state.records_per_pass, block);
}

}  // namespace klt

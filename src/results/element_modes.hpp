// Per-mode element values kept on the modal node result file, and their combination after the last
// significant mode of a spectrum job.
#pragma once
#include "platform/record_file.hpp"
#include "results/modal_combination.hpp"
#include "results/stres_options.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace klt {

struct StresRun;

// What the element results keep from one call to the next within a run of the results module.
struct ElementPassState {
    std::optional<CaseSelector> mode_list;  // running index of list 8, restarted at mode 1
    std::int64_t pass_start = 0;            // first unit 7 record of the per-mode element values
    std::int64_t storage_pointer = 0;       // next unit 7 record
    std::int64_t records_per_pass = 0;      // P: records one mode pass uses
    std::string heading_suffix;             // appended to the case headings of a spectrum job
    std::optional<ModalCombination> combination;
};

// Spectrum job with option 9 on: in a mode pass the n values of `block` are stored at the storage
// pointer (ceil(n / 6) records); in the combination pass (current mode 0) the element's values of
// every significant mode are read back, combined by the job's rule and directions, stored after
// them and returned in `block`. Either way the pointer advances. Otherwise nothing happens.
void combine_element_modes(StresRun& run, std::span<double> block);

// Records of unit 7 from `record` on: n values, six per record, the last record padded with 0.
void write_value_records(RecordFile& file, std::int64_t record, std::span<const double> values);
void read_value_records(RecordFile& file, std::int64_t record, std::span<double> values);

}  // namespace klt

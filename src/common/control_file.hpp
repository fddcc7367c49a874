// The job control file's 512-byte header: job control record, module status block, spare record.
#pragma once
#include "platform/record_file.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

using RunOptions = std::array<std::int32_t, 8>;

// Record 1: keyword, input name, output name (32 blank-padded characters each), eight run options.
struct JobControlRecord {
    std::string keyword;
    std::string input_name;
    std::string output_name;
    RunOptions run_options{};
};
constexpr std::size_t job_control_record_bytes = 128;

// Record 2: 64 four-byte words shared by the analysis modules between runs.
//   words 1-14  group_header (6 doubles as mass_order, 10 as node_data_flags)
//   15 node_count  16 max_bandwidth  17 groups_done  18 group_count  19 eigen_page_number
//   20 dof_per_node  21 analysis_code  22 subspace_size  23 equation_count  24 load_case_count
//   25 element_count  26 block_size (float32 bits of the harmonic frequency before SOLVE)
//   27 block_count  28 page_number  29-30 first_x (float64)  31-32 first_t (float64)
//   33-46 spare  47-64 title (72 characters)
struct ModuleStatusBlock {
    std::array<std::int32_t, 14> group_header{};
    std::int32_t node_count = 0;
    std::int32_t max_bandwidth = 0;
    std::int32_t groups_done = 0;
    std::int32_t group_count = 0;
    std::int32_t eigen_page_number = 0;
    std::int32_t dof_per_node = 0;
    std::int32_t analysis_code = 0;
    std::int32_t subspace_size = 0;
    std::int32_t equation_count = 0;
    std::int32_t load_case_count = 0;
    std::int32_t element_count = 0;
    std::int32_t block_size = 0;
    std::int32_t block_count = 0;
    std::int32_t page_number = 0;
    double first_x = 0.0;
    double first_t = 0.0;
    std::array<std::int32_t, 14> spare{};
    std::string title = std::string(72, ' ');

    std::int32_t& mass_order() { return group_header[5]; }
    std::int32_t& node_data_flags() { return group_header[9]; }
    float harmonic_frequency() const;           // word 26 read as float32 bits
    void set_harmonic_frequency(float frequency);

    std::array<std::byte, 256> encode() const;
    static ModuleStatusBlock decode(std::span<const std::byte, 256> bytes);
};
constexpr std::size_t module_status_block_bytes = 256;
constexpr std::size_t spare_header_record_bytes = 104;

std::array<std::byte, job_control_record_bytes> encode_job_control_record(const JobControlRecord& record);

// Blank-padded (or cut) fixed character field.
std::string fixed_field(std::string_view text, std::size_t width);

// Writes the three header records from the start of the file (it then ends after byte 512).
void write_work_file_header(RecordFile& file, const JobControlRecord& record, const ModuleStatusBlock& block);

// Reads record 2 of the job control file from its start (the file is left after record 3).
ModuleStatusBlock read_module_status_block(RecordFile& file);

// With the file after record 3: an IoError unless the node order record holds 2 words a node, so a
// damaged node count cannot size the node arrays.
void check_node_records(RecordFile& file, int node_count);

// Rewrites the module status block in place (bytes 140..395); byte counts and every later record
// stay as they are. The unit is closed afterwards, as its callers expect.
void update_work_file_header(UnitTable& units, const std::filesystem::path& path, int unit,
                             const ModuleStatusBlock& block);

// The nodal loads of a static load case that sit on freedoms without an equation: held ones, and
// those a tie or a coupling carried to a held freedom of another node. They reach only the
// reactions.
struct HeldNodalLoad {
    std::int32_t node = 0;
    std::int32_t load_case = 0;      // 1..NLC
    std::array<double, 6> values{};  // 0 on the freedoms that have an equation
};

// One record after the solution block records, written only when some load is held:
//   bytes 0-3      entry count k
//   then k entries of 56 bytes: node (int32), load case (int32), six float64 values
std::vector<std::byte> encode_held_nodal_loads(std::span<const HeldNodalLoad> loads);

// Reads that record when the file holds one more record (the file stands after the solution
// block records); none otherwise. An IoError when it does not fit the node and load case counts.
std::vector<HeldNodalLoad> read_held_nodal_loads(RecordFile& file, int node_count, int load_case_count);

}  // namespace klt

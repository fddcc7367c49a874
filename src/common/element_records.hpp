// Element stiffness and stress records, group header records and inactive placeholders.
#pragma once
#include "platform/record_file.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace klt {

// One element's record on the element stiffness file. `values` is the unpacked vector: the upper
// triangle of K by columns ((i, j), i <= j, at (j - 1) j / 2 + i), the load sets A..H (ND each),
// the lumped masses (ND). An inactive placeholder reads back with nd 1 and empty values.
struct ElementStiffnessRecord {
    std::vector<std::int32_t> location;   // ND equation numbers, 0 where restrained
    std::vector<double> values;
    std::int32_t reaction_flag = 0;
    std::vector<std::int32_t> dof_codes;  // ND

    int nd() const { return static_cast<int>(location.size()); }
    bool inactive() const { return values.empty(); }
    static std::int64_t value_count(int nd) { return std::int64_t{nd} * (nd + 1) / 2 + 9 * std::int64_t{nd}; }
};

// One element's record on the element stress file. `values`: the NS x ND recovery matrix by freedom
// columns, 8 x NS load-set terms, then the tail of the element type.
struct ElementStressRecord {
    std::int32_t stress_rows = 0;         // NS
    std::int32_t material = 0;
    std::vector<std::int32_t> location;   // ND
    std::vector<double> values;

    int nd() const { return static_cast<int>(location.size()); }
    bool inactive() const { return values.empty(); }
};

using GroupHeader = std::array<std::int32_t, 14>;

// Limits a reader checks a record against; a record outside them is a damaged or foreign file.
struct RecordLimits {
    int max_nd = 1 << 20;
    int node_count = 0;      // DOF code nodes must lie in 1..node_count (0: not checked)
    int equation_count = 0;  // locations must not pass equation_count (0: not checked)
};

// Buffers one reader keeps from record to record.
struct RecordScratch {
    std::vector<std::byte> bytes;
    std::vector<std::int32_t> bits;
};

void write_stiffness_record(RecordFile& file, const ElementStiffnessRecord& record);

// A record's unpacked values given as consecutive pieces, so that a writer needs no copy of them.
using ValuePieces = std::span<const std::span<const double>>;

// The same from the element's own arrays, the record built in `scratch`, reused from element to element.
void write_stiffness_record(RecordFile& file, std::span<const std::int32_t> location, ValuePieces values,
                            std::int32_t reaction_flag, std::span<const std::int32_t> dof_codes,
                            std::vector<std::byte>& scratch);
ElementStiffnessRecord read_stiffness_record(RecordFile& file, const RecordLimits& limits);


// Whether a reader wants the values of a record with these DOF codes.
using StiffnessValuesWanted = bool (*)(std::span<const std::int32_t> dof_codes);

// The same into `record`, whose buffers are reused from record to record. With values_wanted,
// a record it turns down is still read and checked whole, but its values are left empty.
void read_stiffness_record(RecordFile& file, const RecordLimits& limits, RecordScratch& scratch,
                           ElementStiffnessRecord& record, StiffnessValuesWanted values_wanted = nullptr);

// Reads the next stiffness record onto the ends of `locations` (ND values) and `values` (the
// unpacked vector; nothing for an inactive placeholder), checked as read_stiffness_record does,
// without allocating per record. Returns ND; the reaction flag and DOF codes are passed over.
int append_stiffness_record(RecordFile& file, const RecordLimits& limits, RecordScratch& scratch,
                            std::vector<std::int32_t>& locations, std::vector<double>& values);

void write_stress_record(RecordFile& file, const ElementStressRecord& record);
void write_stress_record(RecordFile& file, std::int32_t stress_rows, std::int32_t material,
                         std::span<const std::int32_t> location, ValuePieces values, std::vector<std::byte>& scratch);
ElementStressRecord read_stress_record(RecordFile& file, const RecordLimits& limits);
// The same into `record`, whose buffers are reused from record to record.
void read_stress_record(RecordFile& file, const RecordLimits& limits, RecordScratch& scratch,
                        ElementStressRecord& record);

void write_group_header(RecordFile& file, const GroupHeader& header);
GroupHeader read_group_header(RecordFile& file);

void write_inactive_stiffness_placeholder(RecordFile& file);
void write_inactive_stress_placeholder(RecordFile& file);

}  // namespace klt

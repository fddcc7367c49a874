// The job control file's 512-byte header: encoding and the in-place rewrite of the status block.
#include "common/control_file.hpp"

#include "platform/io_error.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace klt {

namespace {

// Encodes the job control record, the module status block and the held nodal loads at fixed byte
// offsets, and reads the latter two back. A work file starts with three sequential records: job
// control, status block and a blank spare. Readers step over them in that order, while
// update_work_file_header replaces the block through direct access to the first 512 bytes. Text is
// cut or blank-padded to its field width, so no field can spill into the next.
void put_text(std::byte* at, std::string_view text, std::size_t width) {
    std::string field = fixed_field(text, width);
    std::memcpy(at, field.data(), width);
}

}  // namespace

std::string fixed_field(std::string_view text, std::size_t width) {
    // Longer text loses its end, shorter text is padded: "KLT" at width 5 becomes "KLT" and two
    // blanks.
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

// The frequency shares the 32 bits of `block_size`, so the field holds one or the other. Setting
// 1.0 leaves 1065353216 when read as an integer.
float ModuleStatusBlock::harmonic_frequency() const { return std::bit_cast<float>(block_size); }

void ModuleStatusBlock::set_harmonic_frequency(float frequency) {
    block_size = std::bit_cast<std::int32_t>(frequency);
}

std::array<std::byte, 256> ModuleStatusBlock::encode() const {
    std::array<std::byte, 256> b{};
    // Words are numbered from 1, so word 15 starts at byte 56.
    auto word = [&](int number) { return b.data() + 4 * (number - 1); };
    for (int i = 0; i < 14; ++i) put_i32(word(1 + i), group_header[i]);
    // This order is the file layout of words 15 to 28 and must stay the same as the pointer list
    // in `decode`.
    const std::int32_t counts[] = {node_count,     max_bandwidth,   groups_done,    group_count,
                                   eigen_page_number, dof_per_node, analysis_code,  subspace_size,
                                   equation_count, load_case_count, element_count, block_size,
                                   block_count,    page_number};
    for (int i = 0; i < 14; ++i) put_i32(word(15 + i), counts[i]);
    put_f64(word(29), first_x);
    put_f64(word(31), first_t);
    for (int i = 0; i < 14; ++i) put_i32(word(33 + i), spare[i]);
    // Word 47 starts at byte 184, and 184 + 72 = 256 fills the block exactly.
    put_text(word(47), title, 72);
    return b;
}

ModuleStatusBlock ModuleStatusBlock::decode(std::span<const std::byte, 256> bytes) {
    ModuleStatusBlock s;
    auto word = [&](int number) { return get_i32(bytes.data() + 4 * (number - 1)); };
    for (int i = 0; i < 14; ++i) s.group_header[i] = word(1 + i);
    std::int32_t* counts[] = {&s.node_count,     &s.max_bandwidth,   &s.groups_done,   &s.group_count,
                              &s.eigen_page_number, &s.dof_per_node, &s.analysis_code, &s.subspace_size,
                              &s.equation_count, &s.load_case_count, &s.element_count, &s.block_size,
                              &s.block_count,    &s.page_number};
    for (int i = 0; i < 14; ++i) *counts[i] = word(15 + i);
    // Byte 112 is word 29; each real spans two words, so `first_t` follows at word 31.
    s.first_x = get_f64(bytes.data() + 4 * 28);
    s.first_t = get_f64(bytes.data() + 4 * 30);
    for (int i = 0; i < 14; ++i) s.spare[i] = word(33 + i);
    // The title keeps its padding blanks and is 72 characters long whatever was encoded.
    s.title.assign(reinterpret_cast<const char*>(bytes.data() + 4 * 46), 72);
    return s;
}

std::array<std::byte, job_control_record_bytes> encode_job_control_record(const JobControlRecord& record) {
    std::array<std::byte, job_control_record_bytes> b{};
    put_text(b.data(), record.keyword, 32);
    put_text(b.data() + 32, record.input_name, 32);
    put_text(b.data() + 64, record.output_name, 32);
    // Eight options from byte 96 end at byte 128, right after the three 32-byte names.
    for (int i = 0; i < 8; ++i) put_i32(b.data() + 96 + 4 * i, record.run_options[i]);
    return b;
}

void write_work_file_header(RecordFile& file, const JobControlRecord& record, const ModuleStatusBlock& block) {
    file.rewind();
    file.write_bytes(encode_job_control_record(record));
    file.write_bytes(block.encode());
    std::array<std::byte, spare_header_record_bytes> spare;
    spare.fill(std::byte{' '});
    file.write_bytes(spare);
}

ModuleStatusBlock read_module_status_block(RecordFile& file) {
    file.rewind();
    file.skip_record();
    std::array<std::byte, 256> bytes;
    file.read_bytes(bytes);
    // Steps over the spare record, so the file is left at the first record after the header.
    file.skip_record();
    return ModuleStatusBlock::decode(bytes);
}

void check_node_records(RecordFile& file, int node_count) {
    // The product is formed in 64 bits so that a large node count cannot overflow: 100 nodes need
    // a record of 800 bytes.
    if (file.next_record_length() != 8 * std::int64_t{node_count})
        throw IoError(file.path().string(), file.unit(), "lettura", "record dei nodi incoerenti col numero di nodi");
}

void update_work_file_header(UnitTable& units, const std::filesystem::path& path, int unit,
                             const ModuleStatusBlock& block) {
    // The unit is released first because it is reopened below for direct access. It is closed
    // again at the end, so the caller must open it anew before further use.
    units.close(unit);
    RecordFile& direct = units.open_direct(unit, path, 512, FileStatus::old_file);
    std::array<std::byte, 512> header;
    // The whole 512 bytes are read and written back, which keeps the job control record and
    // everything else around the block as it was.
    direct.read_direct(1, header);
    const auto encoded = block.encode();
    // Byte 140 is where the block lies when sequential records carry a 4-byte length mark on both
    // sides: 4 + 128 + 4 for the job control record, then 4 before the block.
    std::memcpy(header.data() + 140, encoded.data(), encoded.size());
    direct.write_direct(1, header);
    units.close(unit);
}

namespace {

// Node and load case at 4 bytes each, then six 8-byte values: 8 + 48 = 56.
constexpr std::size_t held_load_bytes = 56;

}  // namespace

std::vector<std::byte> encode_held_nodal_loads(std::span<const HeldNodalLoad> loads) {
    // An empty list still gives a 4-byte record holding a count of 0; two loads give 4 + 112 = 116
    // bytes.
    std::vector<std::byte> b(4 + held_load_bytes * loads.size());
    put_i32(b.data(), static_cast<std::int32_t>(loads.size()));
    std::byte* at = b.data() + 4;
    for (const HeldNodalLoad& h : loads) {
        put_i32(at, h.node);
        put_i32(at + 4, h.load_case);
        for (std::size_t d = 0; d < 6; ++d) put_f64(at + 8 + 8 * d, h.values[d]);
        at += held_load_bytes;
    }
    return b;
}

std::vector<HeldNodalLoad> read_held_nodal_loads(RecordFile& file, int node_count, int load_case_count) {
    std::vector<HeldNodalLoad> loads;
    // A negative length means there is no further record, which counts as having no held loads,
    // not as damage.
    if (file.next_record_length() < 0) return loads;
    const std::vector<std::byte> b = file.read_record();
    const auto damaged = [&] {
        throw IoError(file.path().string(), file.unit(), "lettura", "record dei carichi su vincoli incoerente");
    };
    if (b.size() < 4) damaged();
    const std::int64_t count = get_i32(b.data());
    // The sign is tested before the cast to an unsigned size, and the exact length is confirmed
    // before `loads` is sized from the count.
    if (count < 0 || b.size() != 4 + held_load_bytes * static_cast<std::size_t>(count)) damaged();
    loads.resize(static_cast<std::size_t>(count));
    const std::byte* at = b.data() + 4;
    for (HeldNodalLoad& h : loads) {
        h.node = get_i32(at);
        h.load_case = get_i32(at + 4);
        // Node and load case count from 1; one entry out of range rejects the whole record.
        if (h.node < 1 || h.node > node_count || h.load_case < 1 || h.load_case > load_case_count) damaged();
        for (std::size_t d = 0; d < 6; ++d) h.values[d] = get_f64(at + 8 + 8 * d);
        at += held_load_bytes;
    }
    return loads;
}

}  // namespace klt

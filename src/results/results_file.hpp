// The results file for other programs: fixed-size records of 18 values, as text or binary, and
// the 48-byte beam end-force records of a run without a results file.
#pragma once
#include "platform/record_file.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace klt {

// Results form (run option 3): 0 text, 1 binary, -1 no results file (beam end forces only).
constexpr int results_form_text = 0;
constexpr int results_form_binary = 1;
constexpr int results_form_end_forces = -1;
constexpr int values_per_result_record = 18;
constexpr std::int64_t text_record_length = 254;
constexpr std::int64_t binary_record_length = 72;
constexpr std::int64_t end_force_record_length = 48;

std::int64_t results_record_length(int form);

// The 4-byte real of a value: the nearest float, or a signed infinity outside the float range.
float result_real(double value);

// A 4-byte real as 13 characters: "0.1234567E+02", "-.1234567E+02"; infinities and NaN right-aligned
// as "Infinity", "-Infinity" and "NaN".
std::string result_real_field(float value);
std::string result_int_field(std::int32_t value);  // right-aligned in 13
// The same fields written in place: exactly result_field_width characters at `out`.
constexpr std::size_t result_field_width = 13;
void put_result_real_field(char* out, float value);
void put_result_int_field(char* out, std::int32_t value);

// Header record 2 values 1-28 (see write_header); the low 16 bits of each are written.
using ResultsHeader = std::array<std::int32_t, 28>;

// Appends values through a real and an integer buffer of one record each. Records 1 and 2 are the
// header; every other record goes one past the last record written, so the file is cut there
// when it is closed and a shorter run leaves nothing of a longer one behind.
class ResultsFile {
public:
    ResultsFile(RecordFile& file, int form);

    int form() const { return form_; }
    // Finite values written as infinities because they lie beyond the 4-byte real range.
    std::int64_t values_beyond_range() const { return beyond_range_; }
    std::int64_t records_written() const { return last_record_; }

    // Records 1 (the 72-character title) and 2 (0x1A 0x1A and the 16-bit header values).
    void write_header(std::string_view title, const ResultsHeader& values);
    // Record 2 again, with the node count, the restrained-node count and the element count in full.
    void rewrite_header(const ResultsHeader& values, std::int32_t node_count, std::int32_t restrained_nodes,
                        std::int32_t element_count);

    void put_reals(std::span<const double> values);
    void put_ints(std::span<const std::int32_t> values);
    void flush_reals();  // the partly filled record, if any; its unused places are 0
    void flush_ints();
    void put_blanks(int count);
    // Form -1: one 48-byte record of the twelve end forces of a beam (end I, then end J).
    void put_end_forces(std::span<const double, 12> forces);

    // Writes what is buffered, closes the unit and cuts the file after its last record.
    void close(UnitTable& units);

private:
    void write_record(std::int64_t record, std::span<const std::byte> bytes);
    void append(std::span<const std::byte> bytes) { write_record(last_record_ + 1, bytes); }
    template <typename T>
    using Buffer = std::array<T, values_per_result_record>;
    void count_beyond_range(double value);
    void count_beyond_range(std::int32_t) {}
    template <typename T>
    void put(std::span<const T> values, Buffer<T>& buffer, int& count);
    template <typename T>
    void flush(Buffer<T>& buffer, int& count);  // the partly filled record, unused places 0

    RecordFile& file_;
    int form_;
    std::int64_t last_record_ = 0;
    std::int64_t beyond_range_ = 0;
    Buffer<double> reals_{};
    Buffer<std::int32_t> ints_{};
    int real_count_ = 0;
    int int_count_ = 0;
};

// Which leading records an element result block carries.
enum class ResultBlockLead {
    blank,      // two blank records (inactive, truss, plane, solid, boundary)
    with_count, // one record with the leading values, then one blank record (beam, shell)
};

// One element's result block: 13 records, or 10 in interface modes 1 and 3 that leave out the two
// leading records. `data` fills whole records of 18 values (the last padded with 0); blank records
// follow until the block is complete. Inactive elements pass one record of zeros as data.
void put_element_result_block(ResultsFile& file, int interface_mode, ResultBlockLead lead,
                              std::span<const double> leading, std::span<const double> data);

}  // namespace klt

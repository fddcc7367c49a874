// The results file for other programs: fixed-size records of 18 values, as text or binary, and
// the 48-byte beam end-force records of a run without a results file.
#include "results/results_file.hpp"

#include "job/fields.hpp"
#include "job/solver_error.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace klt {

namespace {

constexpr std::byte header_mark{0x1A};
constexpr int header_text_value = 6682;  // the two 0x1A bytes read as one 16-bit integer
// The two leading records leave 11 of the 13 for data, or 198 values; a short block has room for
// 180.
constexpr int leading_records = 2;
constexpr int full_block_records = 13;
constexpr int short_block_records = 10;  // interface modes 1 and 3, without the leading records

// Keeps the bit pattern, not the value: 40000 comes out as -25536 and 65536 as 0.
std::int16_t low_16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// A text too long for its field becomes asterisks, so the fields after it keep their places.
std::string right_aligned(std::string text, std::size_t width) {
    if (text.size() >= width) return text.size() == width ? text : std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

std::vector<std::byte> as_bytes(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
    return bytes;
}

void put_i16(std::byte* at, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    // The low byte goes first whatever the machine's own byte order: 300 is stored as 0x2C, 0x01.
    at[0] = static_cast<std::byte>(u & 0xFF);
    at[1] = static_cast<std::byte>(u >> 8);
}

// One buffered value as a text field or as its four bytes.
void put_text_field(char* at, double v) { put_result_real_field(at, result_real(v)); }
// The overloads for double and integer let flush serve both buffers with one loop; reals are
// narrowed to 4 bytes, integers keep their 32 bits.
void put_text_field(char* at, std::int32_t v) { put_result_int_field(at, v); }
void put_value(std::byte* at, double v) { put_f32(at, result_real(v)); }
void put_value(std::byte* at, std::int32_t v) { put_i32(at, v); }

}  // namespace

std::int64_t results_record_length(int form) {
    // A form that is neither text nor binary gets the 48-byte length.
    return form == results_form_binary ? binary_record_length
           : form == results_form_text ? text_record_length
                                       : end_force_record_length;
}

float result_real(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    // The range is tested before the cast because converting a double outside the float range is
    // undefined. 1e39 gives infinity and -1e39 its negative.
    if (std::abs(value) > largest) return std::copysign(std::numeric_limits<float>::infinity(), value);
    return static_cast<float>(value);
}

// Fills exactly 13 characters and adds no terminator, so fields can be written side by side in one
// record.
void put_result_real_field(char* out, float value) {
    const auto place_right = [out](std::string_view text) {
        std::memset(out, ' ', result_field_width - text.size());
        std::memcpy(out + result_field_width - text.size(), text.data(), text.size());
    };
    if (std::isnan(value)) return place_right("NaN");
    if (std::isinf(value)) return place_right(value > 0 ? "Infinity" : "-Infinity");
    // Zero has no leading digit to scale by, so it gets a fixed text; negative zero also takes
    // this path and loses its sign.
    if (value == 0) {
        std::memcpy(out, "0.0000000E+00", result_field_width);
        return;
    }
    // Seven significant digits 0.ddddddd and the exponent, rounded as printf's %.6E rounds.
    std::uint64_t digits = 0;
    int exponent = 0;
    significant_digits(std::abs(static_cast<double>(value)), 7, digits, exponent);
    // The digits stand for d.dddddd, and moving the point one place left raises the exponent by
    // one: 12.34567 has digits 1234567 and exponent 1, and prints as 0.1234567E+02.
    ++exponent;
    // A minus sign takes the place of the leading zero, which keeps seven digits within the same
    // width.
    out[0] = value < 0 ? '-' : '0';
    out[1] = '.';
    // Digits are taken from the right, so the loop fills the field backwards from place 8 to place
    // 2.
    for (int i = 8; i >= 2; --i, digits /= 10) out[i] = static_cast<char>('0' + digits % 10);
    out[9] = 'E';
    out[10] = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);  // a float's exponent has two digits
    out[11] = static_cast<char>('0' + magnitude / 10);
    out[12] = static_cast<char>('0' + magnitude % 10);
}

void put_result_int_field(char* out, std::int32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);  // at most 11
    // Even the lowest integer, with 11 characters, leaves two blanks, so the fill length cannot
    // wrap.
    std::memset(out, ' ', result_field_width - length);
    std::memcpy(out + result_field_width - length, digits, length);
}

std::string result_real_field(float value) {
    std::string text(result_field_width, ' ');
    put_result_real_field(text.data(), value);
    return text;
}

std::string result_int_field(std::int32_t value) {
    std::string text(result_field_width, ' ');
    put_result_int_field(text.data(), value);
    return text;
}

// Nothing is written here. The file is held by reference and must outlive this object.
ResultsFile::ResultsFile(RecordFile& file, int form) : file_(file), form_(form) {}

void ResultsFile::write_record(std::int64_t record, std::span<const std::byte> bytes) {
    file_.write_direct(record, bytes);
    // The maximum keeps a rewritten header from moving the append position back: after 500
    // records, writing record 2 again leaves the next one at 501.
    last_record_ = std::max(last_record_, record);
}

// Must come before anything is appended: it takes records 1 and 2 and leaves the first appended
// record at 3. Appending earlier would put data in the header's places.
void ResultsFile::write_header(std::string_view title, const ResultsHeader& values) {
    std::string t(title.substr(0, std::min<std::size_t>(title.size(), 72)));
    t.resize(72, ' ');
    if (form_ == results_form_text) {
        // Both text records are padded to 252 characters, then CR LF makes 254. The second needs 6
        // + 28 * 7 = 202 of them.
        t.resize(text_record_length - 2, ' ');
        write_record(1, as_bytes(t + "\r\n"));
        std::string fields = right_aligned(std::to_string(header_text_value), 6);
        for (std::int32_t v : values) fields += "," + right_aligned(std::to_string(low_16(v)), 6);
        fields.resize(text_record_length - 2, ' ');
        write_record(2, as_bytes(fields + "\r\n"));
        file_.flush();  // the header is on disk as soon as it is written
        return;
    }
    write_record(1, as_bytes(t));
    // Two mark bytes and 28 values of two bytes make 58.
    std::array<std::byte, 58> bytes{};
    bytes[0] = bytes[1] = header_mark;
    for (std::size_t i = 0; i < values.size(); ++i) put_i16(bytes.data() + 2 + 2 * i, low_16(values[i]));
    write_record(2, bytes);
    file_.flush();
}

void ResultsFile::rewrite_header(const ResultsHeader& values, std::int32_t node_count, std::int32_t restrained_nodes,
                                 std::int32_t element_count) {
    if (form_ == results_form_text) {
        std::string fields = right_aligned(std::to_string(header_text_value), 6);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // In text form each full count keeps its own field of six characters, so a count above
            // 999999 shows as asterisks. Neighbouring values stay, unlike in the binary form.
            const std::int32_t v = i == 10 ? node_count : i == 14 ? restrained_nodes : i == 20 ? element_count
                                                                                                : low_16(values[i]);
            fields += "," + right_aligned(std::to_string(v), 6);
        }
        fields.resize(text_record_length - 2, ' ');
        write_record(2, as_bytes(fields + "\r\n"));
        return;
    }
    // Each full count takes the places of two 16-bit values: 11-12, 15-16 and 21-22.
    std::array<std::byte, 58> bytes{};
    bytes[0] = bytes[1] = header_mark;
    for (std::size_t i = 0; i < values.size(); ++i) put_i16(bytes.data() + 2 + 2 * i, low_16(values[i]));
    // The full counts go in after the 16-bit loop, which would otherwise overwrite them. They
    // start at bytes 22, 30 and 42.
    put_i32(bytes.data() + 2 + 2 * 10, node_count);
    put_i32(bytes.data() + 2 + 2 * 14, restrained_nodes);
    put_i32(bytes.data() + 2 + 2 * 20, element_count);
    write_record(2, bytes);
}

// Reals and integers wait in separate buffers and reach the file when a buffer fills or is
// flushed. A caller that mixes them must flush in between to keep their order.
void ResultsFile::put_reals(std::span<const double> values) { put(values, reals_, real_count_); }
void ResultsFile::put_ints(std::span<const std::int32_t> values) { put(values, ints_, int_count_); }
void ResultsFile::flush_reals() { flush(reals_, real_count_); }
void ResultsFile::flush_ints() { flush(ints_, int_count_); }

// A finite value past the 4-byte range goes in as an infinity and is counted for the report; a
// value that is no number at all stops the job, as it would in the report.
void ResultsFile::count_beyond_range(double value) {
    if (!std::isfinite(value)) report_solver_error(non_finite_result);
    // The value is finite at this point, so an infinity from the conversion can mean just one
    // thing, a magnitude beyond the float range.
    if (std::isinf(result_real(value))) ++beyond_range_;
}

template <typename T>
void ResultsFile::put(std::span<const T> values, Buffer<T>& buffer, int& count) {
    for (T v : values) {
        count_beyond_range(v);
        buffer[static_cast<std::size_t>(count++)] = v;
        // A full buffer is written at once, so between calls the count stays from 0 to 17.
        // Starting empty, 20 values write one record and leave two waiting.
        if (count == values_per_result_record) flush(buffer, count);
    }
}

template <typename T>
void ResultsFile::flush(Buffer<T>& buffer, int& count) {
    // An empty buffer writes nothing, so a repeated flush adds no record of zeros.
    if (count == 0) return;
    // Clears what the previous record left in the unused places, which would otherwise be written
    // again.
    std::fill(buffer.begin() + count, buffer.end(), T{});
    count = 0;
    if (form_ == results_form_text) {
        // 18 fields of 13 joined by commas, blanks to the end, then CR LF.
        std::array<char, text_record_length> text;
        char* at = text.data();
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            if (i) *at++ = ',';
            put_text_field(at, buffer[i]);
            at += result_field_width;
        }
        // The fields and commas take 18 * 13 + 17 = 251 characters, leaving one blank before CR
        // LF.
        std::fill(at, text.end() - 2, ' ');
        text[text_record_length - 2] = '\r';
        text[text_record_length - 1] = '\n';
        append(std::as_bytes(std::span(text)));
        return;
    }
    std::array<std::byte, binary_record_length> bytes{};
    for (std::size_t i = 0; i < buffer.size(); ++i) put_value(bytes.data() + 4 * i, buffer[i]);
    append(bytes);
}

// Blank records bypass the buffers, so waiting values must be flushed first or they would land
// behind the blanks. In binary form a blank is 72 zero bytes, in text form spaces and a line end.
void ResultsFile::put_blanks(int count) {
    static constexpr auto blank_text = [] {
        std::array<char, text_record_length> text{};
        std::fill(text.begin(), text.end() - 2, ' ');
        text[text_record_length - 2] = '\r';
        text[text_record_length - 1] = '\n';
        return text;
    }();
    static constexpr std::array<std::byte, binary_record_length> blank_binary{};
    const std::span<const std::byte> blank =
        form_ == results_form_text ? std::as_bytes(std::span(blank_text)) : std::span<const std::byte>(blank_binary);
    for (int i = 0; i < count; ++i) append(blank);
}

// Twelve 4-byte reals fill the 48-byte record exactly, so this belongs to a file opened with the
// end-force record length.
void ResultsFile::put_end_forces(std::span<const double, 12> forces) {
    std::array<std::byte, end_force_record_length> bytes{};
    for (std::size_t i = 0; i < forces.size(); ++i) {
        count_beyond_range(forces[i]);
        put_f32(bytes.data() + 4 * i, result_real(forces[i]));
    }
    append(bytes);
}

void ResultsFile::close(UnitTable& units) {
    // The order matters: waiting values are flushed first, then path, unit and length are copied
    // while the file is still open, and the file is cut after closing. With 40 binary records it
    // ends at 2880 bytes; this object must not write afterwards.
    flush_reals();
    flush_ints();
    const std::filesystem::path path = file_.path();
    const int unit = file_.unit();
    const std::int64_t length = file_.record_length();
    units.close(unit);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(last_record_ * length));
}

void put_element_result_block(ResultsFile& file, int interface_mode, ResultBlockLead lead,
                              std::span<const double> leading, std::span<const double> data) {
    const bool short_form = interface_mode == 1 || interface_mode == 3;
    int written = 0;
    // Values left by an earlier section go out first, so that the block starts on a record of its
    // own.
    file.flush_reals();
    if (!short_form) {
        if (lead == ResultBlockLead::with_count) {
            // Between 1 and 18 leading values make one record, and the blank one completes the
            // pair counted below. A short block drops the leading values altogether.
            file.put_reals(leading);
            file.flush_reals();
            file.put_blanks(1);
        } else {
            file.put_blanks(leading_records);
        }
        written = leading_records;
    }
    file.put_reals(data);
    file.flush_reals();
    // Rounded up to whole records: 40 values take 3. A full block then has 5 records and gets 8
    // blanks, a short one has 3 and gets 7.
    written += static_cast<int>((data.size() + values_per_result_record - 1) / values_per_result_record);
    const int total = short_form ? short_block_records : full_block_records;
    // Data beyond the block's room is not cut but makes the block longer, so callers must keep
    // within it for later blocks to stay in place.
    if (written < total) file.put_blanks(total - written);
}

}  // namespace klt

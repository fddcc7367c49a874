// Results file records: value conversion, text fields, header, buffers, element blocks, the cut.
#include "results/results_file.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace klt {
namespace {

// Values narrow to float first and are then printed in a 13-character field with seven significant
// digits. A negative number gives its leading zero up to the sign, so -12.5 becomes -.1250000E+02
// and the width holds. 9.999999999 is nearer to 10 than to the float just below it, so it prints
// as 0.1000000E+02.
TEST(ResultsFile, RealFieldsAndConversion) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // The ties are whole numbers below 2^24, which a float holds exactly, so only the printing
    // rounds them. 10000005 is 1.000000|5 and stays at the even 0, while 10000015 is 1.000001|5
    // and goes up to the even 2. 1.4e-45 lands on the smallest subnormal float, 1.4012985e-45, and
    // must not turn into zero.
    for (const Case& c : std::vector<Case>{{0.0, "0.0000000E+00"},
                                           {12.5, "0.1250000E+02"},
                                           {-12.5, "-.1250000E+02"},
                                           {1.0, "0.1000000E+01"},
                                           {9.999999999, "0.1000000E+02"},
                                           {-3.0e-7, "-.3000000E-06"},
                                           // exact ties of the eighth digit round to even
                                           {10000005.0, "0.1000000E+08"},
                                           {10000015.0, "0.1000002E+08"},
                                           {-16777215.0, "-.1677722E+08"},
                                           {1.4e-45, "0.1401298E-44"},
                                           {1e300, "     Infinity"},
                                           {-1e300, "    -Infinity"},
                                           {std::nan(""), "          NaN"}}) {
        EXPECT_EQ(result_real_field(result_real(c.value)), c.text) << c.value;
    }
    // The largest float is about 3.4028e38: 3.5e38 lies past it and becomes an infinity of the
    // same sign, 3.4e38 lies below it and stays finite.
    EXPECT_EQ(result_real(3.5e38), inf);
    EXPECT_EQ(result_real(-3.5e38), -inf);
    EXPECT_EQ(result_real(3.4e38), 3.4e38f);
    EXPECT_EQ(result_int_field(-42), "          -42");
}

// The folder is declared before the unit table, so it is destroyed after it and no unit outlives
// its directory.
struct Fixture {
    test::TempDir dir;
    UnitTable units;
    // The record length comes from the same form code that ResultsFile gets, so the two cannot
    // disagree. Status unknown accepts both a new file and one already there, which the cut test
    // relies on.
    ResultsFile open(int form) {
        return ResultsFile(units.open_direct(4, dir / "job.RST", results_record_length(form), FileStatus::unknown),
                           form);
    }
    std::string text() const { return test::read_file_text(dir / "job.RST"); }
};

// A text record is 18 fields of 13 characters plus a separator, 252 in all, then CR LF: 254 bytes.
// Reals and integers wait in separate buffers, so the two leftover reals are written by close,
// after the integer and blank records that were put later.
TEST(ResultsFile, TextRecordsAreFixedAndNumberedAfterTheHeader) {
    Fixture f;
    ResultsFile file = f.open(results_form_text);
    ResultsHeader h{};
    h.fill(1);
    h[10] = 70000;  // wraps to 4464 in 16 bits
    file.write_header("TITOLO", h);
    const std::vector<double> values(20, 2.0);
    file.put_reals(values);  // one full record, two values left
    file.put_ints(std::vector<std::int32_t>{7});
    file.flush_ints();
    file.put_blanks(1);
    // The three numbers replace header values 11, 15 and 21. The rewrite leaves the append
    // position alone: the reals flushed by close still land in the sixth record.
    file.rewrite_header(h, 70000, 3, 123456);
    file.close(f.units);

    const std::string t = f.text();
    ASSERT_EQ(t.size(), 6u * 254);  // header, full record, ints, blank, flushed reals
    for (std::size_t r = 0; r < 6; ++r) EXPECT_EQ(t.substr(r * 254 + 252, 2), "\r\n") << r;
    EXPECT_EQ(t.substr(0, 8), "TITOLO  ");
    const std::string header = t.substr(254, 254);
    // Header fields are six wide plus a comma, and 6682 stands before the values, so value n
    // starts at column 7n: value 11 at 77, 15 at 105, 21 at 147. The 28th and last starts at 196
    // and has blanks after it instead of a comma.
    EXPECT_EQ(header.substr(0, 14), "  6682,     1,");
    EXPECT_EQ(header.substr(77, 7), " 70000,");  // value 11 in full after the rewrite
    EXPECT_EQ(header.substr(105, 7), "     3,");
    EXPECT_EQ(header.substr(147, 7), "123456,");
    EXPECT_EQ(header.substr(196, 56), "     1" + std::string(50, ' '));
    EXPECT_EQ(t.substr(2 * 254, 14), "0.2000000E+01,");
    // The 18th field ends the record, so a blank takes the place of its comma.
    EXPECT_EQ(t.substr(2 * 254 + 17 * 14, 14), "0.2000000E+01 ");
    EXPECT_EQ(t.substr(3 * 254, 14), "            7,");
    EXPECT_EQ(t.substr(4 * 254, 252), std::string(252, ' '));
    // The earlier full record held 2.0 in this field; a zero here shows that unused slots are
    // cleared, not left with old values.
    EXPECT_EQ(t.substr(5 * 254 + 28, 14), "0.0000000E+00,");  // past the last value
}

// Binary records are 72 bytes. The header packs 16-bit words, with value n at byte 2n; the rewrite
// puts 32-bit numbers at values 11, 15 and 21, each covering the next value's word too.
TEST(ResultsFile, BinaryHeaderAndRewrite) {
    Fixture f;
    ResultsFile file = f.open(results_form_binary);
    ResultsHeader h{};
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::int32_t>(i + 1);
    h[10] = 70000;
    file.write_header("T", h);
    // The file is still open here, so write_header must already have put both records on disk.
    auto bytes = test::read_file_bytes(f.dir / "job.RST");
    ASSERT_EQ(bytes.size(), 144u);
    // 6682 is 0x1A1A, the same number that opens the text header.
    EXPECT_EQ(bytes[72], std::byte{0x1A});
    EXPECT_EQ(bytes[73], std::byte{0x1A});
    // get_i32 reads two neighbouring 16-bit values at once; the mask keeps the first.
    EXPECT_EQ(get_i32(bytes.data() + 72 + 2) & 0xFFFF, 1);
    EXPECT_EQ(static_cast<std::uint16_t>(get_i32(bytes.data() + 72 + 22)), 70000 & 0xFFFF);

    file.rewrite_header(h, 70000, 5, 99999);
    file.put_reals(std::vector<double>{1.5, -1e300});
    file.close(f.units);
    bytes = test::read_file_bytes(f.dir / "job.RST");
    ASSERT_EQ(bytes.size(), 216u);
    const std::byte* r2 = bytes.data() + 72;
    EXPECT_EQ(get_i32(r2 + 22), 70000);
    EXPECT_EQ(get_i32(r2 + 30), 5);
    EXPECT_EQ(get_i32(r2 + 42), 99999);
    // Values 12, 16 and 22 give up their words to the wide numbers, but 13 and 23 must not shift.
    EXPECT_EQ(get_i32(r2 + 26) & 0xFFFF, 13);  // values 13-14 keep their places
    EXPECT_EQ(get_i32(r2 + 46) & 0xFFFF, 23);
    EXPECT_EQ(get_f32(bytes.data() + 144), 1.5f);
    EXPECT_EQ(get_f32(bytes.data() + 148), -std::numeric_limits<float>::infinity());
}

// Ten old records are on disk and only three are written: title, header and one blank. Without the
// cut, seven stale records would follow the new ones.
TEST(ResultsFile, CloseCutsTheRecordsOfALongerEarlierFile) {
    Fixture f;
    test::write_file_text(f.dir / "job.RST", std::string(254 * 10, 'x'));
    ResultsFile file = f.open(results_form_text);
    file.write_header("T", ResultsHeader{});
    file.put_blanks(1);
    file.close(f.units);
    EXPECT_EQ(std::filesystem::file_size(f.dir / "job.RST"), 3u * 254);
}

// Mode 0 puts two lead records before the data and pads the block to 13; the other modes tested
// write data only and pad to 10. These are minimums: 12 data records plus 2 lead records give 14,
// and nothing is dropped.
TEST(ResultsFile, ElementBlocksHave13Or10Records) {
    struct Case {
        int interface_mode;
        ResultBlockLead lead;
        std::vector<double> leading;
        std::size_t data_values;
        std::size_t records;
    };
    // A beam with 2 stations: the leading record M, x1, x2, L; then M + 2 data records.
    for (const Case& c : std::vector<Case>{{0, ResultBlockLead::blank, {}, 5, 13},
                                           {1, ResultBlockLead::blank, {}, 5, 10},
                                           {3, ResultBlockLead::with_count, {2, 1, 2, 3}, 4 * 18, 10},
                                           {0, ResultBlockLead::with_count, {2, 1, 2, 3}, 4 * 18, 13},
                                           {0, ResultBlockLead::blank, {}, 12 * 18, 14}}) {
        Fixture f;
        ResultsFile file = f.open(results_form_binary);
        put_element_result_block(file, c.interface_mode, c.lead, c.leading, std::vector<double>(c.data_values, 1.0));
        file.close(f.units);
        const auto bytes = test::read_file_bytes(f.dir / "job.RST");
        ASSERT_EQ(bytes.size(), c.records * 72) << c.interface_mode << " " << c.data_values;
        const std::size_t first_data = c.interface_mode == 0 ? 2 : 0;
        // In mode 3 the leading values 2, 1, 2, 3 are passed but not written, so the block must
        // start with a data value of 1, not with 2.
        EXPECT_EQ(get_f32(bytes.data() + first_data * 72), 1.0f);
        if (c.interface_mode == 0 && !c.leading.empty()) {
            EXPECT_EQ(get_f32(bytes.data()), 2.0f);
            EXPECT_EQ(get_f32(bytes.data() + 12), 3.0f);
            EXPECT_EQ(get_f32(bytes.data() + 72), 0.0f);
        }
    }
}

// Twelve 4-byte floats fill one record with no padding. Byte 48 + 44 is the twelfth force of the
// second record, so the check covers both the record step and the order.
TEST(ResultsFile, EndForceRecordsOf48Bytes) {
    Fixture f;
    ResultsFile file = f.open(results_form_end_forces);
    std::array<double, 12> forces{};
    forces[11] = -4.0;
    file.put_end_forces(forces);
    file.put_end_forces(forces);
    file.close(f.units);
    const auto bytes = test::read_file_bytes(f.dir / "job.RST");
    ASSERT_EQ(bytes.size(), 96u);
    EXPECT_EQ(get_f32(bytes.data() + 48 + 44), -4.0f);
}

}  // namespace
}  // namespace klt

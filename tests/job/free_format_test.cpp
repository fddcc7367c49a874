// List-directed reading: separators, nulls, repeats, "/" and value conversion.
#include "job/free_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace klt {
namespace {

constexpr auto ok = ReadStatus::ok;
constexpr auto bad = ReadStatus::conversion_error;

// Every case reads three integers and two reals that start at -1.
struct ListCase {
    const char* text;
    ReadStatus status;
    // Expected contents after the read; a -1 marks an item that was skipped or never reached.
    std::array<std::int32_t, 3> ints;
    std::array<double, 2> reals;
};
// A list that runs out is no error and leaves the remaining items alone. Blanks around a comma
// belong to that one separator, so it takes a second comma to make a null. In "2* 5 3*9" two nulls
// skip the first two integers, 5 goes to the third, and two of the three nines fill the reals. A
// bad item stops the read, but the values before it stay stored.
constexpr ListCase list_cases[] = {
    {"", ok, {-1, -1, -1}, {-1, -1}},
    {"                                        /", ok, {-1, -1, -1}, {-1, -1}},
    {" 1 2 /", ok, {1, 2, -1}, {-1, -1}},
    {" 1 2 3 4.5 6", ok, {1, 2, 3}, {4.5, 6}},
    {" 1 2 3 4.5 6 7 8 /", ok, {1, 2, 3}, {4.5, 6}},
    {"1,2,3,4,5", ok, {1, 2, 3}, {4, 5}},
    {"1 , 2 ,3, 4 ,5", ok, {1, 2, 3}, {4, 5}},
    {"\t1\t\t2,\t3", ok, {1, 2, 3}, {-1, -1}},
    {"3*0 2*1.5", ok, {0, 0, 0}, {1.5, 1.5}},
    {"2*7", ok, {7, 7, -1}, {-1, -1}},
    {"2* 5 3*9", ok, {-1, -1, 5}, {9, 9}},
    {"2*,5", ok, {-1, -1, 5}, {-1, -1}},
    {"1,,3,,5", ok, {1, -1, 3}, {-1, 5}},
    {"1 , , 3", ok, {1, -1, 3}, {-1, -1}},
    {",2", ok, {-1, 2, -1}, {-1, -1}},
    {" , ,3", ok, {-1, -1, 3}, {-1, -1}},
    {"1,", ok, {1, -1, -1}, {-1, -1}},
    {"1 2/3 4 5", ok, {1, 2, -1}, {-1, -1}},
    {"1,/ 3", ok, {1, -1, -1}, {-1, -1}},
    {"+4 -5 007 +4. -3", ok, {4, -5, 7}, {4, -3}},
    {"1 1.5 3", bad, {1, -1, -1}, {-1, -1}},
    {"1 2 1E3", bad, {1, 2, -1}, {-1, -1}},
    {"1 2 3 x 5", bad, {1, 2, 3}, {-1, -1}},
    {"1 2 3 '4' 5", bad, {1, 2, 3}, {-1, -1}},
    {"0*5", bad, {-1, -1, -1}, {-1, -1}},
    {"2*3*4", bad, {-1, -1, -1}, {-1, -1}},
    {"1 2147483648", bad, {1, -1, -1}, {-1, -1}},
    {"-2147483648", ok, {-2147483648, -1, -1}, {-1, -1}},
    {"+-1", bad, {-1, -1, -1}, {-1, -1}},
};

TEST(FreeFormat, ListTable) {
    for (const auto& c : list_cases) {
        std::array<std::int32_t, 3> i{-1, -1, -1};
        std::array<double, 2> x{-1, -1};
        FreeFormat list(c.text);
        EXPECT_EQ(list.read(i[0], i[1], i[2], x[0], x[1]), c.status) << '"' << c.text << '"';
        EXPECT_EQ(i, c.ints) << '"' << c.text << '"';
        EXPECT_EQ(x, c.reals) << '"' << c.text << '"';
    }
}

TEST(FreeFormat, RealForms) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A sign after the digits starts an exponent even without a letter, so 1.5-3 is 0.0015.
    // Underflow gives zero and succeeds, overflow is an error. "1,5" reads as 1 because the comma
    // separates items.
    constexpr Case cases[] = {
        {"1.5D3", true, 1500},   {"1.5d-3", true, 1.5e-3}, {"2e-4", true, 2e-4},   {"2E+04", true, 2e4},
        {"7.", true, 7},         {".5", true, 0.5},        {"-.5", true, -0.5},   {"+4.", true, 4},
        {"-3", true, -3},        {"1.5-3", true, 1.5e-3},  {"1.5+3", true, 1500}, {"-0", true, -0.0},
        {"1e-400", true, 0},     {"0e999999", true, 0},    {"1e400", false, 0},   {".", false, 0},
        {"-", false, 0},         {"1.5E", false, 0},       {"1.5e+", false, 0},   {"E5", false, 0},
        {"1..5", false, 0},      {"1.5Q3", false, 0},      {"inf", false, 0},     {"nan", false, 0},
        {"0x10", false, 0},      {"1,5", true, 1},
    };
    for (const auto& c : cases) {
        // No accepted case yields 99, so finding it afterwards shows that a failed conversion left
        // the target alone.
        double value = 99;
        EXPECT_EQ(FreeFormat(c.text).read(value), c.ok ? ok : bad) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
        if (c.ok) {
            // Zero and negative zero compare equal, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
        }
    }
}

TEST(FreeFormat, FloatIsRoundedOnceFromTheDecimalText) {
    float f = 0;
    ASSERT_EQ(FreeFormat("0.1").read(f), ok);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f), 0x3DCCCCCDu);
    ASSERT_EQ(FreeFormat("16777217").read(f), ok);
    // 16777217 is 2^24 + 1, halfway between two floats, and the tie goes to the even one.
    EXPECT_EQ(f, 16777216.0f);
    // Just below the midpoint of 1+2^-23 and 1+2^-22: via double it would round up.
    ASSERT_EQ(FreeFormat("1.00000017881393432617187499").read(f), ok);
    // This is 1+2^-23. A double would land exactly on the midpoint, and the tie would then go to
    // 0x3F800002.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f), 0x3F800001u);
    ASSERT_EQ(FreeFormat("1D-50").read(f), ok);
    EXPECT_EQ(f, 0.0f);
    f = 5;
    // Too large for a float though fine for a double: the range checked is that of the target
    // type.
    EXPECT_EQ(FreeFormat("1E39").read(f), bad);
    EXPECT_EQ(f, 5.0f);
}

TEST(FreeFormat, Int16IsRangeChecked) {
    std::int16_t a = 1, b = 1;
    EXPECT_EQ(FreeFormat("32767 -32768").read(a, b), ok);
    EXPECT_EQ(a, 32767);
    EXPECT_EQ(b, -32768);
    a = 1;
    b = 1;
    EXPECT_EQ(FreeFormat("2 32768").read(a, b), bad);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(FreeFormat("-32769").read(a), bad);
}

TEST(FreeFormat, CharacterItems) {
    std::string a = "a", b = "b", c = "c", d = "d";
    // Inside quotes a doubled quote stands for one, and blanks, commas and slashes are plain
    // characters. The empty pair is a real value that clears d, unlike a null item.
    EXPECT_EQ(FreeFormat(" 'it''s here' \"x, /y\" word,'' /").read(a, b, c, d), ok);
    EXPECT_EQ(a, "it's here");
    EXPECT_EQ(b, "x, /y");
    EXPECT_EQ(c, "word");
    EXPECT_EQ(d, "");
    EXPECT_EQ(FreeFormat("2*'ab' ,, NODI").read(a, b, c, d), ok);
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "ab");
    EXPECT_EQ(c, "word");  // the null item left it unchanged
    EXPECT_EQ(d, "NODI");
    EXPECT_EQ(FreeFormat("'open").read(a), bad);
    // A closing quote must be followed by a separator or the end of the text.
    EXPECT_EQ(FreeFormat("'ab'c").read(a), bad);
}

TEST(FreeFormat, RepeatedValueConvertsForEachTargetType) {
    std::int32_t n = 0;
    double x = 0;
    float f = 0;
    std::string s;
    // The repeated item is converted afresh for each target, so the string receives the text 12
    // and the numbers its value.
    EXPECT_EQ(FreeFormat("4*12").read(n, x, f, s), ok);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(x, 12.0);
    EXPECT_EQ(f, 12.0f);
    EXPECT_EQ(s, "12");
    EXPECT_EQ(FreeFormat("2*1.5").read(x, n), bad);  // 1.5 is no integer
}

TEST(FreeFormat, ArraysAndContinuedLists) {
    std::int32_t count = 0;
    std::array<double, 5> values{-1, -1, -1, -1, -1};
    FreeFormat list(" 3 2*2.5 ,, 4 9 /");
    ASSERT_EQ(list.read(count), ok);
    // The count just read sets how many items are taken. The null between the commas uses up the
    // third, so the next read starts at 4.
    ASSERT_EQ(list.read(std::span(values).first(count)), ok);
    EXPECT_EQ(values, (std::array<double, 5>{2.5, 2.5, -1, -1, -1}));
    std::array<std::int32_t, 4> rest{0, 0, 0, 0};
    // The slash ends the list after 4 and 9; the other two elements keep their zeros.
    EXPECT_EQ(list.read(std::span(rest)), ok);
    EXPECT_EQ(rest, (std::array<std::int32_t, 4>{4, 9, 0, 0}));
    EXPECT_TRUE(list.ended());

    std::array<std::int16_t, 3> codes{};
    std::int32_t after = 0;
    // An array takes one item per element, and the scalar after it continues with the fourth.
    EXPECT_EQ(FreeFormat("1 2 3 4").read(std::span(codes), after), ok);
    EXPECT_EQ(codes, (std::array<std::int16_t, 3>{1, 2, 3}));
    EXPECT_EQ(after, 4);

    FreeFormat broken("1 x 3");
    EXPECT_EQ(broken.read(std::span(rest)), bad);
    // The 3 after the bad item would convert, but the failure sticks to the list and nothing more
    // is read.
    EXPECT_EQ(broken.read(after), bad);  // stays failed
    EXPECT_EQ(after, 4);
}

}  // namespace
}  // namespace klt

// Report fields against the text a Fortran runtime writes for the same edit descriptors.
#include "job/fields.hpp"
#include "support/report_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>

namespace klt {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Fields, ExactDigitsAreThoseOfPrintf) {
    // printf's %.*e rounds the exact binary value to nearest, ties to even: the digits must agree
    // wherever the 128-bit sums are taken, across the range and every digit count.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> decade(-20.0, 24.0);
    // Compares only the values the function accepts; a false return means it declined the value. A
    // failed ASSERT leaves just this lambda, so the loops go on with their next value.
    const auto check = [](double value, int significant) {
        std::uint64_t digits = 0;
        int exponent = 0;
        if (!exact_significant_digits(value, significant, digits, exponent)) return;
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", significant - 1, value);
        std::string want(1, text[0]);
        // Skips the first digit and the decimal point. For 0.125 to two digits printf gives
        // 1.2e-01, which becomes "12" with exponent -1. A single digit is printed without a point,
        // hence the condition above. A minus sign would shift these positions, so the values
        // passed in must be positive.
        if (significant > 1) want += std::string(text + 2, static_cast<std::size_t>(significant - 1));
        const char* e = std::strchr(text, 'e');
        ASSERT_EQ(std::to_string(digits), want) << text;
        ASSERT_EQ(exponent, std::atoi(e + 1)) << text;
    };
    // The digit count runs through 1 to 17 while the magnitudes spread evenly over the decades.
    // The fixed seed keeps a failure repeatable.
    for (int i = 0; i < 200000; ++i) check(std::pow(10.0, decade(random)), 1 + i % 17);
    // Exact ties between two digit strings: integers and halves just past the digits kept.
    for (int i = 1; i < 20000; ++i) {
        // A tie arises when the digits kept are exactly those of i: for i = 11 two digits are
        // kept, and 11.5 goes to the even 12.
        check(i + 0.5, 1 + i % 5);
        // The integer part has five digits for each factor from 1 to 7, so every value is a tie:
        // 12345.5 goes up to 12346, 24690.5 down to 24690.
        check(12345.0 * (i % 7 + 1) + 0.5, 5);
        // Odd multiples of one eighth, exact in binary and ending in a 5: i = 1 gives 0.375, which
        // at two digits is a tie and becomes 0.38.
        check(std::ldexp(static_cast<double>(i) * 2 + 1, -3), 1 + i % 4);
    }
    std::uint64_t digits = 0;
    int exponent = 0;
    EXPECT_FALSE(exact_significant_digits(1e-30, 5, digits, exponent));  // to_chars takes these
    EXPECT_FALSE(exact_significant_digits(5e-324, 5, digits, exponent));
    // The sign has to be dealt with before the call, as a negative value is refused.
    EXPECT_FALSE(exact_significant_digits(-1.0, 5, digits, exponent));
    EXPECT_TRUE(exact_significant_digits(0.125, 2, digits, exponent));
    EXPECT_EQ(digits, 12u);  // 1.25 to two digits: the tie goes to the even 12
    EXPECT_EQ(exponent, -1);
}

TEST(Fields, IntegerIsRightJustifiedOrStars) {
    // A number that does not fit fills the whole field with stars instead of losing digits. The
    // sign counts towards the width: -12345 needs six columns, and the smallest long long needs
    // exactly 20. Width 0 gives an empty field, not an error.
    struct Case { long long value; int width; std::string_view want; };
    constexpr Case cases[] = {
        {42, 5, "   42"},    {-1234, 5, "-1234"}, {0, 3, "  0"},
        {123456, 5, "*****"}, {-12345, 5, "*****"}, {7, 1, "7"},
        {LLONG_MIN, 20, "-9223372036854775808"}, {5, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_i(c.value, c.width), c.want) << c.value << " in I" << c.width;
}

TEST(Fields, FixedRoundsTheBinaryValueAndDropsTheZeroOnlyWhenTight) {
    // Width covers sign, digits, point and decimals. With three decimals 0.5 takes five columns,
    // or four without its leading zero, and at three only stars are left; a negative value needs
    // one column more each time. 9.9995 prints as 9.999 because its binary value lies just below
    // the tie.
    struct Case { double value; int width, decimals; std::string_view want; };
    constexpr Case cases[] = {
        {10.0, 8, 0, "     10."},    {3.14159, 8, 4, "  3.1416"}, {123456.0, 6, 1, "******"},
        {0.5, 5, 3, "0.500"},         {0.5, 4, 3, ".500"},         {0.5, 3, 3, "***"},
        {-0.5, 6, 3, "-0.500"},       {-0.5, 5, 3, "-.500"},
        // Exact binary ties go to even; 0.05 lies above its tie.
        {0.125, 5, 2, " 0.12"},       {0.375, 5, 2, " 0.38"},      {2.5, 5, 0, "   2."},
        {0.5, 5, 0, "   0."},         {0.05, 4, 1, " 0.1"},        {9.9995, 10, 3, "     9.999"},
        // Rounding can carry into a new digit and overflow.
        {99.996, 6, 2, "100.00"},     {99.996, 5, 2, "*****"},
        // Without decimals the zero stays: "0." or nothing.
        {0.4, 2, 0, "0."},            {0.4, 1, 0, "*"},            {-0.4, 3, 0, "-0."},
        {-0.4, 2, 0, "**"},
        // Negative values that round to zero, and negative zero, keep their sign.
        {-0.001, 6, 2, " -0.00"},     {-0.0, 6, 2, " -0.00"},      {0.0, 3, 2, ".00"},
        {-0.0, 3, 2, "***"},          {1e20, 26, 2, "  100000000000000000000.00"},
        {1e300, 12, 2, "************"}, {1.0, 3, 5, "***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_f(c.value, c.width, c.decimals), c.want)
            << c.value << " in F" << c.width << '.' << c.decimals;
}

TEST(Fields, ExponentFormsUnscaled) {
    // The mantissa lies below 1 and holds as many significant digits as there are decimals, so the
    // exponent is one higher than in scientific notation: 123.4 is 0.1234E+03. Four decimals need
    // ten columns, nine without the leading zero, and a minus sign adds one.
    struct Case { double value; int width, decimals; char letter; std::string_view want; };
    // The letter goes by the printed exponent, not the value's own: 1e99 prints as 0.1000+100
    // without it, while 1e-100 prints as 0.1000E-99 and keeps it. Rounding comes before the
    // exponent is settled, so 9.99996 becomes 0.1000E+02.
    constexpr Case cases[] = {
        {123.4, 12, 4, 'E', "  0.1234E+03"},  {123.4, 12, 4, 'D', "  0.1234D+03"},
        {123.4, 10, 4, 'E', "0.1234E+03"},    {123.4, 9, 4, 'E', ".1234E+03"},
        {123.4, 8, 4, 'E', "********"},       {-123.4, 11, 4, 'E', "-0.1234E+03"},
        {-123.4, 10, 4, 'E', "-.1234E+03"},   {-123.4, 9, 4, 'E', "*********"},
        {9.99996, 12, 4, 'E', "  0.1000E+02"}, {0.12345, 12, 4, 'E', "  0.1235E+00"},
        {0.25, 12, 1, 'E', "     0.2E+00"},  {1.0 / 3.0, 20, 12, 'E', "  0.333333333333E+00"},
        // Three-digit exponents take the letter's place.
        {1e99, 12, 4, 'E', "  0.1000+100"},  {1e100, 12, 4, 'D', "  0.1000+101"},
        {1e-100, 12, 4, 'E', "  0.1000E-99"}, {1e-101, 12, 4, 'E', "  0.1000-100"},
        {-1e-200, 10, 3, 'E', "-0.100-199"},  {4.9406564584124654e-324, 12, 4, 'E', "  0.4941-323"},
        {std::numeric_limits<double>::max(), 12, 4, 'E', "  0.1798+309"},
        {0.0, 12, 4, 'E', "  0.0000E+00"},   {-0.0, 12, 4, 'E', " -0.0000E+00"},
        {0.0, 9, 4, 'E', ".0000E+00"},       {1.0, 6, 1, 'E', ".1E+01"},
        {1.0, 5, 1, 'E', "*****"},            {-1.0, 6, 1, 'E', "******"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_e(c.value, c.width, c.decimals, c.letter), c.want)
            << c.value << " in " << c.letter << c.width << '.' << c.decimals;
}

TEST(Fields, ExponentFormsScaled) {
    // One digit stands before the point, so four decimals show five significant digits. That digit
    // cannot be dropped to save a column: 1.0 with one decimal needs seven columns here, while the
    // unscaled form fits it in six.
    struct Case { double value; int width, decimals; char letter; std::string_view want; };
    // The exponent is the scientific one, so the letter disappears from 1e100 upwards and from
    // 1e-100 downwards. A carry raises it by one: 9.99996e98 becomes 1.0000E+99, which still has
    // room for the letter.
    constexpr Case cases[] = {
        {0.0012345, 12, 4, 'E', "  1.2345E-03"}, {0.0012345, 12, 4, 'D', "  1.2345D-03"},
        {0.0012345, 10, 4, 'E', "1.2345E-03"},   {-0.0012345, 11, 4, 'E', "-1.2345E-03"},
        {-0.0012345, 10, 4, 'E', "**********"},  {9.99996, 12, 4, 'E', "  1.0000E+01"},
        {9.99996e98, 12, 4, 'E', "  1.0000E+99"}, {1e100, 12, 4, 'E', "  1.0000+100"},
        {1e-100, 12, 4, 'D', "  1.0000-100"},  {1e-99, 12, 4, 'E', "  1.0000E-99"},
        {0.0, 12, 4, 'E', "  0.0000E+00"},    {-0.0, 12, 4, 'E', " -0.0000E+00"},
        {5.0, 10, 0, 'E', "    5.E+00"},      {2.5, 10, 0, 'E', "    2.E+00"},
        {1.0, 6, 1, 'E', "******"},           {4.9406564584124654e-324, 12, 4, 'E', "  4.9407-324"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_e(c.value, c.width, c.decimals, c.letter, true), c.want)
            << c.value << " in 1P" << c.letter << c.width << '.' << c.decimals;
}

TEST(Fields, NonFiniteValuesStopWithCode52) {
    // NaN and the infinities raise an error in each form rather than print as stars, which stand
    // for a number too wide for its field.
    for (double bad : {nan, inf, -inf}) {
        EXPECT_EQ(test::solver_error_code([&] { (void)field_f(bad, 8, 2); }), 52) << bad;
        EXPECT_EQ(test::solver_error_code([&] { (void)field_e(bad, 12, 4); }), 52) << bad;
        EXPECT_EQ(test::solver_error_code([&] { (void)field_e(bad, 12, 4, 'D', true); }), 52) << bad;
    }
}

TEST(Fields, CharacterIsPaddedOrCut) {
    struct Case { std::string_view text; int width; std::string_view want; };
    constexpr Case cases[] = {
        {"abc", 6, "abc   "}, {"abcdef", 4, "abcd"}, {"abc", 3, "abc"}, {"", 2, "  "}, {"abc", 0, ""},
    };
    // Text is left-justified and loses its right end when too long, whereas a number in the same
    // position would turn into stars.
    for (const auto& c : cases) EXPECT_EQ(field_a(c.text, c.width), c.want) << '"' << c.text << '"';
    EXPECT_EQ(field_x(3), "   ");
    EXPECT_EQ(field_x(0), "");
}

TEST(Fields, HeadingLabelsEndOverTheirValueColumns) {
    // Labels end at columns 12, 24, 36; one longer than its column stays whole and pushes on.
    EXPECT_EQ(heading_columns(" Elem", {"S 1-1", "S 2-2", "Angolo"}, 12, 12), " Elem  S 1-1       S 2-2      Angolo");
    // The long label ends in column 13, already past column 10 where B should end, so B follows
    // without a blank. Labels aim at fixed columns and are not padded to a width of their own.
    EXPECT_EQ(heading_columns("No", {"Lunghissimo", "B"}, 6, 4), "NoLunghissimoB");
}

TEST(ReportLine, FillsFromTheCursorAndTrimsTrailingBlanks) {
    ReportLine line;
    EXPECT_EQ(line.text(), "");
    line << field_i(12, 6) << field_x(5) << "*** Elemento non Attivo ***" << field_x(4);
    EXPECT_EQ(line.text(), "    12     *** Elemento non Attivo ***");
    // The cursor counts from 1 and names the next column to write: 6 + 5 + 27 + 4 = 42 columns are
    // filled. The trailing blanks move it although text() trims them.
    EXPECT_EQ(line.column(), 43);

    line.at(3) << "XY";  // overwrites, the rest stays
    EXPECT_EQ(line.text(), "  XY12     *** Elemento non Attivo ***");
    line.at(50) << "end";
    EXPECT_EQ(line.text().size(), 52u);
    // Columns 39 to 49, skipped by the jump to column 50, read as blanks.
    EXPECT_EQ(line.text().substr(38), std::string(11, ' ') + "end");

    line.clear();
    EXPECT_EQ(line.text(), "");
    EXPECT_EQ(line.column(), 1);
}

TEST(ReportLine, KeepsOneHundredTwentyEightColumnsAndPrintsEighty) {
    ReportLine line;
    line.at(79) << "ABCDEF";
    // The letters fill columns 79 to 84; printed() stops at column 80, while text() keeps them
    // all.
    EXPECT_EQ(line.printed(), std::string(78, ' ') + "AB");
    EXPECT_EQ(line.text(), std::string(78, ' ') + "ABCDEF");

    line.at(126) << "123456789";  // cut at the last column
    EXPECT_EQ(line.text().size(), 128u);
    EXPECT_EQ(line.text().substr(125), "123");
    // The cursor rests one past the last column, so whatever is written next is dropped without an
    // error.
    EXPECT_EQ(line.column(), 129);
    line << "more";
    EXPECT_EQ(line.text().substr(125), "123");
}

}  // namespace
}  // namespace klt

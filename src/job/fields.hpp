// Fixed-width report fields in the Fortran edit-descriptor vocabulary, and the report line they fill.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace klt {

// A result that is not a finite number: the report never shows one, the job stops instead.
enum FieldError : int { non_finite_result = 52 };

// Every field is exactly `width` characters (none when width <= 0), C locale, asterisks on overflow.
// A real that is not finite (NaN, an infinity) raises error 52 instead of being printed.
std::string field_i(long long value, int width);             // Iw
std::string field_f(double value, int width, int decimals);  // Fw.d
// Ew.d (or Dw.d with letter 'D'): 0.ddddE+xx; scaled is the 1P form d.ddddE+xx.
// Exponents beyond two digits drop the letter: 0.1234+100.
std::string field_e(double value, int width, int decimals, char letter = 'E', bool scaled = false);
// The first `significant` (1..17) decimal digits of a positive finite value as one integer,
// rounded from its exact binary value to nearest with ties to even (as to_chars and printf round),
// and the power of ten of the first digit. False where the exact sums do not fit 128 bits
// (below about 1e-18, from about 1e22 up) or for subnormals: to_chars then.
bool exact_significant_digits(double value, int significant, std::uint64_t& digits, int& exponent);
// The same for any non-negative finite value, from to_chars where the exact sums do not serve;
// zero gives digits 0 and exponent 0.
[[gnu::cold]] void significant_digits_from_text(double value, int significant, std::uint64_t& digits, int& exponent);
inline void significant_digits(double value, int significant, std::uint64_t& digits, int& exponent) {
    if (value != 0.0 && exact_significant_digits(value, significant, digits, exponent)) return;
    significant_digits_from_text(value, significant, digits, exponent);
}
// A CHARACTER*width value: blank-padded on the right, or cut to its first `width` characters.
std::string field_a(std::string_view text, int width);
std::string field_x(int width);  // nX
// A heading label right-aligned over a value column of `width`; a longer label stays whole.
std::string field_right(std::string_view text, int width);
// A heading line whose labels end where the value columns of the rows end: `prefix`, then each
// label right-aligned to end at column first_end, first_end + width, and so on.
std::string heading_columns(std::string prefix, std::initializer_list<std::string_view> labels, int first_end,
                            int width);

class Listing;
// A table's head: its title (blue), a blank line, one or two heading lines (dark blue; an empty
// second line is left out) and a blank line.
void list_table_heading(Listing& listing, std::string_view title, std::string_view first,
                        std::string_view second = {});

// The report line a module fills before listing it: blank, written left to right from a cursor.
class ReportLine {
public:
    static constexpr int capacity = 128;
    static constexpr int printed_columns = 80;  // what the listing shows

    ReportLine() { clear(); }

    // Writes at the cursor; whatever falls past the last column is lost.
    ReportLine& operator<<(std::string_view text);
    // Moves the cursor to a 1-based column (Fortran's Tn); later writes overwrite.
    ReportLine& at(int column);
    int column() const { return cursor_ + 1; }

    std::string text() const;     // the whole line without trailing blanks
    std::string_view printed() const;  // its first 80 columns without trailing blanks
    void clear();

private:
    std::array<char, capacity> buffer_;
    int cursor_ = 0;
};

}  // namespace klt

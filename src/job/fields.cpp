// Fortran-style report fields written with std::to_chars, which is exact and ignores the locale.
#include "job/fields.hpp"

#include "job/listing.hpp"
#include "job/solver_error.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace klt {
namespace {

std::string stars(int width) { return std::string(static_cast<std::size_t>(std::max(width, 0)), '*'); }

// An overflowed or undefined value never reaches the report: a job that printed one could still
// end as if all were well.
[[noreturn]] void non_finite() { report_solver_error(non_finite_result); }

// Room for to_chars: on the stack for anything that fits a report line, else on the heap.
class Scratch {
public:
    explicit Scratch(std::size_t size) {
        if (size > local_.size()) heap_.resize(size);
    }
    char* begin() { return heap_.empty() ? local_.data() : heap_.data(); }
    char* end() { return heap_.empty() ? local_.data() + local_.size() : heap_.data() + heap_.size(); }

private:
    std::array<char, 512> local_;
    std::string heap_;
};

std::string without_trailing_blanks(const char* first, std::size_t count) {
    while (count > 0 && first[count - 1] == ' ') --count;
    return std::string(first, count);
}

// Sign, 309 integer digits and the point: the widest fixed form of a finite double before its decimals.
constexpr std::size_t fixed_room = 312;

using Wide = unsigned __int128;

constexpr auto powers_of_ten = [] {
    std::array<Wide, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

}  // namespace

bool exact_significant_digits(double value, int significant, std::uint64_t& digits, int& exponent) {
    if (!(value > 0.0) || !std::isfinite(value) || significant < 1 || significant > 17) return false;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0) return false;  // subnormal
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e = biased - 1075;  // value = m 2^e, m in [2^52, 2^53)
    // floor(log10(2^(e + 52))): floor(log10(value)) or one below it.
    int k = ((e + 52) * 78913) >> 18;
    const Wide low = powers_of_ten[static_cast<std::size_t>(significant - 1)];
    const Wide high = powers_of_ten[static_cast<std::size_t>(significant)];
    for (;;) {
        // value 10^s as n / d, n = m 2^e 10^s: exact in 128 bits within these bounds.
        const int s = significant - 1 - k;
        if (e > 74 || e < -120 || s > 22 || s < -38) return false;
        Wide n = m, q = 0, r = 0, d = 0;
        if (e >= 0) n <<= e;
        if (s >= 0) {
            n *= powers_of_ten[static_cast<std::size_t>(s)];
            const int shift = e < 0 ? -e : 0;
            d = Wide{1} << shift;
            q = n >> shift;
            r = n & (d - 1);
        } else {
            if (e < 0 && -e + 4 * -s > 124) return false;  // 10^x < 2^(4x): d stays below 2^124
            d = powers_of_ten[static_cast<std::size_t>(-s)] << (e < 0 ? -e : 0);
            q = n / d;
            r = n - q * d;
        }
        if (q >= high) {
            ++k;
            continue;
        }
        if (q < low) {
            --k;
            continue;
        }
        if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;  // to nearest, ties to even
        if (q == high) {
            q = low;
            ++k;
        }
        digits = static_cast<std::uint64_t>(q);
        exponent = k;
        return true;
    }
}

void significant_digits_from_text(double value, int significant, std::uint64_t& digits, int& exponent) {
    assert(value >= 0.0 && std::isfinite(value) && significant >= 1 && significant <= 17);
    digits = 0;
    exponent = 0;
    if (value == 0.0) return;
    // d[.ddd]e(+|-)xx
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, significant - 1).ptr;
    const char* at = text;
    for (; *at != 'e'; ++at)
        if (*at != '.') digits = 10 * digits + static_cast<std::uint64_t>(*at - '0');
    std::from_chars(at + 2, end, exponent);
    if (at[1] == '-') exponent = -exponent;
}

std::string field_i(long long value, int width) {
    if (width <= 0) return {};
    // Digits from the right end of the field, then the sign; asterisks when they do not fit.
    std::string out(static_cast<std::size_t>(width), ' ');
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    char* at = out.data() + out.size();
    do {
        if (at == out.data()) return stars(width);
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        if (at == out.data()) return stars(width);
        *--at = '-';
    }
    return out;
}

std::string field_f(double value, int width, int decimals) {
    assert(decimals >= 0);
    if (width <= 0) return {};
    if (!std::isfinite(value)) non_finite();
    if (decimals < 0 || decimals >= width) return stars(width);  // the point and decimals alone overflow

    Scratch scratch(fixed_room + static_cast<std::size_t>(decimals));
    auto [end, ec] = std::to_chars(scratch.begin(), scratch.end(), value, std::chars_format::fixed, decimals);
    assert(ec == std::errc{});
    std::string_view body(scratch.begin(), static_cast<std::size_t>(end - scratch.begin()));

    // to_chars writes "-" for every negative value, -0.0 and values rounding to zero included, as
    // gfortran does.
    const bool negative = body.front() == '-';
    if (negative) body.remove_prefix(1);
    const bool bare = decimals == 0;  // to_chars leaves out the point that Fortran always prints
    std::size_t length = negative + body.size() + bare;
    // "0.500" loses its zero only when tight; with no decimals "0." keeps it, since "." says nothing.
    if (std::cmp_greater(length, width) && !bare && body.front() == '0') {
        body.remove_prefix(1);
        --length;
    }
    if (std::cmp_greater(length, width)) return stars(width);

    std::string out(static_cast<std::size_t>(width), ' ');
    char* at = out.data() + (static_cast<std::size_t>(width) - length);
    if (negative) *at++ = '-';
    at = std::copy(body.begin(), body.end(), at);
    if (bare) *at = '.';
    return out;
}

std::string field_e(double value, int width, int decimals, char letter, bool scaled) {
    // Unscaled, the d digits follow "0."; scaled (1P), one digit comes before the point and d after.
    const int significant = scaled ? decimals + 1 : decimals;
    assert(decimals >= 0 && significant >= 1 && "Ew.0 exists only in the 1P form");
    if (width <= 0) return {};
    if (!std::isfinite(value)) non_finite();
    // Shortest form: the point, the decimals and a 4-character exponent.
    if (significant < 1 || decimals + 5 > width) return stars(width);

    // [-]d[.ddd] and the power of ten of d: the digits rounded from the exact binary value.
    assert(significant <= 17 && "a double carries no more digits");
    Scratch scratch(static_cast<std::size_t>(significant) + 1);
    const bool negative = std::signbit(value);
    std::uint64_t digits = 0;
    int exponent = 0;
    significant_digits(std::abs(value), significant, digits, exponent);
    char* text = scratch.begin();
    for (int i = significant; i >= 1; --i, digits /= 10) text[i] = static_cast<char>('0' + digits % 10);
    text[0] = text[1];
    text[1] = '.';
    const std::string_view mantissa(text, static_cast<std::size_t>(significant == 1 ? 1 : significant + 1));
    // 0.d1d2... is ten times smaller than d1.d2...; zero shows a zero exponent either way.
    if (!scaled && value != 0.0) ++exponent;

    // Two digits after the letter, else three digits and no letter: 0.1234+100.
    char exponent_text[5];
    const int magnitude = std::abs(exponent);
    const char sign = exponent < 0 ? '-' : '+';
    if (magnitude <= 99) {
        exponent_text[0] = letter;
        exponent_text[1] = sign;
        exponent_text[2] = static_cast<char>('0' + magnitude / 10);
        exponent_text[3] = static_cast<char>('0' + magnitude % 10);
    } else {
        exponent_text[0] = sign;
        exponent_text[1] = static_cast<char>('0' + magnitude / 100);
        exponent_text[2] = static_cast<char>('0' + magnitude / 10 % 10);
        exponent_text[3] = static_cast<char>('0' + magnitude % 10);
    }

    // Both forms take sign, one character, the point, d digits and the exponent.
    std::size_t length = negative + 2 + static_cast<std::size_t>(decimals) + 4;
    bool leading_zero = !scaled;
    if (std::cmp_greater(length, width) && leading_zero) {
        leading_zero = false;
        --length;
    }
    if (std::cmp_greater(length, width)) return stars(width);

    // Built in place: blanks, then the length characters counted above.
    std::string out(static_cast<std::size_t>(width), ' ');
    char* at = out.data() + (static_cast<std::size_t>(width) - length);
    const std::string_view after_point = mantissa.size() > 2 ? mantissa.substr(2) : std::string_view{};
    if (negative) *at++ = '-';
    if (scaled) {
        *at++ = mantissa.front();
        *at++ = '.';
    } else {
        if (leading_zero) *at++ = '0';
        *at++ = '.';
        *at++ = mantissa.front();
    }
    at = std::copy(after_point.begin(), after_point.end(), at);
    std::copy_n(exponent_text, 4, at);
    return out;
}

std::string field_a(std::string_view text, int width) {
    if (width <= 0) return {};
    std::string out(text.substr(0, static_cast<std::size_t>(width)));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

std::string field_x(int width) { return std::string(static_cast<std::size_t>(std::max(width, 0)), ' '); }

ReportLine& ReportLine::operator<<(std::string_view text) {
    const std::size_t room = static_cast<std::size_t>(capacity - cursor_);
    const std::size_t count = std::min(text.size(), room);
    std::copy_n(text.data(), count, buffer_.data() + cursor_);
    cursor_ += static_cast<int>(count);
    return *this;
}

ReportLine& ReportLine::at(int column) {
    assert(column >= 1 && column <= capacity + 1);
    cursor_ = std::clamp(column, 1, capacity + 1) - 1;
    return *this;
}

std::string ReportLine::text() const { return without_trailing_blanks(buffer_.data(), buffer_.size()); }

std::string_view ReportLine::printed() const {
    std::size_t count = printed_columns;
    while (count > 0 && buffer_[count - 1] == ' ') --count;
    return {buffer_.data(), count};
}

void ReportLine::clear() {
    buffer_.fill(' ');
    cursor_ = 0;
}

std::string field_right(std::string_view text, int width) {
    const auto pad = width > static_cast<int>(text.size()) ? static_cast<std::size_t>(width) - text.size() : 0;
    return std::string(pad, ' ') + std::string(text);
}

std::string heading_columns(std::string prefix, std::initializer_list<std::string_view> labels, int first_end,
                            int width) {
    int end = first_end;
    for (std::string_view label : labels) {
        prefix += field_right(label, end - static_cast<int>(prefix.size()));
        end += width;
    }
    return prefix;
}

void list_table_heading(Listing& listing, std::string_view title, std::string_view first, std::string_view second) {
    listing.list_line(title, 0, style_blue);
    listing.list_line("", 1, style_black);
    listing.list_line(first, 0, style_dark_blue);
    if (!second.empty()) listing.list_line(second, 0, style_dark_blue);
    listing.list_line("", 1, style_black);
}

}  // namespace klt

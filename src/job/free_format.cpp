// Items, repeat counts and value conversion of the list-directed reader.
#include "job/free_format.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace klt {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_separator(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first place from `pos` that is not blank. A card is padded with blanks to its full width,
// so long runs of spaces go eight at a time.
std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t spaces = 0x2020202020202020u;
    for (std::uint64_t word; pos + 8 <= text.size(); pos += 8) {
        std::memcpy(&word, text.data() + pos, 8);
        if (word != spaces) break;
    }
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

// Optionally signed run of digits, nothing else.
bool parse_integer(std::string_view text, std::int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !is_digit(text[0])) return false;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size()) return false;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > max + (negative ? 1 : 0)) return false;
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

template <class Int>
bool assign_integer(std::string_view text, Int& target) {
    std::int64_t value = 0;
    if (!parse_integer(text, value)) return false;
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) return false;
    target = static_cast<Int>(value);
    return true;
}

// Reals: [sign] digits [. digits] [exponent], at least one digit, where the exponent is E or D
// (either case) with an optionally signed integer, or a bare sign and an integer ("1.5-3").
// The text is rewritten for from_chars (no '+', 'e' exponent) and converted straight to the
// target type, so a float is rounded once from the decimal text.
template <class Real>
bool assign_real(std::string_view text, Real& target) {
    std::string plain;
    plain.reserve(text.size() + 1);
    std::size_t i = 0;
    const auto at = [&](char c) { return i < text.size() && text[i] == c; };
    const bool negative = at('-');
    if (at('+') || at('-')) ++i;
    if (negative) plain.push_back('-');

    int digits = 0, integer_digits = 0, leading_zeros = 0;
    bool point = false, significant = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            ++digits;
            if (!point) ++integer_digits;
            if (c != '0') significant = true;
            if (!significant) ++leading_zeros;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        plain.push_back(c);
    }
    if (digits == 0) return false;

    long exponent = 0;
    if (i < text.size()) {
        if (at('E') || at('e') || at('D') || at('d')) ++i;
        else if (!at('+') && !at('-')) return false;
        plain.push_back('e');
        const bool exponent_negative = at('-');
        if (at('+') || at('-')) ++i;
        if (exponent_negative) plain.push_back('-');
        if (i == text.size()) return false;
        for (; i < text.size(); ++i) {
            if (!is_digit(text[i])) return false;
            plain.push_back(text[i]);
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (exponent_negative) exponent = -exponent;
    }

    Real value{};
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec == std::errc::result_out_of_range && significant) {
        // Decimal exponent of the leading significant digit: below 0 means too small, not too big.
        if (integer_digits - leading_zeros - 1 + exponent >= 0) return false;
        value = negative ? -Real(0) : Real(0);
    } else if (ec != std::errc{} || end != plain.data() + plain.size()) {
        return false;
    }
    target = value;
    return true;
}

}  // namespace

void FreeFormat::skip_separator() {
    pos_ = skip_blanks(text_, pos_);
    if (pos_ < text_.size() && text_[pos_] == ',') pos_ = skip_blanks(text_, pos_ + 1);
}

bool FreeFormat::take_value(Item& item) {
    item.kind = ItemKind::value;
    const char first = text_[pos_];
    if (first == '\'' || first == '"') {
        std::size_t j = pos_ + 1;
        for (;; ++j) {
            if (j >= text_.size()) return false;  // no closing quote
            if (text_[j] != first) continue;
            if (j + 1 < text_.size() && text_[j + 1] == first) {
                ++j;  // a doubled quote stands for one
                continue;
            }
            break;
        }
        item.quote = first;
        item.text = text_.substr(pos_ + 1, j - pos_ - 1);
        pos_ = j + 1;
        if (pos_ < text_.size() && !is_separator(text_[pos_])) return false;
    } else {
        std::size_t j = pos_;
        while (j < text_.size() && !is_separator(text_[j])) ++j;
        item.quote = 0;
        item.text = text_.substr(pos_, j - pos_);
        pos_ = j;
    }
    skip_separator();
    return true;
}

FreeFormat::Item FreeFormat::next_item() {
    if (repeat_left_ > 0) {
        --repeat_left_;
        return repeated_;
    }
    if (ended_) return {};
    pos_ = skip_blanks(text_, pos_);
    if (pos_ >= text_.size() || text_[pos_] == '/') {
        ended_ = true;
        return {};
    }
    Item item;
    if (text_[pos_] == ',') {  // nothing between this comma and the previous one or the start
        pos_ = skip_blanks(text_, pos_ + 1);
        item.kind = ItemKind::null;
        return item;
    }

    std::size_t star = pos_;
    while (star < text_.size() && is_digit(text_[star])) ++star;
    if (star > pos_ && star < text_.size() && text_[star] == '*') {
        std::size_t count = 0;
        const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + star, count);
        if (ec != std::errc{} || count == 0) return Item{ItemKind::bad, {}, 0};
        pos_ = star + 1;
        if (pos_ >= text_.size() || is_separator(text_[pos_])) {
            item.kind = ItemKind::null;  // "r*": r null items
            skip_separator();
        } else if (!take_value(item)) {
            return Item{ItemKind::bad, {}, 0};
        }
        repeated_ = item;
        repeat_left_ = count - 1;
        return item;
    }
    if (!take_value(item)) return Item{ItemKind::bad, {}, 0};
    return item;
}

bool FreeFormat::assign(const Item& item, std::int32_t& target) {
    return item.quote == 0 && assign_integer(item.text, target);
}

bool FreeFormat::assign(const Item& item, std::int16_t& target) {
    return item.quote == 0 && assign_integer(item.text, target);
}

bool FreeFormat::assign(const Item& item, double& target) { return item.quote == 0 && assign_real(item.text, target); }

bool FreeFormat::assign(const Item& item, float& target) { return item.quote == 0 && assign_real(item.text, target); }

bool FreeFormat::assign(const Item& item, std::string& target) {
    if (item.quote == 0) {
        target.assign(item.text);
        return true;
    }
    target.clear();
    for (std::size_t i = 0; i < item.text.size(); ++i) {
        target.push_back(item.text[i]);
        if (item.text[i] == item.quote) ++i;  // skip the second of a doubled quote
    }
    return true;
}

}  // namespace klt

// Loading and decoding of the input file, and line navigation.
#include "platform/text_input.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/io_error.hpp"

namespace klt {
namespace {

// Length of the well-formed UTF-8 sequence at s[i] and its code point; 0 when ill-formed.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    // They, continuation bytes and anything above 0xF4 end in the 0 return.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    // Only the second byte has a narrowed range. E2 82 AC builds 2, then 130, then 8364 (U+20AC).
    // After a bad byte `code` is left half built, so read it only when the returned length is not
    // 0.
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return 0;
        code = (code << 6) | (b & 0x3F);
    }
    return length;
}

// Appends at most one byte per input character, which keeps columns countable and the output no
// longer than `raw`.
void append_decoded(std::string& out, std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    for (std::size_t i = 0; i < raw.size();) {
        // Plain ASCII goes over in runs.
        std::size_t run = i;
        while (run < raw.size() && static_cast<unsigned char>(raw[run]) < 0x80 && raw[run] != '\t') ++run;
        out.append(raw.data() + i, run - i);
        i = run;
        // The run may have consumed the rest of the line, and `raw[i]` below would then be out of
        // range.
        if (i == raw.size()) break;
        const char c = raw[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(' ');  // a tab
            ++i;
            continue;
        }
        char32_t code = 0;
        if (const std::size_t length = utf8_sequence(raw, i, code)) {
            out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
            i += length;
        } else {
            out.push_back(c);  // a Latin-1 / Windows-1252 byte
            ++i;
        }
    }
}

}  // namespace

// `starts_` gets a leading 0 and one end offset per line, so "A\n\nB\n" gives {0, 1, 1, 2}: three
// lines, the second empty. A final newline adds no extra line, and empty text gives none.
TextInput TextInput::from_text(std::string_view text) {
    // A byte-order mark would otherwise become a '?' in front of the first keyword.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    TextInput input;
    input.text_.reserve(text.size());
    input.starts_.push_back(0);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        append_decoded(input.text_, text.substr(0, end));
        input.starts_.push_back(input.text_.size());
        // Without the npos test `end + 1` would wrap to 0 on an unterminated last line and the
        // loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return input;
}

TextInput TextInput::open(const std::filesystem::path& path) {
    const std::string name = path.string();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), &std::fclose);
    if (!file) throw IoError(name, input_unit, "open", std::strerror(errno));
    std::string bytes;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
    // `fread` returns 0 both at the end of the file and on failure; only `ferror` tells them
    // apart.
    if (std::ferror(file.get())) throw IoError(name, input_unit, "read", std::strerror(errno));
    return from_text(bytes);
}

bool TextInput::next_line(std::string& line) {
    if (at_end()) return false;
    line.assign(this->line(next_++));
    return true;
}

void TextInput::seek(std::size_t index) noexcept { next_ = index < line_count() ? index : line_count(); }

// Makes the line just read the next one again, also after the last line, where `next_` equals the
// line count.
void TextInput::backspace() noexcept {
    if (next_ > 0) --next_;
}

// The view points into `text_`, so it must not outlive this object. The index is checked only in
// builds with assertions.
std::string_view TextInput::line(std::size_t index) const {
    assert(index < line_count());
    return std::string_view(text_).substr(starts_[index], starts_[index + 1] - starts_[index]);
}

std::string latin1_to_utf8(std::string_view text) {
    // Report lines are nearly always plain ASCII, which is the same text in UTF-8.
    const auto high = std::ranges::find_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high == text.end()) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Two bytes suffice for 0x80 to 0xFF: 0xE8 becomes 0xC3 (0xC0 | 3) and 0xA8 (0x80 |
            // 0x28).
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace klt

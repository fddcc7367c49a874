// The input card reader: the job's input file read one 127-column card at a time.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "job/free_format.hpp"
#include "job/solver_error.hpp"
#include "platform/text_input.hpp"

namespace klt {

enum CardError : int { unreadable_card = 6 };  // end of input, overlong card, or a bad value

// One free-format list over a card. Each Card is one read statement: its reads continue the
// same list; a fresh card() starts again at column 1.
class Card {
public:
    explicit Card(std::string_view text) noexcept : format_(text) {}

    // A value that does not convert ends the program with error 6.
    template <class... T>
    void read(T&&... targets) {
        if (format_.read(std::forward<T>(targets)...) != ReadStatus::ok) report_solver_error(unreadable_card);
    }
    // For callers that handle a bad value themselves.
    template <class... T>
    ReadStatus try_read(T&&... targets) {
        return format_.read(std::forward<T>(targets)...);
    }

private:
    FreeFormat format_;
};

class CardReader {
public:
    static constexpr std::size_t card_width = 127;   // blank, 125 line columns, "/"
    static constexpr std::size_t kept_columns = 125;

    CardReader() : CardReader(TextInput{}) {}
    explicit CardReader(TextInput input);

    // Next line into the card buffer. Error 6 at the end of the input, and for a line with
    // text beyond column 125 but no "/" before it, whose values would otherwise be lost.
    void read_input_card();

    Card card() const noexcept { return Card(buffer()); }
    Card next() {
        read_input_card();
        return card();
    }

    // The 127 columns of the buffer: column 1 blank, line columns 1..125 in 2..126, "/" in 127.
    std::string_view buffer() const noexcept { return {buffer_.data(), buffer_.size()}; }
    // Columns first..last (1-based, inclusive, within 1..125) of the line, blank-padded.
    std::string_view line_columns(std::size_t first, std::size_t last) const noexcept;
    // The last line read, whole and uncut.
    const std::string& line() const noexcept { return line_; }

    TextInput& input() noexcept { return input_; }
    std::size_t line_index() const noexcept { return input_.line_index(); }
    void seek(std::size_t index) noexcept { input_.seek(index); }
    void backspace() noexcept { input_.backspace(); }

private:
    TextInput input_;
    std::string line_;
    std::array<char, card_width> buffer_;
};

}  // namespace klt

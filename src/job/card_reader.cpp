// Filling the 127-column card buffer from the next input line.
#include "job/card_reader.hpp"

#include <algorithm>
#include <cassert>

namespace klt {

// The buffer has no initialiser of its own, so it is filled here; card() then finds blanks and a
// closing "/" even before the first line is read.
CardReader::CardReader(TextInput input) : input_(std::move(input)) {
    buffer_.fill(' ');
    buffer_.back() = '/';
}

void CardReader::read_input_card() {
    if (!input_.next_line(line_)) report_solver_error(unreadable_card);
    const std::string_view line = line_;
    const std::string_view kept = line.substr(0, kept_columns);
    if (line.size() > kept_columns && kept.find('/') == std::string_view::npos &&
        line.find_first_not_of(' ', kept_columns) != std::string_view::npos)
        report_solver_error(unreadable_card);
    buffer_.fill(' ');
    // Line column c lands at index c, so a full 125-column line ends at index 125 and leaves index
    // 126 for "/".
    std::copy(kept.begin(), kept.end(), buffer_.begin() + 1);
    buffer_.back() = '/';
}

// The leading blank makes a 1-based column its own buffer index; first == last + 1 gives an empty
// view.
std::string_view CardReader::line_columns(std::size_t first, std::size_t last) const noexcept {
    assert(first >= 1 && first <= last + 1 && last <= kept_columns);
    return buffer().substr(first, last + 1 - first);
}

}  // namespace klt

// The window side without a window: boxes on standard error, screen lines on standard output.
#include "platform/headless_ui.hpp"

#include "platform/text_input.hpp"

#include <iostream>
#include <string>
#include <unistd.h>

namespace klt {

// Collects the pieces of one screen line in a buffer and prints it when drawing moves to another
// line, so the pieces may arrive in any column order. Boxes, notices and pauses first push out the
// held line, which keeps output and messages in sequence. Questions are answered at once from the
// button set; only a pause may read input.
HeadlessUi::HeadlessUi(std::ostream& out, std::ostream& err, std::istream& in, bool terminal_input)
    : out_(out), err_(err), in_(in), terminal_input_(terminal_input) {}

HeadlessUi::~HeadlessUi() { flush_line(); }

HeadlessUi HeadlessUi::standard() { return HeadlessUi(std::cout, std::cerr, std::cin, ::isatty(0) == 1); }

BoxAnswer HeadlessUi::message_box(std::string_view caption, std::string_view text, BoxIcon, BoxButtons buttons) {
    flush_line();
    out_.flush();
    std::string body(text);
    while (!body.empty() && body.front() == '\n') body.erase(body.begin());
    err_ << caption << ": ";
    for (char& c : body)
        if (c == '\n') c = ' ';
    err_ << latin1_to_utf8(body);
    err_ << '\n';
    err_.flush();
    // Nobody can answer: a Yes/No box takes its preselected answer.
    if (buttons == BoxButtons::yes_no) return BoxAnswer::no;
    if (buttons == BoxButtons::yes_no_default_yes) return BoxAnswer::yes;
    return BoxAnswer::ok;
}

void HeadlessUi::notice(std::string_view text) {
    flush_line();
    out_.flush();
    err_ << latin1_to_utf8(text) << '\n';
    err_.flush();
}

ScreenSize HeadlessUi::set_up_window(SharedWords& words) {
    words.frame_gate = -1;
    words.child_gate = -1;
    return ScreenSize{};
}

void HeadlessUi::clear_screen() {
    flush_line();
    last_row_ = 0;
}

void HeadlessUi::erase_screen_line(int line) {
    // Only the held line can still be erased; it stays pending, so unless redrawn it prints as a
    // blank line.
    if (line == pending_row_) pending_.clear();
}

void HeadlessUi::draw_screen_text(int line, int column, std::string_view text, bool) {
    if (line != pending_row_) {
        flush_line();
        for (int row = last_row_ + 1; row < line; ++row) out_ << '\n';  // skipped and blank lines
        pending_row_ = line;
    }
    // Columns count from 1. With "AB" held, "XY" at column 5 gives offset 4: the buffer is padded
    // to six characters and becomes "AB  XY".
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (pending_.size() < at + text.size()) pending_.resize(at + text.size(), ' ');
    pending_.replace(at, text.size(), text);
}

void HeadlessUi::screen_paused(SharedWords& words) {
    flush_line();
    out_.flush();
    if (terminal_input_) {
        std::string answer;
        std::getline(in_, answer);
    }
    // Cleared whether or not a line was read, so end of input also ends the pause.
    words.listing_paused = 0;
}

void HeadlessUi::flush_line() {
    if (pending_row_ == 0) return;
    // Converted only here, because columns are counted in single-byte characters and UTF-8 would
    // shift them.
    out_ << latin1_to_utf8(pending_) << '\n';
    pending_.clear();
    last_row_ = pending_row_;
    pending_row_ = 0;
}

}  // namespace klt

// The window side without a window: boxes on standard error, screen lines on standard output.
#pragma once
#include "platform/ui.hpp"

#include <iosfwd>
#include <string>

namespace klt {

class HeadlessUi final : public Ui {
public:
    // `terminal_input`: a screen-page pause waits for a line on `in`; otherwise it goes on at once.
    HeadlessUi(std::ostream& out, std::ostream& err, std::istream& in, bool terminal_input);
    ~HeadlessUi() override;

    // Standard output, error and input; a pause waits only when standard input is a terminal.
    static HeadlessUi standard();

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void notice(std::string_view text) override;
    void set_status_text(std::string_view) override {}
    void set_frame_title(std::string_view) override {}
    void set_menu_state(MenuItem, MenuState) override {}
    bool interactive() const override { return false; }
    void subclass_windows(SharedWords&) override {}
    ScreenSize set_up_window(SharedWords& words) override;

    void clear_screen() override;
    void set_screen_style(int, bool) override {}
    void erase_screen_line(int line) override;
    void draw_screen_text(int line, int column, std::string_view text, bool graphic) override;
    void screen_paused(SharedWords& words) override;

private:
    void flush_line();

    std::ostream& out_;
    std::ostream& err_;
    std::istream& in_;
    bool terminal_input_;
    int last_row_ = 0;     // screen line last printed on this page
    int pending_row_ = 0;  // screen line held in pending_, 0 when none
    std::string pending_;  // a line is printed once the listing moves off it
};

}  // namespace klt

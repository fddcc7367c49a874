// A window side that does nothing and answers every box with OK: tests override what they watch.
#pragma once
#include "platform/ui.hpp"

namespace klt::test {

class QuietUi : public Ui {
public:
    BoxAnswer message_box(std::string_view, std::string_view, BoxIcon, BoxButtons) override { return BoxAnswer::ok; }
    void notice(std::string_view) override {}
    void set_status_text(std::string_view) override {}
    void set_frame_title(std::string_view) override {}
    void set_menu_state(MenuItem, MenuState) override {}
    bool interactive() const override { return false; }
    void subclass_windows(SharedWords&) override {}
    ScreenSize set_up_window(SharedWords&) override { return {}; }
    void clear_screen() override {}
    void set_screen_style(int, bool) override {}
    void erase_screen_line(int) override {}
    void draw_screen_text(int, int, std::string_view, bool) override {}
    void screen_paused(SharedWords&) override {}
};

}  // namespace klt::test

// The window side for the program thread: every call is carried over to the window thread.
#pragma once
#include "job/program.hpp"
#include "platform/ui.hpp"

#include <filesystem>

namespace klt {

class MainWindow;

// Calls come from the program thread. Those that need an answer (boxes, dialogs, the window
// set-up) hold it until the window thread has one; the rest are queued and return at once.
// The window thread never waits for the program thread.
class QtUi final : public Ui {
public:
    explicit QtUi(MainWindow& window);

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void notice(std::string_view text) override;
    void set_status_text(std::string_view text) override;
    void set_frame_title(std::string_view text) override;
    void set_menu_state(MenuItem item, MenuState state) override;

    bool interactive() const override { return true; }
    void subclass_windows(SharedWords& words) override;
    void set_base_folder(const std::filesystem::path& folder) override { base_folder_ = folder; }
    ScreenSize set_up_window(SharedWords& words) override;

    void clear_screen() override;
    void set_screen_style(int style, bool graphic) override;
    void erase_screen_line(int line) override;
    void draw_screen_text(int line, int column, std::string_view text, bool graphic) override;
    void screen_paused(SharedWords&) override {}  // "&Continua" clears the flag

    // The job dialog and the delete-files dialog, shown on the window thread for the program
    // thread, which waits until they end.
    Dialogs dialogs();

private:
    MainWindow& window_;
    std::filesystem::path base_folder_;
};

}  // namespace klt

// The window side as the program thread sees it: boxes, status text, menus and the screen listing.
#pragma once
#include "platform/shared_words.hpp"

#include <filesystem>
#include <string_view>

namespace klt {

enum class BoxIcon { error, warning, information, question };
enum class BoxButtons { ok, yes_no, yes_no_default_yes };  // yes_no preselects No, the other Yes
enum class BoxAnswer { ok, yes, no };

enum class MenuItem { open, run, stop, delete_files, exit, screen_output, pause, continue_listing };
enum class MenuState { enabled, grayed, checked, unchecked };

// Text grid of the child window in which the listing scrolls.
struct ScreenSize {
    int text_rows = 25;
    int text_columns = 128;
};

// Implemented headless here and by the Qt window elsewhere. Every call comes from the program
// thread; an implementation that owns a window forwards to its own thread. Screen lines and
// columns are 1-based text cells; styles are 1..6 (red, green, black, dark blue, blue, dark green).
class Ui {
public:
    virtual ~Ui() = default;

    // Blocks until answered; a Yes/No box answers yes or no, an ok box answers ok.
    virtual BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                  BoxButtons buttons) = 0;
    // A line for the user outside the listing, when no report carries it.
    virtual void notice(std::string_view text) = 0;
    virtual void set_status_text(std::string_view text) = 0;
    virtual void set_frame_title(std::string_view text) = 0;
    virtual void set_menu_state(MenuItem item, MenuState state) = 0;

    // True when a user can start jobs from menus; a headless run only serves the command line.
    virtual bool interactive() const = 0;
    // Replaces the window procedures so that the frame ignores commands until set-up is done.
    virtual void subclass_windows(SharedWords& words) = 0;
    // The base folder found by start-up, which holds the logo; told before the window set-up.
    virtual void set_base_folder(const std::filesystem::path&) {}
    // Configures the window from run options 6 and 7 and opens the window command gates.
    virtual ScreenSize set_up_window(SharedWords& words) = 0;

    // Screen listing primitives.
    virtual void clear_screen() = 0;
    virtual void set_screen_style(int style, bool graphic) = 0;
    virtual void erase_screen_line(int line) = 0;
    virtual void draw_screen_text(int line, int column, std::string_view text, bool graphic) = 0;
    // The listing has set the paused flag at a screen page end and waits until it is 0 again;
    // the window clears it from its "Continua" command, a headless run may clear it at once.
    virtual void screen_paused(SharedWords& words) = 0;
};

}  // namespace klt

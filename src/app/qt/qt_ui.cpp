// The window side for the program thread: every call is carried over to the window thread.
#include "app/qt/qt_ui.hpp"

#include "app/qt/delete_dialog.hpp"
#include "app/qt/job_dialog.hpp"
#include "app/qt/listing_view.hpp"
#include "app/qt/main_window.hpp"
#include "app/qt/text.hpp"
#include "platform/shared_words.hpp"

#include <QMetaObject>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace klt {

namespace {

// Carries each call the program thread makes over to the window thread as a closure queued on the
// MainWindow. Calls that only change what is shown go through `post` and return at once. Window
// set-up goes through `call`, which blocks until the closure has run, while boxes and dialogs are
// posted and then waited for through a promise. Queued closures own copies of their text and
// numbers; references to the caller's locals are used only where the caller waits.
constexpr auto logo_time = std::chrono::milliseconds(2000);

template <class F>
void post(MainWindow& window, F&& f) {
    QMetaObject::invokeMethod(&window, std::forward<F>(f), Qt::QueuedConnection);
}

// Runs `f` on the window thread and returns when it has returned.
template <class F>
void call(MainWindow& window, F&& f) {
    // Must not be used from the window thread itself: a blocking queued call to the caller's own
    // thread deadlocks.
    QMetaObject::invokeMethod(&window, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// Shows a dialog made by `make` on the window thread and waits until it has ended.
template <class Make>
void run_dialog(MainWindow& window, Make make) {
    // Shared because the closure and the signal handler hold it beyond this frame's control;
    // std::promise cannot be copied, so the pointer is what they copy.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    post(window, [&window, make, done] {
        QDialog* dialog = make(window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::ApplicationModal);
        // Connected before show(), so the end of the dialog cannot be missed. The promise accepts
        // one value; setting it twice would throw.
        QObject::connect(dialog, &QDialog::finished, &window, [done] { done->set_value(); });
        dialog->show();
    });
    ended.wait();
}

}  // namespace

QtUi::QtUi(MainWindow& window) : window_(window) {}

BoxAnswer QtUi::message_box(std::string_view caption, std::string_view text, BoxIcon icon, BoxButtons buttons) {
    auto answered = std::make_shared<std::promise<BoxAnswer>>();
    std::future<BoxAnswer> answer = answered->get_future();
    // The views are turned into QStrings here, on the calling thread, because the characters
    // behind them need not outlive the call.
    post(window_, [this, caption = program_text(caption), text = program_text(text), icon, buttons, answered] {
        window_.show_box(caption, text, icon, buttons, [answered](BoxAnswer a) { answered->set_value(a); });
    });
    // Waits for the user's choice, not for the box to appear; the window thread keeps handling
    // events meanwhile.
    return answer.get();
}

void QtUi::notice(std::string_view text) { message_box("Keltrano", text, BoxIcon::information, BoxButtons::ok); }

void QtUi::set_status_text(std::string_view text) {
    post(window_, [this, text = program_text(text)] { window_.set_status_text(text); });
}

void QtUi::set_frame_title(std::string_view text) {
    post(window_, [this, text = program_text(text)] { window_.set_frame_title(text); });
}

void QtUi::set_menu_state(MenuItem item, MenuState state) {
    post(window_, [this, item, state] { window_.set_menu_state(item, state); });
}

void QtUi::subclass_windows(SharedWords&) {
    call(window_, [this] { window_.subclass_windows(); });
}

ScreenSize QtUi::set_up_window(SharedWords& words) {
    ScreenSize size;
    // Option 6 at -1 selects the hidden set-up, which shows no logo and skips finish_set_up.
    if (words.run_option(6) == -1) {
        call(window_, [this, &size] { size = window_.hidden_set_up(); });
    } else {
        bool logo = false;
        call(window_, [this, &size, &logo] {
            size = window_.visible_set_up();
            logo = window_.show_logo(base_folder_);
        });
        if (logo) std::this_thread::sleep_for(logo_time);  // the program thread waits, not the window
        const int frame_size = words.run_option(7);
        // A second blocking call, so the logo stays up during the sleep and colours, font and
        // frame size are settled before the gates are set.
        call(window_, [this, logo, frame_size] { window_.finish_set_up(logo, frame_size); });
    }
    // Both gates are set on either path, and only after the blocking set-up calls have returned.
    words.frame_gate = -1;
    words.child_gate = -1;
    return size;
}

void QtUi::clear_screen() {
    post(window_, [this] { window_.listing().clear(); });
}

void QtUi::set_screen_style(int style, bool) {
    post(window_, [this, style] { window_.listing().set_style(style); });
}

void QtUi::erase_screen_line(int line) {
    post(window_, [this, line] { window_.listing().erase_line(line); });
}

void QtUi::draw_screen_text(int line, int column, std::string_view text, bool graphic) {
    post(window_, [this, line, column, text = program_text(text), graphic] {
        window_.listing().draw_text(line, column, text, graphic);
    });
}

Dialogs QtUi::dialogs() {
    Dialogs dialogs;
    dialogs.run_parameters = [this](Job& job) {
        // Capturing `job` by reference holds because run_dialog does not return before the dialog
        // has finished.
        run_dialog(window_, [&job](MainWindow& window) { return new RunParametersDialog(job, window); });
    };
    dialogs.delete_files = [this](Job& job) {
        run_dialog(window_, [&job](MainWindow& window) { return new DeleteFilesDialog(job, &window); });
    };
    return dialogs;
}

}  // namespace klt

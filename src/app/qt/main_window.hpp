// The frame: menu bar, status bar and the MDI area with the listing window; the menu callbacks.
#pragma once
#include "platform/ui.hpp"

#include <QMainWindow>
#include <QString>

#include <filesystem>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QScrollArea;

namespace klt {

class ListingView;

inline constexpr const char* initial_frame_title = "KLT32";
inline constexpr const char* listing_window_title = "Keltrano32 per Windows";
inline constexpr const char* close_caption = "CHIUSURA APPLICAZIONE KELTRANO";
inline constexpr const char* close_text = "\nSi Desidera Veramente Chiudere l'Applicazione?";

// Lives on the window thread. The program thread reaches it only through queued calls; the
// callbacks only set shared words, change item states and show boxes and small dialogs.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(SharedWords& words, QWidget* parent = nullptr);
    ~MainWindow() override;

    QAction* action(MenuItem item) const;
    void set_menu_state(MenuItem item, MenuState state);
    void set_frame_title(const QString& title);
    QString frame_title() const { return title_; }
    void set_status_text(const QString& text);
    QString status_text() const;

    ListingView& listing() const { return *listing_; }
    QMdiSubWindow* listing_window() const { return child_; }
    SharedWords& words() const { return words_; }

    // How the program ends from the window ("E&sci", a confirmed close): flush and leave.
    void set_end_program(std::function<void(int status)> end) { end_program_ = std::move(end); }

    // A box that does not hold the window thread: `answered` runs when the user has chosen.
    void show_box(const QString& caption, const QString& text, BoxIcon icon, BoxButtons buttons,
                  std::function<void(BoxAnswer)> answered);

    // Window set-up, in the order the program thread asks for it.
    void subclass_windows();
    ScreenSize hidden_set_up();
    ScreenSize visible_set_up();                              // frame placed, child configured
    bool show_logo(const std::filesystem::path& base_folder);  // true when a logo is up
    void finish_set_up(bool logo_shown, int frame_size);       // colours, font, frame size

public slots:
    void open_job_request();
    void run_job_request();
    void stop_request();
    void delete_files_request();
    void exit_request();
    void toggle_screen_output();
    void pause_listing();
    void continue_listing();
    void show_about_box();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_menus();
    void fit_frame_to(QSize content);
    void fill_window_list();

    SharedWords& words_;
    std::function<void(int)> end_program_;
    QString title_;
    QMdiArea* mdi_ = nullptr;
    QMdiSubWindow* child_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ListingView* listing_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* window_menu_ = nullptr;
    QAction* items_[8] = {};
    QAction* status_bar_item_ = nullptr;
    QAction* fit_item_ = nullptr;
    QAction* full_screen_item_ = nullptr;
    bool closing_ = false;
};

}  // namespace klt

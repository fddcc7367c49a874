// The frame: menu bar, status bar and the MDI area with the listing window; the menu callbacks.
#include "app/qt/main_window.hpp"

#include "app/qt/listing_view.hpp"
#include "app/qt/text.hpp"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

#include <system_error>

namespace klt {

namespace {

// Builds the frame around a single listing view and turns menu choices into values in the shared
// words. The callbacks do not carry out jobs themselves: they leave a request code, a pause flag
// or a run option there, and gray or enable menu items to match. Set-up is either hidden or
// visible, and finish_set_up removes a logo and settles the frame's final state. Questions go
// through show_box, which returns at once and hands the answer to a callback, and a confirmed exit
// goes through end_program_.
constexpr int frame_width = 456;
constexpr int frame_height = 276;
constexpr int visible_rows = 25;
constexpr int visible_columns = 96;
constexpr QSize visible_cell{11, 26};
constexpr ScreenSize hidden_screen{25, 128};

const char* const pause_button_continue = "&Continua Listato";
const char* const pause_button_pause = "Pausa &Listato";

int index_of(MenuItem item) { return static_cast<int>(item); }

QMessageBox::Icon qt_icon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::error: return QMessageBox::Critical;
    case BoxIcon::warning: return QMessageBox::Warning;
    case BoxIcon::question: return QMessageBox::Question;
    case BoxIcon::information: break;
    }
    return QMessageBox::Information;
}

// The logo's name in the base folder, whatever the case of the real file's name.
std::filesystem::path find_logo(const std::filesystem::path& base_folder) {
    // With an error code, a missing or unreadable folder gives an end iterator instead of an
    // exception, so the loop is skipped and an empty path comes back.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base_folder, ec))
        if (QString::fromStdString(entry.path().filename().string()).compare(QStringLiteral("KLTLOGO.BMP"),
                                                                              Qt::CaseInsensitive) == 0)
            return entry.path();
    return {};
}

}  // namespace

// end_program_ starts as a function that does nothing, because calling an empty std::function
// would throw.
MainWindow::MainWindow(SharedWords& words, QWidget* parent)
    : QMainWindow(parent), words_(words), end_program_([](int) {}) {
    setObjectName(QStringLiteral("frame"));
    // Out of sight until the window set-up; nothing asked for yet.
    setGeometry(-100, -100, 0, 0);
    words_.listing_paused = 0;
    words_.main_loop_state = 0;

    mdi_ = new QMdiArea(this);
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);
    listing_ = new ListingView;
    listing_->setObjectName(QStringLiteral("listing"));
    scroll_ = new QScrollArea;
    // The scroll area takes ownership of the listing, and the MDI area in turn owns the subwindow
    // that holds the scroll area; the raw members only refer to them.
    scroll_->setWidget(listing_);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Base);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    // CustomizeWindowHint drops the default title bar buttons, so only those named here appear and
    // there is no close button. Other ways of closing the child are caught by the event filter
    // installed below.
    child_ = mdi_->addSubWindow(scroll_, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowMinMaxButtonsHint);
    child_->setWindowTitle(QString::fromUtf8(listing_window_title));
    child_->installEventFilter(this);

    status_ = new QLabel;
    statusBar()->addWidget(status_, 1);
    // Hidden to match the status bar item, which starts unchecked; from then on the two change
    // together.
    statusBar()->hide();
    // Has to follow the creation of the MDI area, the listing and the scroll area, because the
    // menu connections use them.
    build_menus();
    title_ = QString::fromUtf8(initial_frame_title);
    setWindowTitle(title_);
}

MainWindow::~MainWindow() = default;

void MainWindow::build_menus() {
    // Creates one menu entry, connects it and records it in items_, where set_menu_state later
    // finds it. An item never recorded there has no action to change.
    auto add = [this](QMenu* menu, const char* text, const char* name, auto slot, MenuItem item, bool enabled) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
        items_[index_of(item)] = a;
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, "&Apri", "apri", &MainWindow::open_job_request, MenuItem::open, false);
    add(file, "&Esegui", "esegui", &MainWindow::run_job_request, MenuItem::run, false);
    add(file, "&Chiudi", "chiudi", &MainWindow::stop_request, MenuItem::stop, false);
    file->addSeparator();
    add(file, "E&limina", "elimina", &MainWindow::delete_files_request, MenuItem::delete_files, false);
    file->addSeparator();
    add(file, "E&sci", "esci", &MainWindow::exit_request, MenuItem::exit, true);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    add(view, "&Output su Video", "output_su_video", &MainWindow::toggle_screen_output, MenuItem::screen_output, true)
        ->setCheckable(true);
    view->addSeparator();
    fit_item_ = view->addAction(QStringLiteral("&Max Ampiezza"));
    fit_item_->setObjectName(QStringLiteral("max_ampiezza"));
    fit_item_->setCheckable(true);
    // Both calls are needed to fit the page: the listing gives up its fixed size, and the scroll
    // area starts resizing it to the viewport. Switching off restores the fixed page and lets it
    // scroll again.
    connect(fit_item_, &QAction::toggled, this, [this](bool on) {
        listing_->set_fit_to_window(on);
        scroll_->setWidgetResizable(on);
    });
    full_screen_item_ = view->addAction(QStringLiteral("&Tutto Schermo"));
    full_screen_item_->setObjectName(QStringLiteral("tutto_schermo"));
    connect(full_screen_item_, &QAction::triggered, this, [this] {
        // Leaving full screen ends in a maximized frame, not in the size it had before.
        if (isFullScreen()) showMaximized();
        else showFullScreen();
    });

    window_menu_ = menuBar()->addMenu(QStringLiteral("Fi&nestra"));
    connect(window_menu_->addAction(QStringLiteral("&Sovrapponi")), &QAction::triggered, mdi_,
            &QMdiArea::cascadeSubWindows);
    connect(window_menu_->addAction(QStringLiteral("&Affianca")), &QAction::triggered, mdi_,
            &QMdiArea::tileSubWindows);
    window_menu_->addSeparator();
    status_bar_item_ = window_menu_->addAction(QStringLiteral("&Barra di Stato"));
    status_bar_item_->setObjectName(QStringLiteral("barra_di_stato"));
    status_bar_item_->setCheckable(true);
    connect(status_bar_item_, &QAction::toggled, statusBar(), &QStatusBar::setVisible);
    window_menu_->addSeparator();
    // The window entries are rebuilt each time the menu opens, so titles and the active mark are
    // current.
    connect(window_menu_, &QMenu::aboutToShow, this, &MainWindow::fill_window_list);

    // Top-level entries without items act at once.
    QAction* pause = menuBar()->addAction(QStringLiteral("&Pausa"));
    pause->setObjectName(QStringLiteral("pausa"));
    connect(pause, &QAction::triggered, this, &MainWindow::pause_listing);
    items_[index_of(MenuItem::pause)] = pause;
    QAction* resume = menuBar()->addAction(QStringLiteral("&Continua"));
    resume->setObjectName(QStringLiteral("continua"));
    resume->setEnabled(false);
    connect(resume, &QAction::triggered, this, &MainWindow::continue_listing);
    items_[index_of(MenuItem::continue_listing)] = resume;

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    QAction* about = help->addAction(QStringLiteral("&Informazioni su.."));
    about->setObjectName(QStringLiteral("informazioni"));
    connect(about, &QAction::triggered, this, &MainWindow::show_about_box);
}

void MainWindow::fill_window_list() {
    // This is a copy of the list, so removing actions from the menu does not disturb the loop.
    const auto actions = window_menu_->actions();
    // The + 2 steps over the status bar item and the separator after it. The menu is built with
    // that item at index 3 and the separator at 4, so window entries start at 5.
    for (qsizetype i = actions.indexOf(status_bar_item_) + 2; i < actions.size(); ++i) {
        window_menu_->removeAction(actions[i]);
        // Removing an action from a menu does not destroy it; deleteLater frees it once control is
        // back in the event loop.
        actions[i]->deleteLater();
    }
    int number = 0;
    for (QMdiSubWindow* window : mdi_->subWindowList()) {
        // The & before the number makes it the entry's shortcut key; numbering starts at 1.
        QAction* a = window_menu_->addAction(QStringLiteral("&%1 %2").arg(++number).arg(window->windowTitle()));
        a->setCheckable(true);
        a->setChecked(window == mdi_->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, window] { mdi_->setActiveSubWindow(window); });
    }
}

QAction* MainWindow::action(MenuItem item) const { return items_[index_of(item)]; }

void MainWindow::set_menu_state(MenuItem item, MenuState state) {
    QAction* a = action(item);
    switch (state) {
    case MenuState::enabled: a->setEnabled(true); break;
    case MenuState::grayed: a->setEnabled(false); break;
    case MenuState::checked:
        // An action that is not checkable ignores setChecked(true), so it is made checkable first.
        // Setting the mark from code does not emit triggered, so the item's callback does not run
        // again.
        a->setCheckable(true);
        a->setChecked(true);
        break;
    case MenuState::unchecked: a->setChecked(false); break;
    }
}

void MainWindow::set_frame_title(const QString& title) {
    title_ = title;
    setWindowTitle(title);
}

void MainWindow::set_status_text(const QString& text) { status_->setText(text); }

QString MainWindow::status_text() const { return status_->text(); }

// Opens the box without waiting for it: code after the call runs before the user has answered, so
// whatever depends on the answer belongs in `answered`.
void MainWindow::show_box(const QString& caption, const QString& text, BoxIcon icon, BoxButtons buttons,
                          std::function<void(BoxAnswer)> answered) {
    const bool yes_no = buttons != BoxButtons::ok;
    auto* box = new QMessageBox(qt_icon(icon), caption, text,
                                yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("message_box"));
    // The box frees itself when closed, so no caller keeps a pointer to it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (yes_no) {
        // Only the labels are changed; the answer is found by comparing button pointers, so the
        // wording can vary freely.
        box->button(QMessageBox::Yes)->setText(QString::fromUtf8("&Sì"));
        box->button(QMessageBox::No)->setText(QStringLiteral("&No"));
        // Plain yes_no makes No the default, so pressing Enter at once does not confirm.
        box->setDefaultButton(buttons == BoxButtons::yes_no_default_yes ? QMessageBox::Yes : QMessageBox::No);
    }
    box->setWindowModality(Qt::ApplicationModal);
    // Escape and the title bar's close answer No (or OK).
    connect(box, &QMessageBox::finished, this, [box, yes_no, answered = std::move(answered)](int) {
        const QAbstractButton* clicked = box->clickedButton();
        BoxAnswer answer = yes_no ? BoxAnswer::no : BoxAnswer::ok;
        if (yes_no && clicked == box->button(QMessageBox::Yes)) answer = BoxAnswer::yes;
        answered(answer);
    });
    box->show();
}

void MainWindow::subclass_windows() {
    hide();
    set_frame_title(QString::fromUtf8(initial_frame_title));
}

// Gives the listing a grid even though the frame stays hidden, so drawing into it still works. The
// page of 1024 by 768 with 25 rows and 128 columns makes cells of 8 by 30 pixels.
ScreenSize MainWindow::hidden_set_up() {
    hide();
    listing_->configure(hidden_screen.text_rows, hidden_screen.text_columns, QSize(1024, 768));
    return hidden_screen;
}

ScreenSize MainWindow::visible_set_up() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centres the frame: on a screen of 1920 by 1080 its corner lands at (1920 - 456) / 2 = 732
    // and (1080 - 276) / 2 = 402.
    setGeometry((screen.width() - frame_width) / 2, (screen.height() - frame_height) / 2, frame_width, frame_height);
    child_->setWindowTitle(QString::fromUtf8(listing_window_title));
    // 96 columns of 11 and 25 rows of 26 pixels make a page of 1056 by 650.
    listing_->configure(visible_rows, visible_columns,
                        QSize(visible_columns * visible_cell.width(), visible_rows * visible_cell.height()));
    child_->showMaximized();
    // This flips the item instead of setting it: the first call shows the status bar, because the
    // item starts unchecked, and a second would hide it again.
    status_bar_item_->toggle();
    return ScreenSize{visible_rows, visible_columns};
}

// Returns false without touching the frame when there is no logo file or it cannot be decoded; the
// result is what finish_set_up expects as logo_shown.
bool MainWindow::show_logo(const std::filesystem::path& base_folder) {
    const std::filesystem::path path = find_logo(base_folder);
    if (path.empty()) return false;
    const QImage logo(QString::fromStdString(path.string()));
    if (logo.isNull()) return false;
    // Shown before fitting, because fit_frame_to relies on the viewport's laid-out size.
    show();
    fit_frame_to(logo.size());
    listing_->show_bitmap(logo);
    return true;
}

void MainWindow::fit_frame_to(QSize content) {
    const QSize viewport = scroll_->viewport()->size();
    if (viewport.isEmpty()) return;
    // Menu bar, borders and title take the same room before and after, so the frame changes by
    // just what the viewport lacks. A viewport of 400 by 180 and content of 1056 by 650 add 656 by
    // 470; smaller content shrinks the frame.
    resize(size() + (content - viewport));
}

void MainWindow::finish_set_up(bool logo_shown, int frame_size) {
    // The frame was sized to the logo, so it is brought back to the size of the text page.
    if (logo_shown) fit_frame_to(listing_->page_size());
    // Also removes the logo, since a bitmap stays until the next clear.
    listing_->clear();
    // 1 maximizes and 0 minimizes; any other value keeps the present size.
    if (frame_size == 1) showMaximized();
    else if (frame_size == 0) showMinimized();
    else if (!isVisible()) show();  // no logo has shown the frame: show it as it is
}

// Only leaves a request code: 2 to open, 3 to delete, 1 to run. The constructor sets 0 for no
// request, and a later request overwrites an earlier one.
void MainWindow::open_job_request() { words_.main_loop_state = 2; }

void MainWindow::delete_files_request() { words_.main_loop_state = 3; }

void MainWindow::run_job_request() {
    words_.main_loop_state = 1;
    words_.output_state = -1;
    // Opening, running and deleting are grayed so that no other request can be made from the menu
    // over this one; stopping becomes possible instead.
    set_menu_state(MenuItem::open, MenuState::grayed);
    set_menu_state(MenuItem::run, MenuState::grayed);
    set_menu_state(MenuItem::stop, MenuState::enabled);
    set_menu_state(MenuItem::delete_files, MenuState::grayed);
}

void MainWindow::stop_request() {
    show_box(QStringLiteral("TERMINE ESECUZIONE"),
             QString::fromUtf8("L'Elaborazione Sarà Interrotta al Termine del Modulo Corrente. \n\n"
                               "Si Desidera Veramente Terminare l'Esecuzione del Lavoro?"),
             BoxIcon::warning, BoxButtons::yes_no, [this](BoxAnswer answer) {
                 if (answer != BoxAnswer::yes) return;
                 // Records the wish to stop in run option 1; nothing is interrupted here.
                 words_.set_run_option(1, 1);
                 set_menu_state(MenuItem::stop, MenuState::grayed);
                 // The state is read when the answer arrives, not when the box opens, as it may
                 // have changed in between.
                 if (words_.main_loop_state == 0) {  // a prepared job that never started is dropped
                     set_menu_state(MenuItem::open, MenuState::enabled);
                     set_menu_state(MenuItem::run, MenuState::grayed);
                     set_menu_state(MenuItem::delete_files, MenuState::grayed);
                     set_frame_title(QString::fromUtf8(initial_frame_title));
                 }
             });
}

// Asks the same question as closing the frame, but without looking at frame_gate,
// close_confirmation or closing_.
void MainWindow::exit_request() {
    show_box(QString::fromUtf8(close_caption), QString::fromUtf8(close_text), BoxIcon::warning, BoxButtons::yes_no,
             [this](BoxAnswer answer) {
                 if (answer == BoxAnswer::yes) end_program_(0);
             });
}

void MainWindow::toggle_screen_output() {
    QAction* item = action(MenuItem::screen_output);
    // Run option 6 decides, not the check mark: Qt has already flipped the mark when triggered
    // arrives, so both branches set it again from the option. Any value other than 1 counts as
    // off.
    if (words_.run_option(6) == 1) {
        words_.set_run_option(6, 0);
        set_menu_state(MenuItem::pause, MenuState::grayed);
        item->setChecked(false);
    } else {
        words_.set_run_option(6, 1);
        set_menu_state(MenuItem::pause, MenuState::enabled);
        item->setChecked(true);
    }
}

void MainWindow::pause_listing() {
    // Set before the dialog appears, so the pause is in force while the user decides.
    words_.listing_paused = 1;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("108"));
    dialog->setWindowTitle(QStringLiteral("Pausa"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* toggle = new QPushButton(QString::fromUtf8(pause_button_continue), dialog);
    toggle->setObjectName(QStringLiteral("1018"));
    // Keeps this button from becoming the default when it gets the focus, so Enter goes to OK.
    toggle->setAutoDefault(false);
    auto* page_pause = new QCheckBox(QStringLiteral("&Pausa a Fine Pagina"), dialog);
    page_pause->setObjectName(QStringLiteral("1006"));
    // Set before the toggled signal is connected, so showing the current option does not run the
    // handler.
    page_pause->setChecked(words_.run_option(4) == 1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), dialog);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(toggle);
    layout->addWidget(page_pause);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);

    connect(page_pause, &QCheckBox::toggled, dialog, [this](bool on) {
        words_.set_run_option(4, on ? 1 : 0);
        // Switching the option off also grays the menu's Continua; switching it on leaves that
        // item as it is.
        if (!on) set_menu_state(MenuItem::continue_listing, MenuState::grayed);
    });
    // Each click flips the pause word. The first goes from 1 to 0, and the label then offers a
    // pause if run option 4 is 0, but keeps offering to continue if page pausing is on. The next
    // click sets 1 again.
    connect(toggle, &QPushButton::clicked, dialog, [this, toggle] {
        if (words_.listing_paused == 0) {
            words_.listing_paused = 1;
            toggle->setText(QString::fromUtf8(pause_button_continue));
        } else {
            words_.listing_paused = 0;
            toggle->setText(QString::fromUtf8(words_.run_option(4) == 0 ? pause_button_pause : pause_button_continue));
        }
    });
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Runs however the dialog ends, by OK, Escape or its close button, so the pause word does not
    // stay at 1 after the dialog has gone.
    connect(dialog, &QDialog::finished, this, [this] { words_.listing_paused = 0; });
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void MainWindow::continue_listing() {
    words_.listing_paused = 0;
    // The item grays itself after use and has to be enabled again through set_menu_state before it
    // can act once more.
    set_menu_state(MenuItem::continue_listing, MenuState::grayed);
}

void MainWindow::show_about_box() {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("104"));
    dialog->setWindowTitle(QStringLiteral("Informazioni su Keltrano"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Keltrano"), dialog));
    layout->addWidget(new QLabel(QStringLiteral("Rel. 8.3G"), dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Modal through show rather than exec, so no nested event loop starts and the callback returns
    // at once; the dialog frees itself and its widgets on closing.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

// The listing window stays for the whole run: the program draws into it until the end.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the close event from the subwindow, and ignoring it tells Qt that the
    // window refused. Other events go on to the base class.
    if (watched == child_ && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Refused in every case: the frame does not close by itself, and leaving happens only through
    // end_program_.
    event->ignore();
    if (words_.frame_gate == 0 || closing_) return;  // not ready yet, or already asking
    // A value of -1 skips the question and ends at once.
    if (words_.close_confirmation == -1) {
        end_program_(0);
        return;
    }
    // show_box returns while the box is still open, so this flag stops a second close event from
    // opening another. The callback clears it before acting, so after a No the question can be
    // asked again.
    closing_ = true;
    show_box(QString::fromUtf8(close_caption), QString::fromUtf8(close_text), BoxIcon::warning, BoxButtons::yes_no,
             [this](BoxAnswer answer) {
                 closing_ = false;
                 if (answer == BoxAnswer::yes) end_program_(0);
             });
}

}  // namespace klt

// The program thread beside the real window: the job dialog, a run from the menus, the end box,
// dropping a prepared job, the delete-files dialogs, and a hidden run without a display.
#include "app/qt/delete_dialog.hpp"
#include "app/qt/listing_view.hpp"
#include "app/qt/main_window.hpp"
#include "app/qt/qt_ui.hpp"
#include "gui_helpers.hpp"
#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/module_table.hpp"
#include "job/program.hpp"
#include "platform/headless_ui.hpp"
#include "support/temp_dir.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::answer;
using test::click;
using test::TempDir;
using test::wait_for_box;
using test::wait_for_modal;
using test::write_file_text;

// The stand-in INPUT module takes the title card and lists a line in every style.
void listing_module(Job& job) {
    // Must come before line() is read: the title is whatever card the reader stands on after this
    // call.
    job.cards.read_input_card();
    job.status.title = job.cards.line();
    // The title is a field of 72 characters: shorter ones are padded with blanks, longer ones cut.
    job.status.title.resize(72, ' ');
    job.listing.clear_screen_page();  // every line below on one screen page
    for (int style = 1; style <= 6; ++style)
        job.listing.list_line("Riga nello stile " + std::to_string(style), 0, style);
    // A negative style keeps the line on the screen but out of the .OUT file, which the menu test
    // checks in the report.
    job.listing.list_line("Solo su video", 0, -style_blue);
    // With the seven lines above this makes 27, enough to fill the screen page and stop the run at
    // the page-end prompt.
    for (int line = 1; line <= 20; ++line) job.listing.list_line("Riga " + std::to_string(line), 0, style_black);
}

// One program with its window. The program thread polls for ever, so a session is never
// destroyed: the test program leaves without unwinding it.
struct Session {
    // Everything the program thread reads is set before it starts. The lambda holds `this`, so the
    // session has to stay at its address for as long as the thread polls.
    explicit Session(const fs::path& home) {
        environment.home = home;
        environment.current_folder = home;
        modules.add(input_command, listing_module);
        // An empty handler: a request to end the program leaves the test process running.
        window.set_end_program([](int) {});
        program = std::thread([this] { main_program(environment, ui, words, modules, ui.dialogs()); });
        // A std::thread destroyed while joinable terminates the process, and this one can never be
        // joined.
        program.detach();
    }
    bool enabled(MenuItem item) const { return window.action(item)->isEnabled(); }

    // Members are built in the order declared: the window takes the words and the ui takes the
    // window, so neither may move up.
    ProgramEnvironment environment;
    ModuleTable modules;
    SharedWords words;
    MainWindow window{words};
    QtUi ui{window};
    std::thread program;
};

class WindowProgram : public ::testing::Test {
protected:
    // The job files exist before the session starts. ASSERT_ macros cannot be used in a
    // constructor, hence EXPECT_ here: a failed wait is reported but the test body still runs.
    WindowProgram() {
        fs::create_directories(jobs);
        write_file_text(jobs / "Trave.dat", "! trave di prova\nINPUT\nTrave Appoggiata\nEND\n");
        write_file_text(jobs / "altro.DAT", "INPUT\nAltro Lavoro\nEND\n");
        session = new Session(home.path());
        // Both waits are needed: "&Apri" enabled lets a test open the job dialog, and the gate at
        // -1 lets the window answer a close event. The program thread reaches these states in its
        // own time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->enabled(MenuItem::open); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->words.frame_gate == -1; }));
    }
    // The session is left alive, as its thread still uses it. Its dialogs are closed and its
    // window hidden so that the next test, with a session of its own, finds no foreign modal
    // widget.
    ~WindowProgram() override {
        test::close_modal_widgets();
        session->window.hide();
    }

    // "&Apri", then the folder and job chosen in dialog 101 and confirmed.
    void prepare_job(const QString& job) {
        // The ASSERT_ below leaves only this helper, not the calling test, so a caller goes on
        // after a failure here.
        session->window.action(MenuItem::open)->trigger();
        QWidget* dialog = wait_for_modal(QStringLiteral("101"));
        ASSERT_NE(dialog, nullptr);
        auto* folders = dialog->findChild<QComboBox*>(QStringLiteral("1004"));
        // Hides the fixture's path of the same name until the end of this method.
        auto* jobs = dialog->findChild<QComboBox*>(QStringLiteral("1005"));
        EXPECT_EQ(folders->itemText(0), "\"Cartella Corrente\"");
        // The folder goes first, because choosing it fills the job list searched on the next line.
        folders->setCurrentIndex(folders->findText(QStringLiteral("TRAVI")));
        jobs->setCurrentIndex(jobs->findText(job));
        click(dialog, "1");
        // The word is -2 while the dialog is up and 0 once it has been dealt with; the menus are
        // to be checked only after that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->words.main_loop_state == 0; }));
    }

    TempDir home;
    // Built from `home`, so it must stay below it. The folder's trailing underscore makes it a job
    // folder, shown as "TRAVI".
    fs::path jobs = home / "KLT83" / "TRAVI_";
    Session* session = nullptr;
};

TEST_F(WindowProgram, IdleMenusThenAJobChosenRunAndEndedFromTheMenus) {
    MainWindow& window = session->window;
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.statusBar()->isVisible());
    EXPECT_EQ(window.status_text(), "Keltrano");
    EXPECT_FALSE(session->enabled(MenuItem::run));
    EXPECT_FALSE(session->enabled(MenuItem::stop));
    EXPECT_FALSE(session->enabled(MenuItem::delete_files));
    EXPECT_TRUE(session->enabled(MenuItem::pause));
    EXPECT_TRUE(window.action(MenuItem::screen_output)->isChecked());

    window.action(MenuItem::open)->trigger();
    QWidget* dialog = wait_for_modal(QStringLiteral("101"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Assegna Parametri Esecuzione");
    // -2 marks the job dialog as open; it returns to 0 on OK and on cancel alike.
    EXPECT_EQ(session->words.main_loop_state, -2);
    auto* folders = dialog->findChild<QComboBox*>(QStringLiteral("1004"));
    auto* job_list = dialog->findChild<QComboBox*>(QStringLiteral("1005"));
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("1015"));
    auto* path = dialog->findChild<QLabel*>(QStringLiteral("1013"));
    auto* repeat = dialog->findChild<QCheckBox*>(QStringLiteral("1006"));
    // findChild gives null for a wrong name as well as for a wrong type, so all five are checked
    // before any is used.
    ASSERT_TRUE(folders && job_list && title && path && repeat);
    // The entry for the current folder and "TRAVI".
    ASSERT_EQ(folders->count(), 2);
    EXPECT_EQ(folders->itemText(1), "TRAVI");

    click(dialog, "1");  // nothing chosen yet: refused
    // A short wait is enough: a dialog still open is found at once. Comparing the pointers shows
    // that it is the same dialog, not a second one opened after the first had closed.
    EXPECT_EQ(wait_for_modal(QStringLiteral("101"), 200), dialog);

    folders->setCurrentIndex(1);
    ASSERT_EQ(job_list->count(), 2);
    EXPECT_EQ(job_list->itemText(0), "Trave");
    EXPECT_EQ(job_list->itemText(1), "altro");
    EXPECT_EQ(job_list->currentIndex(), -1);  // a blank job name shows none
    job_list->setCurrentIndex(0);
    EXPECT_EQ(title->text(), "Trave Appoggiata");
    EXPECT_EQ(path->text(), QString::fromStdString((jobs / "Trave.dat").string()));
    // The job has no work files yet. With a "Trave.008" beside it the same box is enabled, as a
    // later test shows.
    EXPECT_FALSE(repeat->isEnabled());
    click(dialog, "1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->words.main_loop_state == 0; }));
    EXPECT_EQ(window.frame_title(), "Trave");
    EXPECT_FALSE(session->enabled(MenuItem::open));
    EXPECT_TRUE(session->enabled(MenuItem::run));
    EXPECT_TRUE(session->enabled(MenuItem::stop));
    EXPECT_TRUE(session->enabled(MenuItem::delete_files));
    // OK in the job dialog sets option 1 to -1; a confirmed stop sets it to 1.
    EXPECT_EQ(session->words.run_option(1), -1);

    // trigger() runs the window's handlers before it returns, so the menu states are checked at
    // once, without a wait.
    window.action(MenuItem::run)->trigger();
    EXPECT_FALSE(session->enabled(MenuItem::open));
    EXPECT_FALSE(session->enabled(MenuItem::run));
    EXPECT_TRUE(session->enabled(MenuItem::stop));
    // The page fills up: the listing waits at its end with the prompt until "&Continua".
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->enabled(MenuItem::continue_listing); }));
    // The program thread stays at the page end while this word is 1.
    EXPECT_EQ(session->words.listing_paused, 1);
    ListingView& view = window.listing();
    // Lets the window thread handle the events still pending, so that the view is read with the
    // whole page drawn.
    QTest::qWait(50);
    int found = 0;
    bool prompt = false;
    // Rows and columns of the view count from 1.
    for (int line = 1; line <= view.text_rows(); ++line) {
        const QString text = view.line_text(line);
        for (int style = 1; style <= 6; ++style) {
            // The whole row must match, so text left over from an earlier line would count as a
            // failure.
            if (text != QStringLiteral("Riga nello stile %1").arg(style)) continue;
            EXPECT_EQ(view.style_at(line, 1), style);
            ++found;
        }
        if (text.startsWith("Seleziona 'Continua' dal Menu o Batti Alt-C per Continuare...")) {
            prompt = true;
            EXPECT_EQ(view.style_at(line, 1), 1);
        }
    }
    // A style line that had scrolled away or was never drawn would leave fewer than six.
    EXPECT_EQ(found, 6);
    EXPECT_TRUE(prompt);
    for (const auto& drawn : view.graphic_texts()) EXPECT_TRUE(drawn.graphic);
    // Releases the paused listing; the module then returns and the run goes on to its end box.
    window.action(MenuItem::continue_listing)->trigger();

    // Twice the usual time, since the rest of the run has to finish before the box appears.
    QMessageBox* end = wait_for_box(10000);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->windowTitle(), "Termine Esecuzione");
    EXPECT_EQ(end->text(), "Esecuzione Terminata Regolarmente");
    QTest::qWait(50);
    bool end_line = false;
    for (int line = 1; line <= view.text_rows(); ++line) {
        // The text of the box is also listed, in style 1, and must stand alone on its row.
        if (view.line_text(line) != "Esecuzione Terminata Regolarmente") continue;
        end_line = true;
        EXPECT_EQ(view.style_at(line, 1), 1);
    }
    EXPECT_TRUE(end_line);

    answer(end, QMessageBox::Ok);
    // The program thread goes back to idle only after the box is answered, so this is waited for;
    // the other menus are read once it has happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->enabled(MenuItem::open); }));
    EXPECT_FALSE(session->enabled(MenuItem::stop));
    EXPECT_FALSE(session->enabled(MenuItem::run));
    // The title has a wait of its own, as it need not change together with the menus.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.frame_title() == "KLT32"; }));

    // The report lies beside the input file and takes its name. It holds the styled lines and the
    // end message, but not the line listed with a negative style.
    const std::string report = test::read_file_text(jobs / "Trave.OUT");
    EXPECT_NE(report.find("Riga nello stile 6"), std::string::npos);
    EXPECT_EQ(report.find("Solo su video"), std::string::npos);
    EXPECT_NE(report.find("Esecuzione Terminata Regolarmente"), std::string::npos);
}

TEST_F(WindowProgram, StopConfirmedWhileIdleDropsThePreparedJob) {
    prepare_job(QStringLiteral("altro"));
    EXPECT_EQ(session->window.frame_title(), "altro");
    // No run is under way, so nothing has to finish first: once the box is answered the job is
    // gone, and the menus and title are checked without a wait.
    session->window.action(MenuItem::stop)->trigger();
    answer(wait_for_box(), QMessageBox::Yes);
    EXPECT_TRUE(session->enabled(MenuItem::open));
    EXPECT_FALSE(session->enabled(MenuItem::run));
    EXPECT_FALSE(session->enabled(MenuItem::stop));
    EXPECT_FALSE(session->enabled(MenuItem::delete_files));
    EXPECT_EQ(session->window.frame_title(), "KLT32");
    EXPECT_EQ(session->words.run_option(1), 1);  // until the next OK of the job dialog
    // A second OK puts option 1 back to -1; left at 1, the earlier stop would still stand for the
    // new job.
    prepare_job(QStringLiteral("altro"));
    EXPECT_EQ(session->words.run_option(1), -1);
}

TEST_F(WindowProgram, JobDialogKeepsTheJobFolderWhenCurrentFolderIsChosenAgain) {
    // A work file of the job, there before the dialog opens, is what enables the repeat box
    // checked below.
    write_file_text(jobs / "Trave.008", "");
    prepare_job(QStringLiteral("Trave"));
    session->window.action(MenuItem::stop)->trigger();  // dropped, so that "&Apri" opens again
    answer(wait_for_box(), QMessageBox::Yes);
    session->window.action(MenuItem::open)->trigger();
    QWidget* dialog = wait_for_modal(QStringLiteral("101"));
    ASSERT_NE(dialog, nullptr);
    auto* folders = dialog->findChild<QComboBox*>(QStringLiteral("1004"));
    auto* jobs_box = dialog->findChild<QComboBox*>(QStringLiteral("1005"));
    EXPECT_EQ(jobs_box->currentText(), "Trave");  // the prepared job is shown again
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("1006"))->isEnabled());
    // To "TRAVI" and back to the current folder. Preparing the job made its folder the current
    // one, so the list still has two jobs; the home folder itself holds none, and would have left
    // it empty.
    folders->setCurrentIndex(1);
    folders->setCurrentIndex(0);
    EXPECT_EQ(jobs_box->count(), 2);
    EXPECT_EQ(jobs_box->currentText(), "Trave");
    // Cancelling also brings the state word back to 0, so the program thread is idle again when
    // the test ends.
    click(dialog, "2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->words.main_loop_state == 0; }));
}

// "&Sfoglia...": the open-file dialog's title and filters read as written, and the input mask
// finds the job's files whatever the case of their extensions.
TEST_F(WindowProgram, BrowseShowsTheFiltersAsWrittenAndFindsEitherCase) {
    session->window.action(MenuItem::open)->trigger();
    QWidget* dialog = wait_for_modal(QStringLiteral("101"));
    ASSERT_NE(dialog, nullptr);
    auto* folders = dialog->findChild<QComboBox*>(QStringLiteral("1004"));
    folders->setCurrentIndex(folders->findText(QStringLiteral("TRAVI")));
    // The file dialog opens above the job dialog and takes its place as the active modal widget.
    click(dialog, "1007");
    auto* files = wait_for_modal<QFileDialog>(QStringLiteral("open_file"));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->windowTitle(), "Apertura File Input Keltrano");
    EXPECT_EQ(files->nameFilters(),
              (QStringList{"File Input Keltrano (*.DAT)", "File Output Keltrano (*.OUT)",
                           "File Risultati Keltrano (*.RST)", "File Lavoro Keltrano (*.0*)", "Tutti i File (*.*)"}));

    auto* model = files->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(QString::fromStdString(jobs.string()));
    QStringList listed;
    // QFileSystemModel reads a folder in the background, so the rows are collected afresh at each
    // try until both files are there. They are sorted because the order of the model is not what
    // is tested.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        listed.clear();
        for (int row = 0; row < model->rowCount(folder); ++row) listed << model->fileName(model->index(row, 0, folder));
        listed.sort();
        return listed.size() == 2;
    }));
    EXPECT_EQ(listed, (QStringList{"Trave.dat", "altro.DAT"}));

    // The name Qt gives the edit field in its own file dialog; a native dialog of the platform
    // would have no such child.
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Trave.dat"));  // typed: a chosen file is the dialog's own business
    // QFileDialog declares accept() protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(files, "accept");
    // Closing the file dialog makes the job dialog the active one again; only then is its title
    // label read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == dialog; }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("1015"))->text(), "Trave Appoggiata");
    click(dialog, "2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->words.main_loop_state == 0; }));
}

// Dialogs 106 and 109 over a folder of mixed-case names, with a read-only file.
class DeleteDialog : public ::testing::Test {
protected:
    // Each deletable file holds 3 bytes, so the three of "Trave" add up to 9. The dialog is made
    // last, after the settings it is to show have been filled in.
    DeleteDialog() {
        for (const char* name : {"Trave.001", "TRAVE.008", "trave.OUT", "telaio.out", "Telaio.0A"})
            write_file_text(dir / name, "abc");
        write_file_text(dir / "Trave.dat", "INPUT\nTitolo della Trave\n");
        fs::permissions(dir / "TRAVE.008", fs::perms::owner_write, fs::perm_options::remove);
        settings.job_folder = settings.current_folder = dir.path();
        settings.job_name = "Trave";
        settings.input_name = "Trave.dat";
        dialog_ = std::make_unique<DeleteFilesDialog>(job, nullptr);
    }

    // Presses a button that leads to the file list, dialog 109: "1007" opens it for viewing, "1"
    // for deleting. The result is null when no list appears in time.
    QWidget* list_with(QWidget* dialog, const char* button) {
        click(dialog, button);
        return wait_for_modal(QStringLiteral("109"));
    }

    TempDir dir;
    std::ostringstream out;
    std::istringstream in;
    // What the program writes goes to a string stream, and its input is empty, so the test's own
    // console is left alone.
    HeadlessUi ui{out, out, in, false};
    SharedWords words;
    ModuleStatusBlock status;
    Listing listing{ui, words, status};
    UnitTable units;
    CardReader cards;
    JobSettings settings;
    Job job{units, cards, listing, status, words, settings, ui};
    // Declared last and so destroyed first, while the job it was made with still exists.
    std::unique_ptr<DeleteFilesDialog> dialog_;
};

TEST_F(DeleteDialog, ListsWithoutDeletingThenDeletesTheListedFiles) {
    DeleteFilesDialog& dialog = *dialog_;
    // The helpers look only for modal widgets, and show() returns at once where exec() would hold
    // the test until the dialog closed.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Cancellazione Files Keltrano");
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1014"))->text(), "Trave");
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1015"))->text(), "Titolo della Trave");
    // The two boxes checked take in the numbered files and the .OUT files of the current job.
    dialog.findChild<QCheckBox*>(QStringLiteral("1006"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("1008"))->setChecked(true);

    QWidget* list = list_with(&dialog, "1007");
    ASSERT_NE(list, nullptr);
    auto* names = list->findChild<QListWidget*>(QStringLiteral("1020"));
    QStringList shown;
    for (int i = 0; i < names->count(); ++i) shown << names->item(i)->text();
    // "TRAVE.008" is listed although it is read-only; the deletion is what skips it. The files of
    // "telaio" belong to another job.
    EXPECT_EQ(shown, (QStringList{"TRAVE.008", "Trave.001", "trave.OUT"}));
    // Both figures are right-aligned in a field of fixed width, so the leading blanks are part of
    // the text.
    EXPECT_EQ(list->findChild<QLabel*>(QStringLiteral("1013"))->text(), "     3 File(s)");
    EXPECT_EQ(list->findChild<QLabel*>(QStringLiteral("1014"))->text(), "         9 Bytes");
    // Both ways in use the same dialog: "&OK" marks the list that only shows, "&Elimina" the one
    // that deletes.
    EXPECT_EQ(list->findChild<QPushButton*>(QStringLiteral("1"))->text(), "&OK");
    click(list, "1");  // "Lista Files" only shows
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
    EXPECT_TRUE(fs::exists(dir / "trave.OUT"));
    EXPECT_TRUE(dialog.isVisible());

    list = list_with(&dialog, "1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<QPushButton*>(QStringLiteral("1"))->text(), "&Elimina");
    click(list, "2");  // cancelled: nothing goes
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
    EXPECT_TRUE(fs::exists(dir / "Trave.001"));

    list = list_with(&dialog, "1");
    ASSERT_NE(list, nullptr);
    click(list, "1");
    // A deletion closes the outer dialog as accepted, whereas viewing or cancelling the list
    // leaves it open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(dir / "Trave.001"));
    EXPECT_FALSE(fs::exists(dir / "trave.OUT"));
    EXPECT_TRUE(fs::exists(dir / "TRAVE.008"));  // read-only
    EXPECT_TRUE(fs::exists(dir / "telaio.out"));
    EXPECT_TRUE(fs::exists(dir / "Telaio.0A"));
    EXPECT_TRUE(fs::exists(dir / "Trave.dat"));
}

TEST_F(DeleteDialog, EliminaWithNothingCheckedDeletesNothing) {
    DeleteFilesDialog& dialog = *dialog_;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QWidget* list = list_with(&dialog, "1");
    ASSERT_NE(list, nullptr);
    // With no kind of file chosen the list still appears, but empty.
    EXPECT_EQ(list->findChild<QListWidget*>(QStringLiteral("1020"))->count(), 0);
    click(list, "1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
    // Confirming an empty list is not taken as a deletion, so the dialog stays up for another
    // choice.
    EXPECT_TRUE(dialog.isVisible());
    // Closes the dialog, so that no modal widget is left for the next test.
    dialog.reject();
}

// A command-line job with the screen off is served without a window: it must not need a display.
TEST(HiddenRun, NeverOpensADisplay) {
    TempDir dir;
    write_file_text(dir / "vuoto.dat", "! solo commenti\nEND\n");
    // The xcb platform aborts a Qt application that finds no display, so an exit status of 0 shows
    // that none was started. Naming it here also overrides the offscreen platform this process
    // passes on to its children.
    const std::string command = "cd '" + dir.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                "QT_QPA_PLATFORM=xcb '" KELTRANO_EXE "' ',vuoto.dat,vuoto' >out.txt 2>&1";
    // The program's output was sent to a file so that it can be quoted when the run fails.
    EXPECT_EQ(std::system(command.c_str()), 0) << test::read_file_text(dir / "out.txt");
}

// The loader's own log names every library it opens: a hidden run opens none of Qt's, a job
// with its listing on the screen opens the window module and runs to its end in it.
TEST(WindowModule, IsLoadedOnlyWhenAWindowIsShown) {
    TempDir dir;
    write_file_text(dir / "vuoto.dat", "! solo commenti\nEND\n");
    // The assignments stand right before the program's name, so they hold for the program and not
    // for the shell. The loader writes its log to "loader" followed by a process number, in the
    // temporary folder.
    const std::string run = "cd '" + dir.path().string() + "' && LD_DEBUG=libs LD_DEBUG_OUTPUT=loader ";
    const std::string hidden = run + "QT_QPA_PLATFORM=offscreen '" KELTRANO_EXE "' ',vuoto.dat,vuoto' >out.txt 2>&1";
    ASSERT_EQ(std::system(hidden.c_str()), 0) << test::read_file_text(dir / "out.txt");
    // The process number is not known beforehand, so the logs are found by their prefix and
    // joined.
    auto loader_log = [&] {
        std::string log;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("loader")) log += test::read_file_text(entry.path());
        return log;
    };
    std::string log = loader_log();
    // Without this check an empty log would let both searches below succeed with nothing examined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find("libQt6"), std::string::npos);
    EXPECT_EQ(log.find("keltrano_window"), std::string::npos);

    // The logs of the hidden run go first, so that what is found next comes from the second run
    // alone.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("loader")) fs::remove(entry.path());
    // The same job with /T, the switch that asks for the window; the offscreen platform lets it
    // run without a display.
    const std::string shown = run + "QT_QPA_PLATFORM=offscreen '" KELTRANO_EXE "' ',vuoto.dat,vuoto' /T >out.txt 2>&1";
    ASSERT_EQ(std::system(shown.c_str()), 0) << test::read_file_text(dir / "out.txt");
    log = loader_log();
    EXPECT_NE(log.find("keltrano_window.so"), std::string::npos);
    EXPECT_NE(log.find("libQt6Widgets"), std::string::npos);
}

}  // namespace
}  // namespace klt

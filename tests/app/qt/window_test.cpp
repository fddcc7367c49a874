// The frame's menus, boxes and pause dialog, and the listing view's styles, on real widgets.
#include "app/qt/listing_view.hpp"
#include "app/qt/main_window.hpp"
#include "gui_helpers.hpp"
#include "platform/shared_words.hpp"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>

namespace klt {
namespace {

using test::answer;
using test::click;
using test::wait_for_box;
using test::wait_for_modal;

class Frame : public ::testing::Test {
protected:
    // Every option starts at 0, so a test depends only on those it sets itself. The end handler
    // stores the status instead of leaving the process.
    Frame() {
        for (int option = 1; option <= run_option_count; ++option) words.set_run_option(option, 0);
        window.set_end_program([this](int status) { ended = status; });
    }
    // The destructor's body runs before the members go, so open boxes are closed while the window
    // and the words still exist.
    ~Frame() override { test::close_modal_widgets(); }

    bool enabled(MenuItem item) const { return window.action(item)->isEnabled(); }

    SharedWords words;
    // Holds on to the words declared above it, so the order of the two must stay.
    MainWindow window{words};
    // -100 means not ended; a confirmed exit replaces it with 0.
    int ended = -100;
};

TEST_F(Frame, MenusStartAsTheTableSays) {
    // No program thread runs beside this window, so nothing has enabled "&Apri" yet: these are the
    // states the window gives itself.
    EXPECT_FALSE(enabled(MenuItem::open));
    EXPECT_FALSE(enabled(MenuItem::run));
    EXPECT_FALSE(enabled(MenuItem::stop));
    EXPECT_FALSE(enabled(MenuItem::delete_files));
    EXPECT_TRUE(enabled(MenuItem::exit));
    EXPECT_TRUE(enabled(MenuItem::screen_output));
    EXPECT_FALSE(window.action(MenuItem::screen_output)->isChecked());
    EXPECT_TRUE(enabled(MenuItem::pause));
    EXPECT_FALSE(enabled(MenuItem::continue_listing));
    EXPECT_EQ(window.action(MenuItem::open)->text(), "&Apri");
    EXPECT_EQ(window.action(MenuItem::continue_listing)->text(), "&Continua");
    EXPECT_EQ(window.frame_title(), "KLT32");
    EXPECT_EQ(window.listing_window()->windowTitle(), "Keltrano32 per Windows");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(Frame, StopRequestAnsweredNoChangesNothing) {
    // -1 is the value of a prepared job; a Yes would turn it into 1, so an unchanged -1 shows that
    // No had no effect.
    words.set_run_option(1, -1);
    window.set_menu_state(MenuItem::stop, MenuState::enabled);
    // Returns with the box still open, which is why the test can look for the box and answer it.
    window.stop_request();
    QMessageBox* box = wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "TERMINE ESECUZIONE");
    EXPECT_EQ(box->text(), QString::fromUtf8("L'Elaborazione Sarà Interrotta al Termine del Modulo Corrente. \n\n"
                                             "Si Desidera Veramente Terminare l'Esecuzione del Lavoro?"));
    // Enter pressed by mistake must not stop the job.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    answer(box, QMessageBox::No);
    EXPECT_EQ(words.run_option(1), -1);
    EXPECT_TRUE(enabled(MenuItem::stop));
}

TEST_F(Frame, YesDefaultBoxPreselectsSi) {
    // Starts with an answer this box has no button for, so finding `yes` at the end proves that
    // the callback ran.
    BoxAnswer got = BoxAnswer::ok;
    window.show_box("ATTENZIONE!", "Continuare?", BoxIcon::warning, BoxButtons::yes_no_default_yes,
                    [&](BoxAnswer a) { got = a; });
    QMessageBox* box = wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QString::fromUtf8("&Sì"));
    answer(box, QMessageBox::Yes);
    EXPECT_EQ(got, BoxAnswer::yes);
}

TEST_F(Frame, StopRequestDuringARunKeepsTheFileMenuOfTheRun) {
    // -1 marks a run under way. A confirmed stop then only sets option 1 and grays "stop"; the
    // title stays and "open" stays gray, because the current module has still to finish. With a
    // job merely prepared the same answer drops it at once.
    words.main_loop_state = -1;
    window.set_menu_state(MenuItem::stop, MenuState::enabled);
    window.set_frame_title("TRAVE");
    window.stop_request();
    answer(wait_for_box(), QMessageBox::Yes);
    EXPECT_EQ(words.run_option(1), 1);
    EXPECT_FALSE(enabled(MenuItem::stop));
    EXPECT_FALSE(enabled(MenuItem::open));
    EXPECT_EQ(window.frame_title(), "TRAVE");
}

TEST_F(Frame, ExitAsksAndEndsWithStatusZero) {
    window.exit_request();
    QMessageBox* box = wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "CHIUSURA APPLICAZIONE KELTRANO");
    EXPECT_EQ(box->text(), "\nSi Desidera Veramente Chiudere l'Applicazione?");
    // No leaves the program running and the window ready to ask again; the second request opens a
    // new box.
    answer(box, QMessageBox::No);
    EXPECT_EQ(ended, -100);
    window.exit_request();
    answer(wait_for_box(), QMessageBox::Yes);
    EXPECT_EQ(ended, 0);
}

TEST_F(Frame, CloseIsIgnoredBeforeSetUpAndAsksUnlessTheCloseWordIsMinusOne) {
    // A close event starts out accepted, so the window has to refuse it itself. sendEvent delivers
    // it before returning, which lets the result be read on the next line.
    QCloseEvent early;
    QApplication::sendEvent(&window, &early);
    EXPECT_FALSE(early.isAccepted());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ended, -100);

    // The value the gate has once the program has set up its window; before that a close is
    // refused without a question.
    words.frame_gate = -1;
    // Only -1 leaves the question out; 0 and 1 both ask.
    for (int word : {0, 1}) {
        words.close_confirmation = word;
        QCloseEvent asked;
        QApplication::sendEvent(&window, &asked);
        // Refused even though the user may still say yes: the answer to the box, not the event,
        // ends the program.
        EXPECT_FALSE(asked.isAccepted());
        QMessageBox* box = wait_for_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "CHIUSURA APPLICAZIONE KELTRANO");
        answer(box, QMessageBox::No);
        EXPECT_EQ(ended, -100);
    }
    // Now the close ends the program straight away, with status 0 and no box.
    words.close_confirmation = -1;
    QCloseEvent silent;
    QApplication::sendEvent(&window, &silent);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ended, 0);
}

TEST_F(Frame, ScreenOutputTogglesOptionSixPauseAndCheckMark) {
    // From -1 the first switch gives 1 and the second gives 0, so "off" does not return to the
    // value it started from. "Pause" follows the option, as there is no listing to hold with the
    // screen off.
    words.set_run_option(6, -1);
    window.action(MenuItem::screen_output)->trigger();
    EXPECT_EQ(words.run_option(6), 1);
    EXPECT_TRUE(window.action(MenuItem::screen_output)->isChecked());
    EXPECT_TRUE(enabled(MenuItem::pause));
    window.action(MenuItem::screen_output)->trigger();
    EXPECT_EQ(words.run_option(6), 0);
    EXPECT_FALSE(window.action(MenuItem::screen_output)->isChecked());
    EXPECT_FALSE(enabled(MenuItem::pause));
}

TEST_F(Frame, PauseDialogButtonSwitchesBetweenContinueAndPause) {
    words.set_run_option(4, 0);
    window.action(MenuItem::pause)->trigger();
    QWidget* dialog = wait_for_modal(QStringLiteral("108"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Pausa");
    // Opening the dialog has already paused the listing, so its button first offers to continue.
    EXPECT_EQ(words.listing_paused, 1);
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("1018"));
    auto* page_pause = dialog->findChild<QCheckBox*>(QStringLiteral("1006"));
    ASSERT_TRUE(button && page_pause);
    EXPECT_EQ(button->text(), "&Continua Listato");
    EXPECT_EQ(page_pause->text(), "&Pausa a Fine Pagina");
    EXPECT_FALSE(page_pause->isChecked());

    button->click();  // the listing goes on
    EXPECT_EQ(words.listing_paused, 0);
    EXPECT_EQ(button->text(), "Pausa &Listato");
    button->click();  // and stops again
    EXPECT_EQ(words.listing_paused, 1);
    EXPECT_EQ(button->text(), "&Continua Listato");

    // Ticking the box sets option 4 at once, without waiting for the dialog to close.
    page_pause->setChecked(true);
    EXPECT_EQ(words.run_option(4), 1);
    button->click();
    EXPECT_EQ(words.listing_paused, 0);
    EXPECT_EQ(button->text(), "&Continua Listato");  // with the page pause on it keeps this label

    // Enabled by hand, so that its graying can be seen when the page pause is switched off: with
    // no stop at the page end there is nothing left to continue.
    window.set_menu_state(MenuItem::continue_listing, MenuState::enabled);
    page_pause->setChecked(false);
    EXPECT_EQ(words.run_option(4), 0);
    EXPECT_FALSE(enabled(MenuItem::continue_listing));

    // Paused again, to show that closing the dialog with "1" releases the listing; the word was 0
    // from the last click.
    words.listing_paused = 1;
    click(dialog, "1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(words.listing_paused, 0);
}

// The page-end prompt tells the user to press Alt-C: the menu bar's access key must reach "&Continua".
TEST_F(Frame, AltCContinuesThePausedListingAndGraysContinua) {
    window.setGeometry(0, 0, 400, 300);
    window.show();
    // Access keys reach only the active window, so a window merely shown would not be enough.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    words.listing_paused = 1;
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);  // grayed: nothing happens
    EXPECT_EQ(words.listing_paused, 1);
    window.set_menu_state(MenuItem::continue_listing, MenuState::enabled);
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    // The key takes effect through the menu action, which both releases the listing and grays
    // itself again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return words.listing_paused == 0; }));
    EXPECT_FALSE(enabled(MenuItem::continue_listing));
    window.hide();
}

TEST_F(Frame, AboutBoxShowsNameAndRelease) {
    window.show_about_box();
    QWidget* about = wait_for_modal(QStringLiteral("104"));
    ASSERT_NE(about, nullptr);
    QStringList texts;
    // The texts are gathered from all labels, so neither their order nor their names matter.
    for (auto* label : about->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Keltrano"));
    EXPECT_TRUE(texts.contains("Rel. 8.3G"));
    about->close();
}

TEST(ListingStyles, ColoursAndFacesAsTheTableSays) {
    // `fixed` settles three things at once: the style hint, the fixed pitch and the family,
    // Courier or Arial.
    struct Case { int style; QColor colour; bool fixed, italic, bold; };
    const Case cases[] = {
        {1, QColor(255, 0, 48), false, true, false}, {2, QColor(0, 175, 0), false, true, false},
        {3, QColor(0, 0, 0), true, false, true},     {4, QColor(0, 0, 128), true, false, true},
        {5, QColor(0, 48, 255), false, false, true}, {6, QColor(0, 128, 48), false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing_style_colour(c.style), c.colour) << c.style;
        // 11 by 26 is the size of one cell of the page in the next test: 1056 / 96 = 11 and 650 /
        // 25 = 26.
        const QFont font = listing_style_font(c.style, 11, 26);
        EXPECT_EQ(font.styleHint(), c.fixed ? QFont::TypeWriter : QFont::SansSerif) << c.style;
        EXPECT_EQ(font.fixedPitch(), c.fixed) << c.style;
        EXPECT_EQ(font.italic(), c.italic) << c.style;
        EXPECT_EQ(font.bold(), c.bold) << c.style;
        EXPECT_EQ(font.family(), c.fixed ? "Courier" : "Arial") << c.style;
    }
}

TEST(ListingStyles, PlainTextOverwritesCellsAndGraphicLinesAreErased) {
    ListingView view;
    // 25 rows of 96 columns.
    view.configure(25, 96, QSize(1056, 650));
    view.set_style(3);
    view.draw_text(4, 1, "Passo 1 di 10", false);
    view.set_style(1);
    // Seven characters cover columns 1 to 7 in style 1. Columns 8 to 13 keep " di 10" in style 3,
    // so column 10, the "i", still has the old style.
    view.draw_text(4, 1, "Passo 2", false);  // a shorter progress line leaves the old tail
    EXPECT_EQ(view.line_text(4), "Passo 2 di 10");
    EXPECT_EQ(view.style_at(4, 1), 1);
    EXPECT_EQ(view.style_at(4, 10), 3);

    view.set_style(5);
    view.draw_text(6, 1, "Calcolo", true);
    // The first piece ends in column 7 and this one begins in column 8, so the row reads as one
    // text.
    view.draw_text(6, 8, " in corso", true);
    EXPECT_EQ(view.line_text(6), "Calcolo in corso");
    // Takes the graphic pieces of this row away; plain text would only have overwritten the cells
    // it covers.
    view.erase_line(6);
    EXPECT_EQ(view.line_text(6), "");
    view.draw_text(7, 3, "x", true);
    // Clears both kinds at once: the graphic text on row 7 and the plain cells on row 4.
    view.clear();
    EXPECT_EQ(view.line_text(7), "");
    EXPECT_EQ(view.line_text(4), "");
}

}  // namespace
}  // namespace klt

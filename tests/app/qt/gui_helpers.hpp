// Finding and answering the window's dialogs and boxes from a test on the window thread.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace klt::test {

// The modal window named `name` once it is up (dialogs are named by number, boxes "message_box").
template <class W = QWidget>
W* wait_for_modal(const QString& name, int timeout_ms = 5000) {
    W* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == name) found = qobject_cast<W*>(modal);
            return found != nullptr;
        },
        timeout_ms);
    return found;
}

inline QMessageBox* wait_for_box(int timeout_ms = 5000) {
    return wait_for_modal<QMessageBox>(QStringLiteral("message_box"), timeout_ms);
}

// Clicks the button of a dialog named by its control number.
inline void click(QWidget* dialog, const char* id) {
    auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// What a failed test left open must not stand in the way of the next one.
inline void close_modal_widgets() {
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        QApplication::activeModalWidget()->close();
        QTest::qWait(0);
    }
}

inline void answer(QMessageBox* box, QMessageBox::StandardButton button) {
    ASSERT_NE(box, nullptr);
    box->button(button)->click();
    QTest::qWait(0);
}

}  // namespace klt::test

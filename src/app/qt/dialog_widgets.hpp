// Building blocks of the dialogs: controls known by their number, captioned groups.
#pragma once
#include <QGroupBox>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>

namespace klt {

// The control number is the widget's object name, so tests and callbacks find it.
template <class W>
W* numbered(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

inline QGroupBox* group(const QString& caption, std::initializer_list<QWidget*> widgets) {
    auto* box = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(box);
    for (QWidget* w : widgets) layout->addWidget(w);
    return box;
}

}  // namespace klt

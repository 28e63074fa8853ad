#pragma once
// Building a page from its table of controls: each control carries its
// number as objectName, and its text in the thread's UI language.
#include <QAbstractItemView>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include "platform/language.h"

namespace quenlor {

struct ControlText {
    int id;
    const char* chinese;
    const char* english;
};

inline QString TemplateText(const char* chinese, const char* english) {
    return QString::fromUtf8(pickText(threadUiLanguage(), chinese, english));
}
inline QString TemplateText(const ControlText& c) { return TemplateText(c.chinese, c.english); }

template <typename W>
W* Numbered(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// The control a page made with Numbered, or null.
template <typename W>
W* FindNumbered(const QObject* page, int id) {
    return page->findChild<W*>(QString::number(id));
}

// The light lavender ground of the settings pages' lists.
inline void SetListBackground(QAbstractItemView* list) {
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, QColor(0xF8, 0xF8, 0xFF));
    list->setPalette(palette);
}

// A list cell the user reads but does not edit.
inline QTableWidgetItem* ReadOnlyCell(const QString& text, Qt::Alignment alignment = {}) {
    auto* item = new QTableWidgetItem(text);
    if (alignment) item->setTextAlignment(alignment);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A row of the pages' tick lists: the row number with its check, then the
// page and the address, all centred and read-only.
inline void SetTickRow(QTableWidget* list, int row, bool ticked, const QString& page, const QString& address) {
    auto* check = ReadOnlyCell(QString::number(row), Qt::AlignCenter);
    check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
    check->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    list->setItem(row, 0, check);
    list->setItem(row, 1, ReadOnlyCell(page, Qt::AlignCenter));
    list->setItem(row, 2, ReadOnlyCell(address, Qt::AlignCenter));
}

}  // namespace quenlor

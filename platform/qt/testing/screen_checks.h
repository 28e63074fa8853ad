#pragma once
// What a user of the smallest supported screen would find wrong with a
// shown dialog: a frame past the screen's available area, a button of its
// own (one that does not scroll with a page) out of the dialog or the screen,
// a table column cut short with no way to scroll to the rest.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/qt/screen_fit.h"

namespace quenlor {

// The size the dialog's smallest supported screen has; GUI tests run on it.
inline constexpr int kLaptopScreenWidth = 1366;
inline constexpr int kLaptopScreenHeight = 768;

inline std::string describe(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

inline QRect globalRect(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

inline bool insideScrollArea(const QWidget& w, const QWidget& top) {
    for (const QWidget* p = w.parentWidget(); p && p != &top; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// A column is whole when it is as wide as its heading and its widest shown
// cell ask; otherwise the view must scroll sideways to it.
inline void tableFaults(const QAbstractItemView& view, const QHeaderView& header, std::vector<std::string>& faults) {
    const QString name = view.objectName().isEmpty() ? QString(view.metaObject()->className()) : view.objectName();
    const bool scrolls = view.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    int total = 0;
    for (int c = 0; c < header.count(); ++c) {
        if (header.isSectionHidden(c)) continue;
        const int width = header.sectionSize(c);
        total += width;
        const int asked = std::max(header.sectionSizeHint(c), view.sizeHintForColumn(c));
        if (width < asked)
            faults.push_back("table " + name.toStdString() + " column " + std::to_string(c) + " is " +
                             std::to_string(width) + " wide, its text " + std::to_string(asked));
    }
    if (total > view.viewport()->width() && (!scrolls || view.horizontalScrollBar()->maximum() <= 0))
        faults.push_back("table " + name.toStdString() + " is cut on the right and does not scroll");
}

inline std::vector<std::string> offScreenFaults(const QWidget& dialog) {
    std::vector<std::string> faults;
    const QRect area = availableArea(dialog);
    const QRect frame = dialog.frameGeometry();
    if (!area.contains(frame))
        faults.push_back("the frame " + describe(frame) + " is not within the screen's " + describe(area));
    const QRect shown = globalRect(dialog);
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty() || insideScrollArea(*b, dialog)) continue;
        if (!shown.contains(globalRect(*b)) || !area.contains(globalRect(*b)))
            faults.push_back("button \"" + b->text().toStdString() + "\" at " + describe(globalRect(*b)) +
                             " is out of sight");
    }
    for (const QTableView* t : dialog.findChildren<QTableView*>())
        if (t->isVisible() && t->horizontalHeader()->isVisible()) tableFaults(*t, *t->horizontalHeader(), faults);
    for (const QTreeView* t : dialog.findChildren<QTreeView*>())
        if (t->isVisible() && !t->isHeaderHidden()) tableFaults(*t, *t->header(), faults);
    return faults;
}

}  // namespace quenlor

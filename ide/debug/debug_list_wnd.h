#pragma once
// Common ground of the watch, SFR and stack windows: a report list with id
// 137 that fills the window, black text on the frame's background colour, and
// the first column's width kept as "Column1" in the profile section named
// after the window.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "gui/my_list_ctrl.h"
#include "ide/debug/debug_list_host.h"

namespace quenlor::ide {

inline constexpr unsigned kDebugListId = 137;
inline constexpr int kDefaultFirstColumnWidth = 100;

// A debug window's list: a right click opens nothing, and a left click on a
// cell, after the usual selection, goes to OnCellClick.
class CDebugCellList : public CMyListCtrl {
    Q_OBJECT
protected:
    void mousePressEvent(QMouseEvent* event) override;
    virtual void OnCellClick(int row, int column) = 0;
};

class CDebugListWnd : public QWidget {
    Q_OBJECT
public:
    CDebugListWnd(DebugListHost& host, const QString& windowName, QWidget* parent);
    // Writes the first column's width back.
    ~CDebugListWnd() override;

    // Text black, background and text background the frame's colour.
    void ApplyColors();
    CMyListCtrl* list() const { return list_; }
    const QString& windowName() const { return name_; }
    // Room for the columns (MinimumListWidth) and a few rows under the heading.
    QSize minimumSizeHint() const override;
    // The host is going: edits and clicks reach it no more.
    void DetachHost() { detached_ = true; }
    bool hostDetached() const { return detached_; }

protected:
    // Places `list` (created by the window) with the columns: the first one's
    // width comes from the profile, the others are given.
    bool CreateList(CMyListCtrl* list, uint32_t listStyle, const QStringList& titles, const std::vector<int>& widths);
    // Sets a cell's text only when it differs, so that a refresh repaints
    // only the cells whose value changed.
    void ShowText(int row, int column, const QString& text);
    // The list has filled the window `width` pixels wide.
    virtual void LayoutColumns(int width) = 0;
    // What a column needs: the width it was created with, and room for its
    // heading and its widest text.
    int ColumnNeed(int column) const;
    // The list's width when every column shows what it holds; the columns
    // side by side, unless LayoutColumns shares the width out otherwise.
    virtual int MinimumListWidth() const;
    void resizeEvent(QResizeEvent* event) override;

    DebugListHost& host_;

private:
    QString name_;
    ProfileStore* profile_;
    bool detached_ = false;
    CMyListCtrl* list_ = nullptr;
    std::vector<int> createdWidths_;
};

}  // namespace quenlor::ide

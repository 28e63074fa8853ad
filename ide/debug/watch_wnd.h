#pragma once
// The "Watch" bar: a tab container of three watch pages, each a list of watch
// expressions with their values read from the target while it is halted, and
// edited in place into the target's memory.
#include <array>
#include <vector>

#include "gui/my_list_ctrl.h"
#include "gui/work_tab_ctrl.h"
#include "ide/debug/debug_list_wnd.h"
#include "ide/model/debug_records.h"

namespace quenlor::ide {

class CWatchWnd;

// A click on a tab, unless the target runs, refreshes the watch pages.
class CWatchTabCtrl : public CWorkTabCtrl {
    Q_OBJECT
public:
    CWatchTabCtrl(DebugListHost& host, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    DebugListHost& host_;
};

class CWatchListCtrl : public CDebugCellList {
    Q_OBJECT
public:
    explicit CWatchListCtrl(CWatchWnd& owner);

protected:
    void OnBeginLabelEdit(int row, int column, const QString& text) override;
    void OnEndLabelEdit(int row, int column, const QString& text) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void OnCellClick(int row, int column) override;

private:
    CWatchWnd& owner_;
    QString beginText_;
};

class CWatchWnd : public CDebugListWnd {
    Q_OBJECT
public:
    enum Column { kName = 0, kXValue = 1, kDValue = 2, kType = 3 };

    // `windowName` ("Watch1" to "Watch3") names the profile section.
    CWatchWnd(DebugListHost& host, const QString& windowName, QWidget* parent = nullptr);

    bool Create();
    // Binds the page (0 to 2) of the engine's watch lists.
    void SetPage(int page);
    int page() const { return page_; }
    void OnRefresh();
    // Frees the page's entries and leaves the empty row.
    void ClearPage();

    // The entry a row shows, or -1 (the empty row).
    int EntryOfRow(int row) const;
    // A left click on a cell, as the list hands it on.
    void OnCellClick(int row, int column);
    void OnEndEdit(int row, int column, const QString& text);
    void OnDeleteKey(int row);

protected:
    void LayoutColumns(int width) override;

private:
    std::vector<WatchEntry>& Entries();
    void AppendEmptyRow();
    // Row `row` (added when the list ends before it) shows `texts`; cells
    // that already show theirs are left alone.
    void ShowRow(int row, int entry, const std::array<QString, 4>& texts);
    void RemoveRow(int row);
    void EditExpression(int row, const QString& text);
    void EditValue(int row, int column, const QString& text);
    // One location at a time; false at the first that fails.
    // One byte after the other from the target location `address`.
    static bool WriteBytes(CIceDebugger& debugger, uint32_t address, const std::vector<uint8_t>& bytes);

    CWatchListCtrl* list_ = nullptr;
    int page_ = 0;
    std::vector<int> rowEntries_;   // entry index per row; -1 for the empty row
};

}  // namespace quenlor::ide

#pragma once
// Tree control with columns: every item carries a CTLItem whose text holds one
// field per column, painted beside the tree lines under the columns of a
// CMyHeaderCtrl that the owner places above the tree. Clicks on the first two
// columns edit the field in place with CMyEdit; an edit of the empty
// new-entry row (user data 0) appends a fresh one.
#include <QFont>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItemModel>
#include <QString>
#include <QTreeWidget>
#include <cstdint>
#include <vector>

#include "gui/gui_export.h"
#include "gui/my_edit.h"
#include "gui/my_header_ctrl.h"

// One item's fields, joined by the separator (a newline).
class GUI_EXPORT CTLItem {
public:
    CTLItem();

    // The field of a column; empty when the text has fewer fields.
    QString GetSubstring(int column) const;
    // Replaces a field, or appends separators up to it and then the text.
    void SetSubstring(int column, const QString& text);
    void InsertItem(const QString& text) { SetSubstring(0, text); }
    QString GetItemText() const { return GetSubstring(0); }
    QString GetItemString() const { return m_strText; }

    QString m_strText;
    uint32_t m_dwData = 0;  // the owner's value; 0 marks the new-entry row
    QChar m_cSeparator = QLatin1Char('\n');
    bool m_bBold = false;
    uint32_t m_crColor;  // colour of the fields of columns 1 and up
};

class GUI_EXPORT CMyTreeListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CMyTreeListCtrl(QWidget* parent = nullptr);
    ~CMyTreeListCtrl() override;

    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // The column header; the owner gives it a parent and a place above the tree.
    CMyHeaderCtrl& Header() { return *m_header; }

    // alignment: 0 left, 1 right, 2 centre; width -1 keeps the header's own.
    int InsertColumn(int index, const QString& text, int alignment = 0, int width = -1, int subItem = -1);
    int GetColumnWidth(int index) const;
    int GetColumnAlign(int index) const;
    void RecalcColumnsWidth();
    int GetColumnsNum() const { return m_nColumns; }
    int GetColumnsWidth() const { return m_nColumnsWidth; }
    // The column whose span holds x (the first from x 1 to its width), or -1.
    int GetColumn(int x) const;

    // A null `after` appends; an item inserts after that sibling.
    QTreeWidgetItem* InsertItem(const QString& text, QTreeWidgetItem* parent = nullptr, QTreeWidgetItem* after = nullptr);
    QTreeWidgetItem* InsertItem(const QString& text, int image, int selectedImage, QTreeWidgetItem* parent = nullptr,
                                QTreeWidgetItem* after = nullptr);
    QTreeWidgetItem* InsertItem(unsigned mask, const QString& text, int image, int selectedImage, unsigned state,
                                unsigned stateMask, uint32_t data, QTreeWidgetItem* parent = nullptr,
                                QTreeWidgetItem* after = nullptr);
    // Appends the empty new-entry row and makes it the edited cell.
    QTreeWidgetItem* InsertItem0();

    bool SetItemText(QTreeWidgetItem* item, int column, const QString& text);
    QString GetItemText(QTreeWidgetItem* item, int column) const;
    QString GetItemText(int index, int column) const;
    bool SetItemData(QTreeWidgetItem* item, uint32_t data);
    uint32_t GetItemData(QTreeWidgetItem* item) const;
    bool SetItemColor(QTreeWidgetItem* item, uint32_t colorRef, bool redraw = true);
    bool SetItemBold(QTreeWidgetItem* item, bool bold, bool redraw = true);
    // The item's record, or null for an item not inserted through this class.
    CTLItem* Record(QTreeWidgetItem* item) const;

    QTreeWidgetItem* GetTreeItem(int index) const;
    int GetListItem(QTreeWidgetItem* item) const;

    bool DeleteItem(QTreeWidgetItem* item);
    bool DeleteItem(int index);
    void DeleteAllItems();
    // Frees the records of the item, its following siblings and all their
    // descendants; the items stay, without records.
    void MemDeleteAllItems(QTreeWidgetItem* item);

    // Leaf items only (null for an item with children).
    QTreeWidgetItem* CopyItem(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after = nullptr);
    QTreeWidgetItem* MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after = nullptr);

    // Sorts the children of `parent` (the top level for null) by a column.
    void SortItems(int column, bool ascending, QTreeWidgetItem* parent = nullptr);
    // -1, 0 or 1: numbers after equal prefixes compare by value, anything else
    // as text without case; descending swaps -1 and 1.
    static int CompareFunc(const QString& a, const QString& b, bool ascending);

    void EditItem(QTreeWidgetItem* item, int column);
    QRect GetEditRect(QTreeWidgetItem* item, int column) const;
    CMyEdit* GetEditCtrl() const { return m_pEdit.data(); }

    // The edit protocol, as the editor sends it.
    void OnEditFinished(int code, const QString& text);

    // A field drawn into `width` pixels: cut at the end with "..." so that it
    // ends at least 8 pixels short of the column's edge.
    static QString FitItemText(const QFontMetrics& metrics, const QString& text, int width);

    int m_nColumns = 0;
    int m_nColumnsWidth = 0;
    int m_nItems = 0;
    std::vector<uint32_t> m_arrData;
    QTreeWidgetItem* m_hEditItem = nullptr;
    int m_nEditColumn = 0;
    QFont m_font;
    QFont m_fontEdit;
    uint32_t m_crText;
    uint32_t m_crBack;
    QPointer<QWidget> m_pFocusWnd;
    int m_nHScroll = 0;
    QPointer<CMyEdit> m_pEdit;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    void DrawItemText(QPainter& painter, const QString& text, const QRect& rect, int width, int alignment) const;

private:
    QTreeWidgetItem* AddItem(CTLItem record, QTreeWidgetItem* parent, QTreeWidgetItem* after);
    void FocusAfterEdit();
    void CloseEditor();
    // Where the item's label starts: right of its icon, when it has one.
    int LabelLeft(QTreeWidgetItem* item) const;
    void SetEditCell(QTreeWidgetItem* item, int column);
    // The edited item while it still exists; items may also be deleted
    // through the tree's own interface.
    QTreeWidgetItem* EditedItem() const;

    QPersistentModelIndex m_editIndex;

    QPointer<CMyHeaderCtrl> m_header;
    QStandardItemModel m_headerModel;
};

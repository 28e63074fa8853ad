#pragma once
// Report list whose cells are edited in place: a click on any cell of a list
// with the edit-labels style opens a CEditCell over exactly that cell, and the
// edit comes back as begin and end label-edit hooks (row, column, text) with
// matching signals. The IDE's watch, register and stack lists derive from it.
// The texts live in a model of the control's own, so a long list costs no
// item per cell.
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <vector>

#include "gui/gui_export.h"

class CEditCell;
class CListModel;

class GUI_EXPORT CMyListCtrl : public QTableView {
    Q_OBJECT
public:
    // `defaultText` goes into column 0 of rows that InsertItemEx adds.
    explicit CMyListCtrl(const QString& defaultText = QString(), QWidget* parent = nullptr);
    ~CMyListCtrl() override;

    // Child window with the given style bits (kLvsEditLabels makes clicks edit
    // cells); the control id becomes the objectName.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // Opens an editor over (row, column), appending a row through InsertItemEx
    // when the row does not exist yet. Null when the row still does not exist,
    // or the column is missing or narrower than 5 pixels.
    QLineEdit* EditSubItem(int row, int column);
    // The row under a point of the viewport, or -1; the column goes to
    // `column` (when given) and m_nCurColumn.
    int HitTestEx(const QPoint& point, int* column);
    // Inserts a row at row + 1 (appending past the end) with the default text,
    // copies column 1 of the row before `row` into `row`, and sizes column 2 to
    // fill the list. Returns the new row.
    int InsertItemEx(int row);
    // Moves the list to (0, 0) with that size; column 2 fills the rest.
    void Resize(int width, int height);

    // Rows that fit in the viewport.
    int CountPerPage() const;
    std::vector<int> ColumnWidths() const;
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);

    int rowCount() const;
    int columnCount() const;
    // New rows are empty; rows and columns beyond the count are dropped.
    void setRowCount(int rows);
    void setColumnCount(int columns);
    void insertRow(int row);
    void removeRow(int row);
    // Every row at once, each a row's texts from column 0 (shorter rows leave
    // the rest empty).
    void SetRows(std::vector<QStringList> rows);
    // Titles of the first columns; an alignment for a title goes through
    // model()->setHeaderData with Qt::TextAlignmentRole.
    void setHorizontalHeaderLabels(const QStringList& labels);
    // The current row, or -1.
    int currentRow() const;

    // Sent by the cell editor: the hooks run, then the signals go out.
    void NotifyBeginLabelEdit(int row, int column, const QString& text);
    void NotifyEndLabelEdit(int row, int column, const QString& text);

    QString m_strDefault;
    int m_nCurColumn = -1;
    QPointer<QLineEdit> m_pEditCell;  // the last editor; gone once its edit ends
    uint32_t m_dwStyle = 0;

signals:
    void beginLabelEdit(int row, int column, const QString& text);
    void endLabelEdit(int row, int column, const QString& text);

protected:
    // The editor took the focus: the current column becomes its column.
    virtual void OnBeginLabelEdit(int row, int column, const QString& text);
    // The editor lost the focus: its text goes into the cell it was opened on.
    virtual void OnEndLabelEdit(int row, int column, const QString& text);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FillColumn2();

    CListModel* m_pModel;
};

// The cell editor of CMyListCtrl. It deletes itself when its edit ends.
// Enter, Up, Down and losing the focus commit the typed text; Escape ends the
// edit with the cell's initial text.
class GUI_EXPORT CEditCell : public QLineEdit {
    Q_OBJECT
public:
    CEditCell(CMyListCtrl* list, int row, int column, const QString& text);
    ~CEditCell() override;

    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);
    // End and begin label-edit notifications to the list.
    void SetListText();
    void GetListText();
    // The list is going away: no notification reaches it any more.
    void Detach() { m_pList = nullptr; }

    QPointer<CMyListCtrl> m_pList;
    int m_nRow;
    int m_nColumn;
    QString m_strInitial;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void EndEdit();
    void Grow();

    bool m_bBegun = false;
    bool m_bEnded = false;
};

#pragma once
// Self-drawn grid of memory cells: an address column, a header row of column
// numbers and rows of hexadecimal values, each cell a set number of digits
// wide. Values that changed since they were last painted are drawn red. A
// click on a cell edits it in place (CMyEdit); the parsed value is stored
// through the virtual ModifyData, which the IDE's memory pages override.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <vector>

#include "gui/gui_export.h"
#include "gui/memory_layout.h"
#include "gui/my_edit.h"

class GUI_EXPORT CMemory : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CMemory(QWidget* parent = nullptr);
    ~CMemory() override;

    // Stores an edited value; false for an index past the cells.
    virtual bool ModifyData(unsigned index, unsigned value);

    // Child window with the given style bits; the control id becomes the
    // objectName. In a docking bar the view becomes the bar's focus child.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // New zero-filled cells; scrolls to cell 0.
    void SetMemory(int startAddress, unsigned length, int cellWidth);
    // Copies of `count` values, none marked changed; neither scrolls nor
    // repaints. Both close an open editor and forget the current cell.
    void SetData(const uint32_t* values, unsigned count);
    // Keeps the values of the cells that remain; new cells are 0.
    void SetLength(unsigned length);
    unsigned GetLength() const { return m_nLength; }
    void SetWidth(int cellWidth);
    int GetStartAddress() const { return m_nStartAddress; }
    // The address of cell 0, which also becomes the first shown cell (never
    // past the last page).
    void SetStartAddress(int address);

    // Font and colours (0x00BBGGRR) take effect at the next paint.
    void SetTextFont(const QFont& font);
    void SetTextColor(uint32_t colorRef) { m_crText = colorRef; }
    void SetAddressColor(uint32_t colorRef) { m_crAddress = colorRef; }
    void SetBkColor(uint32_t colorRef) { m_crBack = colorRef; }

    void UpdateScrollbars();
    void EnsureVisible(int index);
    CMyEdit* GetEditCtrl() const { return m_pEdit.data(); }

    // The cell under a point of the viewport, or -1.
    int CalPos(QPoint point) const;
    // Opens the editor over a shown cell, which becomes the current one.
    void EditData(int index);

    // The edit protocol, as the editor sends it.
    void OnEditFinished(int code, const QString& text);
    void OnEditMove(int direction);

    // Cells the arrays hold; owners write m_pData directly.
    int CellCount() const;
    quenlor::gui::GridScroll Scroll() const { return {CellCount(), m_nCellsPerRow, m_nRows}; }

    unsigned m_nLength = 4096;
    int m_nCellWidth = 4;
    int m_nCellsPerRow = 4;
    int m_nRows = 8;
    int m_nTopIndex = 0;
    int m_nRowHeight = 2;
    int m_nEditIndex = -1;
    uint32_t m_crText = 0x000000;
    uint32_t m_crBack = 0xFFFFFF;
    uint32_t m_crAddress = 0x008000;
    QFont m_font;
    std::vector<uint32_t> m_pData;
    std::vector<uint32_t> m_pShown;
    int m_nMarginLeft = 0;
    int m_nFirstCellX = 0;
    int m_nAddrDigits = 6;
    int m_nCharWidth = 0;
    bool m_bLayoutDirty = true;
    int m_nStartAddress = 0;
    QRect m_rcEdit;
    QPointer<CMyEdit> m_pEdit;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Layout();
    void ApplyLayout(const quenlor::gui::MemoryLayout& layout);
    void CloseEditor();
    void ForgetEdit();
    QRect CellRect(int index) const;

    bool m_bSyncingBar = false;
};

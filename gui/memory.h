#pragma once
// Self-drawn grid of memory cells: an address column, a header row of column
// numbers and rows of hexadecimal values, each cell a set number of digits
// wide. Values that changed since they were last painted are drawn red. A
// click on a cell edits it in place (CMyEdit); the parsed value is stored
// through the virtual ModifyData, which the IDE's memory pages override.
#include <QFont>
#include <QRect>
#include <cstdint>

#include "gui/cell_grid.h"
#include "gui/gui_export.h"
#include "gui/memory_layout.h"

class GUI_EXPORT CMemory : public CCellGrid {
    Q_OBJECT
public:
    explicit CMemory(QWidget* parent = nullptr);
    ~CMemory() override;

    // New zero-filled cells; scrolls to cell 0.
    void SetMemory(int startAddress, unsigned length, int cellWidth);
    // Copies of `count` values, none marked changed; neither scrolls nor
    // repaints. Both close an open editor and forget the current cell.
    void SetData(const uint32_t* values, unsigned count);
    unsigned GetLength() const { return m_nLength; }
    void SetWidth(int cellWidth);
    int GetStartAddress() const { return m_nStartAddress; }
    // The address of cell 0, which also becomes the first shown cell (never
    // past the last page).
    void SetStartAddress(int address);

    void SetAddressColor(uint32_t colorRef) { m_crAddress = colorRef; }

    // The cell under a point of the viewport, or -1.
    int CalPos(QPoint point) const override;
    // Opens the editor over a shown cell, which becomes the current one.
    void EditData(int index) override;

    void OnEditMove(int direction) override;

    int m_nCellWidth = 4;
    int m_nCellsPerRow = 4;
    uint32_t m_crAddress = 0x008000;
    int m_nMarginLeft = 0;
    int m_nFirstCellX = 0;
    int m_nAddrDigits = 6;
    int m_nStartAddress = 0;

protected:
    int PerRow() const override { return m_nCellsPerRow; }
    std::optional<uint32_t> ReadEdit(int index, const QString& text) const override;
    int NextEditable(int index) const override;
    void FitCells(bool resized) override;
    void PaintCells(QPainter& painter, const QRect& dirty) override;

    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect CellRect(int index) const;
};

/*
 * Draws and edits a grid of memory cells in hex on top of CCellGrid: a header row of column
 * offsets, then rows labelled with the bracketed address of their first cell. SetMemory resets the
 * buffers and view. SetData and SetWidth change them in place and mark the layout dirty when the
 * cell count or width changes. FitCells computes the margin, first cell x, cells per row and rows
 * from the viewport. CalPos and CellRect use those values to map between points and cells.
 * EditData, ReadEdit and OnEditMove drive the base class's cell editor.
 */
#include "gui/memory.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "platform/qt/colorref.h"

using namespace quenlor::gui;

namespace {

constexpr uint32_t kHeaderColor = 0xFF0000;  // blue

// Upper-case hex, zero-padded to the given digits; a value needing more digits is not cut.
QString hexText(uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

CMemory::CMemory(QWidget* parent) : CCellGrid(parent) {
    m_nLength = 4096;
}

CMemory::~CMemory() = default;

void CMemory::SetMemory(int startAddress, unsigned length, int cellWidth) {
    ForgetEdit();
    m_nStartAddress = startAddress;
    m_nLength = length;
    m_nCellWidth = std::max(1, cellWidth);
    m_nTopIndex = 0;
    m_pData.assign(length, 0);
    m_pShown.assign(length, 0);
    m_bLayoutDirty = true;
    viewport()->update();
}

void CMemory::SetData(const uint32_t* values, unsigned count) {
    // The count CopyData returns becomes the length. A changed count marks the layout dirty, and a
    // top past the new cells moves to the last page.
    count = CopyData(values, count);
    if (count != m_nLength) m_bLayoutDirty = true;
    m_nLength = count;
    if (m_nTopIndex >= CellCount()) m_nTopIndex = Scroll().LastPage();
}

void CMemory::SetWidth(int cellWidth) {
    m_nCellWidth = std::max(1, cellWidth);
    m_bLayoutDirty = true;
}

void CMemory::SetStartAddress(int address) {
    m_nStartAddress = address;
    m_nTopIndex = std::clamp(address, 0, Scroll().LastPage());
}

void CMemory::FitCells(bool) {
    const QSize client = viewport()->size();
    const MemoryLayout l = layoutMemory(client.width(), client.height(), m_nCharWidth, m_nRowHeight, m_nCellWidth,
                                        m_nAddrDigits, CellCount());
    m_nMarginLeft = l.marginLeft;
    m_nFirstCellX = l.firstCellX;
    m_nCellsPerRow = l.cellsPerRow;
    m_nRows = l.rows;
}

int CMemory::CalPos(QPoint point) const {
    CellHit grid;
    grid.rowHeight = m_nRowHeight;
    grid.charWidth = std::max(1, m_nCharWidth);
    grid.firstCellX = m_nFirstCellX;
    grid.cellDigits = m_nCellWidth;
    grid.cellsPerRow = m_nCellsPerRow;
    grid.rows = m_nRows;
    grid.top = m_nTopIndex;
    grid.count = CellCount();
    return cellAt(grid, point.x(), point.y());
}

QRect CMemory::CellRect(int index) const {
    const int perRow = std::max(1, m_nCellsPerRow);
    const int offset = index - m_nTopIndex;
    // Floor division gives a cell above the top a negative row. Rows are 1-based because row 0 is
    // the header. Example: 8 per row, top 16, index 27 give offset 11, row 2, column 3.
    const int row = (offset >= 0 ? offset / perRow : (offset - perRow + 1) / perRow) + 1;
    const int column = offset - (row - 1) * perRow;
    // Each cell is its digits plus one blank, in character widths.
    const int x = m_nFirstCellX + column * (m_nCellWidth + 1) * m_nCharWidth;
    return {x, row * m_nRowHeight, m_nCellWidth * m_nCharWidth, m_nRowHeight};
}

void CMemory::EditData(int index) {
    if (index < 0 || index >= CellCount()) return;
    // The editor opens over the cell with its current value, padded to the cell's digits.
    OpenEditor(index, CellRect(index), hexText(m_pData[size_t(index)], m_nCellWidth), m_nCellWidth);
}

std::optional<uint32_t> CMemory::ReadEdit(int, const QString& text) const {
    return parseCellValue(text, m_nCellWidth);
}

int CMemory::NextEditable(int index) const {
    // The last cell has no next one.
    return index < CellCount() - 1 ? index + 1 : -1;
}

void CMemory::OnEditMove(int direction) {
    setFocus();
    CloseEditor();
    const int count = CellCount();
    // Without a valid current cell, the move ends after the editor has closed.
    if (m_nEditIndex < 0 || m_nEditIndex >= count) return;
    const GridScroll s = Scroll();
    int index = m_nEditIndex;
    switch (direction) {
    case kEditMoveUp:
        if (index > 0) --index;
        break;
    case kEditMoveDown:
        if (index < count - 1) ++index;
        break;
    case kEditMoveHome: index = 0; break;
    case kEditMoveEnd: index = count - 1; break;
    case kEditMovePageDown: {
        const int top = s.PageDown(m_nTopIndex);
        // The cell shifts by as much as the top moved. If PageDown takes the top from 0 to 64,
        // cell 5 goes to 69, limited to the last cell.
        index = std::min(count - 1, index + (top - m_nTopIndex));
        m_nTopIndex = top;
        break;
    }
    case kEditMovePageUp: {
        const int top = s.PageUp(m_nTopIndex);
        index = std::max(0, index - (m_nTopIndex - top));
        m_nTopIndex = top;
        break;
    }
    // Any other direction leaves the editor closed and the cell unchanged.
    default: return;
    }
    EditAt(index);
}

void CMemory::PaintCells(QPainter& p, const QRect& dirty) {
    const QRect area = viewport()->rect();
    const int ascent = QFontMetrics(m_font).ascent();
    const int count = CellCount();
    const int pitch = (m_nCellWidth + 1) * m_nCharWidth;

    p.setPen(quenlor::colorFromColorRef(kHeaderColor));
    // The header shows each column's offset with the same digit count as the cells.
    for (int j = 0; j < m_nCellsPerRow; ++j)
        p.drawText(QPoint(m_nFirstCellX + j * pitch, ascent), hexText(uint32_t(j), m_nCellWidth) + QLatin1Char(' '));

    const QColor address = quenlor::colorFromColorRef(m_crAddress);
    for (int r = 0; r < m_nRows; ++r) {
        const int first = m_nTopIndex + r * m_nCellsPerRow;
        // Painting stops at the first row past the cells or below the viewport.
        if (first < 0 || first >= count) break;
        const int y = (r + 1) * m_nRowHeight;
        if (y >= area.height()) break;
        p.setPen(address);
        p.drawText(QPoint(m_nMarginLeft, y + ascent),
                   QLatin1Char('[') + hexText(uint32_t(m_nStartAddress + first), m_nAddrDigits) + QLatin1Char(']'));
        for (int j = 0; j < m_nCellsPerRow && first + j < count; ++j) {
            const int i = first + j;
            const QRect cell(m_nFirstCellX + j * pitch, y, pitch, m_nRowHeight);
            // Only a cell that reaches the screen counts as painted.
            if (!cell.intersects(dirty)) continue;
            p.setPen(TakeValueColor(i));
            p.drawText(QPoint(cell.left(), y + ascent), hexText(m_pData[size_t(i)], m_nCellWidth) + QLatin1Char(' '));
        }
    }
}

void CMemory::keyPressEvent(QKeyEvent* event) {
    // The top is remembered so that only a key that scrolled the view moves the current cell.
    const int top = m_nTopIndex;
    CCellGrid::keyPressEvent(event);
    if (m_nTopIndex == top) return;
    // A page key takes the current cell along by a page while it stays within the cells.
    const int page = Scroll().Page();
    // Page Up moves the cell only when a page back stays at 0 or above. Page Down needs a current
    // cell and a page forward that stays inside the cells. With a page of 64, cell 70 goes to 6
    // and cell 30 stays.
    if (event->key() == Qt::Key_PageUp && m_nEditIndex - page >= 0)
        m_nEditIndex -= page;
    else if (event->key() == Qt::Key_PageDown && m_nEditIndex >= 0 && m_nEditIndex + page < CellCount())
        m_nEditIndex += page;
}

void CMemory::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting the event stops it here. A right click on a cell makes that cell current; a miss
    // leaves the current cell unchanged.
    event->accept();
    const int index = CalPos(event->pos());
    if (index >= 0) m_nEditIndex = index;
}

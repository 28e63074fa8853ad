/*
 * Register view on top of CCellGrid: it reads names, digit counts and bit widths from the caller's
 * _GUI_REGISTER records and formats, lays out, hit-tests, paints and edits values through the
 * register_layout functions. Grid() copies the member state into one RegisterGrid that layout,
 * hit-testing, cell rectangles and painting all use, which keeps their geometry in step.
 * SetRegisterGroup sets the record count, zero-fills m_pData and m_pShown and marks the layout
 * dirty, so it must come before the values mean anything. Reserved records are skipped when
 * measuring columns, when painting and when moving the editor up or down.
 */
#include "gui/registers.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/qt/colorref.h"

using namespace quenlor::gui;

CRegisters::CRegisters(QWidget* parent) : CCellGrid(parent) {}

CRegisters::~CRegisters() = default;

int CRegisters::CellCount() const {
    // Bounded by both the base count and the record count, so every index below it names a record
    // in m_pRegisters.
    return int(std::min<size_t>(size_t(CCellGrid::CellCount()), m_nRegisterCount));
}

RegisterGrid CRegisters::Grid() const {
    RegisterGrid g;
    // A zero width before the font is measured would make every cell zero wide.
    g.charWidth = std::max(1, m_nCharWidth);
    g.rowHeight = m_nRowHeight;
    g.leftGap = m_nLeftGap;
    g.nameChars = int(m_nMaxName);
    g.nameGap = m_nNameGap;
    g.valueChars = int(m_nMaxData);
    g.valueGap = m_nValueGap;
    g.perRow = m_nPerRow;
    g.rows = m_nRows;
    g.top = m_nTopIndex;
    g.count = CellCount();
    return g;
}

QString CRegisters::NameOf(int index) const {
    // Out-of-range indexes give an empty name, so they never count as reserved.
    if (!m_pRegisters || index < 0 || unsigned(index) >= m_nRegisterCount) return {};
    const char* name = m_pRegisters[index].name;
    // A name that fills its 17 characters has no terminator.
    return QString::fromLatin1(name, int(strnlen(name, sizeof m_pRegisters[index].name)));
}

bool CRegisters::IsRegisterReserved(int index) const {
    return NameOf(index) == QLatin1String("RESERVED");
}

std::vector<bool> CRegisters::ReservedMap() const {
    // Sized by CellCount, not by the record count, matching the cells that can be moved through.
    std::vector<bool> reserved(static_cast<size_t>(CellCount()));
    for (size_t i = 0; i < reserved.size(); ++i) reserved[i] = IsRegisterReserved(int(i));
    return reserved;
}

int CRegisters::ValueChars(int index) const {
    if (!m_pRegisters || index < 0 || unsigned(index) >= m_nRegisterCount) return 0;
    return registerValueChars(m_nDisplayMode, m_pRegisters[index].digits, m_pRegisters[index].bits);
}

unsigned CRegisters::CalMaxNameWidth() const {
    unsigned widest = 0;
    // Reserved names never widen the name column.
    for (unsigned i = 0; i < m_nRegisterCount; ++i)
        if (!IsRegisterReserved(int(i))) widest = std::max(widest, unsigned(NameOf(int(i)).size()));
    return widest;
}

unsigned CRegisters::CalMaxDataWidth() const {
    unsigned widest = 0;
    for (unsigned i = 0; i < m_nRegisterCount; ++i)
        if (!IsRegisterReserved(int(i))) widest = std::max(widest, unsigned(ValueChars(int(i))));
    return widest;
}

void CRegisters::GrowColumns() {
    // The columns only grow, so a group with shorter names or a narrower mode keeps the earlier
    // width.
    m_nMaxName = std::max(m_nMaxName, CalMaxNameWidth());
    m_nMaxData = std::max(m_nMaxData, CalMaxDataWidth());
}

QString CRegisters::GetDisplayName(int index) const {
    // Padded on the left to the widest name, so names end against the name gap.
    return NameOf(index).rightJustified(int(m_nMaxName), QLatin1Char(' '));
}

QString CRegisters::GetDisplayData(int index) const {
    // Indexes outside CellCount give an empty text.
    if (index < 0 || index >= CellCount()) return {};
    const _GUI_REGISTER& r = m_pRegisters[index];
    return registerValueText(m_pData[size_t(index)], m_nDisplayMode, r.digits, r.bits);
}

void CRegisters::SetRegisterGroup(int group, unsigned count, const _GUI_REGISTER* registers) {
    // The edit is dropped first, before the records it points into are replaced.
    ForgetEdit();
    m_nGroup = group;
    m_pRegisters = registers;
    // Null records give a count of 0, so no record is ever read through a null pointer.
    m_nRegisterCount = registers ? count : 0;
    m_nLength = m_nRegisterCount;
    GrowColumns();
    m_pData.assign(m_nLength, 0);
    m_pShown.assign(m_nLength, 0);
    m_bLayoutDirty = true;
    // The top returns to 0 when it would start past the last cell.
    if (m_nTopIndex >= CellCount()) m_nTopIndex = 0;
}

void CRegisters::SetData(const uint32_t* values, unsigned count) {
    m_nLength = CopyData(values, count);
    // The layout is marked dirty, since the cell count may have changed with the data.
    m_bLayoutDirty = true;
    if (m_nTopIndex >= CellCount()) m_nTopIndex = 0;
}

void CRegisters::FitCells(bool resized) {
    // A change of display mode may widen the values; a resize always fits
    // the registers to the width.
    if (!resized) GrowColumns();
    RegisterGrid g = Grid();
    // A resize always refits the cells per row to the width, whatever m_bAutoAdjust says.
    layoutRegisters(g, viewport()->width(), viewport()->height(), resized || m_bAutoAdjust);
    m_nPerRow = g.perRow;
    m_nRows = g.rows;
}

int CRegisters::CalPos(QPoint point) const {
    return registerAt(Grid(), point.x(), point.y());
}

QRect CRegisters::CalRect(int index) const {
    const RegisterGrid g = Grid();
    const int perRow = std::max(1, g.perRow);
    const int offset = index - m_nTopIndex;
    // Floor division for offsets above the top: offset -1 with 3 per row gives row -1 and column
    // 2, a rectangle above the viewport.
    const int row = offset >= 0 ? offset / perRow : (offset - perRow + 1) / perRow;
    const int column = offset - row * perRow;
    return {g.ValueLeft(column), row * g.rowHeight, ValueChars(index) * g.charWidth, g.rowHeight};
}

void CRegisters::EditData(int index) {
    if (index < 0 || index >= CellCount() || IsRegisterReserved(index)) return;
    // The trailing blank of the display text is trimmed off, and the editor is allowed at least
    // one character.
    OpenEditor(index, CalRect(index), GetDisplayData(index).trimmed(), std::max(1, ValueChars(index)));
}

std::optional<uint32_t> CRegisters::ReadEdit(int index, const QString& text) const {
    // The value width is the field limit and the register's bit width the mask.
    return parseRegisterValue(text, m_nDisplayMode, ValueChars(index), m_pRegisters[index].bits);
}

int CRegisters::NextEditable(int index) const {
    return nextUsableRegister(ReservedMap(), index, 1);
}

void CRegisters::OnEditMove(int direction) {
    // Page moves leave the editor open and change nothing.
    if (direction == kEditMovePageDown || direction == kEditMovePageUp) return;
    setFocus();
    CloseEditor();
    const int count = CellCount();
    if (m_nEditIndex < 0 || m_nEditIndex >= count) return;
    int index = -1;
    switch (direction) {
    case kEditMoveUp: index = nextUsableRegister(ReservedMap(), m_nEditIndex, -1); break;
    case kEditMoveDown: index = nextUsableRegister(ReservedMap(), m_nEditIndex, 1); break;
    // Home and End take the first and last cells as they are; only Up and Down skip reserved
    // registers.
    case kEditMoveHome: index = 0; break;
    case kEditMoveEnd: index = count - 1; break;
    default: return;
    }
    if (index >= 0) EditAt(index);
}

void CRegisters::PaintCells(QPainter& p, const QRect& dirty) {
    const QRect area = viewport()->rect();
    const int ascent = QFontMetrics(m_font).ascent();
    const RegisterGrid g = Grid();
    const int count = CellCount();
    const QColor name = quenlor::colorFromColorRef(m_crName);
    for (int r = 0; r < m_nRows; ++r) {
        const int y = r * g.rowHeight;
        // A row cut off at the bottom is not drawn at all.
        if (y + g.rowHeight > area.height()) break;  // whole rows only
        for (int j = 0; j < m_nPerRow; ++j) {
            const int index = m_nTopIndex + r * m_nPerRow + j;
            // Later cells of the row have higher indexes, so the row ends at the first one out of
            // range.
            if (index < 0 || index >= count) break;
            // A reserved register leaves its cell empty.
            if (IsRegisterReserved(index)) continue;
            const QRect cell(g.leftGap * g.charWidth + j * g.CellWidth(), y, g.CellWidth(), g.rowHeight);
            // Cells outside the dirty area are skipped; the name and value are drawn only where
            // the cell needs repainting.
            if (!cell.intersects(dirty)) continue;
            p.setPen(name);
            p.drawText(QPoint(cell.left(), y + ascent), GetDisplayName(index));
            p.setPen(TakeValueColor(index));
            p.drawText(QPoint(g.ValueLeft(j), y + ascent), GetDisplayData(index));
        }
    }
}

void CRegisters::mousePressEvent(QMouseEvent* event) {
    CCellGrid::mousePressEvent(event);
    // Left unaccepted, the press goes on to the parent too.
    QAbstractScrollArea::mousePressEvent(event);
}

void CRegisters::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting keeps the right click from reaching the parent; no menu is shown, only focus moves
    // here.
    event->accept();
    setFocus();
}

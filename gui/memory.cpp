#include "gui/memory.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "gui/window_style.h"
#include "gui/work_control_bar.h"
#include "platform/qt/colorref.h"

using namespace quenlor::gui;

namespace {

constexpr uint32_t kHeaderColor = 0xFF0000;   // blue
constexpr uint32_t kChangedColor = 0x0000FF;  // red

QString hexText(uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

bool isViewKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

}  // namespace

CMemory::CMemory(QWidget* parent) : QAbstractScrollArea(parent) {
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Every request from the bar first takes the focus, which ends an edit.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFocus(); });
}

CMemory::~CMemory() = default;

bool CMemory::ModifyData(unsigned index, unsigned value) {
    if (index >= unsigned(CellCount())) return false;
    m_pData[index] = value;
    return true;
}

bool CMemory::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setVerticalScrollBarPolicy(style & kWsVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setGeometry(rect);
    if (auto* bar = qobject_cast<CWorkControlBar*>(parent)) bar->AttachFocusChild(this);
    setVisible(style & kWsVisible);
    setFont(m_font);
    viewport()->update();
    return true;
}

int CMemory::CellCount() const {
    return int(std::min<size_t>({m_nLength, m_pData.size(), m_pShown.size(), size_t(INT32_MAX)}));
}

void CMemory::CloseEditor() {
    if (!m_pEdit) return;
    if (m_pEdit->hasFocus()) setFocus();
    m_pEdit->Close();
    m_pEdit = nullptr;
}

void CMemory::ForgetEdit() {
    CloseEditor();
    m_nEditIndex = -1;
}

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
    ForgetEdit();
    if (!values) count = 0;
    m_pData.assign(values, values + count);
    m_pShown = m_pData;
    if (count != m_nLength) m_bLayoutDirty = true;
    m_nLength = count;
    if (m_nTopIndex >= CellCount()) m_nTopIndex = Scroll().LastPage();
}

void CMemory::SetLength(unsigned length) {
    if (m_nEditIndex >= int(std::min<unsigned>(length, INT32_MAX))) ForgetEdit();
    m_nLength = length;
    if (!m_pData.empty()) {
        m_pData.resize(length, 0);
        m_pShown.resize(length, 0);
    }
    m_bLayoutDirty = true;
}

void CMemory::SetWidth(int cellWidth) {
    m_nCellWidth = std::max(1, cellWidth);
    m_bLayoutDirty = true;
}

void CMemory::SetStartAddress(int address) {
    m_nStartAddress = address;
    m_nTopIndex = std::clamp(address, 0, Scroll().LastPage());
}

void CMemory::SetTextFont(const QFont& font) {
    m_font = font;
    m_bLayoutDirty = true;
}

void CMemory::ApplyLayout(const MemoryLayout& l) {
    m_nMarginLeft = l.marginLeft;
    m_nFirstCellX = l.firstCellX;
    m_nCellsPerRow = l.cellsPerRow;
    m_nRows = l.rows;
}

void CMemory::Layout() {
    const QFontMetrics fm(m_font);
    m_nCharWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_nRowHeight = std::max(1, fm.height());
    const QSize client = viewport()->size();
    ApplyLayout(layoutMemory(client.width(), client.height(), m_nCharWidth, m_nRowHeight, m_nCellWidth, m_nAddrDigits,
                             CellCount()));
    m_bLayoutDirty = false;
    UpdateScrollbars();
}

void CMemory::UpdateScrollbars() {
    const GridScroll s = Scroll();
    QScrollBar* bar = verticalScrollBar();
    m_bSyncingBar = true;
    bar->setRange(0, s.BarLimit());
    bar->setPageStep(std::max(1, m_nRows));
    bar->setSingleStep(1);
    bar->setValue(s.BarValue(m_nTopIndex));
    bar->setEnabled(s.BarLimit() > 0);
    m_bSyncingBar = false;
}

void CMemory::scrollContentsBy(int, int) {
    if (m_bSyncingBar || m_pData.empty()) return;
    m_nTopIndex = verticalScrollBar()->value() * m_nCellsPerRow;
    viewport()->update();
}

void CMemory::EnsureVisible(int index) {
    m_nTopIndex = Scroll().EnsureVisible(m_nTopIndex, index);
    UpdateScrollbars();
    viewport()->repaint();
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
    const int row = (offset >= 0 ? offset / perRow : (offset - perRow + 1) / perRow) + 1;
    const int column = offset - (row - 1) * perRow;
    const int x = m_nFirstCellX + column * (m_nCellWidth + 1) * m_nCharWidth;
    return {x, row * m_nRowHeight, m_nCellWidth * m_nCharWidth, m_nRowHeight};
}

void CMemory::EditData(int index) {
    if (index < 0 || index >= CellCount()) return;
    CloseEditor();
    m_nEditIndex = index;
    const QRect cell = CellRect(index);
    const QRect rect(cell.left() - 2, cell.top(), cell.width() + 8, cell.height());
    auto* edit = new CMyEdit(this, hexText(m_pData[size_t(index)], m_nCellWidth), false);
    connect(edit, &CMyEdit::editFinished, this, &CMemory::OnEditFinished, Qt::DirectConnection);
    connect(edit, &CMyEdit::editMove, this, &CMemory::OnEditMove, Qt::DirectConnection);
    edit->setFont(m_font);
    edit->setMaxLength(m_nCellWidth);
    m_pEdit = edit;
    edit->Create(kWsChild | kWsVisible | kWsBorder | kEsAutoHScroll | kEsUpperCase, rect, viewport(), kInPlaceEditId);
    m_rcEdit = m_rcEdit.isNull() ? rect : m_rcEdit.united(rect);
}

void CMemory::OnEditFinished(int code, const QString& text) {
    setFocus();
    CloseEditor();
    if (code == kEditCancel) return;
    const uint32_t value = parseCellValue(text, m_nCellWidth).value_or(uint32_t(code));
    const int count = CellCount();
    if (m_nEditIndex < 0 || m_nEditIndex >= count) return;
    ModifyData(unsigned(m_nEditIndex), value);
    viewport()->update(m_rcEdit);
    if (code == kEditAcceptNext && m_nEditIndex < count - 1) {
        ++m_nEditIndex;
        EnsureVisible(m_nEditIndex);
        EditData(m_nEditIndex);
    }
}

void CMemory::OnEditMove(int direction) {
    setFocus();
    CloseEditor();
    const int count = CellCount();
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
    default: return;
    }
    m_nEditIndex = index;
    EnsureVisible(index);
    EditData(index);
}

bool CMemory::event(QEvent* e) {
    // The view's keys are claimed ahead of the frame's shortcuts.
    if (e->type() == QEvent::ShortcutOverride && isViewKey(static_cast<QKeyEvent*>(e)->key()) &&
        !(static_cast<QKeyEvent*>(e)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void CMemory::paintEvent(QPaintEvent* event) {
    if (m_bLayoutDirty) Layout();
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.fillRect(area, quenlor::colorFromColorRef(m_crBack));
    if (m_pData.empty()) return;
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    const int ascent = fm.ascent();
    const int count = CellCount();
    const int pitch = (m_nCellWidth + 1) * m_nCharWidth;

    p.setPen(quenlor::colorFromColorRef(kHeaderColor));
    for (int j = 0; j < m_nCellsPerRow; ++j)
        p.drawText(QPoint(m_nFirstCellX + j * pitch, ascent), hexText(uint32_t(j), m_nCellWidth) + QLatin1Char(' '));

    const QColor address = quenlor::colorFromColorRef(m_crAddress);
    const QColor plain = quenlor::colorFromColorRef(m_crText);
    const QColor changed = quenlor::colorFromColorRef(kChangedColor);
    const QRect dirty = event->rect();
    for (int r = 0; r < m_nRows; ++r) {
        const int first = m_nTopIndex + r * m_nCellsPerRow;
        if (first < 0 || first >= count) break;
        const int y = (r + 1) * m_nRowHeight;
        if (y >= area.height()) break;
        p.setPen(address);
        p.drawText(QPoint(m_nMarginLeft, y + ascent),
                   QLatin1Char('[') + hexText(uint32_t(m_nStartAddress + first), m_nAddrDigits) + QLatin1Char(']'));
        for (int j = 0; j < m_nCellsPerRow && first + j < count; ++j) {
            const size_t i = size_t(first + j);
            const QRect cell(m_nFirstCellX + j * pitch, y, pitch, m_nRowHeight);
            // Only a cell that reaches the screen counts as painted.
            if (!cell.intersects(dirty)) continue;
            const uint32_t value = m_pData[i];
            p.setPen(value == m_pShown[i] ? plain : changed);
            p.drawText(QPoint(cell.left(), y + ascent), hexText(value, m_nCellWidth) + QLatin1Char(' '));
            m_pShown[i] = value;
        }
    }
}

void CMemory::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_nCharWidth > 0) {
        const QSize client = viewport()->size();
        ApplyLayout(layoutMemory(client.width(), client.height(), m_nCharWidth, m_nRowHeight, m_nCellWidth,
                                 m_nAddrDigits, CellCount()));
        m_nTopIndex = Scroll().AfterResize(m_nTopIndex);
    }
    m_bLayoutDirty = true;
}

void CMemory::keyPressEvent(QKeyEvent* event) {
    if (!isViewKey(event->key())) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    const GridScroll s = Scroll();
    const int count = CellCount();
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (m_nTopIndex > 0) {
            m_nTopIndex = s.PageUp(m_nTopIndex);
            if (m_nEditIndex - s.Page() >= 0) m_nEditIndex -= s.Page();
        }
        break;
    case Qt::Key_PageDown: {
        const int top = s.PageDown(m_nTopIndex);
        if (top != m_nTopIndex) {
            m_nTopIndex = top;
            if (m_nEditIndex >= 0 && m_nEditIndex + s.Page() < count) m_nEditIndex += s.Page();
        }
        break;
    }
    case Qt::Key_End: m_nTopIndex = s.LastPage(); break;
    case Qt::Key_Home: m_nTopIndex = 0; break;
    case Qt::Key_Up: m_nTopIndex = s.LineUp(m_nTopIndex); break;
    case Qt::Key_Down: m_nTopIndex = s.LineDown(m_nTopIndex); break;
    }
    UpdateScrollbars();
    viewport()->update();
}

void CMemory::mousePressEvent(QMouseEvent* event) {
    setFocus();
    CloseEditor();
    if (event->button() != Qt::LeftButton) return;
    const int index = CalPos(event->position().toPoint());
    if (index >= 0) EditData(index);
}

void CMemory::wheelEvent(QWheelEvent* event) {
    event->accept();
    setFocus();
    CloseEditor();
    if (m_pData.empty()) return;
    const int step = -event->angleDelta().y() / 40;
    const GridScroll s = Scroll();
    const int limit = s.BarLimit();
    const auto next = wheelPosition(s.BarValue(m_nTopIndex), limit, step);
    if (!next) return;
    const int top = *next == 0 ? 0 : *next == limit ? s.LastPage() : m_nTopIndex + step * m_nCellsPerRow;
    if (top == m_nTopIndex) return;
    m_nTopIndex = top;
    UpdateScrollbars();
    viewport()->update();
}

void CMemory::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    const int index = CalPos(event->pos());
    if (index >= 0) m_nEditIndex = index;
}

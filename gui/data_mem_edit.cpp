/*
 * A hex view of a byte buffer. Each byte sits in a 32-bit cell of m_model, which holds the cells,
 * caret, selection and top line; this class does layout, painting, scrolling and input. Key and
 * mouse handlers change the model, then call Changed, which lays out if dirty, syncs both bars,
 * places the caret and repaints. m_pShown holds the bytes last painted, and a cell whose byte
 * differs is drawn red until it is painted again. A resize or new font only marks the layout
 * dirty, and each handler that needs positions calls Layout first. Editing goes through the
 * ModifyDlg, QueryModifyEnable and ModifyData hooks.
 */
#include "gui/data_mem_edit.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "gui/hex_edit_keys.h"
#include "gui/memory_layout.h"
#include "gui/window_style.h"
#include "gui/work_control_bar.h"
#include "platform/qt/colorref.h"

using namespace quenlor::gui;

namespace quenlor::gui {

// Seven characters are kept back and each cell takes two. 40 characters give (40-7)/2 = 16 cells
// with no gap, 41 give 17 and so 16 with the group gap, and 8 give 0, which keeps the current
// layout.
DataLineLayout dataLineLayout(int chars, DataLineLayout current) {
    const int perLine = (chars - 7) / 2;
    if (perLine <= 1) return current;
    if (perLine > 16) return {16, true};
    return {perLine, false};
}

QString dataLineAddress(int firstCell, bool wide) {
    // Example: cell 0x1A0 gives "01A0 - " narrow or "000001A0 " wide. rightJustified pads but
    // never cuts, so a fifth digit widens the narrow form.
    const QString digits = QString::number(uint32_t(firstCell), 16).toUpper();
    return wide ? digits.rightJustified(8, QLatin1Char('0')) + QLatin1Char(' ')
                : digits.rightJustified(4, QLatin1Char('0')) + QStringLiteral(" - ");
}

}  // namespace quenlor::gui

namespace {

constexpr uint32_t kChangedColor = 0x0000FF;  // red
// The group gap goes before column 8.
constexpr int kGroupCells = 8;
constexpr int kGapChars = 2;  // "- "
// Width of the caret in the address column, in characters.
constexpr int kAddressDigits = 4;

QString hexText(uint32_t value, int digits) {
    // Pads with zeros but does not cut, so a value wider than digits keeps all its digits.
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

CDataMemEdit::CDataMemEdit(QWidget* parent)
    : QAbstractScrollArea(parent), m_model(HexEditConfig{1, 0x0F, 0xFF}) {
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
}

CDataMemEdit::~CDataMemEdit() = default;

bool CDataMemEdit::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setVerticalScrollBarPolicy(style & kWsVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(style & kWsHScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setGeometry(rect);
    if (auto* bar = qobject_cast<CWorkControlBar*>(parent)) bar->AttachFocusChild(this);
    setVisible(style & kWsVisible);
    setFont(m_font);
    viewport()->update();
    return true;
}

// Every store is accepted, so a typed hex digit always moves the caret on.
bool CDataMemEdit::ModifyData(unsigned, unsigned) {
    return true;
}

// Lets every request and keystroke through; both are gated on it in keyPressEvent.
bool CDataMemEdit::ModifyDlg() {
    return true;
}

bool CDataMemEdit::QueryModifyEnable() {
    return true;
}

void CDataMemEdit::SetData(const char* bytes, unsigned length) {
    if (!bytes) length = 0;
    std::vector<uint32_t> cells(length);
    // The uint8_t cast maps a negative char to 0..255, so char -1 becomes 255.
    for (unsigned i = 0; i < length; ++i) cells[i] = uint8_t(bytes[i]);
    // The caret and the view stay where they were, as far as the new data reaches.
    const int caret = m_model.Caret(), digit = m_model.Digit(), top = m_model.Top();
    const HexArea area = m_model.Area();
    m_model.SetCells(std::move(cells));
    m_model.SetCaret(caret, area, digit);
    m_model.SetTop(top);
    // The shown copy is sized with the data, so no cell is drawn or compared past it.
    m_pShown.resize(length, 0);
    m_bLayoutDirty = true;
    viewport()->update();
}

void CDataMemEdit::SetLength(unsigned length) {
    m_model.MutableCells().resize(length, 0);
    m_pShown.resize(length, 0);
    // A selection reaching past the new end is dropped.
    if (m_model.Selected().second > int(length)) m_model.ClearSelection();
    m_model.SetCaret(m_model.Caret(), m_model.Area(), m_model.Digit());
    m_bLayoutDirty = true;
    viewport()->update();
}

std::vector<uint8_t> CDataMemEdit::GetData() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(m_model.Cells().size());
    // Only the low byte of each cell is returned.
    for (uint32_t cell : m_model.Cells()) bytes.push_back(uint8_t(cell));
    return bytes;
}

void CDataMemEdit::SetTextFont(const QFont& font) {
    m_font = font;
    m_bLayoutDirty = true;
    // The metrics are updated now, so widths used before the next paint already follow the new
    // font.
    Measure();
}

void CDataMemEdit::Measure() {
    const QFontMetrics fm(m_font);
    // Never a zero width: positions are divided by it.
    m_nCharWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_nLineHeight = std::max(1, fm.height());
}

int CDataMemEdit::CellX(int column) const {
    // In grouped mode, columns from 8 on move right by the gap. If m_nCellChars were 2 with
    // 8-pixel characters and m_nHexX 56, column 9 would be at 56 + (18 + 2) * 8 = 216.
    const int gap = m_bGroupGap && column >= kGroupCells ? kGapChars : 0;
    return m_nHexX + (column * m_nCellChars + gap) * m_nCharWidth;
}

void CDataMemEdit::Layout() {
    Measure();
    m_nHexX = m_bShowAddress ? AddressChars() * m_nCharWidth : 0;
    // The gap counts only when a line has more than 8 cells to separate.
    const int hexChars = m_nPerLine * m_nCellChars + (m_bGroupGap && m_nPerLine > kGroupCells ? kGapChars : 0);
    // One blank character separates the hex column from the character column.
    m_nCharsX = m_nHexX + (m_bShowHex ? (hexChars + 1) * m_nCharWidth : 0);
    const int fit = std::max(1, viewport()->height() / m_nLineHeight);
    // At least one line, no more than fit the viewport, and no more than the data has rows.
    m_nLines = std::max(1, std::min(fit, totalRows(m_model.Count(), m_nPerLine)));
    // The model gets the same geometry, so its line moves and paging match what is drawn.
    m_model.SetGeometry(m_nPerLine, m_nLines);
    m_bLayoutDirty = false;
    UpdateScrollbars();
    RepositionCaret(m_model.Caret());
}

HexGrid CDataMemEdit::Grid() const {
    HexGrid g;
    g.charWidth = m_nCharWidth;
    g.lineHeight = m_nLineHeight;
    g.rows = m_nLines;
    g.addressChars = m_bShowAddress ? AddressChars() : 0;
    // The hit test works in characters. -1 for the character column keeps hits out of it when that
    // column is hidden.
    g.hexStart = m_nHexX / std::max(1, m_nCharWidth);
    g.cellChars = m_nCellChars;
    g.groupCells = m_bGroupGap ? kGroupCells : 0;
    g.gapChars = kGapChars;
    g.charsStart = m_bShowChars ? m_nCharsX / std::max(1, m_nCharWidth) : -1;
    g.showHex = m_bShowHex;
    return g;
}

QRect CDataMemEdit::CellRect(int cell) const {
    const int offset = cell - m_model.Top();
    // A cell above the top gets line -1, which puts it above the viewport.
    const int line = offset >= 0 ? offset / m_nPerLine : -1;
    return {CellX(cell % m_nPerLine) - m_nHScroll, line * m_nLineHeight, m_nCharWidth, m_nLineHeight};
}

void CDataMemEdit::UpdateScrollbars() {
    const GridScroll s{m_model.Count(), m_nPerLine, m_nLines};
    m_bSyncingBars = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, s.BarLimit());
    v->setPageStep(std::max(1, m_nLines));
    v->setSingleStep(1);
    v->setValue(s.BarValue(m_model.Top()));
    v->setEnabled(s.BarLimit() > 0);
    const int cw = std::max(1, m_nCharWidth);
    // The content width in characters: up to the character column, plus one character per cell
    // when that column is shown.
    const int width = m_nCharsX / cw + (m_bShowChars ? m_nPerLine : 0);
    const int columns = std::max(1, viewport()->width() / cw);
    QScrollBar* h = horizontalScrollBar();
    // Example: a width of 60 in a 40-column viewport gives the range 0..20.
    h->setRange(0, std::max(0, width - columns));
    h->setPageStep(columns);
    h->setSingleStep(1);
    h->setValue(m_nHScroll / cw);
    // The offset is read back from the bar, so a range that shrank also pulls the view back.
    m_nHScroll = h->value() * cw;
    m_bSyncingBars = false;
}

void CDataMemEdit::scrollContentsBy(int, int) {
    if (m_bSyncingBars) return;
    // The vertical bar counts lines and the horizontal bar counts characters.
    m_model.SetTop(verticalScrollBar()->value() * m_nPerLine);
    m_nHScroll = horizontalScrollBar()->value() * std::max(1, m_nCharWidth);
    RepositionCaret(m_model.Caret());
    viewport()->update();
}

void CDataMemEdit::SetSel(int start, int end) {
    m_model.SetSelection(start, end);
    // The caret is four digits wide in the address column and one character wide elsewhere.
    if (m_model.Area() == HexArea::Address)
        CreateAddressCaret();
    else
        CreateEditCaret();
    RepositionCaret(m_model.Caret());
    viewport()->update();
}

void CDataMemEdit::SelInsert(int position, int count) {
    if (!m_model.HasBuffer()) return;
    m_model.InsertAt(position, count);
    // The shown copy grows with the model, so painting never indexes past it.
    m_pShown.resize(size_t(m_model.Count()), 0);
    m_bLayoutDirty = true;
    Changed();
}

void CDataMemEdit::SelDelete(int start, int end) {
    m_model.Erase(start, end);
    Changed();
}

void CDataMemEdit::Move(int across, int down) {
    m_model.Move(across, down);
    Changed();
}

void CDataMemEdit::ScrollIntoView(int cell) {
    if (m_bLayoutDirty) Layout();
    if (cell < 0 || cell >= m_model.Count()) return;
    const int top = m_model.Top();
    // A cell already on screen does not scroll the view.
    if (cell >= top && cell < top + m_nLines * m_nPerLine) return;
    const int line = std::max(0, cell / m_nPerLine - m_nLines / 3);
    m_model.SetTop(line * m_nPerLine);
    Changed();
}

void CDataMemEdit::CreateAddressCaret() {
    m_nCaretWidth = kAddressDigits * std::max(1, m_nCharWidth);
}

void CDataMemEdit::CreateEditCaret() {
    m_nCaretWidth = std::max(1, m_nCharWidth);
}

void CDataMemEdit::RepositionCaret(int cell) {
    const int offset = cell - m_model.Top();
    const int line = offset >= 0 ? offset / m_nPerLine : -1;
    int x = 0;
    switch (m_model.Area()) {
    // In the address column the caret sits at the line's start.
    case HexArea::Address: x = 0; break;
    case HexArea::Hex: x = CellX(cell % m_nPerLine); break;
    case HexArea::Chars: x = m_nCharsX + (cell % m_nPerLine) * m_nCharWidth; break;
    }
    m_ptCaret = QPoint(x - m_nHScroll, line * m_nLineHeight);
    // The caret shows only with a buffer and focus, on a drawn line, and wholly inside the
    // viewport.
    m_bCaretShown = m_model.HasBuffer() && hasFocus() && line >= 0 && line < m_nLines &&
                    viewport()->rect().contains(CaretRect());
}

int CDataMemEdit::CalcPos(QPoint point) {
    if (m_bLayoutDirty) Layout();
    // The hit test uses content coordinates, so the horizontal scroll is added back.
    const auto hit = m_model.HitTest(Grid(), point.x() + m_nHScroll, point.y());
    if (!hit) return -1;
    // Only the area and digit come from the hit; the caret cell stays and the caller gets the
    // index.
    m_model.SetCaret(m_model.Caret(), hit->area, hit->digit);
    return hit->index;
}

void CDataMemEdit::UpdateUI() {
    UpdateScrollbars();
    viewport()->update();
}

void CDataMemEdit::Changed() {
    if (m_bLayoutDirty) Layout();
    UpdateScrollbars();
    RepositionCaret(m_model.Caret());
    viewport()->update();
}

bool CDataMemEdit::event(QEvent* e) {
    // The editor's keys are claimed ahead of the frame's shortcuts.
    if (e->type() == QEvent::ShortcutOverride && m_model.HasBuffer() &&
        hexEditClaimsKey(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void CDataMemEdit::paintEvent(QPaintEvent* event) {
    if (m_bLayoutDirty) Layout();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), quenlor::colorFromColorRef(m_crBack));
    if (!m_model.HasBuffer()) return;
    p.setFont(m_font);
    const int ascent = QFontMetrics(m_font).ascent();
    const int cw = m_nCharWidth;
    // Bounding by the shown copy keeps every m_pShown index in range.
    const int count = std::min(m_model.Count(), int(m_pShown.size()));
    const QColor text = quenlor::colorFromColorRef(m_crText);
    const QColor changed = quenlor::colorFromColorRef(kChangedColor);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::Active, QPalette::HighlightedText);
    const auto& cells = m_model.Cells();
    const QRect dirty = event->rect();

    for (int r = 0; r < m_nLines; ++r) {
        const int first = m_model.Top() + r * m_nPerLine;
        if (first >= count) break;
        const int y = r * m_nLineHeight;
        if (m_bShowAddress) {
            p.setPen(text);
            p.drawText(QPoint(-m_nHScroll, y + ascent), dataLineAddress(first, m_bWideAddress));
        }
        for (int j = 0; j < m_nPerLine && first + j < count; ++j) {
            const size_t i = size_t(first + j);
            const uint32_t value = cells[i] & 0xFF;
            const bool selected = m_model.IsSelected(int(i));
            // A selected cell uses the highlight text colour; otherwise a cell is black if it
            // matches its last painted byte and red if it does not.
            const QColor pen = selected ? highlightText : value == m_pShown[i] ? text : changed;
            const QRect cell(CellX(j) - m_nHScroll, y, m_nCellChars * cw, m_nLineHeight);
            if (m_bShowHex) {
                if (m_bGroupGap && j == kGroupCells) {
                    // The "- " separator is drawn in the gap before column 8.
                    p.setPen(text);
                    p.drawText(QPoint(cell.left() - kGapChars * cw, y + ascent), QStringLiteral("- "));
                }
                if (selected) p.fillRect(cell, highlight);
                p.setPen(pen);
                p.drawText(QPoint(cell.left(), y + ascent), hexText(value & 0xF, 1));
            }
            if (m_bShowChars) {
                const QRect c(m_nCharsX + j * cw - m_nHScroll, y, cw, m_nLineHeight);
                if (selected) p.fillRect(c, highlight);
                p.setPen(pen);
                p.drawText(QPoint(c.left(), y + ascent),
                           QString(value >= 0x20 && value < 0x7F ? QChar(char16_t(value)) : QLatin1Char('.')));
            }
            // Only a cell that reaches the screen counts as painted.
            if (cell.intersects(dirty)) m_pShown[i] = uint8_t(value);
        }
    }
    if (m_bCaretShown) {
        // XOR with white inverts the colours under the caret rectangle.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(CaretRect(), Qt::white);
    }
}

void CDataMemEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Measure();
    // Measure keeps the char width at least 1, so dividing by it is defined.
    const DataLineLayout l = dataLineLayout(viewport()->width() / m_nCharWidth, {m_nPerLine, m_bGroupGap});
    m_nPerLine = l.perLine;
    m_bGroupGap = l.groupGap;
    // The rest of the layout is rebuilt at the next paint or handler.
    m_bLayoutDirty = true;
}

void CDataMemEdit::keyPressEvent(QKeyEvent* event) {
    if (!m_model.HasBuffer()) {
        // Ignored, so the key passes on to the parent.
        event->ignore();
        return;
    }
    if (m_bLayoutDirty) Layout();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    auto move = [&](auto&& step) {
        // With Shift the step extends the selection from its anchor; without Shift it clears the
        // selection first.
        if (shift)
            m_model.BeginExtend();
        else
            m_model.ClearSelection();
        step();
        if (shift) m_model.EndExtend();
    };
    auto page = [&](int direction) {
        const GridScroll s{m_model.Count(), m_nPerLine, m_nLines};
        // Example: page 128, caret 50 and 100 cells give caret 99 on PageDown.
        const int caret = std::clamp(m_model.Caret() + direction * s.Page(), 0, m_model.Count() - 1);
        m_model.SetCaret(caret, m_model.Area(), m_model.Digit());
        m_model.SetTop(direction < 0 ? s.PageUp(m_model.Top()) : s.PageDown(m_model.Top()));
        // After the page scroll, the top is moved again so the clamped caret is on screen.
        m_model.SetTop(m_model.TopShowing(caret));
    };
    switch (event->key()) {
    case Qt::Key_Left: move([&] { m_model.Move(-1, 0); }); break;
    case Qt::Key_Right: move([&] { m_model.Move(1, 0); }); break;
    case Qt::Key_Up: move([&] { m_model.Move(0, -1); }); break;
    case Qt::Key_Down: move([&] { m_model.Move(0, 1); }); break;
    case Qt::Key_Home: move([&] { m_model.Home(ctrl); }); break;
    case Qt::Key_End: move([&] { m_model.End(ctrl); }); break;
    case Qt::Key_PageUp: move([&] { page(-1); }); break;
    case Qt::Key_PageDown: move([&] { page(1); }); break;
    case Qt::Key_Insert:
        m_model.Insert();
        // After the insert the shown copy grows to match, as in SelInsert.
        m_pShown.resize(size_t(m_model.Count()), 0);
        m_bLayoutDirty = true;
        break;
    case Qt::Key_Delete:
        // When the model's Delete returns false, the clear command runs instead.
        if (!m_model.Delete()) OnEditClear();
        break;
    default: {
        const QString typed = event->text();
        const int key = event->key();
        // Ctrl+C, V, X and Z are the edit requests.
        const bool request = ctrl && (key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X || key == Qt::Key_Z);
        // A printable character typed without Ctrl or Alt, or Backspace, counts as typing.
        const bool character = !ctrl && !(event->modifiers() & Qt::AltModifier) && !typed.isEmpty() &&
                               (typed.at(0).isPrint() || key == Qt::Key_Backspace);
        // Every other key goes to the base class.
        if (!request && !character) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!ModifyDlg()) return;
        if (request) {
            if (key == Qt::Key_C) OnEditCopy();
            if (key == Qt::Key_V) OnEditPaste();
            if (key == Qt::Key_X) OnEditCut();
            if (key == Qt::Key_Z) OnEditUndo();
            return;
        }
        if (!QueryModifyEnable()) return;
        if (key == Qt::Key_Backspace) {
            m_model.Backspace();
        } else if (m_model.Area() == HexArea::Hex) {
            const int index = m_model.Caret();
            // In the hex area the caret moves on only when the model takes the digit and the
            // ModifyData hook accepts the new cell value.
            if (m_model.Store(typed.at(0).unicode()) &&
                ModifyData(unsigned(index), m_model.Cells()[size_t(index)]))
                m_model.Move(1, 0);
        } else {
            // In the other areas the character goes to the model as typed.
            m_model.Type(typed.at(0).unicode());
        }
        break;
    }
    }
    event->accept();
    Changed();
}

void CDataMemEdit::mousePressEvent(QMouseEvent* event) {
    // The caret stays hidden until Changed places it again.
    m_bCaretShown = false;
    setFocus(Qt::MouseFocusReason);
    // A non-left press, or a press with no buffer, only takes focus and repaints.
    if (event->button() != Qt::LeftButton || !m_model.HasBuffer()) {
        viewport()->update();
        return;
    }
    if (m_bLayoutDirty) Layout();
    const QPoint pos = event->position().toPoint();
    const auto hit = m_model.HitTest(Grid(), pos.x() + m_nHScroll, pos.y());
    if (hit) {
        if (event->modifiers() & Qt::ShiftModifier) {
            // From the caret cell before the press.
            m_model.BeginExtend();
            m_model.SetCaret(hit->index, hit->area, hit->digit);
            m_model.EndExtend();
        } else {
            m_model.SetCaret(hit->index, hit->area, hit->digit);
            // The anchor of a drag.
            m_model.SetSelection(hit->index, hit->index);
        }
        // The caret width follows the area that was hit.
        if (hit->area == HexArea::Address)
            CreateAddressCaret();
        else
            CreateEditCaret();
    }
    Changed();
}

void CDataMemEdit::mouseMoveEvent(QMouseEvent* event) {
    // A drag needs the left button, a buffer and an anchor set by a press.
    if (!(event->buttons() & Qt::LeftButton) || !m_model.HasBuffer() || m_model.Anchor() < 0) return;
    if (m_bLayoutDirty) Layout();
    const GridScroll s{m_model.Count(), m_nPerLine, m_nLines};
    QPoint pos = event->position().toPoint();
    bool changed = false;
    if (pos.y() < 0 || pos.y() >= viewport()->height()) {
        // A pointer above or below the viewport scrolls one line per move event.
        const int top = pos.y() < 0 ? s.LineUp(m_model.Top()) : s.LineDown(m_model.Top());
        changed = top != m_model.Top();
        m_model.SetTop(top);
    }
    // y is clamped into the last drawn line, so an off-screen pointer still hits a cell on the
    // edge line.
    pos.setY(std::clamp(pos.y(), 0, m_nLines * m_nLineHeight - 1));
    const auto hit = m_model.HitTest(Grid(), pos.x() + m_nHScroll, pos.y());
    // Address hits are ignored, and the selection is only reset when its end cell changes.
    if (hit && hit->area != HexArea::Address && hit->index != m_model.SelEnd()) {
        m_model.SetSelection(m_model.Anchor(), hit->index);
        changed = true;
    }
    if (changed) Changed();
}

void CDataMemEdit::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void CDataMemEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Only a double click that lands on a cell reaches ModifyDlg.
    if (event->button() == Qt::LeftButton && m_model.HasBuffer() && CalcPos(event->position().toPoint()) >= 0)
        ModifyDlg();
}

void CDataMemEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted so no parent context menu opens.
    event->accept();
}

void CDataMemEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!m_model.HasBuffer()) return;
    if (m_bLayoutDirty) Layout();
    const int step = -event->angleDelta().y() / 40;
    const GridScroll s{m_model.Count(), m_nPerLine, m_nLines};
    const int limit = s.BarLimit();
    const auto next = wheelPosition(s.BarValue(m_model.Top()), limit, step);
    if (!next) return;
    // Like the cell grid, the wheel snaps to the top or the last page at the bar's ends and
    // otherwise moves by whole lines.
    const int top = *next == 0 ? 0 : *next == limit ? s.LastPage() : m_model.Top() + step * m_nPerLine;
    if (top == m_model.Top()) return;
    m_model.SetTop(top);
    Changed();
}

void CDataMemEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Placing the caret again re-checks focus, so the caret can show.
    RepositionCaret(m_model.Caret());
    viewport()->update();
}

void CDataMemEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Without focus the caret is hidden at the next paint.
    m_bCaretShown = false;
    viewport()->update();
}

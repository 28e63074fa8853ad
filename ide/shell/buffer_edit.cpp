/*
 * Shows 16-bit words in a scrollable hex view with optional address, hex and character columns. A
 * hex edit model holds the caret, selection, top index and edits. The widget measures a
 * fixed-pitch font to lay out the columns in pixels, keeps the scroll bars in step with the
 * model's top, and places and paints a caret. Key, mouse and wheel input turns into model calls.
 * Resizing, loading a buffer or inserting words sets m_bMetricsDirty, and layout is measured again
 * before the next paint or input. Changed runs the usual sequence after an edit: metrics if dirty,
 * then scroll bars, caret and repaint.
 */
#include "ide/shell/buffer_edit.h"

#include <QContextMenuEvent>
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
#include "ide/editor/editor_rules.h"
#include "ide/shell/main_frame.h"
#include "platform/qt/colorref.h"

namespace quenlor::ide {

using quenlor::gui::GridScroll;
using quenlor::gui::HexArea;
using quenlor::gui::HexEditConfig;

namespace {

// Upper-case hex padded with zeros: 0x2A with 4 digits gives "002A"; a longer value is not cut.
QString hexText(uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The IDE's background colour: the main frame's, when the control lives in it.
uint32_t ideBackground(const QWidget* widget) {
    // Walks up the parent chain to the first CMainFrame; with none, the editor default is used.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* frame = qobject_cast<const CMainFrame*>(w)) return frame->backgroundColor();
    return EditorSettings::kDefaultBackground;
}

}  // namespace

CBufferEdit::CBufferEdit(QWidget* parent)
    : QAbstractScrollArea(parent), m_model(HexEditConfig{4, 0xFFFF, 0xFFFF}) {
    // The caret starts on the address of word 0.
    m_model.SetCaret(0, HexArea::Address);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
}

CBufferEdit::~CBufferEdit() = default;

// Style flags decide scroll bar policy and visibility. The font and colours are reset, and metrics
// are marked dirty so the next paint measures them. The result is always true.
bool CBufferEdit::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    using namespace quenlor::gui;
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setVerticalScrollBarPolicy(style & kWsVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(style & kWsHScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setGeometry(rect);
    setVisible(style & kWsVisible);

    m_font = QFont(QStringLiteral("Courier"));
    m_font.setPixelSize(14);
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    m_crText = 0x000000;
    m_crBack = ideBackground(parentWidget());
    m_bMetricsDirty = true;
    viewport()->update();
    setFont(m_font);
    return true;
}

void CBufferEdit::SetBuffer(const uint16_t* words, size_t count) {
    std::vector<uint32_t> cells;
    // A null pointer gives an empty buffer whatever count says; each word is widened into a 32-bit
    // cell.
    if (words) cells.assign(words, words + count);
    m_model.SetCells(std::move(cells));
    m_bMetricsDirty = true;
    Changed();
}

std::vector<uint16_t> CBufferEdit::GetBuffer() const {
    std::vector<uint16_t> words;
    words.reserve(m_model.Cells().size());
    // Cells are cut back to their low 16 bits.
    for (uint32_t cell : m_model.Cells()) words.push_back(uint16_t(cell));
    return words;
}

int CBufferEdit::CaretPart() const {
    switch (m_model.Area()) {
    case HexArea::Address: return kPartAddress;
    case HexArea::Chars: return kPartChars;
    case HexArea::Hex: break;
    }
    static constexpr int kDigitParts[] = {kPartDigit1, kPartDigit2, kPartDigit3, kPartDigit4};
    // The digit is clamped, so an index outside 0 to 3 maps to the first or last digit part.
    return kDigitParts[std::clamp(m_model.Digit(), 0, 3)];
}

// Turns pixel offsets into character columns for hit testing: addressChars is 0 when addresses are
// hidden, and charsStart is -1 when the character column is hidden.
quenlor::gui::HexGrid CBufferEdit::Grid() const {
    quenlor::gui::HexGrid g;
    g.charWidth = m_nCharWidth;
    g.lineHeight = std::max(1, m_nLineHeight);
    g.rows = m_model.Rows();
    g.addressChars = m_bShowAddress ? m_nHexX / m_nCharWidth : 0;
    g.hexStart = m_nHexX / m_nCharWidth;
    g.cellChars = kCellChars;
    g.showHex = m_bShowHex;
    g.charsStart = m_bShowChars ? m_nCharsX / m_nCharWidth : -1;
    return g;
}

void CBufferEdit::Metrics() {
    const QFontMetrics fm(m_font);
    // Never a zero width: positions are divided by it.
    m_nCharWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_nLineHeight = std::max(1, fm.height());
    m_nAddrX = 0;
    // The 9 or 7 characters match the address text paintEvent draws: eight hex digits and a blank,
    // or four digits and " - ".
    m_nHexX = m_bShowAddress ? m_nCharWidth * (m_bWideAddress ? 9 : 7) : 0;
    // The hex column takes kCellChars characters per word plus one separating character.
    m_nCharsX = m_nHexX + (m_bShowHex ? (kWordsPerRow * kCellChars + 1) * m_nCharWidth : 0);
    const QSize client = viewport()->size();
    m_nRows = std::max(1, client.height() / m_nLineHeight);
    m_nColumns = std::max(1, client.width() / m_nCharWidth);
    const int needed = quenlor::gui::totalRows(m_model.Count(), kWordsPerRow);
    // The model gets no more rows than the buffer fills: a 100 px viewport with 16 px lines fits
    // 6, but a buffer needing 2 rows gets 2, and never fewer than 1.
    m_model.SetGeometry(kWordsPerRow, std::max(1, std::min(m_nRows, needed)));
    m_bMetricsDirty = false;
    UpdateScrollbars();
    PlaceCaret();
}

void CBufferEdit::UpdateScrollbars() {
    const GridScroll s{m_model.Count(), kWordsPerRow, m_model.Rows()};
    // The flag stops scrollContentsBy from writing bar values back into the model while ranges and
    // values are being set.
    m_bSyncingBars = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, s.BarLimit());
    v->setPageStep(std::max(1, s.rows));
    v->setSingleStep(1);
    v->setValue(s.BarValue(m_model.Top()));
    v->setEnabled(s.BarLimit() > 0);
    // Total width in characters is the character column's start plus one character per word when
    // that column is shown.
    const int width = m_nCharsX / m_nCharWidth + (m_bShowChars ? kWordsPerRow : 0);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, width - m_nColumns));
    h->setPageStep(std::max(1, m_nColumns));
    h->setSingleStep(1);
    h->setValue(m_nHScroll / m_nCharWidth);
    // Reading the bar back snaps the pixel offset to whole characters and clamps it to the new
    // range: 50 px at 8 px per character becomes 48.
    m_nHScroll = h->value() * m_nCharWidth;
    m_bSyncingBars = false;
}

void CBufferEdit::scrollContentsBy(int, int) {
    if (m_bSyncingBars) return;
    // A bar value counts rows, so the top index is that value times kWordsPerRow.
    m_model.SetTop(verticalScrollBar()->value() * kWordsPerRow);
    m_nHScroll = horizontalScrollBar()->value() * m_nCharWidth;
    PlaceCaret();
    viewport()->update();
}

void CBufferEdit::PlaceCaret() {
    const int offset = m_model.Caret() - m_model.Top();
    // A caret above the top gets row -1, which keeps it hidden below.
    const int row = offset >= 0 ? offset / kWordsPerRow : -1;
    const int column = m_model.Caret() % kWordsPerRow;
    int x = m_nAddrX;
    switch (m_model.Area()) {
    case HexArea::Address: break;
    case HexArea::Hex: x = m_nHexX + (column * kCellChars + m_model.Digit()) * m_nCharWidth; break;
    case HexArea::Chars: x = m_nCharsX + column * m_nCharWidth; break;
    }
    m_ptCaret = QPoint(x - m_nHScroll, row * std::max(1, m_nLineHeight));
    const QRect caret(m_ptCaret, QSize(m_nCharWidth, std::max(1, m_nLineHeight)));
    // The caret shows only with a buffer, focus, a visible row and its whole cell inside the
    // viewport.
    m_bCaretShown = m_model.HasBuffer() && hasFocus() && row >= 0 && row < m_model.Rows() &&
                    viewport()->rect().contains(caret);
}

void CBufferEdit::Changed() {
    if (m_bMetricsDirty) Metrics();
    UpdateScrollbars();
    PlaceCaret();
    viewport()->update();
}

bool CBufferEdit::event(QEvent* e) {
    // The editor's keys are claimed ahead of the frame's shortcuts.
    if (e->type() == QEvent::ShortcutOverride && m_model.HasBuffer() &&
        quenlor::gui::hexEditClaimsKey(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void CBufferEdit::paintEvent(QPaintEvent*) {
    if (m_bMetricsDirty) Metrics();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), colorFromColorRef(m_crBack));
    // Without a buffer only the background is painted.
    if (!m_model.HasBuffer()) return;
    p.setFont(m_font);
    const int ascent = QFontMetrics(m_font).ascent();
    const int cw = m_nCharWidth;
    const int count = m_model.Count();
    const QColor text = colorFromColorRef(m_crText);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::Active, QPalette::HighlightedText);
    const auto& cells = m_model.Cells();

    auto drawCell = [&](int x, int y, int chars, const QString& s, bool selected) {
        const QRect r(x, y, chars * cw, m_nLineHeight);
        if (selected) p.fillRect(r, highlight);
        p.setPen(selected ? highlightText : text);
        p.drawText(QPoint(x, y + ascent), s);
    };
    for (int r = 0; r < m_model.Rows(); ++r) {
        const int first = m_model.Top() + r * kWordsPerRow;
        // Rows past the last word stay blank.
        if (first >= count) break;
        const int y = r * m_nLineHeight;
        if (m_bShowAddress) {
            const QString address = m_bWideAddress ? hexText(uint32_t(first), 8) + QLatin1Char(' ')
                                                   : hexText(uint32_t(first), 4) + QStringLiteral(" - ");
            p.setPen(text);
            p.drawText(QPoint(m_nAddrX - m_nHScroll, y + ascent), address);
        }
        for (int j = 0; j < kWordsPerRow && first + j < count; ++j) {
            const int index = first + j;
            // Only the low 16 bits are shown, whatever the cell holds.
            const uint32_t word = cells[size_t(index)] & 0xFFFF;
            const bool selected = m_model.IsSelected(index);
            if (m_bShowHex)
                drawCell(m_nHexX + j * kCellChars * cw - m_nHScroll, y, kCellChars, hexText(word, 4) + QLatin1Char(' '),
                         selected);
            if (m_bShowChars) {
                // Printable ASCII 0x20 to 0x7E is shown as itself; any other word shows as '.'.
                const QChar c = word >= 0x20 && word < 0x7F ? QChar(char16_t(word)) : QLatin1Char('.');
                drawCell(m_nCharsX + j * cw - m_nHScroll, y, 1, QString(c), selected);
            }
        }
    }
    if (m_bCaretShown) {
        // XOR with white inverts the cell under the caret, so the digit stays readable.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(m_ptCaret, QSize(cw, m_nLineHeight)), Qt::white);
    }
}

void CBufferEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Layout is only marked dirty here; the next paint or input measures again.
    m_bMetricsDirty = true;
}

void CBufferEdit::keyPressEvent(QKeyEvent* event) {
    if (!m_model.HasBuffer()) {
        // Ignored keys pass on to the parent while no buffer is loaded.
        event->ignore();
        return;
    }
    if (m_bMetricsDirty) Metrics();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const GridScroll s{m_model.Count(), kWordsPerRow, m_model.Rows()};
    // With Shift, a move is wrapped in BeginExtend and EndExtend, so the selection grows from its
    // anchor instead of being replaced.
    auto extend = [&](auto&& move) {
        if (shift) m_model.BeginExtend();
        move();
        if (shift) m_model.EndExtend();
    };
    switch (event->key()) {
    case Qt::Key_Up: extend([&] { m_model.Move(0, -1); }); break;
    case Qt::Key_Down: extend([&] { m_model.Move(0, 1); }); break;
    case Qt::Key_Left: extend([&] { m_model.Move(-1, 0); }); break;
    case Qt::Key_Right: extend([&] { m_model.Move(1, 0); }); break;
    // Page keys move the view's top through GridScroll rather than moving the caret by rows.
    case Qt::Key_PageUp: extend([&] { m_model.SetTop(s.PageUp(m_model.Top())); }); break;
    case Qt::Key_PageDown: extend([&] { m_model.SetTop(s.PageDown(m_model.Top())); }); break;
    case Qt::Key_Home:
        if (!shift) m_model.ClearSelection();
        extend([&] { m_model.Home(ctrl); });
        break;
    case Qt::Key_End:
        if (!shift) m_model.ClearSelection();
        extend([&] { m_model.End(ctrl); });
        break;
    case Qt::Key_Insert:
        // The control's own buffer grows.
        if (m_model.Insert() > 0) m_bMetricsDirty = true;
        break;
    case Qt::Key_Delete:
        // With a selection this is a clear request, which changes no word.
        m_model.Delete();
        break;
    case Qt::Key_Tab: break;
    case Qt::Key_Backspace: m_model.Backspace(); break;
    default: {
        const QString typed = event->text();
        // Ctrl or Alt chords and non-printable text go to the base class; only the first typed
        // character reaches the model.
        if (ctrl || (event->modifiers() & Qt::AltModifier) || typed.isEmpty() || !typed.at(0).isPrint()) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        m_model.Type(typed.at(0).unicode());
        break;
    }
    }
    event->accept();
    Changed();
}

void CBufferEdit::mousePressEvent(QMouseEvent* event) {
    // The caret is hidden at once and comes back only through PlaceCaret below.
    m_bCaretShown = false;
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !m_model.HasBuffer()) {
        viewport()->update();
        return;
    }
    if (m_bMetricsDirty) Metrics();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (shift) m_model.BeginExtend();
    const QPoint pos = event->position().toPoint();
    // Adding the horizontal offset turns the viewport x into content x.
    const auto hit = m_model.HitTest(Grid(), pos.x() + m_nHScroll, pos.y());
    if (hit) {
        m_model.SetCaret(hit->index, hit->area, hit->digit);
        if (shift && hit->area != HexArea::Address) m_model.EndExtend();
    }
    PlaceCaret();
    // The caret comes back only without a selection.
    if (m_model.HasSelection()) m_bCaretShown = false;
    viewport()->update();
}

void CBufferEdit::mouseMoveEvent(QMouseEvent* event) {
    // A selection exists once it has an anchor, even before it holds a word.
    if (!(event->buttons() & Qt::LeftButton) || !m_model.HasBuffer() || m_model.Anchor() < 0) return;
    if (m_bMetricsDirty) Metrics();
    const GridScroll s{m_model.Count(), kWordsPerRow, m_model.Rows()};
    QPoint pos = event->position().toPoint();
    const int bottom = m_model.Rows() * m_nLineHeight;
    bool changed = false;
    // A drag above or below the viewport scrolls one line for each move event.
    if (pos.y() < 0 || pos.y() >= viewport()->height()) {
        const int top = pos.y() < 0 ? s.LineUp(m_model.Top()) : s.LineDown(m_model.Top());
        changed = top != m_model.Top();
        m_model.SetTop(top);
    }
    // y is clamped into the model's last row so the hit test always lands on a row: with 6 rows of
    // 16 px, y goes no higher than 95.
    pos.setY(std::clamp(pos.y(), 0, bottom - 1));
    const auto hit = m_model.HitTest(Grid(), pos.x() + m_nHScroll, pos.y());
    // The selection is redrawn only when the word under the pointer changes.
    if (hit && hit->index != m_model.SelEnd()) {
        m_model.SetSelection(m_model.Anchor(), hit->index);
        changed = true;
    }
    if (changed) {
        UpdateScrollbars();
        PlaceCaret();
        viewport()->update();
    }
}

void CBufferEdit::mouseReleaseEvent(QMouseEvent* event) {
    // Releases, double clicks and context menu requests are accepted here so they stop at this
    // control.
    event->accept();
}

void CBufferEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void CBufferEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

void CBufferEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!m_model.HasBuffer()) return;
    if (m_bMetricsDirty) Metrics();
    // One standard wheel notch of 120 gives a step of -3, so rolling away from the user scrolls up
    // three rows.
    const int step = -event->angleDelta().y() / 40;
    const GridScroll s{m_model.Count(), kWordsPerRow, m_model.Rows()};
    const int limit = s.BarLimit();
    const auto next = quenlor::gui::wheelPosition(s.BarValue(m_model.Top()), limit, step);
    if (!next) return;
    // The ends snap to the first or last page; in between the top moves by step whole rows.
    const int top = *next == 0 ? 0 : *next == limit ? s.LastPage() : m_model.Top() + step * kWordsPerRow;
    if (top == m_model.Top()) return;
    m_model.SetTop(top);
    Changed();
}

void CBufferEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Focus is part of the caret's visibility test, so the caret is placed again when focus comes
    // back.
    PlaceCaret();
    viewport()->update();
}

void CBufferEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Without focus the caret is hidden until focusInEvent places it again.
    m_bCaretShown = false;
    viewport()->update();
}

}  // namespace quenlor::ide

/*
 * Implements a scrollable hex byte editor over a byte vector it holds. Each row shows a six-digit
 * hex address, bytesPerRow_ cells of two hex digits three characters apart, and an ASCII column;
 * every position derives from the fixed font's digit width. The caret is a byte offset plus a flag
 * for which nibble is typed next; key and mouse handlers move it through moveCaret or SetCaret,
 * which clamp it to the data and scroll it into view. The vertical scroll value is the first shown
 * row, and updateScrollRange recomputes both ranges when the data, row width or viewport size
 * change.
 */
#include "hex_edit_ctrl.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/string_util.h"

namespace quenlor {

namespace {

// With the colon and a space, the address takes kAddressDigits + 2 character widths before the
// first cell.
constexpr int kAddressDigits = 6;
constexpr int kMargin = 4;

// Returns the value of a single typed ASCII hex digit, else -1, so keys giving several characters
// or non-ASCII text are not edits.
int hexValue(const QString& text) {
    if (text.size() != 1) return -1;
    const QChar c = text.at(0);
    return c.unicode() < 0x80 ? hexDigitValue(static_cast<char>(c.unicode())) : -1;
}

}  // namespace

CHexEditCtrl::CHexEditCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
    // A fixed font keeps every character at the '0' width the layout uses.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollRange();
}

void CHexEditCtrl::SetBytesPerRow(int count) {
    // Row width is at least 1, which keeps every division by bytesPerRow_ defined.
    bytesPerRow_ = std::max(1, count);
    updateScrollRange();
    ensureCaretVisible();
    Repaint();
}

// Resizes and zero-fills the buffer, putting the caret on the first byte's high nibble and
// scrolling to the top; the caller fills the returned buffer directly.
uint8_t* CHexEditCtrl::AllocateData(size_t length) {
    data_.assign(length, 0);
    caret_ = 0;
    lowNibble_ = false;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    return data_.data();
}

void CHexEditCtrl::SetData(std::vector<uint8_t> data) {
    const size_t length = data.size();
    // Goes through AllocateData so a new image also resets caret and scroll.
    std::copy(data.begin(), data.end(), AllocateData(length));
}

void CHexEditCtrl::Repaint() { viewport()->update(); }

int CHexEditCtrl::RowCount() const {
    // Rows round up: 33 bytes at 16 per row give (33 + 15) / 16 = 3 rows.
    return static_cast<int>((data_.size() + static_cast<size_t>(bytesPerRow_) - 1) / static_cast<size_t>(bytesPerRow_));
}

void CHexEditCtrl::SetCaret(size_t offset, bool lowNibble) {
    if (data_.empty()) return;
    // An offset past the end lands on the last byte.
    caret_ = std::min(offset, data_.size() - 1);
    lowNibble_ = lowNibble;
    ensureCaretVisible();
    Repaint();
}

int CHexEditCtrl::charWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))); }

int CHexEditCtrl::lineHeight() const { return std::max(1, fontMetrics().height()); }

int CHexEditCtrl::visibleRows() const { return std::max(1, viewport()->height() / lineHeight()); }

// With charWidth 8, column 0 starts at 4 + 8 * 8 = 68 and column 1 at 4 + 11 * 8 = 92.
int CHexEditCtrl::hexColumnX(int column) const { return kMargin + (kAddressDigits + 2 + column * 3) * charWidth(); }

int CHexEditCtrl::asciiX() const { return hexColumnX(bytesPerRow_) + charWidth(); }

void CHexEditCtrl::updateScrollRange() {
    // The vertical range counts rows so the last page ends on the last row: 100 rows with 20
    // visible give 0 to 80.
    verticalScrollBar()->setRange(0, std::max(0, RowCount() - visibleRows()));
    verticalScrollBar()->setPageStep(visibleRows());
    horizontalScrollBar()->setRange(0, std::max(0, asciiX() + bytesPerRow_ * charWidth() + kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void CHexEditCtrl::ensureCaretVisible() {
    const int row = static_cast<int>(caret_ / static_cast<size_t>(bytesPerRow_));
    QScrollBar* bar = verticalScrollBar();
    // Scrolls only as far as needed, bringing the caret row to the top or to the bottom.
    if (row < bar->value()) bar->setValue(row);
    else if (row >= bar->value() + visibleRows()) bar->setValue(row - visibleRows() + 1);
}

void CHexEditCtrl::moveCaret(long long bytes, bool keepNibble) {
    if (data_.empty()) return;
    // Signed and clamped, so Up from offset 5 with 16 per row lands on offset 0 instead of
    // wrapping.
    const long long target = std::clamp<long long>(static_cast<long long>(caret_) + bytes, 0,
                                                   static_cast<long long>(data_.size()) - 1);
    caret_ = static_cast<size_t>(target);
    if (!keepNibble) lowNibble_ = false;
    ensureCaretVisible();
    Repaint();
}

void CHexEditCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setPen(palette().text().color());
    const int first = verticalScrollBar()->value();
    const int dx = -horizontalScrollBar()->value();
    const int height = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int cw = charWidth();
    // One row more than fully fits is drawn, so a partly visible bottom row shows.
    for (int line = 0; line <= visibleRows() && first + line < RowCount(); ++line) {
        const size_t start = static_cast<size_t>(first + line) * static_cast<size_t>(bytesPerRow_);
        const int y = line * height + ascent;
        painter.drawText(dx + kMargin, y, QStringLiteral("%1:").arg(start, kAddressDigits, 16, QLatin1Char('0')).toUpper());
        for (int column = 0; column < bytesPerRow_ && start + static_cast<size_t>(column) < data_.size(); ++column) {
            const size_t offset = start + static_cast<size_t>(column);
            const uint8_t byte = data_[offset];
            const int x = dx + hexColumnX(column);
            // The highlight covers one digit: the left for the high nibble, the right once the
            // first digit is typed; it is hidden without focus.
            if (offset == caret_ && hasFocus()) {
                const int caretX = x + (lowNibble_ ? cw : 0);
                painter.fillRect(caretX, line * height, cw, height, palette().highlight());
            }
            painter.drawText(x, y, QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
            // Bytes outside 0x20 to 0x7E show as a dot.
            const QChar shown = byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar('.');
            painter.drawText(dx + asciiX() + column * cw, y, QString(shown));
        }
    }
}

void CHexEditCtrl::keyPressEvent(QKeyEvent* event) {
    const long long row = bytesPerRow_;
    const long long page = row * visibleRows();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        // Left steps back one nibble, from low to high, or onto the previous byte's low nibble.
        if (lowNibble_) {
            lowNibble_ = false;
            Repaint();
        } else if (caret_ > 0) {
            moveCaret(-1, true);
            lowNibble_ = true;
        }
        return;
    case Qt::Key_Right:
        // Right steps forward one nibble, from high to low, or onto the next byte's high nibble.
        if (!lowNibble_) {
            lowNibble_ = true;
            Repaint();
        } else if (caret_ + 1 < data_.size()) {
            moveCaret(1, false);
        }
        return;
    case Qt::Key_Up:
        moveCaret(-row, true);
        return;
    case Qt::Key_Down:
        moveCaret(row, true);
        return;
    case Qt::Key_PageUp:
        moveCaret(-page, true);
        return;
    case Qt::Key_PageDown:
        moveCaret(page, true);
        return;
    case Qt::Key_Home:
        // Home goes to the row start, or with Ctrl to the first byte.
        moveCaret(ctrl ? -static_cast<long long>(caret_) : -static_cast<long long>(caret_ % bytesPerRow_), false);
        return;
    // End goes to the row end, or with Ctrl past the data, where the clamp leaves it on the last
    // byte.
    case Qt::Key_End:
        moveCaret(ctrl ? static_cast<long long>(data_.size())
                       : static_cast<long long>(bytesPerRow_ - 1 - caret_ % bytesPerRow_),
                  false);
        return;
    default:
        break;
    }
    // Any other key edits only when it types one hex digit; otherwise the base class gets it.
    const int nibble = hexValue(event->text());
    if (nibble < 0 || data_.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    uint8_t& byte = data_[caret_];
    // Typing 3 then A over 0xFF gives 0x3F and then 0x3A.
    byte = lowNibble_ ? static_cast<uint8_t>((byte & 0xF0) | nibble) : static_cast<uint8_t>((byte & 0x0F) | nibble << 4);
    // After the low nibble the caret moves to the next byte; on the last byte it stays on the low
    // nibble, so further digits keep overwriting it.
    if (!lowNibble_) {
        lowNibble_ = true;
        Repaint();
    } else if (caret_ + 1 < data_.size()) {
        moveCaret(1, false);
    } else {
        Repaint();
    }
    // Emitted for each accepted digit, even one that writes the value already there.
    emit dataEdited();
}

void CHexEditCtrl::mousePressEvent(QMouseEvent* event) {
    // The horizontal scroll offset turns the click into content coordinates; clicks outside the
    // hex cells, the ASCII column included, are ignored.
    const int x = event->position().toPoint().x() + horizontalScrollBar()->value();
    const int line = event->position().toPoint().y() / lineHeight();
    const int cw = charWidth();
    const int rel = x - hexColumnX(0);
    if (rel < 0 || x >= hexColumnX(bytesPerRow_)) return;
    // Each cell is three characters wide; a click past its first character, the trailing space
    // included, selects the low nibble.
    const int column = rel / (3 * cw);
    const size_t offset =
        static_cast<size_t>(verticalScrollBar()->value() + line) * static_cast<size_t>(bytesPerRow_) + static_cast<size_t>(column);
    // Clicks on rows below the data do nothing.
    if (offset < data_.size()) SetCaret(offset, (rel % (3 * cw)) >= cw);
}

void CHexEditCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A resize changes the visible rows and width, so both ranges are recomputed.
    updateScrollRange();
}

}  // namespace quenlor

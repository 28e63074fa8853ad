/*
 * Shows a scrollable list of text lines, each an owned UTF-8 copy in OutputLine, that other
 * threads may add to while the UI thread paints. m_lock guards the lines and the view state. Each
 * public method takes the lock and calls a ...Locked helper, and Repaint either updates directly
 * or posts a queued update. paintEvent recomputes font metrics and scroll bar ranges under the
 * lock before drawing from m_nTopLine; m_bSyncingBars stops the bars' own value changes from
 * flowing back through scrollContentsBy. Keys, clicks and the wheel move the top line and the
 * selected line, and F3 searches for "(error)" after the selection.
 */
#include "gui/output_wnd.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "gui/line_search.h"
#include "gui/memory_layout.h"
#include "gui/utf8_length.h"
#include "gui/window_style.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"
#include "platform/qt/colorref.h"
#include "platform/string_util.h"

namespace {

// Returns a new[] buffer holding the terminator as well; the caller owns it and frees it with
// delete[].
char* copyText(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// The length is compared with column counts for horizontal scrolling and m_nMaxLineLen.
int textLength(const char* text) {
    return quenlor::gui::utf16Length(text);
}

}  // namespace

// A null text is stored as an empty string, so pszText is never null after construction.
OutputLine::OutputLine(const char* text, int index, int flags)
    : pszText(copyText(text ? text : "")), nIndex(index), nFlags(flags) {}

OutputLine::~OutputLine() {
    delete[] pszText;
}

// The source is left null, and its destructor's delete[] on null does nothing.
OutputLine::OutputLine(OutputLine&& other) noexcept
    : pszText(std::exchange(other.pszText, nullptr)), nIndex(other.nIndex), nFlags(other.nFlags) {}

OutputLine& OutputLine::operator=(OutputLine&& other) noexcept {
    // Without the self check, a self-move would free the buffer and then keep the dangling
    // pointer.
    if (this != &other) {
        delete[] pszText;
        pszText = std::exchange(other.pszText, nullptr);
        nIndex = other.nIndex;
        nFlags = other.nFlags;
    }
    return *this;
}

void OutputLine::SetText(const char* text) {
    // The copy is made before the old buffer is freed, so passing this line's own pszText still
    // works.
    char* copy = copyText(text ? text : "");
    delete[] pszText;
    pszText = copy;
}

COutputWnd::COutputWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    m_font = font();
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ResetView();
    MeasureFont();
}

COutputWnd::~COutputWnd() = default;

bool COutputWnd::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    using namespace quenlor::gui;
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    // The style bits replace the always-on policies set in the constructor.
    setVerticalScrollBarPolicy(style & kWsVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(style & kWsHScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setGeometry(rect);
    setVisible(style & kWsVisible);
    UpdateUI();
    return true;
}

void COutputWnd::ResetView() {
    m_nSelLine = -1;
    m_bSelVisible = false;
    m_nTopLine = 0;
    m_nHScroll = 0;
    m_nLineCount = 0;
    m_nMaxLineLen = 0;
}

void COutputWnd::MeasureFont() {
    const QFontMetrics fm(m_font);
    // "fg" covers both ascenders and descenders; the minimum of 1 keeps the divisions below and in
    // mouse handling from dividing by zero.
    m_nLineHeight = std::max(1, fm.size(Qt::TextSingleLine, QStringLiteral("fg")).height());
    m_nCharWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('A')));
    // Counts whole lines only; a 100-pixel viewport with 16-pixel lines gives 6.
    m_nVisibleLines = viewport()->height() / m_nLineHeight;
    m_nVisibleCols = viewport()->width() / m_nCharWidth;
}

void COutputWnd::Repaint() {
    // A worker must not touch the widget: the repaint is posted to the UI
    // thread, and dropped when the window is gone by then.
    // A burst of lines from a build costs one posted repaint, not one each.
    if (QThread::currentThread() == thread()) {
        viewport()->update();
    } else if (!m_bRepaintPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bRepaintPosted = false;
                viewport()->update();
            },
            Qt::QueuedConnection);
    }
}

void COutputWnd::AppendLocked(OutputLine line) {
    if (m_arrLines.size() == m_arrLines.capacity()) {
        // Grows by an eighth of the size, clamped to 4..1024 entries: a full vector of 800 lines
        // reserves 900, and an empty one reserves 4.
        const size_t grow = std::clamp<size_t>(m_arrLines.size() / 8, 4, 1024);
        m_arrLines.reserve(m_arrLines.size() + grow);
    }
    m_arrLines.push_back(std::move(line));
}

void COutputWnd::InsertLine(const char* text, int index) {
    if (!text) text = "";
    const int length = textLength(text);
    {
        std::lock_guard guard(m_lock);
        // -1 appends a line whose nIndex is its position; any other value replaces an existing
        // line.
        if (index == -1) {
            m_nMaxLineLen = std::max(m_nMaxLineLen, length);
            AppendLocked(OutputLine(text, int(m_arrLines.size())));
            ++m_nLineCount;
            // Scrolls to the new line count: with 10 visible lines and a top line of 0, the 11th
            // line moves the top line to 2.
            EnsureVisibleLocked(m_nLineCount);
        } else {
            // An index outside the lines is ignored.
            if (index < 0 || index >= int(m_arrLines.size())) return;
            // m_nMaxLineLen only grows, so replacing a long line with a shorter one keeps the
            // wider scroll range.
            m_nMaxLineLen = std::max(m_nMaxLineLen, length);
            m_arrLines[size_t(index)].SetText(text);
            m_arrLines[size_t(index)].nIndex = index;
            return;
        }
    }
    Repaint();
}

void COutputWnd::Clear() {
    std::lock_guard guard(m_lock);
    // Swapping with an empty vector frees the capacity as well, which clear would keep.
    std::vector<OutputLine>().swap(m_arrLines);
    ResetView();
}

bool COutputWnd::LoadFile(const QString& path) {
    const auto bytes = quenlor::readFile(path.toStdString());
    if (!bytes) {
        InsertLine(QStringLiteral("Error Load File: %1").arg(path).toUtf8().constData());
        return false;
    }
    // Each line goes through InsertLine, which takes the lock per line and scrolls to the end.
    for (const std::string& line : quenlor::splitLines(quenlor::decodeText(*bytes).utf8)) InsertLine(line.c_str());
    return true;
}

void COutputWnd::EnsureVisibleLocked(int line) {
    if (line <= m_nTopLine)
        m_nTopLine = line - 1;
    else if (line > m_nTopLine + m_nVisibleLines - 1)
        m_nTopLine = line - m_nVisibleLines + 1;
    if (m_nTopLine < 0) m_nTopLine = 0;
}

void COutputWnd::EnsureVisible(int line) {
    {
        std::lock_guard guard(m_lock);
        EnsureVisibleLocked(line);
    }
    Repaint();
}

void COutputWnd::HighlightLine(unsigned line) {
    {
        std::lock_guard guard(m_lock);
        m_nSelLine = int(line);
        m_bSelVisible = true;
        EnsureVisibleLocked(int(line));
    }
    Repaint();
}

// The caller must hold m_lock.
int COutputWnd::SearchTextLocked(const QString& text, int start) const {
    return quenlor::gui::findLineWrapping(m_arrLines, text, false, start);
}

int COutputWnd::SearchText(const QString& text, int start) const {
    std::lock_guard guard(m_lock);
    return SearchTextLocked(text, start);
}

int COutputWnd::GetLineNo(const QString& text, int position) {
    // Returns -1 unless `position` is a digit. At most 9 digits are read, so the value fits in an
    // int; "foo.c(123)" at position 6 gives 123.
    if (position < 0 || position >= text.size() || !text[position].isDigit()) return -1;
    int value = 0;
    for (int i = position; i < text.size() && i < position + 9 && text[i].isDigit(); ++i)
        value = value * 10 + text[i].digitValue();
    return value;
}

void COutputWnd::SetTextColor(uint32_t colorRef) {
    std::lock_guard guard(m_lock);
    // Read by paintEvent under the same lock.
    m_crText = colorRef;
}

void COutputWnd::SetBkColor(uint32_t colorRef) {
    std::lock_guard guard(m_lock);
    m_crBack = colorRef;
}

void COutputWnd::SetTextFont(const QFont& font) {
    std::lock_guard guard(m_lock);
    m_font = font;
    // Row height and visible counts follow the new font at once.
    MeasureFont();
}

void COutputWnd::UpdateUI() {
    // Unlike Repaint, this calls update directly without a thread check.
    viewport()->update();
}

int COutputWnd::GetLineCount() const {
    std::lock_guard guard(m_lock);
    return m_nLineCount;
}

void COutputWnd::UpdateScrollBars() {
    // Set while the ranges and values change, so the scrollContentsBy calls they trigger do not
    // overwrite m_nTopLine.
    m_bSyncingBars = true;
    QScrollBar* v = verticalScrollBar();
    // When every line fits, for example 5 lines with 10 visible, the bar is disabled and the view
    // goes back to the top. Otherwise 50 lines with 10 visible give a range of 0..40.
    if (m_nLineCount - 1 < m_nVisibleLines) {
        v->setRange(0, 0);
        v->setEnabled(false);
        m_nTopLine = 0;
    } else {
        v->setEnabled(true);
        v->setRange(0, m_nLineCount - m_nVisibleLines);
        v->setPageStep(std::max(1, m_nVisibleLines));
        v->setValue(std::min(m_nTopLine, v->maximum()));
    }
    QScrollBar* h = horizontalScrollBar();
    // The bar is enabled only when the longest line is wider than the visible columns by more than
    // one.
    const bool wide = m_nVisibleCols < m_nMaxLineLen - 1;
    h->setEnabled(wide);
    h->setRange(0, std::max(0, m_nMaxLineLen - m_nVisibleCols));
    h->setPageStep(std::max(1, m_nVisibleCols));
    h->setValue(m_nHScroll);
    m_bSyncingBars = false;
}

void COutputWnd::scrollContentsBy(int, int) {
    if (m_bSyncingBars) return;
    {
        std::lock_guard guard(m_lock);
        // Only user moves of the bars get here; the values become the view position.
        m_nTopLine = verticalScrollBar()->value();
        m_nHScroll = horizontalScrollBar()->value();
    }
    viewport()->update();
}

void COutputWnd::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    std::lock_guard guard(m_lock);
    // Metrics and bars are recomputed on each paint, so font and size changes show up without
    // separate bookkeeping.
    MeasureFont();
    UpdateScrollBars();
    const QRect area = viewport()->rect();
    p.fillRect(area, quenlor::colorFromColorRef(m_crBack));
    p.setFont(m_font);
    const QColor text = quenlor::colorFromColorRef(m_crText);
    const QPalette& pal = palette();
    const int count = int(m_arrLines.size());
    const int left = TextLeft();
    int y = 0;
    // A top line past the end is clamped to the last line. Rows are drawn until the viewport is
    // full, including a partly visible last row.
    for (int i = std::min(m_nTopLine, std::max(0, count - 1)); i < count && y < area.height(); ++i) {
        const QRect row(0, y, area.width(), m_nLineHeight);
        const bool selected = m_bSelVisible && i == m_nSelLine;
        if (selected) p.fillRect(row, pal.color(QPalette::Active, QPalette::Highlight));
        p.setPen(selected ? pal.color(QPalette::Active, QPalette::HighlightedText) : text);
        const QString line = QString::fromUtf8(m_arrLines[size_t(i)].pszText);
        // A line no longer than the horizontal offset takes its row but draws no text.
        if (line.size() > m_nHScroll)
            p.drawText(row.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       line.mid(m_nHScroll));
        // Called for each drawn row with m_lock held.
        PaintRowMargin(p, i, row);
        y += m_nLineHeight;
    }
}

void COutputWnd::PaintRowMargin(QPainter&, int, const QRect&) {}

void COutputWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    std::lock_guard guard(m_lock);
    MeasureFont();
    // A resize resets horizontal scrolling to the first column.
    if (m_nHScroll != 0) {
        m_nHScroll = 0;
        viewport()->update();
    }
}

bool COutputWnd::ScrollKeyLocked(int key) {
    const int count = m_nLineCount;
    switch (key) {
    case Qt::Key_PageUp:
        if (m_nTopLine > 0) m_nTopLine = std::max(0, m_nTopLine - m_nVisibleLines);
        return true;
    case Qt::Key_PageDown:
        // With 50 lines, 10 visible and a top line of 35, PageDown stops at 40 so the last page
        // stays full.
        if (m_nTopLine + m_nVisibleLines < count)
            m_nTopLine = std::min(m_nTopLine + m_nVisibleLines, count - m_nVisibleLines);
        return true;
    case Qt::Key_End:
        m_nTopLine = std::max(0, count - m_nVisibleLines);
        return true;
    case Qt::Key_Home:
        m_nTopLine = 0;
        return true;
    case Qt::Key_Up:
        // Up and Down move the selection only while one is shown, and keep it in view.
        if (m_bSelVisible && m_nSelLine > 0) EnsureVisibleLocked(--m_nSelLine);
        return true;
    case Qt::Key_Down:
        if (m_bSelVisible && m_nSelLine < count - 1) EnsureVisibleLocked(++m_nSelLine);
        return true;
    default:
        return false;
    }
}

void COutputWnd::keyPressEvent(QKeyEvent* event) {
    bool takeFocus = false;
    {
        std::lock_guard guard(m_lock);
        const int count = m_nLineCount;
        if (event->key() == Qt::Key_F3) {
            if (count > 0) {
                // After the last line the search wraps to the first, so that a
                // last error line does not keep finding itself.
                int start = (m_bSelVisible && m_nSelLine >= 0 ? m_nSelLine : 0) + 1;
                if (start >= count) start = 0;
                const int hit = SearchTextLocked(QStringLiteral("(error)"), start);
                if (hit >= 0) {
                    m_nSelLine = hit;
                    m_bSelVisible = true;
                    EnsureVisibleLocked(hit);
                    // The focus is taken only after the lock is released.
                    takeFocus = true;
                }
            }
        } else if (!ScrollKeyLocked(event->key())) {
            // Keys that are not handled go on to the parent widget.
            event->ignore();
            return;
        }
    }
    event->accept();
    if (takeFocus) setFocus();
    viewport()->update();
}

void COutputWnd::mousePressEvent(QMouseEvent* event) {
    setFocus();
    {
        std::lock_guard guard(m_lock);
        m_nSelLine = m_nTopLine + int(event->position().y()) / std::max(1, m_nLineHeight);
        m_bSelVisible = true;
    }
    // Paints immediately rather than waiting for the event loop.
    viewport()->repaint();
}

void COutputWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    bool exists;
    {
        std::lock_guard guard(m_lock);
        m_nSelLine = m_nTopLine + int(event->position().y()) / std::max(1, m_nLineHeight);
        m_bSelVisible = true;
        exists = m_nSelLine < int(m_arrLines.size());
    }
    // Only double clicks on an existing line reach the base handler.
    if (!exists) return;
    viewport()->update();
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void COutputWnd::wheelEvent(QWheelEvent* event) {
    event->accept();
    // With the usual 120 units per notch, one notch moves 3 lines, and a wheel turned away from
    // the user gives a negative step.
    const int step = -event->angleDelta().y() / 40;
    if (step == 0) return;
    QScrollBar* v = verticalScrollBar();
    const int limit = v->maximum();
    const auto moved = quenlor::gui::wheelPosition(v->value(), limit, step);
    if (!moved) return;
    const int next = *moved;
    {
        std::lock_guard guard(m_lock);
        // At either end the top line snaps to the end; anywhere else it moves by the step.
        if (next == 0)
            m_nTopLine = 0;
        else if (next == limit)
            m_nTopLine = std::max(0, m_nLineCount - m_nVisibleLines);
        else
            m_nTopLine += step;
    }
    // Keeps scrollContentsBy from copying the bar value over the top line set just above.
    m_bSyncingBars = true;
    v->setValue(next);
    m_bSyncingBars = false;
    viewport()->update();
}

void COutputWnd::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting the event stops it from going on to the parent, so no context menu opens.
    event->accept();
}

/*
 * Draws and drives the disassembly list on top of COutputWnd. Lines are stored and read under
 * LockLines, and each line's flags pick its margin glyph. paintEvent sets the margin as wide as a
 * line is high before the base class paints, and PaintRowMargin draws glyphs that are rendered
 * once per cell size and pixel ratio and then reused from a cache. Navigation keys are claimed
 * through ShortcutOverride and scrolled by the base class, while F3 repeats the last search held
 * by the search dialog, which is made on first use. The context menu offers Search and Save, and
 * Save writes every line followed by a newline to a .dis file.
 */
#include "gui/disassembly_wnd.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <string>

#include "gui/line_search.h"
#include "gui/search_dlg.h"
#include "gui/utf8_length.h"
#include "platform/file_io.h"
#include "platform/qt/screen_fit.h"
#include "platform/qt/ui_services.h"

namespace {

// Command ids, set as the object names of the menu actions.
constexpr unsigned kCmdSearch = 32771;
constexpr unsigned kCmdSave = 32772;

// These values double as indices into m_glyphCache, so their order and the cache size of 3 must
// stay in step.
enum class Glyph { Arrow = 0, Breakpoint = 1, SecondMark = 2 };

// The margin glyphs are designed on a 32 x 32 cell and stretched into the
// row's margin cell.
void drawGlyph(QPainter& p, Glyph glyph, const QRect& cell) {
    // save and restore hand the caller's painter back with its transform, pen and brush unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(cell.topLeft());
    // For example, a 20 x 20 cell scales by 0.625, so the 28-unit disc comes out 17.5 pixels wide.
    p.scale(cell.width() / 32.0, cell.height() / 32.0);
    if (glyph == Glyph::Arrow) {
        const QPointF arrow[] = {{3, 10}, {15, 10}, {15, 3}, {30, 16}, {15, 29}, {15, 22}, {3, 22}};
        p.setPen(QPen(QColor(128, 96, 0), 1.5));
        p.setBrush(QColor(255, 255, 0));
        p.drawPolygon(arrow, int(std::size(arrow)));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        QFont font;
        font.setPixelSize(22);
        font.setBold(true);
        QPainterPath letter;
        const QString text = glyph == Glyph::Breakpoint ? QStringLiteral("B") : QStringLiteral("M");
        // The letter is laid out at the origin and then shifted so that its bounding-box centre
        // lands on (16, 16), the disc's centre, whatever the font's metrics are.
        letter.addText(0, 0, font, text);
        const QRectF box = letter.boundingRect();
        letter.translate(16 - box.center().x(), 16 - box.center().y());
        p.setBrush(glyph == Glyph::Breakpoint ? QColor(255, 255, 255) : QColor(255, 255, 0));
        p.drawPath(letter);
    }
    p.restore();
}

}  // namespace

CDisassemblyWnd::CDisassemblyWnd(QWidget* parent) : COutputWnd(parent) {
    m_pMenu = new QMenu(this);
    m_pMenu->setObjectName(QStringLiteral("5004"));
    QAction* search = m_pMenu->addAction(QStringLiteral("Sea&rch"), this, [this] { OnSearch(); });
    search->setObjectName(QString::number(kCmdSearch));
    QAction* save = m_pMenu->addAction(QStringLiteral("&Save"), this, [this] { OnSave(); });
    save->setObjectName(QString::number(kCmdSave));
}

CDisassemblyWnd::~CDisassemblyWnd() = default;

bool CDisassemblyWnd::InsertLine(const char* text, uint32_t flags, int index) {
    // A null text is stored as an empty line.
    if (!text) text = "";
    // The length is counted in UTF-16 units and measured before the lock is taken.
    const int length = quenlor::gui::utf16Length(text);
    auto lock = LockLines();
    if (index == -1) {
        // An appended line records the current line count as its own index.
        AppendLocked(OutputLine(text, int(m_arrLines.size()), int(flags)));
        ++m_nLineCount;
    } else {
        // An index outside the stored lines is refused before anything is written.
        if (index < 0 || index >= int(m_arrLines.size())) return false;
        OutputLine& line = m_arrLines[size_t(index)];
        line.SetText(text);
        line.nIndex = index;
        line.nFlags = int(flags);
    }
    // The maximum only grows, so replacing a long line with a shorter one leaves it unchanged.
    m_nMaxLineLen = std::max(m_nMaxLineLen, length);
    return true;
}

void CDisassemblyWnd::Clear() {
    COutputWnd::Clear();
    auto lock = LockLines();
    m_nMarginWidth = 20;
    m_nPCLine = 0;
}

void CDisassemblyWnd::UpdatePC(unsigned line) {
    {
        auto lock = LockLines();
        // The lock is held only for the store and is released before EnsureVisible runs.
        m_nPCLine = int(line);
    }
    EnsureVisible(int(line));
}

int CDisassemblyWnd::GetSelectedLine() const {
    auto lock = LockLines();
    return m_bSelVisible && m_nSelLine >= 0 && m_nSelLine < int(m_arrLines.size()) ? m_nSelLine : -1;
}

int CDisassemblyWnd::SearchText(const QString& text, bool matchCase, int start) const {
    auto lock = LockLines();
    return quenlor::gui::findLineWrapping(m_arrLines, text, matchCase, start);
}

void CDisassemblyWnd::EnsureVisibleLocked(int line) {
    if (line >= m_nTopLine && line < m_nTopLine + m_nVisibleLines) return;
    COutputWnd::EnsureVisibleLocked(line);
}

bool CDisassemblyWnd::HandlesKey(const QKeyEvent& event) {
    // The keypad modifier is ignored so keypad keys count, but any Shift, Ctrl or Alt leaves the
    // key to the frame.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (event.key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F3:
        return true;
    default:
        return false;
    }
}

bool CDisassemblyWnd::event(QEvent* event) {
    // Accepting ShortcutOverride makes Qt deliver the key here as a key press instead of firing a
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride && HandlesKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return COutputWnd::event(event);
}

void CDisassemblyWnd::keyPressEvent(QKeyEvent* event) {
    // An ignored key goes on to the parent widget.
    if (!HandlesKey(*event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_F3) {
        // F3 is handled without holding the lock, because GetSelectedLine and SearchText each take
        // it themselves.
        SearchAgain();
        return;
    }
    {
        auto lock = LockLines();
        ScrollKeyLocked(event->key());
    }
    // The repaint request is made after the lock has been released.
    viewport()->update();
}

void CDisassemblyWnd::SearchAgain() {
    // Nothing happens before the first search dialog exists or while its find text is empty.
    if (!m_pSearchDlg || m_pSearchDlg->m_strFind.isEmpty()) return;
    int start = GetSelectedLine() + 1;
    // Past the last line the search starts again at the first, so that a hit
    // on the last line does not keep finding itself.
    if (start >= GetLineCount()) start = 0;
    const int hit = SearchText(m_pSearchDlg->m_strFind, m_pSearchDlg->m_bMatchCase != 0, start);
    if (hit < 0)
        CSearchDlg::ShowNotFound(this, m_pSearchDlg->m_strFind);
    else
        HighlightLine(unsigned(hit));
}

void CDisassemblyWnd::mousePressEvent(QMouseEvent* event) {
    // After the base class has handled the press, the selected line it leaves is copied into the
    // dialog's m_nCurLine.
    COutputWnd::mousePressEvent(event);
    if (m_pSearchDlg) {
        auto lock = LockLines();
        m_pSearchDlg->m_nCurLine = m_nSelLine;
    }
}

void CDisassemblyWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // Derived windows act on a double click; the press before it has
    // selected the line.
    event->accept();
}

void CDisassemblyWnd::contextMenuEvent(QContextMenuEvent* event) {
    // popup returns at once, and accepting the event keeps it from reaching the parent.
    event->accept();
    m_pMenu->popup(event->globalPos());
}

void CDisassemblyWnd::paintEvent(QPaintEvent* event) {
    {
        auto lock = LockLines();
        // The margin width follows the line height on each paint, so glyph cells stay square. It
        // is set under the lock before the base class paints the rows.
        MeasureFont();
        m_nMarginWidth = m_nLineHeight;
    }
    COutputWnd::paintEvent(event);
}

const QImage& CDisassemblyWnd::GlyphImage(int glyph, const QSize& cell) {
    const qreal ratio = viewport()->devicePixelRatioF();
    // Any change in cell size or device pixel ratio, such as a move to another screen, empties all
    // three cached images.
    if (cell != m_glyphCacheSize || ratio != m_glyphCacheRatio) {
        for (QImage& image : m_glyphCache) image = QImage();
        m_glyphCacheSize = cell;
        m_glyphCacheRatio = ratio;
    }
    QImage& image = m_glyphCache[size_t(glyph)];
    if (image.isNull()) {
        // The image is sized in device pixels and tagged with the ratio, so it draws at the cell's
        // logical size. A 20 x 20 cell at ratio 1.5 gives a 30 x 30 image.
        image = QImage(cell * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        drawGlyph(p, Glyph(glyph), QRect(QPoint(0, 0), cell));
    }
    return image;
}

void CDisassemblyWnd::PaintRowMargin(QPainter& painter, int line, const QRect& row) {
    const QRect cell(row.left(), row.top(), m_nMarginWidth, row.height());
    // A zero margin width gives an empty cell, so no glyph is drawn.
    if (cell.isEmpty()) return;
    const int flags = m_arrLines[size_t(line)].nFlags;
    // A breakpoint mark wins over a second mark, and the PC arrow is drawn on top of either.
    if (flags & kFlagBreakpoint)
        painter.drawImage(cell.topLeft(), GlyphImage(int(Glyph::Breakpoint), cell.size()));
    else if (flags & kFlagSecondMark)
        painter.drawImage(cell.topLeft(), GlyphImage(int(Glyph::SecondMark), cell.size()));
    if (line == m_nPCLine) painter.drawImage(cell.topLeft(), GlyphImage(int(Glyph::Arrow), cell.size()));
}

void CDisassemblyWnd::OnSearch() {
    // Only one dialog is ever made; later searches just bring it to the front.
    if (m_pSearchDlg) {
        m_pSearchDlg->show();
        m_pSearchDlg->raise();
        m_pSearchDlg->activateWindow();
        return;
    }
    m_pSearchDlg = new CSearchDlg(this);
    m_pSearchDlg->m_strWindowName = QStringLiteral("Disassembly Window");
    m_pSearchDlg->Create();
    quenlor::keepOnScreen(*m_pSearchDlg);
    {
        auto lock = LockLines();
        if (m_bSelVisible) m_pSearchDlg->m_nCurLine = m_nSelLine;
    }
    m_pSearchDlg->show();
    // The move comes after show and puts the dialog's centre on the window's centre in global
    // coordinates.
    m_pSearchDlg->move(mapToGlobal(rect().center()) - m_pSearchDlg->rect().center());
}

void CDisassemblyWnd::OnSave() {
    const auto chosen = quenlor::uiServices().saveFileName(this, QStringLiteral("Save Disassembly Code"), QString(),
                                                           QStringLiteral("Disassembly Files (*.dis)"));
    // A cancelled or empty choice saves nothing.
    if (!chosen || chosen->isEmpty()) return;
    // Only the file name is lower-cased and checked for the extension: the
    // folders are the user's and keep their case.
    const qsizetype slash = chosen->lastIndexOf(QLatin1Char('/'));
    QString name = chosen->mid(slash + 1).toLower();
    // The check uses contains, so "a.dis.bak" is kept as it is, while "Trace" becomes "trace.dis".
    // With no slash, slash is -1, so the whole choice is the name and the folder part is empty.
    if (!name.contains(QStringLiteral(".dis"))) name += QStringLiteral(".dis");
    const QString path = chosen->left(slash + 1) + name;

    // The text is gathered under the lock and written only after the lock is released.
    std::string bytes;
    {
        auto lock = LockLines();
        for (const OutputLine& line : m_arrLines) {
            bytes += line.pszText;
            bytes += '\n';
        }
    }
    if (!quenlor::writeFileAtomically(path.toStdString(), bytes))
        quenlor::uiServices().messageBox(this, QStringLiteral("Error save trace file"), QString(), quenlor::MB_OK);
}

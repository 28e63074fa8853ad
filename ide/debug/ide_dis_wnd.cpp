/*
 * Shows the target's program as disassembly rows, one per code address. ReadRows asks the host for
 * the code words of the visible rows and rewrites those rows only when the whole read completes
 * and the window still exists, then marks breakpoints from a copy of the debugger's list.
 * OnRefresh chooses by lparam: 1 reads and marks, 2 only marks, 3 only recolours, and any other
 * value takes wparam as the PC address to show. Scrolling, the wheel and scroll keys refresh only
 * when the top line moved. Line state is read and changed under LockLines.
 */
#include "ide/debug/ide_dis_wnd.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/hex_edit_keys.h"
#include "ide/debug/debug_list_host.h"
#include "ide/debug/debug_view_reads.h"
#include "ide/debug/ice_debugger.h"
#include "ide/model/project.h"

namespace quenlor::ide {

namespace {

constexpr uint32_t kText = 0x000000;
constexpr uint32_t kBack = 0xFAFAFA;

}  // namespace

CIDEDisWnd::CIDEDisWnd(DebugViewHost& host, unsigned gotoCommand, QWidget* parent)
    : CDisassemblyWnd(parent), host_(host) {
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(14);
    SetTextFont(font);
    ResetColors();
    // Starts with kLineCount blank rows whose index -1 names no address; ReadRows later writes
    // rows at their own addresses.
    for (int i = 0; i < kLineCount; ++i) InsertLine("  ", 0, -1);
    m_pGotoMenu = new QMenu(this);
    m_pGotoMenu->setObjectName(QStringLiteral("130"));
    QAction* go = m_pGotoMenu->addAction(QStringLiteral("Goto address..."), this,
                                         [this, gotoCommand] { host_.RunCommand(gotoCommand); });
    go->setObjectName(QString::number(gotoCommand));
}

CIDEDisWnd::~CIDEDisWnd() = default;

int CIDEDisWnd::topLine() const {
    auto lock = LockLines();
    return m_nTopLine;
}

int CIDEDisWnd::visibleRows() const {
    auto lock = LockLines();
    return m_nVisibleLines;
}

void CIDEDisWnd::Measure() {
    auto lock = LockLines();
    MeasureFont();
    // The margin is one line height wide; mouseDoubleClickEvent tells the host whether a click
    // fell inside it.
    m_nMarginWidth = m_nLineHeight;
}

void CIDEDisWnd::ResetColors() {
    SetTextColor(kText);
    SetBkColor(kBack);
}

void CIDEDisWnd::ReadRows() {
    if (!host_.CanReadTarget()) return;
    const CDeviceInfo& device = host_.project().device;
    int top = 0, rows = 0;
    {
        auto lock = LockLines();
        top = m_nTopLine;
        // Clamps to the lines below the top: 100 lines, top 95 and 20 visible give 5 rows; a top
        // at or past the end gives 0 or less, and nothing is read.
        rows = std::min(m_nVisibleLines, int(m_arrLines.size()) - top);
    }
    if (rows <= 0) return;
    const std::optional<LocationRead> read = DisassemblyRead(device, uint32_t(top), uint32_t(rows));
    if (!read) return;
    TargetRead words;
    words.owner = this;
    words.locations = {*read};
    QPointer<CIDEDisWnd> self(this);
    // top and rows are captured by value, so the rows written match the addresses requested even
    // if the view scrolled meanwhile; the QPointer covers a window destroyed before the read
    // returns, and an incomplete read leaves every row as it was.
    words.show = [self, read = *read, top, rows](const ReadValues& values, bool complete) {
        if (!self || !complete) return;
        const std::vector<uint32_t> got = *values.Values(read);
        const CDeviceInfo& shown = self->host_.project().device;
        for (int r = 0; r < rows; ++r) {
            const std::optional<uint16_t> word = DisassemblyWord(shown, got, uint32_t(r));
            // The first row whose word cannot be taken from the values ends the pass; the rows
            // after it keep their old text.
            if (!word) break;
            const std::string text = DisassemblyRowText(self->disassembler_, uint32_t(top + r), *word);
            self->InsertLine(text.c_str(), 0, top + r);
        }
        // New rows carry no marks of their own.
        self->MarkBreakpoints();
        self->viewport()->repaint();
    };
    host_.ReadLocations(std::move(words));
}

void CIDEDisWnd::MarkBreakpoints() {
    // The emulator's list is the one truth: no row keeps a mark it lost. The
    // session's worker changes it; this window marks from a copy.
    std::set<uint32_t> listed;
    // A copy taken through Breakpoints(), so the worker may change the list while this loop runs.
    for (const IceBreakpoint& bp : host_.debugger().Breakpoints()) listed.insert(bp.address);
    auto lock = LockLines();
    for (OutputLine& line : m_arrLines) {
        const bool marked = listed.count(uint32_t(line.nIndex)) != 0;
        line.nFlags = marked ? (line.nFlags | kFlagBreakpoint) : (line.nFlags & ~kFlagBreakpoint);
    }
}

void CIDEDisWnd::OnRefresh(uintptr_t wparam, intptr_t lparam) {
    Measure();
    if (lparam == 1 || lparam == 2) {
        if (lparam == 1) ReadRows();
        MarkBreakpoints();
        {
            auto lock = LockLines();
            // The debugger's PC as last read; no request goes to the emulator here.
            m_nPCLine = int(host_.debugger().Pc());
        }
        viewport()->repaint();
    } else if (lparam == 3) {
        ResetColors();
        viewport()->repaint();
    } else {
        {
            auto lock = LockLines();
            m_nPCLine = int(wparam);
        }
        // ShowAddress ends in OnRefresh(0, 1), so this path also reads the rows and marks
        // breakpoints before recolouring.
        ShowAddress(int(wparam));
        ResetColors();
        viewport()->repaint();
    }
}

void CIDEDisWnd::ShowAddress(int line) {
    EnsureVisible(line);
    OnRefresh(0, 1);
}

void CIDEDisWnd::RefreshIfMoved(int oldTop) {
    if (topLine() != oldTop) OnRefresh(0, 1);
}

void CIDEDisWnd::resizeEvent(QResizeEvent* event) {
    CDisassemblyWnd::resizeEvent(event);
    bool measured = false;
    {
        auto lock = LockLines();
        measured = m_nCharWidth > 0 && m_nLineHeight > 0;
    }
    // Before the font is measured there is no line height to lay rows out with, so such a resize
    // reads nothing.
    if (measured) OnRefresh(0, 1);
}

void CIDEDisWnd::scrollContentsBy(int dx, int dy) {
    // The bars follow the view state while it is locked (a paint after
    // ShowAddress): nothing moved that is not drawn already.
    if (SyncingBars()) return CDisassemblyWnd::scrollContentsBy(dx, dy);
    const int top = topLine();
    CDisassemblyWnd::scrollContentsBy(dx, dy);
    RefreshIfMoved(top);
}

void CIDEDisWnd::wheelEvent(QWheelEvent* event) {
    const int top = topLine();
    CDisassemblyWnd::wheelEvent(event);
    RefreshIfMoved(top);
}

void CIDEDisWnd::keyPressEvent(QKeyEvent* event) {
    // Only scroll keys can move the top line, so only they are followed by the refresh check.
    if (!gui::isViewScrollKey(event->key())) {
        // F3 and the search keys stay the base window's.
        CDisassemblyWnd::keyPressEvent(event);
        return;
    }
    const int top = topLine();
    CDisassemblyWnd::keyPressEvent(event);
    RefreshIfMoved(top);
}

void CIDEDisWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const int line = GetSelectedLine();
    if (line < 0) return;
    // A click outside any row (line below 0) is still accepted but reaches nothing.
    host_.DisassemblyDoubleClick(uint32_t(line), event->position().x() < m_nMarginWidth);
}

void CIDEDisWnd::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    m_pGotoMenu->popup(event->globalPos());
}

}  // namespace quenlor::ide

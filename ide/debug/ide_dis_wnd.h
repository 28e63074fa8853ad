#pragma once
// The "Disassembly" window: one line per code address, the visible ones
// read from the target and decoded whenever they scroll into view, the PC's
// arrow, and breakpoint marks taken from the emulator's list.
#include <QPointer>
#include <cstdint>

#include "gui/disassembly_wnd.h"
#include "ide/debug/disassembler.h"

class QMenu;

namespace quenlor::ide {

class DebugViewHost;

class CIDEDisWnd : public CDisassemblyWnd {
    Q_OBJECT
public:
    static constexpr int kLineCount = 1024;

    // `gotoCommand`: the frame's "Goto address..." command, which the
    // window's menu runs.
    CIDEDisWnd(DebugViewHost& host, unsigned gotoCommand, QWidget* parent = nullptr);
    ~CIDEDisWnd() override;

    void OnRefresh(uintptr_t wparam, intptr_t lparam);
    void ShowAddress(int line);
    int topLine() const;
    int visibleRows() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Measure();
    void ReadRows();
    void MarkBreakpoints();
    void ResetColors();
    void RefreshIfMoved(int oldTop);

    DebugViewHost& host_;
    CDisassembler disassembler_;
    QMenu* m_pGotoMenu = nullptr;
};

}  // namespace quenlor::ide

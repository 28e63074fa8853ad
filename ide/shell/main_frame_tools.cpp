// The main frame's bookmarks across source files and its small tools: the
// output pages' Clear and Copy, Goto address in the disassembly window, the
// editor font and background colour for every window, and the start of the
// TQ40 stand-alone programming tool.
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "gui/work_tab_ctrl.h"
#include "ide/debug/ide_dis_wnd.h"
#include "ide/debug/ide_memory.h"
#include "ide/debug/register_wnd.h"
#include "ide/debug/stack_wnd.h"
#include "ide/debug/watch_wnd.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "ide/model/line_flags.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/small_dialogs.h"
#include "ide/shell/workspace_trees.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

namespace {

// The disassembly window as the Goto dialog's owner: one line per code address.
class DisassemblyGotoOwner : public GotoOwner {
public:
    DisassemblyGotoOwner(CIDEDisWnd& view, uint32_t romSize) : view_(view), romSize_(romSize) {}
    bool addressMode() const override { return true; }
    uint32_t romSize() const override { return romSize_; }
    int addressLineCount() const override { return view_.GetLineCount(); }
    void showAddress(uint32_t address) override { view_.ShowAddress(int(address)); }

private:
    CIDEDisWnd& view_;
    uint32_t romSize_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Bookmarks

void CMainFrame::OnToggleBookmark() {
    CIDEView* view = ActiveEditorView();
    if (!view) return;
    int line = 0, index = 0;
    view->getCursorPosition(&line, &index);
    view->ClearLineFlagEverywhere(LINE_FLAG_LOCATED);
    view->GoToLineAndMark(line, LINE_FLAG_BOOKMARK, true, false);
    // An untitled document has no path to come back to: its mark stays a
    // mark of that window alone.
    const std::string& path = view->document().filePath();
    if (!path.empty()) bookmarks_.Toggle(line, path);
}

CIDEView* CMainFrame::ShowDocumentOf(const std::string& path) {
    QMdiSubWindow* child = app_.OpenDocumentFile(path).window;
    // A document whose file has gone from the disk is still open.
    if (!child && (child = FindDocumentWindow(path))) mdi_->setActiveSubWindow(child);
    EditorDocumentWindow* editor = child ? editorWindowOf(child->widget()) : nullptr;
    return editor ? &editor->view() : nullptr;
}

void CMainFrame::GoToBookmark(const Bookmark& bookmark) {
    CIDEView* view = ShowDocumentOf(bookmark.path);
    if (!view) return;
    // A file changed outside may have fewer lines by now.
    const int line = std::clamp(bookmark.line, 0, std::max(view->lines() - 1, 0));
    view->setCursorPosition(line, 0);
    view->ensureLineVisible(line);
}

void CMainFrame::OnNextBookmark() {
    if (const Bookmark* bookmark = bookmarks_.Next()) GoToBookmark(Bookmark(*bookmark));
}

void CMainFrame::OnPrevBookmark() {
    if (const Bookmark* bookmark = bookmarks_.Previous()) GoToBookmark(Bookmark(*bookmark));
}

void CMainFrame::OnClearAllBookmarks() {
    while (const Bookmark* first = bookmarks_.first()) {
        CIDEView* view = ShowDocumentOf(Bookmark(*first).path);
        if (!view) break;
        view->ClearLineFlagEverywhere(LINE_FLAG_BOOKMARK);
        bookmarks_.RemoveFirst();
    }
}

// ---------------------------------------------------------------------------
// Output pages

CIDEOutputWnd* CMainFrame::ActiveOutputPage() const {
    const CWorkTabCtrl* tab = TabCtrl(kBarOutput);
    if (!tab) return nullptr;
    switch (tab->GetActivePage()) {
    case 0: return buildOutput_;
    case 1: return findOutput_;
    default: return nullptr;
    }
}

void CMainFrame::OnOutputClear() {
    if (CIDEOutputWnd* page = ActiveOutputPage()) {
        page->Clear();
        page->UpdateUI();
    }
}

void CMainFrame::OnOutputCopy() {
    CIDEOutputWnd* page = ActiveOutputPage();
    if (!page) return;
    std::string text;
    {
        // The C build's worker may still be appending.
        auto lock = page->LockLines();
        for (const OutputLine& line : page->m_arrLines) {
            if (line.pszText) text += line.pszText;
            text += "\r\n";
        }
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromUtf8(text));
}

// ---------------------------------------------------------------------------
// Goto address, font and colours, the TQ40 tool

void CMainFrame::OnGotoAddress() {
    if (!disasmWnd_ || mdi_->activeSubWindow() != disasmWnd_) return;
    CIDEDisWnd* view = disassemblyView();
    if (!view) return;
    DisassemblyGotoOwner owner(*view, project_->device.romSize);
    CGotoDlg dialog(owner, this);
    uiServices().runDialog(dialog);
}

void CMainFrame::OnFontBkColor() {
    CFontColorDlg dialog(app_.profile(), m_bkColor, this);
    if (uiServices().runDialog(dialog) != QDialog::Accepted) return;
    m_bkColor = static_cast<uint32_t>(app_.profile().getInt("Settings", "BkColor", 13430215));
    for (const QPointer<CIDEMemory>& page : memoryPages_)
        if (page) page->ApplyColors();
    for (CIDEOutputWnd* page : {buildOutput_, findOutput_})
        if (page) page->ApplyStyle(m_bkColor);
    if (projectTree_) projectTree_->ApplyColors();
    // Debug pages not built yet take the colours when they are.
    if (debugPagesBuilt_) {
        if (CRegisterWnd* registers = registerWindow()) registers->ApplyColors();
        if (CStackWnd* stack = stackWindow()) stack->ApplyColors();
        for (int page = 0; page < kWatchListCount; ++page)
            if (CWatchWnd* watch = watchWindow(page)) watch->ApplyColors();
    }
    if (CIDEView* view = ActiveEditorView()) {
        view->ReapplyFont();
        view->ReapplyColors();
    }
}

void CMainFrame::OnProgramOtp() {
    // The tool's folder below the install folder, or below its simulation
    // folder when QUENLOR_SIMULATE=1, where a stand-in says what it is.
    const std::string folder = joinPath(app_.buildTools().root(), "TQ40");
    ProcessRequest request;
    request.program = joinPath(folder, "TZ-TQ40");
    request.workingDir = folder;
    // The tool is outside the IDE: whether it started is not followed up.
    if (app_.startProgram) app_.startProgram(request);
}

}  // namespace quenlor::ide

// The main frame's memory pages and disassembly window: their set-up from
// the project's device, the refreshes the frame fans out to them, and the
// disassembly rows' breakpoints and source lines; the editors' symbol tips.
#include <QMdiSubWindow>

#include "ide/debug/ide_dis_wnd.h"
#include "ide/debug/ide_memory.h"
#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_view.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/message_box_styles.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

// Each hook reads project_->device when it runs, not when it is installed, so a device changed in
// the settings takes effect at the next set-up call. A page missing from memoryPages_ (a null
// QPointer) is skipped. The code page spans romSize and the data page spans ramSize, both starting
// at address 0.
void CMainFrame::InstallDebugViews() {
    hooks_.setupMemoryWindows = [this] {
        const CDeviceInfo& device = project_->device;
        if (CIDEMemory* code = memoryPages_[CIDEMemory::kCode]) code->SetMemoryArea(CIDEMemory::kCode, 0, device.romSize, 16);
        if (CIDEMemory* data = memoryPages_[CIDEMemory::kData]) data->SetMemoryArea(CIDEMemory::kData, 0, device.ramSize, 8);
    };
    hooks_.setupEepromWindow = [this] {
        if (CIDEMemory* eeprom = memoryPages_[CIDEMemory::kEeprom])
            eeprom->SetMemoryArea(CIDEMemory::kEeprom, 0, project_->device.eepromSize, 8);
    };
    // This refresh covers only the code and data pages; the EEPROM page answers to its own entry
    // below.
    hooks_.refreshWindow[kRefreshMemory] = [this](intptr_t lparam) {
        for (int kind : {CIDEMemory::kCode, CIDEMemory::kData})
            if (CIDEMemory* page = memoryPages_[kind]) page->OnRefresh(lparam);
    };
    hooks_.refreshWindow[kRefreshEeprom] = [this](intptr_t lparam) {
        if (CIDEMemory* page = memoryPages_[CIDEMemory::kEeprom]) page->OnRefresh(lparam);
    };
    hooks_.refreshWindow[kRefreshDisassembly] = [this](intptr_t lparam) {
        if (CIDEDisWnd* view = disassemblyView()) view->OnRefresh(0, lparam);
    };
    // The window is given the Goto command id and reaches the frame through the same host as the
    // debug lists.
    hooks_.createDisassemblyWindow = [this](QWidget* parent) -> QWidget* { return new CIDEDisWnd(ViewHost(), kCmdGotoAddress, parent); };
}

// Calls SetDataValid(1) on every page still alive. A page deleted meanwhile reads as null through
// its QPointer and is skipped.
void CMainFrame::MarkMemoryPagesStale() {
    for (const QPointer<CIDEMemory>& page : memoryPages_)
        if (page) page->SetDataValid(1);
}

// Builds the debug pages first if needed. A kind outside 0 to 2, or a page not built, gives null.
CIDEMemory* CMainFrame::memoryPage(int kind) const {
    BuildDebugPagesOnDemand();
    return kind >= 0 && kind < 3 ? memoryPages_[kind].data() : nullptr;
}

// Each view of each editor window hides its tip; windows holding other content are passed over.
void CMainFrame::HideSymbolTips() {
    for (QMdiSubWindow* child : DocumentWindows())
        if (EditorDocumentWindow* editor = editorWindowOf(child->widget()))
            for (CIDEView* view : editor->views()) view->HideSymbolTip();
}

// Null when there is no disassembly window or when its content is not a CIDEDisWnd.
CIDEDisWnd* CMainFrame::disassemblyView() const {
    return disasmWnd_ ? qobject_cast<CIDEDisWnd*>(disasmWnd_->widget()) : nullptr;
}

// The row's mark is the list's, which the session's worker changes with the
// emulator; the source line follows once the emulator took the change.
void CMainFrame::ToggleDisassemblyBreakpoint(uint32_t address) {
    // Nothing happens while the target runs or while the session's worker is busy.
    if (IsTargetRunning() || !SessionWorkerFree()) return;
    const SourcePosition source = AddressToLine(address);
    const bool hasSource = source.fileIndex >= 0 && source.line > 0;
    const bool clear = debugger_->IsListed(address);
    // Only adding is limited, so an address already listed can always be cleared. On refusal the
    // disassembly is refreshed and no work is queued.
    if (!clear && debugger_->Breakpoints().size() >= MaxBreakpoints()) {
        uiServices().messageBox(this, QString::fromUtf8("超过该型号支持的最大断点数"), "Information",
                                MB_OK | MB_ICONINFORMATION);
        OnRefreshViews(kRefreshDisassembly, 2);
        return;
    }
    session_->WorkIfThere(
        [address, clear](CIceDebugger& engine) {
            return clear ? engine.ClearBreakpoint(address) : engine.AddBreakpoint(address);
        },
        [this, source, hasSource, clear](bool there, bool ok) {
            if (ok && hasSource) MarkSourceBreakpoint(source.line, source.fileIndex, !clear);
            BreakpointCommandEnded(clear ? kClearBreakpointError : kSetBreakpointError, there, ok);
        });
}

void CMainFrame::OnDisassemblyDoubleClick(uint32_t address, bool inMargin) {
    const SourcePosition source = AddressToLine(address);
    // Only the result where both fields are -1 counts as having no source; a partly valid result
    // falls through to the range check below.
    if (source.line == -1 && source.fileIndex == -1) {
        uiServices().messageBox(this, "No valid source line corresponds to the address! ", "Message",
                                MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (inMargin) {
        // A margin click toggles the breakpoint even without a source line, because the list is
        // keyed by address.
        if (!IsTargetRunning()) ToggleDisassemblyBreakpoint(address);
        return;
    }
    if (source.fileIndex < 0 || source.fileIndex >= project_->fileCount() || source.line <= 0) return;
    const CIDEApp::Opened opened = app_.OpenDocumentFile(project_->files()[static_cast<size_t>(source.fileIndex)]);
    EditorDocumentWindow* editor = opened.window ? editorWindowOf(opened.window->widget()) : nullptr;
    if (!editor) return;
    ClearLineFlag(LINE_FLAG_LOCATED);
    editor->view().GoToLineAndMark(source.line - 1, LINE_FLAG_LOCATED, true, true);
}

}  // namespace quenlor::ide

// The main frame's run control and breakpoints: Run, Halt, the source-level
// steps and run to the cursor line on one worker at a time, the execution
// mark, and the breakpoints kept in step across line marks, the project's
// records and the emulator's list.
#include <QCoreApplication>
#include <QMdiArea>
#include <QTimer>

#include <algorithm>
#include <thread>

#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "ide/shell/breakpoints_dlg.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/file_io.h"
#include "platform/message_box_styles.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"

namespace quenlor::ide {

namespace {

constexpr int kUsbStepBudget = 1000;
constexpr int kPortStepBudget = 60;
constexpr uint32_t kBreakpointMarks = LINE_FLAG_BREAKPOINT | LINE_FLAG_BREAKPOINT_DISABLED;

const char* const kStepWarning =
    "未找到指定停止位置，建议以下步骤操作：\n1.设置断点\n2.全速运行至断点\n详情请查看《Manual》7.2章第16条";
const char* const kStepWarningCaption = "无法找到停止位置";

}  // namespace

void CMainFrame::InstallRunControl() {
    debugger_->SetProject(project_.get());
    hooks_.markExecutionLine = [this] { ShowExecutionAtPc(debugger_->Pc(), true); };
    hooks_.toggleBreakpointHalted = [this](CIDEView& view, int line, int fileIndex) {
        ToggleBreakpointHalted(view, line, fileIndex);
    };
    hooks_.caretLineHasCode = [this] {
        CIDEView* view = ActiveEditorView();
        if (!view) return false;
        int line = 0, index = 0;
        view->getCursorPosition(&line, &index);
        return debugger_->LineToAddress(line + 1, projectFileIndex(view->document().filePath())).has_value();
    };
    hooks_.hasBreakpointMarks = [this] {
        if (!debugger_->breakpoints().empty()) return true;
        for (EditorDocumentWindow* editor : ProjectEditors())
            if (editor->document().buffer().findLineWithFlag(LINE_FLAG_BREAKPOINT) >= 0 ||
                editor->document().buffer().findLineWithFlag(LINE_FLAG_BREAKPOINT_DISABLED) >= 0)
                return true;
        return false;
    };
}

void CMainFrame::SetRunTimings(std::chrono::milliseconds haltPause, std::chrono::milliseconds runToCursor) {
    haltPause_ = haltPause;
    runToCursorInterval_ = runToCursor;
}

// --------------------------------------------------------------------------
// Workers

void CMainFrame::WaitForDebugWorker() {
    // The worker may wait for the UI thread (its state report, a link box).
    while (!workerDone_.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (debugWorker_.joinable()) debugWorker_.join();
}

void CMainFrame::StartDebugWorker(std::function<void()> body) {
    WaitForDebugWorker();
    workerDone_ = false;
    debugWorker_ = std::thread([this, body = std::move(body)] {
        body();
        workerDone_ = true;
    });
}

void CMainFrame::ReportDebugState(int state) {
    callOnUiThread([&] {
        OnDebugStateChanged(state, 0);
        UpdateCommandUI();
    });
}

void CMainFrame::OnRun() {
    if (!OpenDebuggerPort()) return;
    OnDebugStateChanged(kRunRunning, 0);
    flags_.stopRequest = 0;
    lastStopAddress_ = 0;
    StartDebugWorker([this] {
        // Ended by Halt, the worker says nothing: the halt path owns the emulator.
        if (debugger_->RunUntilHalt(&flags_.stopRequest) && !flags_.stopRequest.load()) ReportDebugState(kRunHalted);
    });
}

void CMainFrame::OnHalt() {
    if (flags_.stepBusy.load()) {
        flags_.stopRequest = 1;   // the step worker halts and ends itself
        return;
    }
    flags_.stopRequest = 1;
    KillCursorTimer();
    std::this_thread::sleep_for(haltPause_);
    WaitForDebugWorker();
    debugger_->Halt();
    if (cursorTarget_) FinishCursorRun(true);
    flags_.haltAllowed = 0;
    if (project_->device.hasCFiles) {
        flags_.stepMode = 1;
        flags_.haltSearch = 1;
        StartStepWorker();
    } else {
        flags_.haltAllowed = 1;
        OnDebugStateChanged(kRunHalted, 0);
    }
}

void CMainFrame::OnStepInto() {
    if (!OpenDebuggerPort()) return;
    flags_.stepMode = 1;
    StartStepWorker();
}

void CMainFrame::OnStepOver() {
    if (!OpenDebuggerPort()) return;
    flags_.stepMode = 0;
    StartStepWorker();
}

void CMainFrame::StartStepWorker() {
    // Busy from before the worker starts, so that a Halt at once leaves the
    // emulator to it.
    flags_.stepBusy = 1;
    StartDebugWorker([this] { StepWorker(); });
}

void CMainFrame::StepWorker() {
    flags_.stepBusy = 1;
    ReportDebugState(kRunRunning);
    int code = 0;
    const bool ok = StepToNextLine(code);
    const bool haltSearch = flags_.haltSearch.load() != 0;
    if (ok) {
        flags_.start = 1;
        lastStopAddress_ = debugger_->Pc();
    } else if (code != kStepEmulatorError && flags_.stepMode.load() == 1 && !haltSearch) {
        flags_.start = 0;   // the mark stays where the step started
    }
    if (haltSearch) {
        flags_.haltAllowed = 1;
        flags_.haltSearch = 0;
    }
    flags_.stepMode = 0;
    flags_.stepBusy = 0;
    if (!ok) {
        callOnUiThread([this] {
            uiServices().messageBox(this, QString::fromUtf8(kStepWarning), QString::fromUtf8(kStepWarningCaption),
                                    MB_OK | MB_ICONWARNING);
        });
    }
    ReportDebugState(kRunHalted);
}

bool CMainFrame::IsCallInstruction(uint16_t word) const {
    if (project_->device.cpuBits == 14) return (word & 0x3800) == 0x2800;
    return (word & 0xE000) == 0xA000;
}

bool CMainFrame::IsRuntimeHelperCall(uint16_t word) const {
    const uint16_t base = project_->device.cpuBits == 14 ? 0x2800 : 0xA000;
    const std::vector<uint16_t>& helpers = m_runtimeRoutines.helpers;
    return std::any_of(helpers.begin(), helpers.end(),
                       [&](uint16_t h) { return static_cast<uint16_t>(h | base) == word; });
}

bool CMainFrame::StepToNextLine(int& code) {
    flags_.stopRequest = 0;
    StepRequest request;
    request.stepInto = flags_.stepMode.load() == 1;
    request.haltSearch = flags_.haltSearch.load() != 0;
    request.budget = m_nPort == ICE_PORT_USB ? kUsbStepBudget : kPortStepBudget;
    request.isCall = [this](uint16_t word) { return IsCallInstruction(word); };
    request.runOver = [this](uint16_t word) { return project_->device.hasCFiles && IsRuntimeHelperCall(word); };
    request.stop = &flags_.stopRequest;
    return debugger_->StepToNextLine(request, code);
}

// --------------------------------------------------------------------------
// Run to the cursor line

void CMainFrame::OnRunToCursor() {
    CIDEView* view = ActiveEditorView();
    if (!view) return;
    const int fileIndex = projectFileIndex(view->document().filePath());
    if (fileIndex < 0) return;
    int line = 0, index = 0;
    view->getCursorPosition(&line, &index);
    const uint32_t target = debugger_->LineToAddress(line + 1, fileIndex).value_or(0);
    for (const IceBreakpoint& bp : debugger_->breakpoints()) {
        if (!debugger_->SetBreakpointState(bp.address, false)) {
            RestoreBreakpoints();
            return;
        }
    }
    if (!debugger_->SetBreakpointState(target, true)) {
        RestoreBreakpoints();
        return;
    }
    cursorTarget_ = target;
    KillCursorTimer();
    cursorTimer_ = new QTimer(view->window());
    cursorTimer_->setSingleShot(true);
    connect(cursorTimer_, &QTimer::timeout, this, [this] {
        KillCursorTimer();
        HaltTarget();
    });
    cursorTimer_->start(runToCursorInterval_);
    StartDebugWorker([this] {
        ReportDebugState(kRunRunning);
        flags_.stopRequest = 0;
        const bool ran = debugger_->RunUntilHalt(&flags_.stopRequest);
        if (flags_.stopRequest.load()) return;   // the halt path finishes the run
        callOnUiThread([&] {
            // After a failed run the timer still halts the target.
            if (ran) {
                KillCursorTimer();
                OnDebugStateChanged(kRunHalted, 0);
                UpdateCommandUI();
            }
            FinishCursorRun(ran);
        });
    });
}

void CMainFrame::KillCursorTimer() {
    if (!cursorTimer_) return;
    cursorTimer_->stop();
    cursorTimer_->deleteLater();   // it may be the sender of the running slot
    cursorTimer_ = nullptr;
}

void CMainFrame::FinishCursorRun(bool clearTarget) {
    const std::optional<uint32_t> target = std::exchange(cursorTarget_, std::nullopt);
    if (!target) return;
    if (clearTarget && !debugger_->IsListed(*target) && !debugger_->SetBreakpointState(*target, false)) return;
    RestoreBreakpoints();
}

void CMainFrame::RestoreBreakpoints() {
    for (const IceBreakpoint& bp : debugger_->breakpoints()) debugger_->SetBreakpoint(bp.address);
}

// --------------------------------------------------------------------------
// Execution mark

std::vector<EditorDocumentWindow*> CMainFrame::ProjectEditors() const {
    std::vector<EditorDocumentWindow*> out;
    for (QMdiSubWindow* child : DocumentWindows()) {
        EditorDocumentWindow* editor = editorWindowOf(child->widget());
        if (editor && projectFileIndex(editor->document().filePath()) >= 0) out.push_back(editor);
    }
    return out;
}

EditorDocumentWindow* CMainFrame::EditorOfFile(int fileIndex) const {
    for (EditorDocumentWindow* editor : ProjectEditors())
        if (projectFileIndex(editor->document().filePath()) == fileIndex) return editor;
    return nullptr;
}

void CMainFrame::ShowExecutionAtPc(uint32_t pc, bool select) {
    (void)select;
    ClearLineFlag(LINE_FLAG_EXECUTION);
    if (!flags_.start.load()) {
        pc = lastStopAddress_;
        flags_.start = 1;
    }
    const SourcePosition at = debugger_->AddressToLine(pc);
    if (at.fileIndex < 0 || at.line <= 0) return;
    CIDEView* view = ActiveEditorView();
    if (!view || projectFileIndex(view->document().filePath()) != at.fileIndex) {
        const bool disassemblyActive = disasmWnd_ && mdi_->activeSubWindow() == disasmWnd_;
        EditorDocumentWindow* editor = EditorOfFile(at.fileIndex);
        if (!editor) {
            app_.OpenDocumentFile(project_->files()[static_cast<size_t>(at.fileIndex)]);
            editor = EditorOfFile(at.fileIndex);
            if (disassemblyActive && disasmWnd_) mdi_->setActiveSubWindow(disasmWnd_);
        }
        if (!editor) return;
        view = &editor->view();
    }
    view->GoToLineAndMark(at.line - 1, LINE_FLAG_EXECUTION, true, true);
    view->viewport()->update();
}

// --------------------------------------------------------------------------
// Breakpoints

void CMainFrame::ToggleBreakpointHalted(CIDEView& view, int line, int fileIndex) {
    const std::optional<uint32_t> address = debugger_->LineToAddress(line + 1, fileIndex);
    if (!address) return;
    // Marking a line with the mark already on it takes the mark off.
    const bool set = view.GoToLineAndMark(line, LINE_FLAG_BREAKPOINT, true, false);
    if (set) {
        if (debugger_->breakpoints().size() >= debugger_->MaxBreakpoints()) {
            view.GoToLineAndMark(line, LINE_FLAG_BREAKPOINT, true, false);
            uiServices().messageBox(this, QString::fromUtf8("超过该型号支持的最大断点数"), "Information",
                                    MB_OK | MB_ICONINFORMATION);
            OnRefreshViews(kRefreshDisassembly, 2);
            return;
        }
        if (!debugger_->IsListed(*address)) {
            if (debugger_->SetBreakpoint(*address)) debugger_->breakpoints().push_back({*address, 1, 0});
            else view.GoToLineAndMark(line, LINE_FLAG_BREAKPOINT, true, false);
        }
    } else {
        debugger_->ClearBreakpoint(*address);
    }
    OnRefreshViews(kRefreshDisassembly, 2);
}

void CMainFrame::MarkSourceBreakpoint(int line, int fileIndex, bool set) {
    if (EditorDocumentWindow* editor = EditorOfFile(fileIndex)) {
        editor->document().buffer().setLineFlag(line - 1, LINE_FLAG_BREAKPOINT, set, false);
        return;
    }
    std::vector<BreakpointInfo>& records = project_->breakpoints;
    if (set) {
        project_->AddBreakpoint({line - 1, fileIndex, LINE_FLAG_BREAKPOINT, 1});
    } else {
        std::erase_if(records,
                      [&](const BreakpointInfo& bp) { return bp.fileIndex == fileIndex && bp.line == line - 1; });
    }
}

void CMainFrame::OnClearAllBreakpoints() {
    for (EditorDocumentWindow* editor : ProjectEditors()) {
        editor->document().buffer().clearLineFlagEverywhere(LINE_FLAG_BREAKPOINT);
        editor->document().buffer().clearLineFlagEverywhere(LINE_FLAG_BREAKPOINT_DISABLED);
    }
    std::erase_if(project_->breakpoints, [](const BreakpointInfo& bp) {
        return bp.flags == LINE_FLAG_BREAKPOINT || bp.flags == LINE_FLAG_BREAKPOINT_DISABLED;
    });
    if (IsDebugging()) {
        debugger_->ClearAllBreakpoints();
        OnRefreshViews(kRefreshDisassembly, 2);
    }
    UpdateStatus();
}

void CMainFrame::OnBreakpoints() {
    auto pathOf = [&](int fileIndex) {
        return fileIndex >= 0 && fileIndex < project_->fileCount() ? project_->files()[size_t(fileIndex)]
                                                                  : std::string();
    };
    std::vector<CBreakpointsDlg::Item> items;
    for (const BreakpointInfo& bp : project_->breakpoints) {
        const uint32_t kind =
            bp.flags == LINE_FLAG_BREAKPOINT_DISABLED ? LINE_FLAG_BREAKPOINT_DISABLED : LINE_FLAG_BREAKPOINT;
        items.push_back({pathOf(bp.fileIndex), bp.line + 1, bp.fileIndex, kind});
    }
    for (EditorDocumentWindow* editor : ProjectEditors()) {
        const IdeTextBuffer& buffer = editor->document().buffer();
        const int fileIndex = projectFileIndex(editor->document().filePath());
        for (int line = 0; line < buffer.lineCount(); ++line)
            if (const uint32_t kind = buffer.lineFlags(line) & kBreakpointMarks)
                items.push_back({pathOf(fileIndex), line + 1, fileIndex, kind});
    }
    CBreakpointsDlg dialog(std::move(items), this);
    if (uiServices().runDialog(dialog) != QDialog::Accepted) return;
    project_->breakpoints.clear();
    for (EditorDocumentWindow* editor : ProjectEditors()) {
        editor->document().buffer().clearLineFlagEverywhere(LINE_FLAG_BREAKPOINT);
        editor->document().buffer().clearLineFlagEverywhere(LINE_FLAG_BREAKPOINT_DISABLED);
    }
    for (const CBreakpointsDlg::Item& item : dialog.items()) {
        if (EditorDocumentWindow* editor = EditorOfFile(item.fileIndex))
            editor->document().buffer().setLineFlag(item.line - 1, item.kind, true, false);
        else
            project_->AddBreakpoint({item.line - 1, item.fileIndex, item.kind, 0});
    }
    if (IsDebugging()) ApplyDebugFlags();
    OnRefreshViews(kRefreshDisassembly, 0);
}

int CMainFrame::FindNextCodeLine(uint32_t kind, int line, int fileIndex) {
    if (fileIndex < 0 || fileIndex >= project_->fileCount()) return -1;
    const std::string& path = project_->files()[static_cast<size_t>(fileIndex)];
    const std::optional<std::string> text = readFile(path);
    if (!text) {
        uiServices().messageBox(this, QString::fromStdString("Error Get File Length: " + path), kIdeCaption, MB_OK);
        return -1;
    }
    const int lines = static_cast<int>(std::count(text->begin(), text->end(), '\n'));
    for (int i = std::max(line, 0); i < lines; ++i) {
        if (!debugger_->LineToAddress(i + 2, fileIndex)) continue;
        // A record of the same file already on that line keeps its place.
        const bool taken = std::any_of(project_->breakpoints.begin(), project_->breakpoints.end(),
                                       [&](const BreakpointInfo& bp) {
                                           return bp.fileIndex == fileIndex && bp.line == i + 1 && (bp.flags & kind);
                                       });
        return taken ? -1 : i + 1;
    }
    return -1;
}

// Marks of kind "disabled" stay marks and records: they never reach the
// emulator. The list holds each address once and never more than the device
// takes.
bool CMainFrame::ApplyDebugFlags() {
    debugger_->ClearAllBreakpoints();
    std::vector<IceBreakpoint>& list = debugger_->breakpoints();
    list.clear();
    bool noticeShown = false, overLimit = false;
    auto notice = [&] {
        if (noticeShown) return;
        noticeShown = true;
        uiServices().messageBox(this,
                                "One or more debug flags are not positioned on valid lines, these flag would be moved "
                                "to the next valid lines or removed directly.",
                                "Information", MB_OK | MB_ICONINFORMATION);
    };
    auto add = [&](uint32_t flags, uint32_t address) {
        if (flags == LINE_FLAG_BREAKPOINT_DISABLED || debugger_->IsListed(address)) return true;
        if (list.size() >= debugger_->MaxBreakpoints()) return false;
        list.push_back({address, 1, 0});
        return true;
    };

    std::vector<BreakpointInfo>& records = project_->breakpoints;
    for (size_t i = 0; i < records.size();) {
        BreakpointInfo& bp = records[i];
        std::optional<uint32_t> address = debugger_->LineToAddress(bp.line + 1, bp.fileIndex);
        if (!address) {
            notice();
            const int moved = FindNextCodeLine(bp.flags, bp.line, bp.fileIndex);
            if (moved < 0) {
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            records[i].line = moved;
            address = debugger_->LineToAddress(moved + 1, records[i].fileIndex);
        }
        if (address && !add(records[i].flags, *address)) overLimit = true;
        ++i;
    }

    for (EditorDocumentWindow* editor : ProjectEditors()) {
        IdeTextBuffer& buffer = editor->document().buffer();
        const int fileIndex = projectFileIndex(editor->document().filePath());
        for (int line = 0; line < buffer.lineCount(); ++line) {
            const uint32_t kind = buffer.lineFlags(line) & kBreakpointMarks;
            if (kind != LINE_FLAG_BREAKPOINT && kind != LINE_FLAG_BREAKPOINT_DISABLED) continue;
            int at = line;
            std::optional<uint32_t> address = debugger_->LineToAddress(line + 1, fileIndex);
            if (!address) {
                notice();
                buffer.setLineFlag(line, kind, false, false);
                at = FindNextCodeLine(kind, line, fileIndex);
                if (at < 0) continue;
                buffer.setLineFlag(at, kind, true, false);
                address = debugger_->LineToAddress(at + 1, fileIndex);
                if (!address) continue;
            }
            if (!add(kind, *address)) {
                buffer.setLineFlag(at, kind, false, false);
                overLimit = true;
            }
        }
    }

    if (RunState() == kRunHalted)
        for (const IceBreakpoint& bp : list) debugger_->SetBreakpoint(bp.address);
    if (overLimit)
        uiServices().messageBox(this, QString::fromUtf8("断点数超过最大限制"), "Information", MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace quenlor::ide

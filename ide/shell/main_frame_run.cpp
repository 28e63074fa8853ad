// The main frame's run control and breakpoints: Run, Halt, the source-level
// steps and run to the cursor line on one worker at a time, the execution
// mark, and the breakpoints kept in step across line marks, the project's
// records and the emulator's list.
#include <QCoreApplication>
#include <QMdiArea>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>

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

// Both breakpoint marks in one mask, so a single test finds a line with either an enabled or a
// disabled breakpoint; the masked value then tells which of the two it is.
constexpr uint32_t kBreakpointMarks = LINE_FLAG_BREAKPOINT | LINE_FLAG_BREAKPOINT_DISABLED;

// Shown by SessionEventRaised for SessionEvent::StepNotFound, when a step cannot find where to
// stop.
const char* const kStepWarning =
    "未找到指定停止位置，建议以下步骤操作：\n1.设置断点\n2.全速运行至断点\n详情请查看《Manual》7.2章第16条";
const char* const kStepWarningCaption = "无法找到停止位置";

}  // namespace

// Must run before any other method here, since every run-control and breakpoint command
// dereferences session_ without checking it; the hooks set below all capture this frame.
void CMainFrame::InstallRunControl() {
    session_ = std::make_unique<DebugSession>(*debugger_, *this);
    // The session keeps the address where execution stopped; this hook takes it and moves the
    // execution mark to that source line.
    hooks_.markExecutionLine = [this] { ShowExecutionAtPc(session_->TakeExecutionAddress(), true); };
    hooks_.toggleBreakpointHalted = [this](CIDEView& view, int line, int fileIndex) {
        ToggleBreakpointHalted(view, line, fileIndex);
    };
    hooks_.caretLineHasCode = [this] {
        CIDEView* view = ActiveEditorView();
        if (!view) return false;
        int line = 0, index = 0;
        view->getCursorPosition(&line, &index);
        return LineToAddress(line + 1, projectFileIndex(view->document().filePath())).has_value();
    };
    // Counts the emulator's listed breakpoints and the marks in open project editors; records kept
    // in project_->breakpoints for files that are not open are not consulted.
    hooks_.hasBreakpointMarks = [this] {
        if (!debugger_->Breakpoints().empty()) return true;
        for (EditorDocumentWindow* editor : ProjectEditors())
            if (editor->document().buffer().findLineWithFlag(LINE_FLAG_BREAKPOINT) >= 0 ||
                editor->document().buffer().findLineWithFlag(LINE_FLAG_BREAKPOINT_DISABLED) >= 0)
                return true;
        return false;
    };
}

// The halt pause goes to the session; the run-to-cursor interval is kept here and used when
// OnRunToCursor starts its timer.
void CMainFrame::SetRunTimings(std::chrono::milliseconds haltPause, std::chrono::milliseconds runToCursor) {
    session_->SetHaltPause(haltPause);
    runToCursorInterval_ = runToCursor;
}

SessionTarget CMainFrame::TargetOfProject() const {
    const CDeviceInfo& device = project_->device;
    SessionTarget target;
    target.port = m_nPort;
    target.cpuBits = device.cpuBits;
    target.cProject = device.hasCFiles;
    target.mtp = device.isMtp;
    // mtpType wins when nonzero; otherwise an MTP device gets 3 and any other device 1, e.g.
    // mtpType 0 with isMtp set gives 3.
    target.handshake = device.mtpType != 0 ? device.mtpType : device.isMtp ? 3 : 1;
    target.runtimeHelpers = m_runtimeRoutines.helpers;
    return target;
}

// Maps an address back to a file index and 1-based line through the project's line table; callers
// treat a negative file index or a line of 0 or less as not found.
SourcePosition CMainFrame::AddressToLine(uint32_t address) const {
    return ide::AddressToLine(project_->lines, project_->files(), address);
}

// Empty when the 1-based line of that file has no code, which is how every caller here tells code
// lines from the rest.
std::optional<uint32_t> CMainFrame::LineToAddress(int line, int fileIndex) const {
    return ide::LineToAddress(project_->lines, project_->files(), line, fileIndex);
}

// The device's breakpoint limit: ApplyDebugFlags never lists more, and ToggleBreakpointHalted
// refuses a new one once the list reaches it.
size_t CMainFrame::MaxBreakpoints() const { return project_->device.breakpointLimit; }

// Also free while the worker is blocked inside RunOnWindowThread, because work done then runs
// within the worker's own call.
bool CMainFrame::SessionWorkerFree() const { return !session_->Busy() || workerWaiting_; }

// Reachable only with the link open and the session halted or stopped, not while running.
bool CMainFrame::TargetReachable() const {
    const SessionState state = session_->state();
    return session_->LinkOpen() && (state == SessionState::Halted || state == SessionState::Stopped);
}



// --------------------------------------------------------------------------
// The session's events

void CMainFrame::RunOnWindowThread(std::function<void()> work) {
    // The hook fires only when a worker thread reports. workerWaiting_ is set for the duration of
    // the work and its previous value restored afterwards, so nested calls leave it as they found
    // it.
    if (hooks_.workerReport && QThread::currentThread() != thread()) hooks_.workerReport();
    callOnUiThread([&] {
        const bool waiting = std::exchange(workerWaiting_, true);
        work();
        workerWaiting_ = waiting;
    });
}

// The three error events only show their box and change no state; every other event redraws the
// run state.
void CMainFrame::SessionEventRaised(SessionEvent event, SessionState) {
    RunOnWindowThread([&] {
        if (event == SessionEvent::StepNotFound) {
            uiServices().messageBox(this, QString::fromUtf8(kStepWarning), QString::fromUtf8(kStepWarningCaption),
                                    MB_OK | MB_ICONWARNING);
            return;
        }
        if (event == SessionEvent::PortNotOpened) {
            uiServices().messageBox(this, kPortOpenFailed, kIdeCaption, MB_OK);
            return;
        }
        if (event == SessionEvent::HaltNotSent) {
            uiServices().messageBox(this, kHaltErrorText, kIdeCaption, MB_OK | MB_ICONERROR);
            return;
        }
        // The worker's reports and this thread's own commands arrive in any
        // order: each change is drawn as the state the session is in now, never
        // as the state the event carried, which a later command may have left.
        const SessionState state = session_->state();
        // Ended: Stop drew it, and a report older than the Stop has nothing to add.
        if (state == SessionState::Stopped && RunState() == kRunEdit) return;
        // Any state but Running ends a pending run-to-cursor timeout, so it cannot halt a target
        // that already stopped.
        if (state != SessionState::Running) KillCursorTimer();
        // The first halt of a session tells the memory windows their reads are new.
        const intptr_t lparam = RunState() == kRunEdit && state == SessionState::Halted ? 1 : 0;
        OnDebugStateChanged(IdeRunStateOf(state), lparam);
        UpdateCommandUI();
    });
}

// Events are processed in 5 ms slices rather than blocking, so a worker waiting on this thread can
// finish; returns once the session is no longer busy.
void CMainFrame::WaitForDebugWorker() {
    // The worker may wait for this thread (its state report, a link box).
    while (session_->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// --------------------------------------------------------------------------
// Run control

void CMainFrame::OnRun() { session_->Run(); }

// The timer goes first so its timeout cannot send a second halt after this one.
void CMainFrame::OnHalt() {
    KillCursorTimer();
    session_->Halt();
}

void CMainFrame::OnStepInto() {
    // Each step refreshes the target from the project, so the port and the runtime helpers from
    // the last build apply.
    session_->SetTarget(TargetOfProject());
    session_->StepInto();
}

void CMainFrame::OnStepOver() {
    session_->SetTarget(TargetOfProject());
    session_->StepOver();
}

// Nothing happens without an active editor or for a file outside the project. A caret line without
// code gives target 0 through value_or.
void CMainFrame::OnRunToCursor() {
    CIDEView* view = ActiveEditorView();
    if (!view) return;
    const int fileIndex = projectFileIndex(view->document().filePath());
    if (fileIndex < 0) return;
    int line = 0, index = 0;
    view->getCursorPosition(&line, &index);
    const uint32_t target = LineToAddress(line + 1, fileIndex).value_or(0);
    KillCursorTimer();
    // The timer starts once the breakpoints are in place and the session runs.
    session_->RunToCursor(target, [this, owner = QPointer<QWidget>(view->window())] {
        // The session may have halted or stopped before the callback runs; only a running target
        // needs the timeout.
        if (session_->state() != SessionState::Running) return;
        KillCursorTimer();
        // A target not reached in time is halted like a user Halt.
        cursorTimer_ = new QTimer(owner ? owner.data() : static_cast<QWidget*>(this));
        cursorTimer_->setSingleShot(true);
        connect(cursorTimer_, &QTimer::timeout, this, [this] {
            KillCursorTimer();
            HaltTarget();
        });
        // Uses the interval given to SetRunTimings.
        cursorTimer_->start(runToCursorInterval_);
    });
}

void CMainFrame::KillCursorTimer() {
    if (!cursorTimer_) return;
    cursorTimer_->stop();
    cursorTimer_->deleteLater();   // it may be the sender of the running slot
    // Cleared so later calls, including the one from the timeout itself, do nothing.
    cursorTimer_ = nullptr;
}

// --------------------------------------------------------------------------
// Execution mark

std::vector<EditorDocumentWindow*> CMainFrame::ProjectEditors() const {
    // Only editors whose file is part of the project, in the order DocumentWindows lists them.
    std::vector<EditorDocumentWindow*> out;
    for (QMdiSubWindow* child : DocumentWindows()) {
        EditorDocumentWindow* editor = editorWindowOf(child->widget());
        if (editor && projectFileIndex(editor->document().filePath()) >= 0) out.push_back(editor);
    }
    return out;
}

// The first open editor of that project file, or null when the file is not open.
EditorDocumentWindow* CMainFrame::EditorOfFile(int fileIndex) const {
    for (EditorDocumentWindow* editor : ProjectEditors())
        if (projectFileIndex(editor->document().filePath()) == fileIndex) return editor;
    return nullptr;
}

// The old execution mark is cleared first in every case, so an address without a source line
// leaves no mark anywhere.
void CMainFrame::ShowExecutionAtPc(uint32_t pc, bool select) {
    (void)select;
    ClearLineFlag(LINE_FLAG_EXECUTION);
    const SourcePosition at = AddressToLine(pc);
    if (at.fileIndex < 0 || at.line <= 0) return;
    CIDEView* view = ActiveEditorView();
    if (!view || projectFileIndex(view->document().filePath()) != at.fileIndex) {
        // Opening a file activates its window; remembering the disassembly window lets it be made
        // active again afterwards.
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
    // The line is 0-based; a line without code gets no breakpoint and no mark.
    const std::optional<uint32_t> address = LineToAddress(line + 1, fileIndex);
    if (!address) return;
    // Marking a line with the mark already on it takes the mark off.
    const bool set = view.GoToLineAndMark(line, LINE_FLAG_BREAKPOINT, true, false);
    if (set) {
        // At the limit the second toggle takes the new mark off again, e.g. limit 4 with 4 listed
        // refuses a fifth.
        if (debugger_->Breakpoints().size() >= MaxBreakpoints()) {
            view.GoToLineAndMark(line, LINE_FLAG_BREAKPOINT, true, false);
            uiServices().messageBox(this, QString::fromUtf8("超过该型号支持的最大断点数"), "Information",
                                    MB_OK | MB_ICONINFORMATION);
            OnRefreshViews(kRefreshDisassembly, 2);
            return;
        }
        // Another line mapping to the same address is already listed; the mark stays and no
        // command is sent.
        if (debugger_->IsListed(*address)) {
            OnRefreshViews(kRefreshDisassembly, 2);
            return;
        }
        // The emulator is the session worker's; a breakpoint it did not take
        // takes its mark off again (BreakpointCommandEnded).
        const uint32_t at = *address;
        // The callback receives whether the emulator was there and whether the command succeeded.
        session_->WorkIfThere([at](CIceDebugger& engine) { return engine.AddBreakpoint(at); },
                              [this](bool there, bool ok) { BreakpointCommandEnded(kSetBreakpointError, there, ok); });
        return;
    }
    const uint32_t at = *address;
    session_->WorkIfThere([at](CIceDebugger& engine) { return engine.ClearBreakpoint(at); },
                          [this](bool there, bool ok) { BreakpointCommandEnded(kClearBreakpointError, there, ok); });
}

// A box only when the emulator was absent; on failure the marks are rebuilt from the emulator's
// list.
void CMainFrame::BreakpointCommandEnded(const char* text, bool there, bool ok) {
    if (!there) uiServices().messageBox(this, text, kIdeCaption, kIceInformationStyle);
    if (!ok) MarkListedBreakpoints();
    OnRefreshViews(kRefreshDisassembly, 2);
}

// Three passes: editor marks at unlisted addresses are removed; records at listed addresses count
// as marked; each listed address still unmarked gets a mark or record at its source line.
void CMainFrame::MarkListedBreakpoints() {
    const std::vector<IceBreakpoint> list = debugger_->Breakpoints();
    auto held = [&](uint32_t address) {
        return std::any_of(list.begin(), list.end(), [&](const IceBreakpoint& bp) { return bp.address == address; });
    };
    // Lines without code are left to the next rebuild of the list, which moves them.
    std::set<uint32_t> marked;
    for (EditorDocumentWindow* editor : ProjectEditors()) {
        IdeTextBuffer& buffer = editor->document().buffer();
        const int fileIndex = projectFileIndex(editor->document().filePath());
        for (int line = 0; line < buffer.lineCount(); ++line) {
            if (!(buffer.lineFlags(line) & LINE_FLAG_BREAKPOINT)) continue;
            const std::optional<uint32_t> address = LineToAddress(line + 1, fileIndex);
            if (!address) continue;
            if (held(*address))
                marked.insert(*address);
            else
                buffer.setLineFlag(line, LINE_FLAG_BREAKPOINT, false, false);
        }
    }
    // A record beyond the device's limit stays for the next session.
    for (const BreakpointInfo& bp : project_->breakpoints) {
        const std::optional<uint32_t> address = LineToAddress(bp.line + 1, bp.fileIndex);
        if (bp.flags == LINE_FLAG_BREAKPOINT && address && held(*address)) marked.insert(*address);
    }
    for (const IceBreakpoint& bp : list) {
        if (marked.count(bp.address)) continue;
        const SourcePosition at = AddressToLine(bp.address);
        if (at.fileIndex >= 0 && at.line > 0) MarkSourceBreakpoint(at.line, at.fileIndex, true);
    }
}

// The line is 1-based. An open editor gets the line flag; otherwise a record for that line is
// added, or every record of that file and line is removed.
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

// Removes every mark and record of either breakpoint kind; records with other flags stay.
void CMainFrame::OnClearAllBreakpoints() {
    for (EditorDocumentWindow* editor : ProjectEditors()) {
        editor->document().buffer().clearLineFlagEverywhere(LINE_FLAG_BREAKPOINT);
        editor->document().buffer().clearLineFlagEverywhere(LINE_FLAG_BREAKPOINT_DISABLED);
    }
    std::erase_if(project_->breakpoints, [](const BreakpointInfo& bp) {
        return bp.flags == LINE_FLAG_BREAKPOINT || bp.flags == LINE_FLAG_BREAKPOINT_DISABLED;
    });
    // Only listed breakpoints need the emulator.
    if (IsDebugging() && !debugger_->Breakpoints().empty())
        session_->WorkIfThere(
            [](CIceDebugger& engine) { return engine.ClearAllBreakpoints(); },
            [this](bool there, bool ok) { BreakpointCommandEnded(kClearBreakpointError, there, ok); });
    else if (IsDebugging())
        OnRefreshViews(kRefreshDisassembly, 2);
    UpdateStatus();
}

// Lines are shown 1-based; any record flag other than disabled is shown as an enabled breakpoint.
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
    // After OK everything is rebuilt from the dialog: open files get line flags, other files get
    // records.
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
    // While debugging, the new set goes to the emulator at once.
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
    // Counts newlines, so a last line without a trailing newline is never searched.
    const int lines = static_cast<int>(std::count(text->begin(), text->end(), '\n'));
    for (int i = std::max(line, 0); i < lines; ++i) {
        if (!LineToAddress(i + 2, fileIndex)) continue;
        // A record of the same file already on that line keeps its place.
        const bool taken = std::any_of(project_->breakpoints.begin(), project_->breakpoints.end(),
                                       [&](const BreakpointInfo& bp) {
                                           return bp.fileIndex == fileIndex && bp.line == i + 1 && (bp.flags & kind);
                                       });
        // The search stops at the first code line: when a record of that kind already sits there
        // the answer is -1, not a later line.
        return taken ? -1 : i + 1;
    }
    return -1;
}

// Marks of kind "disabled" stay marks and records: they never reach the
// emulator. The list holds each address once and never more than the device
// takes.
bool CMainFrame::ApplyDebugFlags() {
    // The marks are read here; the emulator hears of them on the session's worker.
    std::vector<IceBreakpoint> list;
    bool noticeShown = false, overLimit = false;
    auto notice = [&] {
        if (noticeShown) return;
        noticeShown = true;
        uiServices().messageBox(this,
                                "One or more debug flags are not positioned on valid lines, these flag would be moved "
                                "to the next valid lines or removed directly.",
                                "Information", MB_OK | MB_ICONINFORMATION);
    };
    // Disabled marks and addresses already listed succeed without listing; false only at the
    // limit, e.g. with limit 2 and A and B listed, adding B succeeds and C fails.
    auto add = [&](uint32_t flags, uint32_t address) {
        const bool listed =
            std::any_of(list.begin(), list.end(), [&](const IceBreakpoint& bp) { return bp.address == address; });
        if (flags == LINE_FLAG_BREAKPOINT_DISABLED || listed) return true;
        if (list.size() >= MaxBreakpoints()) return false;
        list.push_back({address, 1, 0});
        return true;
    };

    std::vector<BreakpointInfo>& records = project_->breakpoints;
    // The index advances only when no record was erased, since erasing shifts the next record into
    // slot i.
    for (size_t i = 0; i < records.size();) {
        BreakpointInfo& bp = records[i];
        std::optional<uint32_t> address = LineToAddress(bp.line + 1, bp.fileIndex);
        if (!address) {
            notice();
            const int moved = FindNextCodeLine(bp.flags, bp.line, bp.fileIndex);
            if (moved < 0) {
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // The record keeps its new line, so the project file stores the moved position.
            records[i].line = moved;
            address = LineToAddress(moved + 1, records[i].fileIndex);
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
            std::optional<uint32_t> address = LineToAddress(line + 1, fileIndex);
            if (!address) {
                notice();
                // The mark moves: off the empty line and onto the next code line, if there is one.
                buffer.setLineFlag(line, kind, false, false);
                at = FindNextCodeLine(kind, line, fileIndex);
                if (at < 0) continue;
                buffer.setLineFlag(at, kind, true, false);
                address = LineToAddress(at + 1, fileIndex);
                if (!address) continue;
            }
            // A mark over the limit is taken off its line, unlike a record over the limit, which
            // stays.
            if (!add(kind, *address)) {
                buffer.setLineFlag(at, kind, false, false);
                overLimit = true;
            }
        }
    }

    const bool halted = RunState() == kRunHalted;
    // While halted the emulator hears of it at once, its listed breakpoints
    // cleared first: a command that must say so when the emulator is gone.
    const bool cleared = !debugger_->Breakpoints().empty();
    // The emulator hears of it with a reported command only while halted and when something is to
    // be cleared or set; otherwise the list is handed to the worker with no report.
    const bool sends = halted && (cleared || !list.empty());
    auto replace = [halted, list = std::move(list)](CIceDebugger& engine) {
        engine.ReplaceBreakpoints(list, halted);
        return true;
    };
    if (sends)
        session_->WorkIfThere(replace, [this, cleared](bool there, bool ok) {
            BreakpointCommandEnded(cleared ? kClearBreakpointError : kSetBreakpointError, there, ok);
        });
    else
        session_->Work(replace, {});
    if (overLimit)
        uiServices().messageBox(this, QString::fromUtf8("断点数超过最大限制"), "Information", MB_OK | MB_ICONINFORMATION);
    // Always true; the boxes shown are the only sign of moved, dropped or refused breakpoints.
    return true;
}

}  // namespace quenlor::ide

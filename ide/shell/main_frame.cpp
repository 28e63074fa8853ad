/*
 * The IDE's main window builds the actions, menus, toolbars, status panes and docking bars, and it
 * hosts the source documents in an MDI area. Each command is a QAction plus a Route holding a
 * handler and an enable rule. OnCommand re-runs UpdateCommandUI before and after the handler, and
 * so do a 250 ms timer and every menu's aboutToShow; a running build forces all commands off. The
 * debug bars get their pages only when one first shows or its tab container is first asked for.
 * The frame also serves the callbacks of the project model and the editor documents, and it opens,
 * saves and closes projects, documents, EEPROM images and the debug session.
 */
#include "ide/shell/main_frame.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

#include "emulink/tamsel.h"
#include "gui/file_tab_ctrl.h"
#include "gui/output_wnd.h"
#include "gui/window_style.h"
#include "gui/work_control_bar.h"
#include "gui/work_tab_ctrl.h"
#include "ide/debug/debug_list_host.h"
#include "ide/debug/ide_dis_wnd.h"
#include "ide/debug/ide_memory.h"
#include "ide/editor/editor_line_flags.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/model/eeprom_image.h"
#include "ide/model/find_in_files.h"
#include "ide/shell/ide_app.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "ide/model/line_flags.h"
#include "ide/shell/project_wizard.h"
#include "ide/shell/settings_sheet.h"
#include "ide/shell/small_dialogs.h"
#include "ide/model/source_symbols.h"
#include "ide/shell/workspace_trees.h"
#include "platform/simulation.h"
#include "platform/com_port.h"
#include "platform/file_io.h"
#include "ide/editor/syntax_parser.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/dialog_folders.h"
#include "platform/qt/first_paint.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"
#include "platform/string_util.h"

namespace quenlor::ide {

namespace {

constexpr const char* kClosingWhileRunning = "Can't close the program when program running!";
constexpr const char* kClosingWhileBuilding = "Can't close the program while the project is being built!";
// Properties of a document window cut to the MDI area: the size it wants and
// the size it was given.
constexpr const char* kWantedSize = "wantedSize";
// GrowCutDocumentWindows compares a window's current size with its placedSize. Any difference
// means the user has resized the window, and from then on it is no longer grown.
constexpr const char* kPlacedSize = "placedSize";

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A page whose window belongs to a later part of the IDE (memory, register,
// stack and watch views); it holds the page's place and number until then.
QWidget* createPlaceholderPage(QWidget* parent, unsigned id) {
    // The page's object name is its number, and the "placeholderPage" property marks it.
    // ToggleDisassemblyWindow also uses a placeholder when no disassembly content can be made.
    auto* page = new QWidget(parent);
    page->setObjectName(QString::number(id));
    page->setProperty("placeholderPage", true);
    return page;
}

// The debug bars start hidden every time; their pages are built the first
// time one of them shows or is asked for, as the first picture does without them.
constexpr unsigned kDebugBars[] = {kBarMemory, kBarSfr, kBarWatch, kBarStack, kBarEeprom};

bool isDebugBar(unsigned id) {
    return std::find(std::begin(kDebugBars), std::end(kDebugBars), id) != std::end(kDebugBars);
}

// One docking bar: its caption, its default size, the bar id, the id of its tab container and the
// dock area it starts in.
struct BarLayout {
    const char* title;
    QSize size;
    unsigned id;
    unsigned tabId;
    Qt::DockWidgetArea area;
};
// Debug bars get no tab container in CreateDockingBars. BuildDebugBarPages later creates theirs
// from tabId.
const BarLayout kBarLayouts[] = {
    {"Workspace", {230, 130}, kBarWorkspace, 306, Qt::LeftDockWidgetArea},
    {"Output", {230, 130}, kBarOutput, 307, Qt::BottomDockWidgetArea},
    {"Memory", {130, 160}, kBarMemory, 308, Qt::BottomDockWidgetArea},
    {"SFR", {130, 60}, kBarSfr, 310, Qt::RightDockWidgetArea},
    {"Watch", {230, 130}, kBarWatch, 309, Qt::BottomDockWidgetArea},
    {"Stack", {230, 130}, kBarStack, 311, Qt::BottomDockWidgetArea},
    {"EEPROM", {100, 30}, kBarEeprom, 312, Qt::BottomDockWidgetArea},
};

// Builds the pages before it first shows, however it is shown.
class DebugBar final : public CWorkControlBar {
public:
    DebugBar(QWidget* parent, std::function<void()> buildPages)
        : CWorkControlBar(parent), buildPages_(std::move(buildPages)) {}
    // Pages are built before the base class shows the bar. Hiding passes false and builds nothing.
    // Repeat calls return early through the flags that BuildDebugBarPages checks.
    void setVisible(bool visible) override {
        if (visible) buildPages_();
        CWorkControlBar::setVisible(visible);
    }

private:
    std::function<void()> buildPages_;
};

// MessageIcon::None adds no icon bits, so the box is plain MB_OK.
unsigned messageIconFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information: return MB_ICONINFORMATION;
    case MessageIcon::Warning: return MB_ICONWARNING;
    case MessageIcon::Error: return MB_ICONERROR;
    case MessageIcon::None: break;
    }
    return 0;
}

}  // namespace

// project_ is built from the application's project settings, which InitTools has already filled.
// The last COM port selection is read from Settings/UsbCom, defaulting to 0.
CMainFrame::CMainFrame(CIDEApp& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      project_(std::make_unique<CProject>(app.projectSettings(), this)),
      documentFactory_(std::make_unique<EditorDocumentFactory>(*this, app.profile())) {
    setObjectName("CMainFrame");
    setWindowTitle(kIdeCaption);
    m_nPort = app.profile().getInt("Settings", "UsbCom", 0);
    portListers_.serialPorts = listBridgePorts;
    hooks_.optionPlugin = [this] { RunOptionPlugin(); };
    debugger_ = std::make_unique<CIceDebugger>();
    debugger_->Init(this);
    hooks_.startDebugSession = [this] { StartSession(); };
    hooks_.downloadProgram = [this] { DownloadProgram(); };
    // For a PC of 0x1A this gives "\tPC: 001A". The leading tab is stripped by SetPaneText.
    hooks_.pcText = [this] { return QString::asprintf("\tPC: %04X", unsigned(debugger_->Pc())); };
    InstallRunControl();
    InstallDebugViews();
    InstallDebugListHooks();
    // Reported on the watcher's thread; the ports are looked at on the UI thread.
    deviceWatcher_ = startDeviceWatcher(
        [this] { QMetaObject::invokeMethod(this, [this] { OnDeviceChange(); }, Qt::QueuedConnection); });
    // A negative count from the emulator library is clamped to 0 before the cast, so an error
    // never becomes a huge size_t.
    portListers_.emulators = [] { return static_cast<size_t>(std::max(_ICE_CountUsbEmulators(), 0)); };
    m_bkColor = static_cast<uint32_t>(app.profile().getInt("Settings", "BkColor", 13430215));
}

// The session is stopped and its worker waited for before anything else goes, so no late call from
// the worker reaches a half-destroyed frame.
CMainFrame::~CMainFrame() {
    // A run or step still going ends at its next poll; the worker's last
    // calls to this thread are served before it goes.
    if (session_->state() != SessionState::Stopped) session_->Stop({});
    WaitForDebugWorker();
    session_.reset();
    // Document windows go first and quietly, while the frame they report to
    // is still whole.
    if (!mdi_) return;
    // Without this, the subWindowActivated handler would run into the frame while windows are
    // deleted below.
    mdi_->disconnect(this);
    // A window closed but not yet deleted is no longer listed by the area.
    for (QMdiSubWindow* child : mdi_->findChildren<QMdiSubWindow*>()) delete child;
}

// ---------------------------------------------------------------------------
// Creation

bool CMainFrame::LoadFrame() {
    // The viewport's resize events reach eventFilter, which grows document windows that were cut
    // to a smaller area.
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("MdiArea");
    mdi_->viewport()->installEventFilter(this);
    setCentralWidget(mdi_);
    setDockNestingEnabled(true);
    setAcceptDrops(true);

    // Made into pictures for the window manager, the icon would hold up the
    // first frame; it follows it.
    runAfterFirstPaint(this, [this] { setWindowIcon(QIcon(":/quenlor/tz-ide.svg")); });
    // The actions must exist first: menus and toolbars look them up with actions_.at, which throws
    // for an unknown id.
    CreateCommands();
    CreateMenus();
    if (!CreateToolBars() || !CreateStatusBar() || !CreateDockingBars()) return false;

    // The debug bars start hidden every time, whatever the saved layout says.
    for (unsigned id : kDebugBars) Bar(id)->hide();
    // The bars shown at start take their default sizes; a saved layout overrides them.
    QList<QDockWidget*> across, down;
    QList<int> widths, heights;
    for (const auto& [id, bar] : bars_) {
        if (bar->isHidden()) continue;
        const Qt::DockWidgetArea area = dockWidgetArea(bar);
        if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
            across.push_back(bar), widths.push_back(bar->m_sizeVert.width());
        else
            down.push_back(bar), heights.push_back(bar->m_sizeHorz.height());
    }
    resizeDocks(across, widths, Qt::Horizontal);
    resizeDocks(down, heights, Qt::Vertical);

    // Restore the bar layout: the bars' own sizes first, then the frame's.
    CWorkControlBar::GlobalLoadState(this, kIdeProfileName, app_.profile());
    LoadBarState(this, kIdeProfileName, app_.profile());
    // The restored layout may have shown debug bars again, so they are hidden a second time.
    for (unsigned id : kDebugBars) Bar(id)->hide();
    // Until this point, BuildDebugBarPages refuses to build while the restored layout briefly
    // shows a bar.
    loadingFrame_ = false;

    // Shows "CODE CRC: 0x0000" until a build reports a checksum.
    SetCodeCrc(0);
    // Say plainly when the emulator is the simulated one.
    SetPaneText(0, simulationRequested() ? "Ready - simulated emulator (QUENLOR_SIMULATE=1)" : "Ready");
    UpdateStatus();
    // The active window's label is selected in the file tab, and its maximised state is
    // remembered. PlaceDocumentWindow uses that state to decide how the next new window opens.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* child) {
        if (child && fileTab_ && fileTab_->FindLabel(child) >= 0) fileTab_->ActiveLabel(child);
        if (child) documentsMaximised_ = child->isMaximized();
        if (EditorDocumentWindow* editor = child ? editorWindowOf(child->widget()) : nullptr) editor->OnMDIActivate();
        // Activation also comes while a window is being destroyed: update after it.
        QTimer::singleShot(0, this, &CMainFrame::UpdateCommandUI);
    });
    // The update pass runs when the UI is idle, like the framework's.
    auto* idle = new QTimer(this);
    // Every 250 ms the enable and check states are brought up to date, so shortcuts follow the
    // same rules as menus.
    idle->setInterval(250);
    connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    idle->start();
    UpdateCommandUI();
    return true;
}

// Registers a command under its id. A second call with the same id replaces both the action in
// actions_ and the route. Triggering goes through OnCommand, so the enable rule is checked again
// at that moment.
QAction* CMainFrame::AddCommand(unsigned id, const QString& text, std::function<void()> handler,
                                std::function<void(CmdUI&)> update) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(id));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = action;
    routes_[id] = Route{std::move(handler), std::move(update)};
    return action;
}

// Docking bars are looked up first, then toolbars. The checksum toolbar is found here because it
// is registered among the toolbars.
QWidget* CMainFrame::BarWidget(unsigned id) const {
    if (auto* bar = Bar(id)) return bar;
    return ToolBar(id);
}

// The handler toggles the bar and then runs after, such as a refresh of the views just shown. The
// check mark always mirrors the bar's visibility.
void CMainFrame::CreateViewToggle(unsigned id, const QString& text, unsigned barId, std::function<void()> after,
                                  std::function<void(CmdUI&)> enable) {
    AddCommand(
        id, text,
        [this, barId, after] {
            ToggleBar(BarWidget(barId));
            if (after) after();
        },
        [this, barId, enable](CmdUI& ui) {
            // Without a rule of its own the toggle is always on, after a build too.
            if (enable) enable(ui);
            else ui.enabled = true;
            const QWidget* bar = BarWidget(barId);
            ui.SetCheck(bar && bar->isVisible());
        });
    actions_[id]->setCheckable(true);
}

void CMainFrame::CreateCommands() {
    CreateApplicationCommands();
    CreateEditorCommands();
    CreateProjectCommands();
    CreateDebugCommands();
    CreateToolCommands();
    CreateViewCommands();
    AssignShortcuts();
}

// editState allows the command only in the Edit run state, so no file is created or opened during
// a debug session.
void CMainFrame::CreateApplicationCommands() {
    auto editState = [this](CmdUI& ui) { ui.Enable(RunState() == kRunEdit); };
    // Commands on the active document, and on any open window.
    auto documentActive = [this](CmdUI& ui) {
        QMdiSubWindow* child = mdi_->activeSubWindow();
        ui.Enable(child && documentViewOf(child->widget()));
    };
    auto documentsOpen = [this](CmdUI& ui) { ui.Enable(!DocumentWindows().empty()); };
    // windowsOpen also counts the disassembly window, whereas documentsOpen counts only windows
    // that hold a document view.
    auto windowsOpen = [this](CmdUI& ui) { ui.Enable(!mdi_->subWindowList().isEmpty()); };

    AddCommand(kCmdFileNew, "&New\tCtrl+N", [this] { app_.OnFileNew(); }, editState);
    AddCommand(kCmdFileOpen, "&Open...\tCtrl+O", [this] { app_.OnFileOpen(); }, editState);
    AddCommand(kCmdFileSave, "&Save\tCtrl+S", [this] { app_.OnFileSave(); }, documentActive);
    AddCommand(kCmdCloseAll, "Close ALL", [this] { app_.OnCloseAll(); }, documentsOpen);
    // With no enable rule, UpdateCommandUI keeps the command on, except while a build runs.
    AddCommand(kCmdPrintSetup, "P&rint Setup...", [this] { OnFilePrintSetup(); });
    // Print without a document to print leads to the print set-up.
    AddCommand(kCmdPrint, "&Print", [this] { OnFilePrintSetup(); });

    // Exit goes through close(), so closeEvent can refuse it or ask about unsaved work.
    AddCommand(kCmdAppExit, "E&xit", [this] { close(); });
    AddCommand(kCmdAppAbout, "&About IDE...", [this] { app_.OnAppAbout(); });
    AddCommand(kCmdHelpManual, "Manual", [this] { app_.OnHelpDocument("Manual.pdf"); });
    AddCommand(kCmdHelpBugSolution, "BUG solution", [this] { app_.OnHelpDocument("BugSolution.pdf"); });
    AddCommand(kCmdHelpSupport, "Technical Support", [this] { app_.OnHelpDocument("TechnicalSupport.xlsx"); });
    // This entry names a folder under the install folder. OnHelpDocument accepts folders as well
    // as files.
    AddCommand(kCmdHelpHeaders, "Header Files", [this] { app_.OnHelpDocument("picc_compiler/include"); });
    AddCommand(kCmdProgramGenerator, "Program Generator", [this] { app_.OnProgramGenerator(); });
    AddCommand(kCmdWindowCascade, "&Cascade", [this] { mdi_->cascadeSubWindows(); }, windowsOpen);
    AddCommand(kCmdWindowTile, "&Tile", [this] { mdi_->tileSubWindows(); }, windowsOpen);
}

// The editor's own commands, on the active view.
void CMainFrame::CreateEditorCommands() {
    auto editorActive = [this](CmdUI& ui) { ui.Enable(ActiveEditorView() != nullptr); };
    // Builds a handler that calls a QsciScintilla member on the active view. With no editor active
    // it does nothing.
    auto onView = [this](void (QsciScintilla::*op)()) {
        return [this, op] {
            if (CIDEView* view = ActiveEditorView()) (view->*op)();
        };
    };
    AddCommand(kCmdEditUndo, "&Undo\tCtrl+Z", onView(&QsciScintilla::undo), [this](CmdUI& ui) {
        CIDEView* view = ActiveEditorView();
        ui.Enable(view && view->isUndoAvailable());
    });
    AddCommand(kCmdEditRedo, "&Redo\tCtrl+Y", onView(&QsciScintilla::redo), [this](CmdUI& ui) {
        CIDEView* view = ActiveEditorView();
        ui.Enable(view && view->isRedoAvailable());
    });
    auto hasSelection = [this](CmdUI& ui) {
        CIDEView* view = ActiveEditorView();
        ui.Enable(view && view->hasSelectedText());
    };
    AddCommand(kCmdEditCut, "Cu&t\tCtrl+X", onView(&QsciScintilla::cut), hasSelection);
    AddCommand(kCmdEditCopy, "&Copy\tCtrl+C", onView(&QsciScintilla::copy), hasSelection);
    AddCommand(kCmdEditPaste, "&Paste\tCtrl+V", onView(&QsciScintilla::paste), [this](CmdUI& ui) {
        CIDEView* view = ActiveEditorView();
        const QClipboard* clipboard = QGuiApplication::clipboard();
        // Paste is offered only into a writable view, and only when the clipboard holds text.
        ui.Enable(view && !view->isReadOnly() && clipboard && !clipboard->text().isEmpty());
    });
    AddCommand(kCmdEditSelectAll, "Select &All\tCtrl+A", [this] {
        if (CIDEView* view = ActiveEditorView()) view->selectAll(true);
    }, editorActive);
    AddCommand(kCmdEditFind, "&Find...\tCtrl+F", [this] { OnEditFind(); }, editorActive);
    AddCommand(kCmdEditRepeat, "Find &Next\tF3", [this] { OnEditRepeat(); }, editorActive);
    AddCommand(kCmdEditReplace, "R&eplace...\tCtrl+H", [this] { OnEditReplace(); }, editorActive);
    // This text keeps its "(Ctrl+Tab)" suffix, because AssignShortcuts leaves it as written.
    AddCommand(kCmdChangeTabSize, "ChangeTabSize\t(Ctrl+Tab)", [this] {
        if (CIDEView* view = ActiveEditorView()) view->OnChangeTabSize();
    }, editorActive);
}

void CMainFrame::CreateProjectCommands() {
    auto projectOpen = [this](CmdUI& ui) { ui.Enable(project_->isOpen); };
    auto hasFiles = [this](CmdUI& ui) { ui.Enable(ProjectHasFiles()); };
    // Settings can change only with a project open, in Edit state and with no target running.
    auto settingsRule = [this](CmdUI& ui) {
        ui.Enable(project_->isOpen && RunState() == kRunEdit && !IsTargetRunning());
    };
    AddCommand(kCmdNewProject, "&New Project...", [this] { OnNewProject(); });
    AddCommand(kCmdOpenProject, "&Open Project...", [this] { OnOpenProject(); });
    AddCommand(kCmdCloseProject, "&Close Project", [this] { OnCloseProject(); }, projectOpen);
    AddCommand(kCmdSaveProject, "&Save Project", [this] { SaveProject({}); }, projectOpen);
    AddCommand(kCmdSaveProjectAs, "Save Project &As...", [this] { OnSaveProjectAs(); }, projectOpen);
    AddCommand(kCmdAddFiles, "A&dd Files to Project...", [this] { OnAddFiles(); }, [this](CmdUI& ui) {
        // Files can be added only while the Source or Include folder item is selected in the Files
        // tree.
        ui.Enable(project_->isOpen && (filesTreeSelection_ == FilesTreeItem::SourceFolder ||
                                       filesTreeSelection_ == FilesTreeItem::IncludeFolder));
    });
    // The enable rule only asks for project files, so the handler checks itself that a file item
    // is chosen.
    AddCommand(kCmdRemoveFile, "&Remove Files from Project", [this] {
        // Reached from the menu bar with no file chosen in the tree.
        if (filesTreeSelection_ != FilesTreeItem::SourceFile && filesTreeSelection_ != FilesTreeItem::IncludeFile)
            return showMessage("Select the file to remove in the \"Files\" tree first.", kIdeCaption,
                               MessageIcon::Information);
        RemoveSelectedFile();
    }, hasFiles);
    AddCommand(kCmdEditFile, "&Edit", [this] { OnEditFile(); }, [this](CmdUI& ui) {
        ui.Enable(filesTreeSelection_ == FilesTreeItem::SourceFile ||
                  filesTreeSelection_ == FilesTreeItem::IncludeFile);
    });
    AddCommand(kCmdProperties, "&Properties...", [this] { OnProperties(); }, [this](CmdUI& ui) {
        ui.Enable(filesTreeSelection_ == FilesTreeItem::Project || filesTreeSelection_ == FilesTreeItem::SourceFile ||
                  filesTreeSelection_ == FilesTreeItem::IncludeFile);
    });
    AddCommand(kCmdSaveAll, "Save ALL", [this] { OnSaveAll(); },
               [this](CmdUI& ui) { ui.Enable(project_->isOpen || !DocumentWindows().empty()); });
    AddCommand(kCmdClean, "Cl&ean", [this] { OnClean(); }, hasFiles);
    // Build is off during debugging. Build ALL and Clean only need the project to have files.
    AddCommand(kCmdBuild, "Bu&ild", [this] { OnBuild(); },
               [this](CmdUI& ui) { ui.Enable(ProjectHasFiles() && !IsDebugging()); });
    AddCommand(kCmdBuildAll, "&Build ALL", [this] { OnBuildAll(); }, hasFiles);
    AddCommand(kCmdGenerateLibrary, "Generate vxlib", [this] { OnGenerateLibrary(); });
    AddCommand(kCmdCompilerSettings, "Compiler Settiing", [this] { OnCompilerSetting(); }, settingsRule);
    AddCommand(kCmdProjectSettings, "Settings", [this] { OnSettings(); }, settingsRule);
}

void CMainFrame::CreateDebugCommands() {
    auto haltedDebug = [this](CmdUI& ui) { ui.Enable(IsDebugging() && !IsTargetRunning()); };
    auto notRunningWithFiles = [this](CmdUI& ui) { ui.Enable(!IsTargetRunning() && ProjectHasFiles()); };
    // Breakpoint commands talk to the emulator at once while halted: only
    // while the session's worker has nothing in hand.
    auto breakpointsFree = [this] { return RunState() != kRunHalted || SessionWorkerFree(); };
    AddCommand(kCmdDebug, "Debug", [this] { OnStartDebug(); }, notRunningWithFiles);
    AddCommand(kCmdDownload, "Download", [this] { OnDownload(); }, notRunningWithFiles);
    AddCommand(kCmdStopDebug, "Stop Debug Session", [this] { EndDebugSession(); }, [this](CmdUI& ui) {
        ui.Enable(!IsTargetRunning() && ProjectHasFiles() && IsDebugging());
    });
    AddCommand(kCmdRun, "&Run", [this] { OnRun(); }, haltedDebug);
    AddCommand(kCmdHalt, "&Halt", [this] { OnHalt(); },
               [this](CmdUI& ui) { ui.Enable(IsTargetRunning() && !session_->HaltUnderWay()); });
    AddCommand(kCmdStepInto, "Step &Into", [this] { OnStepInto(); }, haltedDebug);
    AddCommand(kCmdStepOver, "Step &Over", [this] { OnStepOver(); }, haltedDebug);
    AddCommand(kCmdReset, "&Reset", [this] { OnReset(); }, haltedDebug);
    AddCommand(kCmdToggleBreakpoint, "Toggle Breakpoint", [this] {
        QMdiSubWindow* child = mdi_->activeSubWindow();
        if (EditorDocumentWindow* editor = child ? editorWindowOf(child->widget()) : nullptr) {
            int line = 0, index = 0;
            // getCursorPosition gives a 0-based line, which toggleBreakpointAtLine takes as it is.
            editor->view().getCursorPosition(&line, &index);
            toggleBreakpointAtLine(editor->view(), line);
        } else if (child && child == disasmWnd_ && RunState() == kRunHalted) {
            // A negative selected line means no selection and is never converted to an address.
            if (CIDEDisWnd* view = disassemblyView(); view && view->GetSelectedLine() >= 0)
                ToggleDisassemblyBreakpoint(uint32_t(view->GetSelectedLine()));
        }
    }, [this, breakpointsFree](CmdUI& ui) {
        if (IsTargetRunning() || !breakpointsFree()) return ui.Enable(false);
        QMdiSubWindow* child = mdi_->activeSubWindow();
        DocumentView* view = child ? documentViewOf(child->widget()) : nullptr;
        if (view) {
            if (RunState() == kRunHalted) return ui.Enable(hooks_.caretLineHasCode && hooks_.caretLineHasCode());
            return ui.Enable(RunState() == kRunEdit && project_->isOpen &&
                             project_->FindFileIndex(view->DocumentPath().toStdString()) >= 0);
        }
        ui.Enable(child && child == disasmWnd_ && RunState() == kRunHalted);
    });
    AddCommand(kCmdBreakpoints, "Breakpoints...", [this] { OnBreakpoints(); },
               [this, breakpointsFree](CmdUI& ui) {
                   ui.Enable(!IsTargetRunning() && ProjectHasFiles() && breakpointsFree());
               });
    AddCommand(kCmdRunToCursor, "Run to cursor line", [this] { OnRunToCursor(); }, [this](CmdUI& ui) {
        CIDEView* view = ActiveEditorView();
        ui.Enable(RunState() == kRunHalted && view && projectFileIndex(view->document().filePath()) >= 0);
    });
    AddCommand(kCmdClearAllBreakpoints, "C&lear All Breakpoint", [this] { OnClearAllBreakpoints(); },
               [this, breakpointsFree](CmdUI& ui) {
        // Stored breakpoints count whether they are enabled or disabled. Marks still shown in
        // views count too.
        const bool stored = std::any_of(project_->breakpoints.begin(), project_->breakpoints.end(),
                                        [](const BreakpointInfo& bp) {
                                            return (bp.flags & (LINE_FLAG_BREAKPOINT | LINE_FLAG_BREAKPOINT_DISABLED)) != 0;
                                        });
        const bool marked = hooks_.hasBreakpointMarks && hooks_.hasBreakpointMarks();
        ui.Enable(project_->isOpen && !IsTargetRunning() && breakpointsFree() && (stored || marked));
    });
    AddCommand(kCmdClearMemory, "Clear Memory", [this] { OnClearMemory(); }, notRunningWithFiles);
    // The handler is empty and there is no rule, so the command is always on.
    AddCommand(kCmdUnnamed32803, "", [] {});
    AddCommand(kCmdOpenEeprom, "Open EEPROM", [this] { OnOpenEeprom(); }, [this](CmdUI& ui) {
        // Needs Edit state, an open project and a device whose EEPROM size is not zero.
        ui.Enable(RunState() == kRunEdit && project_->isOpen && project_->device.eepromSize != 0);
    });
    AddCommand(kCmdSaveEeprom, "Save EEPROM", [this] { OnSaveEeprom(); },
               [this](CmdUI& ui) { ui.Enable(eepromLoaded_.load() != 0); });
}

// Bookmarks and small tools
void CMainFrame::CreateToolCommands() {
    auto hasBookmarks = [this](CmdUI& ui) { ui.Enable(!bookmarks_.empty()); };
    auto editorActive = [this](CmdUI& ui) { ui.Enable(ActiveEditorView() != nullptr); };
    // On the caret line of the active source: without one there is nothing to mark.
    AddCommand(kCmdToggleBookmark, "Toggle Bookmark", [this] { OnToggleBookmark(); }, editorActive);
    AddCommand(kCmdNextBookmark, "Go to next bookmark", [this] { OnNextBookmark(); }, hasBookmarks);
    AddCommand(kCmdPrevBookmark, "Go to prev bookmark", [this] { OnPrevBookmark(); }, hasBookmarks);
    AddCommand(kCmdClearBookmarks, "Clear all bookmark", [this] { OnClearAllBookmarks(); }, hasBookmarks);
    AddCommand(kCmdFindInFiles, "Find in Files...\tCtrl+Alt+F", [this] { OnFindInFiles(); },
               [this](CmdUI& ui) { ui.Enable(!findRunning_); });
    // From the editor's context menu only.
    AddCommand(kCmdGotoLine, "&Go To Line...", [this] { OnGotoLine(); }, editorActive);
    AddCommand(kCmdGotoAddress, "Goto address...", [this] { OnGotoAddress(); }, [this](CmdUI& ui) {
        // Go-to-address is offered only while the disassembly window is the active MDI window.
        ui.Enable(disasmWnd_ && mdi_->activeSubWindow() == disasmWnd_);
    });
    AddCommand(kCmdOutputClear, "Clear", [this] { OnOutputClear(); });
    AddCommand(kCmdOutputCopy, "Copy", [this] { OnOutputCopy(); });
    AddCommand(kCmdFontBkColor, "Font && BkColor", [this] { OnFontBkColor(); });
    AddCommand(kCmdProgramOtp, "Program OTP MCU", [this] { OnProgramOtp(); });
    // Two commands without a handler of their own and in no menu.
    AddCommand(kCmdUnnamed32820, "", [] {});
    AddCommand(kCmdUnnamed32928, "", [] {}, [this](CmdUI& ui) {
        ui.Enable(project_->isOpen && !IsTargetRunning() && !project_->device.deviceName.empty());
    });
}

void CMainFrame::CreateViewCommands() {
    // An empty rule makes CreateViewToggle keep the toggle always enabled.
    const auto always = std::function<void(CmdUI&)>{};
    auto haltedDebug = [this](CmdUI& ui) { ui.Enable(IsDebugging() && !IsTargetRunning()); };
    CreateViewToggle(kCmdViewProject, "&Project", kBarWorkspace, {}, always);
    CreateViewToggle(kCmdViewOutput, "&Output", kBarOutput, {}, always);
    CreateViewToggle(kCmdViewFileLabel, "&File Label", kBarFileLabel, {}, always);
    CreateViewToggle(kCmdViewStandardBar, "&1 Standard", kToolBarStandard, {}, always);
    CreateViewToggle(kCmdViewProjectBar, "&2 Project Manager", kToolBarProject, {}, always);
    CreateViewToggle(kCmdViewDebugBar, "&4 Debug", kToolBarDebug, {}, always);
    CreateViewToggle(kCmdViewChecksumBar, "&3 Checksum", kBarChecksum, {}, always);
    // Each debug view is refreshed right after its toggle. OnRefreshViews skips hidden bars, so
    // hiding a bar reads nothing from the target.
    CreateViewToggle(kCmdViewMemory, "Memor&y", kBarMemory, [this] { OnRefreshViews(kRefreshMemory, 0); },
                     haltedDebug);
    CreateViewToggle(kCmdViewSfr, "&SFR", kBarSfr, [this] { OnRefreshViews(kRefreshSfr, 0); }, haltedDebug);
    CreateViewToggle(kCmdViewStack, "Stac&k", kBarStack, [this] { OnRefreshViews(kRefreshStack, 0); },
                     haltedDebug);
    CreateViewToggle(kCmdViewWatch, "&Watch", kBarWatch, [this] { OnRefreshViews(kRefreshWatch, 0); },
                     haltedDebug);
    CreateViewToggle(
        kCmdViewEeprom, "EEPROM", kBarEeprom,
        [this] {
            // The EEPROM view is refreshed from this toggle only in Edit state, with 1 as the
            // refresh parameter.
            if (RunState() == kRunEdit) OnRefreshViews(kRefreshEeprom, 1);
        },
        [this](CmdUI& ui) {
            // In a debug session neither rule applies: the state stays as it was.
            if (project_->device.eepromSize == 0) ui.Enable(false);
            else if (RunState() == kRunEdit) ui.Enable(eepromLoaded_.load() != 0);
        });
    AddCommand(
        kCmdViewDisassembly, "&Disassembly Listing", [this] { ToggleDisassemblyWindow(); },
        [this](CmdUI& ui) {
            ui.Enable(IsDebugging() && !IsTargetRunning());
            // The disassembly window is an MDI window, not a bar, so its check follows disasmWnd_,
            // which is null once the window is deleted.
            ui.SetCheck(disasmWnd_ && disasmWnd_->isVisible());
        });
    actions_[kCmdViewDisassembly]->setCheckable(true);
}

void CMainFrame::AssignShortcuts() {
    // These shortcuts replace the hints written after a tab in the command texts.
    const std::pair<unsigned, const char*> keys[] = {
        {kCmdFileNew, "Ctrl+N"}, {kCmdFileOpen, "Ctrl+O"}, {kCmdFindInFiles, "Ctrl+Alt+F"},
        {kCmdDebug, "F7"},       {kCmdRun, "F5"},          {kCmdHalt, "Shift+F5"},
        {kCmdStepInto, "F11"},   {kCmdStepOver, "F10"},    {kCmdReset, "F4"},
        {kCmdToggleBreakpoint, "F9"}, {kCmdClearAllBreakpoints, "F8"},
        {kCmdFileSave, "Ctrl+S"}, {kCmdEditFind, "Ctrl+F"}, {kCmdEditRepeat, "F3"},
        {kCmdEditReplace, "Ctrl+H"}, {kCmdChangeTabSize, "Ctrl+Tab"},
    };
    for (const auto& [id, key] : keys) {
        QAction* action = actions_[id];
        // The menu shows the key from the shortcut; the tab-size command keeps its own text.
        if (id != kCmdChangeTabSize) action->setText(action->text().section('\t', 0, 0));
        action->setShortcut(QKeySequence(key));
    }
}

void CMainFrame::CreateMenus() {
    // A 0 in the list becomes a separator, and any other id must name a command that already
    // exists.
    auto add = [this](QMenu* menu, std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) {
            if (id == 0) menu->addSeparator();
            else menu->addAction(actions_.at(id));
        }
    };
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("&File");
    add(file, {kCmdFileNew, kCmdFileOpen, kCmdFileSave, kCmdSaveAll, kCmdCloseAll, 0, kCmdPrintSetup, kCmdPrint, 0});
    recentFileMenu_ = file->addMenu("Recent File");
    // The recent-file entries are rebuilt each time the submenu opens, so they always match the
    // application's list.
    connect(recentFileMenu_, &QMenu::aboutToShow, this, &CMainFrame::FillRecentFileMenu);
    file->addSeparator();
    file->addAction(actions_.at(kCmdAppExit));

    add(bar->addMenu("&Edit"), {kCmdEditUndo, kCmdEditRedo, 0, kCmdEditCut, kCmdEditCopy, kCmdEditPaste,
                                kCmdEditSelectAll, 0, kCmdEditFind, kCmdEditRepeat, kCmdEditReplace,
                                kCmdChangeTabSize, 0,
                                kCmdToggleBookmark, kCmdNextBookmark, kCmdPrevBookmark, kCmdClearBookmarks, 0,
                                kCmdFindInFiles});

    QMenu* view = bar->addMenu("&View");
    add(view, {kCmdViewProject, kCmdViewOutput, kCmdViewFileLabel});
    add(view->addMenu("&Toolbars"),
        {kCmdViewStandardBar, kCmdViewProjectBar, kCmdViewChecksumBar, kCmdViewDebugBar});
    view->addSeparator();
    add(view, {kCmdViewMemory, kCmdViewSfr, kCmdViewStack, kCmdViewWatch, kCmdViewEeprom, kCmdViewDisassembly});

    add(bar->addMenu("&Project"),
        {kCmdNewProject, kCmdOpenProject, kCmdCloseProject, kCmdSaveProject, kCmdSaveProjectAs, 0, kCmdAddFiles,
         kCmdRemoveFile, 0, kCmdBuild, kCmdBuildAll, kCmdClean, 0, kCmdProjectSettings, kCmdCompilerSettings});
    add(bar->addMenu("&Debug"),
        {kCmdDebug, kCmdDownload, kCmdStopDebug, 0, kCmdRun, kCmdHalt, kCmdStepInto, kCmdStepOver, kCmdReset, 0,
         kCmdToggleBreakpoint, kCmdBreakpoints, kCmdClearAllBreakpoints, kCmdClearMemory, 0, kCmdOpenEeprom,
         kCmdSaveEeprom});
    QMenu* tools = bar->addMenu("&Tools");
    add(tools, {kCmdProgramGenerator, kCmdFontBkColor, kCmdProgramOtp});
    add(bar->addMenu("&Window"), {kCmdWindowCascade, kCmdWindowTile});
    add(bar->addMenu("&Help"),
        {kCmdHelpManual, kCmdHelpBugSolution, kCmdHelpSupport, kCmdHelpHeaders, 0, kCmdAppAbout});

    // Menus show fresh states, whatever the idle pass last saw.
    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
}

void CMainFrame::FillRecentFileMenu() {
    recentFileMenu_->clear();
    const auto& entries = app_.recentFiles().entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string path = entries[i];
        // Labels are numbered from 1, and each action's data is kCmdFileMru1 plus its index, so
        // the second entry carries 57617.
        QAction* action = recentFileMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(qs(path)));
        action->setData(unsigned(kCmdFileMru1 + i));
        // The path is captured by value, so the action keeps its own copy even after the list
        // changes.
        connect(action, &QAction::triggered, this, [this, path] {
            if (!app_.OpenDocumentFile(path)) app_.recentFiles().Remove(0);
        });
    }
    recentFileMenu_->setEnabled(!entries.empty());
}

namespace {

// A desktop without an icon theme of its own (a bare window manager, the
// offscreen platform) gets the one setup installs.
void chooseIconTheme() {
    const QString current = QIcon::themeName();
    // A theme already chosen is kept, unless it is empty or only the hicolor fallback.
    if (!current.isEmpty() && current != "hicolor") return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath("icons");
        // Each generic data folder's icons subfolder is added once, after the existing search
        // paths.
        if (!paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName("breeze");
}

// The theme's standard name where one fits, else (or when no theme has it)
// an icon of our own.
struct ToolIcon {
    unsigned command;
    const char* themeName;
    const char* fallbackName;  // another theme name, or ":/quenlor/..." of ours
};
constexpr ToolIcon kToolIcons[] = {
    {kCmdFileNew, "document-new", nullptr},
    {kCmdFileOpen, "document-open", nullptr},
    {kCmdFileSave, "document-save", nullptr},
    {kCmdSaveAll, "document-save-all", "document-save"},
    {kCmdFindInFiles, "edit-find", nullptr},
    {kCmdAppAbout, "help-about", nullptr},
    {kCmdOpenProject, "project-open", "folder-open"},
    {kCmdSaveProject, "document-save-as", "document-save"},
    {kCmdBuild, "run-build", "system-run"},
    {kCmdBuildAll, nullptr, ":/quenlor/icons/build-all.svg"},
    {kCmdClean, "edit-clear", nullptr},
    {kCmdProjectSettings, "configure", "preferences-system"},
    {kCmdDebug, nullptr, ":/quenlor/icons/debug-start.svg"},
    {kCmdDownload, nullptr, ":/quenlor/icons/download.svg"},
    {kCmdStopDebug, "process-stop", nullptr},
    {kCmdRun, "media-playback-start", nullptr},
    {kCmdHalt, "media-playback-pause", nullptr},
    {kCmdStepInto, nullptr, ":/quenlor/icons/step-into.svg"},
    {kCmdStepOver, nullptr, ":/quenlor/icons/step-over.svg"},
    {kCmdReset, "view-refresh", nullptr},
    {kCmdToggleBreakpoint, "media-record", nullptr},
    {kCmdViewDisassembly, "format-justify-left", nullptr},
};

QIcon toolIcon(const ToolIcon& entry) {
    // The fallback is looked up only when the theme has no icon of the name.
    if (entry.themeName) {
        QIcon icon = QIcon::fromTheme(entry.themeName);
        // A theme icon is used only when it reports at least one size. Otherwise the fallback is
        // tried, and with no fallback the icon is empty.
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    }
    if (!entry.fallbackName) return {};
    const QString name = entry.fallbackName;
    // A name starting with ':' is a Qt resource path; any other name is looked up in the theme.
    return name.startsWith(':') ? QIcon(name) : QIcon::fromTheme(name);
}

}  // namespace

bool CMainFrame::CreateToolBars() {
    chooseIconTheme();
    // Icons are set on the actions, so menus and toolbars share them.
    for (const ToolIcon& entry : kToolIcons) actions_.at(entry.command)->setIcon(toolIcon(entry));
    auto make = [this](const char* title, unsigned id, std::initializer_list<unsigned> ids) {
        QToolBar* bar = addToolBar(title);
        // QMainWindow::saveState identifies toolbars by object name, so each one is named by its
        // id.
        bar->setObjectName(QString::number(id));
        bar->setIconSize(QSize(22, 22));
        for (unsigned cmd : ids) {
            if (cmd == 0) bar->addSeparator();
            else bar->addAction(actions_.at(cmd));
        }
        toolBars_[id] = bar;
        return bar;
    };
    make("Standard", kToolBarStandard,
         {kCmdFileNew, kCmdFileOpen, kCmdFileSave, kCmdSaveAll, 0, kCmdFindInFiles, 0, kCmdAppAbout});
    make("Project Manager", kToolBarProject,
         {kCmdOpenProject, kCmdSaveProject, 0, kCmdBuild, kCmdBuildAll, kCmdClean, 0, kCmdProjectSettings});
    make("Debug", kToolBarDebug,
         {kCmdDebug, kCmdDownload, kCmdStopDebug, 0, kCmdRun, kCmdHalt, kCmdStepInto, kCmdStepOver, kCmdReset, 0,
          kCmdToggleBreakpoint, kCmdViewDisassembly});
    actions_.at(kCmdToggleBreakpoint)->setToolTip("Toggle a breakpoint for the current line");

    // This toolbar holds only the checksum label. It is kept among the toolbars under
    // kBarChecksum, where BarWidget and the view toggle find it.
    QToolBar* checksum = make("Checksum", kBarChecksum, {});
    checksumText_ = new QLabel(checksum);
    checksumText_->setObjectName("1000");
    checksum->addWidget(checksumText_);
    return true;
}

bool CMainFrame::CreateStatusBar() {
    QStatusBar* status = statusBar();
    status->setObjectName(QString::number(kStatusBar));
    progress_ = new QProgressBar(status);
    progress_->setObjectName("Progress");
    progress_->setRange(0, 100);
    progress_->hide();
    auto* prompt = new QLabel(status);
    prompt->setObjectName("Pane0");
    // Pane 0 and the progress bar share the stretch, with the bar hidden until a build shows it.
    status->addWidget(prompt, 1);
    status->addWidget(progress_, 1);
    // The index in panes_ is the pane number that SetPaneText and PaneText use.
    panes_.push_back(prompt);
    // Panes 1 to 6 are as wide as their runs of blanks: 27, pane 4 has 31.
    for (int pane = 1; pane <= 6; ++pane) {
        auto* label = new QLabel(status);
        // The labels are named 59143 to 59148 in order.
        label->setObjectName(QString::number(59142 + pane));
        label->setAlignment(Qt::AlignCenter);
        // The width is the font's advance for a run of spaces, 27 wide, or 31 for pane 4.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString(pane == 4 ? 31 : 27, ' ')));
        status->addPermanentWidget(label);
        panes_.push_back(label);
    }
    return true;
}

CWorkControlBar* CMainFrame::CreateBar(const char* title, QSize size, unsigned id, Qt::DockWidgetArea area,
                                       bool caption) {
    // Debug bars build their pages on first show. Every other bar is a plain CWorkControlBar.
    auto* bar = isDebugBar(id) ? new DebugBar(this, [this] { BuildDebugBarPages(); }) : new CWorkControlBar(this);
    if (!bar->Create(title, this, size, id, gui::kWsVisible | gui::kWsChild, caption)) return nullptr;
    // The file label bar may dock only at the top; every other bar may dock anywhere.
    bar->setAllowedAreas(id == kBarFileLabel ? Qt::TopDockWidgetArea : Qt::AllDockWidgetAreas);
    addDockWidget(area, bar);
    bars_[id] = bar;
    return bar;
}

CWorkTabCtrl* CMainFrame::CreateTabCtrl(CWorkControlBar* bar, unsigned id) {
    auto* tab = NewTabCtrl(bar, id);
    if (!tab->Create(gui::kWsVisible | gui::kWsChild, QRect(0, 0, 100, 100), bar, id)) return nullptr;
    // The container is stored under the bar's object name read as a number, and TabCtrl looks it
    // up by that key.
    tabs_[bar->objectName().toUInt()] = tab;
    return tab;
}

bool CMainFrame::CreateDockingBars() {
    for (const BarLayout& layout : kBarLayouts) {
        CWorkControlBar* bar = CreateBar(layout.title, layout.size, layout.id, layout.area);
        // The debug bars are left without a container here; BuildDebugBarPages adds theirs.
        if (!bar || (!isDebugBar(layout.id) && !CreateTabCtrl(bar, layout.tabId))) return false;
    }

    // Pages belong to their container, which deletes them with itself.
    CWorkTabCtrl* workspace = tabs_.at(kBarWorkspace);
    // The factory stores each tree in its member as it creates it, so projectTree_ and sourceTree_
    // are set once the page exists.
    workspace->AddPage([this](QWidget* parent) { return projectTree_ = new CProjectTree(*this, parent); }, "Files");
    workspace->AddPage([this](QWidget* parent) { return sourceTree_ = new CSourceTree(*this, parent); }, "Source");

    CWorkTabCtrl* output = tabs_.at(kBarOutput);
    const uint32_t outputStyle = gui::kWsChild | gui::kWsVisible | gui::kWsHScroll | gui::kWsVScroll;
    // Page 201 is Build and page 202 is Find in Files. OnFindInFiles selects page index 1 because
    // of this order.
    for (auto [id, title, wnd] : {std::tuple{201u, "Build", &buildOutput_}, {202u, "Find in Files", &findOutput_}}) {
        // The loop's values are copied into the capture, because structured bindings can't be
        // captured by a lambda before C++20.
        const bool made = output->AddPage([&, id = id, title = title, wnd = wnd](QWidget* parent) -> QWidget* {
            auto* view = new CIDEOutputWnd({kCmdOutputClear, kCmdOutputCopy}, parent);
            if (!view->Create(outputStyle, QRect(0, 0, 0, 0), parent, id)) {
                delete view;
                return nullptr;
            }
            view->SetPageTitle(title);
            // Activating a result line opens that file at that line with the LOCATED mark. The
            // page's menu commands go through OnCommand.
            view->SetHandlers([this](const std::string& file, int line) {
                app_.OpenFileAtLine(file, line, LINE_FLAG_LOCATED);
            }, [this](unsigned command) { OnCommand(command); });
            // Stores the page in buildOutput_ or findOutput_ and returns it.
            return *wnd = view;
        }, title);
        if (!made) return false;
    }

    CWorkControlBar* fileLabel = CreateBar("FileLabel", {300, 35}, kBarFileLabel, Qt::TopDockWidgetArea, false);
    if (!fileLabel) return false;
    fileTab_ = new CFileTabCtrl(fileLabel);
    fileTab_->setObjectName("218");
    fileTab_->setGeometry(0, 0, 1000, 20);
    fileTab_->setFocusPolicy(Qt::NoFocus);
    fileLabel->AttachFocusChild(fileTab_);
    // setWidget is called only if AttachFocusChild has not already set a widget.
    if (!fileLabel->widget()) fileLabel->setWidget(fileTab_);
    connect(fileTab_, &CFileTabCtrl::menuCommand, this, [this](unsigned id) {
        QMdiSubWindow* child = mdi_->activeSubWindow();
        if (!child) return;
        // Closing through close() sends the Close event, so eventFilter asks about changes as it
        // does for any close.
        if (id == kCmdFileClose) {
            child->close();   // asks about changes like any close
        } else if (id == kCmdFileSaveAs) {
            SaveDocument(child, true);
        }
    });

    for (auto& [id, tab] : tabs_) {
        tab->SetActivePage(0);
        tab->AutoSize();
    }
    return true;
}

bool CMainFrame::BuildDebugBarPages() {
    // The saved layout may show a debug bar for a moment while it is restored.
    if (debugPagesBuilt_ || loadingFrame_) return debugPagesBuilt_;
    // The flag is set before building, because TabCtrl calls back into BuildDebugPagesOnDemand for
    // debug bars, and the loop below uses TabCtrl. A failure later on still leaves the flag set,
    // so the build is not retried.
    debugPagesBuilt_ = true;
    for (const BarLayout& layout : kBarLayouts)
        if (isDebugBar(layout.id) && !CreateTabCtrl(Bar(layout.id), layout.tabId)) return false;

    // Makes a page factory that creates a memory view of the given kind and records it in
    // memoryPages_ under that kind.
    auto memoryPage = [this](CIDEMemory::Kind kind, unsigned id) {
        return [this, kind, id](QWidget* parent) -> QWidget* {
            auto* view = new CIDEMemory(ViewHost(), parent);
            if (!view->Create(gui::kWsChild | gui::kWsVisible | gui::kWsVScroll, QRect(0, 0, 0, 0), parent, id)) {
                delete view;
                return nullptr;
            }
            return memoryPages_[kind] = view;
        };
    };
    CWorkTabCtrl* memory = tabs_.at(kBarMemory);
    if (!memory->AddPage(memoryPage(CIDEMemory::kData, 211), "Data")) return false;
    memory->GetPageItem(0)->pWnd->setToolTip("double click");
    // The code page, the list pages and the EEPROM page are built in order. The first failure
    // returns false.
    if (!memory->AddPage(memoryPage(CIDEMemory::kCode, 210), "Code") || !CreateDebugListPages() ||
        !tabs_.at(kBarEeprom)->AddPage(memoryPage(CIDEMemory::kEeprom, 212), "Data"))
        return false;

    for (unsigned id : kDebugBars) {
        TabCtrl(id)->SetActivePage(0);
        TabCtrl(id)->AutoSize();
    }
    // The pages take the project's device and the colours chosen so far.
    SetupMemoryWindows();
    ReloadSfrWindow();
    ResetStackWindow();
    SetupEepromWindow();
    for (const QPointer<CIDEMemory>& page : memoryPages_)
        if (page) page->ApplyColors();
    return true;
}

// ---------------------------------------------------------------------------
// Command routing

QAction* CMainFrame::Action(unsigned id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::SetCommandHandler(unsigned id, std::function<void()> handler) {
    // An unknown id is ignored. The route's enable rule is kept and only the handler is replaced.
    if (auto it = routes_.find(id); it != routes_.end()) it->second.handler = std::move(handler);
}

bool CMainFrame::HasCommandHandler(unsigned id) const {
    const auto it = routes_.find(id);
    return it != routes_.end() && it->second.handler;
}

void CMainFrame::OnCommand(unsigned id) {
    // A disabled command does nothing, whichever way it was reached.
    UpdateCommandUI();
    QAction* action = Action(id);
    if (!action || !action->isEnabled()) return;
    const auto it = routes_.find(id);
    if (it != routes_.end() && it->second.handler) {
        // The handler may replace its own route through SetCommandHandler. Running a copy keeps
        // the running std::function alive.
        const auto handler = it->second.handler;   // the handler may replace the route
        handler();
    }
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI() {
    for (auto& [id, route] : routes_) {
        QAction* action = actions_[id];
        // ui starts with the action's current state, so a rule may leave it untouched. A command
        // with no rule is enabled.
        CmdUI ui;
        ui.enabled = action->isEnabled();
        if (route.update) route.update(ui);
        else ui.enabled = true;
        // A build keeps every command off, shortcuts included, until it ends.
        if (building_) ui.enabled = false;
        action->setEnabled(ui.enabled);
        // checkSet is true only when the rule called SetCheck, so commands without a check mark
        // keep their state.
        if (ui.checkSet) {
            // Checking from the rule must not fire the command again.
            const QSignalBlocker block(action);
            action->setChecked(ui.checked);
        }
    }
    if (Action(kCmdProgramGenerator))
        Action(kCmdProgramGenerator)->setVisible(mdi_ && !DocumentWindows().empty());
}

// ---------------------------------------------------------------------------
// Bars and panes

CWorkControlBar* CMainFrame::Bar(unsigned id) const {
    const auto it = bars_.find(id);
    return it == bars_.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::ToolBar(unsigned id) const {
    const auto it = toolBars_.find(id);
    return it == toolBars_.end() ? nullptr : it->second;
}

CWorkTabCtrl* CMainFrame::TabCtrl(unsigned barId) const {
    // For a debug bar the pages are built first, so callers never get an empty container.
    if (isDebugBar(barId)) BuildDebugPagesOnDemand();
    const auto it = tabs_.find(barId);
    return it == tabs_.end() ? nullptr : it->second;
}

void CMainFrame::ToggleBar(QWidget* bar) {
    if (!bar) return;
    auto* dock = qobject_cast<CWorkControlBar*>(bar);
    // A plain toolbar, a visible bar or a floating bar only flips its visibility.
    if (!dock || bar->isVisible() || dock->isFloating()) return bar->setVisible(!bar->isVisible());
    // A docked bar comes back at the size it had, not at what the layout has
    // left. Across its row it takes the row's thickness when that is more:
    // the bars already there keep what they show.
    const bool vertical = dock->IsVertDocked();
    const Qt::DockWidgetArea area = dockWidgetArea(dock);
    int row = 0;
    // The row is the other visible, docked bars in the same area. Its thickness is the largest
    // width (left or right) or height (top or bottom) among them.
    for (const auto& [id, other] : bars_)
        if (other != dock && other->isVisible() && !other->isFloating() && dockWidgetArea(other) == area)
            row = std::max(row, vertical ? other->width() : other->height());
    dock->show();
    // Example: a bottom bar with a stored height of 130, next to one that is 200 tall, comes back
    // 200 tall. The width, along the bar, keeps the stored value.
    QSize size = (vertical ? dock->m_sizeVert : dock->m_sizeHorz).expandedTo(dock->minimumSizeHint());
    if (vertical) size.setWidth(std::max(size.width(), row));
    else size.setHeight(std::max(size.height(), row));
    resizeDocks({dock}, {size.width()}, Qt::Horizontal);
    resizeDocks({dock}, {size.height()}, Qt::Vertical);
}

bool CMainFrame::IsBarVisible(unsigned barId) const {
    const QWidget* bar = BarWidget(barId);
    return bar && bar->isVisible();
}

void CMainFrame::SetPaneText(int pane, const QString& text) {
    // A pane number outside the created panes is ignored.
    if (pane < 0 || pane >= int(panes_.size())) return;
    // A leading tab centres the text in its pane.
    panes_[pane]->setText(text.startsWith('\t') ? text.mid(1) : text);
}

QString CMainFrame::PaneText(int pane) const {
    return pane >= 0 && pane < int(panes_.size()) ? panes_[pane]->text() : QString();
}

void CMainFrame::SetCodeCrc(uint16_t crc) {
    m_wCodeCrc = crc;
    // A checksum of 0x1A2 shows as "CODE CRC: 0x01A2".
    if (checksumText_) checksumText_->setText(QString::asprintf("CODE CRC: 0x%04X", crc));
}

void CMainFrame::ParseMapLine(const std::string& line) {
    // The parser needs to know whether the project has C files, and it collects what it finds into
    // m_runtimeRoutines.
    quenlor::ide::ParseMapLine(line, project_->device.hasCFiles, m_runtimeRoutines);
}

void CMainFrame::PrintBuildLine(const std::string& text) {
    // With no Build page, the line is dropped.
    if (buildOutput_) buildOutput_->InsertLine(text.c_str());
}

void CMainFrame::ShowBuildMessage(const std::string& text, MessageIcon icon) {
    // The box is shown on the UI thread, whichever thread calls.
    callOnUiThread([&] { showMessage(text, kIdeCaption, icon); });
}

void CMainFrame::UpdateStatus() {
    static const char* const kModes[] = {"\tEdit", "\tDebug", "\tAnimate", "\tRunning"};
    static const char* const kPower[] = {"\tVEXT", "\t3.3V", "\t5.0V"};
    const int state = RunState();
    // The mode text is picked by the state value capped at 3. The PC pane is filled only in the
    // states other than Edit and Running.
    SetPaneText(1, kModes[std::min<int>(state, 3)]);
    const bool showsPc = state != kRunEdit && state != kRunRunning;
    SetPaneText(5, showsPc && hooks_.pcText ? hooks_.pcText() : QString());
    // Outside Edit state the device and power panes keep what they last showed.
    if (state != kRunEdit) return;
    if (project_->isOpen) {
        SetPaneText(2, qs(project_->device.deviceName));
        // Another selection leaves the device name in the pane.
        if (project_->powerSupply >= 0 && project_->powerSupply <= 2) SetPaneText(3, kPower[project_->powerSupply]);
        else SetPaneText(3, qs(project_->device.deviceName));
    }
    SetPaneText(4, "TZ-debugger");
}

void CMainFrame::SaveBarLayout() {
    // The bars' own sizes are saved first, then the frame state, the same order in which LoadFrame
    // restores them.
    CWorkControlBar::GlobalSaveState(this, kIdeProfileName, app_.profile());
    SaveBarState(this, kIdeProfileName, app_.profile());
}

void CMainFrame::ToggleDisassemblyWindow() {
    if (disasmWnd_) {
        // Deleting the window sends no Close event, so no save question is asked; the window holds
        // no document.
        delete disasmWnd_.data();
        return;
    }
    // The new window follows the active window's maximised state.
    const bool maximised = mdi_->activeSubWindow() && mdi_->activeSubWindow()->isMaximized();
    QWidget* content = hooks_.createDisassemblyWindow ? hooks_.createDisassemblyWindow(mdi_) : nullptr;
    if (!content) content = createPlaceholderPage(mdi_, 0);
    QMdiSubWindow* child = mdi_->addSubWindow(content);
    // With delete-on-close, the QPointer disasmWnd_ becomes null once the user closes the window,
    // and the toggle's check mark clears.
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle("Disassembly");
    child->setObjectName("Disassembly");
    disasmWnd_ = child;
    if (maximised) child->showMaximized();
    else child->show();
    OnRefreshViews(kRefreshDisassembly, 1);
}

void CMainFrame::HideDebugWindows() {
    // The disassembly window is deleted only when it is visible. All five debug bars are hidden.
    if (disasmWnd_ && disasmWnd_->isVisible()) delete disasmWnd_.data();
    for (unsigned id : kDebugBars) Bar(id)->hide();
}

void CMainFrame::SetupMemoryWindows() {
    if (hooks_.setupMemoryWindows) hooks_.setupMemoryWindows();
}

void CMainFrame::SetupEepromWindow() {
    if (hooks_.setupEepromWindow) hooks_.setupEepromWindow();
}

void CMainFrame::ReloadSfrWindow() {
    // The SFR view is reloaded only for a device that has register groups.
    if (project_->device.registerGroupCount > 0 && hooks_.reloadSfrWindow) hooks_.reloadSfrWindow();
}

void CMainFrame::ResetStackWindow() {
    if (hooks_.resetStackWindow) hooks_.resetStackWindow();
}

void CMainFrame::ClearLineFlag(unsigned flag) {
    for (QMdiSubWindow* child : DocumentWindows()) {
        // DocumentWindows yields only windows with a view, so view is never null here. Documents
        // outside the project are minimised instead of cleared.
        DocumentView* view = documentViewOf(child->widget());
        if (project_->FindFileIndex(view->DocumentPath().toStdString()) >= 0) view->ClearLineFlag(flag);
        else child->showMinimized();
    }
}

void CMainFrame::StartBuildOutput() {
    for (QMdiSubWindow* child : DocumentWindows())
        if (DocumentView* view = documentViewOf(child->widget())) view->ClearLineFlag(LINE_FLAG_LOCATED);
    if (CWorkTabCtrl* output = TabCtrl(kBarOutput)) {
        for (int page = 0; page < output->GetPageCount(); ++page)
            if (output->GetPageItem(page)->pWnd == buildOutput_) output->SetActivePage(page);
    }
    if (buildOutput_) buildOutput_->Clear();
    // The Output bar is shown if hidden, with its Build page active and emptied.
    if (!IsBarVisible(kBarOutput)) ToggleBar(Bar(kBarOutput));
}

// ---------------------------------------------------------------------------
// User messages

void CMainFrame::OnRefreshViews(unsigned mask, intptr_t lparam) {
    // The windows refreshed here read the target together, once.
    DebugListHost::RefreshScope together(ViewHost());
    // Only the exact value kRefreshAll selects everything. A mask of kRefreshSfr|kRefreshStack
    // (0x6) refreshes the SFR and Stack bars, if they are visible.
    const bool all = mask == kRefreshAll;
    auto selected = [&](unsigned bit) { return all || (mask & bit); };
    auto refresh = [&](unsigned bit) {
        // Refresh functions are looked up by mask bit in hooks_.refreshWindow. A missing or empty
        // one is skipped.
        const auto it = hooks_.refreshWindow.find(bit);
        if (it != hooks_.refreshWindow.end() && it->second) it->second(lparam);
    };
    static const std::pair<unsigned, unsigned> kWindows[] = {
        {kRefreshSfr, kBarSfr}, {kRefreshMemory, kBarMemory}, {kRefreshEeprom, kBarEeprom}, {kRefreshStack, kBarStack}};
    for (const auto& [bit, barId] : kWindows)
        if (selected(bit) && IsBarVisible(barId)) refresh(bit);
    if (selected(kRefreshWatch) && IsBarVisible(kBarWatch) && hooks_.refreshWatchPage) {
        // The active page and the pages after it.
        const int active = std::clamp(TabCtrl(kBarWatch)->GetActivePage(), 0, 2);
        for (int page = active; page < 3; ++page) hooks_.refreshWatchPage(page, lparam);
    }
    // The session read the PC when the target stopped; without a session
    // there is no execution line.
    if (selected(kRefreshPc) && IsDebugging() && RunState() != kRunRunning && hooks_.markExecutionLine)
        hooks_.markExecutionLine();
    if (selected(kRefreshDisassembly) && disasmWnd_ && disasmWnd_->isVisible()) refresh(kRefreshDisassembly);
    UpdateStatus();
}

void CMainFrame::OnDeviceChanged(const std::string& deviceName) {
    // The same device name, or one the project refuses, changes nothing.
    if (deviceName == project_->device.deviceName || !project_->SetDevice(deviceName)) return;
    flags_.deviceChanged = 1;
    // The loaded image was sized for the old device, so it no longer counts as loaded.
    eepromLoaded_ = 0;
    ReloadSfrWindow();
    SetupMemoryWindows();
    ResetStackWindow();
    UpdateStatus();
}

void CMainFrame::OnOptionPlugin() {
    if (hooks_.optionPlugin) hooks_.optionPlugin();
}

void CMainFrame::OnDebugStateChanged(int state, intptr_t lparam) {
    // An out-of-range state is clamped, so 7 becomes 3 and -1 becomes 0. Every visible view is
    // then refreshed.
    runState_ = static_cast<uint8_t>(std::clamp(state, 0, 3));
    OnRefreshViews(kRefreshAll, lparam);
}

// true marks the old password; the new-password handler below passes false.
void CMainFrame::OnOldPassword(const std::string& text) { SetPasswordText(*project_, text, true); }

void CMainFrame::OnNewPassword(const std::string& text) { SetPasswordText(*project_, text, false); }

void CMainFrame::OnStartDebugSession() {
    if (hooks_.startDebugSession) hooks_.startDebugSession();
}

void CMainFrame::EndDebugSession() {
    KillCursorTimer();
    // The layout is saved before HideDebugWindows, while the debug bars still have their session
    // sizes and places.
    SaveBarLayout();
    // The session halts a target that still runs, powers an MTP chip down and
    // closes the link; the state it reports is Edit.
    session_->Stop({});
    // If the session has not reported Edit, the frame switches to it itself, which also refreshes
    // the views and status.
    if (RunState() != kRunEdit) OnDebugStateChanged(kRunEdit, 0);
    HideDebugWindows();
    // The execution-line mark is removed from every open document.
    for (QMdiSubWindow* child : DocumentWindows())
        if (DocumentView* view = documentViewOf(child->widget())) view->ClearLineFlag(LINE_FLAG_EXECUTION);
    if (hooks_.endDebugSession) hooks_.endDebugSession();
}

// ---------------------------------------------------------------------------
// Project

bool CMainFrame::OpenProject(const std::string& path) {
    // Asking for the open project again does nothing, even though the file is not reloaded.
    if (project_->isOpen && project_->projectPath == path) return true;
    // A file that is no project is refused before the open project closes.
    std::string reason;
    const std::optional<IniDocument> file = CProject::ReadProjectFile(path, &reason);
    if (!file) {
        uiServices().messageBox(this, qs("Can't open the project " + path + ":\r\n" + reason), kIdeCaption,
                                MB_OK | MB_ICONERROR);
        return false;
    }
    // Closing the current project can be cancelled at a save question. Then the new project is not
    // opened.
    if (project_->isOpen && !OnCloseProject()) return false;
    project_->projectPath = path;
    project_->Load(path, *file);
    if (projectTree_) {
        projectTree_->FillFromProject();
        projectTree_->UpdateRootText();
    }
    if (sourceTree_) sourceTree_->FillFromProject();
    // Memory, SFR, stack and EEPROM views are set up for the new device before the status shows
    // it.
    SetupMemoryWindows();
    ReloadSfrWindow();
    ResetStackWindow();
    UpdateStatus();
    SetupEepromWindow();
    const QString caption = QString(kIdeCaption) + " - " + qs(project_->projectFolder);
    setWindowTitle(caption);
    UpdateDocumentTitles();
    // However the project came (menu, wizard, command line, a dropped or
    // opened file), its sessions go to an emulator that is present.
    OnDeviceChange();
    return true;
}

bool CMainFrame::OnCloseProject() {
    // Closing is refused while Find in Files runs. A cancelled save returns false and leaves the
    // trees as they were.
    if (RefuseWhileFinding()) return false;
    if (IsDebugging()) EndDebugSession();
    if (!project_->SaveAndClose()) return false;
    // The project's list is empty by now: emptying the tree takes nothing from it.
    if (projectTree_) {
        projectTree_->UpdateRootText();
        projectTree_->Clear();
    }
    if (sourceTree_) sourceTree_->Clear();
    // The device, power and sixth panes are emptied.
    SetPaneText(2, {});
    SetPaneText(3, {});
    SetPaneText(6, {});
    setWindowTitle(kIdeCaption);
    return true;
}

void CMainFrame::UpdateDocumentTitles() {
    for (QMdiSubWindow* child : DocumentWindows()) {
        // The project folder is part of the title: each document works it out again.
        if (EditorDocumentWindow* editor = editorWindowOf(child->widget())) editor->document().RefreshTitle();
        RetitleDocument(child);
    }
}

void CMainFrame::RetitleDocument(QMdiSubWindow* child) {
    // The content keeps its own title (path, project folder, modified state).
    QWidget* content = child->widget();
    // For editor content the title is taken from the document. Other content keeps its own title,
    // and the MDI window copies it.
    if (EditorDocumentWindow* editor = editorWindowOf(content))
        content->setWindowTitle(qs(editor->document().GetTitleText()));
    child->setWindowTitle(content->windowTitle());
    const QString path = documentViewOf(content)->DocumentPath();
    // Only a document with a file path gets its file tab label updated.
    if (!path.isEmpty()) fileTab_->UpdateLabel(child, path);
}

QPrinter& CMainFrame::Printer() {
    // One printer for the session, so the page set-up is kept between uses.
    if (!printer_) printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

void CMainFrame::OnFilePrintSetup() {
    QPageSetupDialog dialog(&Printer(), this);
    dialog.setObjectName("PrintSetup");
    uiServices().runDialog(dialog);
}

CIDEView* CMainFrame::ActiveEditorView() const {
    QMdiSubWindow* child = mdi_->activeSubWindow();
    EditorDocumentWindow* editor = child ? editorWindowOf(child->widget()) : nullptr;
    if (!editor) return nullptr;
    // The pane with the focus, else the first one.
    for (CIDEView* view : editor->views())
        if (view->hasFocus()) return view;
    return &editor->view();
}

void CMainFrame::OnEditFind() {
    CIDEView* view = ActiveEditorView();
    if (!view) return;
    // A selection of one line preloads the search text; a selection spanning lines does not.
    FindRequest start = findRequest_;
    if (view->hasSelectedText() && !view->selectedText().contains('\n')) start.what = view->selectedText();
    // Every Find Next searches the view the dialog was opened on; the
    // request is kept for F3 after the dialog has closed.
    QPointer<CIDEView> target(view);
    CFindDlg dialog(start, [this, target](const FindRequest& request) {
        findRequest_ = request;
        if (target) SearchNext(*target);
    }, this);
    uiServices().runDialog(dialog);
}

void CMainFrame::OnEditRepeat() {
    CIDEView* view = ActiveEditorView();
    if (!view) return;
    // Nothing searched yet: F3 asks what to search for.
    if (findRequest_.what.isEmpty()) return OnEditFind();
    SearchNext(*view);
}

bool CMainFrame::SearchNext(CIDEView& view) {
    if (FindNext(view, findRequest_)) return true;
    uiServices().messageBox(this, QString("Cannot find the string '%1'.").arg(findRequest_.what), kIdeCaption,
                            MB_OK | MB_ICONINFORMATION);
    return false;
}

void CMainFrame::OnEditReplace() {
    CIDEView* view = ActiveEditorView();
    if (!view) return;
    QPointer<CIDEView> target(view);
    CReplaceDlg dialog(findRequest_, [this, target](CReplaceDlg::Action action, const FindRequest& request) {
        if (!target) return;
        findRequest_ = request;
        // Replace always searches forward, whatever the last Find used.
        findRequest_.backwards = false;
        switch (action) {
        case CReplaceDlg::ReplaceAll: ReplaceAll(*target, findRequest_); break;
        case CReplaceDlg::ReplaceOne:
            if (!ReplaceSelection(*target, findRequest_))
                uiServices().messageBox(this, QString("Cannot find the string '%1'.").arg(findRequest_.what),
                                        kIdeCaption, MB_OK | MB_ICONINFORMATION);
            break;
        case CReplaceDlg::FindNext: SearchNext(*target); break;
        }
    }, this);
    uiServices().runDialog(dialog);
}

void CMainFrame::OnOpenProject() {
    DialogFolders folders(&app_.profile());
    const auto path = uiServices().openFileName(this, "Open Project", folders.start(kProjectKind, qs(projectFolder())),
                                                QString("TZ-IDE Projects (*%1)").arg(kProjectExtension));
    if (!path || path->isEmpty()) return;
    folders.remember(kProjectKind, *path);
    if (!OpenProject(path->toStdString())) return;
    // After opening, the workspace tab is resized to fit the filled trees.
    if (auto* tab = TabCtrl(kBarWorkspace)) tab->AutoSize();
}

void CMainFrame::OnSaveProjectAs() {
    DialogFolders folders(&app_.profile());
    const auto chosen =
        uiServices().saveFileName(this, "Create Project", folders.start(kProjectKind, qs(projectFolder())),
                                  QString("TZ-IDE Projects (*%1)").arg(kProjectExtension));
    if (!chosen || chosen->isEmpty()) return;
    folders.remember(kProjectKind, *chosen);
    std::string path = chosen->toStdString();
    // A name without the project extension gets it appended before the project is saved under it.
    if (!hasExtension(path, kProjectExtension)) path += kProjectExtension;
    SaveProject(path);
}

void CMainFrame::OnNewProject() {
    // The wizard is created before the current project is closed. A cancelled close leaves the
    // current project open.
    std::unique_ptr<CWizardSheet> wizard = CreateNewProjectWizard(app_, this);
    if (project_->isOpen && !OnCloseProject()) return;
    DialogFolders folders(&app_.profile());
    const auto chosen = uiServices().saveFileName(this, "New Project", folders.start(kProjectKind), "Tzp File(*.tzp)");
    if (!chosen || chosen->isEmpty()) return;
    folders.remember(kProjectKind, *chosen);
    std::string path = chosen->toStdString();
    // Only a name with no extension at all gets the project extension. A name with another
    // extension is kept as typed.
    if (fileExtension(path).empty()) path += kProjectExtension;

    // A new project starts from the defaults, not from the one closed before.
    *project_ = CProject(app_.projectSettings(), this);
    project_->projectPath = path;
    project_->projectFolder = parentPath(path);
    if (wizard->DoModal() != QDialog::Accepted) return;
    // A cancelled save of the open documents writes nothing; a file that was
    // not written is never opened.
    if (!project_->SaveAndClose() || !fileExists(path)) return;
    OpenProject(path);
}

void CMainFrame::OnAddFiles() {
    QTreeWidgetItem* folder = projectTree_ ? projectTree_->selectedItem() : nullptr;
    if (!folder || (folder != projectTree_->sourceFolder() && folder != projectTree_->includeFolder())) return;
    DialogFolders folders(&app_.profile());
    const auto files = uiServices().openFileNames(
        this, "Add File to Project", folders.start(kSourceKind, qs(project_->projectFolder)),
        "All Source Files (*.asm *.c *.h *.inc);;Assembly Source Files (*.asm);;Assembly Header Files (*.inc);;"
        "C Source Files (*.c);;C Header Files (*.h);;All Files (*)");
    if (!files) return;
    if (!files->isEmpty()) folders.remember(kSourceKind, files->front());
    // The tree image follows the folder that was selected: Source gives kProjectSource and Include
    // gives kProjectInclude.
    const int image = folder == projectTree_->sourceFolder() ? kProjectSource : kProjectInclude;
    for (const QString& file : *files) {
        const std::string path = file.toStdString();
        // A file the project refuses gets no tree item in either tree.
        if (path.empty() || !project_->AddFile(path)) continue;
        projectTree_->AddFile(path, folder, image);
        sourceTree_->AddFile(path, nullptr, kSourceFile);
    }
    projectTree_->UpdateRootText();
}

void CMainFrame::RemoveSelectedFile() {
    if (!projectTree_) return;
    QTreeWidgetItem* item = projectTree_->selectedItem();
    if (!item) return;
    // The Source tree entry is removed by path, before the Files tree item is removed.
    if (const std::string path = ItemPath(item); !path.empty()) sourceTree_->RemoveFile(path);
    projectTree_->RemoveFileItem(item);
    project_->modified = true;
    projectTree_->UpdateRootText();
}

void CMainFrame::OnEditFile() {
    if (filesTreeSelection_ != FilesTreeItem::SourceFile && filesTreeSelection_ != FilesTreeItem::IncludeFile) return;
    // Only a file item selected in the Files tree is opened, and a missing file gives a message.
    const std::string path = ItemPath(projectTree_->selectedItem());
    if (!fileExists(path)) {
        showMessage(path + " does not exist. Please make sure the file is in project correctly. ", "File not exist",
                    MessageIcon::Information);
        return;
    }
    app_.OpenDocumentFile(path);
}

namespace {

// The file's time of last change as the property page shows it; empty when
// the file's status cannot be read.
QString modificationText(const std::string& path) {
    struct stat st {};
    // A stat failure gives an empty text. localtime_r fills the caller's struct. The format is
    // local year-month-day, then hours:minutes:seconds.
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm local{};
    if (!localtime_r(&st.st_mtime, &local)) return {};
    char text[64];
    return std::strftime(text, sizeof text, "%Y-%m-%d, %H:%M:%S", &local) ? QString(text) : QString();
}

}  // namespace

void CMainFrame::OnProperties() {
    QString caption;
    std::string path;
    // Only the project item and file items have properties; folder items show nothing.
    switch (filesTreeSelection_) {
    case FilesTreeItem::Project:
        caption = "Project Property";
        path = project_->projectPath;
        break;
    case FilesTreeItem::SourceFile:
    case FilesTreeItem::IncludeFile:
        caption = "File Property";
        path = ItemPath(projectTree_->selectedItem());
        break;
    default: return;
    }
    CSettingsSheet sheet(caption, this);
    auto* page = new CDlgProperty;
    page->SetFileName(qs(path));
    page->SetLastModified(modificationText(path));
    sheet.AddPage(page);
    sheet.DoModal();
}

void CMainFrame::OnClean() {
    if (!project_->isOpen) return;
    const std::string& folder = project_->projectFolder;
    int deleted = 0;
    // The candidate paths come from CleanTargets, given the folder's sorted listing and the
    // project's files.
    for (const std::string& target : CleanTargets(folder, listDirectorySorted(folder), project_->files())) {
        std::error_code error;
        // Only plain files; failures are ignored.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(target, error))) continue;
        if (std::filesystem::remove(target, error)) ++deleted;
    }
    // Only successful removals are counted, for example "Clean: 3 file(s) deleted".
    SetPaneText(0, QString("Clean: %1 file(s) deleted").arg(deleted));
}

void CMainFrame::CloseNonProjectDocuments() {
    for (QMdiSubWindow* child : DocumentWindows()) {
        const std::string path = documentViewOf(child->widget())->DocumentPath().toStdString();
        // Untitled documents are closed too, since only files in the project are kept. A cancelled
        // question keeps that window, and the loop goes on to the next.
        if (!path.empty() && project_->FindFileIndex(path) >= 0) continue;
        if (AskToSave(child)) delete child;
    }
}

// ---------------------------------------------------------------------------
// Documents

void CMainFrame::SetDocumentFactory(std::unique_ptr<DocumentFactory> factory) {
    // A null factory is ignored and the current one kept.
    if (factory) documentFactory_ = std::move(factory);
}

QMdiSubWindow* CMainFrame::CreateDocumentWindow(const std::string& path) {
    // The active window is read before addSubWindow changes it, so the new window can cascade from
    // it.
    QMdiSubWindow* previous = mdi_->activeSubWindow();
    QWidget* content = documentFactory_->CreateDocument(qs(path), mdi_);
    DocumentView* view = documentViewOf(content);
    // Content that has no document view is deleted, and the result is null.
    if (!view) {
        delete content;
        return nullptr;
    }
    QMdiSubWindow* child = mdi_->addSubWindow(content);
    child->setAttribute(Qt::WA_DeleteOnClose);
    if (EditorDocumentWindow* editor = editorWindowOf(content))
        connect(editor, &CChildFrame::commandRequested, this, [this](int id) { OnCommand(unsigned(id)); });
    fileTab_->AddLabel(child);
    RetitleDocument(child);
    // The frame filters this window's Close events, so every close asks about unsaved changes.
    child->installEventFilter(this);
    // The window is half destroyed when it says so: drop its label once it has gone.
    connect(child, &QObject::destroyed, fileTab_, [tab = fileTab_] {
        // The sweep runs from the event loop, after the window has fully gone. It deletes every
        // label whose window pointer is null, from the back so the indexes stay valid.
        QTimer::singleShot(0, tab, [tab] {
            for (int i = int(tab->m_arrLabels.size()) - 1; i >= 0; --i)
                if (tab->m_arrLabels[size_t(i)].pChild.isNull()) tab->DeleteLabel(i);
        });
    });
    connect(child, &QMdiSubWindow::windowStateChanged, this, [this, child](Qt::WindowStates, Qt::WindowStates now) {
        // Only the active, visible window changes the remembered maximised mode that new windows
        // follow.
        if (child == mdi_->activeSubWindow() && child->isVisible()) documentsMaximised_ = now & Qt::WindowMaximized;
    });
    PlaceDocumentWindow(child, previous);
    return child;
}

void CMainFrame::PlaceDocumentWindow(QMdiSubWindow* child, QMdiSubWindow* previous) {
    // While documents are shown maximised, a new one is maximised too and not sized.
    if (documentsMaximised_) return child->showMaximized();
    child->show();
    const QSize area = mdi_->viewport()->size();
    QSize size = child->size();
    if (EditorDocumentWindow* editor = editorWindowOf(child->widget())) {
        // Room for kDocumentColumns by kDocumentLines of text beside the
        // margins, with both scroll bars, inside the view's and the window's
        // frames. Worked out from the parts: the window may not be laid out yet.
        CIDEView& view = editor->view();
        // A whole line's width: characters may be a fraction of a pixel wide.
        const std::string line(kDocumentColumns, '0');
        const int textWidth = int(view.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                                     static_cast<unsigned long>(kColorNormalText), line.c_str()));
        const int lineHeight = int(view.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        int margins = 0;
        // Margins 0 to 4 are summed.
        for (int m = 0; m < 5; ++m) margins += view.marginWidth(m);
        const int bar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
        const int frame = 2 * view.frameWidth();
        QMargins decoration = child->contentsMargins();
        if (child->layout()) decoration += child->layout()->contentsMargins();
        // Example: text 640, margins 40, scroll bar 16 and frame 4 give a width of 640+40+2+16+4 =
        // 702, plus the window's decoration. The height is kDocumentLines times the line height,
        // plus the bar and the frame.
        size = QSize(textWidth + margins + 2 + bar + frame, kDocumentLines * lineHeight + bar + frame)
                   .grownBy(decoration);
    }
    // Cut to an area that is still growing (the frame is maximised after it
    // shows), the window takes its size once there is room, unless the user
    // has sized it meanwhile.
    const QSize wanted = size;
    size = size.boundedTo(area);
    // The wanted size is kept only when the area cut the window.
    child->setProperty(kWantedSize, size != wanted ? QVariant(wanted) : QVariant());
    child->setProperty(kPlacedSize, size);
    // Cascaded below the window opened before; back to the corner when it would not fit.
    QPoint pos(0, 0);
    if (previous && previous != child && previous->isVisible() && !previous->isMinimized()) {
        const int step = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child);
        // Each new window steps one title bar height down and right. For example, after a window
        // at (0,0) with a 24-pixel title bar, it goes to (24,24).
        pos = previous->pos() + QPoint(step, step);
        if (pos.x() + size.width() > area.width() || pos.y() + size.height() > area.height()) pos = QPoint(0, 0);
    }
    child->setGeometry(QRect(pos, size));
}

void CMainFrame::GrowCutDocumentWindows() {
    // Runs on each viewport resize.
    const QSize area = mdi_->viewport()->size();
    for (QMdiSubWindow* child : DocumentWindows()) {
        const QVariant wanted = child->property(kWantedSize);
        if (!wanted.isValid() || child->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) continue;
        if (child->size() != child->property(kPlacedSize).toSize()) {
            child->setProperty(kWantedSize, {});   // sized by the user
            continue;
        }
        // A window is grown, never shrunk: up to its wanted size, within the area. For example,
        // wanted 702x500 with the area growing from 600x400 to 800x450 gives 702x450, and the
        // wanted size stays stored.
        const QSize size = wanted.toSize().boundedTo(area).expandedTo(child->size());
        if (size == child->size()) continue;
        QPoint pos = child->pos();
        // If the grown window would overflow from where it is, it moves to the corner.
        if (pos.x() + size.width() > area.width() || pos.y() + size.height() > area.height()) pos = QPoint(0, 0);
        child->setGeometry(QRect(pos, size));
        child->setProperty(kPlacedSize, size);
        // Once the window has its full wanted size, it is no longer tracked.
        if (size == wanted.toSize()) child->setProperty(kWantedSize, {});
    }
}

// Only windows whose content has a document view are counted, so the disassembly window is left
// out. Before LoadFrame, the list is empty.
std::vector<QMdiSubWindow*> CMainFrame::DocumentWindows() const {
    std::vector<QMdiSubWindow*> windows;
    if (!mdi_) return windows;
    for (QMdiSubWindow* child : mdi_->subWindowList())
        if (documentViewOf(child->widget())) windows.push_back(child);
    return windows;
}

// The match is an exact string comparison, which is why OpenDocumentFile normalizes a path before
// asking.
QMdiSubWindow* CMainFrame::FindDocumentWindow(const std::string& path) const {
    for (QMdiSubWindow* child : DocumentWindows())
        if (documentViewOf(child->widget())->DocumentPath().toStdString() == path) return child;
    return nullptr;
}

bool CMainFrame::SaveDocument(QMdiSubWindow* window, bool asNewName) {
    DocumentView* view = window ? documentViewOf(window->widget()) : nullptr;
    // asNewName chooses Save As. A failed or cancelled save returns false and changes nothing
    // else.
    if (!view || !(asNewName ? view->SaveDocumentAs() : view->SaveDocument())) return false;
    RetitleDocument(window);
    // The saved file's functions and labels may have changed.
    if (sourceTree_) sourceTree_->RefreshFile(sourceTree_->FindFileItem(view->DocumentPath().toStdString()));
    return true;
}

bool CMainFrame::AskToSave(QMdiSubWindow* child) {
    DocumentView* view = documentViewOf(child->widget());
    // Content without a view, or a document that is not modified, needs no question.
    if (!view || !view->IsDocumentModified()) return true;
    const QString name =
        view->DocumentPath().isEmpty() ? child->windowTitle().remove("[*]") : view->DocumentPath();
    const int answer = uiServices().messageBox(this, QString("Save changes to %1?").arg(name), kIdeCaption,
                                               MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDCANCEL) return false;
    // No answers true without saving. Yes answers with the save's result, so a failed save keeps
    // the window.
    return answer != IDYES || SaveDocument(child);
}

bool CMainFrame::CloseAllDocumentsAsking() {
    for (QMdiSubWindow* child : DocumentWindows()) {
        if (!AskToSave(child)) return false;
        // delete sends no Close event, so each document is asked about only once. Windows before a
        // cancelled one are already closed when false returns.
        delete child;
    }
    return true;
}

void CMainFrame::OnSaveAll() {
    for (QMdiSubWindow* child : DocumentWindows()) {
        DocumentView* view = documentViewOf(child->widget());
        // Untitled documents are also put through SaveDocument, even if unchanged.
        if (view->IsDocumentModified() || view->DocumentPath().isEmpty()) SaveDocument(child);
    }
    if (project_->isOpen) SaveProject({});
}

bool CMainFrame::SaveProject(const std::string& path) {
    if (project_->Save(path)) return true;
    // With no new path given, the message names the project's current file.
    std::string text = "Cannot write the project file " + (path.empty() ? project_->projectPath : path);
    if (!project_->saveError().empty()) text += ":\n" + project_->saveError();
    showMessage(text, kIdeCaption, MessageIcon::Error);
    return false;
}

// ---------------------------------------------------------------------------
// ModelHost

void CMainFrame::showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    uiServices().messageBox(this, qs(text), qs(caption), MB_OK | messageIconFlags(icon));
}

void CMainFrame::addRecentProject(const std::string& path) { app_.recentProjects().Add(path); }

bool CMainFrame::saveModifiedDocuments() {
    // Every modified document is asked about in turn. The first Cancel stops the loop, and No
    // answers leave documents modified and open.
    for (QMdiSubWindow* child : DocumentWindows())
        if (!AskToSave(child)) return false;
    return true;
}

std::vector<OpenWindowInfo> CMainFrame::openWindows() {
    std::vector<OpenWindowInfo> result;
    QList<QMdiSubWindow*> order = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    // The area's activation history is reversed. Untitled documents are left out, since they can't
    // be reopened by path.
    std::reverse(order.begin(), order.end());
    for (QMdiSubWindow* child : order) {
        DocumentView* view = documentViewOf(child->widget());
        if (!view || view->DocumentPath().isEmpty()) continue;
        OpenWindowInfo info;
        info.path = view->DocumentPath().toStdString();
        // 3 means maximised, 2 minimised and 1 normal.
        info.state = child->isMaximized() ? 3 : child->isMinimized() ? 2 : 1;
        const QRect r = child->geometry();
        // QRect::right() is left+width-1, so adding 1 gives an exclusive edge. A window at x 10
        // that is 300 wide stores left 10 and right 310. openDocument subtracts the 1 again.
        info.left = r.left(), info.top = r.top(), info.right = r.right() + 1, info.bottom = r.bottom() + 1;
        result.push_back(info);
    }
    return result;
}

void CMainFrame::closeAllDocuments() {
    // Closes without asking; callers that need the question call saveModifiedDocuments first.
    for (QMdiSubWindow* child : DocumentWindows()) delete child;
}

bool CMainFrame::openDocument(const std::string& path, const WindowPlacement& placement) {
    QMdiSubWindow* child = FindDocumentWindow(path);
    if (!child) child = CreateDocumentWindow(path);
    if (!child) return false;
    switch (placement.showCommand) {
    case 3: child->showMaximized(); break;
    case 2: child->showMinimized(); break;
    case 1:
        // The stored edges are exclusive, so right-1 and bottom-1 give QRect's inclusive corner.
        child->setGeometry(QRect(QPoint(placement.left, placement.top), QPoint(placement.right - 1, placement.bottom - 1)));
        child->showNormal();
        break;
    default: child->show(); break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// IdeDocumentHost

int CMainFrame::projectFileIndex(const std::string& path) const {
    // Returns -1 with no project open or an empty path.
    return project_->isOpen && !path.empty() ? project_->FindFileIndex(path) : -1;
}

std::string CMainFrame::projectFolder() const { return project_->isOpen ? project_->projectFolder : std::string(); }

std::vector<BreakpointInfo> CMainFrame::takeBreakpoints(int fileIndex) { return project_->TakeBreakpoints(fileIndex); }

void CMainFrame::addBreakpoints(const std::vector<BreakpointInfo>& records) {
    for (const BreakpointInfo& r : records) project_->AddBreakpoint(r);
}

void CMainFrame::setProjectChanged() { project_->modified = true; }

bool CMainFrame::addFileToProject(const std::string& path) {
    if (!project_->isOpen || !project_->AddFile(path)) return false;
    project_->modified = true;
    // The trees show what the project holds.
    if (projectTree_ && ProjectTreeKindOf(path) != ProjectTreeFolder::None) {
        projectTree_->AddFile(path, nullptr,
                              ProjectTreeKindOf(path) == ProjectTreeFolder::Include ? kProjectInclude : kProjectSource);
        projectTree_->UpdateRootText();
    }
    if (sourceTree_) sourceTree_->AddFile(path, nullptr, kSourceFile);
    UpdateCommandUI();
    return true;
}

int CMainFrame::asmInstructVariant() const { return project_->device.asmInstructionSet; }

void CMainFrame::toggleBreakpointAtLine(CIDEView& view, int line) {
    const int fileIndex = projectFileIndex(view.document().filePath());
    // Only files of the open project take breakpoints.
    if (fileIndex < 0) return;
    // In Edit state the mark goes straight into the view. While halted, the hook applies it on the
    // target, but only when the worker is idle. Running and Animate change nothing.
    if (RunState() == kRunEdit) {
        view.GoToLineAndMark(line, LINE_FLAG_BREAKPOINT, true, false);
    } else if (RunState() == kRunHalted && SessionWorkerFree() && hooks_.toggleBreakpointHalted) {
        hooks_.toggleBreakpointHalted(view, line, fileIndex);
    }
}

void CMainFrame::documentTitleChanged(CIDEDoc& doc) {
    for (QMdiSubWindow* child : DocumentWindows()) {
        EditorDocumentWindow* editor = editorWindowOf(child->widget());
        // The window is matched by document identity, not by path, so untitled documents are found
        // too.
        if (editor && &editor->document() == &doc) RetitleDocument(child);
    }
}

void CMainFrame::removeBookmarks(const std::string& path) { bookmarks_.RemoveFile(path); }

void CMainFrame::reloadModifiedDocuments() {
    std::vector<CIDEDoc*> docs;
    for (QMdiSubWindow* child : DocumentWindows())
        if (EditorDocumentWindow* editor = editorWindowOf(child->widget())) docs.push_back(&editor->document());
    reloadChangedDocuments(docs);
}

ReloadAnswer CMainFrame::askReload(const std::string& path) {
    CFileReloadDlg dialog(path, this);
    switch (uiServices().runDialog(dialog)) {
    case CFileReloadDlg::kYes: return ReloadAnswer::Yes;
    case CFileReloadDlg::kAll: return ReloadAnswer::All;
    // Any other dialog result, such as closing it, counts as Cancel.
    default: return ReloadAnswer::Cancel;
    }
}

std::optional<NewFileChoice> CMainFrame::askNewFile() {
    CNewFileDlg dialog(app_.profile(), projectFolder(), this);
    // A rejected dialog yields no choice.
    if (uiServices().runDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return NewFileChoice{dialog.GetPathName(), dialog.GetAddToProject()};
}

// ---------------------------------------------------------------------------
// Find in files, go to line

namespace {

class FindPageOutput : public FindInFilesOutput {
public:
    FindPageOutput(QWidget* frame, COutputWnd* page) : frame_(frame), page_(page) {}
    void OutputLine(const std::string& text) override {
        // The page is a QPointer, so lines for a deleted page are dropped.
        if (page_) page_->InsertLine(text.c_str(), -1);
    }
    void CannotOpen(const std::string& path) override {
        uiServices().messageBox(frame_, qs("error to open file " + path), kIdeCaption, MB_OK | MB_ICONERROR);
    }

private:
    QWidget* frame_;
    QPointer<COutputWnd> page_;
};

}  // namespace

bool CMainFrame::RefuseWhileFinding() {
    // Returns true after telling the user, so callers stop what they were doing.
    if (!findRunning_) return false;
    uiServices().messageBox(this, "Find in Files is still searching; wait until it has finished.", kIdeCaption,
                            MB_OK | MB_ICONINFORMATION);
    return true;
}

void CMainFrame::OnFindInFiles() {
    if (findRunning_) return;
    std::optional<QString> selection;
    // With an editor active, its selection is passed even when empty. With none, the dialog gets
    // no selection at all.
    if (CIDEView* view = ActiveEditorView()) selection = view->selectedText();
    // The results go to a fresh "Find in Files" page in view.
    if (CWorkControlBar* output = Bar(kBarOutput); output && !output->isVisible()) ToggleBar(output);
    // Page 1 is the Find in Files page, the second one added in CreateDockingBars.
    if (CWorkTabCtrl* tab = TabCtrl(kBarOutput)) tab->SetActivePage(1);
    if (findOutput_) findOutput_->Clear();
    CFindInFilesDlg dialog(app_.profile(), selection, qs(projectFolder()), this);
    const bool accepted = uiServices().runDialog(dialog) == QDialog::Accepted;
    if (accepted) SearchInFiles(dialog);
    // The page's colours are applied whether or not a search ran.
    if (findOutput_) findOutput_->ApplyStyle(m_bkColor);
}

void CMainFrame::SearchInFiles(const CFindInFilesDlg& dialog) {
    const std::string text = dialog.findText().toStdString();
    if (CWorkControlBar* output = Bar(kBarOutput); output && !output->isVisible()) ToggleBar(output);
    FindPageOutput out(this, findOutput_);
    out.OutputLine("Searching in files for \"" + text + "\".");
    // The flag turns Find in Files off, and RefuseWhileFinding blocks closing the project or the
    // frame during the search.
    findRunning_ = true;
    UpdateCommandUI();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const int found = Search(text, dialog.folder().toStdString(), dialog.mode(), dialog.fileType(), dialog.recurse(),
                             out, [] { QCoreApplication::processEvents(); });
    QGuiApplication::restoreOverrideCursor();
    findRunning_ = false;
    if (found > 0) out.OutputLine(std::to_string(found) + " occurrence(s) have been found");
    else out.OutputLine("can't find string \"" + text + "\".");
    UpdateCommandUI();
}

void CMainFrame::OnGotoLine() {
    CIDEView* view = ActiveEditorView();
    if (!view) return;
    EditorGotoOwner owner(*view);
    CGotoDlg dialog(owner, this);
    uiServices().runDialog(dialog);
}

// ---------------------------------------------------------------------------
// EEPROM image

namespace {
constexpr const char* kEepromFilter = "Bin File(*.bin);;Hex File(*.hex)";
// WriteEeprom compares the chosen filter with the exact text of the hex entry to decide on the
// format.
const QString kEepromKind = QStringLiteral("EEPROM");
}

void CMainFrame::OnOpenEeprom() {
    DialogFolders folders(&app_.profile());
    const auto chosen = uiServices().openFileName(this, "Open EEPROM File",
                                                  folders.start(kEepromKind, qs(projectFolder())), kEepromFilter);
    if (!chosen || chosen->isEmpty()) return;
    folders.remember(kEepromKind, *chosen);
    const std::string path = chosen->toStdString();
    // The image is sized to the device's EEPROM and zero-filled. The file's data is read into it.
    std::vector<uint8_t> image(project_->device.eepromSize, 0);
    const std::string extension = toLowerAscii(fileExtension(fileName(path)));
    EepromReadResult read{true, {}};
    // The extension is compared in lower case, so ".HEX" counts as hex. A file with neither
    // extension is not read: the all-zero image still counts as loaded.
    if (extension == ".hex") read = ReadEepromHex(path, image);
    else if (extension == ".bin") read = ReadEepromBin(path, image);
    if (!read.ok) {
        // A failed read with an empty message stays silent, and the old image is kept.
        if (!read.message.empty()) uiServices().messageBox(this, qs(read.message), kIdeCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    m_pEepromImage = std::move(image);
    eepromLoaded_ = 1;
    if (IsBarVisible(kBarEeprom)) OnRefreshViews(kRefreshEeprom, 0);
}

void CMainFrame::OnSaveEeprom() { WriteEeprom(m_pEepromImage, {}); }

bool CMainFrame::WriteEeprom(const std::vector<uint8_t>& image, const std::string& path) {
    std::string target = path;
    bool hex = false;
    // With no path given, the user picks one, and the hex format is used only when the hex filter
    // was chosen. A given path is written as binary.
    if (target.empty()) {
        QString selected = "Bin File(*.bin)";
        DialogFolders folders(&app_.profile());
        const auto chosen = uiServices().saveFileNameWithFilter(
            this, "Save EEPROM File", folders.start(kEepromKind, qs(projectFolder())), kEepromFilter, &selected);
        if (!chosen || chosen->isEmpty()) return false;
        folders.remember(kEepromKind, *chosen);
        target = chosen->toStdString();
        hex = selected == "Hex File(*.hex)";
    }
    target = EepromSavePath(target, hex);
    // Binary writes the image bytes as they are; hex writes the text EepromHexText makes from
    // them.
    const std::string bytes = hex ? EepromHexText(image) : std::string(image.begin(), image.end());
    std::string error;
    // The file is written atomically, and a failure shows the reason and returns false.
    if (!writeFileAtomically(target, bytes, &error)) {
        uiServices().messageBox(this, qs("Cannot write " + target + ": " + error), kIdeCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CMainFrame::openDocumentFile(const std::string& path) { app_.OpenDocumentFile(path); }

std::string CMainFrame::installFolder() const { return app_.installDir(); }

// Returns a reference to the application's field, so writes through it change the application's
// state.
int& CMainFrame::fileWatchState() { return app_.fileWatchState; }

const SymbolInfo* CMainFrame::findSymbol(const std::string& name) { return project_->FindSymbol(name); }

uint32_t CMainFrame::ramStart() const { return project_->device.ramStart; }

// Read as the watch window reads: on the session's worker, refused unless
// the target waits, and shown back on this thread.
void CMainFrame::readDataBytes(uint32_t address, uint32_t count, std::function<void(std::vector<uint8_t>)> done) {
    // A count of zero requests nothing, and done is never called.
    if (count == 0) return;
    TargetRead read;
    // The end address is capped so it can't wrap. Address 0xFFFFFFF0 with a count of 0x20 gives an
    // end of 0xFFFFFFFF.
    read.locations.push_back({address, address + std::min(count - 1, UINT32_MAX - address), 0xFF});
    read.show = [address, count, done = std::move(done)](const ReadValues& values, bool) {
        std::vector<uint8_t> bytes(count, 0);
        // A byte the read did not return comes back as 0.
        for (uint32_t i = 0; i < count; ++i) bytes[i] = uint8_t(values.At(address + i, 0xFF).value_or(0));
        done(std::move(bytes));
    };
    ViewHost().ReadLocations(std::move(read));
}

// ---------------------------------------------------------------------------
// Window events

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The C build reports to this frame and the application waits for it.
    if (building_) {
        uiServices().messageBox(this, kClosingWhileBuilding, kIdeCaption, MB_OK | MB_ICONINFORMATION);
        event->ignore();
        return;
    }
    if (RefuseWhileFinding()) {
        event->ignore();
        return;
    }
    if (IsTargetRunning()) {
        uiServices().messageBox(this, kClosingWhileRunning, kIdeCaption, MB_OK | MB_ICONINFORMATION);
        event->ignore();
        return;
    }
    if (IsDebugging()) EndDebugSession();
    // A cancelled save keeps the project open and the IDE running.
    if (project_->isOpen && !OnCloseProject()) {
        event->ignore();
        return;
    }
    SaveBarLayout();
    if (!saveModifiedDocuments()) {
        event->ignore();
        return;
    }
    // Every document still open has been asked about already, so the windows are deleted without
    // asking again.
    closeAllDocuments();
    event->accept();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Viewport resizes let cut document windows grow into the new room.
    if (event->type() == QEvent::Resize && mdi_ && watched == mdi_->viewport()) GrowCutDocumentWindows();
    // Closing one document window asks about its changes; Cancel keeps it.
    if (event->type() == QEvent::Close) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(watched); child && !AskToSave(child)) {
            // Returning true consumes the Close event, so the window stays open after Cancel.
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted; non-local ones are filtered out at the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // Off while a build runs, like File Open: a project opened now would
    // take the running build's end.
    if (building_) {
        event->ignore();
        return;
    }
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) app_.OpenDocumentFile(url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

}  // namespace quenlor::ide

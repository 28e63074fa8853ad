#pragma once
// The IDE's main window and hub: owns the project with its device, the docking
// bars, toolbars and status bar, routes every command with its update rule and
// takes the user messages that other windows and the workers send it.
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ide/toolchain/build_output.h"
#include "ide/toolchain/build_worker.h"
#include "ide/toolchain/map_summary.h"
#include "ide/debug/cof_debug_info.h"
#include "ide/debug/debug_session.h"
#include "ide/debug/ice_debugger.h"
#include "ide/debug/ide_output_wnd.h"
#include "ide/shell/document_view.h"
#include "ide/shell/find_dialogs.h"
#include "ide/shell/ide_commands.h"
#include "ide/editor/ide_document_host.h"
#include "ide/model/bookmark_list.h"
#include "ide/model/model_host.h"
#include "ide/model/project.h"
#include "platform/device_watcher.h"
#include "platform/serial_port.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class CWorkControlBar;
class CWorkTabCtrl;
class CFileTabCtrl;
class COutputWnd;
class QPrinter;

namespace quenlor::ide {

class CIDEView;
class CIDEMemory;
class CFindInFilesDlg;
class CIDEDisWnd;
class CWatchWnd;
class CRegisterWnd;
class CStackWnd;
class DebugViewHost;

class CIDEApp;
class CProjectTree;
class CSourceTree;

// Enable and check state that an update rule sets for one command.
struct CmdUI {
    bool enabled = true;
    bool checkSet = false;
    bool checked = false;
    void Enable(bool on) { enabled = on; }
    void SetCheck(bool on) { checkSet = true, checked = on; }
};

// What the selected item of the workspace's "Files" tree is; the tree sets it.
enum class FilesTreeItem { None, Project, SourceFolder, IncludeFolder, SourceFile, IncludeFile };

// Flags shared by the UI thread and the build worker. The run state and its
// hand-overs are the debug session's.
struct DebugFlags {
    std::atomic<uint8_t> deviceChanged{0};
};

class EditorDocumentWindow;

// What follows a build that ends without errors.
enum class AfterBuild : uint8_t { Nothing, DebugSession, Download };

class CMainFrame : public QMainWindow,
                   public ModelHost,
                   public IdeDocumentHost,
                   public BuildOutput,
                   public BuildMessages,
                   public DebuggerHost,
                   public DebugSessionEvents {
    Q_OBJECT
public:
    explicit CMainFrame(CIDEApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds menus, toolbars, status bar and docking bars and restores the bar
    // layout; false when a part could not be created.
    bool LoadFrame();

    // --- Commands -------------------------------------------------------
    QAction* Action(unsigned id) const;
    // Runs the command as if chosen from its menu.
    void OnCommand(unsigned id);
    // Later parts of the IDE carry out these commands; the update rule stays
    // the frame's.
    void SetCommandHandler(unsigned id, std::function<void()> handler);
    // Whether the command exists and something carries it out.
    bool HasCommandHandler(unsigned id) const;
    // One pass over every command: sets enabled and checked state from the
    // frame's state.
    void UpdateCommandUI();

    // --- User messages ----------------------------------------------------
    // On the UI thread; workers reach them through callOnUiThread.
    void OnRefreshViews(unsigned mask, intptr_t lparam);
    void OnDeviceChanged(const std::string& deviceName);
    void OnOptionPlugin();
    void OnDebugStateChanged(int state, intptr_t lparam);
    void OnOldPassword(const std::string& text);
    void OnNewPassword(const std::string& text);

    // --- Project settings and emulator ports --------------------------------
    void OnSettings();
    // Refills ports() from the listers; no port is opened.
    int DetectPorts();
    // On a change of the system's devices, and after a project opens: keeps
    // the port when it is still there, else adopts the first one found (or
    // 0) and stores it.
    bool OnDeviceChange();
    // For the debugger's download to MTP chips.
    void DeriveMtpOptionBits() override;
    // The option plug-in's dialog over the device's option words; the
    // default of hooks().optionPlugin.
    void RunOptionPlugin();
    const std::vector<uint32_t>& ports() const { return m_ports; }
    struct PortListers {
        std::function<std::vector<SerialPortInfo>()> serialPorts;
        // How many USB emulators are attached.
        std::function<size_t()> emulators;
    };
    PortListers& portListers() { return portListers_; }
    // The build worker's report of a build's end, on the UI thread.
    void OnBuildDone(const BuildResult& result);
    void OnStartDebugSession();

    // --- Debug session ----------------------------------------------------------
    // Debug (F7): builds first when needed, else starts the session.
    void OnStartDebug();
    // Download: builds first when needed, else downloads.
    void OnDownload();
    // The download of the command "Download"; the run state stays as it is.
    void DownloadProgram();
    void OnReset();
    void OnClearMemory();
    CIceDebugger& debugger() { return *debugger_; }
    DebugSession& session() { return *session_; }
    // A session or download has set the link to the emulator up.
    bool LinkReady() const { return session_->LinkOpen(); }
    // The session's worker has no work in hand, or waits for this thread.
    bool SessionWorkerFree() const;
    // Work for the target may be given to the session: its link is open and
    // no target runs.
    bool TargetReachable() const;
    // Source lines and code addresses over the project's own line table and
    // file list (the session's worker maps with its copies of them).
    SourcePosition AddressToLine(uint32_t address) const;
    std::optional<uint32_t> LineToAddress(int line, int fileIndex) const;
    // The device's breakpoint capacity.
    size_t MaxBreakpoints() const;

    // --- Memory pages and disassembly window -----------------------------------
    // The "Code", "Data" and EEPROM pages (null before the bars exist).
    CIDEMemory* memoryPage(int kind) const;
    // The content of the "Disassembly" window while it exists.
    CIDEDisWnd* disassemblyView() const;
    // A double click on the disassembly row of `address`: in the margin the
    // row's breakpoint toggles, elsewhere its source line opens.
    void OnDisassemblyDoubleClick(uint32_t address, bool inMargin);
    // After every successful download the code page reads the target again.
    void MarkMemoryPagesStale();
    // F9 on a disassembly row while halted.
    void ToggleDisassemblyBreakpoint(uint32_t address);

    // --- Run control ------------------------------------------------------------
    // Run (F5), Halt (Shift+F5), Step Into (F11), Step Over (F10): commands
    // to the session, whose worker reports the states that follow.
    void OnRun();
    void OnHalt();
    void HaltTarget() { OnHalt(); }
    void OnStepInto();
    void OnStepOver();
    // "Run to cursor line" of the active source view.
    void OnRunToCursor();
    // Marks the source line of the address in its document.
    void ShowExecutionAtPc(uint32_t pc, bool select);
    bool DebugWorkerRunning() const { return session_->Busy(); }
    // Waits, serving the events the session's worker waits for, until it is idle.
    void WaitForDebugWorker();
    // The pause between the stop request and the halt command, and the time a
    // run to the cursor line gets before it is halted.
    void SetRunTimings(std::chrono::milliseconds haltPause, std::chrono::milliseconds runToCursor);

    // --- Breakpoints --------------------------------------------------------------
    void ToggleBreakpointHalted(CIDEView& view, int line, int fileIndex);
    bool IsHardwareBreakpoint(uint32_t address) const { return debugger_->IsListed(address); }
    // Rebuilds the emulator list from the marks and records.
    bool ApplyDebugFlags();
    // 0-based line to move a mark of `kind` on `line` to, or -1.
    int FindNextCodeLine(uint32_t kind, int line, int fileIndex);
    void OnClearAllBreakpoints();
    // The "BreakPoint..." dialog over records and marks.
    void OnBreakpoints();
    // A source line's mark, or a record when the file is not open (1-based line).
    void MarkSourceBreakpoint(int line, int fileIndex, bool set);
    // The end of a breakpoint command of the halted session. An emulator that
    // did not open is told here, once, with the text of the command it was
    // to take (the link keeps its own texts silent after a failed open); a
    // command not taken leaves the marks as the list holds them.
    void BreakpointCommandEnded(const char* text, bool there, bool ok);
    // The breakpoint marks of the lines with code made the list's again:
    // none for an address it lacks, a mark (or a record, in a file not open)
    // for each it holds.
    void MarkListedBreakpoints();
    // The open editors of project files.
    std::vector<EditorDocumentWindow*> ProjectEditors() const;
    // A symbol tip shows the halted target's bytes: it goes from every
    // editor when the target leaves halted (a step, a run or a reset starts).
    void HideSymbolTips();

    // Hooks the debugger, build and option plug-in fill in.
    struct Hooks {
        // Refresh of one window selected by a RefreshMask bit (not 0x80, 0x100).
        std::map<unsigned, std::function<void(intptr_t lparam)>> refreshWindow;
        std::function<void(int page, intptr_t lparam)> refreshWatchPage;
        std::function<void()> markExecutionLine;    // mask 0x80
        std::function<void(int result)> buildDone;  // the build's own end
        std::function<void()> startDebugSession;
        std::function<void()> endDebugSession;      // emulator side of ending a session
        std::function<void()> optionPlugin;
        std::function<bool()> caretLineHasCode;     // toggle-breakpoint rule in state 1
        std::function<bool()> hasBreakpointMarks;        // emulator list or marks in open documents
        std::function<QWidget*(QWidget* parent)> createDisassemblyWindow;
        // The debug views take the project's device (sizes, register group 0).
        std::function<void()> setupMemoryWindows;
        std::function<void()> setupEepromWindow;
        std::function<void()> reloadSfrWindow;
        std::function<void()> resetStackWindow;
        std::function<QString()> pcText;            // status pane 5 while halted
        // Toggle of a source line's breakpoint while halted (the emulator's list).
        std::function<void(CIDEView& view, int line, int fileIndex)> toggleBreakpointHalted;
        // The download that follows a good build started by Download.
        std::function<void()> downloadProgram;
        // On the session's worker, before each of its reports to this thread
        // (tests hold a report there while they give commands).
        std::function<void()> workerReport;
    };
    Hooks& hooks() { return hooks_; }

    // --- Project ----------------------------------------------------------
    CProject& project() { return *project_; }
    // False when the file is no readable project (said in a message; the open
    // project stays) or the open project was not closed.
    bool OpenProject(const std::string& path);
    // False when the user cancelled saving modified documents.
    bool OnCloseProject();
    void EndDebugSession();
    void OnNewProject();
    void OnAddFiles();
    // Takes the selected file of the "Files" tree out of both trees and the
    // project's list; the file on disk stays.
    void RemoveSelectedFile();
    void OnEditFile();
    void OnProperties();
    // Deletes the build products of the project folder and the files
    // generated beside the sources; never a file of the project.
    void OnClean();
    void OnBuild();
    void OnBuildAll();
    // Cleans, saves and starts the build on the build worker with the bars
    // and every command off; returns at once, and the build ends in
    // OnBuildDone.
    void BuildProject(AfterBuild next);
    bool IsBuilding() const { return building_; }
    AfterBuild afterBuild() const { return afterBuild_; }
    void OnCompilerSetting();
    // A library container of the file selected in the "Files" tree.
    void OnGenerateLibrary();
    // The "Build" page's font and colours.
    void ApplyBuildOutputStyle();
    // For a build or a debug start: the "Build" page empty and in front, and
    // no jump mark left from the messages of the last one.
    void StartBuildOutput();
    // Closes every document whose file is not in the project (asking to save
    // a modified one; Cancel keeps it open).
    void CloseNonProjectDocuments();
    CProjectTree* projectTree() const { return projectTree_; }
    CSourceTree* sourceTree() const { return sourceTree_; }
    CIDEApp& app() const { return app_; }

    // --- Documents --------------------------------------------------------
    // The focused pane of the active source window, else its first; null
    // when the active window is no source.
    CIDEView* ActiveEditorView() const;
    // The editor's factory is the default.
    void SetDocumentFactory(std::unique_ptr<DocumentFactory> factory);
    QMdiArea* mdiArea() const { return mdi_; }
    // A document window opens maximised when the last one was, else at a
    // size that shows this much text (at most the MDI area).
    static constexpr int kDocumentColumns = 80;
    static constexpr int kDocumentLines = 25;
    // Opens a document window for the file (empty: untitled); null on failure.
    QMdiSubWindow* CreateDocumentWindow(const std::string& path);
    QMdiSubWindow* FindDocumentWindow(const std::string& path) const;
    std::vector<QMdiSubWindow*> DocumentWindows() const;
    // Asks Yes/No/Cancel for each modified document and closes it; false when
    // the user cancelled (the documents not reached stay open).
    bool CloseAllDocumentsAsking();
    // Writes the document (under a new name when asked); false when cancelled or failed.
    bool SaveDocument(QMdiSubWindow* window, bool asNewName = false);
    // Asks Yes/No/Cancel when the document is modified; false on Cancel or a failed save.
    bool AskToSave(QMdiSubWindow* window);
    void OnSaveAll();
    // CProject::Save with a message when the file cannot be written.
    bool SaveProject(const std::string& path);

    // --- State ------------------------------------------------------------
    int RunState() const { return runState_.load(); }
    bool IsDebugging() const { return RunState() != kRunEdit; }
    bool IsTargetRunning() const { return RunState() == kRunAnimate || RunState() == kRunRunning; }
    DebugFlags& debugFlags() { return flags_; }
    std::atomic<uint8_t>& eepromLoaded() { return eepromLoaded_; }
    // The loaded EEPROM image, the device's EEPROM size long; empty before the first open.
    const std::vector<uint8_t>& eepromImage() const { return m_pEepromImage; }
    bool findInFilesRunning() const { return findRunning_; }
    int lastBuildResult() const { return m_nLastBuildResult; }
    int port() const { return m_nPort; }
    uint32_t backgroundColor() const { return m_bkColor; }
    void SetFilesTreeSelection(FilesTreeItem item) { filesTreeSelection_ = item; }
    FilesTreeItem filesTreeSelection() const { return filesTreeSelection_; }
    BookmarkList& bookmarks() { return bookmarks_; }

    // --- Bars ---------------------------------------------------------------
    CWorkControlBar* Bar(unsigned id) const;
    QToolBar* ToolBar(unsigned id) const;
    CWorkTabCtrl* TabCtrl(unsigned barId) const;
    CFileTabCtrl* fileTab() const { return fileTab_; }
    CIDEOutputWnd* buildOutput() const { return buildOutput_; }
    CIDEOutputWnd* findOutput() const { return findOutput_; }
    // The page the Output bar shows ("Build" or "Find in Files").
    CIDEOutputWnd* ActiveOutputPage() const;
    QMdiSubWindow* disassemblyWindow() const { return disasmWnd_; }
    QProgressBar* progress() const { return progress_; }
    void ToggleDisassemblyWindow();
    void HideDebugWindows();
    void SetupMemoryWindows();
    void SetupEepromWindow();
    void ReloadSfrWindow();
    void ResetStackWindow();
    // Clears `flag` on every line of the project's open documents; a document
    // outside the project is minimised instead.
    void ClearLineFlag(unsigned flag);
    void ClearDebugInfo() { project_->ClearDebugInfo(); }
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    void SetCodeCrc(uint16_t crc);
    uint16_t codeCrc() const { return m_wCodeCrc; }
    // Start routine and runtime routines of the last assembler build's map.
    RuntimeRoutines& runtimeRoutines() { return m_runtimeRoutines; }
    void ParseMapLine(const std::string& line);
    // The status panes the debugger's status update fills.
    void UpdateStatus();
    // Writes the bar layout under "IDE".
    void SaveBarLayout();

    // --- ModelHost ----------------------------------------------------------
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void addRecentProject(const std::string& path) override;
    bool saveModifiedDocuments() override;
    std::vector<OpenWindowInfo> openWindows() override;
    void closeAllDocuments() override;
    bool openDocument(const std::string& path, const WindowPlacement& placement) override;

    // --- IdeDocumentHost ----------------------------------------------------
    int projectFileIndex(const std::string& path) const override;
    std::string projectFolder() const override;
    std::vector<BreakpointInfo> takeBreakpoints(int fileIndex) override;
    void addBreakpoints(const std::vector<BreakpointInfo>& records) override;
    void setProjectChanged() override;
    bool addFileToProject(const std::string& path) override;
    int asmInstructVariant() const override;
    int runState() const override { return RunState(); }
    void toggleBreakpointAtLine(CIDEView& view, int line) override;
    void documentTitleChanged(CIDEDoc& doc) override;
    // The frame labels each document window itself when it adds it.
    void addFileTab(CChildFrame&) override {}
    void deleteFileTab(CChildFrame&) override {}
    void removeBookmarks(const std::string& path) override;
    void reloadModifiedDocuments() override;
    ReloadAnswer askReload(const std::string& path) override;
    std::optional<NewFileChoice> askNewFile() override;
    void openDocumentFile(const std::string& path) override;
    std::string installFolder() const override;
    int& fileWatchState() override;
    const SymbolInfo* findSymbol(const std::string& name) override;
    uint32_t ramStart() const override;
    void readDataBytes(uint32_t address, uint32_t count, std::function<void(std::vector<uint8_t>)> done) override;

    WatchLists* watchLists() override { return &debugger_->watches(); }
    void clearWatchPage(int page) override;

    // --- Watch, SFR and stack windows ------------------------------------------
    CWatchWnd* watchWindow(int page) const;
    CRegisterWnd* registerWindow() const;
    CStackWnd* stackWindow() const;

    // --- DebuggerHost -----------------------------------------------------------
    void SetProgressRange(int max) override;
    void SetProgressPos(int pos) override;
    void PumpMessages() override;
    bool EepromBarVisible() const override;
    uint16_t CodeCrc() const override;
    int PowerSelection() const override;

    // --- DebugSessionEvents (from the session's worker) ------------------------
    void SessionEventRaised(SessionEvent event, SessionState state) override;
    void RunOnWindowThread(std::function<void()> work) override;

    // --- Build ----------------------------------------------------------------
    // The "Build" page; safe from the build worker.
    void PrintBuildLine(const std::string& text) override;
    // From the build worker the box runs on the UI thread while it waits.
    void ShowBuildMessage(const std::string& text, MessageIcon icon) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Route {
        std::function<void()> handler;
        std::function<void(CmdUI&)> update;
    };

    // Every command comes with the handler that carries it out.
    QAction* AddCommand(unsigned id, const QString& text, std::function<void()> handler,
                        std::function<void(CmdUI&)> update = {});
    void CreateCommands();
    void CreateApplicationCommands();
    void CreateEditorCommands();
    void CreateProjectCommands();
    void CreateDebugCommands();
    void CreateToolCommands();
    void CreateViewCommands();
    void AssignShortcuts();
    void CreateViewToggle(unsigned id, const QString& text, unsigned barId, std::function<void()> after,
                          std::function<void(CmdUI&)> enable);
    QWidget* BarWidget(unsigned id) const;
    void CreateMenus();
    bool CreateToolBars();
    bool CreateStatusBar();
    bool CreateDockingBars();
    CWorkControlBar* CreateBar(const char* title, QSize size, unsigned id, Qt::DockWidgetArea area,
                               bool caption = true);
    CWorkTabCtrl* CreateTabCtrl(CWorkControlBar* bar, unsigned id);
    // The watch bar's container is a CWatchTabCtrl.
    CWorkTabCtrl* NewTabCtrl(CWorkControlBar* bar, unsigned id);
    // The pages of the debug bars (memory, SFR, watch, stack, EEPROM), built
    // once, the first time a bar shows or a page is asked for; false when a
    // page could not be created.
    bool BuildDebugBarPages();
    // For the accessors: the pages exist from the first question on.
    void BuildDebugPagesOnDemand() const { const_cast<CMainFrame*>(this)->BuildDebugBarPages(); }
    // The watch, SFR and stack pages.
    bool CreateDebugListPages();
    // The hooks that serve them, there before the pages are.
    void InstallDebugListHooks();
    struct DebugLists;
    DebugLists& Lists();
    // What the debug windows of ide/debug see of the frame.
    DebugViewHost& ViewHost();
    void ToggleBar(QWidget* bar);
    bool IsBarVisible(unsigned barId) const;
    bool ProjectHasFiles() const { return project_->isOpen && project_->fileCount() > 0; }
    void UpdateDocumentTitles();
    void PlaceDocumentWindow(QMdiSubWindow* child, QMdiSubWindow* previous);
    // Windows cut to a smaller area take the room the area has grown by.
    void GrowCutDocumentWindows();
    void RetitleDocument(QMdiSubWindow* child);
    void FillRecentFileMenu();
    void OnOpenProject();
    void OnFilePrintSetup();
    void OnEditFind();
    void OnEditRepeat();
    // Selects the next match of the last request; says so when there is none.
    bool SearchNext(CIDEView& view);
    void OnEditReplace();
    QPrinter& Printer();
    void OnSaveProjectAs();
    // Build: the four bars and the recent-document menu on or off (the
    // commands follow `building_` in UpdateCommandUI).
    void EnableBuildControls(bool on);
    // The end of every build, good or failed.
    void FinishBuild(int result);
    void OnFindInFiles();
    void SearchInFiles(const CFindInFilesDlg& dialog);
    void OnGotoLine();
    // Bookmarks across the source files and the frame's small tools.
    void OnToggleBookmark();
    void OnNextBookmark();
    void OnPrevBookmark();
    // Brings the bookmark's document to the front and puts the caret at the
    // start of its line.
    void GoToBookmark(const Bookmark& bookmark);
    // The editor of the path's document, opened or brought to the front; null
    // when there is none.
    CIDEView* ShowDocumentOf(const std::string& path);
    void OnClearAllBookmarks();
    void OnOutputClear();
    void OnOutputCopy();
    void OnGotoAddress();
    void OnFontBkColor();
    void OnProgramOtp();
    void OnOpenEeprom();
    void OnSaveEeprom();
    // An empty path asks for the file and the format; else binary to `path`.
    bool WriteEeprom(const std::vector<uint8_t>& image, const std::string& path);
    // Close Project and exit wait for a running find in files.
    bool RefuseWhileFinding();
    // The session's start and the download's: the link, the chip set-up and
    // the debug information, then `next` with whether the debug information
    // was read; nothing follows when the port did not open.
    void ConnectAndLoad(std::function<void(bool loaded)> next);
    void StartSession();
    // The session's view of the project: port, core, calls.
    SessionTarget TargetOfProject() const;
    // The project names a device; says why not.
    bool CanDebugProject();
    // After a download: the EEPROM bar hidden, the documents and pages of a
    // good one, and its line on the "Build" page.
    void ShowDownloadEnd(bool ok);
    void FinishDownloadUi();
    void InstallRunControl();
    void InstallDebugViews();
    EditorDocumentWindow* EditorOfFile(int fileIndex) const;
    void KillCursorTimer();

    CIDEApp& app_;
    Hooks hooks_;
    std::unique_ptr<CProject> project_;
    std::unique_ptr<CIceDebugger> debugger_;
    std::unique_ptr<DebugSession> session_;
    // The session's worker waits in one of its calls to this thread.
    bool workerWaiting_ = false;
    std::unique_ptr<DocumentFactory> documentFactory_;
    std::unique_ptr<QPrinter> printer_;
    FindRequest findRequest_;
    std::map<unsigned, QAction*> actions_;
    std::map<unsigned, Route> routes_;
    std::map<unsigned, CWorkControlBar*> bars_;
    std::map<unsigned, QToolBar*> toolBars_;
    std::map<unsigned, CWorkTabCtrl*> tabs_;
    QMdiArea* mdi_ = nullptr;
    CFileTabCtrl* fileTab_ = nullptr;
    CIDEOutputWnd* buildOutput_ = nullptr;
    CIDEOutputWnd* findOutput_ = nullptr;
    QPointer<CIDEMemory> memoryPages_[3];
    CProjectTree* projectTree_ = nullptr;
    CSourceTree* sourceTree_ = nullptr;
    QPointer<QMdiSubWindow> disasmWnd_;
    QProgressBar* progress_ = nullptr;
    QLabel* checksumText_ = nullptr;
    std::vector<QLabel*> panes_;
    QMenu* recentFileMenu_ = nullptr;

    std::atomic<uint8_t> runState_{kRunEdit};
    DebugFlags flags_;
    std::chrono::milliseconds runToCursorInterval_{2000};
    QPointer<QTimer> cursorTimer_;
    bool building_ = false;
    bool loadingFrame_ = true;
    bool debugPagesBuilt_ = false;
    AfterBuild afterBuild_ = AfterBuild::Nothing;
    QTimer* progressHide_ = nullptr;
    std::atomic<uint8_t> eepromLoaded_{0};
    FilesTreeItem filesTreeSelection_ = FilesTreeItem::None;
    bool documentsMaximised_ = false;   // the last active document window was maximised
    BookmarkList bookmarks_;
    std::vector<uint8_t> m_pEepromImage;
    bool findRunning_ = false;
    int m_nLastBuildResult = 0;
    int m_nPort = 0;
    std::vector<uint32_t> m_ports;
    PortListers portListers_;
    std::unique_ptr<DeviceWatcher> deviceWatcher_;
    uint32_t m_bkColor = 13430215;
    uint16_t m_wCodeCrc = 0;
    RuntimeRoutines m_runtimeRoutines;
    // The reader of the assembler tools' debug information, kept for the frame's life.
    CDebuggerFormat cofReader_;
    std::shared_ptr<DebugLists> lists_;   // shared: its type is complete in one file only
};

// "YYYY-MM-DD hh:mm:ss" of now, as the "Build" page's lines begin.
std::string OutputTimeText();

// The option plug-in, in the install folder.
inline constexpr const char* kOptionPluginFile = "libOmbrel.so";

// The ports DetectPorts lists, in the order found: COM n for each serial
// bridge that has a COM number, then the USB emulator once when any is there.
std::vector<uint32_t> CollectEmulatorPorts(const std::vector<SerialPortInfo>& serialPorts, size_t emulators);

}  // namespace quenlor::ide

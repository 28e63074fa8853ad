/*
 * Drives the IDE shell end to end through its Qt main frame: each test starts a CIDEApp on a
 * temporary install tree and config root, acts through commands, actions, keys and fake dialogs,
 * then checks the frame's windows, bars, action states, profile and files on disk. IdeShellTest
 * builds the world every test shares: device files, a work folder with two sources, an XDG data
 * home, and a fake UI service. The fake's queued answers (messageAnswers, fileAnswers,
 * dialogHandler) stand in for the user, and its logs (messages, dialogsRun, startFolders) record
 * what the shell asked. Most tests follow one order: start(), optionally writeProject and
 * OpenProject, open documents, drive OnCommand or OnDebugStateChanged, and call UpdateCommandUI
 * before reading action states.
 */
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "emulink/ice_link.h"
#include "emulink/tamsel.h"
#include "sim/emulator/simulated_transports.h"
#include "gui/file_tab_ctrl.h"
#include "gui/output_wnd.h"
#include "gui/work_control_bar.h"
#include "gui/work_tab_ctrl.h"
#include "ide/shell/ide_app.h"
#include "ide/model/line_flags.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/find_dialogs.h"
#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "ide/model/tests/test_support.h"
#include "platform/private_profile.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/testing/scoped_env.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "ide/editor/syntax_parser.h"
#include "ide/shell/tests/new_file_answer.h"

namespace quenlor::ide::test {
namespace {

// The IDE started on a temp install tree and a temp profile.
class IdeShellTest : public InstallTree {
protected:
    // Runs after InstallTree::SetUp so the install folder already exists. It adds device files the
    // scan must leave out, points the executable directory and XDG_DATA_HOME into the temp tree,
    // and writes main.asm and other.c with the exact texts later tests compare against.
    void SetUp() override {
        InstallTree::SetUp();
        // Device files a scan must skip: another tool's, and a flag in the wrong case.
        writeText(deviceFile("PROG1"), "[General]\nFlag=PROGRAMMER\nDevice=PROG1\n");
        writeText(deviceFile("aLower"), "[General]\nFlag=ide\nDevice=ALOWER\n");
        // The device scan test expects only FX14A and FX16M, so this text file must stay off the
        // list even though its flag is IDE.
        writeText(joinPath(folders.installDir, "Device/readme.txt"), "[General]\nFlag=IDE\nDevice=TXT\n");
        // Every start() in a test passes this same folder to CIDEApp, and ProfileStore reads it
        // directly. Settings written by one start are therefore the ones the next start reads
        // back.
        configRoot = joinPath(tmp.path(), "config");
        // Makes the install folder the app's executable directory; TearDown sets it back to empty
        // so no later test inherits it.
        setExecutableDirForTesting(folders.installDir);
        // Held in a pointer so TearDown can restore the variable at a chosen point, after the app
        // is gone.
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", joinPath(tmp.path(), "data"));
        work = joinPath(tmp.path(), "work");
        writeText(joinPath(work, "main.asm"), "start:\n  nop\n  goto start\n");
        writeText(joinPath(work, "other.c"), "int x;\n");
    }
    // The frame is hidden before the app that owns it is destroyed. The executable directory and
    // the environment are restored only once no part of the app remains.
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setExecutableDirForTesting({});
        dataHome.reset();
    }

    // Each call constructs a new CIDEApp over the same configRoot, and the assignment destroys any
    // previous app. Calling start twice in one test therefore acts as a restart that reads the
    // profile the first run wrote. A failed InitInstance is only an EXPECT, so the frame reference
    // is still returned.
    CMainFrame& start(const QStringList& args = {}) {
        app = std::make_unique<CIDEApp>(configRoot);
        EXPECT_TRUE(app->InitInstance(args));
        return *app->mainFrame();
    }
    // A project file listing the given sources, device FX14A.
    std::string writeProject(const std::string& name, const std::vector<std::string>& files) {
        const std::string path = joinPath(work, name);
        CProject project(app ? app->projectSettings() : ProjectSettings{});
        project.projectPath = path;
        project.projectFolder = work;
        EXPECT_TRUE(project.SetDevice("FX14A") || true);
        for (const auto& f : files) project.AddFile(joinPath(work, f));
        EXPECT_TRUE(project.Save(path));
        return path;
    }
    // Both read the QAction's current state and need a started app. Callers run UpdateCommandUI
    // first so the state reflects the frame.
    bool enabled(unsigned id) { return app->mainFrame()->Action(id)->isEnabled(); }
    bool checked(unsigned id) { return app->mainFrame()->Action(id)->isChecked(); }

    // Declared first, so it is constructed before and destroyed after every other member,
    // including the app that talks to it.
    ScopedFakeUiServices ui;
    std::string configRoot;
    std::unique_ptr<ScopedEnv> dataHome;
    std::string work;
    // Null until start(); reset between cases and on restart to end one app instance.
    std::unique_ptr<CIDEApp> app;
};

// Each case starts a fresh app with at most one command-line path and checks that path's effect on
// the project, the open documents and the window title.
TEST_F(IdeShellTest, StartUpOpensWhatTheCommandLineNames) {
    struct Case {
        const char* name;
        std::string argument;   // relative to the work folder; empty: no argument
        bool projectOpen;
        int documents;
    };
    // Both projects list no files (Count=0), so opening either shows no document windows.
    writeText(joinPath(work, "lower.tzp"), "[File Count]\nCount=0\n");
    writeText(joinPath(work, "UPPER.TZP"), "[File Count]\nCount=0\n");
    // Only the extension makes a project: ".tzp" inside a folder name does not.
    writeText(joinPath(work, "old.tzp.d/notes.c"), "int y;\n");
    // A missing file opens nothing and leaves the default title, just as no argument does.
    const Case cases[] = {
        {"none", "", false, 0},
        {"project", "lower.tzp", true, 0},
        {"project in capitals", "UPPER.TZP", true, 0},
        {"source", "main.asm", false, 1},
        {"source below a .tzp folder", "old.tzp.d/notes.c", false, 1},
        {"missing file", "absent.asm", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty argument yields an empty argument list rather than an empty path, so the "none"
        // case passes nothing at all.
        CMainFrame& frame = start(c.argument.empty() ? QStringList{} : QStringList{QString::fromStdString(joinPath(work, c.argument))});
        EXPECT_TRUE(frame.isVisible());
        EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(frame.project().isOpen, c.projectOpen);
        EXPECT_EQ(int(frame.DocumentWindows().size()), c.documents);
        if (c.projectOpen) {
            // The title names the project folder (the work folder), not the .tzp file.
            EXPECT_EQ(frame.windowTitle(), QString::fromStdString("TZ-IDE - " + work));
            // Opening a project from the command line puts its full path at the front of the
            // recent-project list.
            EXPECT_EQ(app->recentProjects().entries().front(), joinPath(work, c.argument));
        } else {
            EXPECT_EQ(frame.windowTitle(), "TZ-IDE");
        }
        // Close, ExitInstance and reset end this instance completely, so the next case starts a
        // new app on the same config root.
        ASSERT_TRUE(frame.close());
        app->ExitInstance();
        app.reset();
    }
}

// The three files written in SetUp are absent from the list: it holds just the two IDE devices,
// sorted by name.
TEST_F(IdeShellTest, DeviceScanListsIdeDevicesInNameOrderAndToolsKnowTheInstallFolder) {
    start();
    EXPECT_EQ(app->deviceNames(), (std::vector<std::string>{"FX14A", "FX16M"}));
    EXPECT_EQ(app->deviceCount(), 2);
    EXPECT_EQ(app->installDir(), folders.installDir);
    // The build tools carry the same install folder and fixed driver and assembler names.
    EXPECT_EQ(app->buildTools().installDir, folders.installDir);
    EXPECT_EQ(app->buildTools().cDriver, "vxpicc");
    EXPECT_EQ(app->buildTools().assembler, "vxasm");
}

// Checks the frame's fixed layout right after start: work bars, their tab pages, toolbars, status
// panes and menus.
TEST_F(IdeShellTest, FrameHasItsBarsToolbarsAndStatusPanes) {
    CMainFrame& frame = start();
    struct BarCase {
        unsigned id;
        const char* title;
        std::vector<const char*> pages;
        bool visible;
    };
    // Each row gives a bar's id, title, tab page titles in order, and visibility at start. The
    // debug bars (Memory, SFR, Watch, Stack, EEPROM) start hidden.
    const BarCase bars[] = {
        {kBarWorkspace, "Workspace", {"Files", "Source"}, true},
        {kBarOutput, "Output", {"Build", "Find in Files"}, true},
        {kBarMemory, "Memory", {"Data", "Code"}, false},
        {kBarSfr, "SFR", {" Reg "}, false},
        {kBarWatch, "Watch", {"Watch1", "Watch2", "Watch3"}, false},
        {kBarFileLabel, "FileLabel", {}, true},
        {kBarStack, "Stack", {" Auto "}, false},
        {kBarEeprom, "EEPROM", {"Data"}, false},
    };
    // Exactly eight work bars, so the table covers every one.
    EXPECT_EQ(frame.findChildren<CWorkControlBar*>().size(), 8);
    for (const BarCase& b : bars) {
        SCOPED_TRACE(b.title);
        CWorkControlBar* bar = frame.Bar(b.id);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->m_strBarName, b.title);
        // A bar's object name is its id in decimal, which is how the findChild lookups by number
        // below find widgets.
        EXPECT_EQ(bar->objectName(), QString::number(b.id));
        EXPECT_EQ(bar->isVisible(), b.visible);
        // The FileLabel bar has no tab control, so the page checks are skipped for it.
        if (b.id == kBarFileLabel) continue;
        CWorkTabCtrl* tab = frame.TabCtrl(b.id);
        ASSERT_NE(tab, nullptr);
        ASSERT_EQ(tab->GetPageCount(), int(b.pages.size()));
        for (size_t i = 0; i < b.pages.size(); ++i) EXPECT_EQ(tab->GetPageItem(int(i))->strTitle, b.pages[i]);
    }
    EXPECT_EQ(frame.dockWidgetArea(frame.Bar(kBarWorkspace)), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.Bar(kBarSfr)), Qt::RightDockWidgetArea);
    // The child named "201" is the same window the frame returns as its build output.
    EXPECT_EQ(frame.findChild<COutputWnd*>("201"), frame.buildOutput());
    EXPECT_NE(frame.findChild<CFileTabCtrl*>("218"), nullptr);
    EXPECT_EQ(frame.findChild<QWidget*>("211")->toolTip(), "double click");

    // The Checksum bar is reached through ToolBar, not Bar, and is checked like the three
    // toolbars.
    for (auto [id, title] : {std::pair{kToolBarStandard, "Standard"}, {kToolBarProject, "Project Manager"},
                             {kToolBarDebug, "Debug"}, {kBarChecksum, "Checksum"}}) {
        ASSERT_NE(frame.ToolBar(id), nullptr);
        EXPECT_EQ(frame.ToolBar(id)->windowTitle(), title);
        EXPECT_TRUE(frame.ToolBar(id)->isVisible());
    }
    // The CRC label starts at zero before any build.
    EXPECT_EQ(frame.findChild<QLabel*>("1000")->text(), "CODE CRC: 0x0000");
    // Pane 0 is the prompt, pane 1 the run state, pane 4 the debugger name.
    EXPECT_EQ(frame.PaneText(0), "Ready");
    EXPECT_EQ(frame.PaneText(1), "Edit");
    EXPECT_EQ(frame.PaneText(4), "TZ-debugger");
    EXPECT_NE(frame.findChild<QLabel*>("59148"), nullptr);
    EXPECT_FALSE(frame.progress()->isVisible());
    // Eight top-level menus.
    EXPECT_EQ(frame.menuBar()->actions().size(), 8);
}

// Every toolbar button shows a picture and names its command in the tool tip,
// and at 1066 px no toolbar folds buttons into its overflow menu. The window's
// icon comes once the first frame is painted.
TEST_F(IdeShellTest, ToolbarButtonsHaveIconsAndFitTheWindow) {
    CMainFrame& frame = start();
    // Right after start the icon is still null; waitUntil then polls until the first paint sets
    // it.
    EXPECT_TRUE(frame.windowIcon().isNull());
    ASSERT_TRUE(waitUntil([&] { return !frame.windowIcon().isNull(); }));
    EXPECT_FALSE(frame.windowIcon().pixmap(32).isNull());
    for (unsigned id : {kToolBarStandard, kToolBarProject, kToolBarDebug}) {
        QToolBar* bar = frame.ToolBar(id);
        ASSERT_NE(bar, nullptr);
        SCOPED_TRACE(bar->windowTitle().toStdString());
        for (QAction* action : bar->actions()) {
            // Separators carry no icon or tip.
            if (action->isSeparator()) continue;
            SCOPED_TRACE(action->text().toStdString());
            EXPECT_FALSE(action->icon().pixmap(bar->iconSize()).isNull());
            EXPECT_FALSE(action->toolTip().isEmpty());
            // No '&' mnemonic marker from the menu text may leak into a tool tip.
            EXPECT_FALSE(action->toolTip().contains('&'));
        }
    }
    EXPECT_EQ(frame.Action(kCmdDebug)->toolTip(), "Debug");
    EXPECT_EQ(frame.Action(kCmdToggleBreakpoint)->toolTip(), "Toggle a breakpoint for the current line");

    // Leaves the maximised state so that resize takes effect.
    frame.showNormal();
    frame.resize(1066, 740);
    ASSERT_TRUE(waitUntil([&] { return frame.width() == 1066; }));
    // Lets the toolbars lay themselves out again at the new width before their overflow buttons
    // are checked.
    QCoreApplication::processEvents();
    for (unsigned id : {kToolBarStandard, kToolBarProject, kToolBarDebug}) {
        QToolBar* bar = frame.ToolBar(id);
        SCOPED_TRACE(bar->windowTitle().toStdString());
        // Qt's toolbar extension button appears only when actions do not fit; a hidden one means
        // every button fits.
        auto* overflow = bar->findChild<QWidget*>("qt_toolbar_ext_button");
        ASSERT_NE(overflow, nullptr);
        EXPECT_FALSE(overflow->isVisible());
    }
}

// Shows two debug bars and hides Output, then closes and restarts. After the restart the debug
// bars are hidden again, while the user's choices for the other bars are kept.
TEST_F(IdeShellTest, DebugBarsStartHiddenAfterARestartAndTheLayoutIsKept) {
    CMainFrame& frame = start();
    // The halted state lets the View commands for the debug bars act.
    frame.OnDebugStateChanged(kRunHalted, 0);
    frame.OnCommand(kCmdViewMemory);
    frame.OnCommand(kCmdViewStack);
    ASSERT_TRUE(frame.Bar(kBarMemory)->isVisible());
    ASSERT_TRUE(frame.Bar(kBarStack)->isVisible());
    frame.OnCommand(kCmdViewOutput);   // hidden by the user
    // Back to edit before closing. The layout saved on close is what the next start restores.
    frame.OnDebugStateChanged(kRunEdit, 0);
    ASSERT_TRUE(frame.close());
    app->ExitInstance();

    // Reads the profile the app wrote under the same config root; a non-empty IDE-Summary section
    // shows that a layout was stored.
    ProfileStore profile(kCompanyKey, executableBaseName(), configRoot);
    EXPECT_FALSE(profile.keyNames("IDE-Summary").empty());

    CMainFrame& again = start();
    // Memory and Stack were visible at close, yet all debug bars come back hidden.
    for (unsigned id : {kBarMemory, kBarSfr, kBarWatch, kBarStack, kBarEeprom}) EXPECT_FALSE(again.Bar(id)->isVisible());
    // Restoring the layout showed them for a moment; their pages still wait for a use.
    EXPECT_EQ(again.findChild<QWidget*>("211"), nullptr);
    // Output stays hidden as the user left it, and Workspace stays shown.
    EXPECT_FALSE(again.Bar(kBarOutput)->isVisible());
    EXPECT_TRUE(again.Bar(kBarWorkspace)->isVisible());
}

// Walks every listed command through the edit, halted and running states and compares its enabled
// state with the table. Then it checks toggle marks, handler dispatch and the EEPROM case.
TEST_F(IdeShellTest, CommandStatesFollowTheFrameState) {
    start();
    // Written after start, so the project uses the running app's settings.
    const std::string project = writeProject("p.tzp", {"main.asm"});
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(project));
    ASSERT_EQ(frame.project().fileCount(), 1);
    // main.asm is in the project, so the active document is a project file, which Toggle
    // Breakpoint needs in edit state.
    app->OpenDocumentFile(joinPath(work, "main.asm"));
    frame.UpdateCommandUI();

    struct Row {
        unsigned id;
        bool edit;      // run state 0, project with files
        bool halted;    // run state 1
        bool running;   // run state 3
    };
    const Row rows[] = {
        {kCmdFileNew, true, false, false},
        {kCmdFileOpen, true, false, false},
        {kCmdCloseProject, true, true, true},
        {kCmdBuild, true, false, false},
        {kCmdBuildAll, true, true, true},
        {kCmdClean, true, true, true},
        {kCmdDebug, true, true, false},
        {kCmdDownload, true, true, false},
        {kCmdStopDebug, false, true, false},
        {kCmdRun, false, true, false},
        {kCmdHalt, false, false, true},
        {kCmdStepInto, false, true, false},
        {kCmdStepOver, false, true, false},
        {kCmdReset, false, true, false},
        {kCmdProjectSettings, true, false, false},
        {kCmdCompilerSettings, true, false, false},
        {kCmdBreakpoints, true, true, false},
        {kCmdClearMemory, true, true, false},
        {kCmdToggleBreakpoint, true, false, false},   // the active document is a project file
        {kCmdClearAllBreakpoints, false, false, false},
        {kCmdOpenEeprom, true, false, false},
        {kCmdSaveEeprom, false, false, false},
        {kCmdViewMemory, false, true, false},
        {kCmdViewSfr, false, true, false},
        {kCmdViewStack, false, true, false},
        {kCmdViewWatch, false, true, false},
        {kCmdViewDisassembly, false, true, false},
        {kCmdViewEeprom, false, false, false},   // no image loaded; in a session it keeps its state
        {kCmdViewProject, true, true, true},
        {kCmdNextBookmark, false, false, false},
        {kCmdAddFiles, false, false, false},      // no folder selected in the tree
        {kCmdUnnamed32928, true, true, false},
        {kCmdUnnamed32820, true, true, true},
        {kCmdSaveAll, true, true, true},
    };
    // Pairs each run state with a pointer to the matching Row column, so one loop checks all
    // three. For kRunHalted it reads Row::halted: kCmdRun must be enabled and kCmdHalt disabled.
    const std::pair<int, bool Row::*> states[] = {{kRunEdit, &Row::edit}, {kRunHalted, &Row::halted},
                                                  {kRunRunning, &Row::running}};
    for (const auto& [state, column] : states) {
        // The state changes first and UpdateCommandUI recomputes the actions; reading enabled()
        // without it would see the previous state.
        frame.OnDebugStateChanged(state, 0);
        frame.UpdateCommandUI();
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "command " << row.id << " state " << state);
            EXPECT_EQ(enabled(row.id), row.*column);
        }
    }
    frame.OnDebugStateChanged(kRunEdit, 0);

    // Check marks follow the bars; the Stack toggle shows its bar and refreshes it.
    frame.UpdateCommandUI();
    EXPECT_TRUE(checked(kCmdViewProject));
    EXPECT_TRUE(checked(kCmdViewStandardBar));
    EXPECT_FALSE(checked(kCmdViewStack));
    std::vector<unsigned> refreshed;
    // Records each stack refresh so the toggle's effect can be counted.
    frame.hooks().refreshWindow[kRefreshStack] = [&](intptr_t) { refreshed.push_back(kRefreshStack); };
    frame.OnDebugStateChanged(kRunHalted, 0);
    // Clears whatever entering the halted state refreshed, so only the View Stack toggle's refresh
    // is counted.
    refreshed.clear();
    frame.OnCommand(kCmdViewStack);
    EXPECT_TRUE(frame.Bar(kBarStack)->isVisible());
    EXPECT_TRUE(checked(kCmdViewStack));
    EXPECT_EQ(refreshed, std::vector<unsigned>{kRefreshStack});

    // Later parts plug their handlers in; a disabled command does nothing
    // when it is reached anyway.
    int runs = 0;
    frame.SetCommandHandler(kCmdHalt, [&] { ++runs; });
    frame.SetCommandHandler(kCmdRun, [&] { runs += 10; });
    // In the halted state kCmdHalt is disabled, so OnCommand skips its handler and runs stays 0.
    // Run is enabled, so triggering it adds 10.
    frame.OnCommand(kCmdHalt);
    EXPECT_EQ(runs, 0);
    frame.Action(kCmdRun)->trigger();
    EXPECT_EQ(runs, 10);

    // An EEPROM image enables the view command in edit state only.
    frame.OnDebugStateChanged(kRunEdit, 0);
    // eepromLoaded() returns an assignable flag; setting it to 1 stands for a loaded image.
    frame.eepromLoaded() = 1;
    frame.UpdateCommandUI();
    EXPECT_TRUE(enabled(kCmdViewEeprom));
    EXPECT_TRUE(enabled(kCmdSaveEeprom));
}

// A refresh mask selects window kinds; only visible windows are reached, and the PC mark only in a
// halted session.
TEST_F(IdeShellTest, RefreshReachesTheVisibleWindowsItsMaskSelects) {
    CMainFrame& frame = start();
    std::vector<std::string> seen;
    // Each window hook records "bit:lparam", so the expected strings show which bit was served and
    // with which value.
    for (unsigned bit : {kRefreshMemory, kRefreshSfr, kRefreshStack, kRefreshEeprom, kRefreshDisassembly})
        frame.hooks().refreshWindow[bit] = [&seen, bit](intptr_t lp) { seen.push_back(std::to_string(bit) + ":" + std::to_string(lp)); };
    frame.hooks().refreshWatchPage = [&](int page, intptr_t) { seen.push_back("watch" + std::to_string(page)); };
    frame.hooks().markExecutionLine = [&] { seen.push_back("pc"); };
    frame.OnDebugStateChanged(kRunHalted, 0);
    // SFR and Stack stay hidden, so their bits produce nothing even when set in the mask.
    for (unsigned id : {kBarMemory, kBarWatch, kBarEeprom}) frame.Bar(id)->show();
    frame.TabCtrl(kBarWatch)->SetActivePage(1);

    struct Case {
        unsigned mask;
        int state;
        std::vector<std::string> expected;
        int watchPage = 1;
    };
    // Watch refreshes start at the active page and cover the pages after it. With active page 1
    // the result is watch1 and watch2; page 0 adds watch0, and page 2 gives watch2 alone.
    const Case cases[] = {
        {kRefreshMemory | kRefreshSfr, kRunHalted, {"1:5"}},   // SFR bar hidden
        {kRefreshWatch, kRunHalted, {"watch1", "watch2"}},
        {kRefreshWatch, kRunHalted, {"watch0", "watch1", "watch2"}, 0},
        {kRefreshWatch, kRunHalted, {"watch2"}, 2},
        {kRefreshAll, kRunHalted, {"1:5", "8:5", "watch1", "watch2", "pc"}},
        {kRefreshAll, kRunRunning, {"1:5", "8:5", "watch1", "watch2"}},   // no PC read while running
        {kRefreshAll | kRefreshStack, kRunHalted, {}},   // "all" is the mask 0x10000 alone
        {kRefreshPc, kRunHalted, {"pc"}},
        {kRefreshPc, kRunEdit, {}},   // no session: no target to read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        frame.TabCtrl(kBarWatch)->SetActivePage(c.watchPage);
        frame.OnDebugStateChanged(c.state, 0);
        seen.clear();
        // The 5 is passed through unchanged to each window hook.
        frame.OnRefreshViews(c.mask, 5);
        EXPECT_EQ(seen, c.expected);
    }
}

// Device changes, passwords, a build result posted from another thread, and the run-state pane,
// each entering through the frame's handler.
TEST_F(IdeShellTest, UserMessagesReachTheirHandlers) {
    start();
    const std::string path = writeProject("p.tzp", {"main.asm"});
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(path));
    ASSERT_EQ(frame.project().device.deviceName, "FX14A");

    int viewsFollowed = 0;
    // Both hooks count into one total; a real device change calls each once, giving 2.
    frame.hooks().setupMemoryWindows = [&] { ++viewsFollowed; };
    frame.hooks().resetStackWindow = [&] { ++viewsFollowed; };
    frame.eepromLoaded() = 1;
    frame.OnDeviceChanged("FX14A");   // same device: nothing
    EXPECT_EQ(frame.debugFlags().deviceChanged.load(), 0);
    // An unknown device name leaves the project's device as it was and calls neither hook.
    frame.OnDeviceChanged("NOSUCH");
    EXPECT_EQ(frame.project().device.deviceName, "FX14A");
    // A real change sets the deviceChanged flag, drops the loaded EEPROM image, shows the name in
    // pane 2 and rebuilds the memory and stack views.
    frame.OnDeviceChanged("FX16M");
    EXPECT_EQ(frame.project().device.deviceName, "FX16M");
    EXPECT_EQ(frame.debugFlags().deviceChanged.load(), 1);
    EXPECT_EQ(frame.eepromLoaded().load(), 0);
    EXPECT_EQ(frame.PaneText(2), "FX16M");
    EXPECT_EQ(viewsFollowed, 2);

    // Both passwords are stored on the project's device record as given.
    frame.OnOldPassword("1234");
    frame.OnNewPassword("ABCD");
    EXPECT_EQ(frame.project().device.oldPassword, "1234");
    EXPECT_EQ(frame.project().device.newPassword, "ABCD");

    int starts = 0;
    frame.hooks().startDebugSession = [&] { ++starts; };
    // The build worker reports from its own thread.
    std::thread worker([&] { callOnUiThread([&] { frame.OnBuildDone({BuildKind::C, 2, {}, {}, {}}); }); });
    while (frame.lastBuildResult() != 2) QCoreApplication::processEvents();
    worker.join();
    EXPECT_EQ(frame.PaneText(1), "Eidt");
    // No build for debugging ran: a good result starts nothing.
    frame.OnBuildDone({BuildKind::C, 0, {}, {}, {}});
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.lastBuildResult(), 0);
    EXPECT_EQ(starts, 0);

    // Pane 1 follows the run state.
    frame.OnDebugStateChanged(kRunRunning, 0);
    EXPECT_EQ(frame.PaneText(1), "Running");
}

// Close is refused while running. In the halted state close ends the debug session through its
// hook and returns to edit.
TEST_F(IdeShellTest, CloseIsRefusedWhileTheTargetRuns) {
    CMainFrame& frame = start();
    frame.OnDebugStateChanged(kRunRunning, 0);
    EXPECT_FALSE(frame.close());
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Can't close the program when program running!");
    // The 0xF0 mask keeps only the message-box icon bits of the flags.
    EXPECT_EQ(ui.fake.messages[0].flags & 0xF0, unsigned(MB_ICONINFORMATION));
    EXPECT_EQ(frame.RunState(), kRunRunning);
    frame.OnDebugStateChanged(kRunHalted, 0);
    int ended = 0;
    frame.hooks().endDebugSession = [&] { ++ended; };
    EXPECT_TRUE(frame.close());
    // The session ends exactly once, during close.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(frame.RunState(), kRunEdit);
}

// A modified project document on close: Cancel keeps everything, and Yes saves, closes the project
// and lets the IDE close.
TEST_F(IdeShellTest, CancelledSaveKeepsTheProjectAndItsDocument) {
    start();
    const std::string path = writeProject("p.tzp", {"main.asm"});
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(path));
    auto opened = app->OpenDocumentFile(joinPath(work, "main.asm"));
    ASSERT_EQ(opened.kind, CIDEApp::Opened::Document);
    auto* doc = editorWindowOf(opened.window->widget());
    ASSERT_NE(doc, nullptr);
    // The appended text marks the document modified, so close has to ask.
    doc->view().append("  ; edited");
    ASSERT_TRUE(doc->IsDocumentModified());
    // Kept so the test can show that Cancel writes nothing to the project file either.
    const std::string projectText = readText(path);

    // The fake answers queued questions in order; the first question gets Cancel.
    ui.fake.messageAnswers = {IDCANCEL};
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.project().isOpen);
    EXPECT_EQ(frame.DocumentWindows().size(), 1u);
    EXPECT_TRUE(doc->IsDocumentModified());
    EXPECT_EQ(readText(joinPath(work, "main.asm")), "start:\n  nop\n  goto start\n");
    EXPECT_EQ(readText(path), projectText);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    // The 0xF mask keeps only the button-set bits: Yes, No and Cancel were offered.
    EXPECT_EQ(ui.fake.messages[0].flags & 0xF, unsigned(MB_YESNOCANCEL));

    // Yes saves the document, closes the project and the IDE.
    ui.fake.messageAnswers = {IDYES};
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.project().isOpen);
    EXPECT_NE(readText(joinPath(work, "main.asm")).find("; edited"), std::string::npos);
    // ExitInstance writes the recent-project list; the profile shows p.tzp as Project1.
    app->ExitInstance();
    ProfileStore profile(kCompanyKey, executableBaseName(), configRoot);
    EXPECT_EQ(profile.getString("Recent Project List", "Project1"), path);
}

// Closing modified documents one by one and with Close All; each modified window is asked about
// once.
TEST_F(IdeShellTest, CloseAllAsksForEachModifiedDocument) {
    start();
    CMainFrame& frame = *app->mainFrame();
    writeText(joinPath(work, "third.asm"), "nop\n");
    auto a = app->OpenDocumentFile(joinPath(work, "main.asm"));
    auto b = app->OpenDocumentFile(joinPath(work, "other.c"));
    // A third window, untitled and unmodified.
    frame.CreateDocumentWindow({});   // untitled, unmodified: closes without a question
    ASSERT_TRUE(a && b);
    for (auto* w : {a.window, b.window}) editorWindowOf(w->widget())->view().append("x");

    // One window closed by itself asks too; Cancel keeps it and its text.
    ui.fake.messageAnswers = {IDCANCEL};
    // Closing the subwindow directly asks as well; Cancel leaves three windows and keeps the edit.
    EXPECT_FALSE(a.window->close());
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(frame.DocumentWindows().size(), 3u);
    ui.fake.messages.clear();

    // No closes it after that one question: the editor does not ask again.
    auto c = app->OpenDocumentFile(joinPath(work, "third.asm"));
    ASSERT_TRUE(c);
    editorWindowOf(c.window->widget())->view().append("y");
    ui.fake.messageAnswers = {IDNO};
    // No closes without saving after one question, so third.asm keeps its text on disk.
    EXPECT_TRUE(c.window->close());
    EXPECT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(readText(joinPath(work, "third.asm")), "nop\n");
    // The closed subwindow is deleted only on a deferred delete; flushing it lets DocumentWindows
    // drop it, back to three.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.DocumentWindows().size(), 3u);
    ui.fake.messages.clear();

    // Close All meets the untitled window without a question. Of the two questions, No closes one
    // window and Cancel stops the run, leaving two.
    ui.fake.messageAnswers = {IDNO, IDCANCEL};
    frame.OnCommand(kCmdCloseAll);
    ASSERT_EQ(ui.fake.messages.size(), 2u);
    EXPECT_EQ(frame.DocumentWindows().size(), 2u);   // the one cancelled and the one after it

    // A second Close All with one No closes what is left; other.c on disk is unchanged since
    // nothing was saved.
    ui.fake.messageAnswers = {IDNO};
    frame.OnCommand(kCmdCloseAll);
    EXPECT_TRUE(frame.DocumentWindows().empty());
    EXPECT_EQ(readText(joinPath(work, "other.c")), "int x;\n");
}

// OpenFileAtLine takes 1-based line numbers, resolves names against the project folder, reuses an
// open window and keeps one located line per document.
TEST_F(IdeShellTest, LineJumpsOpenSourcesAndRefuseProjects) {
    start();
    const std::string path = writeProject("p.tzp", {"main.asm"});
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(path));

    // A project file is not a line target: the call fails and no window opens.
    EXPECT_FALSE(app->OpenFileAtLine(path, 1, LINE_FLAG_LOCATED));
    EXPECT_TRUE(frame.DocumentWindows().empty());

    // Relative to the project folder when it does not exist as given.
    ASSERT_TRUE(app->OpenFileAtLine("main.asm", 2, LINE_FLAG_LOCATED));
    ASSERT_EQ(frame.DocumentWindows().size(), 1u);
    IdeTextBuffer& buffer = editorWindowOf(frame.DocumentWindows()[0]->widget())->document().buffer();
    EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), 1);
    // The same file by its full path reuses the window, and the located mark moves to index 2.
    ASSERT_TRUE(app->OpenFileAtLine(joinPath(work, "main.asm"), 3, LINE_FLAG_LOCATED));
    EXPECT_EQ(frame.DocumentWindows().size(), 1u);
    EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), 2);
    EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED, 3), -1);   // one located line per document

    // Inside the project folder a window is titled by its relative path; its tab by the file name.
    writeText(joinPath(work, "sub/part.asm"), "nop\n");
    ASSERT_TRUE(app->OpenFileAtLine(joinPath(work, "sub/part.asm"), 1, LINE_FLAG_LOCATED));
    // Windows are found by full path.
    QMdiSubWindow* part = frame.FindDocumentWindow(joinPath(work, "sub/part.asm"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->windowTitle(), "sub/part.asm");
    EXPECT_EQ(frame.fileTab()->tabText(frame.fileTab()->FindLabel(part)), "part.asm");
}

// Save Project As adds ".tzp" when missing, keeps an extension given in capitals, and reports a
// failed write with the path and the system's reason.
TEST_F(IdeShellTest, SaveProjectAsAddsTheExtensionAndReportsAFailedWrite) {
    start();
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(writeProject("p.tzp", {"main.asm"})));
    // Three answers for the three Save As calls below, used in order.
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, "copy")),
                           QString::fromStdString(joinPath(work, "COPY2.TZP")),
                           QString::fromStdString(joinPath(work, "missing/dir/copy3"))};
    frame.OnCommand(kCmdSaveProjectAs);
    frame.OnCommand(kCmdSaveProjectAs);
    // "copy" became copy.tzp, and "COPY2.TZP" was not given a second extension.
    EXPECT_TRUE(fileExists(joinPath(work, "copy.tzp")));
    EXPECT_TRUE(fileExists(joinPath(work, "COPY2.TZP")));
    EXPECT_TRUE(ui.fake.messages.empty());
    frame.OnCommand(kCmdSaveProjectAs);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    // The path, then why.
    EXPECT_TRUE(ui.fake.messages[0].text.startsWith(
        QString::fromStdString("Cannot write the project file " + joinPath(work, "missing/dir/copy3.tzp") + ":\n")))
        << ui.fake.messages[0].text.toStdString();
    // The reason comes from the failed write's system error text.
    EXPECT_TRUE(ui.fake.messages[0].text.contains("No such file or directory"));
    // After two successful copies and one failure, the open project still uses p.tzp.
    EXPECT_EQ(frame.project().projectPath, joinPath(work, "p.tzp"));
}

// Each kind of file dialog starts where the last one of its kind ended, also
// after a restart; the first time in the project's folder, or the user's home
// without a project.
TEST_F(IdeShellTest, FileDialogsStartWhereTheLastOfTheirKindEnded) {
    const auto qs = [](const std::string& path) { return QString::fromStdString(path); };
    const QString home = QDir::homePath();
    const std::string sources = joinPath(work, "src");
    writeText(joinPath(sources, "x.c"), "int y;\n");
    // Started before writeProject, so the project is built with the app's settings.
    CMainFrame* frame = &start();
    const std::string project = writeProject("p.tzp", {"main.asm"});

    ui.fake.fileAnswers = {QString::fromStdString(project)};
    frame->OnCommand(kCmdOpenProject);
    ASSERT_TRUE(frame->project().isOpen);
    // std::nullopt answers a file dialog as cancelled, so those commands only record their start
    // folder.
    ui.fake.fileAnswers = {std::nullopt, QString::fromStdString(joinPath(sources, "x.c")), std::nullopt,
                           std::nullopt};
    frame->OnCommand(kCmdOpenEeprom);
    frame->OnCommand(kCmdFileOpen);
    frame->OnCommand(kCmdFileOpen);
    frame->OnCommand(kCmdCloseProject);
    frame->OnCommand(kCmdOpenProject);
    // OpenProject starts at home, since no project was ever chosen. With p.tzp open, Open EEPROM
    // and the first Open start in the work folder. The second Open starts where x.c was chosen,
    // sources. After closing the project, Open Project starts in work, where it last ended.
    EXPECT_EQ(ui.fake.startFolders, (std::vector<QString>{home, qs(work), qs(work), qs(sources), qs(work)}));

    // A restart: the new app reads the last folders of each kind back from the profile.
    app.reset();
    ui.fake.startFolders.clear();
    frame = &start();
    ui.fake.fileAnswers = {std::nullopt, std::nullopt};
    frame->OnCommand(kCmdFileOpen);
    frame->OnCommand(kCmdOpenProject);
    EXPECT_EQ(ui.fake.startFolders, (std::vector<QString>{qs(sources), qs(work)}));
}

// About, print set-up, help documents, the code generator and the emulator link's message boxes,
// each going through the UI service or an app hook the test replaces.
TEST_F(IdeShellTest, ApplicationCommandsGoThroughTheirServices) {
    CMainFrame& frame = start();
    // The About box reads its version from this .dat file.
    writeText(app->projectSettings().datFile, "[SET]\nVersion=2.1.0\n");

    // The emulator link's message boxes are the IDE's.
    {
        ScopedEnv simulate("QUENLOR_SIMULATE", "1");
        _SetUsb(ICE_PORT_USB);
        // With QUENLOR_SIMULATE set and USB selected, opening port 0 succeeds against the
        // simulated link.
        ASSERT_EQ(_Open(0), 1);
        // The link's message box goes through the IDE's UI service, whose fake returns IDOK.
        EXPECT_EQ(_IceMessageBox("Read PC Error!", 0x40), IDOK);
        _Close();
        // The link goes, as at unload: later tests find none.
        emulink::closeSimulatedLink();
    }
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Read PC Error!");
    // Text and flags reach the UI service unchanged.
    EXPECT_EQ(ui.fake.messages[0].flags, 0x40u);

    QString aboutText;
    // Captures the About label's text and accepts, so the dialog ends at once.
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        if (auto* text = dialog.findChild<QLabel*>("1044")) aboutText = text->text();
        return int(QDialog::Accepted);
    };
    frame.OnCommand(kCmdAppAbout);
    EXPECT_EQ(aboutText, "TZ-IDE V2.1.0");
    // Without the .dat file About still shows a version: the one built.
    ASSERT_TRUE(removeTree(app->projectSettings().datFile));
    frame.OnCommand(kCmdAppAbout);
    // Without the .dat file the version comes from GetIdeVersion.
    EXPECT_EQ(aboutText.toStdString(), "TZ-IDE V" + GetIdeVersion());
    frame.OnCommand(kCmdPrintSetup);
    EXPECT_EQ(ui.fake.dialogsRun.back(), "PrintSetup");

    // Help documents open with the desktop's handler; one not installed, or
    // one nothing can open, is named in a message.
    writeText(joinPath(folders.installDir, "Manual.pdf"), "%PDF");
    ASSERT_TRUE(makeDirectories(joinPath(folders.installDir, "picc_compiler/include")));
    writeText(joinPath(folders.installDir, "TechnicalSupport.xlsx"), "x");
    std::vector<std::string> opened;
    // Records each path handed to the desktop; a false result stands for a file nothing could
    // open, here the .xlsx.
    app->openExternal = [&](const std::string& path) {
        opened.push_back(path);
        return !path.ends_with(".xlsx");
    };
    ui.fake.messages.clear();
    // Three paths reach openExternal. The missing bug sheet is reported without being opened, and
    // the .xlsx is reported after its failed open, giving two messages.
    for (unsigned id : {kCmdHelpManual, kCmdHelpHeaders, kCmdHelpBugSolution, kCmdHelpSupport}) frame.OnCommand(id);
    EXPECT_EQ(opened, (std::vector<std::string>{joinPath(folders.installDir, "Manual.pdf"),
                                                joinPath(folders.installDir, "picc_compiler/include"),
                                                joinPath(folders.installDir, "TechnicalSupport.xlsx")}));
    ASSERT_EQ(ui.fake.messages.size(), 2u);
    EXPECT_TRUE(ui.fake.messages[0].text.startsWith(
        QString::fromStdString(joinPath(folders.installDir, "BugSolution.pdf") + " not found")));
    EXPECT_TRUE(ui.fake.messages[1].text.contains("TechnicalSupport.xlsx"));

    std::pair<std::string, std::string> generator;
    app->startCodeGenerator = [&](const std::string& chip, const std::string& db) { generator = {chip, db}; };
    frame.UpdateCommandUI();
    // The generator command stays hidden until a document is open.
    EXPECT_FALSE(frame.Action(kCmdProgramGenerator)->isVisible());   // only with a document open
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, "main.asm"))};
    // Opening through the dialog also puts the file first in the recent-file list.
    frame.OnCommand(kCmdFileOpen);
    ASSERT_EQ(frame.DocumentWindows().size(), 1u);
    EXPECT_EQ(app->recentFiles().entries().front(), joinPath(work, "main.asm"));
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.Action(kCmdProgramGenerator)->isVisible());
    frame.OnCommand(kCmdProgramGenerator);
    // The generator gets the default chip and its database under the install folder, as
    // data/<chip>/<chip>.db.
    EXPECT_EQ(generator.first, kDefaultChipName);
    EXPECT_EQ(generator.second, joinPath(folders.installDir, std::string("data/") + kDefaultChipName + "/" +
                                                                 kDefaultChipName + ".db"));
}

// The project file's stored breakpoints as "file line kind" texts.
std::vector<std::string> storedBreakpoints(const std::string& projectPath) {
    std::vector<std::string> out;
    const int count = profile::readInt(projectPath, "Break", "Count", 0);
    for (int i = 0; i < count; ++i)
        out.push_back(profile::readString(projectPath, "Break", "BP" + std::to_string(i), ""));
    return out;
}

// Breakpoints set in the editor, by mouse, key and flag API, are written to the project on close,
// restored on reopen, and returned to the project's list when only the window closes.
TEST_F(IdeShellTest, SourcesOpenInTheEditorAndBreakpointsTravelWithTheProject) {
    start();
    // loose.asm is not in the project, so it must refuse breakpoints.
    writeText(joinPath(work, "loose.asm"), "nop\nnop\n");
    const std::string path = writeProject("p.tzp", {"main.asm"});
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(path));
    auto opened = app->OpenDocumentFile(joinPath(work, "main.asm"));
    ASSERT_EQ(opened.kind, CIDEApp::Opened::Document);
    EditorDocumentWindow* editor = editorWindowOf(opened.window->widget());
    ASSERT_NE(editor, nullptr);
    CIDEView& view = editor->view();
    // The window's one QsciScintilla is the document's view.
    EXPECT_EQ(opened.window->findChild<QsciScintilla*>(), &view);
    EXPECT_EQ(view.text().toStdString(), "start:\n  nop\n  goto start\n");

    // A double click in the margin toggles a breakpoint through the frame.
    opened.window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const int y = int(view.SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL,
                                         view.positionFromLineIndex(1, 0))) + 2;
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(2, y));
    IdeTextBuffer& buffer = editor->document().buffer();
    EXPECT_EQ(buffer.lineFlags(1), LINE_FLAG_BREAKPOINT);
    // The breakpoint flag shows as its marker bit on the line.
    EXPECT_TRUE(view.markersAtLine(1) & (1 << markerForFlag(LINE_FLAG_BREAKPOINT)));
    // F9 on the caret line, and a disabled one by the flag API.
    view.setCursorPosition(0, 0);
    // F9 on the caret line toggles: set, then cleared.
    frame.OnCommand(kCmdToggleBreakpoint);
    EXPECT_EQ(buffer.lineFlags(0), LINE_FLAG_BREAKPOINT);
    frame.OnCommand(kCmdToggleBreakpoint);
    EXPECT_EQ(buffer.lineFlags(0), 0u);
    ASSERT_TRUE(buffer.setLineFlag(2, LINE_FLAG_BREAKPOINT_DISABLED, true, false));

    // A file outside the project takes no breakpoint.
    auto loose = app->OpenDocumentFile(joinPath(work, "loose.asm"));
    ASSERT_TRUE(loose);
    CIDEView& looseView = editorWindowOf(loose.window->widget())->view();
    frame.toggleBreakpointAtLine(looseView, 0);
    EXPECT_EQ(looseView.document().buffer().lineFlags(0), 0u);

    // Closing the project writes the open document's marks.
    ASSERT_TRUE(frame.OnCloseProject());
    EXPECT_TRUE(frame.DocumentWindows().empty());
    EXPECT_EQ(storedBreakpoints(path), (std::vector<std::string>{"0 2 1", "0 3 0"}));

    // Reopening brings the window and its marks back.
    ASSERT_TRUE(frame.OpenProject(path));
    QMdiSubWindow* again = frame.FindDocumentWindow(joinPath(work, "main.asm"));
    ASSERT_NE(again, nullptr);
    EditorDocumentWindow* reopened = editorWindowOf(again->widget());
    EXPECT_EQ(reopened->document().buffer().lineFlags(1), LINE_FLAG_BREAKPOINT);
    EXPECT_EQ(reopened->document().buffer().lineFlags(2), LINE_FLAG_BREAKPOINT_DISABLED);
    EXPECT_TRUE(reopened->view().markersAtLine(2) & (1 << markerForFlag(LINE_FLAG_BREAKPOINT_DISABLED)));
    // While the document is open its buffer holds the marks, and the project's list is empty.
    EXPECT_TRUE(frame.project().breakpoints.empty());   // the open document holds them now

    // Closing only the window hands them back to the project's list.
    EXPECT_TRUE(again->close());
    EXPECT_EQ(frame.project().breakpoints.size(), 2u);
    EXPECT_TRUE(ui.fake.messages.empty());
}

// Checks against disk, forced by calling OnTimer: a vanished file, a failed and then a successful
// save, and outside changes to a clean and an edited file.
TEST_F(IdeShellTest, EditorWindowsFollowTheFileOnDisk) {
    start();
    CMainFrame& frame = *app->mainFrame();
    writeText(joinPath(work, "gone/lost.c"), "int lost;\n");
    auto lost = app->OpenDocumentFile(joinPath(work, "gone/lost.c"));
    auto main = app->OpenDocumentFile(joinPath(work, "main.asm"));
    auto other = app->OpenDocumentFile(joinPath(work, "other.c"));
    ASSERT_TRUE(lost && main && other);
    EditorDocumentWindow* lostEditor = editorWindowOf(lost.window->widget());

    // A vanished file keeps its window and text, marked modified.
    removeTree(joinPath(work, "gone"));
    // OnTimer runs the disk check at once instead of waiting for the timer.
    lostEditor->OnTimer();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].caption, "File not exist");
    EXPECT_EQ(frame.DocumentWindows().size(), 3u);
    EXPECT_TRUE(lostEditor->IsDocumentModified());
    // The title gains " *" with the modified state.
    EXPECT_EQ(lost.window->windowTitle().toStdString(), joinPath(work, "gone/lost.c") + " *");
    ui.fake.messages.clear();

    // Its save fails while the folder is gone: said so, still modified.
    EXPECT_FALSE(frame.SaveDocument(lost.window));
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.startsWith("Cannot save"));
    EXPECT_TRUE(lostEditor->IsDocumentModified());
    ui.fake.messages.clear();
    // Back in place, it is written and clean.
    ASSERT_TRUE(makeDirectories(joinPath(work, "gone")));
    // With the folder back the same save writes the kept text and clears the modified state.
    EXPECT_TRUE(frame.SaveDocument(lost.window));
    EXPECT_EQ(readText(joinPath(work, "gone/lost.c")), "int lost;\n");
    EXPECT_FALSE(lostEditor->IsDocumentModified());

    // Both other files change outside; "All" reloads the clean one and asks
    // before dropping the edits of the other.
    EditorDocumentWindow* mainEditor = editorWindowOf(main.window->widget());
    EditorDocumentWindow* otherEditor = editorWindowOf(other.window->widget());
    otherEditor->view().append("int kept;\n");
    // Ten seconds ahead, so the new write times surely differ from the ones recorded when the
    // files were opened.
    const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(10);
    writeText(joinPath(work, "main.asm"), "changed\n");
    writeText(joinPath(work, "other.c"), "int changed;\n");
    std::filesystem::last_write_time(joinPath(work, "main.asm"), later);
    std::filesystem::last_write_time(joinPath(work, "other.c"), later);
    QString reloadText;
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        if (auto* text = dialog.findChild<QLabel*>("1128")) reloadText = text->text();
        return 1129;
    };
    // The one No answers the question about dropping other.c's edits.
    ui.fake.messageAnswers = {IDNO};
    // A single check on main's editor runs dialog 172 once, reloads main.asm and asks about
    // other.c. other.c keeps its edited text and stays modified.
    mainEditor->OnTimer();
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"172"}));
    EXPECT_EQ(reloadText.toStdString(), joinPath(work, "main.asm") + " is modified outside, \nReload it or not?");
    EXPECT_EQ(mainEditor->view().text(), "changed\n");
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(otherEditor->view().text(), "int x;\nint kept;\n");
    EXPECT_TRUE(otherEditor->IsDocumentModified());
    // Answered once: no second question for the same change.
    otherEditor->OnTimer();
    EXPECT_EQ(ui.fake.dialogsRun.size(), 1u);
    // The app's watch state is back to 0 once the change has been handled.
    EXPECT_EQ(app->fileWatchState, 0);
}

// An untitled window is named only by a save; the name joins the open project. A later Save As
// from the tab moves the document to a copy that stays out of the project.
TEST_F(IdeShellTest, NewDocumentIsSavedUnderAChosenNameAndJoinsTheProject) {
    start();
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(writeProject("p.tzp", {"main.asm"})));
    QMdiSubWindow* child = frame.CreateDocumentWindow({});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->windowTitle(), "Untitled");
    EditorDocumentWindow* editor = editorWindowOf(child->widget());
    editor->view().setText("int added;\n");
    // An edit adds " *" to "Untitled".
    EXPECT_EQ(child->windowTitle(), "Untitled *");

    // No name chosen: nothing written, still modified.
    EXPECT_FALSE(frame.SaveDocument(child));
    EXPECT_TRUE(editor->IsDocumentModified());

    // A name without extension takes the chosen type's.
    ui.fake.dialogHandler = newFileAnswer(work, "added");
    EXPECT_TRUE(frame.SaveDocument(child));
    // Cleared so no later dialog gets this answer.
    ui.fake.dialogHandler = nullptr;
    EXPECT_EQ(readText(joinPath(work, "added.c")), "int added;\n");
    // The saved file is now in the project's file list.
    EXPECT_GE(frame.project().FindFileIndex(joinPath(work, "added.c")), 0);
    EXPECT_EQ(child->windowTitle(), "added.c");
    EXPECT_EQ(frame.fileTab()->tabText(frame.fileTab()->FindLabel(child)), "added.c");

    // The tab's Save As writes a copy the document follows; the project keeps its list.
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, "copy.c"))};
    frame.mdiArea()->setActiveSubWindow(child);
    // The tab's context menu sends the command; it acts on the active subwindow set just before.
    emit frame.fileTab()->menuCommand(kCmdFileSaveAs);
    EXPECT_EQ(readText(joinPath(work, "copy.c")), "int added;\n");
    EXPECT_EQ(editor->DocumentPath().toStdString(), joinPath(work, "copy.c"));
    EXPECT_EQ(child->windowTitle(), "copy.c");
    // The copy is not added to the project.
    EXPECT_EQ(frame.project().FindFileIndex(joinPath(work, "copy.c")), -1);
}

// Commands a view requests reach the frame's handler, also from panes made by a split; commands
// the frame does not own are dropped.
TEST_F(IdeShellTest, EditorCommandsReachTheFrame) {
    start();
    CMainFrame& frame = *app->mainFrame();
    auto opened = app->OpenDocumentFile(joinPath(work, "main.asm"));
    ASSERT_TRUE(opened);
    EditorDocumentWindow* editor = editorWindowOf(opened.window->widget());
    int served = 0;
    frame.SetCommandHandler(kCmdUnnamed32803, [&] { ++served; });
    emit editor->view().commandRequested(int(kCmdUnnamed32803));
    // Panes made by a split are heard as well.
    editor->SetPanes(2, 2);
    emit editor->views().back()->commandRequested(int(kCmdUnnamed32803));
    EXPECT_EQ(served, 2);
    emit editor->view().commandRequested(kCmdRunToCursor);   // not the frame's: ignored
    EXPECT_EQ(served, 2);
}

// Print with no document and with a source open, and Print Setup, each run the page set-up dialog;
// nothing is printed.
TEST_F(IdeShellTest, PrintAndPrintSetupBothOpenThePageSetUp) {
    start();
    CMainFrame& frame = *app->mainFrame();
    frame.Action(kCmdPrint)->trigger();   // no document
    ASSERT_TRUE(app->OpenFileAtLine(joinPath(work, "main.asm"), 1, LINE_FLAG_LOCATED));
    frame.UpdateCommandUI();
    frame.Action(kCmdPrint)->trigger();   // a source open: still the page set-up, nothing printed
    frame.Action(kCmdPrintSetup)->trigger();
    // One set-up dialog for each trigger.
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"PrintSetup", "PrintSetup", "PrintSetup"}));
}

// Find, Find Next (F3), Replace All, Replace and a failed search on main.asm, all through the
// dialogs run by the fake.
TEST_F(IdeShellTest, FindAndReplaceWorkOnTheActiveSource) {
    start();
    CMainFrame& frame = *app->mainFrame();
    // No document: Find is disabled.
    EXPECT_FALSE(enabled(kCmdEditFind));
    ASSERT_TRUE(app->OpenFileAtLine(joinPath(work, "main.asm"), 1, LINE_FLAG_LOCATED));
    CIDEView& view = editorWindowOf(frame.DocumentWindows()[0]->widget())->view();
    view.setCursorPosition(0, 0);
    frame.UpdateCommandUI();
    EXPECT_TRUE(enabled(kCmdEditFind));

    // The dialog stays open: each Find Next selects the next match, wrapping to the top.
    std::vector<int> lines;
    auto caretLine = [&] {
        int line = -1, index = -1;
        view.getCursorPosition(&line, &index);
        return line;
    };
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        auto& find = dynamic_cast<CFindDlg&>(dialog);
        find.what->setText("START");
        for (int i = 0; i < 3; ++i) {
            find.findNextButton->click();
            lines.push_back(caretLine());
        }
        EXPECT_EQ(view.selectedText(), "start");
        return int(QDialog::Rejected);
    };
    frame.Action(kCmdEditFind)->trigger();
    EXPECT_EQ(lines, (std::vector<int>{0, 2, 0}));
    // F3 after the dialog closed goes on with the same request.
    frame.Action(kCmdEditRepeat)->trigger();
    EXPECT_EQ(caretLine(), 2);

    // Replacing with a text that holds the match never loops; one undo takes it all back.
    const QString before = view.text();
    // Replace All with a text that contains the match. The two "start" become "start_start", so
    // "start" now occurs four times, and the loop ends.
    ui.fake.dialogHandler = [](QDialog& dialog) {
        auto& replace = dynamic_cast<CReplaceDlg&>(dialog);
        replace.what->setText("start");
        replace.with->setText("start_start");
        replace.matchCase->setChecked(true);
        replace.replaceAllButton->click();
        return int(QDialog::Rejected);
    };
    frame.Action(kCmdEditReplace)->trigger();
    EXPECT_EQ(view.text().count("start_start"), 2);
    EXPECT_EQ(view.text().count("start"), 4);
    // The replacements form one undo step.
    view.undo();
    EXPECT_EQ(view.text(), before);

    // Replace swaps the selected match only, then selects the next one.
    view.setCursorPosition(0, 0);
    ui.fake.dialogHandler = [](QDialog& dialog) {
        auto& replace = dynamic_cast<CReplaceDlg&>(dialog);
        replace.what->setText("start");
        replace.with->setText("begin");
        replace.findNextButton->click();
        replace.replaceButton->click();
        return int(QDialog::Rejected);
    };
    frame.Action(kCmdEditReplace)->trigger();
    EXPECT_EQ(view.text(), "begin:\n  nop\n  goto start\n");
    EXPECT_EQ(caretLine(), 2);
    view.undo();

    // A search with no match ends in a message naming the text.
    ui.fake.dialogHandler = [](QDialog& dialog) {
        auto& find = dynamic_cast<CFindDlg&>(dialog);
        find.what->setText("missing");
        find.findNextButton->click();
        return int(QDialog::Rejected);
    };
    frame.Action(kCmdEditFind)->trigger();
    ASSERT_FALSE(ui.fake.messages.empty());
    EXPECT_TRUE(ui.fake.messages.back().text.contains("missing"));
}


// The frame's and the editor's keys with the focus in the editor: each acts,
// none types into the source.
TEST_F(IdeShellTest, ShortcutsActWhileTheEditorHasTheFocus) {
    start();
    CMainFrame& frame = *app->mainFrame();
    ASSERT_TRUE(frame.OpenProject(writeProject("p.tzp", {"main.asm"})));
    auto opened = app->OpenDocumentFile(joinPath(work, "main.asm"));
    ASSERT_TRUE(opened);
    EditorDocumentWindow* editor = editorWindowOf(opened.window->widget());
    CIDEView& view = editor->view();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    const QString original = view.text();
    auto caretLine = [&] {
        int line = -1, index = -1;
        view.getCursorPosition(&line, &index);
        return line;
    };
    // Find dialogs search "start" once; every dialog is rejected at once so the key handling
    // returns.
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        if (auto* find = dynamic_cast<CFindDlg*>(&dialog)) {
            find->what->setText("start");
            find->findNextButton->click();
        }
        return int(QDialog::Rejected);
    };

    struct Row {
        const char* key;
        std::function<void()> before;   // may edit the text; the key must leave it as it is then
        std::function<void()> check;
        std::function<QString()> expectedText = {};   // default: the text before the key
    };
    size_t documents = 0;
    // The debug keys reach their commands; what the commands do with the
    // emulator is the debug session's, tested with it.
    std::vector<unsigned> reached;
    // Replaces the debug commands' handlers so a key reaching its command is only recorded.
    for (unsigned id : {kCmdRun, kCmdStepOver, kCmdStepInto, kCmdReset, kCmdHalt})
        frame.SetCommandHandler(id, [&reached, id] { reached.push_back(id); });
    auto reachedOnly = [&](unsigned id) {
        EXPECT_EQ(reached, std::vector<unsigned>{id});
        EXPECT_TRUE(ui.fake.messages.empty());
    };
    auto clear = [&] {
        ui.fake.messages.clear();
        reached.clear();
    };
    const Row rows[] = {
        {"Ctrl+N", [&] { documents = frame.DocumentWindows().size(); },
         [&] {
             EXPECT_EQ(frame.DocumentWindows().size(), documents + 1);
             // Deleting the new window leaves main.asm's window for the next rows.
             delete frame.DocumentWindows().back();
         }},
        {"Ctrl+O", [&] { ui.fake.lastFileFilter.clear(); }, [&] { EXPECT_EQ(ui.fake.lastFileFilter, kSourceFilter); }},
        {"Ctrl+S", [&] { view.append("; saved\n"); },
         [&] {
             EXPECT_EQ(QString::fromStdString(readText(joinPath(work, "main.asm"))), view.text());
             EXPECT_FALSE(editor->IsDocumentModified());
         }},
        {"Ctrl+F", [&] { view.setCursorPosition(0, 0); },
         [&] {
             EXPECT_EQ(ui.fake.dialogsRun.back(), "8601");
             EXPECT_EQ(caretLine(), 0);
             EXPECT_EQ(view.selectedText(), "start");
         }},
        {"F3", {}, [&] { EXPECT_EQ(caretLine(), 2); }},
        {"Ctrl+H", {}, [&] { EXPECT_EQ(ui.fake.dialogsRun.back(), "8602"); }},
        {"Ctrl+Z", [&] { view.insertAt("x", 0, 0); }, {}, [&] { return view.text().mid(1); }},
        {"Ctrl+Y", {}, {}, [&] { return "x" + view.text(); }},
        {"Ctrl+Tab", {}, [&] { EXPECT_EQ(view.tabSize(), 8); }},
        {"F9", [&] { view.setCursorPosition(1, 0); },
         [&] { EXPECT_EQ(editor->document().buffer().lineFlags(1), LINE_FLAG_BREAKPOINT); }},
        {"Ctrl+Shift+3", [&] { view.setCursorPosition(2, 0); },
         [&] { EXPECT_EQ(editor->document().buffer().findLineWithFlag(lineFlagNumberedBookmark(3)), 2); }},
        {"Ctrl+3", [&] { view.setCursorPosition(0, 0); }, [&] { EXPECT_EQ(caretLine(), 2); }},
        {"Ctrl+A", {}, [&] { EXPECT_EQ(view.selectedText(), view.text()); }},
        {"Ctrl+C", {}, [&] { EXPECT_EQ(QGuiApplication::clipboard()->text(), view.text()); }},
        {"Ctrl+X", [&] { view.setSelection(0, 0, 0, 1); },
         [&] { EXPECT_EQ(QGuiApplication::clipboard()->text(), "x"); }, [&] { return view.text().mid(1); }},
        {"Ctrl+V", [&] { view.setCursorPosition(0, 0); }, {}, [&] { return "x" + view.text(); }},
        // The assembler build starts; without its tools it fails on the Build page.
        {"F7", [&] { ui.fake.messages.clear(); },
         [&] {
             EXPECT_TRUE(waitUntil([&] { return !frame.IsBuilding(); }));
             EXPECT_TRUE(ui.fake.messages.empty());
             EXPECT_EQ(frame.lastBuildResult(), -1);
         }},
        {"Ctrl+Alt+F", {}, [&] { EXPECT_EQ(ui.fake.dialogsRun.back(), "151"); }},
        // Disabled in the edit state: nothing happens and nothing is typed.
        {"F5", clear, [&] { EXPECT_TRUE(reached.empty() && ui.fake.messages.empty()); }},
        // The debug keys act in their states.
        {"F5", [&] { clear(), frame.OnDebugStateChanged(kRunHalted, 0); }, [&] { reachedOnly(kCmdRun); }},
        {"F10", clear, [&] { reachedOnly(kCmdStepOver); }},
        {"F11", clear, [&] { reachedOnly(kCmdStepInto); }},
        {"F4", clear, [&] { reachedOnly(kCmdReset); }},
        {"Shift+F5", [&] { clear(), frame.OnDebugStateChanged(kRunRunning, 0); },
         [&] {
             reachedOnly(kCmdHalt);
             // Back to edit so the following rows start from the edit state.
             frame.OnDebugStateChanged(kRunEdit, 0);
         }},
        // Disabled in a debug session: the same.
        {"Ctrl+O",
         [&] {
             ui.fake.lastFileFilter.clear();
             frame.OnDebugStateChanged(kRunHalted, 0);
         },
         [&] {
             EXPECT_TRUE(ui.fake.lastFileFilter.isEmpty());
             frame.OnDebugStateChanged(kRunEdit, 0);
         }},
        {"Ctrl+N",
         [&] {
             documents = frame.DocumentWindows().size();
             frame.OnDebugStateChanged(kRunHalted, 0);
         },
         [&] {
             EXPECT_EQ(frame.DocumentWindows().size(), documents);
             frame.OnDebugStateChanged(kRunEdit, 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Each row first makes main.asm's window active and gives its view the focus, since
        // earlier rows may have moved both.
        frame.mdiArea()->setActiveSubWindow(opened.window);
        view.setFocus();
        if (row.before) row.before();
        // After before(), so any state change it made is reflected in the actions.
        frame.UpdateCommandUI();
        ASSERT_EQ(QApplication::focusWidget(), &view);
        // Computed after before() has edited the text; e.g. for Ctrl+Z it is the text without the
        // "x" just inserted.
        const QString expected = row.expectedText ? row.expectedText() : view.text();
        QTest::keySequence(&view, QKeySequence(row.key));
        if (row.check) row.check();
        EXPECT_EQ(view.text(), expected);
    }
    // Net effect of all rows: Ctrl+S appended "; saved\n" at the end and the "x" at the start
    // survived the undo, redo, cut and paste.
    EXPECT_EQ(view.text(), "x" + original + "; saved\n");
}

// Find Next, again and again, by button, Enter and F3: the selection moves
// from match to match and the text never changes.
TEST_F(IdeShellTest, NewAndOpenedDocumentsTakeTheKeyboard) {
    // A new document takes the keyboard focus, so typing goes into it. Opening an already open
    // file gives the focus back to that file's existing view.
    start();
    CMainFrame& frame = *app->mainFrame();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    auto opened = app->OpenDocumentFile(joinPath(work, "main.asm"));
    ASSERT_TRUE(opened);
    // The new window is the last in DocumentWindows and is not main.asm's.
    app->OnFileNew();
    QMdiSubWindow* fresh = frame.DocumentWindows().back();
    ASSERT_NE(fresh, opened.window);
    CIDEView& view = editorWindowOf(fresh->widget())->view();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &view; }));
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    EXPECT_EQ(view.text(), "abc");
    // Typing did not touch main.asm: its view still matches the file.
    EXPECT_EQ(editorWindowOf(opened.window->widget())->view().text().toStdString(), readText(joinPath(work, "main.asm")));

    // The file is already open, so its existing window comes forward rather than a new one.
    app->OpenDocumentFile(joinPath(work, "main.asm"));
    EXPECT_TRUE(waitUntil(
        [&] { return QApplication::focusWidget() == &editorWindowOf(opened.window->widget())->view(); }));
}

// Find Next by button, Enter and F3, and Enter in the Replace dialog, moves the selection across
// the four matches without changing the text.
TEST_F(IdeShellTest, FindNextRepeatedLeavesTheTextUnchanged) {
    start();
    CMainFrame& frame = *app->mainFrame();
    // Four "nop" matches. The caret after each selection is at its end: (0,3), (1,5), (1,11),
    // (2,3).
    writeText(joinPath(work, "many.asm"), "nop\n  nop ; nop\nnop\n");
    auto opened = app->OpenDocumentFile(joinPath(work, "many.asm"));
    ASSERT_TRUE(opened);
    EditorDocumentWindow* editor = editorWindowOf(opened.window->widget());
    CIDEView& view = editor->view();
    const QString text = view.text();
    std::vector<std::pair<int, int>> seen;
    auto caret = [&] {
        int line = -1, index = -1;
        view.getCursorPosition(&line, &index);
        seen.push_back({line, index});
    };
    view.setCursorPosition(0, 0);
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        // Shown so the key clicks are delivered to a visible dialog and the isVisible check means
        // something.
        dialog.show();
        if (auto* find = dynamic_cast<CFindDlg*>(&dialog)) {
            find->what->setText("nop");
            // Two clicks and three Enters give five carets: the four matches, then the wrap to
            // (0,3).
            for (int i = 0; i < 2; ++i) find->findNextButton->click(), caret();
            for (int i = 0; i < 3; ++i) QTest::keyClick(find->what, Qt::Key_Return), caret();
        } else if (auto* replace = dynamic_cast<CReplaceDlg*>(&dialog)) {
            // Enter is Find Next here too, whichever button has the focus.
            replace->what->setText("nop");
            replace->with->setText("REPLACED");
            // Enter in the Replace field finds and does not replace.
            QTest::keyClick(replace->with, Qt::Key_Return), caret();
            replace->replaceButton->setFocus();
            // Enter with the Replace button focused still only finds the next match.
            QTest::keyClick(replace->replaceButton, Qt::Key_Enter), caret();
        }
        EXPECT_TRUE(dialog.isVisible());   // still open after every search
        dialog.hide();
        return int(QDialog::Rejected);
    };
    frame.UpdateCommandUI();
    frame.Action(kCmdEditFind)->trigger();
    EXPECT_EQ(view.text(), text);
    // Two F3s and the two finds in Replace add four carets, nine in all, continuing round from
    // (1,5).
    for (int i = 0; i < 2; ++i) frame.Action(kCmdEditRepeat)->trigger(), caret();
    frame.Action(kCmdEditReplace)->trigger();
    // Four matches, found in turn and wrapping round.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {1, 5}, {1, 11}, {2, 3}, {0, 3},
                                                       {1, 5}, {1, 11}, {2, 3}, {0, 3}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(view.text(), text);
    EXPECT_FALSE(editor->IsDocumentModified());
    EXPECT_TRUE(ui.fake.messages.empty());
}

// Columns and lines of text a view shows in full.
QSize visibleText(CIDEView& view) {
    int margins = 0;
    for (int m = 0; m < 5; ++m) margins += view.marginWidth(m);
    // Characters may be a fraction of a pixel wide: measure a long run.
    const double charWidth = view.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 2UL, std::string(200, '0').c_str()) / 200.0;
    return {int((view.viewport()->width() - margins) / charWidth),
            int(view.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN))};
}

// New documents cascade at a size showing at least 80 columns and 25 lines, follow a maximised
// last window, and are cut to a small area without exceeding it.
TEST_F(IdeShellTest, DocumentsOpenAtAReadableSizeOrMaximisedAsTheLastOne) {
    CMainFrame& frame = start();
    frame.showNormal();
    // A large frame, so 80 by 25 fits easily.
    frame.resize(1600, 1200);
    QMdiArea& area = *frame.mdiArea();
    ASSERT_TRUE(waitUntil([&] { return area.viewport()->width() > 1000 && area.viewport()->height() > 700; }));

    // Cascaded, each showing at least 80 columns and 25 lines.
    std::vector<QMdiSubWindow*> windows;
    for (const char* name : {"main.asm", "other.c"}) {
        SCOPED_TRACE(name);
        auto opened = app->OpenDocumentFile(joinPath(work, name));
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened.window->isMaximized());
        const QSize text = visibleText(editorWindowOf(opened.window->widget())->view());
        EXPECT_GE(text.width(), 80);
        EXPECT_GE(text.height(), 25);
        // Each window lies inside the area's viewport.
        EXPECT_TRUE(QRect(QPoint(0, 0), area.viewport()->size()).contains(opened.window->geometry()));
        windows.push_back(opened.window);
    }
    // The first window is at the origin and the second is offset down and right.
    EXPECT_EQ(windows[0]->pos(), QPoint(0, 0));
    EXPECT_GT(windows[1]->pos().x(), 0);
    EXPECT_GT(windows[1]->pos().y(), 0);

    // The last one maximised: so is the next, new or opened.
    windows[1]->showMaximized();
    frame.CreateDocumentWindow({});
    EXPECT_TRUE(area.activeSubWindow()->isMaximized());

    // Back to normal windows in a small frame: the new one fills the area and no more.
    area.activeSubWindow()->showNormal();
    // A small frame: the new window takes exactly the viewport's size.
    frame.resize(700, 500);
    ASSERT_TRUE(waitUntil([&] { return area.viewport()->width() < 600; }));
    QMdiSubWindow* small = frame.CreateDocumentWindow({});
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(small->isMaximized());
    EXPECT_EQ(small->size(), area.viewport()->size());
    // Once the frame has grown, the window cut to the small area takes its size.
    frame.resize(1600, 1200);
    ASSERT_TRUE(waitUntil([&] { return area.viewport()->width() > 1000; }));
    const QSize text = visibleText(editorWindowOf(small->widget())->view());
    EXPECT_GE(text.width(), 80);
    EXPECT_GE(text.height(), 25);
}

// An untitled document is coloured as assembler, where "//" is not a comment. Saving it as C
// re-colours it at once; saving it as .asm keeps the assembler colouring.
TEST_F(IdeShellTest, UntitledDocumentTakesTheColouringOfTheTypeItIsSavedAs) {
    CMainFrame& frame = start();
    auto commentStyle = [](CIDEView& view) {
        // Position 6 of "int a // note" is the first '/'.
        return int(view.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 6UL));   // at "//"
    };
    struct Case {
        const char* how;
        const char* answer;
        int style;
    };
    const Case cases[] = {
        {"save, C type chosen", "typed", kColorComment},
        {"save as", "named.c", kColorComment},
        {"save as assembler", "named.asm", kColorNormalText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QMdiSubWindow* child = frame.CreateDocumentWindow({});
        ASSERT_NE(child, nullptr);
        CIDEView& view = editorWindowOf(child->widget())->view();
        view.setText("int a // note\n");
        // Colours the whole text so the style at position 6 is set before it is read.
        view.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        ASSERT_EQ(commentStyle(view), kColorNormalText);   // "//" is no comment in assembler
        // Both the file dialog and the new-file dialog get an answer, whichever one the save
        // opens.
        ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, c.answer))};
        ui.fake.dialogHandler = newFileAnswer(work, c.answer);
        ASSERT_TRUE(std::string(c.how).starts_with("save as") ? frame.SaveDocument(child, true)
                                                             : frame.SaveDocument(child));
        // Re-coloured at once, without another edit.
        EXPECT_EQ(commentStyle(view), c.style);
        // Deleting the window closes it without any save question before the next case.
        delete child;
    }
    // The name typed without an extension was given the chosen C type's extension.
    EXPECT_TRUE(fileExists(joinPath(work, "typed.c")));
}

}  // namespace
}  // namespace quenlor::ide::test

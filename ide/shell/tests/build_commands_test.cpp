// The frame's build commands driven through the real frame: the C build with
// the stand-in tool chain (QUENLOR_SIMULATE=1), the frame's state while it
// builds and after, the compiler settings and "Generate vxlib".
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>
#include <QWizard>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/testing/output_lines.h"
#include "gui/output_wnd.h"
#include "ide/toolchain/c_build.h"
#include "ide/toolchain/code_crc.h"
#include "ide/toolchain/library_container.h"
#include "ide/shell/tests/dialog_answers.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/project_wizard.h"
#include "ide/model/tests/test_support.h"
#include "ide/shell/workspace_trees.h"
#include "platform/private_profile.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"
#include "sim/toolchain/tool_journal.h"

namespace quenlor::ide::test {
namespace {

// A C file that builds cleanly; each build case rewrites main.c with this text or with
// kBrokenSource.
constexpr const char* kGoodSource = "char ticks;\nint total = 5;\nvoid main(void)\n{\n    ticks++;\n}\n";
// The tests expect every build of this text to fail with a nonzero result.
constexpr const char* kBrokenSource = "char ticks;\nvoid main(void)\n{\n    ticks++; // vxpicc: error broken\n}\n";
// The assembler text for boot.asm; the failing variant is written inline in the build-state test.
constexpr const char* kGoodAssembler = "start:\n  nop\n  goto start\n";
// The toolbars that a running build disables and that its end enables again.
constexpr unsigned kBuildBars[] = {kToolBarStandard, kToolBarProject, kToolBarDebug, kBarChecksum};

// Keeps the text of each build message, so that ComputeHexCrc can be called outside the frame.
class RecordingMessages final : public BuildMessages {
public:
    void ShowBuildMessage(const std::string& text, MessageIcon) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class BuildCommandsTest : public InstallTree {
protected:
    void SetUp() override {
        InstallTree::SetUp();
        // The C compiler goes into the install tree as simulation/picc_compiler/bin/vxpicc. The
        // first line of a build page names that simulation folder.
        const std::string bin = joinPath(folders.installDir, "simulation/picc_compiler/bin");
        ASSERT_TRUE(makeDirectories(bin));
        std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(bin, "vxpicc"));
        const std::string keyFile = joinPath(tmp.path(), "library.key");
        writeText(keyFile, "00112233445566778899AABBCCDDEEFF\n");
        // The key service reads the key file written just above and must report ok; otherwise its
        // error text is printed.
        keys = std::make_unique<LibraryKeyService>(keyFile);
        ASSERT_TRUE(keys->ok()) << keys->error();
        // The keys and the install folder are set process-wide before the app is created. TearDown
        // clears them only after the app has been destroyed.
        setLibraryKeysForTesting(keys.get());
        setExecutableDirForTesting(folders.installDir);
        // work holds main.c and boot.asm with their good contents; the project files written later
        // go there too.
        work = joinPath(tmp.path(), "work");
        writeText(joinPath(work, "main.c"), kGoodSource);
        writeText(joinPath(work, "boot.asm"), kGoodAssembler);
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        // frame() dereferences mainFrame(), so startup must succeed before any test runs.
        ASSERT_TRUE(app->InitInstance({}));
    }
    void TearDown() override {
        // keys is a fixture member and so outlives TearDown; the pointer given to
        // setLibraryKeysForTesting is therefore cleared while it is still valid.
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setExecutableDirForTesting({});
        setLibraryKeysForTesting(nullptr);
    }

    CMainFrame& frame() { return *app->mainFrame(); }
    // The stand-in assembler tools and the assembler description of the
    // project's chip.
    void installAssemblerTools() {
        // The assembler build's tools are one program copied under three names into
        // simulation/compiler_asm_14. Without them an assembler build fails, as the later test
        // shows.
        const std::string tools = joinPath(folders.installDir, "simulation/compiler_asm_14");
        ASSERT_TRUE(makeDirectories(tools));
        for (const char* tool : {"vxasm", "vxlink", "vxvo"})
            std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(tools, tool));
        // This is the device that writeProject selects: a 14-bit chip with 2048 code words, the
        // same numbers the CRC check passes to ComputeHexCrc.
        writeText(joinPath(folders.installDir, "Device/FX14A.ini"),
                  "[Chip]\nName=FX14A\nCpuBit=14\nCodeWords=2048\n[Data]\nStart=0x20\nEnd=0x7F\n");
    }
    CProjectTree& files() { return *frame().projectTree(); }
    std::string writeProject(const std::string& name, const std::vector<std::string>& paths) {
        const std::string path = joinPath(work, name);
        CProject project(app->projectSettings());
        project.projectPath = path;
        project.projectFolder = work;
        // EXPECT is used, not ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(project.SetDevice("FX14A"));
        for (const auto& f : paths) project.AddFile(f);
        EXPECT_TRUE(project.Save(path));
        return path;
    }
    std::vector<std::string> buildPage() {
        COutputWnd* page = frame().buildOutput();
        return gui::testing::outputLines(*page);
    }
    bool waitForBuild() {
        // A build counts as over only when the frame has left its building state and the C
        // builder's worker has stopped; the wait gives up after 30 seconds.
        return waitUntil([&] { return !frame().IsBuilding() && !app->piccBuilder().Running(); }, 30000);
    }
    std::vector<std::string> lastCompilerLine() {
        // The journal at journalPath is read back. The last entry's arguments are the latest tool
        // command line, or empty when no entry exists.
        const auto entries = sim::toolchain::readToolJournal(journalPath);
        return entries.empty() ? std::vector<std::string>{} : entries.back().arguments;
    }
    // The wizard answer becomes the fake UI services' dialog handler, so the next modal dialog is
    // answered with this device.
    void finishWizardWith(const QString& device) { ui.fake.dialogHandler = newProjectWizardAnswer(device); }
    QTreeWidgetItem* fileItem(const std::string& path) {
        // Only direct children of the source and include folders are searched. They are matched by
        // ItemPath, not by the shown text, which is just the file name.
        for (QTreeWidgetItem* folder : {files().sourceFolder(), files().includeFolder()})
            for (int i = 0; i < folder->childCount(); ++i)
                if (ItemPath(folder->child(i)) == path) return folder->child(i);
        return nullptr;
    }
    // A right-click on the item and the entry of the popup menu 193.
    void chooseFromTreeMenu(QTreeWidgetItem* item, unsigned id) {
        // The item is scrolled into view first, so the centre of its rectangle is a real point in
        // the viewport.
        files().scrollToItem(item);
        QTest::mouseClick(files().viewport(), Qt::RightButton, {}, files().visualItemRect(item).center());
        QMenu* menu = files().contextMenu();
        ASSERT_NE(menu, nullptr);
        // Menu entries carry their command id as object name. The entry must exist and be enabled
        // before it is triggered, and the menu is closed afterwards.
        QAction* entry = menu->findChild<QAction*>(QString::number(id));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        entry->trigger();
        menu->close();
    }

    // These variables hold for the fixture's whole life: the simulated tool chain, a private data
    // home and the tool journal path.
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv dataHome{"XDG_DATA_HOME", joinPath(tmp.path(), "data")};
    // Declared before journal, whose initializer reads it; members are initialized in declaration
    // order.
    std::string journalPath = joinPath(tmp.path(), "journal");
    ScopedEnv journal{sim::toolchain::kToolJournalVariable, journalPath};
    ScopedFakeUiServices ui;
    std::unique_ptr<LibraryKeyService> keys;
    std::string work;
    // Declared last, so it is destroyed first among these members, although TearDown has already
    // reset it.
    std::unique_ptr<CIDEApp> app;
};

TEST_F(BuildCommandsTest, NewProjectWithACFileBuildsAndCompilerSettingsReachTheCompilerLine) {
    const std::string folder = joinPath(tmp.path(), "new");
    writeText(joinPath(folder, "main.c"), kGoodSource);
    // The file dialog raised by kCmdNewProject is answered with demo.tzp in the new folder; the
    // wizard is answered with FX14A.
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(folder, "demo.tzp"))};
    finishWizardWith("FX14A");
    frame().OnCommand(kCmdNewProject);
    ASSERT_TRUE(frame().project().isOpen);
    // With the source folder selected, kCmdAddFiles takes main.c from the next file answer, and
    // the project then counts one file.
    files().setCurrentItem(files().sourceFolder());
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(folder, "main.c"))};
    frame().OnCommand(kCmdAddFiles);
    ASSERT_EQ(frame().project().fileCount(), 1);

    frame().OnCommand(kCmdBuild);
    // The command returns while the build is still running.
    EXPECT_TRUE(frame().IsBuilding());
    ASSERT_TRUE(waitForBuild());
    const std::vector<std::string> page = buildPage();
    ASSERT_GE(page.size(), 5u);
    // The page starts with the simulated tool chain line naming the simulation folder, then the
    // project header and the "Building" line. It ends with the error summary and a time-stamped
    // success line.
    EXPECT_EQ(page[0], kSimulatedToolChainLine + joinPath(folders.installDir, "simulation"));
    EXPECT_EQ(page[1], "---------------- Project: demo ----------------");
    EXPECT_EQ(page[2], "Building.........");
    EXPECT_EQ(page[page.size() - 2], "\"demo\" - 0 Error(s), 0 Warning(s).");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Build success\\.$")
                    .match(QString::fromStdString(page.back()))
                    .hasMatch())
        << page.back();
    // After the C build's end, status pane 1 reads "Eidt" again.
    EXPECT_EQ(frame().PaneText(1), "Eidt");
    EXPECT_EQ(frame().lastBuildResult(), 0);

    // The "Checksum" bar shows the CRC of the image on disk.
    RecordingMessages messages;
    // 14 and 2048 are the FX14A bits and code words from the device file, so the CRC computed from
    // demo.hex must match the text of label "1000" on the checksum bar.
    const auto crc = ComputeHexCrc(joinPath(folder, "demo.hex"), 14, 2048, messages);
    ASSERT_TRUE(crc.has_value());
    QLabel* checksum = frame().ToolBar(kBarChecksum)->findChild<QLabel*>("1000");
    ASSERT_NE(checksum, nullptr);
    EXPECT_EQ(checksum->text(), QString::asprintf("CODE CRC: 0x%04X", *crc));

    // The device allows both switches; the project starts with its defaults (init on, clear off).
    auto has = [](const std::vector<std::string>& line, const char* option) {
        return std::find(line.begin(), line.end(), option) != line.end();
    };
    // The first build's compiler line carries the project's default switches.
    EXPECT_TRUE(has(lastCompilerLine(), "--RUNTIME=init"));
    EXPECT_FALSE(has(lastCompilerLine(), "--RUNTIME=clear"));
    // In the compiler settings dialog, box 1053 (init) is unticked, 1054 (clear) is ticked and
    // button 1 (OK) is pressed; the next build's line must show the two switches swapped.
    ui.fake.dialogHandler = [](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("1053")->setChecked(false);
        dialog.findChild<QCheckBox*>("1054")->setChecked(true);
        dialog.findChild<QPushButton*>("1")->click();
        return dialog.result();
    };
    frame().OnCommand(kCmdCompilerSettings);
    frame().OnCommand(kCmdBuild);
    ASSERT_TRUE(waitForBuild());
    EXPECT_EQ(frame().lastBuildResult(), 0);
    EXPECT_FALSE(has(lastCompilerLine(), "--RUNTIME=init"));
    EXPECT_TRUE(has(lastCompilerLine(), "--RUNTIME=clear"));
}

// Every command of the menus and toolbars (entries that open a submenu aside).
std::vector<QAction*> commandActions(CMainFrame& frame) {
    // Menus are walked with an explicit stack, so submenus of any depth are reached. Separators
    // and toolbar entries that hold widgets (QWidgetAction) are left out.
    std::vector<QAction*> out;
    std::vector<QMenu*> menus;
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu()) menus.push_back(top->menu());
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* action : menu->actions()) {
            if (action->menu()) menus.push_back(action->menu());
            else if (!action->isSeparator()) out.push_back(action);
        }
    }
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && !qobject_cast<QWidgetAction*>(action)) out.push_back(action);
    return out;
}

// C and assembler projects build on the worker: the command returns at once
// without serving events, every command is off by id until the build's end
// arrives as an event, and the frame takes the result from that end.
TEST_F(BuildCommandsTest, BothBuildsRunOffTheUiThreadWithTheCommandsOffUntilTheirEnd) {
    // p.tzp holds main.c and asm.tzp holds boot.asm, both in the work folder. Each case reopens
    // whichever project it needs.
    installAssemblerTools();
    const std::string cProject = writeProject("p.tzp", {joinPath(work, "main.c")});
    const std::string asmProject = writeProject("asm.tzp", {joinPath(work, "boot.asm")});
    std::vector<std::string> order;
    std::vector<int> ends;
    bool workerRunningAtStart = true;
    // The end hook records "done" and the result, so its order against the debug-session hook can
    // be checked.
    frame().hooks().buildDone = [&](int result) {
        order.push_back("done");
        ends.push_back(result);
    };
    const struct {
        const char* name;
        bool c;
        AfterBuild next;
        bool broken;
    } cases[] = {
        {"C: good build", true, AfterBuild::Nothing, false},
        {"C: failed build", true, AfterBuild::Nothing, true},
        {"C: good build for debugging", true, AfterBuild::DebugSession, false},
        {"C: failed build for debugging", true, AfterBuild::DebugSession, true},
        {"asm: good build", false, AfterBuild::Nothing, false},
        {"asm: failed build", false, AfterBuild::Nothing, true},
        {"asm: good build for debugging", false, AfterBuild::DebugSession, false},
        {"asm: failed build for debugging", false, AfterBuild::DebugSession, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& path = c.c ? cProject : asmProject;
        if (frame().project().projectPath != path) {
            ASSERT_TRUE(frame().OpenProject(path));
        }
        // Rebound for each case with isC copied in, this hook records "start" and whether the
        // matching builder's worker was still running at that moment.
        frame().hooks().startDebugSession = [&, isC = c.c] {
            order.push_back("start");
            workerRunningAtStart = isC ? app->piccBuilder().Running() : app->sdccBuilder().Running();
        };
        if (c.c) writeText(joinPath(work, "main.c"), c.broken ? kBrokenSource : kGoodSource);
        else writeText(joinPath(work, "boot.asm"), c.broken ? "start:\n  frob 1\n" : kGoodAssembler);
        order.clear();
        ends.clear();
        ui.fake.messages.clear();
        // Both flags are set before the build, so the checks after its end can see that they were
        // cleared.
        frame().debugFlags().deviceChanged = 1;
        frame().project().modified = true;
        const int resultBefore = frame().lastBuildResult();

        // An event posted before the command runs only once the UI thread is
        // back in its own loop: the build pumps no events.
        bool posted = false;
        // The lambda is queued before BuildProject. posted still being false right after the call
        // shows the command returned without serving events; posted being true later shows the
        // loop ran again.
        QMetaObject::invokeMethod(&frame(), [&] { posted = true; }, Qt::QueuedConnection);
        frame().BuildProject(c.next);
        EXPECT_FALSE(posted);
        ASSERT_TRUE(frame().IsBuilding());
        EXPECT_TRUE(order.empty());
        EXPECT_EQ(frame().lastBuildResult(), resultBefore);
        // Every command is off by its id, the recent documents too; the menus
        // themselves stay enabled.
        for (QAction* action : commandActions(frame()))
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        for (QAction* menu : frame().menuBar()->actions()) EXPECT_TRUE(menu->isEnabled());
        // The "Recent File" submenu of the first menu is disabled during the build, although the
        // menu titles stay enabled.
        for (QAction* entry : frame().menuBar()->actions().front()->menu()->actions())
            if (entry->menu() && entry->text() == "Recent File") {
                EXPECT_FALSE(entry->isEnabled());
            }
        for (unsigned id : kBuildBars) EXPECT_FALSE(frame().ToolBar(id)->isEnabled()) << id;
        // Build All is refused; the pane reads "Building..." and the progress bar is shown.
        frame().OnCommand(kCmdBuildAll);   // refused while it builds
        EXPECT_EQ(frame().PaneText(1), "Building...");
        EXPECT_TRUE(frame().progress()->isVisible());
        // Closing waits for the build.
        EXPECT_FALSE(frame().close());
        // The refused close shows exactly one message.
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_EQ(ui.fake.messages[0].text, "Can't close the program while the project is being built!");

        ASSERT_TRUE(waitUntil([&] { return !frame().IsBuilding(); }, 30000));
        EXPECT_TRUE(posted);
        // One end; what follows a good build for debugging runs after it,
        // with the worker done.
        const bool starts = c.next == AfterBuild::DebugSession && !c.broken;
        if (starts) {
            ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
        }
        // Pending events are flushed, so a session start that should not happen would show up in
        // order.
        QCoreApplication::processEvents();
        EXPECT_EQ(order, starts ? (std::vector<std::string>{"done", "start"}) : std::vector<std::string>{"done"});
        if (starts) {
            EXPECT_FALSE(workerRunningAtStart);
        }
        ASSERT_EQ(ends.size(), 1u);
        // The result is nonzero exactly in the broken cases, and lastBuildResult keeps that same
        // value.
        EXPECT_EQ(ends[0] != 0, c.broken);
        EXPECT_EQ(frame().lastBuildResult(), ends[0]);

        for (unsigned id : kBuildBars) EXPECT_TRUE(frame().ToolBar(id)->isEnabled()) << id;
        // The toolbars are checked as the build's end left them; the actions are checked after an
        // UpdateCommandUI pass.
        frame().UpdateCommandUI();
        for (unsigned id : {kCmdBuildAll, kCmdFileOpen, kCmdOpenProject, kCmdAppAbout})
            EXPECT_TRUE(frame().Action(id)->isEnabled()) << id;
        EXPECT_TRUE(buildPage().back().ends_with(c.broken ? " Build fail." : " Build success.")) << buildPage().back();
        // The end cleared the modified flag and deviceChanged that were set before the build, and
        // kept the requested follow-up.
        EXPECT_FALSE(frame().project().modified);
        EXPECT_EQ(frame().debugFlags().deviceChanged.load(), 0);
        EXPECT_EQ(frame().afterBuild(), c.next);
        // Only the C build's end resets the status pane; the assembler
        // build's full bar stays a moment.
        EXPECT_EQ(frame().PaneText(1), c.c ? "Eidt" : "Building...");
        EXPECT_TRUE(waitUntil([&] { return !frame().progress()->isVisible(); }));
    }
}

// An assembler project without its tools ends as a failed build that names
// them, with the frame restored.
TEST_F(BuildCommandsTest, AssemblerProjectWithoutItsToolsEndsAsAFailedBuild) {
    // installAssemblerTools is not called here, so vxasm is missing.
    ASSERT_TRUE(frame().OpenProject(writeProject("asm.tzp", {joinPath(work, "boot.asm")})));
    int starts = 0;
    frame().hooks().startDebugSession = [&] { ++starts; };
    frame().BuildProject(AfterBuild::DebugSession);
    ASSERT_TRUE(waitUntil([&] { return !frame().IsBuilding(); }));
    // The missing tool gives result -1; the page names the missing vxasm path and reports three
    // errors for "ASM".
    EXPECT_EQ(frame().lastBuildResult(), -1);
    const std::vector<std::string> page = buildPage();
    ASSERT_GE(page.size(), 3u);
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [](const std::string& line) {
        return line.ends_with("/compiler_asm_14/vxasm not found; nothing was built.");
    })) << testing::PrintToString(page);
    EXPECT_EQ(page[page.size() - 2], "\"ASM\" - 3 Error(s)");
    EXPECT_TRUE(page.back().ends_with(" Build fail.")) << page.back();
    for (unsigned id : kBuildBars) EXPECT_TRUE(frame().ToolBar(id)->isEnabled()) << id;
    // Only the C build's end resets the status pane.
    EXPECT_EQ(frame().PaneText(1), "Building...");
    EXPECT_TRUE(waitUntil([&] { return !frame().progress()->isVisible(); }));
    QCoreApplication::processEvents();
    // The session hook is checked after pending events have run: a failed build starts no session
    // even when debugging was requested.
    EXPECT_EQ(starts, 0);
}

TEST_F(BuildCommandsTest, CompilerSettingsFollowTheDevicesPermissions) {
    const std::string path = writeProject("p.tzp", {joinPath(work, "main.c")});
    ASSERT_TRUE(frame().OpenProject(path));
    // device is a reference into the open project, so the values written below are what the dialog
    // reads and what OK changes.
    CDeviceInfo& device = frame().project().device;
    struct Box {
        bool enabled, checked;
    };
    // Each row holds the project values and enable flags, then the expected (enabled, checked)
    // state of each box. Enabled follows the enable flag, and the tick follows the project value.
    const struct {
        bool init, clear, initEnable, clearEnable;
        Box initBox, clearBox;
    } cases[] = {
        {true, true, true, false, {true, true}, {false, true}},   // "Clear" off but ticked
        {false, false, true, true, {true, false}, {true, false}},
        {true, false, false, true, {false, true}, {true, false}},
        {false, true, false, false, {false, false}, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.init << c.clear << c.initEnable << c.clearEnable);
        // Each row runs with Cancel ("2") and then OK ("1"); the device is reset before each run.
        for (const char* button : {"2", "1"}) {
            SCOPED_TRACE(button);
            device.projectInit = c.init, device.projectClear = c.clear;
            device.initEnabled = c.initEnable, device.clearEnabled = c.clearEnable;
            Box seenInit{}, seenClear{};
            // The handler records each box as shown, clicks every enabled box to flip it, then
            // presses the chosen button.
            ui.fake.dialogHandler = [&](QDialog& dialog) {
                auto* init = dialog.findChild<QCheckBox*>("1053");
                auto* clear = dialog.findChild<QCheckBox*>("1054");
                seenInit = {init->isEnabled(), init->isChecked()};
                seenClear = {clear->isEnabled(), clear->isChecked()};
                // The user flips every box that can be clicked.
                for (QCheckBox* box : {init, clear})
                    if (box->isEnabled()) QTest::mouseClick(box, Qt::LeftButton);
                dialog.findChild<QPushButton*>(button)->click();
                return dialog.result();
            };
            frame().OnCommand(kCmdCompilerSettings);
            EXPECT_EQ(seenInit.enabled, c.initBox.enabled);
            EXPECT_EQ(seenInit.checked, c.initBox.checked);
            EXPECT_EQ(seenClear.enabled, c.clearBox.enabled);
            EXPECT_EQ(seenClear.checked, c.clearBox.checked);
            const bool ok = std::string(button) == "1";
            // Worked case, row one: OK flips init from 1 to 0, while the disabled clear box keeps
            // 1; with Cancel both values stay as set.
            EXPECT_EQ(device.projectInit != 0, ok && c.initEnable ? !c.init : c.init);
            EXPECT_EQ(device.projectClear != 0, ok && c.clearEnable ? !c.clear : c.clear);
        }
    }

    // The dialog as it stands, and what OK leaves in the project file when it closes.
    device.projectInit = 0, device.projectClear = 1, device.initEnabled = 1, device.clearEnabled = 0;
    // The dialog opens with init unticked but enabled and clear ticked but disabled; OK is pressed
    // with init ticked.
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "203");
        EXPECT_EQ(dialog.windowTitle(), "Compiler Setting");
        EXPECT_EQ(dialog.findChild<QCheckBox*>("1053")->text(), "Initial(变量初始化)");
        EXPECT_EQ(dialog.findChild<QCheckBox*>("1054")->text(), "Clear(未初始化变量清零)");
        EXPECT_EQ(dialog.findChild<QPushButton*>("1")->text(), "&OK");
        EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "&Cancel");
        dialog.findChild<QCheckBox*>("1053")->setChecked(true);
        dialog.findChild<QPushButton*>("1")->click();
        return dialog.result();
    };
    frame().OnCommand(kCmdCompilerSettings);
    ASSERT_TRUE(frame().SaveProject({}));   // a plain save leaves the compiler settings out
    // The fallback "none" comes back because a plain save wrote no init key.
    EXPECT_EQ(profile::readString(path, "Settings", "init", "none"), "none");
    ASSERT_TRUE(frame().OnCloseProject());
    // Closing the project writes init and clear; clear stays 1 because its box was disabled.
    EXPECT_EQ(profile::readString(path, "Settings", "init", ""), "1");
    EXPECT_EQ(profile::readString(path, "Settings", "clear", ""), "1");
}

TEST_F(BuildCommandsTest, GenerateVxlibWrapsTheSelectedFilesStoredPath) {
    // The tree shows "uart.c" for a file in a subfolder; a different
    // uart.c lies in the project folder itself.
    const std::string nested = joinPath(work, "sub/uart.c");
    writeText(nested, "void uart_init(void) { }\n");
    writeText(joinPath(work, "uart.c"), "int not_this_one;\n");
    const std::string outside = joinPath(tmp.path(), "shared/delay.asm");
    writeText(outside, "delay:\n  nop\n  return\n");
    const std::string gone = joinPath(work, "gone.c");
    writeText(gone, "int gone;\n");
    ASSERT_TRUE(frame().OpenProject(writeProject("p.tzp", {nested, outside, gone})));
    // gone.c is deleted after the project is opened, so the tree still lists it but wrapping it
    // fails.
    ASSERT_TRUE(std::filesystem::remove(gone));

    const struct {
        std::string source;
        std::string library;   // empty: the command fails
        std::string kind;
    } cases[] = {
        {nested, joinPath(work, "sub/uart.vxlib"), "c"},
        {outside, joinPath(tmp.path(), "shared/delay.vxlib"), "asm"},
        {gone, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The item is found by its stored path, while the shown text is only the file name.
        QTreeWidgetItem* item = fileItem(c.source);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0).toStdString(), fileName(c.source));
        frame().buildOutput()->Clear();
        chooseFromTreeMenu(item, kCmdGenerateLibrary);
        // The failing case writes only the two failure lines and creates no library.
        if (c.library.empty()) {
            EXPECT_EQ(buildPage(), (std::vector<std::string>{"FAIL", "加密失败 检查文件是否存在"}));
            EXPECT_FALSE(fileExists(joinPath(work, "gone.vxlib")));
            continue;
        }
        // On success, both lines name the library, which is placed next to its source with the
        // .vxlib extension.
        EXPECT_EQ(buildPage(), (std::vector<std::string>{"SUCCESS" + c.library, "生成文件" + c.library}));
        // Deciphered in a folder of its own, the container gives the source back.
        const std::string scratch = joinPath(tmp.path(), "scratch");
        // The scratch folder is emptied for each case, so the copy lands in a folder of its own.
        removeTree(scratch);
        ASSERT_TRUE(makeDirectories(scratch));
        std::string copy = joinPath(scratch, fileName(c.library));
        std::filesystem::copy_file(c.library, copy);
        std::string error;
        // DecipherLibrary returns the kind, "c" or "asm", and leaves the copy holding exactly the
        // original source text.
        EXPECT_EQ(DecipherLibrary(copy, &error, *keys), std::optional<std::string>(c.kind)) << error;
        EXPECT_EQ(readText(copy), readText(c.source));
    }
    // The uart.c in the project folder was never wrapped, so the stored path, not the shown name,
    // chose the file.
    EXPECT_FALSE(fileExists(joinPath(work, "uart.vxlib")));
}

}  // namespace
}  // namespace quenlor::ide::test

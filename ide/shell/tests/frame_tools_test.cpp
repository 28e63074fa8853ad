// The frame's bookmarks and small tools through the real frame: what the
// Output bar shows after a build and where its error line leads, the bars'
// sizes, bookmarks across documents, the output pages' Clear and Copy (after
// a build with the stand-in tool chain), Goto address, the font and colour
// reaching every kind of window, and the start of the TQ40 tool.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <dlfcn.h>
#include <Qsci/qscilexer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/output_wnd.h"
#include "gui/testing/output_lines.h"
#include "gui/work_control_bar.h"
#include "gui/work_tab_ctrl.h"
#include "ide/debug/debug_view_reads.h"
#include "ide/debug/ide_dis_wnd.h"
#include "ide/debug/ide_output_wnd.h"
#include "ide/debug/ide_memory.h"
#include "ide/debug/register_wnd.h"
#include "ide/debug/stack_wnd.h"
#include "ide/debug/watch_wnd.h"
#include "gui/my_list_ctrl.h"
#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_text_buffer.h"
#include "ide/editor/ide_view.h"
#include "ide/editor/syntax_parser.h"
#include "ide/model/line_flags.h"
#include "ide/model/tests/test_support.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/small_dialogs.h"
#include "ide/shell/workspace_trees.h"
#include "platform/process_runner.h"
#include "platform/profile_store.h"
#include "platform/qt/colorref.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"

namespace quenlor::ide::test {
namespace {

constexpr const char* kSource = "char ticks;\nint total = 5;\nvoid main(void)\n{\n    ticks++;\n}\n";

class FrameToolsTest : public InstallTree {
protected:
    // The install tree must exist before setExecutableDirForTesting points the program at it, so
    // the base SetUp runs first and the bin folder is created before the copy.
    void SetUp() override {
        InstallTree::SetUp();
        const std::string bin = joinPath(folders.installDir, "simulation/picc_compiler/bin");
        ASSERT_TRUE(makeDirectories(bin));
        // Copies the file named by VXPICC_STAND_IN into the install tree as vxpicc, so builds
        // started by the frame find a compiler at the expected place.
        std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(bin, "vxpicc"));
        setExecutableDirForTesting(folders.installDir);
        work = joinPath(tmp.path(), "work");
        writeText(joinPath(work, "main.c"), kSource);
        writeText(joinPath(work, "boot.asm"), "start:\n  nop\n  goto start\n  nop\n");
        writeText(joinPath(work, "notes.asm"), "; one\n; two\n; three\n");
    }
    void TearDown() override {
        // The frame is hidden before the app is destroyed, and the executable folder is reset last
        // so later tests do not inherit this install tree.
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setExecutableDirForTesting({});
    }
    // Hides and destroys any app from an earlier start before building a new one on the same
    // config folder, so settings written by the earlier run are read back by the new one.
    CMainFrame& start() {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        EXPECT_TRUE(app->InitInstance({}));
        // Replaces the program launcher: every request is recorded in started and answered with a
        // made-up process id and no error text, so no external tool really runs.
        app->startProgram = [this](const ProcessRequest& request) {
            started.push_back(request);
            return ProcessStart{4242, {}};
        };
        return frame();
    }
    CMainFrame& frame() { return *app->mainFrame(); }
    // Writes a project file p.tzp in the work folder with device FX14A and main.c as its only
    // file, then opens it through the frame; returns the project's path.
    std::string openProject() {
        const std::string path = joinPath(work, "p.tzp");
        CProject project(app->projectSettings());
        project.projectPath = path;
        project.projectFolder = work;
        EXPECT_TRUE(project.SetDevice("FX14A"));
        project.AddFile(joinPath(work, "main.c"));
        EXPECT_TRUE(project.Save(path));
        EXPECT_TRUE(frame().OpenProject(path));
        return path;
    }
    EditorDocumentWindow* open(const std::string& name) {
        // A null window means the app did not open the file, and the helper then returns null
        // instead of dereferencing it.
        QMdiSubWindow* child = app->OpenDocumentFile(joinPath(work, name)).window;
        return child ? editorWindowOf(child->widget()) : nullptr;
    }
    // The caret to a line of the active source, then the command.
    void toggleAt(int line) {
        CIDEView* view = frame().ActiveEditorView();
        ASSERT_NE(view, nullptr);
        // The caret is put at column 2, not 0, so caret() can tell a later jump to the line start
        // (index 0) from this placement.
        view->setCursorPosition(line, 2);
        frame().OnCommand(kCmdToggleBookmark);
    }
    // Bookmarked lines of a document.
    static std::vector<int> marked(EditorDocumentWindow* editor) {
        std::vector<int> lines;
        // Scans every line of the document's buffer and keeps those whose flags have
        // LINE_FLAG_BOOKMARK set, in ascending line order.
        const IdeTextBuffer& buffer = editor->document().buffer();
        for (int line = 0; line < buffer.lineCount(); ++line)
            if (buffer.lineFlags(line) & LINE_FLAG_BOOKMARK) lines.push_back(line);
        return lines;
    }
    std::vector<Bookmark> listed() { return frame().bookmarks().items(); }
    // Path and line of the caret in the active source.
    std::pair<std::string, int> caret() {
        CIDEView* view = frame().ActiveEditorView();
        // With no active editor view the pair ("", -1) is returned, which never equals an expected
        // path and line.
        if (!view) return {"", -1};
        int line = 0, index = 0;
        view->getCursorPosition(&line, &index);
        return {view->document().filePath(), index == 0 ? line : -100 - line};
    }
    bool enabled(unsigned id) {
        // Commands' enabled states are refreshed first, since an action's state is only brought up
        // to date by UpdateCommandUI.
        frame().UpdateCommandUI();
        return frame().Action(id)->isEnabled();
    }
    std::string path(const std::string& name) const { return joinPath(work, name); }

    // These members live for the whole test, so the simulation variable, the data home under the
    // temporary folder and the fake dialogs and messages apply to every app a test starts.
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv dataHome{"XDG_DATA_HOME", joinPath(tmp.path(), "data")};
    ScopedFakeUiServices ui;
    std::string work;
    std::unique_ptr<CIDEApp> app;
    // Filled by the launcher set in start(); a test clears it itself when it starts the app more
    // than once.
    std::vector<ProcessRequest> started;
};

TEST_F(FrameToolsTest, BookmarksAcrossTwoDocumentsFollowTheListAndTheMarks) {
    start();
    // Right after start no editor is open, so the toggle command must be off.
    EXPECT_FALSE(enabled(kCmdToggleBookmark));   // no source to mark
    EditorDocumentWindow* boot = open("boot.asm");
    ASSERT_NE(boot, nullptr);
    // One open document without any bookmark still leaves Next, Previous and Clear off.
    for (unsigned id : {kCmdNextBookmark, kCmdPrevBookmark, kCmdClearBookmarks}) EXPECT_FALSE(enabled(id));
    // A located mark goes with the toggle.
    boot->view().GoToLineAndMark(3, LINE_FLAG_LOCATED, true, true);
    toggleAt(1);
    EXPECT_EQ(boot->document().buffer().findLineWithFlag(LINE_FLAG_LOCATED), -1);
    toggleAt(3);
    EditorDocumentWindow* main = open("main.c");
    ASSERT_NE(main, nullptr);
    toggleAt(4);
    // The frame's list holds three entries in two documents; the marks checked next must agree
    // with it line for line.
    EXPECT_EQ(listed(), (std::vector<Bookmark>{{1, path("boot.asm")}, {3, path("boot.asm")}, {4, path("main.c")}}));
    EXPECT_EQ(marked(boot), (std::vector<int>{1, 3}));
    EXPECT_EQ(marked(main), (std::vector<int>{4}));
    for (unsigned id : {kCmdNextBookmark, kCmdPrevBookmark, kCmdClearBookmarks}) EXPECT_TRUE(enabled(id));

    // Twice on one line: neither a bookmark nor a mark is left.
    toggleAt(2);
    toggleAt(2);
    EXPECT_EQ(marked(main), (std::vector<int>{4}));
    EXPECT_EQ(listed().size(), 3u);

    // Next from the newest wraps to the first and switches documents; previous comes back.
    const std::pair<std::string, int> steps[] = {
        {path("boot.asm"), 1}, {path("boot.asm"), 3}, {path("main.c"), 4}, {path("boot.asm"), 1}};
    for (const auto& expected : steps) {
        frame().OnCommand(kCmdNextBookmark);
        EXPECT_EQ(caret(), expected);
    }
    frame().OnCommand(kCmdPrevBookmark);
    EXPECT_EQ(caret(), std::make_pair(path("main.c"), 4));
    frame().OnCommand(kCmdPrevBookmark);
    EXPECT_EQ(caret(), std::make_pair(path("boot.asm"), 3));

    // Closing a document takes its bookmarks; next then stays in the other one.
    frame().FindDocumentWindow(path("boot.asm"))->close();
    // Closing the sub-window is finished by queued events, so they are processed before the list
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), (std::vector<Bookmark>{{4, path("main.c")}}));
    EXPECT_EQ(frame().bookmarks().current()->line, 4);   // moved back from boot.asm's line 3
    frame().OnCommand(kCmdNextBookmark);
    EXPECT_EQ(caret(), std::make_pair(path("main.c"), 4));
    EXPECT_EQ(frame().FindDocumentWindow(path("boot.asm")), nullptr);

    // A bookmark whose document is not open opens it.
    frame().bookmarks().Toggle(2, path("notes.asm"));
    frame().OnCommand(kCmdPrevBookmark);
    EXPECT_EQ(caret(), std::make_pair(path("main.c"), 4));
    frame().OnCommand(kCmdPrevBookmark);
    EXPECT_EQ(caret(), std::make_pair(path("notes.asm"), 2));

    // Clear all: every mark and the list, document by document.
    open("boot.asm");
    // boot.asm is opened again and given a mark so that Clear has marks in more than one open
    // document to remove.
    toggleAt(0);
    frame().OnCommand(kCmdClearBookmarks);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(frame().bookmarks().current(), nullptr);
    for (const char* name : {"boot.asm", "main.c"}) {
        // FindDocumentWindow is dereferenced without a check, as both documents are expected to
        // still be open after Clear.
        EditorDocumentWindow* editor = editorWindowOf(frame().FindDocumentWindow(path(name))->widget());
        EXPECT_TRUE(marked(editor).empty()) << name;
    }
    for (unsigned id : {kCmdNextBookmark, kCmdPrevBookmark, kCmdClearBookmarks}) EXPECT_FALSE(enabled(id));
}

// In every tab container only the active page shows, from the first show on.
void expectOnlyActivePagesShown(CMainFrame& frame) {
    // isVisibleTo(tab) judges a page only relative to its tab container, so the check holds even
    // while the bar itself is hidden.
    for (CWorkTabCtrl* tab : frame.findChildren<CWorkTabCtrl*>()) {
        SCOPED_TRACE(tab->objectName().toStdString());
        for (int i = 0; i < tab->GetPageCount(); ++i)
            EXPECT_EQ(tab->GetPageItem(i)->pWnd->isVisibleTo(tab), i == tab->GetActivePage())
                << tab->GetPageItem(i)->strTitle.toStdString();
    }
}

// What the user sees in the Output bar's page area: the page lying on top.
QWidget* shownOutputPage(CMainFrame& frame) {
    CWorkTabCtrl* tab = frame.TabCtrl(kBarOutput);
    QRect area;
    tab->GetClientRect(area);
    for (QWidget* w = tab->childAt(area.center()); w; w = w->parentWidget())
        if (w->parentWidget() == tab) return w;
    return nullptr;
}

TEST_F(FrameToolsTest, BuildShowsItsPageAndAnErrorLeadsToItsLineTheFirstTime) {
    start();
    expectOnlyActivePagesShown(frame());
    openProject();
    // main.c is rewritten so the build reports an error that links to main.c; the line with the
    // marker text has index 3, the line the caret is expected on later.
    writeText(path("main.c"), "char ticks;\nvoid main(void)\n{\n    ticks++; // vxpicc: error broken\n}\n");
    frame().TabCtrl(kBarOutput)->SetActivePage(1);   // "Find in Files" in front before the build
    frame().OnCommand(kCmdBuild);
    // A build is finished only when the frame has stopped building and the compiler runner has
    // stopped; the wait gives up after 30000 milliseconds.
    ASSERT_TRUE(waitUntil([&] { return !frame().IsBuilding() && !app->piccBuilder().Running(); }, 30000));
    QCoreApplication::processEvents();

    ASSERT_TRUE(frame().Bar(kBarOutput)->isVisible());
    for (unsigned id : {kCmdViewProject, kCmdViewOutput, kCmdViewFileLabel}) EXPECT_TRUE(enabled(id)) << id;
    CIDEOutputWnd* build = frame().buildOutput();
    // Although the second page was in front before the build, the build must have brought its own
    // page forward.
    ASSERT_EQ(shownOutputPage(frame()), build);
    expectOnlyActivePagesShown(frame());
    const std::vector<std::string> lines = gui::testing::outputLines(*build);
    int error = -1;
    // Picks the first output line whose ParseBuildLink result names a file ending in main.c; the
    // loop stops as soon as error is set.
    for (int i = 0; i < int(lines.size()) && error < 0; ++i)
        if (const auto link = ParseBuildLink(lines[size_t(i)]); link && link->file.ends_with("main.c")) error = i;
    ASSERT_GE(error, 0) << testing::PrintToString(lines);

    // One double click on the shown page: the file opens with the caret and
    // the located mark on the error's line.
    auto doubleClickError = [&] {
        // The viewport is repainted first so the row geometry read next is up to date.
        build->viewport()->repaint();
        const int row = error - build->m_nTopLine;
        QTest::mouseDClick(build->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(5, row * build->m_nLineHeight + build->m_nLineHeight / 2));
    };
    doubleClickError();
    ASSERT_EQ(caret(), std::make_pair(path("main.c"), 3));
    IdeTextBuffer& buffer = editorWindowOf(frame().FindDocumentWindow(path("main.c"))->widget())->document().buffer();
    EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), 3);

    // Mending the line takes the mark away; so do the next build and debug start.
    frame().ActiveEditorView()->insertAt(" ", 3, 4);
    EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), -1);
    // For each of Build and Debug the mark is first put back by the double click, the command must
    // clear it at once, the build page must stay in front, and the run must end before the next
    // pass.
    for (unsigned command : {kCmdBuild, kCmdDebug}) {
        doubleClickError();
        ASSERT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), 3);
        frame().OnCommand(command);
        EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), -1) << command;
        EXPECT_EQ(shownOutputPage(frame()), build);
        ASSERT_TRUE(waitUntil([&] { return !frame().IsBuilding() && !app->piccBuilder().Running(); }, 30000));
    }
}

// Bars come up showing what they hold, next to each other and after a
// layout remembered too small.
TEST_F(FrameToolsTest, BarsComeUpAtSizesThatShowTheirContent) {
    // Sizes remembered from a collapsed row.
    {
        // The store lives only inside this block, so it is gone before start() creates an app
        // reading the same config folder.
        ProfileStore profile(kCompanyKey, executableBaseName(), joinPath(tmp.path(), "config"));
        profile.writeInt("IDE-Output", "sizeHorzCY", 5);
        profile.writeInt("IDE-EEPROM", "sizeHorzCY", 5);
    }
    start();
    openProject();
    const std::string image = path("data.bin");
    std::string bytes;
    // 64 bytes cycling through 0xA0 to 0xAF; byte 17 is 0xA0 + 17 % 16 = 0xA1, which the EEPROM
    // page is later checked against.
    for (int i = 0; i < 64; ++i) bytes.push_back(char(0xA0 + i % 16));
    writeText(image, bytes);
    // The fake file dialog answers the open command with this image's path.
    ui.fake.fileAnswers = {QString::fromStdString(image)};
    frame().OnCommand(kCmdOpenEeprom);
    frame().ApplyBuildOutputStyle();   // the page's own font, as after a build
    QCoreApplication::processEvents();

    CIDEOutputWnd* build = frame().buildOutput();
    // Number of text lines the build page's viewport can hold: viewport height divided by the
    // height of one line in the page's font.
    auto linesShown = [&] {
        return build->viewport()->height() /
               QFontMetrics(build->m_font).size(Qt::TextSingleLine, QStringLiteral("fg")).height();
    };
    EXPECT_GE(linesShown(), 10);
    const int outputHeight = frame().Bar(kBarOutput)->height();

    frame().OnCommand(kCmdViewEeprom);
    QCoreApplication::processEvents();
    CWorkControlBar* eeprom = frame().Bar(kBarEeprom);
    ASSERT_TRUE(eeprom->isVisible());
    // Showing the EEPROM bar next to the Output bar must not shrink it below its earlier height.
    EXPECT_GE(frame().Bar(kBarOutput)->height(), outputHeight);
    EXPECT_GE(linesShown(), 10);
    CIDEMemory* data = frame().memoryPage(CIDEMemory::kEeprom);
    ASSERT_TRUE(data->isVisible());
    // At least 16 cells must be visible, rows times cells per row.
    EXPECT_GE(data->m_nRows * data->m_nCellsPerRow, 16);
    ASSERT_EQ(data->m_pData.size(), 64u);
    EXPECT_EQ(data->m_pData[17], 0xA1u);

    // The debug bars: the SFR list's columns side by side, the Watch tabs' names whole.
    for (unsigned id : {kBarSfr, kBarWatch}) frame().Bar(id)->show();
    QCoreApplication::processEvents();
    // Every heading and every text of the SFR list lies whole in its column
    // and inside the list.
    CMyListCtrl* registers = frame().registerWindow()->list();
    ASSERT_GT(registers->rowCount(), 1);
    const QFontMetrics listFont = registers->fontMetrics();
    int left = 0;
    // left sums the widths of the columns before c; every heading and cell text must be narrower
    // than its column and end inside the list's viewport.
    for (int c = 0; c < registers->columnCount(); ++c) {
        std::vector<QString> texts{registers->model()->headerData(c, Qt::Horizontal).toString()};
        for (int row = 0; row < registers->rowCount(); ++row) texts.push_back(registers->CellText(row, c));
        for (const QString& text : texts) {
            EXPECT_GT(registers->columnWidth(c), listFont.horizontalAdvance(text)) << text.toStdString();
            EXPECT_LE(left + listFont.horizontalAdvance(text), registers->viewport()->width()) << text.toStdString();
        }
        left += registers->columnWidth(c);
    }
    CWorkTabCtrl* watch = frame().TabCtrl(kBarWatch);
    for (int i = 0; i < watch->GetPageCount(); ++i) {
        const TabPageItem* tab = watch->GetPageItem(i);
        // The label starts 5 pixels into its tab and ends 2 before its edge.
        EXPECT_GE(tab->rcTab.width() - 7, QFontMetrics(watch->m_font).horizontalAdvance(tab->strTitle))
            << tab->strTitle.toStdString();
    }
}

// The hidden debug bars' pages come when a bar first shows or a page is
// asked for, set up for the project opened before and in the colour chosen
// before, whichever road reaches them first.
TEST_F(FrameToolsTest, DebugBarPagesComeAtTheirFirstUseSetUpForTheProject) {
    struct Case {
        const char* road;
        std::function<void(CMainFrame&)> reach;
    };
    // Each case reaches the debug bars by a different road; the checks after it are the same for
    // all three.
    const Case cases[] = {
        {"view command", [](CMainFrame& f) { f.OnCommand(kCmdViewSfr); }},
        {"bar shown", [](CMainFrame& f) { f.Bar(kBarStack)->show(); }},
        {"page asked for", [](CMainFrame& f) { f.memoryPage(CIDEMemory::kCode); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        // Each road gets a fresh app, so the widget looked up by that object name must be absent
        // again until the road is taken.
        start();
        EXPECT_EQ(frame().findChild<QWidget*>("211"), nullptr) << "built at start";
        openProject();
        // The debugger is reported halted before the pages exist, and reported back in edit state
        // at the end of the case before the app is destroyed.
        frame().OnDebugStateChanged(kRunHalted, 0);
        // The font and colour dialog is answered by choosing the entry named yellow and accepting
        // it.
        ui.fake.dialogHandler = [](QDialog& dialog) {
            auto* pick = qobject_cast<CFontColorDlg*>(&dialog);
            if (!pick) return int(QDialog::Rejected);
            pick->colour->setCurrentIndex(pick->colour->findText("yellow"));
            pick->accept();
            return pick->result();
        };
        frame().OnCommand(kCmdFontBkColor);
        // The frame must already hold the chosen colour before any debug page exists, so the pages
        // built later have to pick it up.
        ASSERT_EQ(frame().backgroundColor(), 0xDEF9FAu);
        c.reach(frame());
        QCoreApplication::processEvents();

        const CDeviceInfo& device = frame().project().device;
        ASSERT_NE(frame().findChild<QWidget*>("211"), nullptr);
        // Each memory page must be sized from the opened project's device: code to its ROM size,
        // data to its RAM size and EEPROM to its EEPROM size.
        EXPECT_EQ(frame().memoryPage(CIDEMemory::kCode)->GetLength(), device.romSize);
        EXPECT_EQ(frame().memoryPage(CIDEMemory::kData)->GetLength(), device.ramSize);
        EXPECT_EQ(frame().memoryPage(CIDEMemory::kEeprom)->GetLength(), device.eepromSize);
        EXPECT_EQ(frame().memoryPage(CIDEMemory::kData)->m_crBack, 0xDEF9FAu);
        EXPECT_GT(frame().registerWindow()->list()->rowCount(), 1);
        EXPECT_GT(frame().stackWindow()->list()->rowCount(), 0);
        EXPECT_EQ(frame().watchWindow(2)->list()->rowCount(), 1);   // the empty row to type into
        // Every debug bar must come up with its first page active.
        for (unsigned id : {kBarMemory, kBarSfr, kBarWatch, kBarStack, kBarEeprom})
            EXPECT_EQ(frame().TabCtrl(id)->GetActivePage(), 0) << id;
        frame().OnDebugStateChanged(kRunEdit, 0);
        app->mainFrame()->hide();
        app.reset();
    }
}

// A file that is no project, chosen or dropped, is refused by name and
// reason; the project open before stays, and the file is never written.
TEST_F(FrameToolsTest, AFileThatIsNoProjectIsRefusedAndTheOpenProjectStays) {
    start();
    const std::string project = openProject();
    const QString caption = frame().windowTitle();
    const std::string garbage = path("garbage.tzp");
    // The length is passed explicitly so the string keeps every byte of the literal.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
    writeText(garbage, bytes);
    // Two ways to reach a file: the Open Project command answered by the fake file dialog, and
    // opening it as a document as a drop does.
    const std::function<void()> routes[] = {
        [&] {
            ui.fake.fileAnswers = {QString::fromStdString(garbage)};
            frame().OnCommand(kCmdOpenProject);
        },
        [&] { app->OpenDocumentFile(garbage); },
    };
    for (const auto& open : routes) {
        ui.fake.messages.clear();
        open();
        // Exactly one message per route, naming the file and the reason, while the project, its
        // path and the window title stay as they were.
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        const std::string text = ui.fake.messages[0].text.toStdString();
        EXPECT_NE(text.find(garbage), std::string::npos) << text;
        EXPECT_NE(text.find("not a project file"), std::string::npos) << text;
        EXPECT_TRUE(frame().project().isOpen);
        EXPECT_EQ(frame().project().projectPath, project);
        EXPECT_EQ(frame().windowTitle(), caption);
    }
    // Closing the project must succeed, and the refused file's bytes must still be exactly what
    // was written.
    EXPECT_TRUE(frame().OnCloseProject());
    EXPECT_EQ(readText(garbage), bytes);
}

TEST_F(FrameToolsTest, ClearAndCopyActOnTheShownOutputPage) {
    start();
    openProject();
    CWorkTabCtrl* tabs = frame().TabCtrl(kBarOutput);
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        int page;
        COutputWnd* wnd;
        COutputWnd* other;
    };
    // Each case names the page put in front, its window and the window of the other page, which
    // must be left untouched.
    for (const Case& c : {Case{0, frame().buildOutput(), frame().findOutput()},
                          Case{1, frame().findOutput(), frame().buildOutput()}}) {
        SCOPED_TRACE(c.page);
        tabs->SetActivePage(c.page);
        c.wnd->Clear();
        c.other->Clear();
        c.wnd->InsertLine("first");
        c.wnd->InsertLine("second line");
        c.other->InsertLine("elsewhere");
        frame().OnCommand(kCmdOutputCopy);
        // Copy joins the lines of the shown page only, each ended by a carriage return and line
        // feed, the last one included.
        EXPECT_EQ(clipboard->text(), "first\r\nsecond line\r\n");
        frame().OnCommand(kCmdOutputClear);
        EXPECT_EQ(c.wnd->GetLineCount(), 0);
        // Clear empties only the shown page; the other keeps its one line.
        EXPECT_EQ(c.other->GetLineCount(), 1);
        // An empty page leaves an empty text.
        frame().OnCommand(kCmdOutputCopy);
        EXPECT_EQ(clipboard->text(), "");
    }

    // The page's own menu reaches the same commands.
    tabs->SetActivePage(0);
    frame().buildOutput()->Clear();
    frame().buildOutput()->InsertLine("from the menu");
    // The page's context menu is found by its object name, and its actions by the command id
    // written as a decimal string.
    QMenu* menu = frame().buildOutput()->findChild<QMenu*>("154");
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QString::number(kCmdOutputCopy))->trigger();
    EXPECT_EQ(clipboard->text(), "from the menu\r\n");
    menu->findChild<QAction*>(QString::number(kCmdOutputClear))->trigger();
    EXPECT_EQ(frame().buildOutput()->GetLineCount(), 0);

    // Copy after a build: the lines the build wrote, as they stand.
    frame().OnCommand(kCmdBuild);
    ASSERT_TRUE(waitUntil([&] { return !frame().IsBuilding() && !app->piccBuilder().Running(); }, 30000));
    // main.c still holds kSource here, so the build is expected to end with result 0.
    ASSERT_EQ(frame().lastBuildResult(), 0);
    tabs->SetActivePage(0);
    frame().OnCommand(kCmdOutputCopy);
    std::string expected;
    // The expected text is the build page's lines read back, each followed by a carriage return
    // and line feed.
    for (const std::string& line : gui::testing::outputLines(*frame().buildOutput())) expected += line + "\r\n";
    EXPECT_GE(frame().buildOutput()->GetLineCount(), 5);
    EXPECT_EQ(clipboard->text().toStdString(), expected);
    // The summary line names the project p from p.tzp and reports no errors and no warnings.
    EXPECT_TRUE(clipboard->text().contains("\"p\" - 0 Error(s), 0 Warning(s).\r\n"));
}

TEST_F(FrameToolsTest, FindInFilesShowsAFreshPageAndRestylesIt) {
    start();
    openProject();
    CWorkTabCtrl* tabs = frame().TabCtrl(kBarOutput);
    // The bar is hidden, the first page put in front, and the find page given an old line and its
    // own background, so the handler can tell what the command did before its dialog ran.
    frame().Bar(kBarOutput)->hide();
    tabs->SetActivePage(0);
    frame().findOutput()->InsertLine("an old search");
    frame().findOutput()->SetBkColor(0x123456);
    bool clearedFirst = false;
    // The handler runs in place of the dialog and records whether the bar was shown, page 1 was in
    // front and the find page was empty at that moment; it then cancels.
    ui.fake.dialogHandler = [&](QDialog&) {
        clearedFirst = frame().Bar(kBarOutput)->isVisible() && tabs->GetActivePage() == 1 &&
                       frame().findOutput()->GetLineCount() == 0;
        return int(QDialog::Rejected);
    };
    frame().OnCommand(kCmdFindInFiles);
    EXPECT_TRUE(clearedFirst);
    // Even after the dialog is cancelled the find page must carry the frame's background and an
    // Arial font 15 pixels high.
    EXPECT_EQ(frame().findOutput()->m_crBack, frame().backgroundColor());
    EXPECT_EQ(frame().findOutput()->m_font.family(), "Arial");
    EXPECT_EQ(frame().findOutput()->m_font.pixelSize(), 15);
}

TEST_F(FrameToolsTest, GotoAddressMovesTheDisassemblyWindow) {
    start();
    openProject();
    // Goto address stays off until a disassembly window exists and is active.
    EXPECT_FALSE(enabled(kCmdGotoAddress));
    frame().ToggleDisassemblyWindow();
    ASSERT_NE(frame().disassemblyView(), nullptr);
    frame().mdiArea()->setActiveSubWindow(frame().disassemblyWindow());
    ASSERT_TRUE(enabled(kCmdGotoAddress));
    CIDEDisWnd* view = frame().disassemblyView();
    // The window is given a normal state and a fixed size so the number of visible rows stays the
    // same across the cases.
    frame().disassemblyWindow()->showNormal();
    frame().disassemblyWindow()->resize(500, 300);
    QCoreApplication::processEvents();

    struct Case {
        const char* typed;
        bool accepted;
        int shown;   // a line that must be on screen afterwards
    };
    // Hex is accepted with or without the 0x prefix; the two refused inputs leave the view where
    // 0x3FE put it, so their shown line stays 0x3FE.
    const Case cases[] = {{"0x200", true, 0x200}, {"3fe", true, 0x3FE}, {"3FF", false, 0x3FE}, {"zz", false, 0x3FE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui.fake.messages.clear();
        QString range;
        // Records the range text the dialog shows, types the case's input and accepts.
        ui.fake.dialogHandler = [&](QDialog& dialog) {
            auto* go = qobject_cast<CGotoDlg*>(&dialog);
            if (!go) return int(QDialog::Rejected);
            range = go->range->text();
            go->edit->setText(c.typed);
            go->accept();
            return go->result();
        };
        frame().OnCommand(kCmdGotoAddress);
        EXPECT_EQ(ui.fake.dialogsRun.back(), "155");
        // The range shown runs from 0 to the device's ROM size written in upper-case hex after 0x.
        EXPECT_EQ(range, "Address Range : 0 - 0x" + QString::number(frame().project().device.romSize, 16).toUpper());
        EXPECT_EQ(ui.fake.messages.size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(ui.fake.messages[0].text, "Address exceeds the memory limit!");
        }
        // The expected line must lie on screen: at or below the top line and before top line plus
        // visible rows.
        EXPECT_LE(view->topLine(), c.shown);
        EXPECT_GT(view->topLine() + view->visibleRows(), c.shown);
    }
    // Another window in front: the command is off.
    open("boot.asm");
    // With a source window in front the disassembly is no longer active, so the command turns off.
    EXPECT_FALSE(enabled(kCmdGotoAddress));
}

TEST_F(FrameToolsTest, FontAndBackgroundReachEveryKindOfWindow) {
    start();
    openProject();
    EditorDocumentWindow* back = open("boot.asm");
    EditorDocumentWindow* front = open("main.c");
    ASSERT_TRUE(back && front);
    const uint32_t before = frame().backgroundColor();
    // Answers the next font and colour dialog with the given font name and colour entry; with ok
    // false it cancels without accepting, after filling the fields.
    auto choose = [&](const char* font, const char* colour, bool ok) {
        ui.fake.dialogHandler = [=](QDialog& dialog) {
            auto* pick = qobject_cast<CFontColorDlg*>(&dialog);
            if (!pick) return int(QDialog::Rejected);
            pick->font->setEditText(font);
            pick->colour->setCurrentIndex(pick->colour->findText(colour));
            if (!ok) return int(QDialog::Rejected);
            pick->accept();
            return pick->result();
        };
        frame().OnCommand(kCmdFontBkColor);
    };
    // Reads the background of the normal-text style straight from the Scintilla control as a
    // colour value.
    auto editorBack = [](CIDEView& view) {
        return uint32_t(
            view.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, static_cast<unsigned long>(kColorNormalText)));
    };
    auto editorFont = [](CIDEView& view) { return view.lexer()->font(kColorNormalText).family(); };

    // Cancel changes nothing.
    choose("Monaco", "white", false);
    EXPECT_EQ(frame().backgroundColor(), before);
    // After a cancel the profile holds no BkColor, so the default -1 comes back.
    EXPECT_EQ(app->profile().getInt("Settings", "BkColor", -1), -1);

    choose("Monaco", "white", true);
    EXPECT_EQ(ui.fake.dialogsRun.back(), "244");
    EXPECT_EQ(app->profile().getInt("Settings", "BkColor", -1), 0xFFFFFF);
    EXPECT_EQ(app->profile().getString("CCrystalTextView", "FaceName"), "Monaco");
    EXPECT_EQ(frame().backgroundColor(), 0xFFFFFFu);
    for (int kind : {CIDEMemory::kCode, CIDEMemory::kData, CIDEMemory::kEeprom}) {
        SCOPED_TRACE(kind);
        ASSERT_NE(frame().memoryPage(kind), nullptr);
        EXPECT_EQ(frame().memoryPage(kind)->m_crBack, 0xFFFFFFu);
    }
    for (COutputWnd* page : std::vector<COutputWnd*>{frame().buildOutput(), frame().findOutput()}) {
        EXPECT_EQ(page->m_crBack, 0xFFFFFFu);
        // Pages get black text together with the chosen background and keep the Arial font
        // whatever font was picked.
        EXPECT_EQ(page->m_crText, 0u);
        EXPECT_EQ(page->m_font.family(), "Arial");
    }
    EXPECT_EQ(frame().projectTree()->palette().color(QPalette::Base), QColor(Qt::white));
    // The register and stack lists plus each of the kWatchListCount watch pages must all take the
    // white base colour.
    std::vector<CDebugListWnd*> lists = {frame().registerWindow(), frame().stackWindow()};
    for (int page = 0; page < kWatchListCount; ++page) lists.push_back(frame().watchWindow(page));
    for (CDebugListWnd* list : lists) {
        ASSERT_NE(list, nullptr);
        SCOPED_TRACE(list->windowName().toStdString());
        EXPECT_EQ(list->list()->palette().color(QPalette::Base), QColor(Qt::white));
    }
    // The active source takes the font and colour; the one behind keeps its own.
    EXPECT_EQ(editorBack(front->view()), 0xFFFFFFu);
    EXPECT_EQ(editorFont(front->view()), "Monaco");
    // The source behind the active one keeps the background and font it had before the change.
    EXPECT_EQ(editorBack(back->view()), before);
    EXPECT_NE(editorFont(back->view()), "Monaco");

    // A colour picked again later is taken from the profile, not from the start.
    choose("Monaco", "yellow", true);
    EXPECT_EQ(frame().backgroundColor(), 0xDEF9FAu);
    EXPECT_EQ(frame().memoryPage(CIDEMemory::kData)->m_crBack, 0xDEF9FAu);
    EXPECT_EQ(editorBack(front->view()), 0xDEF9FAu);
}

// The code generator is not loaded with the IDE: the first Program Generator
// loads it, with no message that it is missing.
TEST_F(FrameToolsTest, ProgramGeneratorLoadsTheCodeGeneratorAtItsFirstUse) {
    start();
    // RTLD_NOLOAD only reports whether the library is already loaded, without loading it, so null
    // here means the IDE did not load it at start.
    EXPECT_EQ(::dlopen(kCodeGeneratorLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded at start";
    openProject();
    ASSERT_NE(open("main.c"), nullptr);   // the command shows with a document open
    // Messages already shown are counted so that only those caused by the command are compared.
    const size_t messages = ui.fake.messages.size();
    frame().OnCommand(kCmdProgramGenerator);
    EXPECT_EQ(ui.fake.messages.size(), messages) << ui.fake.messages.back().text.toStdString();
    EXPECT_NE(::dlopen(kCodeGeneratorLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(FrameToolsTest, ProgramOtpStartsTheToolOfTheSwitchedFolderWithoutWaiting) {
    // The pass is run with the simulation variable set and without it; the switched folder decides
    // which tool path is started.
    for (const bool simulated : {true, false}) {
        SCOPED_TRACE(simulated);
        // This scoped value shadows the fixture's setting for the pass and is restored when the
        // pass ends.
        ScopedEnv switched("QUENLOR_SIMULATE", simulated ? "1" : nullptr);
        started.clear();
        start();
        EXPECT_TRUE(enabled(kCmdProgramOtp));
        frame().OnCommand(kCmdProgramOtp);
        // The command must start exactly one program, with no arguments, from the chosen TQ40
        // folder under the install tree, and return without waiting for it.
        ASSERT_EQ(started.size(), 1u);
        const std::string folder = joinPath(folders.installDir, simulated ? "simulation/TQ40" : "TQ40");
        EXPECT_EQ(started[0].program, joinPath(folder, "TZ-TQ40"));
        EXPECT_EQ(started[0].workingDir, folder);
        EXPECT_TRUE(started[0].arguments.empty());
        // A failed start says nothing: the tool is outside the IDE.
        app->startProgram = [](const ProcessRequest&) { return ProcessStart{0, "not there"}; };
        frame().OnCommand(kCmdProgramOtp);
        EXPECT_TRUE(ui.fake.messages.empty());
    }
}

TEST(Tq40StandInTest, LivesOnlyInTheSimulationFolderAndWaitsWithItsMessage) {
    // The tool must exist under simulation/TQ40 in the binary folder and no TQ40 folder may exist
    // beside it.
    EXPECT_TRUE(fileExists(joinPath(QUENLOR_BIN_DIR, "simulation/TQ40/TZ-TQ40")));
    EXPECT_FALSE(std::filesystem::exists(joinPath(QUENLOR_BIN_DIR, "TQ40")));
    ProcessRequest request;
    request.program = joinPath(QUENLOR_BIN_DIR, "simulation/TQ40/TZ-TQ40");
    request.workingDir = joinPath(QUENLOR_BIN_DIR, "simulation/TQ40");
    // The tool runs on Qt's offscreen platform so it needs no display, and is stopped after 1500
    // milliseconds.
    request.environment["QT_QPA_PLATFORM"] = "offscreen";
    request.timeout = std::chrono::milliseconds(1500);
    // It shows its message until someone answers it.
    EXPECT_EQ(runProcess(request).end, ProcessResult::End::TimedOut);
}

}  // namespace
}  // namespace quenlor::ide::test

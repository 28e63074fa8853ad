// The workspace trees and the project commands, driven through the real main
// frame: its menus, the trees' mouse and keys, and the fake dialogs.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QWizard>
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <utime.h>

#include "gui/output_wnd.h"
#include "gui/work_tab_ctrl.h"
#include "ide/shell/tests/dialog_answers.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "ide/model/line_flags.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/project_wizard.h"
#include "ide/shell/settings_sheet.h"
#include "ide/model/tests/test_support.h"
#include "ide/shell/workspace_trees.h"
#include "ide/shell/tests/new_file_answer.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"

namespace quenlor::ide::test {
namespace {

// Collects the first-column text of each direct child of parent, in tree order. Tests compare it
// with ordered lists, so they check the order the tree shows and not only which items are present.
QStringList texts(const QTreeWidgetItem* parent) {
    QStringList list;
    for (int i = 0; i < parent->childCount(); ++i) list << parent->child(i)->text(0);
    return list;
}

// Returns the first direct child whose first-column text equals text, or nullptr when none does.
// When a name appears twice, as "dup.asm" does later, only the first match is ever returned.
QTreeWidgetItem* childNamed(const QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

std::vector<int> lines(const QTreeWidgetItem* file) {
    std::vector<int> list;
    for (int i = 0; i < file->childCount(); ++i) list.push_back(file->child(i)->data(0, kItemDataRole).toInt());
    return list;
}

// Scrolls first so that the rectangle, and the click point taken from its centre, lie inside the
// visible viewport.
QPoint centre(QTreeWidget& tree, QTreeWidgetItem* item) {
    tree.scrollToItem(item);
    return tree.visualItemRect(item).center();
}

// A user's double-click: the first click's press sets the item the second one opens.
void doubleClick(QTreeWidget& tree, QTreeWidgetItem* item) {
    // Both events go to the viewport at the same point, so the press, the click and the
    // double-click all hit the same item.
    const QPoint at = centre(tree, item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
}

// Sets the access and modification times of path to when, in seconds since the epoch. An ASSERT
// inside a void helper only returns from this helper on failure; the calling test keeps running.
void setModificationTime(const std::string& path, std::time_t when) {
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Each test gets an installed tree from InstallTree, its own data home, and a work folder holding
// two sources. It also gets a freshly initialised application whose main frame the tests drive.
// File choices, message boxes and dialogs are answered from what the test queues in ui.fake.
class WorkspaceTest : public InstallTree {
protected:
    // The executable folder and XDG_DATA_HOME are set before CIDEApp is built and initialised, so
    // the app starts with the test's folders already in place.
    void SetUp() override {
        InstallTree::SetUp();
        setExecutableDirForTesting(folders.installDir);
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", joinPath(tmp.path(), "data"));
        work = joinPath(tmp.path(), "work");
        // main.asm holds the labels "start:" and "loop:", and other.c holds one function head,
        // "int get(void)", on its second line; later trees are checked against these.
        writeText(joinPath(work, "main.asm"), "start:\n  nop\nloop: goto loop ; wait\n");
        writeText(joinPath(work, "other.c"), "int x;\nint get(void)\n{\n  return x;\n}\n");
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        ASSERT_TRUE(app->InitInstance({}));
    }
    // Undoes SetUp in reverse order. The frame is hidden before the app is destroyed, and the null
    // checks cover a SetUp that failed before the app or its frame existed. Resetting dataHome
    // restores the previous XDG_DATA_HOME.
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setExecutableDirForTesting({});
        dataHome.reset();
    }

    // Builds the project through CProject instead of writing the text by hand. Every listed name
    // is joined to work and the device is FX14A. The files need not exist: gone.asm is listed but
    // never written. EXPECT is used rather than ASSERT because this helper returns a value.
    std::string writeProject(const std::string& name, const std::vector<std::string>& files) {
        const std::string path = joinPath(work, name);
        CProject project(app->projectSettings());
        project.projectPath = path;
        project.projectFolder = work;
        EXPECT_TRUE(project.SetDevice("FX14A"));
        for (const auto& f : files) project.AddFile(joinPath(work, f));
        EXPECT_TRUE(project.Save(path));
        return path;
    }
    CMainFrame& frame() { return *app->mainFrame(); }
    CProjectTree& files() { return *frame().projectTree(); }
    CSourceTree& sources() { return *frame().sourceTree(); }
    // UpdateCommandUI runs first so that the action's enabled state reflects the current
    // selection, not the state at the last refresh.
    bool enabled(unsigned id) {
        frame().UpdateCommandUI();
        return frame().Action(id)->isEnabled();
    }
    // Page 0 holds the Files tree and page 1 the sources tree. Waiting until the tree is visible
    // makes later mouse events land on a shown widget.
    void showPage(int page) {
        frame().TabCtrl(kBarWorkspace)->SetActivePage(page);
        QWidget* tree = page == 0 ? static_cast<QWidget*>(&files()) : &sources();
        ASSERT_TRUE(waitUntil([&] { return tree->isVisible(); }));
    }
    // The installed handler completes the new-project wizard with the given device chosen.
    void finishWizardWith(const QString& device) { ui.fake.dialogHandler = newProjectWizardAnswer(device); }

    // Members are destroyed in reverse order, so app goes before ui, and the fake services outlive
    // the application that calls them.
    ScopedFakeUiServices ui;
    std::unique_ptr<ScopedEnv> dataHome;
    std::string work;
    std::unique_ptr<CIDEApp> app;
};

// One project is followed through its whole life: create, add files, jump to a function, save,
// close, reopen, save a copy, and clean its folder.
TEST_F(WorkspaceTest, NewProjectAddFilesJumpSaveCloseReopenCopyAndClean) {
    const std::string folder = joinPath(tmp.path(), "new");
    writeText(joinPath(folder, "main.c"),
              "/* demo */\nint helper(int a)\n{\n  return a;\n}\nvoid main(void)\n{\n}\n");
    writeText(joinPath(folder, "boot.asm"), "start:\n  nop\nloop: goto loop ; wait\n");
    writeText(joinPath(folder, "chip.h"), "#define X 1\n");

    // New Project: the name typed without extension, the wizard, the project opened.
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(folder, "demo"))};
    // The name was typed without an extension, yet demo.tzp is expected, so the command appends
    // the project extension. The wizard's FX16M becomes the project's device.
    finishWizardWith("FX16M");
    frame().Action(kCmdNewProject)->trigger();
    const std::string path = joinPath(folder, "demo.tzp");
    ASSERT_TRUE(fileExists(path));
    ASSERT_TRUE(frame().project().isOpen);
    EXPECT_EQ(frame().project().projectPath, path);
    EXPECT_EQ(frame().project().device.deviceName, "FX16M");
    // The caption shows the project's folder, not the path of the project file.
    EXPECT_EQ(frame().windowTitle().toStdString(), "TZ-IDE - " + folder);
    EXPECT_EQ(files().root()->text(0), "Project 'demo': 0 Files(s)");

    // Add Files under the folder chosen in the tree.
    showPage(0);
    // With no folder selected, Add Files is disabled. Clicking the source folder enables it, and
    // each added file is placed under the folder that is current at that moment.
    EXPECT_FALSE(enabled(kCmdAddFiles));
    QTest::mouseClick(files().viewport(), Qt::LeftButton, {}, centre(files(), files().sourceFolder()));
    ASSERT_TRUE(enabled(kCmdAddFiles));
    // Each pass queues exactly one file answer and runs the command once, so the files go in one
    // at a time.
    for (const char* name : {"main.c", "boot.asm"}) {
        ui.fake.fileAnswers = {QString::fromStdString(joinPath(folder, name))};
        frame().OnCommand(kCmdAddFiles);
    }
    QTest::mouseClick(files().viewport(), Qt::LeftButton, {}, centre(files(), files().includeFolder()));
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(folder, "chip.h"))};
    frame().OnCommand(kCmdAddFiles);
    EXPECT_EQ(frame().project().fileCount(), 3);
    // main.c was added before boot.asm but is listed after it, so the folder is sorted by name and
    // not by insertion.
    EXPECT_EQ(texts(files().sourceFolder()), (QStringList{"boot.asm", "main.c"}));
    EXPECT_EQ(texts(files().includeFolder()), (QStringList{"chip.h"}));
    EXPECT_EQ(files().root()->text(0), "Project 'demo': 3 Files(s)");
    EXPECT_EQ(texts(sources().root()), (QStringList{"boot.asm", "main.c"}));
    QTreeWidgetItem* mainItem = childNamed(sources().root(), "main.c");
    ASSERT_NE(mainItem, nullptr);
    EXPECT_EQ(texts(mainItem), (QStringList{"int helper(int a)", "void main(void)"}));
    EXPECT_EQ(lines(mainItem), (std::vector<int>{2, 6}));
    EXPECT_EQ(texts(childNamed(sources().root(), "boot.asm")), (QStringList{"start:", "loop:"}));

    // A double-click on a function opens its file with the located mark on its head.
    showPage(1);
    doubleClick(sources(), mainItem->child(1));
    QMdiSubWindow* window = frame().FindDocumentWindow(joinPath(folder, "main.c"));
    ASSERT_NE(window, nullptr);
    CIDEView& view = editorWindowOf(window->widget())->view();
    CIDEDoc& doc = view.document();
    EXPECT_EQ(doc.filePath(), joinPath(folder, "main.c"));
    EXPECT_EQ(doc.buffer().findLineWithFlag(LINE_FLAG_LOCATED), 5);
    EXPECT_EQ(sources().locatedPath(), joinPath(folder, "main.c"));

    // Save ALL writes the source, reads its functions again and ends the mark.
    view.append("int added(char c)\n");
    // Save All writes the appended head to disk and rebuilds the function list, so the new head is
    // listed third. It also clears the located flag (-1 means no line carries it) and the tree's
    // located path.
    frame().OnCommand(kCmdSaveAll);
    EXPECT_NE(readText(joinPath(folder, "main.c")).find("int added(char c)"), std::string::npos);
    // The item is looked up again rather than reused, because the rebuilt tree's items need not be
    // the same objects as before.
    mainItem = childNamed(sources().root(), "main.c");
    EXPECT_EQ(texts(mainItem), (QStringList{"int helper(int a)", "void main(void)", "int added(char c)"}));
    EXPECT_EQ(doc.buffer().findLineWithFlag(LINE_FLAG_LOCATED), -1);
    EXPECT_TRUE(sources().locatedPath().empty());

    // Close empties both trees; the project file keeps the list.
    frame().OnCommand(kCmdCloseProject);
    EXPECT_FALSE(frame().project().isOpen);
    EXPECT_EQ(frame().windowTitle(), "TZ-IDE");
    // With no project open, the root shows an empty name and a count of zero.
    EXPECT_EQ(files().root()->text(0), "Project '': 0 Files(s)");
    EXPECT_EQ(files().sourceFolder()->childCount() + files().includeFolder()->childCount(), 0);
    EXPECT_EQ(sources().root()->childCount(), 0);

    // Reopening from the saved file restores both trees exactly as they were before the close.
    ui.fake.fileAnswers = {QString::fromStdString(path)};
    frame().OnCommand(kCmdOpenProject);
    ASSERT_TRUE(frame().project().isOpen);
    EXPECT_EQ(texts(files().sourceFolder()), (QStringList{"boot.asm", "main.c"}));
    EXPECT_EQ(texts(files().includeFolder()), (QStringList{"chip.h"}));
    EXPECT_EQ(texts(sources().root()), (QStringList{"boot.asm", "main.c"}));
    EXPECT_EQ(files().root()->text(0), "Project 'demo': 3 Files(s)");

    // Save As writes a copy; the project keeps its own file.
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(folder, "copy"))};
    // Save As writes copy.tzp with the file list, but the open project keeps pointing at demo.tzp.
    frame().OnCommand(kCmdSaveProjectAs);
    EXPECT_NE(readText(joinPath(folder, "copy.tzp")).find("main.c"), std::string::npos);
    EXPECT_EQ(frame().project().projectPath, path);

    // Clean: products and generated files go; sources, subfolders and
    // names that only contain a product extension stay.
    const char* products[] = {"demo.hex", "DEMO.LST", "build.bat", "main.o", "main.asm", "boot.o", "boot.lst"};
    const char* kept[] = {"sub/demo.hex", "data.hex.c", "map.map.txt", "main.c", "boot.asm", "chip.h", "copy.tzp"};
    for (const char* name : products) writeText(joinPath(folder, name), "x");
    // Files that already exist are not rewritten, so the real sources keep their contents.
    for (const char* name : kept) {
        if (!fileExists(joinPath(folder, name))) writeText(joinPath(folder, name), "x");
    }
    frame().OnCommand(kCmdClean);
    for (const char* name : products) EXPECT_FALSE(fileExists(joinPath(folder, name))) << name;
    for (const char* name : kept) EXPECT_TRUE(fileExists(joinPath(folder, name))) << name;
    // The reported count, 7, equals the number of products, so nothing that was kept is counted as
    // deleted.
    EXPECT_EQ(frame().PaneText(0), "Clean: 7 file(s) deleted");
}

// The project is loaded from hand-written text, to show how extensions and letter case decide
// where each file goes and in what order.
TEST_F(WorkspaceTest, TreesPlaceFilesByTheirNamesAndSortThemLetterCaseAside) {
    const std::vector<std::string> names = {"Zeta.c", "alpha.C",  "util.cpp",  "boot.asm",         "start.s",
                                            "chip.h", "regs.inc", "notes.txt", "src.c/readme.txt", "dup.asm"};
    // Count is 11 while names holds 10 entries. The loop writes File0 to File9, and File10 repeats
    // dup.asm.
    std::string list = "[File Count]\nCount=11\n[Project Files]\n";
    for (size_t i = 0; i < names.size(); ++i) {
        writeText(joinPath(work, names[i]), "lbl:\n");
        list += "File" + std::to_string(i) + "=" + names[i] + "\n";
    }
    list += "File10=dup.asm\n[Settings]\nDevice=FX14A\n";   // listed twice
    const std::string path = joinPath(work, "p.tzp");
    writeText(path, list);
    ASSERT_TRUE(frame().OpenProject(path));

    // Sorting ignores letter case, so alpha.C comes first and Zeta.c last. The duplicate appears
    // twice. notes.txt and src.c/readme.txt appear in no folder, yet the root still counts all 11
    // entries.
    EXPECT_EQ(texts(files().sourceFolder()),
              (QStringList{"alpha.C", "boot.asm", "dup.asm", "dup.asm", "start.s", "util.cpp", "Zeta.c"}));
    EXPECT_EQ(texts(files().includeFolder()), (QStringList{"chip.h", "regs.inc"}));
    EXPECT_EQ(files().topLevelItemCount(), 1);   // the two other files are not shown
    EXPECT_EQ(files().root()->text(0), "Project 'p': 11 Files(s)");
    // The sources tree takes regs.inc but not start.s or chip.h, which differs from the Files
    // tree's split.
    EXPECT_EQ(texts(sources().root()),
              (QStringList{"alpha.C", "boot.asm", "dup.asm", "dup.asm", "regs.inc", "util.cpp", "Zeta.c"}));
    // C files list heads, the others labels.
    EXPECT_EQ(texts(childNamed(sources().root(), "regs.inc")), QStringList{"lbl:"});
    // util.cpp holds only "lbl:", which is not a function head, so a C-family file shows no
    // children. regs.inc lists the same text as a label.
    EXPECT_TRUE(texts(childNamed(sources().root(), "util.cpp")).isEmpty());

    // Folders show open while expanded; a user's expanding selects the folder.
    showPage(0);
    // The source folder starts expanded with the open image and nothing selected. Collapsing it
    // switches the image and makes the source folder the selection. Expanding it again while the
    // root is current still reports the source folder.
    QTreeWidgetItem* folder = files().sourceFolder();
    EXPECT_EQ(ItemImage(folder), kProjectOpenFolder);
    EXPECT_EQ(frame().filesTreeSelection(), FilesTreeItem::None);
    folder->setExpanded(false);
    EXPECT_EQ(ItemImage(folder), kProjectClosedFolder);
    EXPECT_EQ(frame().filesTreeSelection(), FilesTreeItem::SourceFolder);
    files().setCurrentItem(files().root());
    folder->setExpanded(true);
    EXPECT_EQ(ItemImage(folder), kProjectOpenFolder);
    EXPECT_EQ(frame().filesTreeSelection(), FilesTreeItem::SourceFolder);
    EXPECT_EQ(ItemImage(sources().root()), kSourceOpenFolder);
}

// gone.asm is listed in the project but never written, so it stands for a missing file.
TEST_F(WorkspaceTest, TreeCommandsEditPropertiesAndRemove) {
    const std::string path = writeProject("p.tzp", {"main.asm", "other.c", "gone.asm"});
    ASSERT_TRUE(frame().OpenProject(path));
    showPage(0);
    QTreeWidgetItem* gone = childNamed(files().sourceFolder(), "gone.asm");
    ASSERT_NE(gone, nullptr);
    ui.fake.messages.clear();   // the load names the missing file

    // A file that is not there is named, nothing opens: from the menu and by double-click.
    QTest::mouseClick(files().viewport(), Qt::LeftButton, {}, centre(files(), gone));
    // Edit is enabled for a missing file. Both the menu command and the double-click then produce
    // one message each, giving the two counted below, and neither opens a window.
    ASSERT_TRUE(enabled(kCmdEditFile));
    frame().OnCommand(kCmdEditFile);
    doubleClick(files(), gone);
    const QString missing =
        QString::fromStdString(joinPath(work, "gone.asm")) +
        " does not exist. Please make sure the file is in project correctly. ";
    ASSERT_EQ(ui.fake.messages.size(), 2u);
    for (const auto& message : ui.fake.messages) {
        EXPECT_EQ(message.text, missing);
        EXPECT_EQ(message.caption, "File not exist");
        EXPECT_EQ(message.flags, unsigned(MB_ICONINFORMATION));
    }
    EXPECT_TRUE(frame().DocumentWindows().empty());

    // Edit opens a file that is there.
    QTest::mouseClick(files().viewport(), Qt::LeftButton, {}, centre(files(), childNamed(files().sourceFolder(), "main.asm")));
    // Selecting main.asm, which does exist, makes Edit open exactly one document window.
    frame().OnCommand(kCmdEditFile);
    ASSERT_EQ(frame().DocumentWindows().size(), 1u);

    // Properties: the path and the time of last change, or no time when there is none.
    std::tm when{};
    // tm_year counts years from 1900 and tm_mon counts months from 0, which is what the expected
    // text reads back. tm_isdst = -1 lets mktime decide on daylight saving, so the local hour
    // returns unchanged.
    when.tm_year = 121, when.tm_mon = 2, when.tm_mday = 4, when.tm_hour = 5, when.tm_min = 6, when.tm_sec = 7;
    when.tm_isdst = -1;
    setModificationTime(joinPath(work, "main.asm"), std::mktime(&when));
    QStringList shown;
    // For each dialog whose page is a CDlgProperty, the handler records the title, the file name
    // field and the modified label, then accepts.
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        dialog.show();
        auto* page = dialog.findChild<CDlgProperty*>();
        if (page) shown << dialog.windowTitle() << page->fileNameEdit()->text() << page->modifiedText()->text();
        return int(QDialog::Accepted);
    };
    // Three calls are made: main.asm (still current from the click), gone.asm (no time, so an
    // empty label) and the project root. That gives three entries each, nine in all.
    frame().OnCommand(kCmdProperties);
    files().setCurrentItem(gone);
    frame().OnCommand(kCmdProperties);
    files().setCurrentItem(files().root());
    frame().OnCommand(kCmdProperties);
    ASSERT_EQ(shown.size(), 9);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"File Property", QString::fromStdString(joinPath(work, "main.asm")),
                                            "2021-03-04, 05:06:07"}));
    EXPECT_EQ(shown.mid(3, 3), (QStringList{"File Property", QString::fromStdString(joinPath(work, "gone.asm")), ""}));
    EXPECT_EQ(shown[6], "Project Property");
    EXPECT_EQ(shown[7].toStdString(), path);
    EXPECT_FALSE(shown[8].isEmpty());

    // The right-click menu acts on the item under the mouse.
    QTreeWidgetItem* main = childNamed(files().sourceFolder(), "main.asm");
    // The right click itself makes main.asm the item the menu acts on.
    QTest::mouseClick(files().viewport(), Qt::RightButton, {}, centre(files(), main));
    QMenu* menu = files().contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "193");
    QStringList entries;
    // " (off)" is appended to disabled entries, so one list checks both the text and the state. On
    // a file item, Assemble and Add File are disabled.
    for (QAction* action : menu->actions()) entries << action->text() + (action->isEnabled() ? "" : " (off)");
    EXPECT_EQ(entries, (QStringList{"&Assemble (off)", "&Edit", "&Add File (off)", "&Remove File", "&Properties...",
                                    "Generate vxlib"}));
    // Cleared first so the next check proves that the removal itself marks the project modified.
    frame().project().modified = false;
    // Index 3 is "&Remove File" in the list checked above.
    menu->actions()[3]->trigger();
    EXPECT_EQ(texts(files().sourceFolder()), (QStringList{"gone.asm", "other.c"}));
    EXPECT_EQ(texts(sources().root()), (QStringList{"gone.asm", "other.c"}));
    EXPECT_EQ(frame().project().FindFileIndex(joinPath(work, "main.asm")), -1);
    EXPECT_TRUE(frame().project().modified);
    EXPECT_EQ(files().root()->text(0), "Project 'p': 2 Files(s)");
    // The file is removed from the project and both trees, but it stays on disk.
    EXPECT_TRUE(fileExists(joinPath(work, "main.asm")));

    // The Delete key removes a file; on the project item it removes nothing.
    files().setCurrentItem(childNamed(files().sourceFolder(), "other.c"));
    // Delete removes the current file from both trees. Pressed with the root current, it leaves
    // the count at 1.
    QTest::keyClick(&files(), Qt::Key_Delete);
    EXPECT_EQ(texts(files().sourceFolder()), QStringList{"gone.asm"});
    EXPECT_EQ(texts(sources().root()), QStringList{"gone.asm"});
    files().setCurrentItem(files().root());
    QTest::keyClick(&files(), Qt::Key_Delete);
    EXPECT_EQ(frame().project().fileCount(), 1);

    // From the menu bar with no file chosen the command says what it needs.
    const size_t said = ui.fake.messages.size();
    frame().OnCommand(kCmdRemoveFile);
    ASSERT_EQ(ui.fake.messages.size(), said + 1);
    EXPECT_TRUE(ui.fake.messages.back().text.contains("\"Files\" tree"));
    EXPECT_EQ(frame().project().fileCount(), 1);
}

// Reopening, a cancelled close and a switch to another project must each leave project files and
// trees as they were.
TEST_F(WorkspaceTest, OpeningAndClosingKeepProjectsIntact) {
    const std::string first = writeProject("first.tzp", {"main.asm", "other.c"});
    const std::string second = writeProject("second.tzp", {"other.c"});
    ASSERT_TRUE(frame().OpenProject(first));

    // The open project again: nothing asked, nothing written.
    struct stat before {};
    // The nanosecond part of the modification time is compared too, so a rewrite within the same
    // second would still show.
    ASSERT_EQ(::stat(first.c_str(), &before), 0);
    const std::string text = readText(first);
    ui.fake.fileAnswers = {QString::fromStdString(first)};
    frame().OnCommand(kCmdOpenProject);
    // Opening the already-open project, either from the menu or directly, succeeds silently and
    // leaves its file untouched.
    EXPECT_TRUE(frame().OpenProject(first));
    struct stat after {};
    ASSERT_EQ(::stat(first.c_str(), &after), 0);
    EXPECT_EQ(readText(first), text);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_EQ(texts(files().sourceFolder()), (QStringList{"main.asm", "other.c"}));

    // A cancelled save while closing keeps the project, its caption and its trees.
    auto opened = app->OpenDocumentFile(joinPath(work, "main.asm"));
    ASSERT_EQ(opened.kind, CIDEApp::Opened::Document);
    editorWindowOf(opened.window->widget())->view().append("  ; edited");
    const QString caption = frame().windowTitle();
    // Cancel answers the save question for the edited main.asm, which stops the close entirely.
    ui.fake.messageAnswers = {IDCANCEL};
    frame().OnCommand(kCmdCloseProject);
    EXPECT_TRUE(frame().project().isOpen);
    EXPECT_EQ(frame().windowTitle(), caption);
    EXPECT_EQ(texts(files().sourceFolder()), (QStringList{"main.asm", "other.c"}));
    EXPECT_EQ(texts(sources().root()), (QStringList{"main.asm", "other.c"}));
    EXPECT_EQ(frame().project().fileCount(), 2);

    // A second project: the first one's list stays on disk, the trees show the second.
    ui.fake.messageAnswers = {IDNO};
    ASSERT_TRUE(frame().OpenProject(second));
    // A separate CProject reads first.tzp from disk, so the check does not depend on the frame's
    // state.
    CProject reread(app->projectSettings());
    reread.Load(first);
    EXPECT_EQ(reread.files(), (std::vector<std::string>{joinPath(work, "main.asm"), joinPath(work, "other.c")}));
    EXPECT_EQ(texts(files().sourceFolder()), QStringList{"other.c"});
    EXPECT_EQ(texts(sources().root()), QStringList{"other.c"});
}

TEST_F(WorkspaceTest, CancelledNewProjectOpensNothing) {
    const std::string first = writeProject("first.tzp", {"main.asm"});
    ASSERT_TRUE(frame().OpenProject(first));

    // No name chosen: the open project was closed first, nothing else opens.
    frame().OnCommand(kCmdNewProject);
    EXPECT_FALSE(frame().project().isOpen);
    CProject reread(app->projectSettings());
    reread.Load(first);
    EXPECT_EQ(reread.files(), std::vector<std::string>{joinPath(work, "main.asm")});

    // The wizard cancelled: no file.
    const std::string fresh = joinPath(work, "fresh.tzp");
    ui.fake.fileAnswers = {QString::fromStdString(fresh)};
    // Rejecting the wizard writes no project file, even though a name was given.
    ui.fake.dialogHandler = [](QDialog&) { return int(QDialog::Rejected); };
    frame().OnCommand(kCmdNewProject);
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_FALSE(frame().project().isOpen);

    // The save question of a modified document cancelled: nothing written or opened.
    QMdiSubWindow* untitled = frame().CreateDocumentWindow({});
    ASSERT_NE(untitled, nullptr);
    editorWindowOf(untitled->widget())->view().setText("int y;\n");
    ui.fake.fileAnswers = {QString::fromStdString(fresh)};
    finishWizardWith("FX14A");
    ui.fake.messageAnswers = {IDCANCEL};
    frame().OnCommand(kCmdNewProject);
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_FALSE(frame().project().isOpen);
    EXPECT_EQ(frame().DocumentWindows().size(), 1u);
    EXPECT_EQ(frame().windowTitle(), "TZ-IDE");
}

TEST_F(WorkspaceTest, SaveAllNamesUntitledDocumentsAndTheTreesFollow) {
    ASSERT_TRUE(frame().OpenProject(writeProject("p.tzp", {"main.asm"})));
    QMdiSubWindow* untitled = frame().CreateDocumentWindow({});
    ASSERT_NE(untitled, nullptr);
    editorWindowOf(untitled->widget())->view().setText("int fresh(void)\n{\n}\n");
    // The name dialog for the untitled document is answered with fresh.c in work.
    ui.fake.dialogHandler = newFileAnswer(work, "fresh.c");
    frame().OnCommand(kCmdSaveAll);
    EXPECT_EQ(readText(joinPath(work, "fresh.c")), "int fresh(void)\n{\n}\n");
    // The saved file joined the project: both trees list it with its function.
    EXPECT_EQ(texts(files().sourceFolder()), (QStringList{"fresh.c", "main.asm"}));
    QTreeWidgetItem* item = childNamed(sources().root(), "fresh.c");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(texts(item), QStringList{"int fresh(void)"});
    // The new file joins the project, so the count rises from 1 to 2.
    EXPECT_EQ(files().root()->text(0), "Project 'p': 2 Files(s)");
}

// Both build commands reach the same build routine, and closing non-project documents respects a
// cancelled save.
TEST_F(WorkspaceTest, BuildCommandsGoThroughTheBuildRoutineAndStrangersClose) {
    ASSERT_TRUE(frame().OpenProject(writeProject("p.tzp", {"main.asm"})));
    // Both reach the build routine, which clears the "Build" page first; an
    // assembler project without its tools ends there as a failed build: three
    // tools not found, the project, the summary and the end.
    for (unsigned id : {kCmdBuild, kCmdBuildAll}) {
        SCOPED_TRACE(id);
        // The stale line checks that the page is cleared. Six lines afterwards means the old line
        // is gone.
        frame().buildOutput()->InsertLine("an older line");
        frame().OnCommand(id);
        // The build runs while events are processed, so the checks wait until it has ended.
        ASSERT_TRUE(waitUntil([&] { return !frame().IsBuilding(); }));
        EXPECT_EQ(frame().buildOutput()->GetLineCount(), 6);
        EXPECT_EQ(frame().lastBuildResult(), -1);
        EXPECT_EQ(frame().afterBuild(), AfterBuild::Nothing);
    }

    // Documents outside the project close; a modified one asks first.
    writeText(joinPath(tmp.path(), "outside.asm"), "nop\n");
    writeText(joinPath(tmp.path(), "edited.asm"), "nop\n");
    app->OpenDocumentFile(joinPath(work, "main.asm"));
    app->OpenDocumentFile(joinPath(tmp.path(), "outside.asm"));
    auto edited = app->OpenDocumentFile(joinPath(tmp.path(), "edited.asm"));
    editorWindowOf(edited.window->widget())->view().append("; more");
    // Cancel keeps the edited document open. outside.asm closes without a question, and main.asm
    // stays because it belongs to the project.
    ui.fake.messageAnswers = {IDCANCEL};
    frame().CloseNonProjectDocuments();
    ASSERT_TRUE(waitUntil([&] { return frame().DocumentWindows().size() == 2; }));
    EXPECT_NE(frame().FindDocumentWindow(joinPath(work, "main.asm")), nullptr);
    EXPECT_NE(frame().FindDocumentWindow(joinPath(tmp.path(), "edited.asm")), nullptr);
    // Only the modified document asked; closing outside.asm produced no message.
    EXPECT_EQ(ui.fake.messages.size(), 1u);
}

}  // namespace
}  // namespace quenlor::ide::test

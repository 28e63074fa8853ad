// Find in files, Goto, the new-file, reload and font dialogs and the EEPROM
// image commands, driven through the real main frame and the fake dialogs.
#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "gui/testing/output_lines.h"
#include "gui/output_wnd.h"
#include "gui/work_control_bar.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/editor/ide_view.h"
#include "ide/editor/editor_rules.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/small_dialogs.h"
#include "ide/model/tests/test_support.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/testing/scoped_env.h"

namespace quenlor::ide::test {
namespace {

// Converts the page's output lines to a QStringList, so the tests can compare them with QString
// literals and use contains() on them.
QStringList pageLines(COutputWnd* page) {
    QStringList lines;
    for (const std::string& line : gui::testing::outputLines(*page)) lines << QString::fromStdString(line);
    return lines;
}

// Each test gets an install tree, a private XDG data folder, and a work folder holding main.asm.
// It also gets a started app with a saved project that is already open, so commands go through the
// real main frame while the fake UI services answer every dialog, message box and file chooser.
class SmallDialogsTest : public InstallTree {
protected:
    void SetUp() override {
        InstallTree::SetUp();
        // The install dir is set before the app is built, and TearDown clears it only after the
        // app is gone.
        setExecutableDirForTesting(folders.installDir);
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", joinPath(tmp.path(), "data"));
        work = joinPath(tmp.path(), "work");
        // main.asm has four lines, which GoToLineFromTheContextMenu needs for its valid cases ("3"
        // and the last line).
        writeText(joinPath(work, "main.asm"), "start:\n  nop\nloop: goto loop ; wait\n  count\n");
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        ASSERT_TRUE(app->InitInstance({}));
        CProject project(app->projectSettings());
        project.projectPath = joinPath(work, "p.tzp");
        project.projectFolder = work;
        // The EEPROM tests rely on this device: every image they expect is 64 bytes, and every
        // size limit they check is 0x40.
        ASSERT_TRUE(project.SetDevice("FX14A"));  // a 64-byte EEPROM
        project.AddFile(joinPath(work, "main.asm"));
        ASSERT_TRUE(project.Save(project.projectPath));
        ASSERT_TRUE(frame().OpenProject(project.projectPath));
    }
    void TearDown() override {
        // The frame is hidden before the app is destroyed. The app is reset before the executable
        // dir and XDG_DATA_HOME are restored, which is the reverse of the order in SetUp.
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setExecutableDirForTesting({});
        dataHome.reset();
    }
    CMainFrame& frame() { return *app->mainFrame(); }
    ProfileStore& profile() { return app->profile(); }
    // UpdateCommandUI is called first, so the action's enabled state matches the frame's current
    // state instead of a stale one.
    bool enabled(unsigned id) {
        frame().UpdateCommandUI();
        return frame().Action(id)->isEnabled();
    }

    // Declared first, so it is destroyed last: the fake services outlive the app, and the app is
    // still served by them while it shuts down.
    ScopedFakeUiServices ui;
    std::unique_ptr<ScopedEnv> dataHome;
    std::string work;
    std::unique_ptr<CIDEApp> app;
};

// ---------------------------------------------------------------------------
// Find in files

// Fills the dialog as a user would and presses OK; `during` runs while the
// search runs.
std::function<int(QDialog&)> findAnswer(const QString& text, const std::string& folder,
                                        std::function<void()> during = {}) {
    // The dialog is filled and accepted inside the handler, so the real validation in accept()
    // runs. Its result is returned to the caller as the dialog's exit code, and a dialog of any
    // other type is rejected.
    return [=](QDialog& dialog) {
        auto* find = qobject_cast<CFindInFilesDlg*>(&dialog);
        if (!find) return int(QDialog::Rejected);
        find->findCombo->setEditText(text);
        find->folderCombo->setEditText(QString::fromStdString(folder));
        find->accept();
        // singleShot(0) queues `during` instead of calling it now. It runs at the next event-loop
        // turn after the search has started, and `ran` being true in the guard test shows the
        // search processes events. It is only queued when accept() really accepted.
        if (find->result() == QDialog::Accepted && during) QTimer::singleShot(0, during);
        return find->result();
    };
}

TEST_F(SmallDialogsTest, FindInFilesFillsThePageAndTheHistory) {
    const std::string tree = joinPath(work, "tree");
    writeText(joinPath(tree, "a.c"), "int count;\nno\n");
    writeText(joinPath(tree, "sub/b.h"), "\tcount++;\n");
    // The file in .hidden also contains "count", yet the page lists only two hits, so the search
    // skips that folder.
    writeText(joinPath(tree, ".hidden/c.c"), "count\n");
    COutputWnd* page = frame().findOutput();
    // The output bar is hidden first, so the check below shows that the command itself makes it
    // visible.
    frame().Bar(kBarOutput)->hide();

    ui.fake.dialogHandler = findAnswer("count", tree);
    frame().Action(kCmdFindInFiles)->trigger();
    // dialogsRun records an id for each dialog the fake ran; the last entry must be the one for
    // this command.
    EXPECT_EQ(ui.fake.dialogsRun.back(), "151");
    EXPECT_TRUE(frame().Bar(kBarOutput)->isVisible());
    QStringList lines = pageLines(page);
    // Four lines: the heading, one line per hit, and the total. In a.c, the line "no" does not
    // match.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.front(), "Searching in files for \"count\".");
    EXPECT_TRUE(lines.contains(QString::fromStdString(tree + "/a.c:1: int count;")));
    // The tab in b.h is printed as a space, which gives two spaces after "1:".
    EXPECT_TRUE(lines.contains(QString::fromStdString(tree + "/sub/b.h:1:  count++;")));
    EXPECT_EQ(lines.back(), "2 occurrence(s) have been found");

    ui.fake.dialogHandler = findAnswer("absent", tree);
    frame().OnCommand(kCmdFindInFiles);
    // A search with no hits ends with a "can't find" line instead of a count.
    EXPECT_EQ(pageLines(page).back(), "can't find string \"absent\".");

    // Newest first, an equal entry moved up rather than repeated.
    ui.fake.dialogHandler = findAnswer("count", tree);
    frame().OnCommand(kCmdFindInFiles);
    const char* section = CFindInFilesDlg::kSection;
    // After the searches for count, absent and count again, only two find entries exist. The
    // repeated "count" was moved to the front instead of being stored twice. The folder, used
    // three times, is kept once.
    EXPECT_EQ(profile().getInt(section, "Count", 0), 2);
    EXPECT_EQ(profile().getString(section, "Find0"), "count");
    EXPECT_EQ(profile().getString(section, "Find1"), "absent");
    EXPECT_EQ(profile().getInt(section, "FolderCount", 0), 1);
    EXPECT_EQ(profile().getString(section, "Folder0"), tree);

    // However many are stored, 16 are read back; the folder starts at the project's.
    profile().writeInt(section, "Count", 20);
    for (int i = 0; i < 20; ++i) profile().writeString(section, "Find" + std::to_string(i), "t" + std::to_string(i));
    // std::nullopt stands for no active editor, so the find text comes from the history. The
    // folder argument fills the folder combo.
    CFindInFilesDlg dialog(profile(), std::nullopt, QString::fromStdString(work));
    EXPECT_EQ(dialog.findCombo->count(), 16);
    EXPECT_EQ(dialog.findCombo->currentText(), "t0");
    EXPECT_EQ(dialog.folderCombo->currentText().toStdString(), work);
    EXPECT_TRUE(dialog.subfolders->isChecked());
    EXPECT_FALSE(dialog.matchCase->isChecked());
    EXPECT_EQ(dialog.fileTypes->count(), 5);
    // An active editor gives its selection, also an empty one.
    CFindInFilesDlg fromEditor(profile(), QString(), QString::fromStdString(work));
    EXPECT_EQ(fromEditor.findCombo->currentText(), "");
}

TEST_F(SmallDialogsTest, FindInFilesRefusesEmptyFieldsAndGuardsWhatItWritesTo) {
    const std::string tree = joinPath(work, "tree");
    writeText(joinPath(tree, "a.c"), "count\n");

    struct Case {
        QString text;
        std::string folder;
        const char* message;
    };
    for (const Case& c : {Case{"count", "", "Please select folder!"}, Case{"", tree, "Find text can't be NULL!"}}) {
        ui.fake.messages.clear();
        int result = -1;
        // The handler returns Rejected itself, so the frame never searches. What is checked is the
        // result that accept() left behind: it stays Rejected when a field is empty, and exactly
        // one message box is shown.
        ui.fake.dialogHandler = [&](QDialog& dialog) {
            findAnswer(c.text, c.folder)(dialog);
            result = dialog.result();
            return int(QDialog::Rejected);
        };
        frame().OnCommand(kCmdFindInFiles);
        EXPECT_EQ(result, QDialog::Rejected) << c.message;  // the dialog stayed open
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_EQ(ui.fake.messages[0].text, c.message);
        EXPECT_EQ(ui.fake.messages[0].caption, "Message");
    }

    // While the search runs, another one, Close Project and exit are refused.
    bool ran = false, closed = true, exited = true, findEnabled = true;
    ui.fake.messages.clear();
    // These calls run while the search is in progress, through the queued `during` callback.
    ui.fake.dialogHandler = findAnswer("count", tree, [&] {
        ran = frame().findInFilesRunning();
        findEnabled = enabled(kCmdFindInFiles);
        closed = frame().OnCloseProject();
        exited = frame().close();
    });
    frame().OnCommand(kCmdFindInFiles);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(findEnabled);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(exited);
    EXPECT_TRUE(frame().project().isOpen);
    // No message comes from the find command, because its action is disabled. The refused close
    // and exit attempts leave two messages.
    EXPECT_EQ(ui.fake.messages.size(), 2u);
    // Once the search is over, the running flag clears, the command is enabled again, and the
    // project can be closed.
    EXPECT_FALSE(frame().findInFilesRunning());
    EXPECT_TRUE(enabled(kCmdFindInFiles));
    EXPECT_TRUE(frame().OnCloseProject());
}

// ---------------------------------------------------------------------------
// Goto

TEST_F(SmallDialogsTest, GoToLineFromTheContextMenu) {
    // The document is opened through the app, so the view below belongs to a real editor child
    // window.
    QMdiSubWindow* child = app->OpenDocumentFile(joinPath(work, "main.asm")).window;
    ASSERT_NE(child, nullptr);
    CIDEView& view = editorWindowOf(child->widget())->view();
    const int lines = view.lines();
    ASSERT_GE(lines, 4);

    struct Case {
        QString typed;
        bool moves;
        int line;
    };
    for (const Case& c : {Case{"3", true, 2}, Case{"1", true, 0}, Case{QString::number(lines), true, lines - 1},
                          Case{"0", false, 0}, Case{QString::number(lines + 1), false, 0}, Case{"x", false, 0}}) {
        SCOPED_TRACE(c.typed.toStdString());
        view.setCursorPosition(1, 2);
        ui.fake.messages.clear();
        QString label;
        int result = -1;
        ui.fake.dialogHandler = [&](QDialog& dialog) {
            auto* go = qobject_cast<CGotoDlg*>(&dialog);
            if (!go) return int(QDialog::Rejected);
            label = go->label->text();
            go->edit->setText(c.typed);
            go->accept();
            result = go->result();
            return result;
        };
        // The menu is owned here and deleted at the end of each case. The Goto action is found by
        // its object name.
        std::unique_ptr<QMenu> menu(view.BuildContextMenu({}));
        QAction* gotoLine = menu->findChild<QAction*>("32816");
        ASSERT_NE(gotoLine, nullptr);
        gotoLine->trigger();
        EXPECT_EQ(ui.fake.dialogsRun.back(), "155");
        EXPECT_EQ(label, "&Line : ");
        int line = 0, column = 0;
        view.getCursorPosition(&line, &column);
        if (c.moves) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(column, 0);
            EXPECT_FALSE(view.hasSelectedText());
            EXPECT_TRUE(ui.fake.messages.empty());
        } else {
            EXPECT_NE(result, QDialog::Accepted);
            EXPECT_EQ(line, 1);
            ASSERT_EQ(ui.fake.messages.size(), 1u);
            EXPECT_EQ(ui.fake.messages[0].text, "Line num exceeds the limit of the file!");
            EXPECT_EQ(ui.fake.messages[0].caption, "Message");
        }
    }
}

// Reports address mode with a ROM size of 0x7FE and 0x20 address lines, and records every address
// the dialog asks it to show.
struct FakeDisassembly : GotoOwner {
    bool addressMode() const override { return true; }
    uint32_t romSize() const override { return 0x7FE; }
    int addressLineCount() const override { return 0x20; }
    void showAddress(uint32_t address) override { shown.push_back(address); }
    std::vector<uint32_t> shown;
};

TEST_F(SmallDialogsTest, GotoAddressBounds) {
    FakeDisassembly owner;
    CGotoDlg dialog(owner);
    EXPECT_EQ(dialog.label->text(), "&Address : ");
    // The range label is built from romSize(), while the cases below are accepted or refused by a
    // smaller bound.
    EXPECT_EQ(dialog.range->text(), "Address Range : 0 - 0x7FE");
    struct Case {
        const char* typed;
        bool shown;
    };
    // Input is read as hex, with or without a 0x prefix and in either case, so "1e" and "0x1E" are
    // both 30. With 0x20 lines, 0x1E is accepted but 0x1F and 0x20 are refused, as are "zz", ""
    // and a bare "0x". Each refusal shows the same message.
    for (const Case& c : {Case{"1e", true}, Case{"0x1E", true}, Case{"0", true}, Case{"1F", false},
                          Case{"0x20", false}, Case{"zz", false}, Case{"", false}, Case{"0x", false}}) {
        SCOPED_TRACE(c.typed);
        ui.fake.messages.clear();
        owner.shown.clear();
        // The result is reset before each accept, because a refused accept does not change it;
        // otherwise an earlier Accepted would carry over.
        dialog.setResult(0);
        dialog.edit->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.shown);
        EXPECT_EQ(owner.shown.size(), c.shown ? 1u : 0u);
        if (!c.shown) {
            ASSERT_EQ(ui.fake.messages.size(), 1u);
            EXPECT_EQ(ui.fake.messages[0].text, "Address exceeds the memory limit!");
        }
    }
    // The list is cleared at the start of the last case, and "0x" is refused, so it ends empty.
    EXPECT_EQ(owner.shown, std::vector<uint32_t>{});
}

// ---------------------------------------------------------------------------
// New file, reload, font and colour

TEST(NewFileName, TheTypesExtensionComesOffTheEndOnly) {
    struct Case {
        const char* name;
        const char* extension;
        const char* base;
    };
    // The extension comes off only as the file's ending, and repeatedly: "test.c.c" becomes
    // "test". The match is case-sensitive ("t.C" stays), an extension in the middle stays, and an
    // empty extension changes nothing.
    for (const Case& c : {Case{"test.c.c", ".c", "test"}, Case{"test.c", ".c", "test"}, Case{"test", ".c", "test"},
                          Case{"my.c.file", ".c", "my.c.file"}, Case{"a.asm.c", ".asm", "a.asm.c"},
                          Case{"x.h", "", "x.h"}, Case{"t.C", ".c", "t.C"}})
        EXPECT_EQ(CNewFileDlg::BaseName(c.name, c.extension), c.base) << c.name;
}

TEST_F(SmallDialogsTest, NewFileDialogPlaceTypeAndResult) {
    const std::string elsewhere = joinPath(tmp.path(), "elsewhere");
    const std::string below = joinPath(work, "src");
    // A remembered folder outside the project gives way to the project folder.
    profile().writeString(CNewFileDlg::kSection, CNewFileDlg::kKey, elsewhere);
    {
        // The location and the title both show the project folder. Row 2 of the types list is
        // preselected, and OK stays disabled while the name is empty.
        CNewFileDlg dialog(profile(), work);
        EXPECT_EQ(dialog.location->text().toStdString(), work);
        EXPECT_EQ(dialog.windowTitle().toStdString(), work);
        EXPECT_EQ(dialog.types->currentRow(), 2);
        EXPECT_TRUE(dialog.addToProject->isChecked());
        EXPECT_FALSE(dialog.ok->isEnabled());
        dialog.name->setText("x");
        EXPECT_TRUE(dialog.ok->isEnabled());
        dialog.name->clear();
        EXPECT_FALSE(dialog.ok->isEnabled());
    }
    {
        // No project and no folder remembered: OK waits for a folder.
        profile().deleteKey(CNewFileDlg::kSection, CNewFileDlg::kKey);
        // With neither a project folder nor a remembered folder, a name alone does not enable OK.
        // accept() is refused and no path is set until Browse supplies a folder.
        CNewFileDlg dialog(profile(), "");
        dialog.name->setText("x");
        EXPECT_FALSE(dialog.ok->isEnabled());
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.GetPathName(), "");
        ui.fake.fileAnswers = {QString::fromStdString(below)};
        dialog.browse->click();
        EXPECT_TRUE(dialog.ok->isEnabled());
    }
    // A remembered folder inside the project (work/src) is kept instead of being replaced by the
    // project folder.
    profile().writeString(CNewFileDlg::kSection, CNewFileDlg::kKey, below);
    CNewFileDlg dialog(profile(), work);
    EXPECT_EQ(dialog.location->text().toStdString(), below);
    // Browse remembers the chosen folder.
    ui.fake.fileAnswers = {QString::fromStdString(elsewhere + "/")};
    dialog.browse->click();
    EXPECT_EQ(dialog.location->text().toStdString(), elsewhere + "/");
    EXPECT_EQ(profile().getString(CNewFileDlg::kSection, CNewFileDlg::kKey), elsewhere + "/");
    dialog.name->setText("test.c.c");
    dialog.addToProject->setChecked(false);
    dialog.accept();
    // Type row 2 gives ".c", and BaseName turns "test.c.c" into "test", so the result is test.c.
    // Row 0 gives "boot.asm".
    EXPECT_EQ(dialog.GetPathName(), elsewhere + "/test.c");
    EXPECT_FALSE(dialog.GetAddToProject());
    dialog.types->setCurrentRow(0);
    dialog.name->setText("boot");
    dialog.accept();
    EXPECT_EQ(dialog.GetPathName(), elsewhere + "/boot.asm");

    // An existing file is replaced only when the user agrees.
    writeText(joinPath(elsewhere, "old.c"), "keep\n");
    // The earlier accepts left the result Accepted, so it is reset to make the refusal visible.
    dialog.setResult(QDialog::Rejected);
    dialog.types->setCurrentRow(2);
    dialog.name->setText("old");
    ui.fake.messages.clear();
    // The queued No is used up by the first accept, which leaves the result Rejected and the path
    // from the last good accept. The second accept has no answer queued.
    ui.fake.messageAnswers = {IDNO};
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.GetPathName(), elsewhere + "/boot.asm");
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    dialog.accept();  // Yes
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPathName(), elsewhere + "/old.c");
}

TEST_F(SmallDialogsTest, ReloadQuestionAnswersWithItsButtons) {
    for (const auto& [button, answer] :
         {std::pair{"1126", ReloadAnswer::Yes}, std::pair{"1129", ReloadAnswer::All}, std::pair{"2", ReloadAnswer::Cancel}}) {
        // Each case clicks the button with the given object name and returns the result that click
        // set. askReload must map that result to the listed answer.
        ui.fake.dialogHandler = [button = button](QDialog& dialog) {
            dialog.findChild<QPushButton*>(button)->click();
            return dialog.result();
        };
        EXPECT_EQ(frame().askReload("/w/a.c"), answer) << button;
    }
}

TEST_F(SmallDialogsTest, FontAndBackgroundColourGoToTheProfile) {
    {
        // The colour passed in matches the "yellow" entry, so that entry is preselected. The font
        // starts at "Consolas", one of eleven entries.
        CFontColorDlg dialog(profile(), 0xDEF9FA);
        EXPECT_EQ(dialog.font->count(), 11);
        EXPECT_EQ(dialog.font->currentText(), "Consolas");
        EXPECT_EQ(dialog.colour->count(), 9);
        EXPECT_EQ(dialog.colour->currentText(), "yellow");
        dialog.font->setEditText("Monaco");
        // Selecting entry 6 and accepting stores the colour value checked below. A face name typed
        // in the editable combo is stored as it is.
        dialog.colour->setCurrentIndex(6);
        dialog.accept();
    }
    // The settings are read after each dialog closes, and the same object reports the second
    // dialog's values, so its getters read the profile when they are called.
    EditorSettings settings(profile());
    EXPECT_EQ(settings.faceName(), "Monaco");
    EXPECT_EQ(settings.backgroundColor(), 0xF1E2DCu);
    {
        // No match selects the first entry; an empty font and a typed unknown colour change nothing.
        CFontColorDlg dialog(profile(), 0x123456);
        EXPECT_EQ(dialog.colour->currentIndex(), 0);
        dialog.font->setEditText("");
        dialog.colour->setEditText("sky");
        dialog.accept();
    }
    EXPECT_EQ(settings.faceName(), "Monaco");
    EXPECT_EQ(settings.backgroundColor(), 0x123456u);
}

// ---------------------------------------------------------------------------
// EEPROM image

TEST_F(SmallDialogsTest, EepromOpenSaveAndReopen) {
    // Save is disabled until an image has been loaded, while Open is available with the project
    // open.
    EXPECT_FALSE(enabled(kCmdSaveEeprom));
    ASSERT_TRUE(enabled(kCmdOpenEeprom));
    int refreshed = 0;
    frame().hooks().refreshWindow[kRefreshEeprom] = [&](intptr_t) { ++refreshed; };
    frame().Bar(kBarEeprom)->show();

    const std::string hexPath = joinPath(work, "e.HEX");
    // The Intel HEX records are a type-04 address of 0, four data bytes at 0x10 with checksum 42,
    // one byte 0xAA at 0x3F (the last byte of 64), and the end record. Every byte without data
    // stays zero.
    writeText(hexPath, ":020000040000FA\r\n:040010001122334442\r\n:01003F00AA16\r\n:00000001FF\r\n");
    ui.fake.fileAnswers = {QString::fromStdString(hexPath)};
    frame().Action(kCmdOpenEeprom)->trigger();
    ASSERT_EQ(frame().eepromImage().size(), 64u);
    std::vector<uint8_t> expected(64, 0);
    expected[0x10] = 0x11, expected[0x11] = 0x22, expected[0x12] = 0x33, expected[0x13] = 0x44, expected[0x3F] = 0xAA;
    EXPECT_EQ(frame().eepromImage(), expected);
    // The loaded flag becomes 1, and the eeprom refresh hook runs once per load.
    EXPECT_EQ(frame().eepromLoaded().load(), 1);
    EXPECT_EQ(refreshed, 1);
    ASSERT_TRUE(enabled(kCmdSaveEeprom));

    // Save as binary under a name that already ends in ".bin", then reopen.
    const std::string binPath = joinPath(work, "copy.bin");
    ui.fake.fileAnswers = {QString::fromStdString(binPath)};
    ui.fake.selectedFilters = {"Bin File(*.bin)"};
    frame().OnCommand(kCmdSaveEeprom);
    // The binary file is the raw 64 bytes. Since the name already ends in ".bin", no second
    // extension is added.
    EXPECT_EQ(readText(binPath), std::string(expected.begin(), expected.end()));
    ui.fake.fileAnswers = {QString::fromStdString(binPath)};
    frame().OnCommand(kCmdOpenEeprom);
    EXPECT_EQ(frame().eepromImage(), expected);

    // As HEX: rows with data only, CR LF.
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, "copy"))};
    ui.fake.selectedFilters = {"Hex File(*.hex)"};
    frame().OnCommand(kCmdSaveEeprom);
    // The HEX is written in 16-byte rows. Rows 0x00 and 0x20 are all zero and left out, so only
    // rows 0x10 and 0x30 are written, between the same address and end records. "copy" gets the
    // .hex extension of the chosen filter.
    EXPECT_EQ(readText(joinPath(work, "copy.hex")),
              ":020000040000FA\r\n:100010001122334400000000000000000000000036\r\n"
              ":10003000000000000000000000000000000000AA16\r\n:00000001FF\r\n");

    // Bad files keep the image and the flag, with a message.
    struct Bad {
        const char* name;
        std::string bytes;
        const char* message;
    };
    for (const Bad& bad : {Bad{"bad.hex", ":0400100011223344EB\r\n", "Line 1:"},
                           Bad{"far.hex", ":01004000AA15\r\n", "File Size > Max Size(0x0040)."},
                           Bad{"long.bin", std::string(65, 'x'), "File Size(0x0041) > Max Size(0x0040)."}}) {
        SCOPED_TRACE(bad.name);
        writeText(joinPath(work, bad.name), bad.bytes);
        ui.fake.messages.clear();
        ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, bad.name))};
        frame().OnCommand(kCmdOpenEeprom);
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_TRUE(ui.fake.messages[0].text.contains(bad.message)) << ui.fake.messages[0].text.toStdString();
        EXPECT_EQ(frame().eepromImage(), expected);
        EXPECT_EQ(frame().eepromLoaded().load(), 1);
    }

    // A failed write says so and leaves nothing behind.
    ui.fake.messages.clear();
    // The folder does not exist, so the write fails with one message and no file is created.
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, "missing/dir/e.bin"))};
    ui.fake.selectedFilters = {"Bin File(*.bin)"};
    frame().OnCommand(kCmdSaveEeprom);
    EXPECT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_FALSE(fileExists(joinPath(work, "missing/dir/e.bin")));

    // Another extension reads nothing: an all-zero image, loaded.
    writeText(joinPath(work, "e.dat"), "\x01\x02");
    ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, "e.dat"))};
    frame().OnCommand(kCmdOpenEeprom);
    EXPECT_EQ(frame().eepromImage(), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(frame().eepromLoaded().load(), 1);

    // Cancelled: nothing changes.
    frame().OnCommand(kCmdOpenEeprom);
    EXPECT_EQ(frame().eepromImage(), std::vector<uint8_t>(64, 0));
}

}  // namespace
}  // namespace quenlor::ide::test

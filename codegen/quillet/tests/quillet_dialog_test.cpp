// The wizard and the parameter dialog on the offscreen platform, driven
// through their widgets; modal runs go through FakeUiServices.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "codegen/quillet/quillet_app.h"
#include "codegen/quillet/quillet_dlg.h"
#include "codegen/quillet/quillet_exports.h"
#include "codegen/quillet/set_parameter.h"
#include "codegen/quillet/tests/fixture_database.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/text_encoding.h"

namespace quenlor::quillet {
namespace {

// Looks up a child by object name, which these dialogs set to the decimal control id; findChild
// gives nullptr when no child has that name or when it is not a T, so tests can assert absence
// with the same call.
template <typename T = QWidget>
T* control(QWidget& parent, int id) {
    return parent.findChild<T*>(QString::number(id));
}

// Function modules are written first and example projects after them, with one id counter running
// through both loops, so modulesSql(3, 1) gives F0, F1, F2 as ids 1 to 3 and E0 as id 4; the rows
// counted as example projects carry an example text starting with a backslash, the others the text
// 'code'.
std::string modulesSql(int functionModules, int exampleProjects) {
    std::string sql = testing::kSchema;
    int id = 1;
    for (int m = 0; m < functionModules; ++m, ++id)
        sql += "INSERT INTO ChipModules VALUES (" + std::to_string(id) + ", 'F" + std::to_string(m) + "');" +
               "INSERT INTO ChipExamples VALUES (" + std::to_string(id) + ", " + std::to_string(id) + ", 'code');";
    for (int e = 0; e < exampleProjects; ++e, ++id)
        sql += "INSERT INTO ChipModules VALUES (" + std::to_string(id) + ", 'E" + std::to_string(e) + "');" +
               "INSERT INTO ChipExamples VALUES (" + std::to_string(id) + ", " + std::to_string(id) + ", '\\Ex');";
    return sql;
}

class WizardTest : public ::testing::Test {
protected:
    // Each call writes a new numbered database file, so several wizards in one test never share a
    // path; the chip name and database path must be set before OnInitDialog, which reads them.
    // EXPECT is used instead of ASSERT because gtest's ASSERT only works in functions returning
    // void.
    std::unique_ptr<CQuilletDlg> wizard(const std::string& sql) {
        const std::string db = joinPath(dir.path(), "chip" + std::to_string(++made) + ".db");
        EXPECT_TRUE(testing::makeDatabase(db, sql));
        auto dialog = std::make_unique<CQuilletDlg>();
        dialog->m_chipName = "QN14F02";
        dialog->m_databasePath = db;
        EXPECT_TRUE(dialog->OnInitDialog());
        return dialog;
    }

    ScopedTempDir dir;
    ScopedFakeUiServices ui;
    // Counts the databases made so far and numbers their files chip1.db, chip2.db and so on.
    int made = 0;
};

// Three function modules and one example: two module rows (two and one), the
// dialog grows once, by 25 pixels, when the first module row completes.
TEST_F(WizardTest, ButtonsFillTheirGroupsInRowsOfTwo) {
    auto dlg = wizard(modulesSql(3, 1));
    ASSERT_EQ(GetDpiScale(), 1.0f);   // offscreen: 96 dpi
    EXPECT_EQ(dlg->functionModuleCount(), 3);
    EXPECT_EQ(dlg->exampleProjectCount(), 1);
    const QRect group1 = control(*dlg, kModuleGroupId)->geometry();
    const QRect group2 = control(*dlg, kExampleGroupId)->geometry();
    // Template sizes in pixels: 501 x 132, groups 234 x 109.
    EXPECT_EQ(dlg->size(), QSize(501, 132 + 25));
    EXPECT_EQ(group1, QRect(5, 0, 234, 109 + 25));
    EXPECT_EQ(group2, QRect(244, 0, 244, 109 + 25));
    // Buttons are 100 x 30, placed 10 pixels inside their group (group left 5 gives x 15), 120
    // apart across a row and 50 apart down, so the third module button starts the second row at y
    // 68.
    EXPECT_EQ(control(*dlg, 3000)->geometry(), QRect(15, 18, 100, 30));
    EXPECT_EQ(control(*dlg, 3001)->geometry(), QRect(135, 18, 100, 30));
    EXPECT_EQ(control(*dlg, 3002)->geometry(), QRect(15, 68, 100, 30));
    // The example group starts at x 244, so its first button sits at 244 + 10 = 254.
    EXPECT_EQ(control(*dlg, 3003)->geometry(), QRect(254, 18, 100, 30));
    EXPECT_EQ(control<QPushButton>(*dlg, 3003)->text(), "E0");
    // Button ids are 3000 plus the entry index, and four entries stop at 3003.
    EXPECT_EQ(control(*dlg, 3004), nullptr);
    EXPECT_TRUE(control(*dlg, 3000)->font().family() == "Arial");

    // Example rows completing first grow the dialog as well: 1 + 4.
    auto other = wizard(modulesSql(1, 4));
    // Four examples fill two rows of two, so the height grows twice: 132 + 2 * 25 = 182.
    EXPECT_EQ(other->height(), 132 + 2 * 25);
}

TEST_F(WizardTest, OnlyExamplesHideTheModuleGroup) {
    // With no function modules the module group is hidden and the example group takes its place at
    // x 5 and width 234, so the dialog narrows to 250.
    auto dlg = wizard(modulesSql(0, 2));
    EXPECT_TRUE(control(*dlg, kModuleGroupId)->isHidden());
    EXPECT_EQ(dlg->size(), QSize(250, 132 + 25));
    EXPECT_EQ(control(*dlg, kExampleGroupId)->geometry(), QRect(5, 0, 234, 109 + 25));
    EXPECT_EQ(control(*dlg, 3000)->geometry(), QRect(15, 18, 100, 30));
    EXPECT_EQ(control(*dlg, 3001)->geometry(), QRect(135, 18, 100, 30));

    // An empty name ends the buttons.
    auto cut = wizard(std::string(testing::kSchema) +
                      "INSERT INTO ChipModules VALUES (1, 'A'), (2, ''), (3, 'C');");
    // Only the entry before the empty name gets a button; 'C' after it gets none.
    EXPECT_NE(control(*cut, 3000), nullptr);
    EXPECT_EQ(control(*cut, 3001), nullptr);
}

TEST_F(WizardTest, ButtonKOpensEntryK) {
    // Module F1 is entry 2 here: the example E0 stands between.
    auto dlg = wizard(std::string(testing::kSchema) +
                      "INSERT INTO ChipModules VALUES (1, 'F0'), (2, 'E0'), (3, 'F1');"
                      "INSERT INTO ChipExamples VALUES (1, 1, 'a'), (2, 2, '\\Ex'), (3, 3, 'b');");
    // Collects the text of button "1" of each parameter dialog; that text is what tells the module
    // dialog from the example-project dialog, as both run under the name "4001".
    std::vector<std::string> opened;
    // The fake runs this handler in place of each modal loop; returning Rejected closes the dialog
    // at once, so each click returns before the next line runs.
    ui.fake.dialogHandler = [&](QDialog& d) {
        auto* p = dynamic_cast<CSetParameter*>(&d);
        // Both kinds of dialog pass this cast, so the example-project dialog is a CSetParameter
        // too.
        EXPECT_NE(p, nullptr);
        if (p) opened.push_back(p->findChild<QPushButton*>("1")->text().toStdString());
        return int(QDialog::Rejected);
    };
    // Button 3002 is entry index 2, which is F1, not the second button of the module group.
    control<QPushButton>(*dlg, 3002)->click();
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"4001"});
    // An example project opens the example-project dialog.
    control<QPushButton>(*dlg, 3001)->click();
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"4001", "4001"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"生成代码并粘贴", "生成烧录文件"}));
    EXPECT_TRUE(ui.fake.messages.empty());
}

TEST_F(WizardTest, ExportsRunTheWizardAndReturnOne) {
    const std::string db = joinPath(dir.path(), "chip.db");
    ASSERT_TRUE(testing::makeDatabase(db, modulesSql(1, 0)));
    const std::u16string chip = u"QN14F02";
    // The pointer form and the std::u16string form each run the wizard once, which is why
    // dialogsRun holds "3000" twice.
    EXPECT_EQ(StartQuilletAs(chip.c_str(), utf8ToUtf16(db).c_str()), 1);
    EXPECT_EQ(StartQuillet(chip, utf8ToUtf16(db)), 1);
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"3000", "3000"}));

    // A missing database: no dialog, no message, no file.
    const std::string missing = joinPath(dir.path(), "none.db");
    // The result is 1 on every path shown: success, missing database and broken database.
    EXPECT_EQ(StartQuilletAs(chip.c_str(), utf8ToUtf16(missing).c_str()), 1);
    EXPECT_EQ(ui.fake.dialogsRun.size(), 2u);
    EXPECT_TRUE(ui.fake.messages.empty());
    // Opening the database does not create the missing file.
    EXPECT_FALSE(fileExists(missing));
    // A table missing: the wrapper's message, and the wizard ends.
    const std::string broken = joinPath(dir.path(), "broken.db");
    ASSERT_TRUE(testing::makeDatabase(broken, "CREATE TABLE Other (x);"));
    EXPECT_EQ(StartQuilletAs(chip.c_str(), utf8ToUtf16(broken).c_str()), 1);
    EXPECT_EQ(ui.fake.dialogsRun.size(), 2u);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Read SQL Fail");

    // GetHostDir adds the trailing separator to the executable folder; resetting it to empty
    // afterwards keeps later tests on the default folder.
    EXPECT_TRUE(theQuilletApp.InitInstance());
    setExecutableDirForTesting("/opt/tz");
    EXPECT_EQ(GetHostDir(), "/opt/tz/");
    setExecutableDirForTesting({});
}

// Each ItemOption pairs a label with (value, key) pairs; the key is the name that follows '#' in a
// module's example text, and choosing the option puts its value there.
ConfigItem item(const char* name, int32_t kind, const char* group, std::vector<ItemOption> options,
                const char* defaultValue = "0", const char* maximum = "") {
    ConfigItem i;
    i.name = name;
    i.kind = kind;
    i.groupName = group;
    i.options = std::move(options);
    i.defaultValue = defaultValue;
    i.maximum = maximum;
    return i;
}

// Prescaler's default "1" selects "1:4", whose value 0x81 replaces #PS; Pins has no group, so it
// goes into the bit-list table; Interrupt's default "9" lies past its two options.
QuilletModule sampleModule() {
    QuilletModule m;
    m.name = "Timer";
    m.examples = {"OPTION = #PS;\nTMR0 = #INIT;\nPORTB = #PB;\nINTCON = #IE;\n"};
    m.items = {
        item("Reload", Value, "Timer", {{"", {{"", "INIT"}}}}, "6", "255"),
        item("Prescaler", Choice, "Timer", {{"1:2", {{"0x80", "PS"}}}, {"1:4", {{"0x81", "PS"}}}}, "1"),
        item("Pins", BitList, "", {{"none", {{"0x00", "PB"}}}, {"RB0", {{"0x01", "PB"}}}, {"RB2", {{"0x04", "PB"}}}}),
        item("Interrupt", Choice, "Interrupts", {{"off", {{"0x00", "IE"}}}, {"on", {{"0xa0", "IE"}}}}, "9"),
    };
    return m;
}

class ParameterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        // The dialog is given the fixture's own module, so changes a test makes to module later
        // are what OnFlowChart reads.
        dlg = std::make_unique<CSetParameter>(module, "QN14F02");
        dlg->OnInitDialog();
    }
    std::string exampleFile() const {
        // The dialog writes into a per-user folder named with the numeric uid under TMP.
        return joinPath(joinPath(tmp.path(), "Quenlor-" + std::to_string(::getuid())), "example.txt");
    }

    ScopedTempDir tmp;
    // Fields initialize in declaration order, so tmp must come before this line, which reads
    // tmp.path().
    ScopedEnv tmpVariable{"TMP", tmp.path()};
    ScopedFakeUiServices ui;
    QuilletModule module = sampleModule();
    std::unique_ptr<CSetParameter> dlg;
};

TEST_F(ParameterDialogTest, ItemsStandInTheirGroupsAndTheBitList) {
    // Two groups, one bit-list item: 210 x 2 + 60 + 150 + 287 - 220 wide.
    EXPECT_EQ(dlg->size(), QSize(697, 296 + 10));
    // Every group box has the object name "3230", and findChildren does not return them in
    // position order, so they are sorted by x.
    QList<QGroupBox*> groups = dlg->findChildren<QGroupBox*>("3230");
    ASSERT_EQ(groups.size(), 2);
    std::sort(groups.begin(), groups.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    EXPECT_EQ(groups[0]->title(), "Timer");
    EXPECT_EQ(groups[0]->geometry(), QRect(10, 10, 200, 306 - 60));
    EXPECT_EQ(groups[1]->geometry().left(), 220);
    // Groups are numbered in the order items create them: Timer 0, Interrupts 1.
    EXPECT_EQ(dlg->FindGroup("Interrupts"), 1);

    auto* edit = control<CEidtPl>(*dlg, 3050);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "6");
    // The maximum "255" from the item is parsed into m_maximum.
    EXPECT_EQ(edit->m_maximum, 255);
    EXPECT_EQ(edit->geometry(), QRect(90, 22, 110, 25));
    auto* prescaler = control<QComboBox>(*dlg, 3101);
    ASSERT_NE(prescaler, nullptr);
    EXPECT_EQ(prescaler->currentIndex(), 1);
    // Combo ids follow the item's position: Prescaler is the second item (3101) and Interrupt the
    // fourth (3103).
    EXPECT_EQ(prescaler->geometry().topLeft(), QPoint(90, 72));   // the slot moved down 50
    // A default past the options selects nothing.
    EXPECT_EQ(control<QComboBox>(*dlg, 3103)->currentIndex(), -1);
    const QList<QLabel*> labels = dlg->findChildren<QLabel*>();
    // One label for each grouped item; the bit-list item's name appears as the table's column
    // header, not as a label.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->toolTip(), "Reload");
    EXPECT_EQ(labels[0]->geometry(), QRect(20, 25, 60, 40));

    auto* list = control<QTableWidget>(*dlg, kBitListId);
    ASSERT_NE(list, nullptr);
    // The table starts one group step (210) after the second group and stops 90 short of the right
    // edge: 697 - 90 - 430 = 177 wide, 246 high.
    EXPECT_EQ(list->geometry(), QRect(430, 10, 697 - 90 - 430, 306 - 60));
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Pins");
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), "none");
    // The row buttons sit at 697 - 80 = 617, stacked 35 apart.
    EXPECT_EQ(control(*dlg, kAddRowId)->geometry(), QRect(617, 10, 50, 30));
    EXPECT_EQ(control(*dlg, kDelRowId)->geometry(), QRect(617, 45, 50, 30));
    EXPECT_TRUE(control(*dlg, kFlowChartButtonId)->isHidden());
    // OK and Cancel both sit 35 above the bottom: 306 - 35 = 271.
    EXPECT_EQ(control(*dlg, kIdOk)->geometry(), QRect(5, 306 - 35, 90, 30));
    EXPECT_EQ(control(*dlg, kIdCancel)->geometry(), QRect(697 - 85, 306 - 35, 80, 30));
}

TEST_F(ParameterDialogTest, OnlyBitListsStartAtTheLeft) {
    QuilletModule bits;
    bits.items = {item("A", BitList, "", {{"x", {}}}), item("B", BitList, "", {{"y", {}}})};
    CSetParameter d(bits, "QN14F02");
    d.OnInitDialog();
    EXPECT_TRUE(d.findChildren<QGroupBox*>().isEmpty());
    EXPECT_EQ(control(d, kBitListId)->geometry().left(), 10);
    // Without groups the table starts at 10, giving 120 + 150 + 287 - 220 = 337.
    EXPECT_EQ(d.width(), 120 + 150 + 287 - 220);
}

TEST_F(ParameterDialogTest, LimitedEditRefusesKeysOverItsMaximum) {
    auto* edit = control<CEidtPl>(*dlg, 3050);
    struct Case {
        const char* before;
        const char* keys;
        const char* after;
    };
    // A key is refused when the resulting number would exceed 255: 259 is refused, 255 kept, 0xff
    // kept, 0xfff refused, and "300" stops at "30"; a non-digit such as 'x' is not checked.
    for (const Case& c : std::vector<Case>{{"25", "9", "25"},
                                           {"25", "5", "255"},
                                           {"0xf", "f", "0xff"},
                                           {"0xff", "f", "0xff"},
                                           {"", "300", "30"},
                                           {"2", "x", "2x"}}) {
        edit->setText(c.before);
        // Moves the cursor to the end without selecting, so the typed keys append instead of
        // replacing.
        edit->end(false);
        QTest::keyClicks(edit, c.keys);
        EXPECT_EQ(edit->text(), c.after) << c.before << " + " << c.keys;
    }
    // A maximum of 0 turns the limit off, so 9999 is accepted.
    edit->m_maximum = 0;
    edit->setText("999");
    QTest::keyClicks(edit, "9");
    EXPECT_EQ(edit->text(), "9999");
}

TEST_F(ParameterDialogTest, AddAndDelChangeTheLastRow) {
    auto* list = control<QTableWidget>(*dlg, kBitListId);
    // Delete never removes the only row.
    control<QPushButton>(*dlg, kDelRowId)->click();   // one row stays
    EXPECT_EQ(list->rowCount(), 1);
    control<QPushButton>(*dlg, kAddRowId)->click();
    control<QPushButton>(*dlg, kAddRowId)->click();
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(dlg->rowCount(), 3);
    auto* cell = qobject_cast<QComboBox*>(list->cellWidget(2, 0));
    ASSERT_NE(cell, nullptr);
    // A new row's cell is a combo holding all three options of the bit-list item and starts on
    // "none"; the cell's text follows the combo's choice.
    EXPECT_EQ(cell->count(), 3);
    EXPECT_EQ(list->item(2, 0)->text(), "none");
    cell->setCurrentIndex(2);
    EXPECT_EQ(list->item(2, 0)->text(), "RB2");
    list->selectRow(0);
    control<QPushButton>(*dlg, kDelRowId)->click();   // the last row, not the selected one
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text(), "none");
}

TEST_F(ParameterDialogTest, GenerateWritesTheFileOpensItAndCopies) {
    auto* list = control<QTableWidget>(*dlg, kBitListId);
    control<QPushButton>(*dlg, kAddRowId)->click();
    // RB0 (0x01) and RB2 (0x04) are combined into #PB = 0x05 in the expected text.
    qobject_cast<QComboBox*>(list->cellWidget(0, 0))->setCurrentIndex(1);
    qobject_cast<QComboBox*>(list->cellWidget(1, 0))->setCurrentIndex(2);
    // Choosing "on" puts 0xa0 in place of #IE, even though the default "9" selected nothing.
    control<QComboBox>(*dlg, 3103)->setCurrentIndex(1);
    QApplication::clipboard()->setText("before");
    control<QPushButton>(*dlg, kIdOk)->click();

    const std::string expected = "OPTION = 0x81;\nTMR0 = 6;\nPORTB = 0x05;\nINTCON = 0xa0;\n";
    // The file is UTF-16LE with a byte-order mark.
    EXPECT_EQ(readFile(exampleFile()), Utf16LeWithMark(expected));
    EXPECT_EQ(ui.fake.opened, std::vector<QString>{QString::fromStdString(exampleFile())});
    // After generating, the clipboard holds "int main" in place of the earlier "before".
    EXPECT_EQ(QApplication::clipboard()->text(), "int main");
    EXPECT_TRUE(ui.fake.messages.empty());

    // Generating again overwrites the file with the new values.
    control<CEidtPl>(*dlg, 3050)->setText("200");
    control<QPushButton>(*dlg, kIdOk)->click();
    // "200" in UTF-16LE is each digit followed by a zero byte, six bytes in all.
    EXPECT_NE(readFile(exampleFile())->find(std::string("2\0" "0\0" "0\0", 6)), std::string::npos);
    EXPECT_EQ(ui.fake.opened.size(), 2u);
}

TEST_F(ParameterDialogTest, AFileThatCannotBeWrittenIsNamed) {
    // example.txt is a folder: the write fails, nothing is opened or copied.
    ASSERT_TRUE(makeDirectories(exampleFile(), 0700));
    // The folder is made private first, so the failure below comes from example.txt being a folder
    // and not from the folder check.
    ASSERT_EQ(::chmod(parentPath(exampleFile()).c_str(), 0700), 0);
    QApplication::clipboard()->setText("before");
    control<QPushButton>(*dlg, kIdOk)->click();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.contains(QString::fromStdString(exampleFile())));
    EXPECT_TRUE(ui.fake.opened.empty());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_TRUE(isDirectory(exampleFile()));

    // A temporary folder open to others is refused as a whole.
    ui.fake.messages.clear();
    // Mode 0777 opens the folder to others; the generator then refuses to write and names
    // example.txt in its message.
    ASSERT_EQ(::chmod(parentPath(exampleFile()).c_str(), 0777), 0);
    control<QPushButton>(*dlg, kIdOk)->click();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.contains("example.txt"));
    EXPECT_TRUE(ui.fake.opened.empty());
}

TEST_F(ParameterDialogTest, FlowChartOpensThePdfInsideTheChipFolder) {
    setExecutableDirForTesting("/opt/tz");
    module.examples = {"\\LedBlink", "\\LedBlink\\LedBlink.vxp"};
    // The first example starting with a backslash names a folder under data/<chip> in the
    // executable folder, and the PDF inside it carries the chip's name.
    dlg->OnFlowChart();
    EXPECT_EQ(ui.fake.opened, std::vector<QString>{"/opt/tz/data/QN14F02/LedBlink/QN14F02.pdf"});
    // A path climbing out with ".." opens nothing and gives one message instead.
    module.examples = {"\\..\\..\\etc"};
    dlg->OnFlowChart();
    EXPECT_EQ(ui.fake.opened.size(), 1u);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    setExecutableDirForTesting({});
}

}  // namespace
}  // namespace quenlor::quillet

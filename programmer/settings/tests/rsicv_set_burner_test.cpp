// The RISC-V sheet through QtSettingsDialogs and its real widgets: the area
// radios and the burn-file list with the file dialog, what OK and Cancel
// leave in the record and the list, and the edits' limits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <cstring>
#include <functional>

#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/burners/arm/arm_records.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/core/burner.h"
#include "programmer/core/file_dialog_helper.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/rsicv_set_burner.h"
#include "programmer/settings/tests/sheet_answer.h"
#include "programmer/settings/uid_list_ctrl.h"
#include "programmer/ui/qt_file_dialog.h"
#include "programmer/ui/programmer_app.h"
#include "programmer/ui/qt_settings_dialogs.h"

namespace quenlor {
namespace {

// Each test starts from a record cleared and refilled with known RISC-V values and a two-entry
// burn-file list. The file-dialog helper is a process-wide instance, so the fixture points it at
// this fixture's Qt runner and the destructor sets it back to none before that runner is
// destroyed.
class RsicvSheetTest : public ::testing::Test {
protected:
    // Sheets are registered before any run, and the record is cleared before the fields are
    // written, so earlier values cannot leak in. The second argument of each Set is the field's
    // width, and field() reads it back with the same width.
    RsicvSheetTest() {
        RegisterProgrammerSheets();
        config.clear();
        CFileDialogHelper::GetInstance().SetRunner(&files);
        // Memory type 1 is what makes the second area radio start checked, and loader choice 2 is
        // what makes the loader combo start on "OTP", as the first test checks.
        config.Set(kRsicvMemoryType, 1, false, 1);
        config.Set(kRsicvBurnAddress, 4, false, 0x10000000);
        config.Set(kRsicvStartupAddress, 4, false, 0x10000100);
        config.Set(kRsicvEraseStart, 4, false, 0x10001000);
        config.Set(kRsicvEraseBlocks, 2, false, 12);
        config.Set(kRsicvEncryptWord, 4, false, 0xCAFE01);
        config.Set(kRsicvLoaderChoice, 1, false, 2);
        // runAfterProgram is non-zero so that one test can see it kept at 3 and another can see it
        // cleared to 0.
        config.runAfterProgram = 3;
        config.areaFlags = kArmAreaEraseCode | kArmAreaProgramCode | kArmAreaVerify;
        config.serialFlags = kArmSerialEnabled;
        // Each address is hex text with no prefix, in the same form the list's address column
        // shows.
        burnFiles = {{"/work/a.bin", "10000000"}, {"/work/b.bin", "10002000"}};
    }
    ~RsicvSheetTest() override { CFileDialogHelper::GetInstance().SetRunner(nullptr); }

    // Every request points at the fixture's own record, option arrays and file list, so the sheet
    // edits them in place and successive runs share that state. Flash and OTP are valid and RAM is
    // not, which is why area radio 0 is disabled.
    RsicvSheetRequest request() {
        RsicvSheetRequest r;
        r.config = &config;
        r.optionData = option.data();
        r.optionEnable = enables.data();
        r.langId = 1033;
        r.linkDevice = true;
        r.burnFiles = &burnFiles;
        r.flashValid = true;
        r.otpValid = true;
        r.ramValid = false;
        return r;
    }

    // The fake UI services' dialog handler runs act on the live sheet and then presses the button
    // with the given object name. "1" is OK and "2" is Cancel. The return value is whatever
    // RunSheet reports.
    int run(RsicvSheetRequest& r, const std::function<void(CRsicvSetBurner&)>& act, const char* button = "1") {
        ui.fake.dialogHandler = AnswerDialog<CRsicvSetBurner>(act, button);
        return dialogs.RunSheet(kBurnerRsicv, r);
    }

    // A field that Get cannot return reads as 0, so an expected 0 would also pass for an absent
    // field.
    uint32_t field(size_t offset, size_t width = 4) const { return config.Get(offset, width, false).value_or(0); }

    // Members are built in declaration order, so dir must precede profile, and window must precede
    // files and dialogs, which keep pointers to them.
    ScopedTempDir dir;
    ProfileStore profile{kCompanyKey, "vx-programmer", dir.path()};
    QWidget window;
    QFont font;
    ScopedFakeUiServices ui;
    ScopedUiLanguage english{1033};
    QtFileDialogRunner files{&window};
    QtSettingsDialogs dialogs{SettingsContext{&window, font, profile}};
    ArmChipConfig config;
    // Both arrays start zero-filled, and the sheet receives raw pointers into them.
    std::array<uint8_t, kArmOptionDataSize> option{};
    std::array<uint8_t, kArmOptionCount> enables{};
    std::vector<RsicvBurnFile> burnFiles;
};

TEST_F(RsicvSheetTest, AnAreaClickAndAnAddedFileReachTheListOnlyOnOk) {
    RsicvSheetRequest r = request();
    const ArmChipConfig before = config;
    const auto filesBefore = burnFiles;
    // This lambda runs twice, first ending in Cancel and then in OK. Its opening checks pass on
    // the second run only if Cancel left the record and the list exactly as they were.
    auto act = [this](CRsicvSetBurner& sheet) {
        // Tab 2 is the burn tab.
        sheet.Tabs()->setCurrentIndex(2);
        CRsicvProgramSettingDlg* burn = sheet.ProgramPage();
        CUIDListCtrl* list = burn->BurnFileList();
        ASSERT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->item(1, 0)->text(), "/work/b.bin");
        EXPECT_TRUE(burn->AreaRadio(1)->isChecked());
        EXPECT_FALSE(burn->AreaRadio(0)->isEnabled());  // no RAM area on this chip
        EXPECT_EQ(burn->Edit(CRsicvProgramSettingDlg::IDC_BURN_ADDRESS)->text(), "10000000");
        EXPECT_EQ(burn->LoaderCombo()->currentText(), "OTP");
        EXPECT_TRUE(burn->Check(CProgramSettingDlg::IDC_VERIFY)->isChecked());
        EXPECT_FALSE(burn->Check(CProgramSettingDlg::IDC_OPTION)->isEnabled());
        // Choosing area 2 puts that area's start address into the burn-address edit and empties
        // the file list.
        QTest::mouseClick(burn->AreaRadio(2), Qt::LeftButton);
        EXPECT_EQ(burn->Edit(CRsicvProgramSettingDlg::IDC_BURN_ADDRESS)->text(), "1f800000");
        EXPECT_EQ(list->rowCount(), 0);
        // One file answer is queued for the first click. The second click finds the queue empty
        // and is treated as a cancelled dialog.
        ui.fake.fileAnswers.push_back(QStringLiteral("/work/loader/app.bin"));
        FindNumbered<QPushButton>(burn, CRsicvProgramSettingDlg::IDC_ADD_FILE)->click();
        ASSERT_EQ(list->rowCount(), 1);
        // The new row's address column takes the current burn-address text.
        EXPECT_EQ(list->item(0, 1)->text(), "1f800000");
        // A cancelled file dialog adds nothing.
        FindNumbered<QPushButton>(burn, CRsicvProgramSettingDlg::IDC_ADD_FILE)->click();
        EXPECT_EQ(list->rowCount(), 1);
        burn->LoaderCombo()->setCurrentIndex(0);
        burn->Edit(CRsicvProgramSettingDlg::IDC_ENCRYPT_WORD)->setText("1234ABCD");
        FindNumbered<QCheckBox>(burn, CRsicvProgramSettingDlg::IDC_ENCRYPT)->setChecked(true);
    };
    EXPECT_EQ(run(r, act, "2"), kDialogCancel);
    // memcmp compares the whole record, so any byte that Cancel wrote would fail here.
    EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0);
    EXPECT_EQ(burnFiles.size(), filesBefore.size());

    // Memory type 2 comes from area radio 2. The hex texts "1f800000" and "1234ABCD" are parsed to
    // 0x1F800000 and 0x1234ABCD. Loader index 0 is stored as 0.
    EXPECT_EQ(run(r, act), kDialogOk);
    ASSERT_EQ(burnFiles.size(), 1u);
    EXPECT_EQ(burnFiles[0].path, "/work/loader/app.bin");
    EXPECT_EQ(burnFiles[0].address, "1f800000");
    EXPECT_EQ(field(kRsicvMemoryType, 1), 2u);
    EXPECT_EQ(field(kRsicvBurnAddress), 0x1F800000u);
    EXPECT_EQ(field(kRsicvLoaderChoice, 1), 0u);
    EXPECT_EQ(field(kRsicvEncryptWord), 0x1234ABCDu);
    EXPECT_EQ(field(kRsicvEncrypt, 1), 1u);
    // Nothing else moved.
    EXPECT_EQ(field(kRsicvStartupAddress), 0x10000100u);
    EXPECT_EQ(field(kRsicvEraseBlocks, 2), 12u);
    EXPECT_EQ(config.runAfterProgram, 3);

    // OK with an emptied list leaves it empty.
    EXPECT_EQ(run(r,
                  [](CRsicvSetBurner& sheet) {
                      // The default button "1" means this run ends with OK, so the cleared list is
                      // written back empty rather than being restored.
                      FindNumbered<QPushButton>(sheet.ProgramPage(), CRsicvProgramSettingDlg::IDC_CLEAR_FILES)->click();
                  }),
              kDialogOk);
    EXPECT_TRUE(burnFiles.empty());
}

TEST_F(RsicvSheetTest, AnUnchangedOkLeavesTheRecordAndTheList) {
    // Filling byte i with i*11+1, truncated to 8 bits (byte 24 holds 265, which becomes 9), makes
    // every byte distinct from a cleared record. Any byte the sheet rewrites differently then
    // shows up.
    auto* bytes = reinterpret_cast<uint8_t*>(&config);
    for (size_t i = 0; i < sizeof config; ++i) bytes[i] = static_cast<uint8_t>(i * 11 + 1);
    // Fields that the widgets read and write back are then given values they can show, so an
    // unchanged OK should write the same bytes.
    config.Set(kRsicvMemoryType, 1, false, 1);
    config.Set(kRsicvEncrypt, 1, false, 1);
    config.Set(kRsicvLoaderChoice, 1, false, 1);
    config.runAfterProgram = 3;
    config.serialStep.set(7);
    config.serialFlags |= kArmBurnLimitSet;  // the limit is not 0
    config.boundCount = 2;
    const ArmChipConfig before = config;
    const auto filesBefore = burnFiles;
    RsicvSheetRequest r = request();
    EXPECT_EQ(run(r, {}), kDialogOk);
    // Comparing byte by byte reports the offset of each byte that moved.
    for (size_t i = 0; i < sizeof config; ++i)
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&before)[i], bytes[i]) << "byte " << i;
    ASSERT_EQ(burnFiles.size(), filesBefore.size());
    EXPECT_EQ(burnFiles[1].address, filesBefore[1].address);
}

TEST_F(RsicvSheetTest, TheBasicPageAndTheSheetsOwnWrites) {
    RsicvSheetRequest r = request();
    // With linkDevice off, the test expects the power-supply combo to be disabled and the supply
    // value to come through untouched.
    r.linkDevice = false;
    config.supply = 1;
    EXPECT_EQ(run(r,
                  [](CRsicvSetBurner& sheet) {
                      CRsicvSetBurnerDlg* basic = sheet.BasicPage();
                      EXPECT_EQ(basic->CommunicationMode()->currentText(), "UART");
                      EXPECT_EQ(basic->CommunicationMode()->count(), 2);
                      EXPECT_FALSE(basic->PowerSupply()->isEnabled());
                      EXPECT_EQ(basic->StartupAddress()->text(), "10000100");
                      EXPECT_EQ(FindNumbered<QLabel>(basic, CRsicvSetBurnerDlg::IDC_STARTUP_LABEL)->text(),
                                "Startup address:0x");
                      EXPECT_TRUE(basic->OfflineBurning()->isVisible());
                      basic->OfflineBurning()->setChecked(true);
                      // At most 8 characters typed.
                      basic->StartupAddress()->clear();
                      basic->StartupAddress()->setFocus();
                      // Ten characters are typed, but the edit keeps only the first eight, which
                      // is the most hex digits a 32-bit address needs.
                      QTest::keyClicks(basic->StartupAddress(), "2000000012");
                      EXPECT_EQ(basic->StartupAddress()->text(), "20000000");
                      // The chip tab has no page.
                      sheet.Tabs()->setCurrentIndex(3);
                      for (auto kind : {CSetBurner::kBasicPage, CSetBurner::kSeniorPage, CSetBurner::kProgramPage,
                                        CSetBurner::kLimitPage})
                          EXPECT_FALSE(sheet.Page(kind)->isVisible());
                  }),
              kDialogOk);
    // "20000000" is parsed as hex, giving 0x20000000.
    EXPECT_EQ(field(kRsicvStartupAddress), 0x20000000u);
    EXPECT_EQ(config.offlineFlags & kArmOfflineBurning, kArmOfflineBurning);
    EXPECT_EQ(config.supply, 1);           // the sheet does not write the supply
    EXPECT_EQ(config.runAfterProgram, 0);  // with TQ the run check is hidden and clear
}

// The first run edits a file address and tries an out-of-range block count, then cancels. The
// second run checks the bound itself and how a partly hex erase start is read.
TEST_F(RsicvSheetTest, OnlyTheAddressColumnTakesTheEditorAndTheBlockCountIsBounded) {
    RsicvSheetRequest r = request();
    const ArmChipConfig before = config;
    EXPECT_EQ(run(
                  r,
                  [this](CRsicvSetBurner& sheet) {
                      sheet.Tabs()->setCurrentIndex(2);
                      CRsicvProgramSettingDlg* burn = sheet.ProgramPage();
                      CUIDListCtrl* list = burn->BurnFileList();
                      // Mouse events must go to the viewport at the cell's visual rectangle, not
                      // to the table widget itself.
                      auto clickCell = [list](int row, int column) {
                          const QRect cell = list->visualRect(list->model()->index(row, column));
                          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
                      };
                      clickCell(0, 0);
                      // The editor may not have been created yet, so either no editor or a hidden
                      // one passes.
                      EXPECT_TRUE(!list->Editor() || !list->Editor()->isVisible());
                      clickCell(0, 1);
                      ASSERT_NE(list->Editor(), nullptr);
                      EXPECT_TRUE(list->Editor()->isVisible());
                      list->Editor()->setText("10004000");
                      // EndEdit writes the editor's text into the address cell and leaves the path
                      // column alone.
                      list->EndEdit();
                      EXPECT_EQ(list->item(0, 1)->text(), "10004000");
                      EXPECT_EQ(list->item(0, 0)->text(), "/work/a.bin");

                      // 70000 is above 65535, the limit named in the message for the 2-byte block
                      // count. OK shows exactly one message and leaves the sheet open, so the
                      // handler's Cancel is what ends this run.
                      burn->Edit(CRsicvProgramSettingDlg::IDC_ERASE_BLOCKS)->setText("70000");
                      sheet.findChild<QPushButton*>("1", Qt::FindDirectChildrenOnly)->click();
                      EXPECT_TRUE(sheet.isVisible());
                      ASSERT_EQ(ui.fake.messages.size(), 1u);
                      EXPECT_TRUE(ui.fake.messages[0].text.contains("65535")) << ui.fake.messages[0].text.toStdString();
                  },
                  "2"),
              kDialogCancel);
    EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0);
    // Cancel also drops the address edited in the list.
    EXPECT_EQ(burnFiles[0].address, "10000000");

    EXPECT_EQ(run(r,
                  [](CRsicvSetBurner& sheet) {
                      CRsicvProgramSettingDlg* burn = sheet.ProgramPage();
                      // 65535 itself is accepted.
                      burn->Edit(CRsicvProgramSettingDlg::IDC_ERASE_BLOCKS)->setText("65535");
                      // "1000zz" is stored as 0x1000: the hex digits before the first non-hex
                      // character are kept rather than the text being refused.
                      burn->Edit(CRsicvProgramSettingDlg::IDC_ERASE_START)->setText("1000zz");
                  }),
              kDialogOk);
    EXPECT_EQ(field(kRsicvEraseBlocks, 2), 65535u);
    EXPECT_EQ(field(kRsicvEraseStart), 0x1000u);
}

}  // namespace
}  // namespace quenlor

// The ARM sheet and the option-byte dialog as the program runs them, through
// QtSettingsDialogs and the real widgets: what an unchanged OK leaves, the
// erase-list and sector-group rules, the restriction page's U_IDs, the
// option list from a device file, and the dialog over a raw read-back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <array>
#include <cstring>
#include <functional>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/burners/arm/arm_records.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/core/burner.h"
#include "programmer/settings/arm_option_pages.h"
#include "programmer/settings/arm_pages.h"
#include "programmer/settings/arm_set_burner.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/tests/sheet_answer.h"
#include "programmer/settings/uid_list_ctrl.h"
#include "programmer/ui/programmer_app.h"
#include "programmer/ui/qt_settings_dialogs.h"

namespace quenlor {
namespace {

// A device file for the option-list page. Of its four options only RDP and BOOT_SEL become rows:
// Far sits at address 1024, past the option data, and Wide's bits 4 to 8 run past bit 7. Because
// of Enable=0, BOOT_SEL's combo is shown disabled.
constexpr const char* kOptionListIni =
    "[MCU]\nRegionAlgorithmSelection=1\n"
    "[OPTION0]\nEN_NAME=RDP\nADDR=0\nBIT_START=0\nBIT_END=7\n"
    "ITEM0_NAME=Level 0\nITEM0_VALUE=0xAA\nITEM1_NAME=Level 1\nITEM1_VALUE=0xBB\n"
    "[OPTION1]\nEN_NAME=BOOT_SEL\nADDR=8\nBIT_START=2\nBIT_END=3\nEnable=0\n"
    "ITEM0_NAME=Flash\nITEM0_VALUE=1\nITEM1_NAME=System\nITEM1_VALUE=2\n"
    "[OPTION2]\nEN_NAME=Far\nADDR=1024\nITEM0_NAME=On\nITEM0_VALUE=1\n"
    "[OPTION3]\nEN_NAME=Wide\nADDR=9\nBIT_START=4\nBIT_END=8\nITEM0_NAME=On\nITEM0_VALUE=1\n";

// Runs the ARM sheet through QtSettingsDialogs over a fake UI layer. Message boxes are collected
// in ui.fake.messages, and each shown dialog is handed to ui.fake.dialogHandler. The constructor
// registers the programmer's sheets so RunSheet finds the ARM runner. Each test then starts from a
// cleared record, zeroed option bytes and every option enabled.
class ArmSheetTest : public ::testing::Test {
protected:
    ArmSheetTest() {
        RegisterProgrammerSheets();
        config.clear();
        option.fill(0);
        enables.fill(1);
    }

    // The request's pointers reach this fixture's record and arrays, so whatever the sheet commits
    // can be checked in config and option afterwards. The code size goes into both the record and
    // the request. English (1033), a LINK programmer and device type 1 hold unless a test
    // overrides them.
    ArmSheetRequest request(uint32_t codeSize, uint8_t protectBlock = 1, uint32_t sectorSize = 1024) {
        config.codeSize.set(codeSize);
        ArmSheetRequest r;
        r.config = &config;
        r.optionData = option.data();
        r.optionEnable = enables.data();
        r.deviceType = 1;
        r.writeProtectBlock = protectBlock;
        r.codeSize = codeSize;
        r.langId = 1033;
        r.linkDevice = true;
        r.devicePath = devicePath;
        r.regionAlgorithm = 0;
        r.sectorSize = sectorSize;
        return r;
    }

    // Runs the sheet; `act` works on the shown sheet, then `button` is pressed.
    int run(ArmSheetRequest& r, const std::function<void(CArmSetBurner&)>& act = {}, const char* button = "1") {
        ui.fake.dialogHandler = AnswerDialog<CArmSetBurner>(act, button);
        return dialogs.RunSheet(kBurnerArm, r);
    }

    // Returns null when the sheet put a page of another type at `kind`. The chip page is the fixed
    // kind with region 0 and the list kind with region 1.
    template <typename P>
    static P* page(CArmSetBurner& sheet, CSetBurner::PageKind kind) {
        return dynamic_cast<P*>(sheet.Page(kind));
    }

    // Declaration order matters. profile needs dir's path, and the context inside dialogs holds
    // references to font and profile, so both are declared before dialogs and destroyed after it.
    ScopedTempDir dir;
    ProfileStore profile{kCompanyKey, "vx-programmer", dir.path()};
    QWidget window;
    QFont font;
    ScopedFakeUiServices ui;
    ScopedUiLanguage english{1033};
    QtSettingsDialogs dialogs{SettingsContext{&window, font, profile}};
    ArmChipConfig config;
    std::array<uint8_t, kArmOptionDataSize> option{};
    std::array<uint8_t, kArmOptionCount> enables{};
    // Lies in the temporary directory. Only the tests that need the option list write it, and they
    // do so before the sheet reads it.
    std::string devicePath = joinPath(dir.path(), "TZ32TEST.ini");
};

// A record every page shows as it is, so that OK without an edit has
// nothing to change.
void fillRecord(ArmChipConfig& c, std::array<uint8_t, kArmOptionDataSize>& option, uint32_t codeSize) {
    // Every byte first gets i*7+3 (byte 2 gets 17), so any field a page rewrote with another value
    // shows up in a byte compare. The fields set next get values the pages display and store back
    // unchanged.
    auto* bytes = reinterpret_cast<uint8_t*>(&c);
    for (size_t i = 0; i < sizeof c; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    c.codeSize.set(codeSize);
    c.supply = 1;
    c.runAfterProgram = 3;
    c.serialStep.set(1);
    c.serialFlags = kArmSerialStepNegative | kArmSerialEnabled | kArmBurnLimitSet;
    c.burnLimit.set(4000000000u);
    c.boundCount = 37;
    // Each sectorSelect byte holds eight 1 KB erase-list pages, capped at the array's size, so 16
    // KB uses 2 bytes and 4 KB uses none. The erase mode is set the way the program page derives
    // it: 0 when nothing is ticked or no byte is used, 2 when every used byte is 0xFF, and 1
    // otherwise.
    const size_t used = std::min<size_t>(codeSize / 8192, sizeof c.sectorSelect);
    bool none = true, every = true;
    for (size_t j = 0; j < used; ++j) {
        none = none && c.sectorSelect[j] == 0;
        every = every && c.sectorSelect[j] == 0xFF;
    }
    c.codeEraseMode = none ? 0 : every ? 2 : 1;
    // Option bytes get i*13+5 and byte 0 gets the read-protected value. Bytes 3 to 32 keep only
    // their low bit, so each holds 0 or 1, a value the chip page takes back unchanged.
    for (size_t i = 0; i < option.size(); ++i) option[i] = static_cast<uint8_t>(i * 13 + 5);
    option[0] = kArmReadProtected;
    for (size_t i = 3; i <= 32; ++i) option[i] &= 1;
}

// Gives the index of the first differing byte so a failed compare points at a field, or "none"
// when all n bytes match.
std::string firstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return "byte " + std::to_string(i);
    return "none";
}

TEST_F(ArmSheetTest, AnUnchangedOkLeavesEveryByteAsItWas) {
    // Written once for all cases; only the "option list" case, with region 1, reads it.
    ASSERT_TRUE(writeFileAtomically(devicePath, kOptionListIni));
    // Each case gives a different layout: no full erase byte, exactly two, an erase area capped at
    // the array, 128 KB of protection groups, and the option-list chip page.
    const struct {
        const char* name;
        uint32_t codeSize;
        uint8_t protectBlock;
        uint8_t region;
    } cases[] = {
        {"below 8 KB", 4096, 1, 0},
        {"exactly 16 KB", 16384, 1, 0},
        {"far beyond the erase area", 0x200000, 16, 0},
        {"every protection group", 0x20000, 1, 0},
        {"option list", 0x10000, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillRecord(config, option, c.codeSize);
        ArmSheetRequest r = request(c.codeSize, c.protectBlock);
        r.regionAlgorithm = c.region;
        const ArmChipConfig before = config;
        const auto optionBefore = option;
        // No act: OK is pressed on the sheet exactly as it was filled from the record.
        EXPECT_EQ(run(r), kDialogOk);
        EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0) << firstDifference(
            reinterpret_cast<const uint8_t*>(&before), reinterpret_cast<const uint8_t*>(&config), sizeof config);
        EXPECT_EQ(optionBefore, option) << firstDifference(optionBefore.data(), option.data(), option.size());
        // An unchanged record must also pass every page's validation without a message box.
        EXPECT_TRUE(ui.fake.messages.empty());
    }
}

// fillRecord sets a step of 1 with the negative flag, which the senior page shows as "-1". Typing
// "300" clears that flag on commit. The sixteen hex digits become a 64-bit serial stored least
// significant byte first, so 0x01 lands in b[7].
TEST_F(ArmSheetTest, TheStepSignAndTheRollingCodeReachTheRecord) {
    fillRecord(config, option, 0x10000);
    ArmSheetRequest r = request(0x10000);
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* senior = page<CArmSeniorSettingDlg>(sheet, CSetBurner::kSeniorPage);
                      EXPECT_EQ(senior->Edit(CSeniorSettingDlg::IDC_SN_STEP)->text(), "-1");
                      EXPECT_TRUE(senior->Edit(CSeniorSettingDlg::IDC_SN)->isEnabled());
                      senior->Edit(CSeniorSettingDlg::IDC_SN)->setText("0123456789abcdef");
                      senior->Edit(CSeniorSettingDlg::IDC_SN_STEP)->setText("300");
                  }),
              kDialogOk);
    EXPECT_EQ(config.serialNumber.get(), 0x0123456789ABCDEFull);
    EXPECT_EQ(config.serialNumber.b[7], 0x01);
    EXPECT_EQ(config.serialStep.get(), 300);
    EXPECT_EQ(config.serialFlags & kArmSerialStepNegative, 0);

    // Clearing the check disables both edits and clears the enable bit.
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* senior = page<CArmSeniorSettingDlg>(sheet, CSetBurner::kSeniorPage);
                      // The check starts ticked because fillRecord sets kArmSerialEnabled, so one
                      // click clears it.
                      senior->Check(CSeniorSettingDlg::IDC_ROLL_ENABLE)->click();
                      EXPECT_FALSE(senior->Edit(CSeniorSettingDlg::IDC_SN)->isEnabled());
                  }),
              kDialogOk);
    EXPECT_EQ(config.serialFlags & kArmSerialEnabled, 0);
}

TEST_F(ArmSheetTest, EraseListRowsAndTheirTickRules) {
    // 16 KB gives row 0 for the whole area plus one row per 1 KB page. Byte 0 = 0x0F ticks pages 0
    // to 3, which are rows 1 to 4.
    config.codeSize.set(16384);
    config.sectorSelect[0] = 0x0F;
    config.sectorSelect[1] = 0x00;
    config.sectorSelect[2] = 0xEE;  // beyond 16 KB: no row, kept
    ArmSheetRequest r = request(16384);
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* burn = page<CArmProgramSettingDlg>(sheet, CSetBurner::kProgramPage);
                      QTableWidget* list = burn->EraseList();
                      // Row 0 covers the whole erase area, and rows 1 to 16 cover the 1 KB pages
                      // from 0x08000000.
                      ASSERT_EQ(list->rowCount(), 17);
                      EXPECT_EQ(list->item(0, 1)->text(), "0x08000000 - 0x08003fff");
                      EXPECT_EQ(list->item(0, 2)->text(), "16 k");
                      EXPECT_EQ(list->item(16, 0)->text(), "PAGE 15");
                      EXPECT_EQ(list->item(16, 1)->text(), "0x08003c00 - 0x08003fff");
                      auto ticked = [list](int row) { return list->item(row, 0)->checkState() == Qt::Checked; };
                      auto tick = [list](int row, bool on) {
                          list->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
                      };
                      // With only some pages ticked, row 0 stays clear.
                      EXPECT_TRUE(ticked(1) && ticked(4) && !ticked(5) && !ticked(0));
                      // Ticking every page one by one ticks row 0.
                      for (int row = 5; row <= 16; ++row) tick(row, true);
                      EXPECT_TRUE(ticked(0));
                      // Clearing one clears row 0, and only it.
                      tick(7, false);
                      EXPECT_FALSE(ticked(0));
                      EXPECT_TRUE(ticked(8));
                      // Row 0 takes every page with it.
                      tick(0, true);
                      for (int row = 1; row <= 16; ++row) EXPECT_TRUE(ticked(row)) << row;
                      tick(0, false);
                      for (int row = 1; row <= 16; ++row) EXPECT_FALSE(ticked(row)) << row;
                      tick(3, true);
                      tick(12, true);
                  }),
              kDialogOk);
    // After the clear-all, only rows 3 and 12 are ticked. Row 3 is page 2, bit 2 of byte 0 (0x04);
    // row 12 is page 11, bit 3 of byte 1 (0x08).
    EXPECT_EQ(config.sectorSelect[0], 0x04);
    EXPECT_EQ(config.sectorSelect[1], 0x08);
    EXPECT_EQ(config.sectorSelect[2], 0xEE);
    // Some but not all pages ticked gives mode 1.
    EXPECT_EQ(config.codeEraseMode, 1);

    // Below 8 KB: row 0 starts ticked, no page byte is saved, no erase.
    config.codeSize.set(4096);
    r = request(4096);
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      QTableWidget* list = page<CArmProgramSettingDlg>(sheet, CSetBurner::kProgramPage)->EraseList();
                      // One row for the area plus four rows of 1 KB pages.
                      EXPECT_EQ(list->rowCount(), 5);
                      EXPECT_EQ(list->item(0, 0)->checkState(), Qt::Checked);
                  }),
              kDialogOk);
    // 4096 / 8192 gives 0 used bytes, so byte 0 keeps the 0x04 from the run before.
    EXPECT_EQ(config.sectorSelect[0], 0x04);
    EXPECT_EQ(config.codeEraseMode, 0);

    // Far beyond the erase area: the rows stop at its end, and a full tick
    // never reaches the U_ID count behind it.
    config.boundCount = 3;
    // 2 MB would need 256 bytes, but the rows stop at 134 bytes of eight pages: 1 + 1072 rows.
    r = request(0x200000);
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* burn = page<CArmProgramSettingDlg>(sheet, CSetBurner::kProgramPage);
                      EXPECT_EQ(burn->EraseList()->rowCount(), 1 + 134 * 8);
                      burn->EraseList()->item(0, 0)->setCheckState(Qt::Checked);
                  }),
              kDialogOk);
    // The last byte, 133, is full, while boundCount keeps the 3 set before the run.
    EXPECT_EQ(config.sectorSelect[133], 0xFF);
    EXPECT_EQ(config.boundCount, 3);
    EXPECT_EQ(config.codeEraseMode, 2);
}

TEST_F(ArmSheetTest, TheBasicPageFollowsTheProgrammerAndTheSheetWritesItsBytes) {
    // runAfterProgram changes only in bits 0 and 1: with 7, clearing the check gives 4; with 4,
    // ticking gives 7. The off-line check adds 0x80 to offlineFlags and keeps the 0x01 set before
    // each run.
    const struct {
        const char* name;
        bool link;
        uint8_t run;
        bool tickRun, tickOffline;
        uint8_t runAfter, offline;
    } cases[] = {
        {"LINK, run cleared keeps bit 2", true, 7, false, false, 4, 0x00},
        {"LINK, run ticked", true, 4, true, false, 7, 0x00},
        {"TQ, off-line ticked", false, 3, false, true, 0, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.runAfterProgram = c.run;
        config.offlineFlags = 0x01;
        config.supply = 1;
        ArmSheetRequest r = request(0x10000);
        r.linkDevice = c.link;
        EXPECT_EQ(run(r,
                      [&](CArmSetBurner& sheet) {
                          CArmSetBurnerDlg* basic = sheet.BasicPage();
                          // A LINK programmer shows only the run-after check; any other programmer
                          // shows only the off-line check.
                          EXPECT_EQ(basic->RunAfterProgram()->isVisible(), c.link);
                          EXPECT_EQ(basic->OfflineBurning()->isVisible(), !c.link);
                          // The ARM page shows the mode fixed at SWD and hides the calibration
                          // group.
                          EXPECT_FALSE(basic->CommunicationMode()->isEnabled());
                          EXPECT_EQ(basic->CommunicationMode()->currentText(), "SWD");
                          EXPECT_FALSE(basic->CalibrationGroup()->isVisible());
                          // Supply 1 shows as 5.0V; picking index 0 then commits supply 0.
                          EXPECT_EQ(basic->PowerSupply()->currentText(), "5.0V");
                          basic->PowerSupply()->setCurrentIndex(0);
                          basic->RunAfterProgram()->setChecked(c.tickRun);
                          basic->OfflineBurning()->setChecked(c.tickOffline);
                      }),
                  kDialogOk);
        EXPECT_EQ(config.supply, 0);
        EXPECT_EQ(config.runAfterProgram, c.runAfter);
        EXPECT_EQ(config.offlineFlags, 0x01 | c.offline);
    }
}

TEST_F(ArmSheetTest, RestrictionPageTakesTwelveHexPairsAndRefusesTheRest) {
    config.boundCount = 200;  // more than the store: 100 shown
    // Row n's first byte is n, so row 99 reads "63" in hex.
    for (int n = 0; n < 100; ++n) config.boundIds[n][0] = static_cast<uint8_t>(n);
    ArmSheetRequest r = request(0x10000);
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* limit = page<CArmLimitSettingDlg>(sheet, CSetBurner::kLimitPage);
                      ASSERT_EQ(limit->UidList()->rowCount(), 100);
                      EXPECT_EQ(limit->UidList()->item(99, 0)->text(), "63 00 00 00 00 00 00 00 00 00 00 00 ");
                  }),
              kDialogOk);
    // The count is written back clamped to the 100 rows shown.
    EXPECT_EQ(config.boundCount, 100);
    EXPECT_EQ(config.reserved1485[0], 0);

    config.boundCount = 0;
    const ArmChipConfig before = config;
    const char* refused = "0102030405060708090A0B0";  // 23 digits
    EXPECT_EQ(run(
                  r,
                  [&](CArmSetBurner& sheet) {
                      auto* limit = page<CArmLimitSettingDlg>(sheet, CSetBurner::kLimitPage);
                      limit->PasswordEdit()->setText("A1B2C3");
                      limit->UidList()->item(0, 0)->setText("01 02 03 04 05 06 07 08 09 0A 0B 0C");
                      limit->UidList()->item(5, 0)->setText(refused);
                      // Clicking OK directly runs validation. The bad row raises one message and
                      // keeps the sheet open, so "2" then cancels it.
                      sheet.findChild<QPushButton*>("1", Qt::FindDirectChildrenOnly)->click();
                      EXPECT_TRUE(sheet.isVisible());
                      ASSERT_EQ(ui.fake.messages.size(), 1u);
                      EXPECT_EQ(ui.fake.messages[0].text, "The format of U_ID is not correct");
                  },
                  "2"),
              kDialogCancel);
    // Neither the password nor the good row typed before the refusal is committed.
    EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0);

    EXPECT_EQ(run(r,
                  [&](CArmSetBurner& sheet) {
                      auto* limit = page<CArmLimitSettingDlg>(sheet, CSetBurner::kLimitPage);
                      // Lower-case hex is accepted too: a1b2c3 becomes A1 B2 C3.
                      limit->PasswordEdit()->setText("a1b2c3");
                      limit->BurnLimitEdit()->setText("12345678");
                      limit->DownloadLimitEdit()->setText("200");
                      // U_IDs are accepted with or without spaces between pairs and packed from
                      // entry 0 in row order, so rows 3 and 9 become entries 0 and 1.
                      limit->UidList()->item(3, 0)->setText("01 02 03 04 05 06 07 08 09 0A 0B 0C");
                      limit->UidList()->item(9, 0)->setText("a1a2a3a4a5a6a7a8a9aaabac");
                  }),
              kDialogOk);
    EXPECT_EQ(config.password[0], 0xA1);
    EXPECT_EQ(config.password[2], 0xC3);
    EXPECT_EQ(config.burnLimit.get(), 12345678u);
    // Entering a burn limit sets its flag.
    EXPECT_EQ(config.serialFlags & kArmBurnLimitSet, kArmBurnLimitSet);
    EXPECT_EQ(config.downloadLimit, 200);
    ASSERT_EQ(config.boundCount, 2);
    EXPECT_EQ(config.boundIds[0][11], 0x0C);
    EXPECT_EQ(config.boundIds[1][0], 0xA1);
    EXPECT_EQ(config.boundIds[1][11], 0xAC);
}

// Region 0 gives the fixed chip page. With 128 KB and 1 KB sectors there are 128 rows in 32 groups
// of four. Bytes 43 to 46 hold one bit per group, and a clear bit means protected. So 0xFE
// protects group 0 (rows 0-3), and 0x7F in byte 46 protects group 31 (rows 124-127).
TEST_F(ArmSheetTest, TheFixedOptionPageAndItsSectorGroups) {
    option[0] = 0x33;  // anything but 0xA5 reads "Enabled"
    option[3] = 1;
    option[41] = 0x5A;
    option[43] = 0xFE;  // group 0 protected
    option[44] = 0xFF;
    option[45] = 0xFF;
    option[46] = 0x7F;  // group 31 protected
    // Only option 0 is enabled, so control 3 shows disabled, yet its byte is still kept on commit.
    enables.fill(0);
    enables[0] = 1;
    ArmSheetRequest r = request(0x20000);
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* chip = page<CArmMcuSettingDlg>(sheet, CSetBurner::kChipPage);
                      ASSERT_NE(chip, nullptr);
                      ArmOptionControls* controls = chip->Controls();
                      auto* protection = static_cast<QComboBox*>(controls->Control(0));
                      EXPECT_EQ(protection->currentText(), "Enabled");
                      EXPECT_TRUE(protection->isEnabled());
                      EXPECT_FALSE(controls->Control(3)->isEnabled());
                      EXPECT_EQ(static_cast<QLineEdit*>(controls->Control(41))->text(), "0x5A");
                      ArmSectorList& sectors = controls->Sectors();
                      ASSERT_EQ(sectors.Rows(), 128);
                      QTableWidget* list = sectors.List();
                      EXPECT_EQ(list->item(3, 3)->text(), "Write Protectuon");
                      EXPECT_EQ(list->item(4, 3)->text(), "NO Protectuon");
                      EXPECT_TRUE(sectors.Ticked(127));
                      // One row ticks its group of four, and clears it again.
                      list->item(6, 0)->setCheckState(Qt::Checked);
                      // Ticking row 6 protects all of group 1, rows 4 to 7; clearing row 5 frees
                      // the whole group again.
                      for (int row = 4; row < 8; ++row) EXPECT_TRUE(sectors.Ticked(row)) << row;
                      EXPECT_EQ(list->item(4, 3)->text(), "Write Protectuon");
                      list->item(5, 0)->setCheckState(Qt::Unchecked);
                      for (int row = 4; row < 8; ++row) EXPECT_FALSE(sectors.Ticked(row)) << row;
                      // Row 9 protects group 2 and row 1 frees group 0. Byte 43 goes from 0xFE to
                      // 0xFF by setting bit 0, then to 0xFB by clearing bit 2.
                      list->item(9, 0)->setCheckState(Qt::Checked);
                      list->item(1, 0)->setCheckState(Qt::Unchecked);
                      protection->setCurrentIndex(0);
                      static_cast<QLineEdit*>(controls->Control(42))->setText("0x1C7");
                  }),
              kDialogOk);
    EXPECT_EQ(option[0], kArmReadUnprotected);
    // Byte 3 keeps 1 although its control was disabled.
    EXPECT_EQ(option[3], 1);
    EXPECT_EQ(option[42], 0xC7);  // the low byte of what was typed
    EXPECT_EQ(option[43], 0xFB);  // group 0 free, group 2 protected
    EXPECT_EQ(option[46], 0x7F);

    // Select all, then a device type of 2 shows no protection.
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* chip = page<CArmMcuSettingDlg>(sheet, CSetBurner::kChipPage);
                      FindNumbered<QPushButton>(chip, ArmSectorList::IDC_SELECT_ALL)->click();
                  }),
              kDialogOk);
    // Select all protects every group, which clears every bit.
    EXPECT_EQ(option[43], 0x00);
    EXPECT_EQ(option[46], 0x00);
    // With device type 2, no row starts ticked even though the bytes now protect every group.
    // Cancel then keeps the bytes.
    r.deviceType = 2;
    EXPECT_EQ(run(
                  r,
                  [](CArmSetBurner& sheet) {
                      ArmSectorList& sectors =
                          page<CArmMcuSettingDlg>(sheet, CSetBurner::kChipPage)->Controls()->Sectors();
                      for (int row = 0; row < sectors.Rows(); ++row) EXPECT_FALSE(sectors.Ticked(row)) << row;
                  },
                  "2"),
              kDialogCancel);

    // A protection block or sector size of 0 gives no rows and keeps every bit.
    for (const auto& [block, sector] : {std::pair{0, 1024}, std::pair{1, 0}}) {
        // Each zero case runs separately, with byte 44 set to a known value first.
        ArmSheetRequest zero = request(0x20000, static_cast<uint8_t>(block), static_cast<uint32_t>(sector));
        option[44] = 0x5A;
        EXPECT_EQ(run(zero,
                      [](CArmSetBurner& sheet) {
                          EXPECT_EQ(page<CArmMcuSettingDlg>(sheet, CSetBurner::kChipPage)->Controls()->Sectors().Rows(),
                                    0);
                      }),
                  kDialogOk);
        // Without rows, the page writes none of byte 44's group bits.
        EXPECT_EQ(option[44], 0x5A);
    }
}

TEST_F(ArmSheetTest, TheOptionListComesFromTheDeviceFile) {
    // Region 1 with protection block 4 gives the option-list page, built from the device file.
    ASSERT_TRUE(writeFileAtomically(devicePath, kOptionListIni));
    option[0] = 0xBB;
    option[8] = 0xF3;  // bits 2-3 hold 0: no item has that value
    option[2] = 0xFE;
    option[3] = 0xFF;
    ArmSheetRequest r = request(0x10000, 4);
    r.regionAlgorithm = 1;
    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      auto* chip = page<CArmMcuOptionSettingDlg>(sheet, CSetBurner::kChipPage);
                      ASSERT_NE(chip, nullptr);
                      QTableWidget* list = chip->OptionList();
                      // The item past the option data and the one past bit 7 are left out.
                      ASSERT_EQ(list->rowCount(), 2);
                      // Column 0 numbers the rows from 1.
                      EXPECT_EQ(list->item(0, 0)->text(), "1");
                      EXPECT_EQ(list->item(1, 1)->text(), "BOOT_SEL");
                      // RDP covers bits 0-7 at address 0, so byte 0 = 0xBB matches ITEM1 and shows
                      // Level 1.
                      auto* rdp = static_cast<QComboBox*>(list->cellWidget(0, 2));
                      auto* boot = static_cast<QComboBox*>(list->cellWidget(1, 2));
                      EXPECT_EQ(rdp->objectName(), "3000");
                      EXPECT_EQ(rdp->currentText(), "Level 1");
                      // No BOOT_SEL item has the value 0, so no entry is current.
                      EXPECT_EQ(boot->currentIndex(), -1);
                      EXPECT_FALSE(boot->isEnabled());
                      // 16 rows of 4 KB, groups of 8: group 0 protected.
                      ArmSectorList& sectors = chip->Sectors();
                      ASSERT_EQ(sectors.Rows(), 16);
                      EXPECT_TRUE(sectors.Ticked(7));
                      EXPECT_FALSE(sectors.Ticked(8));
                  }),
              kDialogOk);
    // An unchanged OK writes nothing back, not even BOOT_SEL's unmatched bits.
    EXPECT_EQ(option[0], 0xBB);
    EXPECT_EQ(option[8], 0xF3);
    EXPECT_EQ(option[2], 0xFE);

    EXPECT_EQ(run(r,
                  [](CArmSetBurner& sheet) {
                      QTableWidget* list = page<CArmMcuOptionSettingDlg>(sheet, CSetBurner::kChipPage)->OptionList();
                      // Level 0 writes 0xAA into byte 0.
                      static_cast<QComboBox*>(list->cellWidget(0, 2))->setCurrentIndex(0);
                      // Item 1, System, puts its value 2 into bits 2-3: 0xF3 with those bits set
                      // to binary 10 gives 0xFB.
                      static_cast<QComboBox*>(list->cellWidget(1, 2))->setCurrentIndex(1);
                      // Row 9 lies in group 1 (rows 8-15), so bit 1 of byte 2 is cleared: 0xFE
                      // becomes 0xFC.
                      page<CArmMcuOptionSettingDlg>(sheet, CSetBurner::kChipPage)
                          ->Sectors()
                          .List()
                          ->item(9, 0)
                          ->setCheckState(Qt::Checked);
                  }),
              kDialogOk);
    EXPECT_EQ(option[0], 0xAA);
    EXPECT_EQ(option[8], 0xFB);  // only bits 2-3 changed
    EXPECT_EQ(option[2], 0xFC);
    EXPECT_EQ(option[3], 0xFF);
}

// Only 0 and 1 are accepted. Any other value fails before a dialog is shown, raises one message
// naming the value and leaves the record alone.
TEST_F(ArmSheetTest, ARegionSelectionOtherThanZeroOrOneIsRefused) {
    ArmSheetRequest r = request(0x10000);
    r.regionAlgorithm = 2;
    const ArmChipConfig before = config;
    EXPECT_EQ(dialogs.RunSheet(kBurnerArm, r), kDialogFailed);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.contains("RegionAlgorithmSelection=2"))
        << ui.fake.messages[0].text.toStdString();
    EXPECT_TRUE(ui.fake.dialogsRun.empty());
    EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0);
}

TEST_F(ArmSheetTest, TheChipTabShowsTheChipPageAndCancelWritesNothing) {
    fillRecord(config, option, 0x10000);
    const ArmChipConfig before = config;
    const auto optionBefore = option;
    ArmSheetRequest r = request(0x10000);
    EXPECT_EQ(
        run(
            r,
            [](CArmSetBurner& sheet) {
                EXPECT_EQ(sheet.windowTitle(), "ARM chip burn settings");
                ASSERT_EQ(sheet.Tabs()->count(), 5);
                // Five tabs, with the chip page at index 3; showing it hides the basic page.
                sheet.Tabs()->setCurrentIndex(3);
                EXPECT_TRUE(sheet.Page(CSetBurner::kChipPage)->isVisible());
                EXPECT_FALSE(sheet.Page(CSetBurner::kBasicPage)->isVisible());
                // Edits on every page, then Cancel.
                sheet.BasicPage()->PowerSupply()->setCurrentIndex(0);
                page<CArmSeniorSettingDlg>(sheet, CSetBurner::kSeniorPage)
                    ->Edit(CSeniorSettingDlg::IDC_SN_STEP)
                    ->setText("9");
                page<CArmProgramSettingDlg>(sheet, CSetBurner::kProgramPage)
                    ->EraseList()
                    ->item(0, 0)
                    ->setCheckState(Qt::Unchecked);
                static_cast<QComboBox*>(page<CArmMcuSettingDlg>(sheet, CSetBurner::kChipPage)->Controls()->Control(0))
                    ->setCurrentIndex(0);
                page<CArmLimitSettingDlg>(sheet, CSetBurner::kLimitPage)->OnEmpty();
            },
            "2"),
        kDialogCancel);
    // Cancel commits none of those edits, so both buffers compare equal byte for byte.
    EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0);
    EXPECT_EQ(optionBefore, option);
}

// ---- the option-byte dialog

class OptionByteDialogTest : public ArmSheetTest {
protected:
    // Works like run(), but goes through the option-byte dialog over an ArmOptionByteRequest.
    int runDialog(ArmOptionByteRequest& r, const std::function<void(COptionByteDlg&)>& act, const char* button) {
        ui.fake.dialogHandler = AnswerDialog<COptionByteDlg>(act, button);
        return dialogs.RunOptionByteDialog(r);
    }
};

TEST_F(OptionByteDialogTest, TheReadBackIsDecodedShownAndWrittenOnlyOnOk) {
    // Read protection on, WDG_SW and nRST_STDBY set, Data0 0x3C, Data1 0x81;
    // write protection 0xFE 0xFF 0xFF 0xFF.
    const uint32_t word = 0x2u | 0x4u | 0x10u | (0x3Cu << 10) | (0x81u << 18);
    // The word goes in least significant byte first, then the four write-protection bytes. The
    // word is 0x0204F016, so its bytes are 0x16 0xF0 0x04 0x02.
    const std::array<uint8_t, 8> raw = {static_cast<uint8_t>(word),
                                        static_cast<uint8_t>(word >> 8),
                                        static_cast<uint8_t>(word >> 16),
                                        static_cast<uint8_t>(word >> 24),
                                        0xFE,
                                        0xFF,
                                        0xFF,
                                        0xFF};
    // The dialog decodes raw into this image and edits it there.
    std::array<uint8_t, kArmOptionImageSize> image{};
    image[5] = 1;  // not in the register: kept
    ArmOptionByteRequest r;
    r.image = image.data();
    r.optionEnable = enables.data();
    r.raw = raw.data();
    r.deviceType = 1;
    r.codeSize = 0x10000;
    r.writeProtectBlock = 4;
    r.langId = 1033;

    EXPECT_EQ(runDialog(
                  r,
                  [](COptionByteDlg& dlg) {
                      ArmOptionControls* c = dlg.Controls();
                      EXPECT_EQ(static_cast<QComboBox*>(c->Control(0))->currentText(), "Enabled");
                      EXPECT_TRUE(static_cast<QCheckBox*>(c->Control(29))->isChecked());
                      EXPECT_FALSE(static_cast<QCheckBox*>(c->Control(27))->isChecked());
                      EXPECT_EQ(static_cast<QLineEdit*>(c->Control(41))->text(), "0x3C");
                      ArmSectorList& sectors = c->Sectors();
                      ASSERT_EQ(sectors.Rows(), 16);  // 64 KB in blocks of 4 KB
                      EXPECT_EQ(sectors.List()->item(1, 2)->text(), "4K");
                      EXPECT_EQ(sectors.List()->item(1, 1)->text(), "0x08000400");
                      // Byte 0xFE protects the first group, rows 0 to 3 of the 16.
                      EXPECT_TRUE(sectors.Ticked(3));
                      EXPECT_FALSE(sectors.Ticked(4));
                      static_cast<QCheckBox*>(c->Control(27))->setChecked(true);
                  },
                  "2"),
              kDialogCancel);
    // Cancel leaves the image as decoded.
    EXPECT_EQ(image[0], kArmReadProtected);
    EXPECT_EQ(image[27], 0);
    EXPECT_EQ(image[29], 1);
    EXPECT_EQ(image[41], 0x3C);
    EXPECT_EQ(image[42], 0x81);
    EXPECT_EQ(image[43], 0xFE);
    EXPECT_EQ(image[5], 1);

    // OK commits the two edits. The sector rows are left untouched, so byte 43 stays 0xFE.
    EXPECT_EQ(runDialog(
                  r,
                  [](COptionByteDlg& dlg) {
                      static_cast<QCheckBox*>(dlg.Controls()->Control(27))->setChecked(true);
                      static_cast<QComboBox*>(dlg.Controls()->Control(0))->setCurrentIndex(0);
                  },
                  "1"),
              kDialogOk);
    EXPECT_EQ(image[27], 1);
    EXPECT_EQ(image[0], kArmReadUnprotected);
    EXPECT_EQ(image[43], 0xFE);

    // No protection block: no rows, no division, the bits kept.
    r.writeProtectBlock = 0;
    EXPECT_EQ(runDialog(
                  r, [](COptionByteDlg& dlg) { EXPECT_EQ(dlg.Controls()->Sectors().Rows(), 0); }, "1"),
              kDialogOk);
    EXPECT_EQ(image[43], 0xFE);
}

}  // namespace
}  // namespace quenlor

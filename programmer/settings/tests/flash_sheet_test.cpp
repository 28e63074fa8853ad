// The Flash settings sheet through its real widgets, over records as the
// burner hands them: what each page offers, what OK writes, and that a
// refused OK or Cancel writes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/settings/flash_set_burner.h"
#include "programmer/settings/flash_setting_dlg.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {
namespace {

// One communication list, where SWD has value 1 and JTAG 0, a WDT option at 0x30 and its
// complement at 0x31; the fixture's commType 1 is therefore SWD.
constexpr const char* kDevice =
    "[COMMU_TYPE]\nITEM0_NAME=SWD\nITEM0_VALUE=1\nITEM1_NAME=JTAG\nITEM1_VALUE=0\n"
    "[OPTION0]\nEN_NAME=WDT\nADDR=0x30\nBIT_START=0\nBIT_END=1\n"
    "ITEM0_NAME=OFF\nITEM0_VALUE=0\nITEM1_NAME=ON\nITEM1_VALUE=1\nITEM2_NAME=AUTO\nITEM2_VALUE=3\n"
    "[OPTION1]\nEN_NAME=WDT_C\nADDR=0x31\nCOMPLEMENT=1\nCOMPLEMENT_ADDR=0x30\n";

class FlashSheetTest : public ::testing::Test {
protected:
    // Builds a consistent record set for a 16 KB series 0 chip on a LINK in mode 0 and points the
    // request at the fixture's own members, so the pages read and write these objects.
    FlashSheetTest() {
        EXPECT_TRUE(writeFileAtomically(dir.path() + "/chip.ini", kDevice));
        config.romSize.set(16 * 1024);
        // 16 KB has 16 erase pages, so two mask bytes of FF tick all of them.
        std::fill(std::begin(config.pageMask), std::begin(config.pageMask) + 2, 0xFF);
        config.commType = 1;
        config.tckTime = 3;
        config.powerMode = 2;
        config.resetDuration = 4;
        config.stepMask = kStepErase | kStepProgram | kStepVerify;
        config.snStep.set(1);
        config.modeFlags = 0x03;
        config.snInitial[0] = 0x10;
        uint32_t sum = 0;
        // infoSum is set to the sum of bytes 446-453, so the untouched record already agrees with
        // what a save recomputes.
        for (size_t i = 446; i < 454; ++i) sum += config.bytes()[i];
        config.infoSum.set(sum);
        // 0x5E is the complement of 0xA1, so the WDT pair starts consistent.
        options[0x30] = 0xA1;
        options[0x31] = 0x5E;
        options[128] = 0x01;  // IAP_RP of the first 4 KB
        options[129] = 0xFE;
        request.config = &config;
        request.limit = &limit;
        request.options = &options;
        request.senior = &senior;
        request.devicePath = dir.path() + "/chip.ini";
        request.mode = 0;
        request.series = 0;
        request.chipName = "VX8T0016";
        request.deviceName = "LINK";
        request.langId = 1033;
        request.swdTckTime = 3;
        request.jtagTckTime = 7;
        request.showIapView = true;
        request.iapReadProtect = true;
        request.runAfterDownload = &runAfter;
        // A fixed clock makes the limit stamp written on OK predictable.
        setProcessClockForTesting(&clock);
        clock.set(std::chrono::system_clock::from_time_t(1797235509));
    }
    ~FlashSheetTest() override {
        // The sheet goes first, while the test clock is still installed.
        sheet.reset();
        setProcessClockForTesting(nullptr);
    }

    void open() {
        // Each call builds a new sheet from the current request, so a test may change the request
        // and open again; the old sheet is destroyed on replacement.
        sheet = std::make_unique<CFlashSetBurner>(request, context);
        sheet->OnInitDialog();
        sheet->resize(800, 700);
        sheet->show();
    }
    template <typename P>
    P* page(CSetBurner::PageKind kind) const {
        // Null when the page of that kind is not of type P.
        return dynamic_cast<P*>(sheet->Page(kind));
    }
    CFlashSetBurnerDlg* basic() const { return page<CFlashSetBurnerDlg>(CSetBurner::kBasicPage); }
    CFlashSeniorSettingDlg* senior_() const { return page<CFlashSeniorSettingDlg>(CSetBurner::kSeniorPage); }
    CFlashProgramSettingDlg* burn() const { return page<CFlashProgramSettingDlg>(CSetBurner::kProgramPage); }
    CFlashSettingDlg* chip() const { return page<CFlashSettingDlg>(CSetBurner::kChipPage); }
    CFlashLimitSettingDlg* restriction() const { return page<CFlashLimitSettingDlg>(CSetBurner::kLimitPage); }
    bool pressOk() {
        // Button 1 is OK; result() reports Accepted only when the sheet took the OK.
        sheet->findChild<QPushButton*>("1")->click();
        return sheet->result() == QDialog::Accepted;
    }

    ScopedTempDir dir;
    ScopedTempDir profileDir;
    ProfileStore profile{kCompanyKey, "vx-programmer", profileDir.path()};
    QFont font;
    SettingsContext context{nullptr, font, profile};
    ScopedFakeUiServices ui;
    ScopedUiLanguage english{1033};
    ManualClock clock;
    FlashChipConfig config{};
    FlashOptionBlock options{};
    FlashSeniorBlock senior{};
    FlashLimitRecord limit;
    bool runAfter = false;
    FlashSheetRequest request;
    std::unique_ptr<CFlashSetBurner> sheet;
};

TEST_F(FlashSheetTest, AnUnchangedOkKeepsTheRecords) {
    open();
    EXPECT_EQ(sheet->windowTitle(), "Flash chip burn settings");
    EXPECT_EQ(sheet->Tabs()->count(), 5);
    const FlashChipConfig configBefore = config;
    const FlashOptionBlock optionsBefore = options;
    ASSERT_TRUE(pressOk());
    EXPECT_EQ(std::vector<uint8_t>(config.bytes().begin(), config.bytes().end()),
              std::vector<uint8_t>(configBefore.bytes().begin(), configBefore.bytes().end()));
    EXPECT_EQ(std::vector<uint8_t>(std::begin(options.bytes), std::end(options.bytes)),
              std::vector<uint8_t>(std::begin(optionsBefore.bytes), std::end(optionsBefore.bytes)));
    EXPECT_EQ(limit.limitStamp, 1797235509u) << "OK stamps the limits";
    // runAfter was false, so 0 is written; before any accepted OK the key is absent and reads -1.
    EXPECT_EQ(profile.getInt("Settings", "LoadAppAfterDownload", -1), 0);
}

// The stored power mode is the chosen row's entry plus one: LINK series 2 row 3 is entry 8, mode
// 9; row 7 is entry 12, mode 13. Mode 2 is entry 1, which every list has at row 1.
TEST_F(FlashSheetTest, PowerRowsByProgrammerSeriesAndLanguage) {
    const struct {
        const char* device;
        int series;
        int langId;
        int rows;
        int chosen;
        uint8_t mode;
        const char* first;
    } cases[] = {
        {"TQ", 0, 1033, 2, 1, 2, "POR, TQ/LINK 3.3V PoE"},
        {"LINK", 0, 2052, 13, 12, 13, "上电复位，TQ/LINK 3.3V供电"},
        {"LINK", 2, 1033, 8, 3, 9, "POR, TQ/LINK 3.3V PoE"},
        {"LINK", 2, 2052, 8, 7, 13, "上电复位，TQ/LINK 3.3V供电"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " series " + std::to_string(c.series) + " " + std::to_string(c.langId));
        request.deviceName = c.device;
        request.series = c.series;
        request.langId = c.langId;
        config.powerMode = 2;
        open();
        QComboBox* power = basic()->PowerSupply();
        ASSERT_EQ(power->count(), c.rows);
        EXPECT_EQ(power->itemText(0).toStdString(), c.first);
        EXPECT_EQ(power->currentIndex(), 1) << "mode 2 is row 1 everywhere";
        power->setCurrentIndex(c.chosen);
        basic()->ResetDuration()->setCurrentIndex(2);  // 200 ms
        ASSERT_TRUE(pressOk());
        EXPECT_EQ(config.powerMode, c.mode);
        EXPECT_EQ(config.resetDuration, 8);
        uint32_t sum = 0;
        for (size_t i = 446; i < 454; ++i) sum += config.bytes()[i];
        // The checksum is recomputed after the power and reset changes.
        EXPECT_EQ(config.infoSum.get(), sum);
    }
}

TEST_F(FlashSheetTest, TheEraseListTicksAndTheFieldsItEnables) {
    open();
    // 17 rows: row 0 for the whole 16 KB chip and one for each 1 KB page.
    QTableWidget* list = burn()->EraseList();
    ASSERT_EQ(list->rowCount(), 17);
    EXPECT_EQ(list->item(0, 2)->text(), "0x0000-0x3FFF");
    EXPECT_EQ(list->item(16, 2)->text(), "0x3C00-0x3FFF");
    EXPECT_TRUE(burn()->RowTicked(0));
    QLineEdit* sn = senior_()->Edit(CSeniorSettingDlg::IDC_SN);
    const auto untick = [&](int row, bool on) {
        list->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };

    // Unticking one page unticks row 0 and the OPTION box, and the change reaches the advanced and
    // chip pages, which disable the SN edit and the option list.
    untick(5, false);
    EXPECT_FALSE(burn()->RowTicked(0));
    EXPECT_FALSE(burn()->Check(CProgramSettingDlg::IDC_OPTION)->isChecked());
    EXPECT_FALSE(sn->isEnabled()) << "the advanced page hears it";
    EXPECT_FALSE(chip()->OptionList()->isEnabled()) << "and then the chip page";
    untick(5, true);
    EXPECT_TRUE(burn()->RowTicked(0)) << "every page ticked again";
    EXPECT_TRUE(sn->isEnabled());
    EXPECT_TRUE(chip()->OptionList()->isEnabled());

    // Row 0 acts on every page row; with none ticked the IAP tabs are disabled too.
    untick(0, false);
    for (int r = 1; r <= 16; ++r) EXPECT_FALSE(burn()->RowTicked(r)) << r;
    EXPECT_FALSE(chip()->IapTabs()->isEnabled());
    untick(3, true);
    untick(9, true);
    EXPECT_FALSE(burn()->RowTicked(0));
    ASSERT_TRUE(pressOk());
    // Row 3 is page 2, bit 2 of byte 0; row 9 is page 8, bit 0 of byte 1.
    EXPECT_EQ(config.pageMask[0], 0x04);
    EXPECT_EQ(config.pageMask[1], 0x01);
}

// With no file password the sheet asks before binding UIDs; Cancel refuses OK, and no record,
// power mode, run-after flag or profile key changes.
TEST_F(FlashSheetTest, TheRestrictionPageAsksAboutUidsWithoutAPassword) {
    open();
    CUIDListCtrl* list = restriction()->UidList();
    ASSERT_EQ(list->rowCount(), 100);
    list->item(2, 0)->setText("00 11 22 33 44 55 66 77 88 99 AA BB");
    restriction()->DownloadLimitEdit()->setText("7");
    restriction()->BurnLimitEdit()->setText("1234");
    basic()->PowerSupply()->setCurrentIndex(4);
    burn()->Check(CProgramSettingDlg::IDC_RUN_AFTER_BURN)->setChecked(true);

    ui.fake.messageAnswers = {IDCANCEL};
    EXPECT_FALSE(pressOk());
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].caption, "Tip");
    EXPECT_EQ(ui.fake.messages[0].flags, unsigned{MB_OKCANCEL});
    EXPECT_EQ(limit.boundUidCount, 0) << "a refused OK writes nothing";
    EXPECT_EQ(config.powerMode, 2);
    EXPECT_FALSE(runAfter);
    EXPECT_EQ(profile.getInt("Settings", "LoadAppAfterDownload", -1), -1);

    // Advancing a minute shows the stamp comes from the clock at the accepted OK.
    clock.advance(std::chrono::minutes(1));
    ui.fake.messageAnswers = {IDOK};
    ASSERT_TRUE(pressOk());
    // The one filled row, at index 2, becomes bound UID 0.
    EXPECT_EQ(limit.boundUidCount, 1);
    EXPECT_EQ(limit.boundUids[0][11], 0xBB);
    EXPECT_EQ(limit.downloadLimit, 7);
    EXPECT_EQ(config.burnLimit.get(), 1234u);
    EXPECT_EQ(limit.limitStamp, 1797235509u + 60);
    // Power row 4 on a LINK series 0 list is entry 4, mode 5.
    EXPECT_EQ(config.powerMode, 5);
    EXPECT_TRUE(runAfter);
    EXPECT_EQ(profile.getInt("Settings", "LoadAppAfterDownload", -1), 1);
}

TEST_F(FlashSheetTest, ABadUidRowKeepsTheSheetOpen) {
    // A file password skips the question, so the only message is the format error.
    limit.filePassword = {1, 2, 3, 4};
    open();
    restriction()->UidList()->item(0, 0)->setText("12AB");
    EXPECT_FALSE(pressOk());
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "The format of U_ID is not correct");
    EXPECT_EQ(limit.limitStamp, 0u);
}

TEST_F(FlashSheetTest, TheChipPageWritesOptionsPasswordsAndProtection) {
    open();
    CFlashSettingDlg* page = chip();
    ASSERT_EQ(page->OptionList()->rowCount(), 1) << "the complement entry has no row";
    QComboBox* wdt = page->OptionBox(0);
    ASSERT_NE(wdt, nullptr);
    EXPECT_EQ(wdt->currentText(), "ON");
    ASSERT_EQ(page->IapTabs()->count(), 4);
    EXPECT_EQ(page->IapTabs()->currentIndex(), 3) << "the last tab is shown";
    page->IapTabs()->setCurrentIndex(0);
    EXPECT_EQ(page->SectorStack()->currentIndex(), 0);
    CPageChildDlg* iapRp = page->SectorPages()[0];
    QTableWidget* rows = iapRp->List();
    // IAP_RP at 16 KB: row 0 plus four 4 KB rows; row 1 starts ticked from bit 0 of byte 128.
    ASSERT_EQ(rows->rowCount(), 5);
    EXPECT_EQ(rows->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(rows->item(2, 2)->text(), "0x1000-0x1FFF");
    for (int r = 2; r <= 4; ++r) rows->item(r, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(rows->item(0, 0)->checkState(), Qt::Checked) << "all rows ticked tick row 0";
    rows->item(3, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(rows->item(0, 0)->checkState(), Qt::Unchecked);

    wdt->setCurrentIndex(2);
    page->PasswordDisplay()->click();
    page->NewPasswordEdit()->setText("CAFEF00D");
    ASSERT_TRUE(pressOk());
    // AUTO is value 3 in bits 0-1: A1 becomes A3.
    EXPECT_EQ(options[0x30], 0xA3);
    EXPECT_EQ(options[0x31], 0x5C) << "the complement follows its source";
    // Rows 1, 2 and 4 stay ticked, giving bits 0, 1 and 3, 0x0B, and byte 129 its complement F4.
    EXPECT_EQ(options[128], 0x0B);
    EXPECT_EQ(options[129], 0xF4);
    // The eight hex digits are stored as four bytes from 32, CA first and 0D at 35.
    EXPECT_EQ(options[32], 0xCA);
    EXPECT_EQ(options[35], 0x0D);
}

TEST_F(FlashSheetTest, CancelWritesNothing) {
    open();
    chip()->OptionBox(0)->setCurrentIndex(0);
    basic()->PowerSupply()->setCurrentIndex(7);
    burn()->EraseList()->item(0, 0)->setCheckState(Qt::Unchecked);
    const FlashChipConfig before = config;
    // Button 2 is Cancel.
    sheet->findChild<QPushButton*>("2")->click();
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(std::vector<uint8_t>(config.bytes().begin(), config.bytes().end()),
              std::vector<uint8_t>(before.bytes().begin(), before.bytes().end()));
    EXPECT_EQ(options[0x30], 0xA1);
    EXPECT_EQ(profile.getInt("Settings", "LoadAppAfterDownload", -1), -1);
}

// Mode 2 shows the ISP baud rate, disables the communication mode, erase list and new password,
// and with iapReadProtect off offers only IAP_EWP.
TEST_F(FlashSheetTest, ModesChooseWhatIsOffered) {
    request.mode = 2;
    request.iapReadProtect = false;
    senior.bytes[98] = 0x12;
    config.eraseBlankAreas = 0x88;
    config.programVerifyAreas = 0x88;
    open();
    EXPECT_TRUE(basic()->IspBaudRate()->isVisibleTo(basic()));
    EXPECT_FALSE(basic()->CommunicationMode()->isEnabled());
    EXPECT_FALSE(burn()->EraseList()->isEnabled());
    EXPECT_TRUE(burn()->Check(CProgramSettingDlg::IDC_OPTION)->isEnabled());
    EXPECT_FALSE(chip()->NewPasswordEdit()->isEnabled());
    ASSERT_EQ(chip()->IapTabs()->count(), 1);
    EXPECT_EQ(chip()->IapTabs()->tabText(0), "IAP_EWP");
    EXPECT_TRUE(senior_()->Edit(CSeniorSettingDlg::IDC_ADDRESS)->text().isEmpty());
    // Baud row 3 stores download mode 5.
    basic()->IspBaudRate()->setCurrentIndex(3);
    burn()->Check(CProgramSettingDlg::IDC_OPTION)->click();  // OPTION off
    ASSERT_TRUE(pressOk());
    EXPECT_EQ(config.downloadMode, 5);
    EXPECT_EQ(senior.bytes[98], 0x12) << "the disabled barcode edits leave their bytes";
    // Unticking OPTION clears the 0x88 bits from programVerifyAreas.
    EXPECT_EQ(config.programVerifyAreas & 0x88, 0);
}

// Boot's BitSize 4 gives four rows over 16 KB and App's 8 gives two, and each table adds row 0;
// App's flag C0 allows data bits 0 and 1.
TEST_F(FlashSheetTest, TheIapPageTakesItsTabsFromTheDescriptor) {
    std::array<IapTab, 2> tabs{};
    tabs[0].Name = "Boot";
    tabs[0].BitSize = 4;
    tabs[0].Count = 1;
    tabs[0].Arr = {0x90};
    tabs[0].BitFlag = {0xF0};
    tabs[1].Name = "App";
    tabs[1].BitSize = 8;
    tabs[1].Count = 1;
    tabs[1].Arr = {0x91};
    tabs[1].BitFlag = {0xC0};
    request.iapTabCount = 2;
    request.iapTabs = tabs.data();
    // 0x02 is data bit 1, App's row 2.
    options[0x91] = 0x02;
    open();
    auto* page = dynamic_cast<CFlashIapSettingDlg*>(chip());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->IapTabs()->count(), 2);
    EXPECT_EQ(page->IapTabs()->tabText(1), "App");
    QTableWidget* app = page->SectorPages()[1]->List();
    ASSERT_EQ(app->rowCount(), 3);
    EXPECT_EQ(app->item(2, 0)->checkState(), Qt::Checked);
    app->item(1, 0)->setCheckState(Qt::Checked);
    QTableWidget* boot = page->SectorPages()[0]->List();
    ASSERT_EQ(boot->rowCount(), 5);
    // Ticking Boot's row 0 ticks its four rows, which flag F0 maps to bits 0-3.
    boot->item(0, 0)->setCheckState(Qt::Checked);

    // A password typed short refuses OK.
    QLineEdit* password = page->NewPasswordEdit();
    // selectAll lets the typed keys replace the text; two digits are too short, so OK is refused
    // and nothing is written.
    password->selectAll();
    QTest::keyClicks(password, "12");
    EXPECT_FALSE(pressOk());
    EXPECT_EQ(options[0x90], 0x00);
    password->selectAll();
    QTest::keyClicks(password, "12345678");
    ASSERT_TRUE(pressOk());
    // Boot's four rows give 0F and App's rows 1 and 2 give 03.
    EXPECT_EQ(options[0x90], 0x0F);
    EXPECT_EQ(options[0x91], 0x03);
    // 12345678 begins at byte 32 with 0x12.
    EXPECT_EQ(options[32], 0x12);
}

}  // namespace
}  // namespace quenlor

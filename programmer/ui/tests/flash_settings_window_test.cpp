// The Flash settings sheet in the program as main builds it, with
// QUENLOR_SIMULATE=1: the shipped chip, the user's changes on every page, a
// project saved and reopened with them, an automatic operation that erases
// only the pages chosen, and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/flash_set_burner.h"
#include "programmer/settings/flash_setting_dlg.h"
#include "programmer/settings/uid_list_ctrl.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#include "programmer/ui/tests/program_window_fixture.h"

namespace quenlor {
namespace {

// Real time, but the programmer's fixed pauses pass quickly.
std::vector<uint8_t> bytesOf(const FlashChipConfig& c) { return {c.bytes().begin(), c.bytes().end()}; }
// Both overloads flatten a record into a plain byte vector, so whole configurations and option
// blocks can be compared with one EXPECT_EQ before a save and after the project is reopened.
std::vector<uint8_t> bytesOf(const FlashOptionBlock& o) { return {std::begin(o.bytes), std::end(o.bytes)}; }

// Every modal dialog the window runs goes through this handler. The settings sheet, with object
// name "182", goes to sheetScript when one is set; every other dialog is confirmed by pressOk.
class FlashSettingsWindowTest : public ProgramWindowTest {
protected:
    FlashSettingsWindowTest() {
        // The lambda captures this and reads sheetScript, so it must not run after the fixture's
        // members are gone. The reference dynamic_cast throws std::bad_cast if a dialog named
        // "182" is not a CFlashSetBurner.
        ui.fake.dialogHandler = [this](QDialog& d) {
            if (d.objectName() == "182" && sheetScript) return sheetScript(dynamic_cast<CFlashSetBurner&>(d));
            return pressOk(d);
        };
    }
    ~FlashSettingsWindowTest() override {
        program.reset();  // while the dialog handler's state lives
    }

    // Builds a new program on each call. The language (1033) and the chip are written to the
    // profile before the main window starts, so it comes up with VX8F1016. Because these are
    // ASSERTs inside a void helper, a failure leaves only start, not the test.
    void start() {
        program = std::make_unique<ProgrammerProgram>();
        program->app.Profile().writeInt("Settings", "LANGID", 1033);
        program->app.Profile().writeString("SET", "Mcu", "VX8F1016");
        dlg = &program->app.StartMainWindow();
        dlg->show();
        ASSERT_TRUE(idle());
        ASSERT_NE(flash(), nullptr);
    }
    // Clicks the child button named "1" when there is one, and accepts the dialog otherwise. It
    // returns whatever result that left, and hides the dialog again before returning.
    static int pressOk(QDialog& d) {
        d.show();
        if (auto* ok = d.findChild<QPushButton*>("1")) ok->click();
        else d.accept();
        const int result = d.result();
        d.hide();
        return result;
    }
    // Null when there is no burner, or when the burner is not a Flash burner; start asserts that
    // it is not null.
    CFlashBurner* flash() const { return dynamic_cast<CFlashBurner*>(dlg->Burner()); }
    // The queued path is the answer the fake file prompt gives to the Open click.
    void open(const std::string& path) {
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_OPEN)->click();
        ASSERT_TRUE(idle());
    }
    // Success needs both an idle window and the light reading PASS, so an operation that finishes
    // with FAIL returns false.
    bool runAuto() {
        button(IDC_PROGRAM)->click();
        return idle() && dlg->m_light.text() == "PASS";
    }

    // Set only around the Settings click. While it is empty, the sheet is confirmed like any other
    // dialog.
    std::function<int(CFlashSetBurner&)> sheetScript;
};

TEST_F(FlashSettingsWindowTest, TheSheetsChangesReachTheChipAndTheProject) {
    start();
    // Byte i is i*7+1, so the pattern repeats only every 256 bytes; for example, bytes 0, 1 and 2
    // are 0x01, 0x08 and 0x0F.
    std::vector<uint8_t> image(0x4000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string imagePath = joinPath(files.path(), "image.bin");
    ASSERT_TRUE(CPFile::Create(imagePath)->Write(image, imagePath, false, 0, std::nullopt));
    open(imagePath);
    ASSERT_TRUE(std::equal(image.begin(), image.end(), flash()->Code()));
    // This first run, with the shipped settings, puts the image on the chip, so the later
    // erase-only run can be told apart from pages that were left alone.
    ASSERT_TRUE(runAuto()) << log().toStdString();

    // The user: power mode row 4, erase pages 1-4 only, no blank check,
    // program or verify, the first IAP sector protected, the watchdog on,
    // one U_ID bound.
    sheetScript = [](CFlashSetBurner& sheet) {
        sheet.show();
        auto* basic = dynamic_cast<CFlashSetBurnerDlg*>(sheet.Page(CSetBurner::kBasicPage));
        auto* burn = dynamic_cast<CFlashProgramSettingDlg*>(sheet.Page(CSetBurner::kProgramPage));
        auto* chip = dynamic_cast<CFlashIapSettingDlg*>(sheet.Page(CSetBurner::kChipPage));
        auto* limit = dynamic_cast<CFlashLimitSettingDlg*>(sheet.Page(CSetBurner::kLimitPage));
        EXPECT_TRUE(basic && burn && chip && limit);
        if (!basic || !burn || !chip || !limit) return int(QDialog::Rejected);
        basic->PowerSupply()->setCurrentIndex(4);
        QTableWidget* pages = burn->EraseList();
        pages->item(0, 0)->setCheckState(Qt::Unchecked);
        for (int r = 1; r <= 4; ++r) pages->item(r, 0)->setCheckState(Qt::Checked);
        // With blank check, program and verify all cleared, erase is the only step left, which the
        // low nibble of stepMask confirms.
        for (int id : {CProgramSettingDlg::IDC_BLANK, CProgramSettingDlg::IDC_PROGRAM, CProgramSettingDlg::IDC_VERIFY})
            burn->Check(id)->setChecked(false);
        EXPECT_EQ(chip->IapTabs()->tabText(0), "IAP area");
        chip->SectorPages()[0]->List()->item(1, 0)->setCheckState(Qt::Checked);
        chip->OptionBox(0)->setCurrentIndex(1);
        limit->UidList()->item(0, 0)->setText("01 02 03 04 05 06 07 08 09 0A 0B 0C");
        return pressOk(sheet);
    };
    const uint8_t optionBefore = flash()->Options()[0x30];
    button(IDC_SETTINGS)->click();
    ASSERT_TRUE(idle());
    // Cleared, so the save prompt and the dialogs of the reopened program are only confirmed.
    sheetScript = nullptr;
    const FlashChipConfig& c = flash()->Config();
    EXPECT_EQ(c.powerMode, 5);
    EXPECT_EQ(c.pageMask[0], 0x0F);
    EXPECT_EQ(c.pageMask[1], 0x00);
    EXPECT_EQ(c.stepMask & 0x0F, kStepErase);
    EXPECT_EQ(c.modeFlags & kModeWholeChipErase, 0) << "the erase set-up follows the pages";
    EXPECT_EQ(flash()->Options()[0x80] & 0x01, 0x01);
    EXPECT_EQ(flash()->Options()[0x30], static_cast<uint8_t>((optionBefore & ~0x03) | 0x01));
    EXPECT_EQ(flash()->Limit().boundUidCount, 1);
    EXPECT_TRUE(log().contains("OPTION[0x0030~0x003F]:")) << log().toStdString();

    // Saved and opened again: the same configuration, options and limits.
    const std::string project = joinPath(files.path(), "settings.qcf");
    // The save prompt takes both the queued file name and the queued filter, and the filter picks
    // the qcf project format.
    ui.fake.fileAnswers.push_back(QString::fromStdString(project));
    ui.fake.selectedFilters.push_back("qcf (*.qcf)");
    button(IDC_SAVE)->click();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(std::filesystem::exists(project)) << log().toStdString();
    // These copies are taken before program.reset, because the burner and its records go away with
    // the program.
    const auto savedConfig = bytesOf(flash()->Config());
    const auto savedOptions = bytesOf(flash()->Options());
    const FlashLimitRecord savedLimit = flash()->Limit();
    // A new program and window, so whatever open restores can come only from the saved file.
    program.reset();
    start();
    open(project);
    EXPECT_EQ(bytesOf(flash()->Config()), savedConfig);
    EXPECT_EQ(bytesOf(flash()->Options()), savedOptions);
    EXPECT_EQ(flash()->Limit().boundUids, savedLimit.boundUids);
    EXPECT_EQ(flash()->Limit().boundUidCount, 1);
    EXPECT_EQ(flash()->Limit().limitStamp, savedLimit.limitStamp);

    // The automatic operation erases the four pages alone.
    ASSERT_TRUE(runAuto()) << log().toStdString();
    // With erase as the only step, the log reports an erase and no programming.
    EXPECT_TRUE(log().contains("Erase Success"));
    EXPECT_FALSE(log().contains("Program Success"));
    button(IDC_READ)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    const std::vector<uint8_t>& read = flash()->m_readCode;
    ASSERT_GE(read.size(), image.size());
    // 0x1000 bytes are four pages of 0x400 each, out of the 0x4000-byte image's sixteen; in the
    // simulation the erased bytes read back as 0.
    EXPECT_TRUE(std::all_of(read.begin(), read.begin() + 0x1000, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(image.begin() + 0x1000, image.end(), read.begin() + 0x1000)) << "pages 4-15 kept";
}

// Every page of the sheet is changed and then Cancel is pressed. The burner's records, its
// run-after-download flag, the profile and the message list must all be as they were before.
TEST_F(FlashSettingsWindowTest, CancelChangesNothingNotEvenTheProfile) {
    start();
    const auto config = bytesOf(flash()->Config());
    const auto options = bytesOf(flash()->Options());
    const FlashLimitRecord limit = flash()->Limit();
    sheetScript = [](CFlashSetBurner& sheet) {
        sheet.show();
        auto* burn = dynamic_cast<CFlashProgramSettingDlg*>(sheet.Page(CSetBurner::kProgramPage));
        burn->EraseList()->item(3, 0)->setCheckState(Qt::Unchecked);
        burn->Check(CProgramSettingDlg::IDC_RUN_AFTER_BURN)->setChecked(true);
        dynamic_cast<CFlashSetBurnerDlg*>(sheet.Page(CSetBurner::kBasicPage))->PowerSupply()->setCurrentIndex(6);
        dynamic_cast<CFlashSettingDlg*>(sheet.Page(CSetBurner::kChipPage))->OptionBox(1)->setCurrentIndex(2);
        // Button "2" is pressed instead of pressOk, and its result is handed back, so the window
        // sees the sheet's own Cancel result.
        sheet.findChild<QPushButton*>("2")->click();
        const int result = sheet.result();
        sheet.hide();
        return result;
    };
    // Cleared, so the list holds only the dialogs that this click runs.
    ui.fake.dialogsRun.clear();
    button(IDC_SETTINGS)->click();
    ASSERT_TRUE(idle());
    // Exactly one dialog ran, the sheet itself, with nothing shown after it.
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"182"});
    EXPECT_EQ(bytesOf(flash()->Config()), config);
    EXPECT_EQ(bytesOf(flash()->Options()), options);
    EXPECT_EQ(flash()->Limit().limitStamp, limit.limitStamp);
    EXPECT_FALSE(flash()->m_runAfterDownload);
    // The -1 default proves that the key was never written, so the checked run-after-burn box left
    // no trace in the profile.
    EXPECT_EQ(program->app.Profile().getInt("Settings", "LoadAppAfterDownload", -1), -1);
    EXPECT_TRUE(ui.fake.messages.empty());
}

}  // namespace
}  // namespace quenlor

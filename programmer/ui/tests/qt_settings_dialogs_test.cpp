// The settings dialogs the program installs, apart from the window: what each
// entry runs, what it leaves in the caller's records, and on which thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/language.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/burners/flash/flash_records.h"
#include "programmer/burners/flash/flash_sheet_request.h"
#include "programmer/burners/otp/otp_sheet_request.h"
#include "programmer/core/burner.h"
#include "programmer/settings/data_type_dlg.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/settings/sheet_registry.h"
#include "programmer/ui/edit_hex_bin_dlg.h"
#include "programmer/ui/hex_edit_ctrl.h"
#include "programmer/ui/programmer_app.h"
#include "programmer/ui/qt_settings_dialogs.h"
#include "programmer/ui/tests/dialog_answers.h"

namespace quenlor {
namespace {

// The constructor registers the programmer's sheets before each test, and dialogs is declared
// after window, font and profile, so all three exist when it is built.
class QtSettingsDialogsTest : public ::testing::Test {
protected:
    QtSettingsDialogsTest() { RegisterProgrammerSheets(); }

    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    QWidget window;
    QFont font;
    ScopedFakeUiServices ui;
    QtSettingsDialogs dialogs{SettingsContext{&window, font, profile}};
};

TEST_F(QtSettingsDialogsTest, ThePasswordPromptsFillTheCallersBytesOnlyOnOk) {
    // Set after dialogs was built; each prompt must still show this font.
    font = QFont(QStringLiteral("Sans"), 15);
    const struct {
        const char* typed;
        const char* button;
        std::array<uint8_t, 4> before;
        const char* shown;
        std::array<uint8_t, 4> after;
        int result;
    } flash[] = {
        {"0badf00d", "1", {0xDE, 0xAD, 0xBE, 0xEF}, "DEADBEEF", {0x0B, 0xAD, 0xF0, 0x0D}, kDialogOk},
        {"12g34-5678FF", "1", {}, "00000000", {0x12, 0x34, 0x56, 0x78}, kDialogOk},  // eight digits at most
        {"abc", "1", {1, 2, 3, 4}, "01020304", {0xAB, 0x0C, 0x00, 0x00}, kDialogOk},   // an odd count
        {"0000", "2", {1, 2, 3, 4}, "01020304", {1, 2, 3, 4}, kDialogCancel},
    };
    // The Flash prompt is prefilled with the caller's four bytes in upper-case hex and keeps only
    // hex digits, eight at most: 12g34-5678FF gives 12 34 56 78, while an odd last digit becomes
    // its own byte (abc gives AB 0C) and the rest are zeroed.
    for (const auto& c : flash) {
        SCOPED_TRACE(c.typed);
        PromptScript script(c.typed, c.button);
        ui.fake.dialogHandler = std::ref(script);
        std::array<uint8_t, 4> bytes = c.before;
        // Button "2" cancels and leaves the caller's bytes exactly as they were.
        EXPECT_EQ(dialogs.PromptFlashPassword(bytes), c.result);
        EXPECT_EQ(bytes, c.after);
        EXPECT_EQ(script.shown, c.shown);
        EXPECT_TRUE(script.masked);
        EXPECT_EQ(script.font, font);
    }

    const struct {
        const char* typed;
        const char* button;
        std::array<uint8_t, 3> after;
        int result;
    } arm[] = {
        {"a1b2c3d4", "1", {0xA1, 0xB2, 0xC3}, kDialogOk},
        {"1234", "1", {0x12, 0x34, 0x00}, kDialogOk},
        {"12345", "1", {0x12, 0x34, 0x05}, kDialogOk},
        {"123456", "2", {}, kDialogCancel},
    };
    // The ARM prompt fills three bytes from at most six digits; 12345 gives 12 34 05, and the
    // prefill is 000000 because the bytes start zeroed.
    for (const auto& c : arm) {
        SCOPED_TRACE(c.typed);
        PromptScript script(c.typed, c.button);
        ui.fake.dialogHandler = std::ref(script);
        std::array<uint8_t, 3> bytes{};
        EXPECT_EQ(dialogs.PromptArmPassword(bytes), c.result);
        EXPECT_EQ(bytes, c.after);
        EXPECT_EQ(script.shown, "000000");
    }

    const struct {
        const char* typed;
        const char* button;
        int maxLength;
        const char* out;
        int result;
    } otp[] = {
        {"secret-1", "1", 6, "secret", kDialogOk},
        {"Ab 1", "1", 16, "Ab 1", kDialogOk},
        {"secret", "2", 6, "kept", kDialogCancel},
    };
    // The OTP prompt starts empty, takes its title from the argument and cuts the typed text to
    // maxLength, keeping spaces; Cancel leaves "kept" in place.
    for (const auto& c : otp) {
        SCOPED_TRACE(c.typed);
        PromptScript script(c.typed, c.button);
        ui.fake.dialogHandler = std::ref(script);
        std::string typed = "kept";
        EXPECT_EQ(dialogs.PromptOtpPassword("Please input a password.", c.maxLength, typed), c.result);
        EXPECT_EQ(typed, c.out);
        EXPECT_EQ(script.shown, QString());
        EXPECT_EQ(script.title, "Please input a password.");
        EXPECT_TRUE(script.masked);
    }
    EXPECT_TRUE(ui.fake.messages.empty());
    // No message box appears, and all three prompts run as the same dialog.
    for (const QString& run : ui.fake.dialogsRun) EXPECT_EQ(run, "164");
}

TEST_F(QtSettingsDialogsTest, TheDataTypeQuestionRunsOverTheWindow) {
    // The dialog must be parented to the fixture's window; the handler picks EEPROM and presses
    // the button named "1".
    ui.fake.dialogHandler = [this](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &window);
        auto& dlg = dynamic_cast<CDataTypeDlg&>(dialog);
        dlg.show();
        dlg.Eeprom()->click();
        dlg.findChild<QPushButton*>("1")->click();
        return dlg.result();
    };
    int choice = 99;
    EXPECT_EQ(dialogs.ChooseDataType(1033, choice), kDialogOk);
    EXPECT_EQ(choice, kDataTypeEeprom);
    ui.fake.dialogHandler = [](QDialog& dialog) {
        dialog.show();
        // Dismissing with the close box counts as Cancel and resets the choice to kDataTypeNone
        // instead of keeping EEPROM.
        dialog.close();  // the close box
        return dialog.result();
    };
    EXPECT_EQ(dialogs.ChooseDataType(1033, choice), kDialogCancel);
    EXPECT_EQ(choice, kDataTypeNone);
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"208", "208"}));
}

// The small dialogs run over the window in the UI language; the test
// parameters answer OK or Cancel, the tool dialog only shows itself.
TEST_F(QtSettingsDialogsTest, TheTestAndToolDialogsRunOverTheWindow) {
    ScopedUiLanguage language(2052);
    QStringList captions;
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &window);
        captions << dialog.windowTitle();
        dialog.show();
        // Only the second test-parameters run presses "2", giving Cancel; a dialog without the
        // named button is closed instead.
        const char* button = dialog.objectName() == "234" && captions.size() == 2 ? "2" : "1";
        if (auto* b = dialog.findChild<QPushButton*>(button)) b->click();
        else dialog.close();
        return dialog.result();
    };
    EXPECT_EQ(dialogs.RunTest(), kDialogOk);
    EXPECT_EQ(dialogs.RunTest(), kDialogCancel);
    dialogs.RunToolDebugging();
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"234", "234", "221"}));
    // The tool dialog's caption follows the UI language set by ScopedUiLanguage.
    EXPECT_EQ(captions.back(), QString::fromUtf8("工具调试"));
    EXPECT_TRUE(ui.fake.messages.empty());
}

TEST_F(QtSettingsDialogsTest, TheChipChoiceNamesAChipOnlyOnOk) {
    // One family holding one series of two chips; a series name is not a chip.
    const std::vector<ChipTreeFamily> tree = {{"FLASH", {{"VX8F1", {"VX8F1016", "VX8F1032"}}}}};
    const auto pick = [](const char* chip, const char* button) {
        return [chip, button](QDialog& dialog) {
            auto& mcu = dynamic_cast<CMcuDlg&>(dialog);
            mcu.show();
            mcu.Tree()->setCurrentItem(mcu.Tree()->findItems(chip, Qt::MatchExactly | Qt::MatchRecursive).front());
            mcu.findChild<QPushButton*>(button)->click();
            return mcu.result();
        };
    };
    std::string chosen = "kept";
    ui.fake.dialogHandler = pick("VX8F1032", "2");
    // Cancel leaves the caller's string untouched.
    EXPECT_EQ(dialogs.SelectChip("VX8F1016", tree, chosen), kDialogCancel);
    EXPECT_EQ(chosen, "kept");
    // OK on the series shows one message and keeps the dialog open, so the handler returns its
    // still-rejected result.
    ui.fake.dialogHandler = pick("VX8F1", "1");  // a series: refused, then cancelled by the handler's result
    EXPECT_EQ(dialogs.SelectChip("VX8F1016", tree, chosen), kDialogCancel);
    EXPECT_EQ(chosen, "kept");
    EXPECT_EQ(ui.fake.messages.size(), 1u);
    ui.fake.dialogHandler = pick("VX8F1032", "1");
    EXPECT_EQ(dialogs.SelectChip("VX8F1016", tree, chosen), kDialogOk);
    EXPECT_EQ(chosen, "VX8F1032");
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"166", "166", "166"}));
}

TEST_F(QtSettingsDialogsTest, TheDataEditorHandsBackItsBytesOnlyOnOk) {
    std::vector<uint8_t> data(32, 0x5A);
    const auto typeAb = [](bool ok) {
        return [ok](QDialog& dialog) {
            auto& editor = dynamic_cast<CEditHexBinDlg&>(dialog);
            // With the caret set at 1, the typed digits a and b turn byte 1 into 0xAB.
            editor.HexEdit()->SetCaret(1);
            editor.HexEdit()->setFocus();
            QTest::keyClicks(editor.HexEdit(), "ab");
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        };
    };
    ui.fake.dialogHandler = typeAb(false);
    // The edit was made but the dialog rejected, so the caller's 32 bytes stay 0x5A.
    EXPECT_EQ(dialogs.EditData(16, data), kDialogCancel);
    EXPECT_EQ(data, std::vector<uint8_t>(32, 0x5A));
    ui.fake.dialogHandler = typeAb(true);
    EXPECT_EQ(dialogs.EditData(16, data), kDialogOk);
    std::vector<uint8_t> expected(32, 0x5A);
    expected[1] = 0xAB;
    EXPECT_EQ(data, expected);
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"204", "204"}));
}

// A burner asks from its worker; the dialog, its widgets and the message box
// still live on the UI thread, and the worker waits for the answer.
TEST_F(QtSettingsDialogsTest, AWorkersCallRunsItsDialogOnTheUiThread) {
    QThread* uiThread = QApplication::instance()->thread();
    std::vector<QThread*> ranOn;
    // Records the thread each dialog runs on and checks that the dialog object belongs to the UI
    // thread; accepting without a click leaves the default choice, kDataTypeCode.
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        ranOn.push_back(QThread::currentThread());
        EXPECT_EQ(dialog.thread(), uiThread);
        return int(QDialog::Accepted);
    };
    int choice = 99;
    int typeResult = -1, sheetResult = -1;
    FlashChipConfig config{};
    FlashLimitRecord limit;
    FlashOptionBlock options{};
    FlashSeniorBlock senior{};
    // The worker blocks inside each call until its dialog ends; the waitUntil below keeps the UI
    // thread serving meanwhile.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        typeResult = dialogs.ChooseDataType(1033, choice);
        FlashSheetRequest request;
        request.config = &config;
        request.limit = &limit;
        request.options = &options;
        request.senior = &senior;
        sheetResult = dialogs.RunSheet(kBurnerFlash, request);
    }));
    worker->start();
    ASSERT_TRUE(waitUntil([&] { return worker->isFinished(); }));
    EXPECT_EQ(typeResult, kDialogOk);
    EXPECT_EQ(choice, kDataTypeCode);
    EXPECT_EQ(sheetResult, kDialogOk);
    EXPECT_EQ(ranOn, (std::vector<QThread*>{uiThread, uiThread}));
    EXPECT_EQ(ui.fake.dialogsRun.back(), "182") << "the Flash sheet";
}

// A family's sheet takes only its own request: a sheet built over another
// family's records would write through pointers it misreads. Neither that nor
// a family without a sheet shows anything.
TEST_F(QtSettingsDialogsTest, AFamilyWithoutASheetOrARequestOfAnotherTypeFails) {
    // Any dialog shown fails the test, since every case must be refused before a sheet is built.
    ui.fake.dialogHandler = [](QDialog&) {
        ADD_FAILURE() << "no sheet may show";
        return int(QDialog::Accepted);
    };
    FlashChipConfig config{};
    FlashLimitRecord limit;
    FlashOptionBlock options{};
    FlashSeniorBlock senior{};
    FlashSheetRequest flash;
    flash.config = &config;
    flash.limit = &limit;
    flash.options = &options;
    flash.senior = &senior;
    OtpSheetRequest otp;
    RsicvSheetRequest rsicv;
    const struct {
        const char* what;
        int family;
        SheetRequest& request;
    } cases[] = {
        {"an unknown family", 99, flash},
        {"a negative family", -1, flash},
        {"OTP records for the Flash sheet", kBurnerFlash, otp},
        {"the OTP request the MTP sheet extends", kBurnerMtp, otp},
        {"a RISC-V request for the ARM sheet", kBurnerArm, rsicv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dialogs.RunSheet(c.family, c.request), kDialogFailed);
    }
    // An empty registration takes the Flash sheet back, so a request of the right type fails as
    // well.
    RegisterSettingsSheet(kBurnerFlash, {});
    EXPECT_EQ(dialogs.RunSheet(kBurnerFlash, flash), kDialogFailed) << "a sheet taken back";
    EXPECT_TRUE(ui.fake.dialogsRun.empty());
    EXPECT_TRUE(ui.fake.messages.empty());
    // Restores the sheets for whatever runs after this test.
    RegisterProgrammerSheets();
}

}  // namespace
}  // namespace quenlor

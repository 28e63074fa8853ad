// The OTP settings and the read-back option view in the program as main
// runs it: the real window, burner and settings dialogs over a copy of the
// shipped DEV tree, the simulated programmer, and UI services whose only
// scripted parts are the file dialog's answers and the user's hand in the
// sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/settings/option_show_read.h"
#include "programmer/settings/otp_limit_setting_dlg.h"
#include "programmer/settings/otp_mcu_setting_dlg.h"
#include "programmer/settings/otp_program_setting_dlg.h"
#include "programmer/settings/otp_senior_dlg.h"
#include "programmer/settings/otp_set_burner.h"
#include "programmer/settings/uid_list_ctrl.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#include "programmer/ui/tests/dialog_answers.h"
#include "programmer/ui/tests/program_window_fixture.h"
#include "standins/corvix/corvix.h"

namespace quenlor {
namespace {

// A fixed wall clock for the limit's time stamp; pauses pass quickly.
class StampClock final : public Clock {
public:
    // The stamp is a fixed count of seconds since the epoch, so the limit's time stamp can be
    // compared exactly: the first test expects CurrentTime() to equal 1'750'000'000 after the
    // sheet.
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000));
    }
    // Only now() is fixed; monotonic time is real, so waits measured by it still advance.
    std::chrono::steady_clock::time_point monotonic() const override { return std::chrono::steady_clock::now(); }
    // Each requested pause lasts a hundredth of its length: a 500 ms pause sleeps 5 ms.
    void sleepFor(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d / 100); }
};

// Real time for the service code, which the tool makes from the hour; pauses
// pass quickly.
class OtpSettingsWindowTest : public ::testing::Test {
protected:
    // Each test gets its own writable copy of DEV and DEV.key under a temporary executable folder,
    // so nothing a test changes reaches the shipped tree.
    OtpSettingsWindowTest() {
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV"), joinPath(exe.path(), "DEV"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV.key"), joinPath(exe.path(), "DEV.key"));
        // The program looks for its device files under this folder from here on, so start() must
        // follow the constructor.
        setExecutableDirForTesting(exe.path());
        setProcessClockForTesting(&clock);
    }
    // The program goes first so the window and burner are gone before the clock pointer and the
    // executable folder are reset and the temporary folders are deleted.
    ~OtpSettingsWindowTest() override {
        program.reset();
        setProcessClockForTesting(nullptr);
        setExecutableDirForTesting("");
    }

    void start() {
        program = std::make_unique<ProgrammerProgram>();
        // The language setting is written into the profile before StartMainWindow, so the new
        // window reads it when it starts.
        program->app.Profile().writeInt("Settings", "LANGID", 1033);
        dlg = &program->app.StartMainWindow();
        dlg->show();
        // StartMainWindow may still be busy after show(), and later clicks assume an idle window.
        ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    }
    // Picks a chip through the real chip dialog: the handler answers the modal CMcuDlg that
    // SelectChip opens.
    void choose(const char* chip) {
        ui.fake.dialogHandler = [chip](QDialog& d) {
            auto& mcu = dynamic_cast<CMcuDlg&>(d);
            // The match is exact and reaches into child items, so a chip nested under a family
            // node is found. If nothing matches, the current item is left as it was and the dialog
            // is still accepted.
            const auto found = mcu.Tree()->findItems(chip, Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) mcu.Tree()->setCurrentItem(found.front());
            // Buttons are found by their object name, which is the control id as text; "1" accepts
            // the dialog.
            mcu.findChild<QPushButton*>("1")->click();
            return mcu.result();
        };
        dlg->SelectChip();
        ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    }
    // Null when the current burner is not an OTP burner, for example before a chip is chosen or
    // when an MTP chip is chosen; the tests ASSERT_NE on it before use.
    COtpBurner* otp() const { return dynamic_cast<COtpBurner*>(dlg->Burner()); }
    // The log control is found by the decimal text of IDC_LOG.
    QString log() const { return dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->toPlainText(); }
    QPushButton* button(int id) const { return dlg->findChild<QPushButton*>(QString::number(id)); }

    // Members are built in declaration order, so the simulate switch and the config folder exist
    // before profileHome points XDG_CONFIG_HOME at that folder, and before any program is created.
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedTempDir config;
    ScopedEnv profileHome{"XDG_CONFIG_HOME", config.path()};
    ScopedTempDir exe;
    ScopedTempDir files;
    ScopedFakeUiServices ui;
    StampClock clock;
    // A second clock for the service-mode tests, which swap it in with setProcessClockForTesting.
    FastClock realTime;
    std::unique_ptr<ProgrammerProgram> program;
    CProgrammerDlg* dlg = nullptr;
};

// The user sets a rolling code, an option and a bound U_ID with a limit in
// the sheet; the burn file keeps them through a save and a fresh open.
TEST_F(OtpSettingsWindowTest, SheetChoicesSurviveTheBurnFile) {
    start();
    choose("VX16P1604");
    ASSERT_NE(otp(), nullptr) << log().toStdString();
    // Baseline before the sheet, so the later 0xFFF4 shows the change came from the sheet.
    EXPECT_EQ(otp()->Head().head.options[0].get(), 0xFFF0);

    QStringList seen;
    // Records the sheet's title, then each option row's name, so `seen` ends with five entries.
    ui.fake.dialogHandler = [&](QDialog& d) {
        seen << d.windowTitle();
        auto& sheet = dynamic_cast<COtpSetBurner&>(d);
        sheet.show();
        auto* senior = dynamic_cast<COtpSeniorDlg*>(sheet.Page(CSetBurner::kSeniorPage));
        auto* chip = dynamic_cast<COtpMcuSettingDlg*>(sheet.Page(CSetBurner::kChipPage));
        auto* limit = dynamic_cast<COtpLimitSettingDlg*>(sheet.Page(CSetBurner::kLimitPage));
        senior->Check(COtpSeniorDlg::IDC_ROLL_ENABLE)->click();
        // The signal is emitted by hand because setting the index from code does not emit
        // activated in Qt, and the page reacts only to activated. The test expects index 1 to give
        // a rolling-code length of 2.
        emit senior->LengthCombo()->activated(1);
        senior->Edit(COtpSeniorDlg::IDC_BYTE0_ADDRESS)->setText("0100");
        senior->Edit(COtpSeniorDlg::IDC_BYTE1_ADDRESS)->setText("0101");
        senior->Edit(COtpSeniorDlg::IDC_BYTE0_DATA)->setText("12");
        senior->Edit(COtpSeniorDlg::IDC_BYTE1_DATA)->setText("34");
        senior->Edit(COtpSeniorDlg::IDC_SPAN)->setText("02");
        // Oscillator: Crystal; code protection on.
        const QTableWidget* list = chip->OptionList();
        for (int row = 0; row < list->rowCount(); ++row) seen << list->item(row, 0)->text();
        chip->Rows().Boxes()[0]->setCurrentIndex(2);
        chip->Rows().Boxes()[2]->setCurrentIndex(1);
        limit->BurnLimitEdit()->setText("500");
        // Types one U_ID into the first cell of the limit page's list; the burner then holds
        // exactly one bound id.
        limit->UidList()->item(0, 0)->setText("A1A2A3A4A5A6A7A8A9AAABAC");
        sheet.findChild<QPushButton*>("1")->click();
        return sheet.result();
    };
    button(IDC_SETTINGS)->click();
    // Five entries: the sheet title plus the four option rows listed below.
    ASSERT_EQ(seen.size(), 5) << seen.join('|').toStdString();
    EXPECT_EQ(seen[0], "OTP chip burn settings");
    EXPECT_EQ(seen.mid(1), (QStringList{"Oscillator", "Watchdog", "Code protection", "Package"}));
    // U_IDs without a password: the user confirmed.
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].caption, "Tip");

    COtpBurner* burner = otp();
    // Crystal in bits 0-2; protection on clears bits 8-9 and so sets their
    // complement in bits 10-11.
    EXPECT_EQ(burner->Head().head.options[0].get(), 0xFFF4);
    EXPECT_EQ(burner->Head().head.options[1].get(), 0xFCFF);
    EXPECT_EQ(burner->Head().head.flags & kOtpFlagRolCode, kOtpFlagRolCode);
    EXPECT_EQ(burner->Head().head.programLimit.get(), 500u);
    // The limit's time stamp is taken from the process clock's now(), here the StampClock value.
    EXPECT_EQ(burner->CurrentTime(), 1'750'000'000u);
    ASSERT_EQ(burner->BoundIds().Count(), 1);
    // The rolling code is decoded from the head's flags and the raw rolling bytes together, so the
    // flag set by IDC_ROLL_ENABLE is needed for the length, addresses and data to be read.
    const OtpRollingCode rolling = OtpRollingCode::Read(burner->Head().head.flags, burner->RollingCode());
    EXPECT_EQ(rolling.length, 2);
    EXPECT_EQ(rolling.addresses[1], 0x0101);
    EXPECT_EQ(rolling.data[0], 0x12);

    // Snapshots are taken before the program is destroyed, since the burner's own records go with
    // it.
    const auto headBytes = burner->Head().Bytes();
    const std::vector<uint8_t> head(headBytes.begin(), headBytes.end());
    const std::vector<uint8_t> roll(burner->RollingCode().bytes, burner->RollingCode().bytes + kOtpRolCodeSize);
    const TQ_ID id = *burner->BoundIds().Id(0);
    const std::string job = joinPath(files.path(), "job.vx");
    // The queued answer is consumed by the save dialog that IDC_SAVE opens.
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_SAVE)->click();
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + job))) << log().toStdString();

    // A whole new program and window; the profile under the config folder and the saved file
    // outlive it.
    program.reset();
    start();
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_OPEN)->click();
    ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    ASSERT_NE(otp(), nullptr) << log().toStdString();
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    const auto back = otp()->Head().Bytes();
    // Bytes 32 to 35 of the head block are left out of both comparisons.
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 32, head.begin()));
    // The option words of the trailer too (the code CRC lives in 0x2008 and 0x2009).
    EXPECT_TRUE(std::equal(back.begin() + 36, back.begin() + 48, head.begin() + 36));
    // Only the first ten bytes of the rolling-code record are compared.
    EXPECT_EQ(std::vector<uint8_t>(otp()->RollingCode().bytes, otp()->RollingCode().bytes + 10),
              std::vector<uint8_t>(roll.begin(), roll.begin() + 10));
    EXPECT_EQ(otp()->CurrentTime(), 1'750'000'000u);
    ASSERT_EQ(otp()->BoundIds().Count(), 1);
    EXPECT_EQ(otp()->BoundIds().Id(0), id);
    EXPECT_EQ(otp()->FilePassword(), (std::array<uint8_t, 4>{}));
}

// Cancel leaves the burner's records as they were.
TEST_F(OtpSettingsWindowTest, CancelLeavesTheBurner) {
    start();
    choose("VX16P508");
    ASSERT_NE(otp(), nullptr) << log().toStdString();
    const auto bytes = otp()->Head().Bytes();
    const std::vector<uint8_t> head(bytes.begin(), bytes.end());
    // Changes an option and then leaves with the button named "2", so any change that reached the
    // burner before Cancel would show in the byte comparison below.
    ui.fake.dialogHandler = [](QDialog& d) {
        auto& sheet = dynamic_cast<COtpSetBurner&>(d);
        auto* chip = dynamic_cast<COtpMcuSettingDlg*>(sheet.Page(CSetBurner::kChipPage));
        chip->Rows().Boxes()[0]->setCurrentIndex(1);
        sheet.findChild<QPushButton*>("2")->click();
        return sheet.result();
    };
    // Cleared so the record holds only what the Settings click runs.
    ui.fake.dialogsRun.clear();
    button(IDC_SETTINGS)->click();
    // Exactly one dialog ran: the sheet, recorded under its id text, with no message box after it.
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"182"});
    const auto after = otp()->Head().Bytes();
    // The whole head block is unchanged byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), head);
    EXPECT_TRUE(ui.fake.messages.empty());
}

// The MTP sheet from the Settings button: the chosen option goes into the
// option area and the head, the emulator switch into the profile.
TEST_F(OtpSettingsWindowTest, TheMtpSheetAppliesItsOptionWords) {
    start();
    choose("VX18M1620");
    auto* mtp = dynamic_cast<CMtpBurner*>(dlg->Burner());
    ASSERT_NE(mtp, nullptr) << log().toStdString();
    // The MTP option area's word 7 starts at 0x3FFF and the first box shows "IRC 8MHz"; choosing
    // index 1 gives 0x3FFC.
    EXPECT_EQ(mtp->OptionArea().Word(7), 0x3FFF);
    ui.fake.dialogsRun.clear();
    ui.fake.dialogHandler = [](QDialog& d) {
        auto& sheet = dynamic_cast<CMtpSetBurner&>(d);
        EXPECT_EQ(sheet.windowTitle(), "MTP chip burn settings");
        auto* chip = dynamic_cast<CMtpMcuSettingDlg*>(sheet.Page(CSetBurner::kChipPage));
        EXPECT_EQ(chip->Rows().Boxes()[0]->currentText(), "IRC 8MHz");
        chip->Rows().Boxes()[0]->setCurrentIndex(1);
        auto* program = dynamic_cast<CMtpProgramSettingDlg*>(sheet.Page(CSetBurner::kProgramPage));
        program->Check(CProgramSettingDlg::IDC_EMULATOR_RUN)->click();
        sheet.findChild<QPushButton*>("1")->click();
        return sheet.result();
    };
    button(IDC_SETTINGS)->click();
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"182"});
    // The streamed message is built only when the expectation fails, so front() is read only from
    // a non-empty list.
    EXPECT_TRUE(ui.fake.messages.empty()) << ui.fake.messages.front().text.toStdString();
    EXPECT_EQ(mtp->OptionArea().Word(7), 0x3FFC);
    // The same value appears in the head at address 0x2007, so option-area word 7 and head address
    // 0x2007 hold one option word.
    EXPECT_EQ(mtp->Head().OptionWord(0x2007), 0x3FFC);
    EXPECT_TRUE(mtp->RunEmulator());
    // The emulator switch is kept both on the burner and in the profile under
    // Settings/emulatorRunAfterProgram.
    EXPECT_EQ(program->app.Profile().getInt("Settings", "emulatorRunAfterProgram", 0), 1);
}

// Two reads in a row from a worker thread: one view, made by the program's
// own factory on the UI thread, showing the second read.
TEST_F(OtpSettingsWindowTest, TwoReadsFromAWorkerLeaveOneViewOfTheSecond) {
    start();
    choose("VX16P1604");
    ASSERT_NE(otp(), nullptr) << log().toStdString();
    QPointer<QWidget> first;
    // The thread calls the window directly from outside the UI thread, the way a burn worker would
    // report a read.
    class Reader : public QThread {
    public:
        Reader(CProgrammerDlg* window, std::string path, QPointer<QWidget>* first)
            : window_(window), path_(std::move(path)), first_(first) {}
        void run() override {
            // Two records differing only in option word 0; the second, 0xFFF4, is the value the
            // sheet tests give for Crystal.
            for (const uint16_t word : {uint16_t{0xFFF1}, uint16_t{0xFFF4}}) {
                OptionReadback record;
                record.optionWords.fill(0xFFFF);
                record.optionWords[0] = word;
                record.packageBytes = {1, 2, 3, 4, 13, 14, 15, 16};
                record.wordMask = 0xFFFF;
                record.devicePath = path_;
                window_->ShowOptionRead(record);
                if (word == 0xFFF1) {
                    *first_ = window_->OptionView();
                    // Taken inside the thread right after the first read, proving a view already
                    // existed then.
                    firstShown = !first_->isNull();
                }
            }
        }

        bool firstShown = false;

    private:
        CProgrammerDlg* window_;
        std::string path_;
        QPointer<QWidget>* first_;
    };
    // The record carries the chip's device file path, which the view needs to name the option
    // rows.
    Reader reader(dlg, otp()->DeviceFilePath(), &first);
    reader.start();
    ASSERT_TRUE(waitUntil([&] { return reader.isFinished(); }));
    EXPECT_TRUE(reader.firstShown);
    // The first view was deleted by the second read, so only one view ever remains.
    EXPECT_TRUE(first.isNull());
    auto* view = dynamic_cast<COptionShowRead*>(dlg->OptionView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->OptionWords()[0], 0xFFF4);
    ASSERT_EQ(view->Rows().Boxes().size(), 3u);
    EXPECT_EQ(view->Rows().Boxes()[0]->currentText(), "Crystal");
    // The read-back view shows values but does not let them be changed.
    EXPECT_FALSE(view->Rows().Boxes()[0]->isEnabled());
    EXPECT_EQ(view->Rows().PackageBox()->currentText(), "SOP16");
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    EXPECT_TRUE(ui.fake.messages.empty());
}

// Options chosen in the sheet, burned on the simulated LINK, read back in
// service mode: the view shows the chip's values.
TEST_F(OtpSettingsWindowTest, AServiceModeReadOpensTheViewWithTheChipsValues) {
    // The service code is checked against the time, so the fixed StampClock would not match what
    // the external tool computes.
    setProcessClockForTesting(&realTime);
    // A blank chip: the simulated one keeps its burns for the process's life.
    corvix::installBackend(corvix::makeBackendFromEnvironment());
    start();
    choose("VX16P1604");
    ASSERT_NE(otp(), nullptr) << log().toStdString();
    ui.fake.dialogHandler = [](QDialog& d) {
        auto& sheet = dynamic_cast<COtpSetBurner&>(d);
        auto* chip = dynamic_cast<COtpMcuSettingDlg*>(sheet.Page(CSetBurner::kChipPage));
        chip->Rows().Boxes()[0]->setCurrentIndex(2);  // Crystal
        chip->Rows().Boxes()[2]->setCurrentIndex(1);  // code protection on
        sheet.findChild<QPushButton*>("1")->click();
        return sheet.result();
    };
    button(IDC_SETTINGS)->click();
    ASSERT_EQ(otp()->Head().head.options[0].get(), 0xFFF4);
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();

    const std::string output = joinPath(files.path(), "code.txt");
    // The tool runs with the same XDG_CONFIG_HOME as the program, so both use one profile; its
    // standard output goes to `output`, with a 30 second limit.
    ProcessRequest tool{SERVICE_CODE_TOOL, {}, {}, {{"XDG_CONFIG_HOME", config.path()}}, std::chrono::seconds(30),
                        output};
    ASSERT_TRUE(runProcess(tool).succeeded());
    std::string code = readFile(output).value_or("");
    // The tool ends its output with a newline, which is removed so the prompt gets only the code.
    ASSERT_TRUE(code.ends_with('\n')) << code;
    code.pop_back();
    PromptScript prompt(code.c_str());
    // std::ref makes the handler call this one PromptScript rather than a copy inside the
    // std::function.
    ui.fake.dialogHandler = std::ref(prompt);
    dlg->OnModeService();
    ASSERT_EQ(otp()->Mode(), kModeService) << log().toStdString();

    // Earlier messages from the sheet and the burn are cleared, so only the read's messages are
    // checked.
    ui.fake.messages.clear();
    button(IDC_READ)->click();
    ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    auto* view = dynamic_cast<COptionShowRead*>(dlg->OptionView());
    ASSERT_NE(view, nullptr) << log().toStdString();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->OptionWords()[0], 0xFFF4);
    // 0xFCFF is the word the sheet wrote for code protection on, read back from the burned chip.
    EXPECT_EQ(view->OptionWords()[1], 0xFCFF);
    const auto& boxes = view->Rows().Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0]->currentText(), "Crystal");
    EXPECT_EQ(boxes[1]->currentText(), "Enable");
    EXPECT_EQ(boxes[2]->currentText(), "On");
    // Every box of the view is disabled, not only the first.
    for (const CCustomComboBox* box : boxes) EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(view->Rows().PackageBox()->currentText(), "SOP16");
    EXPECT_TRUE(ui.fake.messages.empty());
}

// An MTP chip read in service mode opens no option view.
TEST_F(OtpSettingsWindowTest, AnMtpServiceModeReadOpensNoView) {
    setProcessClockForTesting(&realTime);
    corvix::installBackend(corvix::makeBackendFromEnvironment());
    start();
    choose("VX18M1620");
    ASSERT_NE(dynamic_cast<CMtpBurner*>(dlg->Burner()), nullptr) << log().toStdString();
    const std::string output = joinPath(files.path(), "code.txt");
    ProcessRequest tool{SERVICE_CODE_TOOL, {}, {}, {{"XDG_CONFIG_HOME", config.path()}}, std::chrono::seconds(30),
                        output};
    ASSERT_TRUE(runProcess(tool).succeeded());
    std::string code = readFile(output).value_or("");
    ASSERT_TRUE(code.ends_with('\n')) << code;
    code.pop_back();
    PromptScript prompt(code.c_str());
    ui.fake.dialogHandler = std::ref(prompt);
    dlg->OnModeService();
    ASSERT_EQ(dlg->Burner()->Mode(), kModeService) << log().toStdString();
    button(IDC_READ)->click();
    ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    // No view is made and no read-back record is kept for the MTP chip.
    EXPECT_EQ(dlg->OptionView(), nullptr);
    EXPECT_FALSE(dlg->LastOptionRead().has_value());
}

}  // namespace
}  // namespace quenlor

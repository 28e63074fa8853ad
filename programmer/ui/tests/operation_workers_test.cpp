// Commands, burn modes and the operation workers, end to end: the window on
// the shipped DEV tree, the simulated programmer, and a test burner.
#include <QAction>
#include <QThread>
#include <QPointer>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/resource_texts.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/tq_area_handler.h"

using namespace quenlor;

namespace {

// Virtual time for the workers' pauses. Each pause also waits for the UI
// thread to handle what was posted to it before (device notices), as real
// time would let it.
class WorkerClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleepFor(std::chrono::milliseconds) override { callOnUiThread([] {}); }
};

// A flag one thread waits on until another sets it. The wait is bounded
// only so that a broken test ends: running into the bound is a failure.
class Signal {
public:
    void set(bool value = true) {
        {
            std::lock_guard lock(mutex_);
            value_ = value;
        }
        changed_.notify_all();
    }
    bool isSet() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // True once the flag is `value`; false if it never became so.
    bool waitFor(bool value) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return value_ == value; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool value_ = false;
};

// A burner whose operations can be held open, and whose password and
// access-code checks answer from the test.
class ScriptedBurner : public FakeBurner {
public:
    using FakeBurner::FakeBurner;
    // Set: an operation that starts stays inside until it is cleared.
    static Signal& held() {
        static Signal h;
        return h;
    }
    static std::atomic<bool>& inside() {
        static std::atomic<bool> i{false};
        return i;
    }
    bool filePasswordOk = true;
    bool accessCodeOk = false;
    int filePasswordChecks = 0;
    int accessCodeChecks = 0;

    std::string notice;
    std::string TakeOperationNotice() override { return std::exchange(notice, {}); }
    bool AutoProgram() override { return hold("AutoProgram"); }
    bool Erase() override { return hold("Erase"); }
    // Once the UI thread is busy, reports `progressSteps` positions and
    // says it is done: a report that waited for the UI thread never would.
    static Signal& uiBusy() {
        static Signal b;
        return b;
    }
    static Signal& progressReported() {
        static Signal r;
        return r;
    }
    int progressSteps = 0;
    bool Program() override {
        ProgressRange(progressSteps);
        inside() = true;
        if (!uiBusy().waitFor(true)) ADD_FAILURE() << "the UI thread never got busy";
        for (int i = 1; i <= progressSteps; ++i) ProgressPos(i);
        progressReported().set();
        inside() = false;
        return result;
    }
    // Verify sends one option read-back per word, as a service-mode read
    // does, then runs `afterOptionReads` on the worker.
    std::vector<uint16_t> optionReads;
    std::function<void()> afterOptionReads;
    bool Verify() override {
        for (uint16_t word : optionReads) {
            OptionReadback record;
            record.optionWords[0] = word;
            m_pMainWnd->ShowOptionRead(record);
        }
        if (afterOptionReads) afterOptionReads();
        calls.push_back("Verify");
        return result;
    }
    bool CheckFilePassword() override {
        ++filePasswordChecks;
        return filePasswordOk;
    }
    bool CheckModeAccessCode() override {
        ++accessCodeChecks;
        return accessCodeOk;
    }

private:
    bool hold(const char* call) {
        inside() = true;
        if (!held().waitFor(false)) ADD_FAILURE() << call << " was held for ever";
        inside() = false;
        calls.push_back(call);
        return result;
    }
};

class ScopedScriptedFamily {
public:
    explicit ScopedScriptedFamily(BurnerType family) : family_(family) {
        RegisterBurnerFamily(family, [family](ProfileStore& profile) {
            return std::make_unique<ScriptedBurner>(profile, family);
        });
    }
    ~ScopedScriptedFamily() { RegisterBurnerFamily(family_, {}); }

private:
    BurnerType family_;
};

class WorkersTest : public WindowTest {
protected:
    WorkersTest() { setProcessClockForTesting(&workerClock); }
    ~WorkersTest() override {
        ScriptedBurner::held().set(false);
        dlg.reset();
        setProcessClockForTesting(nullptr);
    }
    ScriptedBurner* scripted() const { return dynamic_cast<ScriptedBurner*>(dlg->Burner()); }
    QAction* command(int id) const { return dlg->Command(id); }
    // The light shows `result` and the window is idle again.
    // Serves the UI thread until `done` holds.
    static bool waitFor(const std::function<bool()>& done) { return waitUntil(done); }
    ::testing::AssertionResult endsWith(const char* result) {
        if (!waitFor([this] { return !dlg->IsBusy(); })) return ::testing::AssertionFailure() << "still busy";
        if (dlg->m_light.text() != result)
            return ::testing::AssertionFailure() << "light " << dlg->m_light.text().toStdString() << "\n" << log().toStdString();
        return ::testing::AssertionSuccess();
    }
    WorkerClock workerClock;
    void writeFirmware(const std::string& bytes) {
        ASSERT_TRUE(makeDirectories(joinPath(exe.path(), "Firmware")));
        ASSERT_TRUE(writeFileAtomically(joinPath(exe.path(), "Firmware/LINK.bin"), bytes));
    }
};

}  // namespace

TEST_F(WorkersTest, ProgramButtonShowsWaitThenPassAndOneOperationAtATime) {
    ScopedScriptedFamily flash(kBurnerFlash);
    start();
    dlg->show();
    int saves = 0;
    dlg->SetCommandHandler(IDC_SAVE, [&] { ++saves; });
    ScriptedBurner::held().set(true);
    button(IDC_PROGRAM)->click();
    // Claimed before the worker even ran: a second start at once is refused.
    EXPECT_TRUE(dlg->IsBusy());
    EXPECT_FALSE(dlg->StartOperation(kOpVerify));
    // The light follows the run's lines through the log's queue.
    ASSERT_TRUE(waitFor([this] { return ScriptedBurner::inside().load() && dlg->m_light.text() == "WAIT"; }));

    // WAIT, every burner control off, and nothing else gets in.
    EXPECT_EQ(dlg->m_light.text(), "WAIT");
    EXPECT_EQ(dlg->findChild<QLabel*>("408")->text(), "wait");
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_TRUE(noneEnabled(kFileButtons));
    for (int id : {ID_ERASE, ID_OPEN_FILE, ID_SAVE_FILE, ID_MODE_PRODUCTION, ID_UPDATE_FIRMWARE, ID_GET_DEVICE_UID,
                   ID_LANGUAGE_ENGLISH})
        EXPECT_FALSE(command(id)->isEnabled()) << id;
    EXPECT_TRUE(command(ID_APP_ABOUT)->isEnabled());
    EXPECT_TRUE(command(ID_VIEW_HELP)->isEnabled());
    EXPECT_FALSE(dlg->StartOperation(kOpProgram));
    EXPECT_FALSE(dlg->StartDownload());
    EXPECT_FALSE(dlg->StartFirmwareUpdate());
    command(ID_ERASE)->trigger();  // as a shortcut would
    dlg->RunCommand(IDC_SAVE);
    EXPECT_EQ(saves, 0);
    // Giving the controls back is the worker's end alone.
    dlg->EnableControls(true, false);
    EXPECT_TRUE(dlg->IsBusy());
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_TRUE(ui.fake.messages.empty());  // no erase confirmation
    EXPECT_FALSE(dlg->ApplyBurnMode(kBurnerFlash, 255));
    dlg->close();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());

    ScriptedBurner::held().set(false);
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_TRUE(log().endsWith("Automatic operation End")) << log().toStdString();
    EXPECT_EQ(scripted()->calls.back(), "AutoProgram");
    EXPECT_EQ(link->family(), kBurnerFlash);  // told before the operation
    EXPECT_FALSE(link->isOpen());             // closed at the end
    EXPECT_TRUE(allEnabled(kOperationButtons));
    EXPECT_EQ(dlg->findChild<QLabel*>("408")->text(), "ready");
    EXPECT_EQ(dlg->OpCode(), 9);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(WorkersTest, MenuOperationsLogTheirStartAndEnd) {
    ScopedScriptedFamily arm(kBurnerArm);
    profile.writeString("SET", "Mcu", "TZ32F030C8");
    start();
    ASSERT_EQ(dlg->Burner()->m_family, kBurnerArm);

    ui.fake.messageAnswers = {IDNO};
    command(ID_ERASE)->trigger();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Please confirm whether to erase the chip");
    EXPECT_EQ(ui.fake.messages[0].caption, "Tip");
    EXPECT_FALSE(dlg->IsBusy());

    command(ID_ERASE)->trigger();  // Yes
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_TRUE(log().contains("Start Erase ")) << log().toStdString();
    EXPECT_TRUE(log().endsWith("Erase End")) << log().toStdString();

    scripted()->result = false;
    command(ID_ERASE)->trigger();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().endsWith("Erase Failed")) << log().toStdString();

    // The U_ID comes from the programmer itself.
    command(ID_GET_DEVICE_UID)->trigger();
    ASSERT_TRUE(endsWith("PASS"));
    std::string uid;
    for (uint8_t b : link->uid) uid += QString::asprintf(" %02X", b).toStdString();
    EXPECT_TRUE(log().contains(QString::fromStdString("U_ID:" + uid))) << log().toStdString();
    EXPECT_TRUE(log().endsWith("End"));
    // A programmer that does not answer gives no U_ID, and no PASS.
    link->scriptFault({sim::FaultKind::NoReply, 1, [](const sim::Message& m) {
                           const std::string_view word = "GetUid";
                           return std::search(m.begin(), m.end(), word.begin(), word.end()) != m.end();
                       }, 1});
    command(ID_GET_DEVICE_UID)->trigger();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains("The programmer did not answer the U_ID request")) << log().toStdString();
    EXPECT_TRUE(log().endsWith("Failed"));

    // OPTION BYTES on an ARM chip reads them: a start line, no end line.
    EXPECT_EQ(command(ID_OPTION_BYTES)->text(), "OPTION BYTES");
    command(ID_OPTION_BYTES)->trigger();
    ASSERT_TRUE(endsWith("FAIL"));  // the base read of option bytes has nothing to read
    EXPECT_TRUE(log().endsWith("Start Read OPTION ")) << log().toStdString();
    EXPECT_EQ(dlg->OpCode(), 7);
}

TEST_F(WorkersTest, ScriptedFaultsEndInFailWithTheLinkClosed) {
    ScopedScriptedFamily arm(kBurnerArm);
    profile.writeString("SET", "Mcu", "TZ32F030C8");
    start();
    auto word = [](const char* w) {
        return [w](const sim::Message& m) { return std::memcmp(m.data(), w, std::strlen(w)) == 0; };
    };

    // The programmer does not go on line: no operation, FAIL.
    link->scriptFault({sim::FaultKind::NoReply, 1, word("OnLine")});
    button(IDC_READ)->click();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains(QString::fromUtf8("MCU连接失败"))) << log().toStdString();
    EXPECT_FALSE(log().contains("Start Read"));
    EXPECT_FALSE(link->isOpen());

    // The download says so too: WAIT, then a line and FAIL.
    link->scriptFault({sim::FaultKind::NoReply, 1, word("OnLine")});
    button(IDC_DOWNLOAD)->click();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains(QString::fromUtf8("MCU连接失败"))) << log().toStdString();
    EXPECT_FALSE(link->isOpen());

    // A firmware the settings do not list stops the operation before it starts.
    link->firmwareVersion = "LINK_V0.9";
    button(IDC_READ)->click();
    ASSERT_TRUE(waitFor([this] { return !dlg->IsBusy(); }));
    EXPECT_TRUE(log().contains("The firmware version does not match, please update the firmware")) << log().toStdString();
    EXPECT_TRUE(log().contains("LINK_V0.9"));
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(allEnabled(kOperationButtons));

}

TEST_F(WorkersTest, FirmwareUpdateWritesTheImageAndWaitsForTheApplication) {
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    std::string image(300, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i + 1);
    writeFirmware(image);

    command(ID_UPDATE_FIRMWARE)->trigger();
    EXPECT_FALSE(command(ID_UPDATE_FIRMWARE)->isEnabled());
    EXPECT_FALSE(dlg->StartOperation(kOpAutomatic));
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_TRUE(log().contains("The device is reset successfully")) << log().toStdString();
    EXPECT_EQ(dlg->m_pProgress->value(), dlg->m_pProgress->maximum());
    EXPECT_EQ(link->mode(), sim::FirmwareMode::Application);
    for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(link->firmwareMemory().at(i), uint8_t(image[i])) << i;
    EXPECT_TRUE(command(ID_UPDATE_FIRMWARE)->isEnabled());
    EXPECT_EQ(combo(IDC_PORT)->currentText(), "TZ-Debugger");

    // An image the boot loader will not start: the programmer stays in its
    // boot loader, which is no success.
    writeFirmware(std::string(64, '\xFF'));
    command(ID_UPDATE_FIRMWARE)->trigger();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains("The device reset failed")) << log().toStdString();
    EXPECT_EQ(combo(IDC_PORT)->currentText(), "Bootloader Update");

    // An empty image: refused before anything is erased; the update may run again.
    link->firmwareMemory().write(0, std::vector<uint8_t>{0x5A});
    writeFirmware("");
    command(ID_UPDATE_FIRMWARE)->trigger();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains("The firmware file is empty")) << log().toStdString();
    EXPECT_EQ(link->firmwareMemory().at(0), 0x5A);
    EXPECT_TRUE(command(ID_UPDATE_FIRMWARE)->isEnabled());

    // And a good image brings the application back.
    writeFirmware(image);
    command(ID_UPDATE_FIRMWARE)->trigger();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_TRUE(combo(IDC_PORT)->currentText().startsWith("TZ-Debugger"));
}

TEST_F(WorkersTest, BurnModesMaskTheViewAndGuardWithTheirChecks) {
    ScopedScriptedFamily flash(kBurnerFlash);
    start();
    dlg->SetMemoryText("0000 12 34\r\n");
    int saves = 0;
    dlg->SetCommandHandler(ID_SAVE_FILE, [&] { ++saves; });

    command(ID_MODE_PRODUCTION)->trigger();
    EXPECT_EQ(scripted()->Mode(), -1);
    EXPECT_TRUE(dlg->MemoryMasked());
    EXPECT_FALSE(dlg->MemoryText().contains("12"));
    dlg->AppendMemoryText("0002 56 78");  // what a read adds stays hidden too
    EXPECT_EQ(dlg->MemoryText(), "**********\n**********");
    EXPECT_FALSE(button(IDC_SETTINGS)->isEnabled());
    EXPECT_TRUE(button(IDC_PROGRAM)->isEnabled());  // Program stays, on LINK
    dlg->UpdateCommandStates();
    EXPECT_TRUE(command(ID_MODE_PRODUCTION)->isChecked());
    EXPECT_FALSE(command(ID_EDIT_CODE)->isEnabled());
    EXPECT_FALSE(command(ID_RESET_CONFIG)->isEnabled());

    // Saving in production mode needs the project password.
    scripted()->filePasswordOk = false;
    command(ID_SAVE_FILE)->trigger();
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(log().contains("Production mode: saving needs the project password")) << log().toStdString();
    // Back to R&D is refused the same way and changes nothing.
    command(ID_MODE_RND)->trigger();
    EXPECT_EQ(scripted()->Mode(), -1);
    EXPECT_TRUE(dlg->MemoryMasked());
    scripted()->filePasswordOk = true;
    command(ID_SAVE_FILE)->trigger();
    EXPECT_EQ(saves, 1);
    command(ID_MODE_RND)->trigger();
    EXPECT_EQ(scripted()->Mode(), 0);
    EXPECT_FALSE(dlg->MemoryMasked());
    EXPECT_EQ(dlg->MemoryText(), "0000 12 34\n0002 56 78");
    EXPECT_TRUE(button(IDC_SETTINGS)->isEnabled());

    // TQ in production mode: no automatic operation.
    command(ID_MODE_PRODUCTION)->trigger();
    combo(IDC_DEVICE)->setCurrentIndex(1);
    dlg->OnSelchangeDevice(1);
    EXPECT_FALSE(button(IDC_PROGRAM)->isEnabled());
    EXPECT_TRUE(button(IDC_DOWNLOAD)->isEnabled());

    // The switch after loading: toggled and written.
    EXPECT_TRUE(command(ID_AUTO_MASS_MODE)->isChecked());
    command(ID_AUTO_MASS_MODE)->trigger();
    EXPECT_EQ(profile.getInt("Settings", "AutoMassMode", -1), 0);
    EXPECT_FALSE(command(ID_AUTO_MASS_MODE)->isChecked());
}

TEST_F(WorkersTest, ServiceModeOnlyThroughTheAccessCode) {
    ScopedScriptedFamily otp(kBurnerOtp);
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    choose("VX16P508");
    ASSERT_NE(scripted(), nullptr);
    EXPECT_TRUE(command(ID_MODE_SERVICE)->isEnabled());
    EXPECT_FALSE(button(IDC_READ)->isEnabled());  // OTP reads only in service mode

    command(ID_MODE_SERVICE)->trigger();
    EXPECT_EQ(scripted()->accessCodeChecks, 1);
    EXPECT_EQ(scripted()->Mode(), 0);
    EXPECT_EQ(dlg->findChild<QAction*>("sys9"), nullptr);

    scripted()->accessCodeOk = true;
    command(ID_MODE_SERVICE)->trigger();
    EXPECT_EQ(scripted()->Mode(), 3);
    EXPECT_TRUE(button(IDC_READ)->isEnabled());
    QAction* tool = dlg->findChild<QAction*>("sys9");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->text(), "Tool debugging");
    tool->trigger();
    EXPECT_EQ(dialogs.fake.calls.back(), "ToolDebugging");

    // Re-applied after a chip of the same family: no second code.
    choose("VX16P508");
    EXPECT_EQ(scripted()->Mode(), 3);
    EXPECT_EQ(scripted()->accessCodeChecks, 2);

    command(ID_MODE_RND)->trigger();
    EXPECT_EQ(dlg->findChild<QAction*>("sys9"), nullptr);

    // A family without a code of its own never enters service mode.
    choose("VX8F1016");
    EXPECT_FALSE(dlg->ApplyBurnMode(kBurnerFlash, 3));
    EXPECT_EQ(dlg->Burner()->Mode(), 0);
}

TEST_F(WorkersTest, MenusInBothLanguages) {
    ScopedScriptedFamily flash(kBurnerFlash);
    ScopedScriptedFamily arm(kBurnerArm);
    struct Case {
        int lang;
        const char* chip;
        int id;
        const char* caption;
    } cases[] = {
        {1033, "VX8F1016", ID_ERASE, "Erase"},
        {2052, "VX8F1016", ID_ERASE, "擦除"},
        {1033, "VX8F1016", ID_OPTION_BYTES, "Auto"},
        {2052, "VX8F1016", ID_OPTION_BYTES, "自动"},
        {1033, "TZ32F030C8", ID_PROGRAM, "Program && Verify"},
        {2052, "TZ32F030C8", ID_PROGRAM, "烧录校验"},
        {2052, "VX8F1016", ID_PROGRAM, "烧录"},
        {1033, "VX8F1016", ID_UPDATE_FIRMWARE, "Update Firmware"},
        {2052, "VX8F1016", ID_MODE_SERVICE, "维修模式"},
    };
    for (const auto& c : cases) {
        profile.writeString("SET", "Mcu", c.chip);
        start(c.lang);
        dlg->UpdateCommandStates();
        EXPECT_EQ(command(c.id)->text(), QString::fromUtf8(c.caption)) << c.lang << " " << c.id;
        dlg.reset();
    }
}

TEST_F(WorkersTest, DocumentsOpenFromTheProgramFolder) {
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    std::vector<std::string> opened;
    dlg->SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    command(ID_PIN_ASSIGNMENT)->trigger();
    command(ID_VIEW_HELP)->trigger();
    EXPECT_TRUE(opened.empty());
    // Nothing there: each command names the file it did not find.
    ASSERT_EQ(ui.fake.messages.size(), 2u);
    EXPECT_EQ(ui.fake.messages[0].text.toStdString(), joinPath(exe.path(), "PIN/VX8F1016.pdf") + " not found");
    EXPECT_EQ(ui.fake.messages[1].text.toStdString(), joinPath(exe.path(), "Doc/Manual.pdf") + " not found");
    ui.fake.messages.clear();
    ASSERT_TRUE(makeDirectories(joinPath(exe.path(), "PIN")));
    ASSERT_TRUE(makeDirectories(joinPath(exe.path(), "Doc")));
    ASSERT_TRUE(writeFileAtomically(joinPath(exe.path(), "PIN/VX8F1016.pdf"), std::string("%PDF")));
    ASSERT_TRUE(writeFileAtomically(joinPath(exe.path(), "Doc/Manual.pdf"), std::string("%PDF")));
    button(IDC_PIN_ASSIGNMENT)->click();
    command(ID_VIEW_HELP)->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], joinPath(exe.path(), "PIN/VX8F1016.pdf"));
    EXPECT_EQ(opened[1], joinPath(exe.path(), "Doc/Manual.pdf"));
    EXPECT_TRUE(ui.fake.messages.empty());
    // A document that nothing can show says so too.
    dlg->SetDocumentOpener([](const std::string&) { return false; });
    command(ID_VIEW_HELP)->trigger();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.contains("could not be opened"));
}

// The chip of a device file that cannot be read gets no operation: its
// geometry would be a guess.
TEST_F(WorkersTest, AnUnreadableDeviceFileKeepsEveryOperationOff) {
    registerFlashBurner();
    ASSERT_TRUE(writeFileAtomically(joinPath(exe.path(), "DEV/FLASH/VX8F1016.dll"), std::string("garbage")));
    start();
    ASSERT_NE(dlg->Burner(), nullptr);
    EXPECT_TRUE(log().contains("The device file of VX8F1016 cannot be read")) << log().toStdString();
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    for (int id : {ID_ERASE, ID_BLANK, ID_PROGRAM, ID_VERIFY, ID_OPTION_BYTES, ID_EDIT_CODE, ID_EDIT_EEPROM})
        EXPECT_FALSE(command(id)->isEnabled()) << id;
    EXPECT_TRUE(button(IDC_OPEN)->isEnabled()) << "another file or chip can still be chosen";
    EXPECT_FALSE(dlg->StartOperation(kOpAutomatic));
    EXPECT_FALSE(dlg->StartDownload());
    EXPECT_FALSE(dlg->IsBusy());
}

TEST_F(WorkersTest, TheFlashBurnerRunsThroughTheWorker) {
    registerFlashBurner();
    start();
    ASSERT_NE(dlg->Burner(), nullptr);
    ASSERT_EQ(dlg->Burner()->m_family, kBurnerFlash);
    dlg->UpdateCommandStates();
    EXPECT_EQ(command(ID_OPTION_BYTES)->text(), "Auto");
    EXPECT_EQ(command(ID_MODE_ISP)->isEnabled(), dlg->Burner()->MenuFacts().ispAllowed);
    EXPECT_NE(command(ID_OFFLINE_ISP_FIRMWARE)->isEnabled(), dlg->Burner()->MenuFacts().clearIspMarked);

    // An image of the shipped chip, every step of the automatic operation.
    auto* flash = dynamic_cast<CFlashBurner*>(dlg->Burner());
    ASSERT_NE(flash, nullptr);
    std::vector<uint8_t> image(flash->RomSize());
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + 3);
    const std::string file = joinPath(exe.path(), "image.bin");
    ASSERT_TRUE(CBinFile().Write(image, file, false, 0, std::nullopt));
    ui.fake.dialogHandler = [](QDialog& d) {  // every page of the chip
        d.accept();
        return QDialog::Accepted;
    };
    ASSERT_EQ(flash->LoadCodeFile(file), 1);
    flash->Config().stepMask = kStepErase | kStepBlank | kStepProgram | kStepVerify;
    auto chip = link->handler<sim::FlashLinkChip>();
    ASSERT_NE(chip, nullptr);

    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(endsWith("PASS"));
    for (const char* line : {"Start Erase ...", "Erase Success", "Start Blank ...", "Blank Success",
                             "Start Program ...", "Program Success", "Start Verify ...", "Verify Success",
                             "Automatic operation End"}) {
        EXPECT_TRUE(log().contains(line)) << line << "\n" << log().toStdString();
    }
    EXPECT_TRUE(log().endsWith("Automatic operation End")) << log().toStdString();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->code().begin())) << "the chip holds the image";
    EXPECT_EQ(link->family(), kBurnerFlash);
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(button(IDC_PROGRAM)->isEnabled());

    // A fault in a step: FAIL, with the step's text logged once.
    link->scriptFault({sim::FaultKind::WrongAck, 1, [](const sim::Message& m) { return m[0] == 0x87 && m[1] == 0; }, 1});
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_EQ(log().count("Failed to write CODE!"), 1) << log().toStdString();
    EXPECT_TRUE(log().endsWith("Automatic operation Failed")) << log().toStdString();
    EXPECT_TRUE(button(IDC_PROGRAM)->isEnabled());
    RegisterBurnerFamily(kBurnerFlash, {});
}

TEST_F(WorkersTest, TheDownloadButtonPutsTheProjectIntoTheTq) {
    registerFlashBurner();
    profile.writeInt("Settings", "Device", 1);
    auto area = std::make_shared<sim::TqAreaHandler>();
    tq->addHandler(area);
    start();
    auto* flash = dynamic_cast<CFlashBurner*>(dlg->Burner());
    ASSERT_NE(flash, nullptr);
    ASSERT_EQ(flash->m_device.name, "TQ");
    std::vector<uint8_t> image(flash->RomSize());
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string file = joinPath(exe.path(), "image.bin");
    ASSERT_TRUE(CBinFile().Write(image, file, false, 0, std::nullopt));
    ui.fake.dialogHandler = [](QDialog& d) {
        d.accept();
        return QDialog::Accepted;
    };
    ASSERT_EQ(flash->LoadCodeFile(file), 1);

    EXPECT_FALSE(button(IDC_PROGRAM)->isEnabled()) << "a TQ burns from its own copy";
    ASSERT_TRUE(button(IDC_DOWNLOAD)->isEnabled());
    button(IDC_DOWNLOAD)->click();
    ASSERT_TRUE(endsWith("PASS")) << log().toStdString();
    EXPECT_TRUE(log().contains("Download finished")) << log().toStdString();
    EXPECT_EQ(area->startCount(), 1);
    std::vector<uint8_t> copy(image.size());
    tq->projectMemory().read(sim::kTqCodeAddress, copy);
    EXPECT_EQ(copy, image);

    // A download limit used up: FAIL, and the log says why.
    flash->Limit().downloadLimit = 1;
    flash->Limit().limitStamp = 77;
    button(IDC_DOWNLOAD)->click();
    ASSERT_TRUE(endsWith("PASS")) << log().toStdString();
    button(IDC_DOWNLOAD)->click();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains("exceeded the maximum limit 1")) << log().toStdString();
    EXPECT_EQ(area->startCount(), 2);
    RegisterBurnerFamily(kBurnerFlash, {});
}

// Records whether the window was still busy when a message box came up.
class BusyProbeUi final : public MessageOnlyUiServices {
public:
    explicit BusyProbeUi(const CProgrammerDlg*& dlg) : dlg_(dlg) {}
    std::vector<std::pair<QString, bool>> shown;
    int messageBox(QWidget*, const QString& text, const QString&, unsigned) override {
        shown.emplace_back(text, dlg_ && dlg_->IsBusy());
        return IDOK;
    }

private:
    const CProgrammerDlg*& dlg_;
};

TEST_F(WorkersTest, ProgressFromTheWorkerNeverWaitsForABusyUiThread) {
    ScopedScriptedFamily flash(kBurnerFlash);
    start();
    scripted()->progressSteps = 2000;
    ScriptedBurner::uiBusy().set(false);
    ScriptedBurner::progressReported().set(false);
    ASSERT_TRUE(dlg->StartOperation(kOpProgram));
    ASSERT_TRUE(waitFor([] { return ScriptedBurner::inside().load(); }));
    // The UI thread stays busy until the worker has reported every position.
    ScriptedBurner::uiBusy().set();
    EXPECT_TRUE(ScriptedBurner::progressReported().waitFor(true)) << "the worker waited for the UI thread";
    ScriptedBurner::uiBusy().set(false);
    EXPECT_TRUE(endsWith("PASS"));
    EXPECT_TRUE(waitFor([this] { return dlg->findChild<QProgressBar*>(QString::number(IDC_PROGRESS))->value() == 2000; }));
}

TEST_F(WorkersTest, AWorkersMessageComesBeforeTheControlsReturn) {
    ScopedScriptedFamily flash(kBurnerFlash);
    start();
    const CProgrammerDlg* window = dlg.get();
    BusyProbeUi probe(window);
    setUiServicesForTesting(&probe);
    scripted()->notice = "ICP读保护已使能";
    button(IDC_PROGRAM)->click();
    const bool ended = endsWith("PASS");
    setUiServicesForTesting(&ui.fake);
    ASSERT_TRUE(ended);
    ASSERT_EQ(probe.shown.size(), 1u);
    EXPECT_EQ(probe.shown[0].first, QString::fromUtf8("ICP读保护已使能"));
    EXPECT_TRUE(probe.shown[0].second);  // still busy: nothing could start behind it
}

// Two read-backs in a row from the worker leave one view with the second
// record and FAIL lit, and the worker's own verdict comes after them.
TEST_F(WorkersTest, OptionReadsFromTheWorkerLeaveOneViewAndTheVerdictLast) {
    ScopedScriptedFamily flash(kBurnerFlash);
    start();
    dlg->show();
    std::vector<QThread*> builtOn;
    std::vector<QPointer<QWidget>> views;
    std::vector<uint16_t> shown;
    dlg->SetOptionViewFactory([&](QWidget* parent, const OptionReadback& copy) {
        builtOn.push_back(QThread::currentThread());
        shown.push_back(copy.optionWords[0]);
        auto view = std::make_unique<QWidget>(parent, Qt::Window);
        views.emplace_back(view.get());
        return view;
    });
    QString lightAfterReads;
    scripted()->optionReads = {0x1234, 0x5678};
    scripted()->afterOptionReads = [&] { lightAfterReads = callOnUiThread([this] { return dlg->m_light.text(); }); };
    ASSERT_TRUE(dlg->StartOperation(kOpVerify));
    EXPECT_TRUE(endsWith("PASS"));
    EXPECT_EQ(lightAfterReads, "FAIL");
    EXPECT_EQ(shown, (std::vector<uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(builtOn, (std::vector<QThread*>(2, QApplication::instance()->thread())));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_TRUE(views[0].isNull());
    ASSERT_FALSE(views[1].isNull());
    EXPECT_EQ(dlg->OptionView(), views[1].data());
    ASSERT_TRUE(dlg->LastOptionRead());
    EXPECT_EQ(dlg->LastOptionRead()->optionWords[0], 0x5678);
}

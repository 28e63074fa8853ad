// The ARM chip's operations end to end: the window on the shipped DEV tree,
// its file commands, the real ARM burner and the operation worker against
// the simulated LINK and its ARM chip.
#include <QLineEdit>
#include <QTreeWidget>

#include "platform/clock.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/file_commands.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/arm_target.h"

using namespace quenlor;

namespace {

namespace proto = corvix::protocol;

class WorkerClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleepFor(std::chrono::milliseconds) override { callOnUiThread([] {}); }
};

// Answers nothing; notes what the status light shows when the first code
// block reaches the chip.
class LightWatcher final : public sim::CommandHandler {
public:
    explicit LightWatcher(CProgrammerDlg*& dlg) : dlg_(dlg) {}
    bool handle(sim::SimulatedProgrammer&, const sim::Message& m, std::vector<std::vector<uint8_t>>&) override {
        if (m[0] == proto::kServicePrefix && m[proto::kReqService] == static_cast<uint8_t>(proto::Service::WriteCode) &&
            lightDuringWrite.isEmpty())
            lightDuringWrite = callOnUiThread([this] { return dlg_->m_light.text(); });
        return false;
    }
    QString lightDuringWrite;

private:
    CProgrammerDlg*& dlg_;
};

bool isRunCommand(const std::vector<uint8_t>& report) {
    return report.size() > 4 && report[1] == 0xF2 && report[2] == 0xE7 && report[3] == 0xFF;
}
bool isOtherCommand(const std::vector<uint8_t>& report, uint32_t code) {
    return report.size() > 16 && report[1] == proto::kServicePrefix &&
           report[2] == static_cast<uint8_t>(proto::Service::OtherCmd) && proto::getLe32(&report[13]) == code;
}

class ArmOperationsWindowTest : public WindowTest {
protected:
    ArmOperationsWindowTest() {
        setProcessClockForTesting(&workerClock);
        registerArmBurner();
        link->addHandler(target);
        link->addHandler(watcher);
        link->keepJournal();
    }
    ~ArmOperationsWindowTest() override {
        dlg.reset();
        RegisterBurnerFamily(kBurnerArm, {});
        setProcessClockForTesting(nullptr);
    }
    void startOnArm() {
        profile.writeString("SET", "Mcu", "TZ32F030C8");
        start();
        window = dlg.get();
        new FileCommands(*dlg, profile);  // owned by the window
        ui.fake.dialogHandler = [](QDialog&) { return QDialog::Accepted; };  // every page taken
    }
    ::testing::AssertionResult endsWith(const char* result) {
        if (!waitUntil([this] { return !dlg->IsBusy(); })) return ::testing::AssertionFailure() << "still busy";
        if (dlg->m_light.text() != result)
            return ::testing::AssertionFailure() << "light " << dlg->m_light.text().toStdString() << "\n"
                                                 << log().toStdString();
        return ::testing::AssertionSuccess();
    }
    CArmBurner* arm() const { return dynamic_cast<CArmBurner*>(dlg->Burner()); }
    int checksumRows() const { return dlg->findChild<QTreeWidget*>(QString::number(IDC_CHECKSUMS))->topLevelItemCount(); }

    WorkerClock workerClock;
    CProgrammerDlg* window = nullptr;
    std::shared_ptr<sim::ArmTarget> target = std::make_shared<sim::ArmTarget>();
    std::shared_ptr<LightWatcher> watcher = std::make_shared<LightWatcher>(window);
    ScopedTempDir files;
};

}  // namespace

TEST_F(ArmOperationsWindowTest, LoadProgramAutoAndReadAgainstTheSimulatedChip) {
    startOnArm();
    ASSERT_NE(arm(), nullptr);
    EXPECT_TRUE(dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->isEnabled());
    EXPECT_EQ(dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->text(), "0x20000");

    // Open a HEX image: the view and the checksum list show it.
    std::vector<uint8_t> image(0x1800);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + 7);
    const std::string path = files.path() + "/app.hex";
    ASSERT_TRUE(CHexFile().Write32(image, path, 0x08000000, uint8_t{0xFF}));
    ui.fake.fileAnswers.push_back(QString::fromStdString(path));
    button(IDC_OPEN)->click();
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 07 26 45 64 ")) << dlg->MemoryText().left(40).toStdString();
    EXPECT_EQ(checksumRows(), 4);
    EXPECT_TRUE(dlg->windowTitle().endsWith(QString::fromStdString(path)));
    EXPECT_EQ(arm()->DeviceInfo().imageLength.get(), 0x1800u);

    // The Program button: WAIT while the chip is written, then PASS; the
    // chip holds the image and the option bytes, the run command and 232
    // end the chip's work, and the link is closed.
    link->clearJournal();
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_EQ(watcher->lightDuringWrite, "WAIT");
    for (uint32_t i : {0u, 0x7FFu, 0x17FFu}) EXPECT_EQ(link->chip().memory.at(0x08000000 + i), image[i]) << i;
    EXPECT_EQ(link->chip().memory.at(0x08001800), 0xFF);
    EXPECT_EQ(link->chip().memory.at(0x1FFFF800), 0xA5);
    EXPECT_EQ(link->chip().memory.at(0x1FFFF801), 0x5A);
    EXPECT_EQ(target->optionWrites(), 1);
    const auto requests = link->requests();
    const auto run = std::find_if(requests.begin(), requests.end(), isRunCommand);
    ASSERT_NE(run, requests.end());
    EXPECT_EQ((*run)[4], 3);
    ASSERT_NE(run + 1, requests.end());
    EXPECT_TRUE(isOtherCommand(*(run + 1), 232));
    EXPECT_EQ(link->chip().lastOtherCommand, 232u);
    EXPECT_FALSE(link->isOpen());

    // Read: the chip's bytes in the view, the checksum rows stay.
    link->chip().memory.write(0x08000000, std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF});
    dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->setText("0x40");
    combo(IDC_ADDRESS)->setEditText("8000000");
    button(IDC_READ)->click();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 DE AD BE EF 83 A2 ")) << dlg->MemoryText().toStdString();
    EXPECT_EQ(dlg->MemoryText().count('\n'), 4);
    EXPECT_EQ(checksumRows(), 4);
    EXPECT_EQ(combo(IDC_ADDRESS)->itemText(0), "0x08000000");
    EXPECT_EQ(profile.getInt("SET", "ReadSize", 0), 0x40);
    EXPECT_FALSE(dlg->windowTitle().contains(QString::fromStdString(path)));
    EXPECT_TRUE(log().contains("Read End")) << log().toStdString();

    // A chip that does not answer InitMCU: FAIL with the reason, link closed.
    link->chip().present = false;
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_EQ(log().count("Failed to connect chip! Please check whether the chip is connected properly."), 1)
        << log().toStdString();
    EXPECT_FALSE(link->isOpen());
}

// A read size beyond the 1 MB read image is refused with a line, before the
// chip is asked anything.
TEST_F(ArmOperationsWindowTest, ReadRefusesASizeBeyondTheReadImage) {
    startOnArm();
    dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->setText("0x100001");
    link->clearJournal();
    button(IDC_READ)->click();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains("is larger than the read buffer")) << log().toStdString();
    for (const auto& report : link->requests())
        EXPECT_FALSE(report[1] == proto::kServicePrefix &&
                     report[2] == static_cast<uint8_t>(proto::Service::InitMcu));
}

// The menu's Erase (after its question) and Program & Verify, Edit CODE and
// saving the image.
TEST_F(ArmOperationsWindowTest, EraseProgramEditAndSaveFromTheMenus) {
    startOnArm();
    EXPECT_EQ(dlg->Command(ID_PROGRAM)->text(), "Program && Verify");
    link->chip().memory.write(0x08000400, std::vector<uint8_t>(16, 0x00));
    dlg->Command(ID_ERASE)->trigger();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_EQ(link->chip().memory.at(0x08000400), 0xFF);
    EXPECT_EQ(link->chip().memory.at(0x1FFFF800), 0xFF);  // the option area too

    // Edit CODE puts bytes into the image; Program & Verify writes it.
    dialogs.fake.result = kDialogOk;
    dialogs.fake.editData = [](std::vector<uint8_t>& data) { data[0x400] = 0x42; };
    dlg->Command(ID_EDIT_CODE)->trigger();
    EXPECT_TRUE(dlg->MemoryText().contains("0x00000400 42 FF")) << dlg->MemoryText().mid(0x40 * 61, 80).toStdString();
    dlg->Command(ID_PROGRAM)->trigger();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_EQ(link->chip().memory.at(0x08000400), 0x42);
    EXPECT_EQ(link->chip().memory.at(0x1FFFF800), 0xA5);

    // Programming other bytes over them without an erase fails.
    dialogs.fake.editData = [](std::vector<uint8_t>& data) { data[0x400] = 0xBD; };
    dlg->Command(ID_EDIT_CODE)->trigger();
    dlg->Command(ID_PROGRAM)->trigger();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains("Failed to write CODE!")) << log().toStdString();

    const std::string path = files.path() + "/saved.hex";
    ui.fake.fileAnswers.push_back(QString::fromStdString(path));
    ui.fake.selectedFilters.push_back("hex (*.hex)");
    button(IDC_SAVE)->click();
    EXPECT_TRUE(log().contains(QString::fromStdString("Saved " + path))) << log().toStdString();
    std::vector<uint8_t> back(0x10000, 0xFF);
    EXPECT_EQ(CHexFile().Read32(back, path, 0x08000000), 0x410u);
    EXPECT_EQ(back[0x400], 0xBD);
}

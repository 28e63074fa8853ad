// The ARM chip's option bytes end to end: the window on the shipped DEV tree,
// the real ARM burner and the operation worker against the simulated LINK.
#include <QAction>
#include <span>

#include "platform/clock.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/core/arm_option_bytes.h"
#include "programmer/core/resource_texts.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "sim/programmer/arm_target.h"

using namespace quenlor;

namespace {

// Both clocks read the zero time point; `sleepFor` waits for nothing and only passes an empty task
// through `callOnUiThread`.
class WorkerClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleepFor(std::chrono::milliseconds) override { callOnUiThread([] {}); }
};

class ArmOptionWindowTest : public WindowTest {
protected:
    // Installs the fake clock and the ARM burner, and puts the simulated ARM target behind the
    // LINK, before any test starts the window.
    ArmOptionWindowTest() {
        setProcessClockForTesting(&workerClock);
        registerArmBurner();
        link->addHandler(target);
    }
    ~ArmOptionWindowTest() override {
        // The window goes first, before the burner family is unregistered and the process clock
        // restored.
        dlg.reset();
        RegisterBurnerFamily(kBurnerArm, {});
        setProcessClockForTesting(nullptr);
    }
    ::testing::AssertionResult endsWith(const char* result) {
        // Waits for the operation worker to go idle, then compares the status light's text; the
        // log goes into the failure message.
        if (!waitUntil([this] { return !dlg->IsBusy(); })) return ::testing::AssertionFailure() << "still busy";
        if (dlg->m_light.text() != result)
            return ::testing::AssertionFailure() << "light " << dlg->m_light.text().toStdString() << "\n"
                                                 << log().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Null when the window's burner is not an ARM one.
    CArmBurner* arm() const { return dynamic_cast<CArmBurner*>(dlg->Burner()); }

    WorkerClock workerClock;
    std::shared_ptr<sim::ArmTarget> target = std::make_shared<sim::ArmTarget>();
};

}  // namespace

TEST_F(ArmOptionWindowTest, OptionBytesReadDecodeAndWriteBack) {
    // The profile names the chip before start, so the window opens on it.
    profile.writeString("SET", "Mcu", "TZ32F030C8");
    start();
    ASSERT_NE(arm(), nullptr);
    EXPECT_EQ(arm()->GetChipName(), "TZ32F030C8");
    EXPECT_EQ(arm()->GetCodeSize(), 0x10000);

    // The fresh chip reads unprotected; the user protects it and sets a data byte.
    uint8_t decoded0 = 0;
    // Stands in for the dialog: it decodes the 8 raw option registers into the image, notes byte
    // 0, then clears byte 0 and sets byte 42 to 0x99.
    dialogs.fake.optionByteDialog = [&decoded0](ArmOptionByteRequest& r) {
        DecodeArmOptionRegisters(std::span<const uint8_t, 8>(r.raw, 8),
                                 std::span<uint8_t, kArmOptionImageSize>(r.image, kArmOptionImageSize));
        decoded0 = r.image[0];
        r.image[0] = 0x00;
        r.image[42] = 0x99;
        return kDialogOk;
    };
    dlg->Command(ID_OPTION_BYTES)->trigger();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_EQ(dlg->OpCode(), 7);
    EXPECT_EQ(decoded0, kArmReadUnprotected);
    EXPECT_TRUE(log().contains("Read OPTION End")) << log().toStdString();
    EXPECT_TRUE(log().contains("OPTION was successfully downloaded.")) << log().toStdString();
    EXPECT_EQ(target->optionWrites(), 1);
    // Image byte 42 lands in the chip's option area at 0x1FFFF806.
    EXPECT_EQ(link->chip().memory.at(0x1FFFF806), 0x99);

    // A failed read: string 35 with "Failed", no dialog, FAIL.
    link->chip().present = false;
    dialogs.fake.calls.clear();
    dlg->Command(ID_OPTION_BYTES)->trigger();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_TRUE(log().contains("Read OPTION Failed")) << log().toStdString();
    // The dialog is never reached after a failed read.
    EXPECT_TRUE(dialogs.fake.calls.empty());
    // The write count stays at the one write from the first run.
    EXPECT_EQ(target->optionWrites(), 1);
}

// The OTP burner in the real window, on a copy of the shipped DEV tree.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/file_dialog_helper.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/file_commands.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "programmer/ui/tests/window_test_fixture.h"

using namespace quenlor;

namespace {

// Worker pauses take no time and let the UI thread serve what was posted.
class WorkerClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleepFor(std::chrono::milliseconds) override { callOnUiThread([] {}); }
};

class OtpWindowTest : public WindowTest {
protected:
    OtpWindowTest() { registerOtpBurner(); }
    ~OtpWindowTest() override {
        dlg.reset();
        RegisterBurnerFamily(kBurnerOtp, {});
    }
    COtpBurner* otp() const { return dynamic_cast<COtpBurner*>(dlg->Burner()); }

    ScopedBurnerFamily flash{kBurnerFlash};
};

}  // namespace

TEST_F(OtpWindowTest, ChoosingEachShippedOtpChipLoadsItsDeviceFile) {
    start();
    struct Case {
        const char* chip;
        int width;
        uint16_t size;
        uint8_t calibrations;
    };
    COtpBurner* first = nullptr;
    for (const Case c : {Case{"VX16P508", 14, 0x800, 1}, Case{"VX16P1604", 16, 0x1000, 2}}) {
        SCOPED_TRACE(c.chip);
        choose(c.chip);
        ASSERT_NE(otp(), nullptr);
        // Another chip of the family keeps the burner and reloads its file.
        if (first) {
            EXPECT_EQ(otp(), first);
        }
        first = otp();
        EXPECT_EQ(otp()->m_strChipName, c.chip);
        EXPECT_EQ(otp()->BitWidth(), c.width);
        EXPECT_EQ(otp()->MenuFacts().wordBits, c.width);
        EXPECT_TRUE(otp()->MenuFacts().deviceReady);
        EXPECT_EQ(otp()->Head().head.codeSize.get(), c.size);
        EXPECT_EQ(otp()->Head().head.flags, kOtpFlagsAfterReset);
        EXPECT_EQ(otp()->Calibration().count, c.calibrations);
        EXPECT_EQ(otp()->CodeImage()[c.size - 1], otp()->BlankWord());
        EXPECT_EQ(otp()->DeviceFolder(), joinPath(exe.path(), "DEV"));
        EXPECT_EQ(dlg->m_light.text().toStdString(), c.chip);
        EXPECT_FALSE(log().contains("does not exist")) << log().toStdString();
    }
}

TEST_F(OtpWindowTest, ABurnFileWhoseChipHasNoDeviceFileFails) {
    ASSERT_EQ(std::remove(joinPath(exe.path(), "DEV/OTP/CH_DEV/VX16P1604.dev").c_str()), 0);
    start();
    new FileCommands(*dlg, profile);
    std::string bytes(64, '\0');
    bytes[1] = 0x20;
    const std::string code = "16P1604";
    std::copy(code.begin(), code.end(), bytes.begin() + 8);
    ScopedTempDir files;
    const std::string path = joinPath(files.path(), "a.vx");
    ASSERT_TRUE(writeFileAtomically(path, bytes));

    ui.fake.fileAnswers.push_back(QString::fromStdString(path));
    button(1009)->click();
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    const QString text = log();
    EXPECT_EQ(text.count("The configuration file does not exist"), 1) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromStdString("Failed to open the program file! " + path)))
        << text.toStdString();
    ASSERT_NE(otp(), nullptr);
    EXPECT_FALSE(otp()->MenuFacts().deviceReady);
}

// The job download that burns an OTP chip is not built yet: the Program
// button reaches the programmer with the OTP family, then says so once.
TEST_F(OtpWindowTest, ProgramTellsTheFamilyAndSaysTheJobIsNotBuilt) {
    WorkerClock workerClock;
    setProcessClockForTesting(&workerClock);
    start();
    dlg->show();
    choose("VX16P508");
    ASSERT_NE(otp(), nullptr);
    // The chip's single steps are the programmer's own, not the menu's.
    for (int id : {ID_ERASE, ID_BLANK, ID_PROGRAM, ID_VERIFY}) EXPECT_FALSE(dlg->Command(id)->isEnabled()) << id;
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }, 10000));
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    EXPECT_EQ(log().count("This operation is not available yet"), 1) << log().toStdString();
    EXPECT_EQ(link->family(), kBurnerOtp);
    dlg.reset();
    setProcessClockForTesting(nullptr);
}

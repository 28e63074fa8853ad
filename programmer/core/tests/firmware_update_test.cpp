// The programmer firmware update against the simulated boot loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

using namespace quenlor;
using sim::FaultKind;
using sim::FirmwareMode;
using sim::SimulatedProgrammer;

namespace {

// Virtual time; every pause gives the device list a chance to catch up, as
// the window's device notices do while the update waits.
class PausingClock final : public Clock {
public:
    // Runs after every sleep, once the clock has moved on. The fixture points it at a device-list
    // refresh, so a device that left the bus and came back during a pause is listed again before
    // the update goes on.
    std::function<void()> onPause;
    // Each requested sleep in milliseconds, in call order; the first update test expects 2000
    // first, and the boot-loader test expects none at all.
    std::vector<int> pauses;
    std::chrono::system_clock::time_point now() const override { return inner.now(); }
    std::chrono::steady_clock::time_point monotonic() const override { return inner.monotonic(); }
    // Nothing really sleeps: the duration is recorded, the inner manual clock is advanced by it,
    // and only then the hook runs, so any refresh it does sees the later time.
    void sleepFor(std::chrono::milliseconds d) override {
        pauses.push_back(static_cast<int>(d.count()));
        inner.advance(d);
        if (onPause) onPause();
    }
    ManualClock inner;
};

// Puts a simulated programmer behind the backend, routes the log into a text pane and the process
// clock to the pausing clock, and builds a fake burner whose window port knows the device.
class FirmwareUpdateTest : public ::testing::Test {
protected:
    // Members are built in declaration order before this body runs, so the temp folders, profile,
    // device and backend already exist here. The journal is switched on before any request, so
    // bootCommands and sentWord see every one. The profile entry is written before the burner is
    // built from that profile.
    FirmwareUpdateTest() {
        device->keepJournal();
        CLogOutput::Instance().SetSink(&pane.sink);
        setProcessClockForTesting(&clock);
        clock.onPause = [this] { window.port.Refresh(false); };
        profile.writeInt("Settings", "LANGID", 1033);
        burner = std::make_unique<FakeBurner>(profile, kBurnerArm);
        burner->m_pMainWnd = &window;
        // The port is given the burner's device and refreshed once, so the simulated programmer is
        // listed before the first update.
        window.port.SetDevice(burner->m_device);
        window.port.Refresh(false);
    }
    // The clock and the log sink are process-wide, so both are reset here; otherwise they would
    // keep pointing at this fixture's members after those are destroyed.
    ~FirmwareUpdateTest() override {
        setProcessClockForTesting(nullptr);
        CLogOutput::Instance().SetSink(nullptr);
    }
    // Writes LINK.bin into the update folder and returns its bytes. Each byte is the low 8 bits of
    // i * 7 + 1, e.g. 1, 8, 15 for i = 0, 1, 2, and 4 for i = 37 (260 - 256). A later call
    // replaces the file.
    std::string image(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
        EXPECT_TRUE(writeFileAtomically(joinPath(folder.path(), "LINK.bin"), bytes));
        return bytes;
    }
    // Boot-loader requests of one command the device received.
    int bootCommands(uint8_t command) const {
        // Looks only at the second byte of each journal entry; entries shorter than two bytes are
        // skipped.
        int n = 0;
        for (const auto& r : device->requests())
            if (r.size() > 1 && r[1] == command) ++n;
        return n;
    }
    // True when some journal entry holds the word starting at its second byte, compared over
    // strlen(word) bytes without the terminator.
    bool sentWord(const char* word) const {
        for (const auto& r : device->requests())
            if (std::string(reinterpret_cast<const char*>(r.data() + 1), std::strlen(word)) == word) return true;
        return false;
    }
    // Updates from the folder where image() put LINK.bin.
    bool update() { return burner->UpdateFirmware(folder.path()); }

    TextLogPane pane;
    PausingClock clock;
    ScopedTempDir config;
    ScopedTempDir folder;
    // Declared after config, so config.path() is ready when the profile is built.
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    FakeMainWindowServices window;
    // A clock of its own for the simulated device; the pausing clock advances only its inner
    // clock, never this one.
    ManualClock deviceClock;
    // Built from deviceClock above, and the backend below is built from it, so these three must
    // keep this order.
    std::shared_ptr<SimulatedProgrammer> device =
        std::make_shared<SimulatedProgrammer>(sim::ProgrammerKind::Link, "L1", &deviceClock);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(device)};
    std::unique_ptr<FakeBurner> burner;
};

}  // namespace

TEST_F(FirmwareUpdateTest, RunningApplicationIsSentIntoItsBootLoaderThenWrittenAndRestarted) {
    const std::string bytes = image(1000);
    ASSERT_TRUE(update()) << pane.content;
    // The word, the 2 s pause, a second open and a boot-loader poll came first.
    EXPECT_TRUE(sentWord("Update"));
    ASSERT_FALSE(clock.pauses.empty());
    // The first pause the update asked for is the 2000 ms wait after the update word.
    EXPECT_EQ(clock.pauses.front(), 2000);
    EXPECT_EQ(device->mode(), FirmwareMode::Application);
    // Checks every image byte in turn and names the first differing offset.
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(device->firmwareMemory().at(i), static_cast<uint8_t>(bytes[i])) << i;
    // The last piece ran into the fill.
    EXPECT_EQ(device->firmwareMemory().at(bytes.size()), 0xFF);
    EXPECT_NE(pane.content.find("Start updating the firmware, the current BOOTLOADER version:LINK_IAP V2.0"),
              std::string::npos)
        << pane.content;
    EXPECT_NE(pane.content.find("Wait for the device to reset"), std::string::npos);
    EXPECT_EQ(window.progressRange, 1100);
    // The window's final progress values for this 1000-byte image: range 1100, position 992.
    EXPECT_EQ(window.progressPos, 992);
}

TEST_F(FirmwareUpdateTest, DeviceAlreadyInItsBootLoaderIsWrittenWithoutTheUpdateWord) {
    image(64);
    // Put into the boot loader before the port is refreshed, so the update finds it there and has
    // no word to send.
    device->setMode(FirmwareMode::BootLoader);
    device->iapVersion = "LINK_IAP V3.1";
    window.port.Refresh(false);
    ASSERT_TRUE(update()) << pane.content;
    EXPECT_FALSE(sentWord("Update"));
    // No pause at all, since no word was sent and no restart was waited for.
    EXPECT_TRUE(clock.pauses.empty());
    EXPECT_EQ(device->mode(), FirmwareMode::Application);
}

// The cause the update kept for the runner to tell after its line; Mismatch
// when the link did its part or the failure is the update's own.
StepCause keptCause(CBurner& burner) {
    // Without a kept result Mismatch is reported, which is what the file and version cases of the
    // table expect.
    const std::optional<StepResult> kept = burner.TakeCallCause();
    return kept ? kept->cause : StepCause::Mismatch;
}

TEST_F(FirmwareUpdateTest, RefusalsLeaveTheApplicationUntouched) {
    // Matches messages whose first six bytes are the update word.
    const auto updateWord = [](const sim::Message& m) { return std::memcmp(m.data(), "Update", 6) == 0; };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* line;
        StepCause cause;
    } cases[] = {
        {"old LINK loader", [&] { device->iapVersion = "LINK_IAP V1.0"; },
         "please use TZ-Programmer V1.0.5.4 or earlier", StepCause::Mismatch},
        {"no image", [&] { std::remove(joinPath(folder.path(), "LINK.bin").c_str()); }, "LINK.bin",
         StepCause::Mismatch},
        {"image one byte too large", [&] { image(kLinkFirmwareSize + 1); },
         "The firmware size exceeds the upper limit", StepCause::Mismatch},
        {"empty image", [&] { image(0); }, "The firmware file is empty", StepCause::Mismatch},
        {"update word refused", [&] { device->scriptFault({FaultKind::WrongAck, 1, updateWord}); },
         "update command failed", StepCause::Refused},
        {"update word not sent", [&] { device->scriptFault({FaultKind::WriteFails, 1, updateWord}); },
         "update command failed", StepCause::NotSent},
        // The application restarts into its boot loader on the word, here
        // without its answer: it left the bus and is back, not pulled out.
        {"update word unanswered", [&] { device->scriptFault({FaultKind::NoReply, 1, updateWord}); },
         "update command failed", StepCause::NoAnswer},
        {"pulled out at the update word",
         [&] {
             // The match function unplugs the device as the update word passes and returns false,
             // so the fault itself never fires; only the device vanishing is scripted.
             sim::Fault pull;
             pull.count = 1;
             pull.match = [this, updateWord](const sim::Message& m) {
                 if (updateWord(m)) device->unplug();
                 return false;
             };
             device->scriptFault(std::move(pull));
         },
         "update command failed", StepCause::DeviceGone},
        // The application's answer about its boot loader never came.
        {"boot loader not named",
         [&] {
             // Only the question about the loader's version goes unanswered; the update word
             // itself goes through.
             device->scriptFault({FaultKind::NoReply, 1, [](const sim::Message& m) {
                                      return std::memcmp(m.data(), "GetIapVersion", 13) == 0;
                                  }});
         },
         "not in the firmware update state", StepCause::NoAnswer},
    };
    // Every case starts from the same state: a fresh 256-byte image, the device plugged in again
    // after the pull case, in its application with a V2.0 loader, no faults, and the port
    // refreshed to match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image(256);
        device->plug();
        device->setMode(FirmwareMode::Application);
        device->iapVersion = "LINK_IAP V2.0";
        device->clearFaults();
        window.port.Refresh(false);
        // Firmware byte 0 before the attempt; it must be unchanged afterwards, showing nothing was
        // written.
        const uint8_t before = device->firmwareMemory().at(0);
        // Applied after the reset so a case can replace or remove the image or script a fault; the
        // journal is cleared afterwards, so only the update's own requests are counted.
        c.arrange();
        device->clearJournal();
        pane.content.clear();
        EXPECT_FALSE(update());
        EXPECT_NE(pane.content.find(c.line), std::string::npos) << pane.content;
        EXPECT_EQ(keptCause(*burner), c.cause) << pane.content;
        // Counts requests whose second byte is 0x02; a refused update must leave none.
        EXPECT_EQ(bootCommands(0x02), 0) << "nothing erased";
        EXPECT_EQ(device->firmwareMemory().at(0), before);
    }
}

TEST_F(FirmwareUpdateTest, AnImageOfExactlyTheLimitIsAccepted) {
    image(kLinkFirmwareSize);
    device->setMode(FirmwareMode::BootLoader);
    window.port.Refresh(false);
    EXPECT_TRUE(update()) << pane.content;
    // With the largest accepted image the progress range stays at most 0xFFFF and the position
    // within it.
    EXPECT_LE(window.progressRange, 0xFFFF);
    EXPECT_LE(window.progressPos, window.progressRange);
}

TEST_F(FirmwareUpdateTest, AMissingOrWrongReadBackIsAVerifyError) {
    // Takes the address from bytes 1 to 4 of a message, most significant first, e.g. 08 00 00 40
    // gives 0x08000040, and matches read requests (first byte 0x04) at the firmware base plus the
    // offset.
    auto readOf = [](uint32_t offset) {
        return [offset](const sim::Message& m) {
            const uint32_t a = (uint32_t{m[1]} << 24) | (uint32_t{m[2]} << 16) | (uint32_t{m[3]} << 8) | m[4];
            return m[0] == 0x04 && a == kFirmwareBase + offset;
        };
    };
    // The same as readOf for write requests, whose first byte is 0x03.
    const auto writeOf = [](uint32_t offset) {
        return [offset](const sim::Message& m) {
            const uint32_t a = (uint32_t{m[1]} << 24) | (uint32_t{m[2]} << 16) | (uint32_t{m[3]} << 8) | m[4];
            return m[0] == 0x03 && a == kFirmwareBase + offset;
        };
    };
    // The read-back's own failure tells; a read-back that came and differs
    // tells the write that never reached the loader, and nothing when every
    // request went through (the data is no acknowledge to judge).
    const struct {
        FaultKind kind;
        std::function<bool(const sim::Message&)> match;
        StepCause cause;
    } cases[] = {
        {FaultKind::NoReply, readOf(64), StepCause::NoAnswer},
        {FaultKind::WriteFails, readOf(64), StepCause::NotSent},
        {FaultKind::Garbage, readOf(64), StepCause::Mismatch},
        {FaultKind::WriteFails, writeOf(64), StepCause::NotSent},
    };
    // Each case starts in the boot loader with one fault scripted for a single matching message;
    // the failed verify must leave the device there and never log the reset wait.
    for (const auto& c : cases) {
        image(256);
        device->setMode(FirmwareMode::BootLoader);
        window.port.Refresh(false);
        device->clearFaults();
        device->scriptFault({c.kind, 1, c.match});
        pane.content.clear();
        EXPECT_FALSE(update());
        EXPECT_NE(pane.content.find("Verify error"), std::string::npos) << pane.content;
        EXPECT_EQ(keptCause(*burner), c.cause) << pane.content;
        EXPECT_EQ(device->mode(), FirmwareMode::BootLoader);  // left in the boot loader
        EXPECT_EQ(pane.content.find("Wait for the device to reset"), std::string::npos);
    }
}

TEST_F(FirmwareUpdateTest, UnknownLoadersAreNamedByWhatTheApplicationSays) {
    struct Case {
        FirmwareMode mode;
        const char* iap;
        const char* version;
        const char* line;
    } cases[] = {
        {FirmwareMode::BootLoader, "TQ_IAP V9.9", "", "Unrecognized firmware"},
        {FirmwareMode::Application, "TQ_IAP V9.9", "TQ_V1.0.0", "not in the firmware update state"},
        {FirmwareMode::Application, "", "XX", "Unrecognized firmware"},
        {FirmwareMode::BootLoader, "TQ_IAP V1.0", "", "V1.0.5.4 or earlier"},
    };
    // Each case sets the mode, loader version and application version the device reports,
    // refreshes the port and expects a failed update with the given line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iap);
        image(64);
        device->setMode(c.mode);
        device->iapVersion = c.iap;
        device->firmwareVersion = c.version;
        window.port.Refresh(false);
        pane.content.clear();
        EXPECT_FALSE(update());
        EXPECT_NE(pane.content.find(c.line), std::string::npos) << pane.content;
    }
}

TEST_F(FirmwareUpdateTest, TheSimulatedBootLoaderWritesLikeFlash) {
    device->setMode(FirmwareMode::BootLoader);
    // Opens the link directly to drive the boot-loader commands one by one, without the update
    // routine.
    ASSERT_TRUE(burner->m_pLink->Open(kLinkVendorId, kProgrammerProductId, device->path(), 1000));
    CUsbPackage& loader = *burner->m_pLink;
    // 0xF0 and then 0x3C go over the same bytes: flash only clears bits, so the read gives 0xF0 &
    // 0x3C = 0x30.
    std::vector<uint8_t> a(32, 0xF0), b(32, 0x3C);
    uint8_t back[64];
    ASSERT_TRUE(loader.IapWrite(kFirmwareBase, a.data(), 32, 2000));
    ASSERT_TRUE(loader.IapWrite(kFirmwareBase, b.data(), 32, 2000));  // over programmed bytes
    ASSERT_TRUE(loader.IapRead(kFirmwareBase, back, 32, 1000));
    EXPECT_EQ(back[0], 0x30);  // only bits cleared
    // Erasing at base + 100 blanks the whole page holding that address, which includes the base
    // itself, back to 0xFF.
    ASSERT_TRUE(loader.IapErasePage(kFirmwareBase + 100));  // the whole page around it
    ASSERT_TRUE(loader.IapRead(kFirmwareBase, back, 32, 1000));
    EXPECT_EQ(back[0], 0xFF);
    // Nothing to start: it comes back in its boot loader.
    EXPECT_TRUE(loader.IapRunApplication());
    EXPECT_EQ(device->mode(), FirmwareMode::BootLoader);
}

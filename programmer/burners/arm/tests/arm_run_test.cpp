// What an ARM run tells the window, event by event, and why a failed step
// failed, as the value the step leaves: against the simulated LINK probe and
// its ARM chip, on virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/testing/arm_link_test.h"
#include "programmer/burners/arm/testing/run_events.h"
#include "programmer/core/testing/run_as_window.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

namespace proto = corvix::protocol;
using sim::FaultKind;

constexpr uint32_t kCodeStart = 0x08000000;
constexpr uint32_t kCodeSize = 0x10000;
constexpr const char* kNoChip = "Failed to connect chip! Please check whether the chip is connected properly.";

// The chip library's request for `service`; with `address`, only the one
// that starts there.
std::function<bool(const sim::Message&)> request(proto::Service service, std::optional<uint64_t> address = {}) {
    return [=](const sim::Message& m) {
        if (m[0] != proto::kServicePrefix || m[proto::kReqService] != static_cast<uint8_t>(service)) return false;
        uint64_t at = 0;
        for (size_t i = 0; i < 8; ++i) at |= uint64_t{m[proto::kReqAddress + i]} << (8 * i);
        return !address || at == *address;
    };
}

class ArmRunTest : public ArmLinkTest {
protected:
    void SetUp() override {
        ArmLinkTest::SetUp();
        burner_ = loadedBurner();
        fresh();
    }

    // A present, erased chip, the read fields as the user left them, no faults.
    void fresh() {
        programmer_->clearFaults();
        programmer_->chip().present = true;
        programmer_->chip().memory.erase(kCodeStart, kCodeSize);
        ui_.window.sizeText = "0x400";
        ui_.window.addressText = "0x08000000";
    }
    std::vector<std::string> runEvents(uint8_t code, bool& passed) {
        ui_.events.clear();
        passed = ui_.run(*burner_, code);
        return ui_.events.events();
    }
    // One step as the runner calls it, on an open link.
    std::optional<StepResult> stepFailure(const std::function<bool()>& step) {
        EXPECT_TRUE(burner_->m_pLink->Open(proto::kLinkVendorId, proto::kProductId, "", 1000));
        return StepFailureInRun(*burner_, ui_.events, ui_.window, step);
    }
};

// Every operation the window offers, as it passes and as it fails: the
// verdict last before the controls, progress within its range, and a failed
// run's reason once.
TEST_F(ArmRunTest, EachOperationsEventsEndInOneVerdictWithTheReasonOnce) {
    struct Case {
        const char* name;
        uint8_t code;
        std::function<void()> fault;  // none: the operation cannot fail on the chip
        std::string reason;
    };
    const auto noChip = [&] { programmer_->chip().present = false; };
    const Case cases[] = {
        {"erase", kOpErase, noChip, kNoChip},
        {"blank check", kOpBlank, noChip, kNoChip},
        {"program", kOpProgram, noChip, kNoChip},
        {"verify", kOpVerify, {}, {}},
        {"read", kOpRead, noChip, kNoChip},
        {"read option bytes", kOpReadOption, noChip, kNoChip},
        {"automatic", kOpAutomatic, noChip, kNoChip},
        {"download", kDownloadButton,
         [&] { programmer_->scriptFault({FaultKind::WriteFails, 1, request(proto::Service::WriteFlash)}); },
         "Failed to earse write FLASH!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        bool passed = false;
        ExpectRunEvents(runEvents(c.code, passed), true);
        EXPECT_TRUE(passed) << ui_.log.history;
        if (!c.fault) continue;
        fresh();
        c.fault();
        ExpectRunEvents(runEvents(c.code, passed), false, c.reason);
        EXPECT_FALSE(passed);
    }
}

// How the library call ended is the step's cause, with the address the step
// had reached; only data that came over a working link and disagreed is a
// mismatch.
TEST_F(ArmRunTest, AFailedStepsCauseIsHowItsLibraryCallEnded) {
    const auto program = [&] { return burner_->Program(); };
    const auto read = [&] { return burner_->Read(0, nullptr, 0, 0); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> step;
        std::string stepName;
        StepCause cause;
        std::optional<uint32_t> address;
        std::string text;
    };
    const Case cases[] = {
        {"no reply to a code write",
         [&] { programmer_->scriptFault({FaultKind::NoReply, 1, request(proto::Service::WriteCode, 0x08000400)}); },
         program, "program", StepCause::NoAnswer, 0x08000400, "Failed to write CODE!"},
        {"a code write not sent",
         [&] { programmer_->scriptFault({FaultKind::WriteFails, 1, request(proto::Service::WriteCode, 0x08000800)}); },
         program, "program", StepCause::NotSent, 0x08000800, "Failed to write CODE!"},
        {"a wrong reply to a code read",
         [&] { programmer_->scriptFault({FaultKind::Garbage, 1, request(proto::Service::ReadCode, 0x08000040)}); },
         read, "read", StepCause::Refused, 0x08000040, "Failed to read CODE!"},
        {"the chip refuses a write over programmed bytes",
         [&] { programmer_->chip().memory.write(0x08000400, std::vector<uint8_t>(16, 0x00)); }, program, "program",
         StepCause::Refused, 0x08000400, "Failed to write CODE!"},
        // The step's line names the chip: the programmer's refusal adds nothing to it.
        {"no chip", [&] { programmer_->chip().present = false; }, [&] { return burner_->Erase(); }, "erase option",
         StepCause::Mismatch, std::nullopt, kNoChip},
        {"a byte that is not erased", [&] { programmer_->chip().memory.write(0x08000123, std::vector<uint8_t>{0x7F}); },
         [&] { return burner_->BlankCheck(); }, "blank check", StepCause::Mismatch, 0x08000123,
         "CODE BlankCheck Fail! 0x08000123"},
        {"a read address past 32 bits", [&] { ui_.window.addressText = "0x100000000"; }, read, "read",
         StepCause::NotSent, std::nullopt, "The read address is not valid: 0x100000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.arrange();
        const std::optional<StepResult> failure = stepFailure(c.step);
        ExpectStepFailure(failure, c.cause, c.address, c.text);
        EXPECT_EQ(failure ? failure->step : std::string(), c.stepName);
        // Taken once: the runner logs it once.
        EXPECT_FALSE(burner_->TakeStepFailure());
    }
}

}  // namespace
}  // namespace quenlor

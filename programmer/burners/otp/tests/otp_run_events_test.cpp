// The OTP and MTP operations as the operation runner runs them: what each
// run tells the window, in order, and how a failed step hands its cause and
// address to the runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/tests/otp_test_fixture.h"
#include "programmer/core/log_output.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/run_context.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/core/testing/run_as_window.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using Events = std::vector<std::string>;

// A request of the packet set: command byte, then a little-endian address
// of three bytes.
std::function<bool(const sim::Message&)> request(uint8_t command, std::optional<uint32_t> address = std::nullopt) {
    // Bytes 1 to 3 are always read, even without an address, so every message matched must be at
    // least 4 bytes long; for example, {0x12, 0x20, 0x00, 0x00} matches request(0x12, 32).
    return [=](const sim::Message& m) {
        const uint32_t at = uint32_t{m[1]} | uint32_t{m[2]} << 8 | uint32_t{m[3]} << 16;
        return m[0] == command && (!address || at == *address);
    };
}

// The fault hits the first request it matches.
void scriptFault(sim::SimulatedProgrammer& programmer, sim::FaultKind kind,
                 std::function<bool(const sim::Message&)> match) {
    // The fault takes its kind and matcher from the caller and is handed to the programmer's
    // script.
    sim::Fault fault;
    fault.kind = kind;
    fault.match = std::move(match);
    programmer.scriptFault(std::move(fault));
}

class OtpRunEventsTest : public testing_otp::OtpTestBase {
protected:
    void TearDown() override {
        // The burner goes before the backend it talks through.
        burner_.reset();
        backend_.reset();
        OtpTestBase::TearDown();
    }

    // The shipped chip of the family on a fresh simulated programmer, in
    // service mode (the window offers the read-back there), with a short
    // program.
    void make(bool mtp, bool tq) {
        burner_.reset();
        backend_.reset();
        // A new handler and programmer per case keep scripted faults and burn behaviours from
        // leaking into the next case.
        handler_ = std::make_shared<sim::OtpPacketHandler>();
        // tq picks both the Tq programmer kind and device index 1; otherwise it is Link with index
        // 0.
        programmer_ = std::make_shared<sim::SimulatedProgrammer>(tq ? sim::ProgrammerKind::Tq : sim::ProgrammerKind::Link,
                                                                 "P1", &clock_);
        programmer_->addHandler(handler_);
        backend_ = std::make_unique<corvix::ScopedBackend>(corvix::makeSimulatedBackend(programmer_));
        // The MTP burner is held through the COtpBurner pointer, so both families run through the
        // same calls.
        if (mtp) burner_ = std::make_unique<CMtpBurner>(*profile_);
        else burner_ = std::make_unique<COtpBurner>(*profile_);
        burner_->m_language = 1033;
        // The burner's own window stands by: a run shows everything through its events.
        burner_->Attach(&bystander_, mtp ? "VX18M1620" : "VX16P508", DeviceSelection::fromIndex(tq ? 1 : 0));
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true)) << log_.history;
        constexpr uint16_t kWords = 48;
        burner_->Head().head.codeSize.set(kWords);
        // The largest value, 0x0100 + 47 * 5 = 0x01EB, already fits in 14 bits; the 0x3FFF mask
        // keeps every word a valid 14-bit word.
        for (uint16_t i = 0; i < kWords; ++i) burner_->CodeImage()[i] = static_cast<uint16_t>((0x0100 + i * 5) & 0x3FFF);
        burner_->SetModeValue(kModeService);
        // Only the OTP chip is given power-on bytes; the MTP socket gets none.
        handler_->setSocketChip(mtp ? std::nullopt : std::optional(burner_->PowerOnBytes()), 1);
        sim::OtpBurnBehaviour burn;
        // Every case starts from this behaviour; AFailedStepTellsItsCauseAndAddress's burn helper
        // edits a copy built the same way.
        burn.emptyPolls = 1;
        handler_->setBurnBehaviour(burn);
        // The setup's own events, log and bystander verdicts are wiped so that each case sees only
        // its run.
        events_.clear();
        log_.history.clear();
        bystander_.resultStates.clear();
    }

    FakeMainWindowServices window_;
    FakeMainWindowServices bystander_;
    ScopedFakeSettingsDialogs dialogs_;
    RecordingOperationEvents events_{&window_};
    // The buffer passed to runAsTheWindow and Read, kReadBufferSize bytes long.
    std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(kReadBufferSize);
    std::shared_ptr<sim::OtpPacketHandler> handler_;
    std::shared_ptr<sim::SimulatedProgrammer> programmer_;
    std::unique_ptr<corvix::ScopedBackend> backend_;
    std::unique_ptr<COtpBurner> burner_;
};

// Every operation of both families through the runner, clean and with one
// request spoiled: the burner's light, progress, views and lines reach the
// window through the run alone; a failed run says why exactly once; the
// verdicts come in the order the window has always shown them, the last one
// the run's result; every progress position lies in the range last set.
TEST_F(OtpRunEventsTest, EachOperationTellsItsRunInOrder) {
    struct Case {
        const char* what;
        bool mtp;
        bool tq;
        uint8_t code;
        std::optional<sim::FaultKind> fault;
        std::function<bool(const sim::Message&)> match;
        bool ok;
        const char* reason;    // the failure line, once; empty for a clean run
        // The expected "verdict:" events in order; the last one is the run's result.
        Events verdicts;
    };
    // An automatic run shows two WAITs and then its result twice.
    const Events autoPass{"verdict:WAIT", "verdict:WAIT", "verdict:PASS", "verdict:PASS"};
    const Events autoFail{"verdict:WAIT", "verdict:WAIT", "verdict:FAIL", "verdict:FAIL"};
    // A download shows its result once after the two WAITs.
    const Events downloadPass{"verdict:WAIT", "verdict:WAIT", "verdict:PASS"};
    const Events downloadFail{"verdict:WAIT", "verdict:WAIT", "verdict:FAIL"};
    const Events plainPass{"verdict:WAIT", "verdict:PASS"};
    // Shorthand for the most common fault in the table.
    const auto noReply = sim::FaultKind::NoReply;
    const Case cases[] = {
        {"OTP erase", false, false, kOpErase, {}, {}, true, "", plainPass},
        {"OTP blank check", false, false, kOpBlank, {}, {}, true, "", plainPass},
        {"OTP program", false, false, kOpProgram, {}, {}, true, "", plainPass},
        {"OTP verify", false, false, kOpVerify, {}, {}, true, "", plainPass},
        {"OTP automatic", false, false, kOpAutomatic, {}, {}, true, "", autoPass},
        {"OTP automatic, code write unanswered", false, false, kOpAutomatic, noReply, request(0x12, 32), false,
         "Failed to write, address = 0x0020, size = 0x0020!", autoFail},
        {"OTP automatic, job read-back unanswered", false, false, kOpAutomatic, noReply, request(0x13, 0x5000), false,
         "Failed to read, address = 0x5000, size = 0x0020!", autoFail},
        {"OTP download on TQ", false, true, kDownloadButton, {}, {}, true, "", downloadPass},
        {"OTP download on TQ, write refused", false, true, kDownloadButton, sim::FaultKind::WriteFails,
         request(0x12, 0x4FDE), false, "Failed to write, address = 0x4FDE, size = 0x0020!", downloadFail},
        {"OTP read", false, false, kOpRead, {}, {}, true, "", {"verdict:WAIT", "verdict:WAIT", "verdict:PASS"}},
        {"OTP read, code read unanswered", false, false, kOpRead, noReply, request(0x16, 16), false,
         "ReadCode failed", {"verdict:WAIT", "verdict:WAIT", "verdict:FAIL", "verdict:FAIL"}},
        {"OTP read, power-on unanswered", false, false, kOpRead, noReply, request(0x20), false, "Failed to PowerOn!",
         {"verdict:WAIT", "verdict:WAIT", "verdict:FAIL", "verdict:FAIL"}},
        {"OTP quality", false, false, kOpQuality, {}, {}, true, "",
         {"verdict:WAIT", "verdict:WAIT", "verdict:PASS", "verdict:PASS"}},
        {"OTP quality unanswered", false, false, kOpQuality, noReply, request(0x18), false,
         "SendCmd(CMD_GET_OPER_NUM) fail!", {"verdict:WAIT", "verdict:WAIT", "verdict:FAIL"}},
        {"MTP automatic", true, false, kOpAutomatic, {}, {}, true, "", autoPass},
        {"MTP automatic, option write unanswered", true, false, kOpAutomatic, noReply, request(0x12, 0x40), false,
         "Failed to write, address = 0x0040, size = 0x0020!", autoFail},
        {"MTP download on TQ", true, true, kDownloadButton, {}, {}, true, "", downloadPass},
        {"MTP download on TQ, soft reset refused", true, true, kDownloadButton, sim::FaultKind::WriteFails,
         request(COtpUsbPack::kCmdSoftReset), false, "SendCmd(CMD_SoftReset) fail!", downloadFail},
        {"MTP read", true, false, kOpRead, {}, {}, true, "",
         {"verdict:WAIT", "verdict:WAIT", "verdict:CHIP", "verdict:PASS"}},
        {"MTP read, code read unanswered", true, false, kOpRead, noReply, request(0x16, 16), false,
         "Failed to read CODE!", {"verdict:WAIT", "verdict:WAIT", "verdict:CHIP", "verdict:FAIL", "verdict:FAIL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.mtp, c.tq);
        // Clean cases script no fault; a scripted fault hits only the first request its matcher
        // accepts.
        if (c.fault) scriptFault(*programmer_, *c.fault, c.match);
        EXPECT_EQ(runAsTheWindow(*burner_, events_, c.code, readBuffer_), c.ok) << log_.history;
        const Events events = events_.events();
        ASSERT_FALSE(events.empty());
        // Every run, failed or not, ends by handing the controls back.
        EXPECT_EQ(events.back(), "controls");

        Events verdicts;
        std::copy_if(events.begin(), events.end(), std::back_inserter(verdicts),
                     [](const std::string& e) { return e.starts_with("verdict:"); });
        EXPECT_EQ(verdicts, c.verdicts);

        // What an operation (not the download, whose light the burner sets)
        // tells comes before its verdict.
        const auto lastVerdict = std::find_if(events.rbegin(), events.rend(),
                                              [](const std::string& e) { return e.starts_with("verdict:"); });
        // For every operation except the download, the last verdict comes immediately before the
        // final "controls" event, so nothing the operation tells follows it.
        if (c.code != kDownloadButton) {
            EXPECT_EQ(lastVerdict, events.rbegin() + 1);
        }

        // Counts the log and entry events that contain the line.
        const auto told = [&](const std::string& line) {
            return std::count_if(events.begin(), events.end(), [&](const std::string& e) {
                return (e.starts_with("log:") || e.starts_with("entry:")) && e.find(line) != std::string::npos;
            });
        };
        // Clean cases have an empty reason, and nothing is checked for them.
        if (*c.reason) {
            EXPECT_EQ(told(c.reason), 1) << log_.history;
        }

        // Each progress event is checked against the most recent range event; a progress event
        // before any range fails the case.
        std::optional<int> range;
        for (const std::string& e : events) {
            // substr(6) skips "range:" and substr(9) skips "progress:".
            if (e.starts_with("range:")) range = std::stoi(e.substr(6));
            if (!e.starts_with("progress:")) continue;
            ASSERT_TRUE(range) << e << " before any range";
            const int position = std::stoi(e.substr(9));
            EXPECT_TRUE(position >= 0 && position <= *range) << e << " outside 0.." << *range;
        }
        // The runner took the failure; nothing reached the window behind the run's back.
        EXPECT_FALSE(burner_->TakeStepFailure());
        EXPECT_TRUE(bystander_.resultStates.empty());
        EXPECT_EQ(bystander_.progressPos, 0);
        // The bystander window's progress stays at 0 of 100, untouched by any run.
        EXPECT_EQ(bystander_.progressRange, 100);
        EXPECT_TRUE(bystander_.memoryText.empty());
        EXPECT_TRUE(bystander_.checksums.empty());
        EXPECT_TRUE(bystander_.optionViews.empty());
        EXPECT_EQ(bystander_.titleResets, 0);
    }
}

// A step that fails at the programmer records its cause as the session saw
// it, and where it stopped; the runner takes it after the library call.
TEST_F(OtpRunEventsTest, AFailedStepTellsItsCauseAndAddress) {
    struct Case {
        const char* what;
        bool mtp;
        uint8_t code;
        std::function<void(sim::SimulatedProgrammer&, sim::OtpPacketHandler&)> spoil;
        const char* step;
        StepCause cause;
        std::optional<uint32_t> address;
    };
    using K = sim::FaultKind;
    // Builds a spoil that scripts one programmer fault and leaves the handler alone.
    const auto fault = [](K kind, std::function<bool(const sim::Message&)> match) {
        return [=](sim::SimulatedProgrammer& p, sim::OtpPacketHandler&) { scriptFault(p, kind, match); };
    };
    // Builds a spoil that sets the handler's burn behaviour from the same base as make (one empty
    // poll), then applies `edit`.
    const auto burn = [](auto edit) {
        return [=](sim::SimulatedProgrammer&, sim::OtpPacketHandler& h) {
            sim::OtpBurnBehaviour b;
            b.emptyPolls = 1;
            edit(b);
            h.setBurnBehaviour(b);
        };
    };
    const Case cases[] = {
        {"job write unanswered", false, kOpAutomatic, fault(K::NoReply, request(0x12, 32)), "download",
         StepCause::NoAnswer, 32},
        {"job write not sent", false, kOpAutomatic, fault(K::WriteFails, request(0x12, 32)), "download",
         StepCause::NotSent, 32},
        {"job write refused", false, kOpAutomatic, fault(K::WrongAck, request(0x12, 32)), "download",
         StepCause::Refused, 32},
        {"job read unanswered", false, kOpAutomatic, fault(K::NoReply, request(0x13, 64)), "download",
         StepCause::NoAnswer, 64},
        {"job read back wrong", false, kOpAutomatic, burn([](auto& b) { b.corruptReadAddress = 70; }), "download",
         StepCause::Mismatch, 70},
        {"flag block refused", false, kOpAutomatic, fault(K::WrongAck, request(0x14)), "download", StepCause::Refused,
         96},
        {"program command unanswered", false, kOpAutomatic, burn([](auto& b) { b.acknowledge = false; }), "program",
         StepCause::NoAnswer, std::nullopt},
        {"program command refused", false, kOpAutomatic, fault(K::WrongAck, request(COtpUsbPack::kCmdProgram)),
         "program", StepCause::Refused, std::nullopt},
        {"no verdict", false, kOpAutomatic, burn([](auto& b) { b.emptyPolls = -1; }), "program", StepCause::NoAnswer,
         std::nullopt},
        {"chip failed its burn", false, kOpAutomatic, burn([](auto& b) { b.verdictCode = 3; }), "program",
         StepCause::Mismatch, std::nullopt},
        {"code read unanswered", false, kOpRead, fault(K::NoReply, request(0x16, 16)), "read", StepCause::NoAnswer,
         16},
        {"code read not sent", false, kOpRead, fault(K::WriteFails, request(0x16, 32)), "read", StepCause::NotSent, 32},
        {"option read unanswered", false, kOpRead, fault(K::NoReply, request(0x16, 0x2000)), "read",
         StepCause::NoAnswer, 0x2000},
        // The power-on's line names the chip: a refusal adds nothing, no answer still tells.
        {"power-on refused", false, kOpRead, fault(K::WrongAck, request(0x20)), "read", StepCause::Mismatch,
         std::nullopt},
        {"power-on unanswered", false, kOpRead, fault(K::NoReply, request(0x20)), "read", StepCause::NoAnswer,
         std::nullopt},
        {"quality not sent", false, kOpQuality, fault(K::WriteFails, request(0x18)), "quality", StepCause::NotSent,
         std::nullopt},
        {"quality unanswered", false, kOpQuality, fault(K::NoReply, request(0x18)), "quality", StepCause::NoAnswer,
         std::nullopt},
        {"MTP code read unanswered", true, kOpRead, fault(K::NoReply, request(0x16, 32)), "read", StepCause::NoAnswer,
         32},
        {"MTP power-off refused", true, kOpRead, fault(K::WrongAck, request(0x21)), "read", StepCause::Refused,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.mtp, false);
        // The burner is opened and connected directly here, not through runAsTheWindow.
        ASSERT_TRUE(burner_->Open() && burner_->Choice(burner_->ChoiceFamily()) && burner_->Connect());
        // The spoil comes after connecting, so only the operation's own requests can be hit.
        c.spoil(*programmer_, *handler_);
        const RunContext run(c.code, events_, 1033);
        // The run is attached only for the single call below and detached afterwards, so it stays
        // valid only for that call.
        burner_->SetRun(&run);
        if (c.code == kOpAutomatic) {
            EXPECT_FALSE(burner_->AutoProgram());
        } else if (c.code == kOpRead) {
            EXPECT_FALSE(burner_->Read(0, readBuffer_.data(), readBuffer_.size(), 0));
        } else {
            // The quality operation's return value is not checked; only its recorded failure is.
            burner_->ReadOperationCount();
        }
        burner_->SetRun(nullptr);
        // A failure the job showed FAIL for went to the run already, once.
        std::optional<StepResult> failure = burner_->TakeStepFailure();
        const std::vector<StepResult> told = events_.failures();
        // The failure is either still held by the burner or already told to the run, never both
        // and never twice.
        EXPECT_LE(told.size() + (failure ? 1 : 0), 1u);
        // A failure that was already told to the run stands in for the one that can no longer be
        // taken.
        if (!failure && !told.empty()) failure = told.back();
        ASSERT_TRUE(failure) << log_.history;
        EXPECT_EQ(failure->step, c.step);
        EXPECT_EQ(failure->cause, c.cause) << failure->text;
        EXPECT_EQ(failure->address, c.address) << failure->text;
        EXPECT_FALSE(failure->text.empty());
        // Taken once; the burner did not log it on its own as well.
        EXPECT_FALSE(burner_->TakeStepFailure());
        const size_t logged = log_.history.find(failure->text);
        // The failure text appears in the log exactly when it was told to the run.
        EXPECT_EQ(logged == std::string::npos, told.empty()) << log_.history;
        if (logged != std::string::npos) {
            // When the text is logged, it appears only once.
            EXPECT_EQ(log_.history.find(failure->text, logged + 1), std::string::npos) << log_.history;
        }
        // Closing each case's burner before make replaces it for the next case.
        burner_->Close();
    }
}

}  // namespace
}  // namespace quenlor

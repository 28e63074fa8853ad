/*
 * Drives OperationRunner through whole operations against a scripted burner and checks the exact
 * order of what happens. StepBurner turns each burner call into a named step appended to a shared
 * Trace, and can make a step fail, throw, write a log line or leave a recorded failure.
 * TraceEvents appends the runner's log lines, verdicts, progress, prompts and the return of the
 * controls to the same Trace, so one vector shows how burner steps and events interleave. The
 * fixture builds a fresh burner per case with makeBurner, then a runner whose OperationContext
 * carries the read buffer, serial settings, language and time budget. A ManualClock installed for
 * the fixture's lifetime lets the runner's waits be measured without sleeping.
 */
#include "programmer/core/operation_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/message_box_styles.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/shared_texts.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {
namespace {

using Trace = std::vector<std::string>;

// Every step the runner takes with the burner, in one trace with its events.
class StepBurner : public FakeBurner {
public:
    // The trace is held by reference, so the fixture's trace must outlive the burner.
    StepBurner(ProfileStore& profile, BurnerType family, Trace& trace) : FakeBurner(profile, family), trace_(trace) {}

    // Steps that answer false, and the one that throws.
    std::set<std::string> failing;
    // A step whose name starts with this text throws instead of running; the check is skipped
    // while the text is empty.
    std::string throwing;
    // Looks at the programmer again before chip steps (as the Flash family does).
    bool rechecks = false;
    // The firmware check refuses the programmer from this look on (0: never).
    int refusedFromLook = 0;
    // Counts firmware looks, but only while refusedFromLook is set and the CheckFirmware step
    // passed.
    int looks = 0;
    // Handed out once by TakeOperationNotice, which empties it.
    std::string notice;

    // The firmware check opens the programmer first; the rest of it passes
    // for the chosen device.
    bool Open() override { return step("CheckFirmware") && !(refusedFromLook && ++looks >= refusedFromLook); }
    // Answering with the chosen device's name lets the rest of the firmware check pass for that
    // device.
    std::string GetVersion() override { return m_device.name; }
    bool Choice(uint8_t) override { return true; }
    bool Connect() override { return step("Connect"); }
    void Close() override { step("Close"); }
    bool ConfigureVdd() override { return step("ConfigureVdd"); }
    // A read or UID operation never rechecks, even with rechecks set.
    bool RechecksProgrammer(uint8_t opCode) const override {
        return rechecks && opCode != kOpRead && opCode != kOpUid;
    }
    bool CheckProgrammerData() override { return step("CheckProgrammerData"); }
    void EndOperation(bool ok, bool automatic) override {
        step(std::string("EndOperation:") + (ok ? "ok" : "failed") + (automatic ? ":auto" : ""));
    }
    // On success the fixed UID text is returned for the runner to log; on failure the text is
    // empty.
    std::string GetUid() override { return step("GetUid") ? "U_ID: 01 02" : std::string(); }
    bool Erase() override { return step("Erase"); }
    bool BlankCheck() override { return step("BlankCheck"); }
    // Captures the link session's deadline before the step, so the budget test can see what
    // bounded the link while Program ran.
    bool Program() override {
        programDeadline = m_pLink->Session().OperationDeadline();
        return step("Program");
    }
    // The link's deadline while Program ran.
    std::optional<std::chrono::steady_clock::time_point> programDeadline;
    bool Verify() override { return step("Verify"); }
    bool AutoProgram() override { return step("AutoProgram"); }
    // The trace records the requested length, which comes from the context's 64-byte read buffer.
    bool Read(uint32_t, uint8_t*, size_t length, int) override {
        return step("Read:" + std::to_string(length));
    }
    bool ReadOption(uint32_t address, uint8_t*, size_t, int) override {
        return step("ReadOption:" + std::to_string(address));
    }
    bool RunTest() override { return step("RunTest"); }
    // This step returns nothing, so a refusal is left as a recorded failure for TakeStepFailure to
    // hand to the runner.
    void ReadOperationCount() override {
        if (!step("ReadOperationCount")) failure = StepResult{"quality", std::nullopt, StepCause::NoAnswer, "no count", {}, {}};
    }
    bool DownloadToProgrammer() override { return step("Download"); }
    bool UpdateFirmware(const std::string& folder) override { return step("UpdateFirmware:" + folder); }
    bool Disconnect() override { return step("Disconnect"); }
    void SelectSerialPort(const std::string& name) override { step("SelectSerialPort:" + name); }
    std::string TakeOperationNotice() override { return std::exchange(notice, {}); }
    // The failure the family records instead of logging it.
    std::optional<StepResult> failure;
    // Each recorded failure is handed over once; the next call finds none.
    std::optional<StepResult> TakeStepFailure() override { return std::exchange(failure, std::nullopt); }

    // A line the burner writes through the log writer during the step of
    // that name.
    std::map<std::string, std::string> writes;

    // Throwing comes before recording, so a thrown step never appears in the trace under its own
    // name. A configured line goes through the log writer singleton, which reaches the run's
    // events during a run. Failure is matched on the name up to the first colon: "Read" fails
    // "Read:64" and "UpdateFirmware" fails "UpdateFirmware:/fw".
    bool step(const std::string& name) {
        if (!throwing.empty() && name.starts_with(throwing)) throw std::runtime_error(name + " went wrong");
        trace_.push_back(name);
        if (const auto w = writes.find(name); w != writes.end()) CLogOutput::Instance().PrintText(1, w->second);
        return !failing.count(name.substr(0, name.find(':')));
    }

private:
    Trace& trace_;
};

// Records what the runner reports, prefixing runner lines with "log:" and burner entries with
// "entry:" so the two sources stay apart in the trace.
class TraceEvents : public OperationEvents {
public:
    explicit TraceEvents(Trace& trace) : trace_(trace) {}
    void LogLine(const std::string& text) override { trace_.push_back("log:" + text); }
    // What the burner writes; the firmware check's clearing of the pane is
    // not a step.
    void Log(const LogEntry& entry) override {
        if (entry.kind != LogEntry::Kind::Clear) trace_.push_back("entry:" + entry.text);
    }
    void ProgressRange(int steps) override { trace_.push_back("range:" + std::to_string(steps)); }
    void Progress(int position) override { trace_.push_back("progress:" + std::to_string(position)); }
    // Any state other than pass or fail is recorded as WAIT.
    void Verdict(ResultState state) override {
        trace_.push_back(state == kResultPass ? "PASS" : state == kResultFail ? "FAIL" : "WAIT");
    }
    // Records the prompt and answers IDOK, so a run never waits on a user.
    int AskUser(const std::string& text, const std::string&, unsigned) override {
        trace_.push_back("ask:" + text);
        return IDOK;
    }
    void ControlsBack() override { trace_.push_back("controls"); }

private:
    Trace& trace_;
};

// Installs the manual clock for the fixture's lifetime and removes it again in the destructor.
class OperationRunnerTest : public ::testing::Test {
protected:
    OperationRunnerTest() { setProcessClockForTesting(&clock); }
    ~OperationRunnerTest() override { setProcessClockForTesting(nullptr); }

    // Replaces any earlier burner, so each case starts with fresh failing, throwing and capability
    // settings while sharing the fixture's trace.
    StepBurner& makeBurner(BurnerType family, const std::string& device = "LINK") {
        burner = std::make_unique<StepBurner>(profile, family, trace);
        burner->m_device.name = device;
        return *burner;
    }

    // firmwareRefused is applied here, when the runner is built, by failing the CheckFirmware
    // step, so it can be set after makeBurner. The language defaults to 1033 and the serial port
    // name is always COM3.
    OperationRunner runner(int langId = 1033) {
        OperationContext context;
        if (firmwareRefused) burner->failing.insert("CheckFirmware");
        context.readBuffer = buffer.data();
        context.readBufferSize = buffer.size();
        context.serialLink = serialLink;
        context.serialPortName = [] { return std::string("COM3"); };
        context.langId = langId;
        context.budget = budget;
        return OperationRunner(*burner, events, std::move(context));
    }

    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    ManualClock clock;
    Trace trace;
    TraceEvents events{trace};
    std::unique_ptr<StepBurner> burner;
    // Its 64 bytes fix the length that every Read step records.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64);
    bool firmwareRefused = false;
    // Unset means the run puts no deadline on the link.
    std::optional<std::chrono::milliseconds> budget;
    bool serialLink = false;
};

// In each case the run opens with the firmware check, a WAIT verdict, Connect and ConfigureVdd,
// then runs the operation's own steps. It ends the operation, logs the end line, and gives PASS,
// Close and the controls. The automatic operation has no start line and ends with the automatic
// flag, the UID operation logs the UID it read, the Read start line has no trailing space, and
// code 5 has no steps of its own.
TEST_F(OperationRunnerTest, EachOperationCodeRunsTheWorkersStepsInOrder) {
    struct Case {
        uint8_t op;
        std::vector<std::string> body;  // between ConfigureVdd and EndOperation
    };
    const std::vector<Case> cases = {
        {kOpErase, {"log:Start Erase ", "Erase"}},
        {kOpBlank, {"log:Start Blank ", "BlankCheck"}},
        {kOpProgram, {"log:Start Program ", "Program"}},
        {kOpVerify, {"log:Start Verify ", "Verify"}},
        {kOpRead, {"log:Start Read", "Read:64"}},
        {kOpReadOption, {"log:Start Read OPTION ", "ReadOption:" + std::to_string(kArmOptionAddress)}},
        {kOpAutomatic, {"AutoProgram"}},
        {kOpUid, {"GetUid", "log:U_ID: 01 02"}},
        {kOpQuality, {"ReadOperationCount"}},
        {kOpTest, {"RunTest"}},
        {5, {}},
    };
    const std::map<uint8_t, std::string> endLines = {
        {kOpErase, "Erase End"}, {kOpBlank, "Blank End"},   {kOpProgram, "Program End"},
        {kOpVerify, "Verify End"}, {kOpRead, "Read End"},   {kOpAutomatic, "Automatic operation End"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        makeBurner(kBurnerArm);
        EXPECT_TRUE(runner().RunOperation(c.op));
        Trace expected = {"CheckFirmware", "WAIT", "Connect", "ConfigureVdd"};
        expected.insert(expected.end(), c.body.begin(), c.body.end());
        expected.push_back(std::string("EndOperation:ok") + (c.op == kOpAutomatic ? ":auto" : ""));
        // Read option has no end line; codes without a name end on the word alone.
        if (c.op != kOpReadOption) {
            const auto end = endLines.find(c.op);
            expected.push_back("log:" + (end == endLines.end() ? std::string("End") : end->second));
        }
        expected.insert(expected.end(), {"PASS", "Close", "controls"});
        EXPECT_EQ(trace, expected);
        trace.clear();
    }
}

// The statistics the family could not read end the quality command with
// its text and FAIL.
TEST_F(OperationRunnerTest, AQualityCommandWithoutStatisticsFails) {
    // The family's recorded failure supplies the text "no count", and its NoAnswer cause adds the
    // programmer line. With no named end line the operation ends on "Failed".
    makeBurner(kBurnerOtp);
    burner->failing = {"ReadOperationCount"};
    EXPECT_FALSE(runner().RunOperation(kOpQuality));
    const Trace expected = {"CheckFirmware", "WAIT", "Connect", "ConfigureVdd", "ReadOperationCount", "log:no count",
                            "log:The programmer did not answer", "EndOperation:failed", "log:Failed", "FAIL", "Close",
                            "controls"};
    EXPECT_EQ(trace, expected);
}

// With rechecks set, the firmware check and Connect run again after ConfigureVdd and before the
// chip step, and the manual clock advances by exactly kProgrammerSettleTime. A device named TQ
// also gets CheckProgrammerData after ConfigureVdd.
TEST_F(OperationRunnerTest, AFamilyThatRechecksLooksAtTheProgrammerAgainAfterThePause) {
    for (const std::string device : {"LINK", "TQ"}) {
        SCOPED_TRACE(device);
        makeBurner(kBurnerFlash, device).rechecks = true;
        const auto before = clock.monotonic();
        EXPECT_TRUE(runner().RunOperation(kOpAutomatic));
        Trace expected = {"CheckFirmware", "WAIT", "Connect", "ConfigureVdd"};
        if (device == "TQ") expected.push_back("CheckProgrammerData");
        expected.insert(expected.end(), {"CheckFirmware", "Connect", "AutoProgram", "EndOperation:ok:auto",
                                         "log:Automatic operation End", "PASS", "Close", "controls"});
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(clock.monotonic() - before, kProgrammerSettleTime);
        trace.clear();
    }
    // A read goes straight on.
    makeBurner(kBurnerFlash, "TQ").rechecks = true;
    EXPECT_TRUE(runner().RunOperation(kOpRead));
    // RechecksProgrammer is false for a read, so the firmware check runs only once.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "CheckFirmware"), 1);
}

// A programmer the second look does not accept (it answers another version,
// or the family choice goes unanswered) was never told the family: the run
// ends there, the check's line its reason.
TEST_F(OperationRunnerTest, AProgrammerTheSecondLookRefusesEndsTheRun) {
    // refusedFromLook 2 lets the first look pass and refuses the second. The run goes to FAIL with
    // no EndOperation and no line logged by the runner.
    StepBurner& b = makeBurner(kBurnerFlash, "LINK");
    b.rechecks = true;
    b.refusedFromLook = 2;
    EXPECT_FALSE(runner().RunOperation(kOpErase));
    const Trace expected = {"CheckFirmware", "WAIT", "Connect", "ConfigureVdd", "CheckFirmware", "FAIL", "Close",
                            "controls"};
    EXPECT_EQ(trace, expected);
}

// Each case fails one step on a TQ Flash device with rechecks set. A refused firmware check or
// programmer-data check goes straight to FAIL with no EndOperation. A refused supply still runs
// the recheck and the start line, then logs its reason and ends the operation failed without the
// chip step. A failed chip step ends on the operation's Failed line.
TEST_F(OperationRunnerTest, AFailingStepEndsInFailWithTheLinkClosedAndTheControlsBack) {
    struct Case {
        std::string failing;
        uint8_t op;
        Trace tail;  // from the failing step on
    };
    // noMcu is whatever ResultText(2) gives; a failed Connect is logged with it.
    const std::string noMcu(ResultText(2));
    const std::vector<Case> cases = {
        // The light never keeps an earlier PASS for an operation that did not run.
        {"CheckFirmware", kOpErase, {"CheckFirmware", "FAIL", "Close", "controls"}},
        {"Connect", kOpErase, {"Connect", "log:" + noMcu, "FAIL", "Close", "controls"}},
        // The supply that could not be set is the reason, once, before the end line.
        {"ConfigureVdd", kOpErase,
         {"ConfigureVdd", "CheckProgrammerData", "CheckFirmware", "Connect", "log:Start Erase ",
          "log:Failed to set the supply voltage", "EndOperation:failed", "log:Erase Failed", "FAIL", "Close",
          "controls"}},
        {"ConfigureVdd", kOpAutomatic,
         {"ConfigureVdd", "CheckProgrammerData", "CheckFirmware", "Connect", "log:Failed to set the supply voltage",
          "EndOperation:failed:auto", "log:Automatic operation Failed", "FAIL", "Close", "controls"}},
        {"CheckProgrammerData", kOpProgram, {"CheckProgrammerData", "FAIL", "Close", "controls"}},
        {"Program", kOpProgram,
         {"Program", "EndOperation:failed", "log:Program Failed", "FAIL", "Close", "controls"}},
        {"GetUid", kOpUid,
         {"GetUid", "log:" + programmerTexts().text(IDS_PROGRAMMER_UID_NO_REPLY, 1033), "EndOperation:failed",
          "log:Failed", "FAIL", "Close", "controls"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        StepBurner& b = makeBurner(kBurnerFlash, "TQ");
        b.rechecks = true;
        firmwareRefused = c.failing == "CheckFirmware";
        b.failing = {c.failing};
        EXPECT_FALSE(runner().RunOperation(c.op));
        // The tail is matched from the first occurrence of its first step, so the steps before it,
        // which differ by case, are not compared.
        const auto from = std::find(trace.begin(), trace.end(), c.tail.front());
        ASSERT_NE(from, trace.end()) << ::testing::PrintToString(trace);
        EXPECT_EQ(Trace(from, trace.end()), c.tail);
        trace.clear();
    }
    firmwareRefused = false;
}

// What a burner writes through the log writer during a run reaches the run's
// events in its place among them, before the verdict; after the run it goes
// to the window's sink again.
TEST_F(OperationRunnerTest, TheBurnersLinesGoThroughTheRunsEventsBeforeTheVerdict) {
    // During the run the burner's writes reach TraceEvents as entries in step order. The CLEAR
    // written during Program is a clear entry that TraceEvents leaves out, and the pane's history
    // stays empty. Close's line still goes to the run, so the route lasts until the controls
    // return.
    TextLogPane pane;
    CLogOutput::Instance().SetSink(&pane.sink);
    StepBurner& b = makeBurner(kBurnerArm);
    b.writes = {{"Connect", "probe found"}, {"Program", "CLEAR"}, {"Close", "closed"}};
    EXPECT_TRUE(runner().RunOperation(kOpProgram));
    EXPECT_EQ(trace, (Trace{"CheckFirmware", "WAIT", "Connect", "entry:probe found", "ConfigureVdd",
                            "log:Start Program ", "Program", "EndOperation:ok", "log:Program End", "PASS", "Close",
                            "entry:closed", "controls"}));
    EXPECT_TRUE(pane.history.empty()) << pane.history;
    CLogOutput::Instance().PrintText(1, "after");
    EXPECT_TRUE(pane.content.ends_with("after"));
    // Detaching the sink keeps the singleton writer from holding a pointer to this pane after the
    // test.
    CLogOutput::Instance().SetSink(nullptr);
}

// The step's own line, then the link's part in it when the link is the
// cause, in the run's language: what the link saw, and over a serial port
// the port by its path, never a programmer.
TEST_F(OperationRunnerTest, AStepsFailureIsLoggedOnceByTheRunnerBeforeTheEndLine) {
    // Each case records a Program failure with a cause, a serial path and a language, then checks
    // the lines between the step's own text and EndOperation. A link cause adds one line, naming
    // the serial path when one is given; Mismatch and Exception add none.
    StepBurner& b = makeBurner(kBurnerArm);
    b.failing = {"Program"};
    struct Case {
        StepCause cause;
        std::string via;
        int langId;
        std::vector<std::string> lines;  // after the step's own
    };
    const std::string tty = "/dev/ttyUSB0";
    const Case cases[] = {
        {StepCause::NoAnswer, {}, 1033, {"log:The programmer did not answer"}},
        {StepCause::NoAnswer, {}, 2052, {"log:烧录器没有回应"}},
        {StepCause::DeviceGone, {}, 1033, {"log:The programmer was disconnected"}},
        {StepCause::DeviceGone, {}, 2052, {"log:烧录器已断开连接"}},
        {StepCause::NotSent, {}, 1033, {"log:The request could not be sent to the programmer"}},
        {StepCause::NotSent, {}, 2052, {"log:无法向烧录器发送请求"}},
        {StepCause::Refused, {}, 1033, {"log:The programmer reported that the request failed"}},
        {StepCause::Refused, {}, 2052, {"log:烧录器报告请求失败"}},
        {StepCause::WrongReply, {}, 1033, {"log:The reply that came through the programmer was wrong"}},
        {StepCause::WrongReply, {}, 2052, {"log:经由烧录器收到的回应有误"}},
        {StepCause::NoAnswerThrough, {}, 1033, {"log:No answer came through the programmer"}},
        {StepCause::NoAnswerThrough, {}, 2052, {"log:没有经由烧录器收到回应"}},
        {StepCause::DeviceGone, tty, 1033, {"log:The serial port /dev/ttyUSB0 was disconnected"}},
        {StepCause::DeviceGone, tty, 2052, {"log:串口 /dev/ttyUSB0 已断开连接"}},
        {StepCause::NoAnswer, tty, 1033, {"log:No answer came through the serial port /dev/ttyUSB0"}},
        {StepCause::NoAnswer, tty, 2052, {"log:没有经由串口 /dev/ttyUSB0 收到回应"}},
        {StepCause::NotSent, tty, 1033, {"log:The request could not be sent through the serial port /dev/ttyUSB0"}},
        {StepCause::NotSent, tty, 2052, {"log:无法经由串口 /dev/ttyUSB0 发送请求"}},
        {StepCause::WrongReply, tty, 1033, {"log:The reply that came through the serial port /dev/ttyUSB0 was wrong"}},
        {StepCause::WrongReply, tty, 2052, {"log:经由串口 /dev/ttyUSB0 收到的回应有误"}},
        {StepCause::Mismatch, {}, 1033, {}},
        {StepCause::Mismatch, tty, 2052, {}},
        {StepCause::Exception, {}, 1033, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cause));
        SCOPED_TRACE(c.via);
        trace.clear();
        // The failure is set again on each pass because TakeStepFailure hands it over only once.
        b.failure = StepResult{"Program", 0x0400u, c.cause, "Failed to write CODE!", c.via, {}};
        EXPECT_FALSE(runner(c.langId).RunOperation(kOpProgram));
        const auto at = std::find(trace.begin(), trace.end(), "log:Failed to write CODE!");
        ASSERT_NE(at, trace.end());
        // at points at the step's own line; the lines after it must equal c.lines, and the entry
        // after those must be EndOperation.
        EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + static_cast<std::ptrdiff_t>(c.lines.size())), c.lines);
        EXPECT_EQ(*(at + 1 + static_cast<std::ptrdiff_t>(c.lines.size())), "EndOperation:failed");
    }
    trace.clear();
    b.failure = StepResult{"Program", 0x0400u, StepCause::NoAnswer, "Failed to write CODE!", {}, {}};
    EXPECT_FALSE(runner().RunOperation(kOpProgram));
    EXPECT_EQ(trace, (Trace{"CheckFirmware", "WAIT", "Connect", "ConfigureVdd", "log:Start Program ", "Program",
                            "log:Failed to write CODE!", "log:The programmer did not answer", "EndOperation:failed",
                            "log:Program Failed", "FAIL", "Close", "controls"}));
    // What the failure left on the chip comes after its cause, before the end.
    trace.clear();
    b.failure = StepResult{"Program", 0x0400u, StepCause::NoAnswer, "Failed to write CODE!", {}, "Write OPTION0 Fail!"};
    EXPECT_FALSE(runner().RunOperation(kOpProgram));
    EXPECT_EQ(trace, (Trace{"CheckFirmware", "WAIT", "Connect", "ConfigureVdd", "log:Start Program ", "Program",
                            "log:Failed to write CODE!", "log:The programmer did not answer", "log:Write OPTION0 Fail!",
                            "EndOperation:failed", "log:Program Failed", "FAIL", "Close", "controls"}));
    // A step that succeeds has nothing to report, whatever the family holds.
    trace.clear();
    b.failing.clear();
    b.failure = StepResult{"Program", std::nullopt, StepCause::Mismatch, "stale", {}, {}};
    EXPECT_TRUE(runner().RunOperation(kOpProgram));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "log:stale"), 0);
}

// With langId 2052, the start, failure and end lines all come from that language's texts rather
// than the 1033 texts used elsewhere.
TEST_F(OperationRunnerTest, TheEndLineFollowsTheRunsLanguage) {
    makeBurner(kBurnerArm).failing = {"Erase"};
    EXPECT_FALSE(runner(2052).RunOperation(kOpErase));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "log:开始擦除"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "log:擦除失败"), trace.end());
    trace.clear();
    burner->failing.clear();
    EXPECT_TRUE(runner(2052).RunOperation(kOpErase));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "log:擦除完成"), trace.end());
}

// Whether the throw comes from Connect, Erase or EndOperation, the exception's text is logged as
// the fourth entry from the end, followed by FAIL, Close and the controls. A throwing download
// still returns the controls.
TEST_F(OperationRunnerTest, AnExceptionInAStepEndsInFailWithItsText) {
    for (const std::string step : {"Connect", "Erase", "EndOperation"}) {
        SCOPED_TRACE(step);
        makeBurner(kBurnerArm).throwing = step;
        EXPECT_FALSE(runner().RunOperation(kOpErase));
        ASSERT_GE(trace.size(), 4u);
        // The logged text begins with the step name because step() builds the message as the name
        // plus " went wrong".
        EXPECT_TRUE(trace.end()[-4].starts_with("log:" + step) && trace.end()[-4].ends_with(" went wrong"));
        EXPECT_EQ(Trace(trace.end() - 3, trace.end()), (Trace{"FAIL", "Close", "controls"}));
        trace.clear();
    }
    makeBurner(kBurnerArm).throwing = "Download";
    EXPECT_FALSE(runner().RunDownload());
    EXPECT_EQ(trace.back(), "controls");
}

// The burner's notice is taken after Close and shown through AskUser before the controls come
// back.
TEST_F(OperationRunnerTest, ANoticeIsShownBeforeTheControlsReturn) {
    makeBurner(kBurnerFlash).notice = "ICP读保护已使能";
    EXPECT_TRUE(runner().RunOperation(kOpRead));
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(Trace(trace.end() - 3, trace.end()), (Trace{"Close", "ask:ICP读保护已使能", "controls"}));
}

// A serial link with a family that has serial ports skips the firmware check and Connect. It
// selects the port named by the context's serialPortName, and the test operation ends on plain
// "End".
TEST_F(OperationRunnerTest, ASerialRiscVChipSkipsTheFirmwareCheckAndTakesThePortName) {
    serialLink = true;
    makeBurner(kBurnerRsicv).capabilities.serialPorts = true;
    EXPECT_TRUE(runner().RunOperation(kOpTest));
    EXPECT_EQ(trace, (Trace{"WAIT", "SelectSerialPort:COM3", "ConfigureVdd", "RunTest", "log:End", "PASS", "Close",
                            "controls"}));
}

// A download runs Download, then Disconnect and Close, and gives no PASS verdict when it succeeds.
TEST_F(OperationRunnerTest, TheDownloadRunsBetweenConnectAndDisconnect) {
    makeBurner(kBurnerArm);
    EXPECT_TRUE(runner().RunDownload());
    EXPECT_EQ(trace, (Trace{"CheckFirmware", "WAIT", "Connect", "ConfigureVdd", "Download", "Disconnect", "Close",
                            "controls"}));
    trace.clear();
    // An MTP programmer keeps the chip connected; a supply that cannot be set skips the download.
    makeBurner(kBurnerMtp).capabilities.staysConnectedAfterDownload = true;
    EXPECT_TRUE(runner().RunDownload());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Disconnect"), 0);
    trace.clear();
    makeBurner(kBurnerArm).failing = {"ConfigureVdd"};
    EXPECT_FALSE(runner().RunDownload());
    EXPECT_EQ(trace, (Trace{"CheckFirmware", "WAIT", "Connect", "ConfigureVdd", "log:Failed to set the supply voltage",
                            "FAIL", "Close", "controls"}));
    trace.clear();
    makeBurner(kBurnerArm);
    // A refused firmware check ends the download at once with FAIL.
    firmwareRefused = true;
    EXPECT_FALSE(runner().RunDownload());
    EXPECT_EQ(trace, (Trace{"CheckFirmware", "FAIL", "Close", "controls"}));
}

// After UpdateFirmware and Close, the runner polls the callback until the application is back, and
// the manual clock shows the waits. Three refused looks cost 1500 ms, which fits one look every
// 500 ms; a programmer that never comes back costs 10000 ms before the failure line. A failed
// write is not polled at all, and only a written update that comes back returns true.
TEST_F(OperationRunnerTest, TheFirmwareUpdateWaitsForTheApplicationToComeBack) {
    struct Case {
        bool written;
        int backAfter;  // looks until the application is back; -1 never
        Trace tail;
        std::chrono::milliseconds waited;
    };
    const std::string ok = programmerTexts().text(IDS_DEVICE_RESET_OK, 1033);
    const std::string failed = programmerTexts().text(IDS_DEVICE_RESET_FAILED, 1033);
    const std::vector<Case> cases = {
        {true, 3, {"log:" + ok, "progress:-1", "PASS", "controls"}, std::chrono::milliseconds(1500)},
        {true, -1, {"log:" + failed, "FAIL", "controls"}, std::chrono::milliseconds(10000)},
        {false, 0, {"FAIL", "controls"}, std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backAfter);
        StepBurner& b = makeBurner(kBurnerArm);
        if (!c.written) b.failing = {"UpdateFirmware"};
        int looks = 0;
        const auto before = clock.monotonic();
        // With backAfter 3 the callback answers false on looks 1 to 3 and true on the fourth; with
        // -1 it answers false without counting.
        EXPECT_EQ(runner().RunFirmwareUpdate("/fw", [&] { return c.backAfter >= 0 && ++looks > c.backAfter; }),
                  c.written && c.backAfter >= 0);
        Trace expected = {"UpdateFirmware:/fw", "Close"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(clock.monotonic() - before, c.waited);
        trace.clear();
    }
}

// A run with a budget of its own bounds the link while it lasts, and only then.
TEST_F(OperationRunnerTest, ARunsBudgetBoundsTheLinkForTheRunOnly) {
    makeBurner(kBurnerArm);
    budget = std::chrono::minutes(5);
    const auto start = clock.monotonic();
    EXPECT_TRUE(runner().RunOperation(kOpProgram));
    ASSERT_TRUE(burner->programDeadline.has_value());
    // The deadline equals the start plus five minutes, so it was set before the manual clock
    // moved.
    EXPECT_EQ(*burner->programDeadline, start + std::chrono::minutes(5));
    // Once the run ends, the link holds no deadline.
    EXPECT_FALSE(burner->m_pLink->Session().OperationDeadline().has_value());

    budget.reset();
    EXPECT_TRUE(runner().RunOperation(kOpProgram));
    // Without a budget Program sees no deadline, and the second run's Program overwrites the value
    // captured by the first.
    EXPECT_FALSE(burner->programDeadline.has_value());
}

}  // namespace
}  // namespace quenlor

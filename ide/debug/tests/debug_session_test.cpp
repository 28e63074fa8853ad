// The debug session: its state machine as a table, and the session over the
// emulator link and the simulated emulator with a link that refuses one call
// at a time. Every wait is for an event of the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulink/ice_link.h"
#include "sim/emulator/testing/scoped_simulated_emulator.h"
#include "ide/debug/debug_session.h"
#include "ide/debug/testing/breaking_api.h"
#include "isa/opcode_table.h"
#include "ide/model/project.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::ide::test {
namespace {

using S = SessionState;
using I = SessionInput;
using A = EmulatorAnswer;
using E = SessionEvent;
using R = StopRequest;

TEST(SessionStateMachine, NextStateAndEventsOfEachInput) {
    struct Row {
        S state;
        I input;
        A answer;
        bool accepted;
        S next;
        std::vector<E> events;
        R stop = R::Keep;   // the stop request moves with the state, never apart from it
    };
    const std::vector<E> changed = {E::StateChanged};
    const Row rows[] = {
        {S::Stopped, I::Start, A::Ok, true, S::Halted, changed, R::Clear},
        {S::Stopped, I::Start, A::Refused, true, S::Stopped, {}},
        {S::Stopped, I::Run, A::Ok, false, S::Stopped, {}},
        {S::Stopped, I::StepInto, A::Ok, false, S::Stopped, {}},
        {S::Stopped, I::Halt, A::Ok, false, S::Stopped, {}},
        {S::Stopped, I::Stop, A::Ok, false, S::Stopped, {}},
        {S::Halted, I::Run, A::Ok, true, S::Running, changed, R::Clear},
        {S::Halted, I::RunToCursor, A::Ok, true, S::Running, changed, R::Clear},
        {S::Halted, I::StepInto, A::Ok, true, S::Stepping, changed, R::Clear},
        {S::Halted, I::StepOver, A::Ok, true, S::Stepping, changed, R::Clear},
        {S::Halted, I::Halt, A::Ok, false, S::Halted, {}},
        {S::Halted, I::Start, A::Ok, false, S::Halted, {}},
        {S::Halted, I::Stop, A::Ok, true, S::Stopped, changed, R::Set},
        // A run ends halted whether the target stopped or a command failed.
        {S::Running, I::TargetHalted, A::Ok, true, S::Halted, changed},
        {S::Running, I::TargetHalted, A::Refused, true, S::Halted, changed},
        {S::Running, I::Halt, A::Ok, true, S::Stopping, changed, R::Set},
        {S::Running, I::Run, A::Ok, false, S::Running, {}},
        {S::Running, I::StepOver, A::Ok, false, S::Running, {}},
        {S::Running, I::Stop, A::Ok, true, S::Stopped, changed, R::Set},
        {S::Stopping, I::HaltSent, A::Ok, true, S::Halted, changed},
        // Refused: the target still runs, watched again, and Halt may be tried again.
        {S::Stopping, I::HaltSent, A::Refused, true, S::Running, changed, R::Clear},
        {S::Stopping, I::HaltSent, A::Search, true, S::Stepping, changed, R::Clear},
        // A run that ended as the halt came: the halt path reports.
        {S::Stopping, I::TargetHalted, A::Ok, false, S::Stopping, {}},
        {S::Stopping, I::Halt, A::Ok, false, S::Stopping, {}},
        {S::Stopping, I::Stop, A::Ok, true, S::Stopped, changed, R::Set},
        {S::Stepping, I::StepEnded, A::Ok, true, S::Halted, changed},
        // A step that reached no line warns, whatever ended it.
        {S::Stepping, I::StepEnded, A::Refused, true, S::Halted, {E::StepNotFound, E::StateChanged}},
        {S::Stepping, I::StepEnded, A::NotFound, true, S::Halted, {E::StepNotFound, E::StateChanged}},
        {S::Stepping, I::Halt, A::Ok, true, S::Stepping, {}, R::Set},
        {S::Stepping, I::Run, A::Ok, false, S::Stepping, {}},
        {S::Stepping, I::Stop, A::Ok, true, S::Stopped, changed, R::Set},
        // Reports of work that a Stop overtook change nothing.
        {S::Stopped, I::StepEnded, A::Ok, false, S::Stopped, {}},
        {S::Stopped, I::TargetHalted, A::Ok, false, S::Stopped, {}},
        {S::Stopped, I::HaltSent, A::Ok, false, S::Stopped, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << SessionStateName(r.state) << " + " << SessionInputName(r.input) << " ("
                                        << int(r.answer) << ")");
        const SessionTransition t = NextSessionState(r.state, r.input, r.answer);
        EXPECT_EQ(t.accepted, r.accepted);
        EXPECT_EQ(t.next, r.next);
        EXPECT_EQ(t.events, r.events);
        EXPECT_EQ(t.stop, r.stop);
    }
    EXPECT_EQ(IdeRunStateOf(S::Stopped), 0);
    EXPECT_EQ(IdeRunStateOf(S::Halted), 1);
    for (S s : {S::Running, S::Stepping, S::Stopping}) EXPECT_EQ(IdeRunStateOf(s), 3);
}

TEST(SessionCalls, CallWordsAndRuntimeHelpersOfBothCores) {
    for (const unsigned bits : {14u, 16u}) {
        SCOPED_TRACE(bits);
        const uint16_t call = isa::callWord(bits, 0x123);
        EXPECT_TRUE(IsCallInstruction(int(bits), call));
        EXPECT_FALSE(IsCallInstruction(int(bits), 0x0000));
        EXPECT_TRUE(IsRuntimeHelperCall(int(bits), {0x50, 0x123}, call));
        EXPECT_FALSE(IsRuntimeHelperCall(int(bits), {0x50}, call));
        EXPECT_FALSE(IsRuntimeHelperCall(int(bits), {}, call));
    }
    EXPECT_FALSE(IsCallInstruction(14, 0x2000));   // a jump is no call
}

// Events as the window gets them, and the link's boxes. The window's work
// runs under the lock the test waits with, as if on the test's own thread.
class Recorder final : public DebugSessionEvents {
public:
    void SessionEventRaised(SessionEvent event, SessionState state) override {
        // Outside the lock: the seam may wait for the worker's reports.
        if (seam) seam(event, state);
        std::lock_guard lock(mutex);
        log.push_back(event == E::StepNotFound    ? std::string("warning")
                      : event == E::PortNotOpened ? std::string("port")
                      : event == E::HaltNotSent   ? std::string("halt not sent")
                                                  : SessionStateName(state));
        changed.notify_all();
    }
    void RunOnWindowThread(std::function<void()> work) override {
        std::lock_guard lock(mutex);
        work();
        ++windowCalls;
        changed.notify_all();
    }
    void WorkerIdle() override {
        std::lock_guard lock(mutex);
        changed.notify_all();
    }
    int message(const std::string& text) {
        std::lock_guard lock(mutex);
        messages.push_back(text);
        return emulink::kIdOk;
    }
    // Waits for the session to report; the limit only keeps a broken session
    // from hanging the suite.
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), done);
    }
    std::vector<std::string> takeLog() {
        std::lock_guard lock(mutex);
        return std::exchange(log, {});
    }
    std::vector<std::string> takeMessages() {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }

    // Where the test holds the window's thread in the middle of a command:
    // after the command moved the state, before the rest of it.
    std::function<void(SessionEvent, SessionState)> seam;
    // Recursive: the window's work may show a box.
    std::recursive_mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::string> log, messages;
    int windowCalls = 0;
};

constexpr uint16_t kPcRegister = 0x8002;

// A C file whose lines start at words 0, 3 and 6; the code is NOPs, a call
// at word 3 to word 0x40, whose routine returns, and a jump back to 0 at 7.
class DebugSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        link.emplace(sim, [this](const std::string& text, unsigned) { return events.message(text); });
        ASSERT_TRUE(project.AddFile("/w/main.c"));
        project.lines = {{0x00, 1, 0, 1}, {0x03, 2, 0, 2}, {0x06, 3, 0, 3}, {0x40, 9, 0, 9}};
        device.byteWidth = 2;
        device.cpuBits = 14;
        device.breakpointType = 16;
        device.breakpointLimit = 4;
        device.registerGroups = {{"Core", 1, {{"PC", 0, 4, 16, kPcRegister, 0, 0}}}};
        device.registerGroupCount = 1;
        engine.SetDevice(&device);
        session.HandOver(LineMapOf(project));
        sim->setLocationWidth(2);
        sim->setPcRegisterAddress(kPcRegister);
        sim->setStepsPerPoll(1);
        const uint16_t call = isa::callWord(14, 0x40);
        sim->poke(3, {uint8_t(call), uint8_t(call >> 8)});
        sim->poke(0x40, {uint8_t(isa::kReturnWord), uint8_t(isa::kReturnWord >> 8)});
        const uint16_t jump = isa::gotoWord(14, 0);
        sim->poke(7, {uint8_t(jump), uint8_t(jump >> 8)});
        SessionTarget target;
        target.port = ICE_PORT_USB;
        target.cProject = false;
        session.SetTarget(target);
        session.SetHaltPause(std::chrono::milliseconds(0));
        bool opened = false;
        session.OpenLink(2, [&](bool ok, bool) { opened = ok; });
        ASSERT_TRUE(events.waitFor([&] { return events.windowCalls == 1; }));
        ASSERT_TRUE(opened);
        session.Started(true);
        ASSERT_EQ(session.state(), S::Halted);
        events.takeLog();
    }
    void TearDown() override {
        api.failNothing();
        if (session.state() != S::Stopped) stop();
        link.reset();
    }
    void stop() {
        bool closed = false;
        session.Stop([&] { closed = true; });
        ASSERT_TRUE(events.waitFor([&] { return closed; }));
    }
    bool settled() {
        return events.waitFor([&] { return !session.Busy() && session.state() == S::Halted; });
    }
    // Run and the steps move the state on the worker, once the emulator opened.
    bool reached(S state) {
        return events.waitFor([&] { return session.state() == state; });
    }
    // The emulator took the run (the session says Running a moment before).
    bool targetRuns() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!sim->running())
            if (std::chrono::steady_clock::now() > limit) return false;
            else std::this_thread::yield();
        return true;
    }
    void failCall(const std::string& call, int address = -1) {
        api.fails = [call, address](const std::string& c, int a) { return c == call && (address < 0 || a == address); };
    }

    std::shared_ptr<sim::EmulatorSim> sim = std::make_shared<sim::EmulatorSim>();
    std::optional<emulink::ScopedSimulatedEmulator> link;
    Recorder events;
    BreakingApi api;
    CProject project;
    CDeviceInfo device;
    CIceDebugger engine{api};
    DebugSession session{engine, events};
};

TEST_F(DebugSessionTest, StepsRunsAndHaltsGoThroughTheirStates) {
    sim->setPc(0);
    session.StepInto();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sim->pc(), 3);
    EXPECT_EQ(session.Pc(), 3u);
    EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"stepping", "halted"}));
    // Over the call at word 3: the routine runs at full speed, no breakpoint stays.
    session.StepOver();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sim->pc(), 6);
    EXPECT_TRUE(sim->breakpoints().empty());
    // Into it: the routine's line.
    sim->setPc(3);
    session.StepInto();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sim->pc(), 0x40);
    events.takeLog();

    // A run that never meets a breakpoint ends with Halt.
    session.Run();
    ASSERT_TRUE(targetRuns());
    session.Halt();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sim->running());
    EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"running", "stopping", "halted"}));
    EXPECT_EQ(session.Pc(), sim->pc());
    // Run to a word with a breakpoint.
    bool listed = false;
    session.Work([](CIceDebugger& e) { return e.AddBreakpoint(0x06); }, [&](bool ok) { listed = ok; });
    ASSERT_TRUE(settled());
    ASSERT_TRUE(listed);
    sim->setPc(0);
    session.Run();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sim->pc(), 6);
    EXPECT_TRUE(events.takeMessages().empty());
    EXPECT_EQ(sim->overlappingExchanges(), 0);
}

// Each call of the session's commands refused in turn: the emulator's text
// once, the state after, and for a step the warning that it found no line.
TEST_F(DebugSessionTest, EachRefusedCallEndsInItsTextOnce) {
    struct Case {
        const char* name;
        std::function<void()> command;
        const char* call;
        int address;   // -1: any
        std::vector<std::string> texts;
        int stepsAtMost;   // instruction steps the command may send
        int warnings = 0;
    };
    const int instruction = 0;   // the word at PC 0, as a read address
    const Case cases[] = {
        {"step into: the step", [&] { session.StepInto(); }, "StepInto", -1, {"Step Into Error!"}, 1, 1},
        {"step into: the instruction read", [&] { session.StepInto(); }, "MemoryRead", instruction,
         {"Read Memory Error!"}, 0, 1},
        {"step into: the PC read", [&] { session.StepInto(); }, "MemoryRead", kPcRegister, {"Read PC Error!"}, 0, 1},
        {"step over a call: its breakpoint", [&] { sim->setPc(3), session.StepOver(); }, "SetBreakpoint", -1,
         {"Set Breakpoint Error!"}, 0, 1},
        {"step over a call: the run", [&] { sim->setPc(3), session.StepOver(); }, "Run", -1, {"Run Error!"}, 0, 1},
        {"run: the run", [&] { session.Run(); }, "Run", -1, {"Run Error!"}, 0},
        {"run: the status", [&] { session.Run(); }, "GetStatus", -1, {"Read Status Error!"}, 0},
        {"run to cursor: its breakpoint", [&] { session.RunToCursor(6); }, "SetBreakpoint", -1,
         {"Set Breakpoint Error!"}, 0},
        {"reset", [&] { session.Reset([](bool) {}); }, "Reset", -1, {"Reset Error!"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setPc(0);
        sim->clearJournal();
        events.takeLog();
        events.takeMessages();
        failCall(c.call, c.address);
        c.command();
        ASSERT_TRUE(settled());
        api.failNothing();
        EXPECT_EQ(events.takeMessages(), c.texts);
        const std::vector<std::string> log = events.takeLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "warning"), c.warnings);
        if (!log.empty()) {
            EXPECT_EQ(log.back(), "halted");
        }
        int steps = 0;
        for (const sim::JournalEntry& e : sim->journal()) steps += e.bytes[1] == sim::op::StepInto;
        EXPECT_LE(steps, c.stepsAtMost) << "no futile steps after a failure";
        EXPECT_FALSE(sim->running());
        EXPECT_TRUE(sim->breakpoints().empty());
    }

    // A Halt the emulator refuses: its text, the target still running and
    // watched; the next Halt ends it.
    events.takeLog();
    session.Run();
    ASSERT_TRUE(targetRuns());
    failCall("Halt");
    session.Halt();
    ASSERT_TRUE(events.waitFor([&] { return events.log.size() == 3; }));
    api.failNothing();
    EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"running", "stopping", "running"}));
    EXPECT_EQ(events.takeMessages(), std::vector<std::string>{"Halt Error!"});
    EXPECT_TRUE(session.HaltAllowed());
    EXPECT_TRUE(sim->running());
    session.Halt();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sim->running());
    EXPECT_TRUE(events.takeMessages().empty());
}

TEST_F(DebugSessionTest, AStepWithoutASourceLineWarnsOnceAndKeepsTheMarkWhereItStarted) {
    project.lines = {{0x00, 1, 0, 1}};
    session.HandOver(LineMapOf(project));
    sim->setPc(0);
    session.StepInto();
    ASSERT_TRUE(settled());
    EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"stepping", "warning", "halted"}));
    EXPECT_TRUE(events.takeMessages().empty());
    // The budget of a USB emulator went into it.
    int steps = 0;
    for (const sim::JournalEntry& e : sim->journal()) steps += e.bytes[1] == sim::op::StepInto;
    EXPECT_EQ(steps, kUsbStepBudget);
    EXPECT_EQ(session.TakeExecutionAddress(), 0u);   // where the step started
    EXPECT_EQ(session.TakeExecutionAddress(), session.Pc());
}

TEST_F(DebugSessionTest, HaltInACProjectSearchesTheNextSourceLine) {
    SessionTarget target = session.target();
    target.cProject = true;
    session.SetTarget(target);
    sim->setPc(0);
    session.Run();
    ASSERT_TRUE(targetRuns());
    session.Halt();
    EXPECT_FALSE(session.HaltAllowed()) << "no second Halt while the first is on its way";
    ASSERT_TRUE(settled());
    const std::vector<std::string> log = events.takeLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 2], "stepping");
    EXPECT_EQ(log.back(), "halted");
    EXPECT_TRUE(events.takeMessages().empty());
}

// A Halt ends a step over a call that never returns: it stops inside it.
TEST_F(DebugSessionTest, HaltEndsAStepOverACallThatNeverReturns) {
    const uint16_t loop = isa::gotoWord(14, 0x40);
    sim->poke(0x40, {uint8_t(loop), uint8_t(loop >> 8)});
    sim->setPc(3);
    session.StepOver();
    ASSERT_TRUE(reached(S::Stepping));
    session.Halt();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sim->running());
    // Halted before the call ran, or inside it: either way on a source line.
    EXPECT_TRUE(sim->pc() == 3 || sim->pc() == 0x40) << sim->pc();
    EXPECT_TRUE(sim->breakpoints().empty());
    EXPECT_TRUE(events.takeMessages().empty());
}

// While a session owns the engine only its worker talks to the emulator or
// changes the breakpoint list: a call from another thread (a window's, here
// the test's) is reported by name.
TEST_F(DebugSessionTest, CallsOffTheWorkerAreReported) {
    std::mutex mutex;
    std::vector<std::string> reported;
    auto taken = [&] {
        std::lock_guard lock(mutex);
        return std::exchange(reported, {});
    };
    const LinkThreadReport before = SetLinkThreadReport([&](const char* call) {
        std::lock_guard lock(mutex);
        reported.push_back(call);
    });
    bool listed = false;
    std::vector<uint32_t> read;
    session.Work([](CIceDebugger& e) { return e.AddBreakpoint(0x06); }, [&](bool ok) { listed = ok; });
    session.Read([&](CIceDebugger& e) { e.ReadMemoryBlock(0, 3, read, 0x3FFF); }, {});
    sim->setPc(0);
    session.StepInto();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(listed);
    EXPECT_EQ(read.size(), 4u);
    EXPECT_TRUE(taken().empty());

    engine.Halt();
    engine.ReadPc();
    engine.ClearAllBreakpoints();
    EXPECT_EQ(taken(), (std::vector<std::string>{"Halt", "MemoryRead", "ClearBreakpoint", "breakpoint list"}));
    // Reading the list and the PC is any thread's.
    EXPECT_TRUE(engine.Breakpoints().empty());
    EXPECT_EQ(engine.Pc(), session.Pc());
    EXPECT_TRUE(taken().empty());

    // An engine no session owns (any more) is whoever's calls it.
    CIceDebugger alone{api};
    alone.SetDevice(&device);
    {
        Recorder other;
        DebugSession gone{alone, other};
    }
    EXPECT_TRUE(alone.ReadPc());
    EXPECT_TRUE(taken().empty());
    SetLinkThreadReport(before);
}

// The window reads the list and the PC whenever it paints, while the worker
// changes them (under ThreadSanitizer this is the race check).
TEST_F(DebugSessionTest, TheWindowReadsTheListAndThePcWhileTheWorkerChangesThem) {
    std::atomic<bool> done{false};
    std::atomic<int> odd{0};
    std::thread window([&] {
        do {
            // A copy is a list the worker made whole.
            const std::vector<IceBreakpoint> list = engine.Breakpoints();
            const bool whole = list.size() <= 2 && std::all_of(list.begin(), list.end(), [](const IceBreakpoint& bp) {
                                   return bp.address == 0x06 || bp.address == 0x40;
                               });
            if (!whole || engine.IsListed(0x07) || engine.Pc() > 0x40) ++odd;
        } while (!done.load());
    });
    for (int round = 0; round < 10; ++round) {
        session.Work([](CIceDebugger& e) { return e.AddBreakpoint(0x06) && e.AddBreakpoint(0x40); }, {});
        sim->setPc(0);
        session.StepInto();
        ASSERT_TRUE(settled());
        session.Work([](CIceDebugger& e) { return e.ClearAllBreakpoints(); }, {});
        ASSERT_TRUE(settled());
    }
    done = true;
    window.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_TRUE(engine.Breakpoints().empty());
    EXPECT_TRUE(sim->breakpoints().empty());
    EXPECT_TRUE(events.takeMessages().empty());
}

#ifndef NDEBUG
// With no report installed a build with assertions stops at the call, so a
// new call from the UI thread fails the tests.
TEST(LinkThreadCheck, ACallOffTheWorkerStopsABuildWithAssertions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto haltOffTheWorker = [] {
        BreakingApi api;
        CIceDebugger engine(api);
        Recorder events;
        DebugSession session(engine, events);
        engine.Halt();
    };
    EXPECT_DEATH(haltOffTheWorker(), "emulator call Halt made off the debug session's worker");
}
#endif

TEST_F(DebugSessionTest, StopHaltsARunningTargetAndClosesTheLink) {
    session.Run();
    ASSERT_TRUE(targetRuns());
    stop();
    EXPECT_EQ(session.state(), S::Stopped);
    EXPECT_FALSE(sim->running());
    EXPECT_FALSE(session.LinkOpen());
    // Work that comes after ends in nothing.
    session.Run();
    session.StepInto();
    EXPECT_EQ(session.state(), S::Stopped);
    EXPECT_FALSE(session.Read([](CIceDebugger&) {}, {}));
}

// The USB emulator gone: Run, the steps and Reset each find it does not
// open, say so and start nothing; the state never moves. Once it opens again
// the next command works.
TEST_F(DebugSessionTest, CommandsWithoutTheUsbEmulatorSayItOnceAndStartNothing) {
    sim->setPc(0);
    sim->clearJournal();
    failCall("Open");
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"step into", [&] { session.StepInto(); }},
        {"step over", [&] { session.StepOver(); }},
        {"run", [&] { session.Run(); }},
        {"reset", [&] { session.Reset([](bool) {}); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        command();
        ASSERT_TRUE(settled());
        EXPECT_EQ(events.takeLog(), std::vector<std::string>{"port"});
    }
    EXPECT_TRUE(sim->journal().empty()) << "nothing reached the emulator";
    EXPECT_TRUE(events.takeMessages().empty());
    api.failNothing();
    session.StepInto();
    ASSERT_TRUE(settled());
    EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"stepping", "halted"}));
    EXPECT_EQ(sim->pc(), 3);
    // One command at a time: a second one given before the first moved the
    // state is refused. The first waits in its check of the emulator meanwhile.
    std::mutex mutex;
    std::condition_variable changed;
    bool checking = false, goOn = false;
    api.fails = [&](const std::string& call, int) {
        if (call != "Open") return false;
        std::unique_lock lock(mutex);
        checking = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return goOn; });
        return false;
    };
    session.StepInto();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return checking; }));
    }
    session.StepInto();
    {
        std::lock_guard lock(mutex);
        goOn = true;
        changed.notify_all();
    }
    ASSERT_TRUE(settled());
    api.failNothing();
    EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"stepping", "halted"}));
}

// A second step press that falls while the worker's move of the first has
// taken the pending mark back but not yet moved the state is refused: the
// press looks at both in one move, so it waits for the worker's. The worker
// is held there until the press returned, which a press that waits for the
// move cannot do: the bound lets the worker go on then, and the worker's
// report of the move waits for the press, so that it falls before the step
// ends.
TEST_F(DebugSessionTest, AStepPressWhileTheFirstStepMovesTheStateIsRefused) {
    sim->setPc(0);
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = true, held = false, pressed = false;   // under mutex
    session.SetCommandMoveHook([&] {
        std::unique_lock lock(mutex);
        if (!std::exchange(armed, false)) return;
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return pressed; });
    });
    events.seam = [&](SessionEvent, SessionState state) {
        if (state != S::Stepping) return;
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return pressed; });
    };
    session.StepInto();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return held; }));
    }
    std::thread second([&] {
        session.StepInto();
        std::lock_guard lock(mutex);
        pressed = true;
        changed.notify_all();
    });
    second.join();
    ASSERT_TRUE(settled());
    session.SetCommandMoveHook(nullptr);
    events.seam = nullptr;
    EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"stepping", "halted"}));
    EXPECT_EQ(sim->pc(), 3) << "one step";
    EXPECT_TRUE(events.takeMessages().empty());
}

// The emulator lost while a run polls it. The session halts the target
// itself only where the emulator takes the halt and gives the PC; otherwise,
// after the texts of what failed, it reads nothing more, reports nothing and
// stays running, unwatched. Halt with the emulator still gone is told once
// and leaves it running; with it back, Halt stops the target and reads its PC.
TEST_F(DebugSessionTest, ARunThatLostTheEmulatorStaysRunningUntilHaltRecoversIt) {
    struct Case {
        const char* name;
        std::vector<std::string> failing;   // empty: every call
        std::vector<std::string> texts;
        bool targetRuns;
    };
    const Case cases[] = {
        {"gone", {}, {"Read Status Error!"}, true},
        {"the halt taken, the PC not read", {"GetStatus", "MemoryRead"}, {"Read Status Error!", "Read PC Error!"},
         false},
    };
    auto gone = [](const std::string&, int) { return true; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setPc(0);
        events.takeLog();
        session.Run();
        ASSERT_TRUE(targetRuns());
        ASSERT_TRUE(reached(S::Running));
        if (c.failing.empty())
            api.fails = gone;
        else
            api.fails = [failing = c.failing](const std::string& call, int) {
                return std::find(failing.begin(), failing.end(), call) != failing.end();
            };
        ASSERT_TRUE(events.waitFor([&] { return !session.Busy(); }));
        EXPECT_EQ(events.takeMessages(), c.texts);
        EXPECT_EQ(events.takeLog(), std::vector<std::string>{"running"});
        EXPECT_EQ(session.state(), S::Running);
        EXPECT_TRUE(session.HaltAllowed());
        EXPECT_EQ(sim->running(), c.targetRuns);

        api.fails = gone;
        session.Halt();
        ASSERT_TRUE(events.waitFor([&] { return !session.Busy() && session.state() == S::Running; }));
        EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"stopping", "halt not sent", "running"}));
        EXPECT_TRUE(events.takeMessages().empty()) << "the link is quiet; the window tells it";
        EXPECT_TRUE(session.HaltAllowed());

        api.failNothing();
        session.Halt();
        ASSERT_TRUE(settled());
        EXPECT_EQ(events.takeLog(), (std::vector<std::string>{"stopping", "halted"}));
        EXPECT_TRUE(events.takeMessages().empty());
        EXPECT_FALSE(sim->running());
        EXPECT_EQ(session.Pc(), sim->pc());
    }
    EXPECT_EQ(sim->overlappingExchanges(), 0);
    // Stop ends such a run with the emulator still gone, as it ends any.
    session.Run();
    ASSERT_TRUE(targetRuns());
    api.fails = gone;
    ASSERT_TRUE(events.waitFor([&] { return !session.Busy(); }));
    ASSERT_EQ(session.state(), S::Running);
    events.takeMessages();
    stop();
    EXPECT_EQ(session.state(), S::Stopped);
    EXPECT_FALSE(session.LinkOpen());
    EXPECT_TRUE(events.takeMessages().empty());
}

// Work that a pulled emulator must not leave unsaid checks that it is there
// first, as the commands do: without it the work does not run, nothing is
// sent and the window learns why; with it the work runs as before.
TEST_F(DebugSessionTest, WorkIfThereRunsNothingWithoutTheEmulator) {
    sim->clearJournal();
    failCall("Open");
    std::vector<std::pair<bool, bool>> ended;   // under the recorder's lock
    auto work = [&] {
        session.WorkIfThere([](CIceDebugger& engine) { return engine.AddBreakpoint(6); },
                            [&](bool there, bool ok) { ended.emplace_back(there, ok); });
        return settled();
    };
    ASSERT_TRUE(work());
    EXPECT_EQ(ended, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_TRUE(sim->journal().empty()) << "nothing reached the emulator";
    EXPECT_TRUE(engine.Breakpoints().empty());
    EXPECT_TRUE(events.takeMessages().empty());
    EXPECT_TRUE(events.takeLog().empty());
    api.failNothing();
    ASSERT_TRUE(work());
    EXPECT_EQ(ended.back(), std::make_pair(true, true));
    EXPECT_TRUE(engine.IsListed(6));
    EXPECT_EQ(sim->breakpoints().size(), 1u);
}

// The window adds and removes project files while the worker steps (under
// ThreadSanitizer this is the race check): the worker maps with the copy it
// was handed, the window with the project, whose line records follow their
// files, so both name the file the PC is in. Each instruction step of the
// worker goes on only once the window has added its files again, so every
// step overlaps the window's changes.
TEST_F(DebugSessionTest, FilesAddedAndRemovedWhileTheWorkerSteps) {
    std::mutex mutex;
    std::condition_variable addedAgain;
    int adds = 0;               // under mutex
    bool windowEnded = false;   // under mutex
    int overlapped = 0, alone = 0;   // under mutex
    api.fails = [&](const std::string& call, int) {
        if (call != "StepInto") return false;
        std::unique_lock lock(mutex);
        const int seen = adds;
        addedAgain.wait_for(lock, std::chrono::seconds(30), [&] { return adds > seen || windowEnded; });
        ++(adds > seen ? overlapped : alone);
        return false;
    };
    std::atomic<bool> done{false};
    std::thread window([&] {
        while (!done.load()) {
            const bool added = project.AddFile("/w/a.asm") && project.AddFile("/w/z.c");   // a.asm sorts first
            EXPECT_TRUE(added);
            {
                std::lock_guard lock(mutex);
                ++adds;
            }
            addedAgain.notify_all();
            const SourcePosition at = AddressToLine(project.lines, project.files(), 3);
            EXPECT_EQ(at.line, 2);
            EXPECT_TRUE(at.fileIndex >= 0 && project.files()[size_t(at.fileIndex)] == "/w/main.c") << at.fileIndex;
            const bool removed = project.RemoveFile(project.FindFileIndex("/w/a.asm")) &&
                                 project.RemoveFile(project.FindFileIndex("/w/z.c"));
            EXPECT_TRUE(removed);
            if (!added || !removed) break;
        }
        std::lock_guard lock(mutex);
        windowEnded = true;
        addedAgain.notify_all();
    });
    for (int step = 0; step < 20; ++step) {
        sim->setPc(0);
        session.StepInto();
        const bool stepped = settled();
        EXPECT_TRUE(stepped);
        EXPECT_EQ(sim->pc(), 3);
        if (!stepped) break;
    }
    done = true;
    window.join();
    api.failNothing();
    EXPECT_EQ(alone, 0);
    EXPECT_GE(overlapped, 20);
    const std::vector<std::string> log = events.takeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "warning"), 0);
    EXPECT_TRUE(events.takeMessages().empty());
}

// A Stop held by the test between its state move and the rest of it (its
// Halt, power-down and close) while the worker's halt path goes on: once Stop
// moved the state no step or run goes out, only halts. First with the halt
// still on its way, then with the search for a source line already stepping.
TEST_F(DebugSessionTest, NoStepOrRunGoesOutAfterStop) {
    SessionTarget target = session.target();
    target.cProject = true;
    session.SetTarget(target);
    // A loop without source lines: the search after a Halt steps until Stop.
    project.lines = {{0x40, 9, 0, 9}};
    session.HandOver(LineMapOf(project));
    const uint16_t loop = isa::gotoWord(14, 0);
    sim->poke(1, {uint8_t(loop), uint8_t(loop >> 8)});

    // Holds the worker in a call until the test lets it go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false, open = false;
        void pass() {
            std::unique_lock lock(mutex);
            reached = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
        }
        bool waitReached() {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(30), [&] { return reached; });
        }
        void release() {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    for (const char* held : {"Halt", "StepInto"}) {
        SCOPED_TRACE(held);
        Gate gate;
        std::atomic<bool> gated{false};
        api.fails = [&, held = std::string(held)](const std::string& call, int) {
            if (call == held && !gated.exchange(true)) gate.pass();
            return false;
        };
        sim->setPc(0);
        session.Run();
        ASSERT_TRUE(targetRuns());
        session.Halt();
        ASSERT_TRUE(gate.waitReached());
        size_t sentBeforeStop = 0;
        events.seam = [&](SessionEvent, SessionState state) {
            if (state != S::Stopped) return;
            sentBeforeStop = sim->journal().size();
            gate.release();
            // The worker finishes what it was doing before Stop's own work is given.
            events.waitFor([&] { return !session.Busy(); });
        };
        stop();
        events.seam = nullptr;
        api.failNothing();
        const std::vector<sim::JournalEntry> journal = sim->journal();
        ASSERT_GE(journal.size(), sentBeforeStop);
        std::vector<uint8_t> after;
        for (size_t i = sentBeforeStop; i < journal.size(); ++i) after.push_back(journal[i].bytes[1]);
        // The call held when Stop came first, Stop's Halt last, and in
        // between at most the reads of where the held step got to.
        const uint8_t inFlight = std::string(held) == "Halt" ? sim::op::Halt : sim::op::StepInto;
        ASSERT_GE(after.size(), 2u);
        EXPECT_EQ(after.front(), inFlight);
        EXPECT_EQ(after.back(), sim::op::Halt);
        for (size_t i = 1; i + 1 < after.size(); ++i) EXPECT_EQ(after[i], sim::op::MemoryRead) << i;
        EXPECT_FALSE(sim->running());
        EXPECT_EQ(session.state(), S::Stopped);

        // The next session.
        bool opened = false;
        session.OpenLink(2, [&](bool ok, bool) { opened = ok; });
        ASSERT_TRUE(events.waitFor([&] { return opened; }));
        session.Started(true);
        events.takeLog();
        sim->clearJournal();
    }
}

}  // namespace
}  // namespace quenlor::ide::test

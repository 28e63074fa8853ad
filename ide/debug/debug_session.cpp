#include "ide/debug/debug_session.h"

#include <algorithm>
#include <utility>

#include "isa/opcode_table.h"
#include "platform/clock.h"

namespace quenlor::ide {

namespace {

using S = SessionState;
using I = SessionInput;
using A = EmulatorAnswer;
using E = SessionEvent;

using R = StopRequest;

SessionTransition to(S next, std::vector<E> events = {E::StateChanged}) { return {true, next, std::move(events)}; }
SessionTransition to(S next, R stop) { return {true, next, {E::StateChanged}, stop}; }
SessionTransition refused(S state) { return {false, state, {}}; }

}  // namespace

SessionTransition NextSessionState(SessionState state, SessionInput input, EmulatorAnswer answer) {
    // Ending the session is always possible; the worker halts a target that
    // runs. Its stop request stays set until the next start.
    if (input == I::Stop) return state == S::Stopped ? refused(state) : to(S::Stopped, R::Set);
    switch (state) {
    case S::Stopped:
        if (input == I::Start)
            return answer == A::Ok ? to(S::Halted, R::Clear) : SessionTransition{true, S::Stopped, {}};
        break;
    case S::Halted:
        if (input == I::Run || input == I::RunToCursor) return to(S::Running, R::Clear);
        if (input == I::StepInto || input == I::StepOver) return to(S::Stepping, R::Clear);
        break;
    case S::Running:
        // A failed run says why (the engine's text) and leaves the target to the user, halted.
        if (input == I::TargetHalted) return to(S::Halted);
        if (input == I::Halt) return to(S::Stopping, R::Set);
        break;
    case S::Stepping:
        // A step that found no source line warns, whatever ended it: a
        // command that failed (after its text, or silently on a link that
        // is gone), the budget, code without source or a Halt.
        if (input == I::StepEnded) {
            if (answer == A::Ok) return to(S::Halted);
            return to(S::Halted, {E::StepNotFound, E::StateChanged});
        }
        // The step sees the stop request and ends itself.
        if (input == I::Halt) return SessionTransition{true, S::Stepping, {}, R::Set};
        break;
    case S::Stopping:
        // A refused halt leaves the target running, watched again while the
        // emulator answers, and Halt can be tried again; a halt that went out
        // may search a line.
        if (input == I::HaltSent) {
            if (answer == A::Refused) return to(S::Running, R::Clear);
            if (answer == A::Search) return to(S::Stepping, R::Clear);
            return to(S::Halted);
        }
        break;
    }
    return refused(state);
}

const char* SessionStateName(SessionState state) {
    switch (state) {
    case S::Stopped: return "stopped";
    case S::Halted: return "halted";
    case S::Running: return "running";
    case S::Stepping: return "stepping";
    case S::Stopping: return "stopping";
    }
    return "?";
}

const char* SessionInputName(SessionInput input) {
    switch (input) {
    case I::Start: return "start";
    case I::Run: return "run";
    case I::Halt: return "halt";
    case I::StepInto: return "step into";
    case I::StepOver: return "step over";
    case I::RunToCursor: return "run to cursor";
    case I::Stop: return "stop";
    case I::TargetHalted: return "target halted";
    case I::HaltSent: return "halt sent";
    case I::StepEnded: return "step ended";
    }
    return "?";
}

int IdeRunStateOf(SessionState state) {
    switch (state) {
    case S::Stopped: return 0;
    case S::Halted: return 1;
    default: return 3;
    }
}

bool IsCallInstruction(int cpuBits, uint16_t word) { return isa::isCallWord(unsigned(cpuBits), word); }

bool IsRuntimeHelperCall(int cpuBits, const std::vector<uint16_t>& helpers, uint16_t word) {
    return std::any_of(helpers.begin(), helpers.end(),
                       [&](uint16_t h) { return isa::callWord(unsigned(cpuBits), h) == word; });
}

DebugSession::DebugSession(CIceDebugger& engine, DebugSessionEvents& events)
    : engine_(engine), events_(events), worker_([this] { WorkerLoop(); }) {
    engine_.SetLinkThread(worker_.get_id());
}

DebugSession::~DebugSession() {
    stop_ = 1;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
    engine_.SetLinkThread({});
    // The engine outlives the copy it was handed.
    if (device_) engine_.SetDevice(nullptr);
}

void DebugSession::SetTarget(SessionTarget target) {
    std::lock_guard lock(targetMutex_);
    target_ = std::move(target);
}

SessionTarget DebugSession::target() const {
    std::lock_guard lock(targetMutex_);
    return target_;
}

void DebugSession::HandOver(CDeviceInfo device) {
    Post([this, copy = std::make_shared<CDeviceInfo>(std::move(device))] {
        auto owned = std::make_unique<CDeviceInfo>(std::move(*copy));
        engine_.SetDevice(owned.get());
        device_ = std::move(owned);
    });
}

void DebugSession::HandOver(LineMap lines) {
    Post([this, copy = std::make_shared<LineMap>(std::move(lines))] { engine_.SetLineMap(std::move(*copy)); });
}

uint32_t DebugSession::TakeExecutionAddress() {
    if (markFresh_.exchange(true)) return pc_.load();
    return lastStop_.load();
}

void DebugSession::Post(std::function<void()> body) {
    ++pending_;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(body)});
    }
    wake_.notify_one();
}

void DebugSession::WorkerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job.body();
        if (--pending_ == 0) events_.WorkerIdle();
    }
}

// The window's commands and the worker's reports both move the state, and
// with it the stop request and the mark of a halt search, one move at a time.
std::optional<SessionState> DebugSession::Apply(SessionInput input, EmulatorAnswer answer) {
    const bool command = input == SessionInput::Run || input == SessionInput::RunToCursor ||
                         input == SessionInput::StepInto || input == SessionInput::StepOver;
    SessionState was;
    SessionTransition t;
    {
        std::lock_guard lock(stateMutex_);
        was = state_.load();
        t = NextSessionState(was, input, answer);
        // A command given meanwhile meets the state this move leaves.
        if (command) {
            EndCommand();
            if (commandMoveHook_) commandMoveHook_();
        }
        if (!t.accepted) return std::nullopt;
        state_ = t.next;
        if (t.stop == StopRequest::Set) stop_ = 1;
        if (t.stop == StopRequest::Clear) stop_ = 0;
        if (t.next != SessionState::Stepping) haltSearch_ = false;
        else if (was != SessionState::Stepping) haltSearch_ = input == SessionInput::HaltSent;
    }
    for (SessionEvent event : t.events) events_.SessionEventRaised(event, t.next);
    return was;
}

bool DebugSession::ReadPcAtStop() {
    const bool ok = engine_.ReadPc();
    pc_ = engine_.Pc();
    return ok;
}

// --------------------------------------------------------------------------
// Link

bool DebugSession::OpenLinkBody(int power, bool& cifSent) {
    IceApi& api = engine_.api();
    const SessionTarget t = target();
    cifSent = true;
    api.SetUsb(t.port);
    linkPort_ = t.port;
    if (api.Open(t.port) != 1) {
        linkOpen_ = false;
        return false;
    }
    api.SetMtpFlag(t.mtp ? 1 : 0);
    api.Hand(t.handshake);
    if (t.mtp) cifSent = engine_.SendCif();
    api.SetIcePort(t.port);
    if (power >= 0) api.SetMcuPower(power);
    linkOpen_ = true;
    return true;
}

void DebugSession::OpenLink(int power, std::function<void(bool opened, bool cifSent)> done) {
    Post([this, power, done = std::move(done)] {
        bool cifSent = true;
        const bool opened = OpenLinkBody(power, cifSent);
        events_.RunOnWindowThread([&] { done(opened, cifSent); });
    });
}

void DebugSession::OpenLinkIfClosed(std::function<void(bool opened)> done) {
    Post([this, done = std::move(done)] {
        bool opened = linkOpen_.load();
        if (!opened) {
            bool cifSent = true;
            opened = OpenLinkBody(-1, cifSent);
            // A fresh link learns the word width before it moves any memory.
            if (opened) engine_.SendVersion(0);
        }
        events_.RunOnWindowThread([&] { done(opened); });
    });
}

void DebugSession::Work(std::function<bool(CIceDebugger&)> work, std::function<void(bool)> done) {
    Post([this, work = std::move(work), done = std::move(done)] {
        const bool ok = work(engine_);
        if (done) events_.RunOnWindowThread([&] { done(ok); });
    });
}

void DebugSession::WorkIfThere(std::function<bool(CIceDebugger&)> work,
                               std::function<void(bool there, bool ok)> done) {
    Post([this, work = std::move(work), done = std::move(done)] {
        const bool there = EmulatorThere();
        const bool ok = there && work(engine_);
        events_.RunOnWindowThread([&] { done(there, ok); });
    });
}

void DebugSession::CloseLink() {
    if (state() != SessionState::Stopped) return;
    Post([this] {
        if (!linkOpen_.exchange(false)) return;
        engine_.api().Close();
    });
}

// --------------------------------------------------------------------------
// Commands

void DebugSession::Started(bool ok) {
    markFresh_ = true;
    lastStop_ = 0;
    Apply(SessionInput::Start, ok ? EmulatorAnswer::Ok : EmulatorAnswer::Refused);
}

void DebugSession::SetCommandMoveHook(std::function<void()> hook) {
    std::lock_guard lock(stateMutex_);
    commandMoveHook_ = std::move(hook);
}

void DebugSession::PostCommand(std::function<void()> body) {
    // One look under the lock the worker's move takes: apart, a press that saw
    // the state before the move and the mark after it was taken back would
    // pass as a second command.
    {
        std::lock_guard lock(stateMutex_);
        if (state_.load() != SessionState::Halted || commandPending_.load()) return;
        commandPending_ = true;
    }
    Post([this, body = std::move(body)] {
        if (state() != SessionState::Halted) return EndCommand();
        if (!EmulatorThere()) {
            EndCommand();
            events_.SessionEventRaised(SessionEvent::PortNotOpened, state());
            return;
        }
        body();
    });
}

// The emulator may have gone since the last command. The USB emulator is
// opened again (which also closes what was left of the last connection); the
// port road opens its port for every request, and a failed open only says so
// while the link is usable, so its port is opened here once for the command:
// the link's own box the first time, and the command says it did not start.
bool DebugSession::EmulatorThere() {
    IceApi& api = engine_.api();
    // The road is the link's, chosen when it was set up: the frame's port may
    // have moved on since (a device list without the emulator).
    if (linkPort_ == ICE_PORT_USB) {
        if (api.Open(linkPort_) != 1) return false;
        api.Hand(target().handshake);
        return true;
    }
    const IceHandle handle = api.OpenHandle();
    if (handle == ICE_INVALID_HANDLE) return false;
    api.CloseHandle(handle);
    return true;
}

void DebugSession::Run() {
    PostCommand([this] {
        if (!Apply(SessionInput::Run)) return;
        lastStop_ = 0;
        RunBody(true);
    });
}

void DebugSession::RunBody(bool start) {
    if (start) unwatched_ = false;
    if (start && stop_.load()) return;   // a Halt or Stop came first: its own work halts
    const bool ran = start ? engine_.RunUntilHalt(&stop_) : engine_.WaitForHalt(&stop_);
    // Ended by Halt or Stop: the halt path owns the emulator now.
    if (stop_.load()) return;
    EndRun(ran);
}

// A run whose polling failed may still go on: the session says halted only of
// a target it halted and whose PC it read. Otherwise nothing more is read or
// shown: the window keeps showing a run, and Halt recovers it.
void DebugSession::EndRun(bool ran) {
    if (!ran && !engine_.Halt()) {
        unwatched_ = true;
        return;
    }
    FinishCursorRun(true);
    if (!ReadPcAtStop() && !ran) {
        unwatched_ = true;
        return;
    }
    Apply(SessionInput::TargetHalted, ran ? EmulatorAnswer::Ok : EmulatorAnswer::Refused);
}

void DebugSession::Halt() {
    const SessionState was = state();
    if (was == SessionState::Stepping) {
        if (haltSearch_.load()) return;   // the search after a Halt ends by itself
        Apply(SessionInput::Halt);
        return;
    }
    if (!Apply(SessionInput::Halt)) return;
    Post([this] { HaltBody(); });
}

void DebugSession::HaltBody() {
    // The run's polling has ended (it ran before this job); the pause lets a
    // target that was just told to stop settle, as the emulator expects.
    processClock().sleepFor(haltPause_);
    if (state() == SessionState::Stopped) return;   // Stop's own work halts the target
    // The emulator of a run the session lost sight of may be back, the USB
    // one behind a new opening. A failed open keeps the link quiet, so the
    // window tells that the Halt did not go out.
    if (unwatched_) {
        if (!EmulatorThere()) {
            if (state() == SessionState::Stopped) return;
            events_.SessionEventRaised(SessionEvent::HaltNotSent, state());
            Apply(SessionInput::HaltSent, EmulatorAnswer::Refused);
            return;
        }
        unwatched_ = false;
    }
    if (!engine_.Halt()) {
        engine_.ShowError(kHaltErrorText);
        // Still running: watched again until it stops or the next Halt.
        if (Apply(SessionInput::HaltSent, EmulatorAnswer::Refused)) RunBody(false);
        return;
    }
    FinishCursorRun(true);
    if (target().cProject) {
        // A Stop that comes from here on ends the search; Halt is off from
        // the move that starts it.
        if (Apply(SessionInput::HaltSent, EmulatorAnswer::Search)) StepBody(true, true);
        return;
    }
    ReadPcAtStop();
    Apply(SessionInput::HaltSent, EmulatorAnswer::Ok);
}

bool DebugSession::HaltUnderWay() const {
    const SessionState s = state();
    return s == SessionState::Stopping || (s == SessionState::Stepping && haltSearch_.load());
}

bool DebugSession::HaltAllowed() const {
    const SessionState s = state();
    return s == SessionState::Running || (s == SessionState::Stepping && !haltSearch_.load());
}

void DebugSession::StepInto() { StartStep(true); }
void DebugSession::StepOver() { StartStep(false); }

// The stop request is cleared when the step begins, in the same move as its
// state: a Halt or Stop given from then on ends it.
void DebugSession::StartStep(bool into) {
    PostCommand([this, into] {
        if (Apply(into ? SessionInput::StepInto : SessionInput::StepOver)) StepBody(into, false);
    });
}

void DebugSession::StepBody(bool into, bool haltSearch) {
    const SessionTarget t = target();
    StepRequest request;
    request.stepInto = into;
    request.haltSearch = haltSearch;
    request.budget = t.port == ICE_PORT_USB ? kUsbStepBudget : kPortStepBudget;
    request.isCall = [&t](uint16_t word) { return IsCallInstruction(t.cpuBits, word); };
    request.runOver = [&t](uint16_t word) {
        return t.cProject && IsRuntimeHelperCall(t.cpuBits, t.runtimeHelpers, word);
    };
    request.stop = &stop_;
    int code = 0;
    const bool ok = engine_.StepToNextLine(request, code);
    pc_ = engine_.Pc();
    if (ok) {
        markFresh_ = true;
        lastStop_ = pc_.load();
    } else if (code != kStepEmulatorError && into && !haltSearch) {
        markFresh_ = false;   // the mark stays where the step started
    }
    Apply(SessionInput::StepEnded, ok ? EmulatorAnswer::Ok : EmulatorAnswer::NotFound);
}

void DebugSession::RunToCursor(uint32_t target, std::function<void()> started) {
    PostCommand([this, target, started = std::move(started)] {
        CursorBody(target, started);
    });
}

void DebugSession::CursorBody(uint32_t target, const std::function<void()>& started) {
    // The listed breakpoints are out of the way, and the target's is set,
    // before anything runs; a refusal has said so and the session stays halted.
    bool ready = true;
    for (const IceBreakpoint& bp : engine_.Breakpoints()) {
        if (!engine_.SetBreakpointState(bp.address, false)) {
            ready = false;
            break;
        }
    }
    if (ready) ready = engine_.SetBreakpointState(target, true);
    if (!ready) {
        EndCommand();
        engine_.RestoreBreakpoints();
        return;
    }
    cursorTarget_ = target;
    if (!Apply(SessionInput::RunToCursor)) {
        FinishCursorRun(true);   // a Stop came first
        return;
    }
    if (started) events_.RunOnWindowThread(started);
    if (stop_.load()) return;   // a Halt or Stop came first: its own work halts
    unwatched_ = false;
    const bool ran = engine_.RunUntilHalt(&stop_);
    if (stop_.load()) return;   // the halt path finishes the run
    EndRun(ran);
}

void DebugSession::FinishCursorRun(bool clearTarget) {
    const std::optional<uint32_t> target = std::exchange(cursorTarget_, std::nullopt);
    if (!target) return;
    if (clearTarget && !engine_.IsListed(*target) && !engine_.SetBreakpointState(*target, false)) return;
    engine_.RestoreBreakpoints();
}

void DebugSession::Reset(std::function<void(bool)> done) {
    PostCommand([this, done = std::move(done)] {
        lastStop_ = 0;
        markFresh_ = true;
        const bool ok = engine_.Reset() || engine_.ShowError("Reset Error!");
        if (ok) ReadPcAtStop();
        EndCommand();
        events_.RunOnWindowThread([&] { done(ok); });
    });
}

bool DebugSession::Read(std::function<void(CIceDebugger&)> read, std::function<void()> show) {
    const SessionState s = state();
    if (s != SessionState::Halted && !(s == SessionState::Stopped && linkOpen_.load())) return false;
    Post([this, read = std::move(read), show = std::move(show)] {
        read(engine_);
        if (show) events_.RunOnWindowThread(show);
    });
    return true;
}

void DebugSession::Stop(std::function<void()> done) {
    const std::optional<SessionState> was = Apply(SessionInput::Stop);
    if (!was) return;
    const bool targetRuns = *was != SessionState::Halted;
    Post([this, targetRuns, done = std::move(done)] {
        if (targetRuns) {
            engine_.Halt();
            FinishCursorRun(true);
        }
        if (target().mtp) engine_.api().PowerDown();
        if (linkOpen_.exchange(false)) engine_.api().Close();
        if (done) events_.RunOnWindowThread(done);
    });
}

}  // namespace quenlor::ide

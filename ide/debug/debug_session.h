#pragma once
// One debug session: the owner of the emulator from the start of debugging to
// its end. It keeps the run state as one state machine, runs every command
// that talks to the target on its own worker, one after the other, and tells
// the window what happened through DebugSessionEvents. The window sends it
// commands and renders its events; it never talks to the emulator itself
// while the session lives.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ide/debug/ice_debugger.h"

namespace quenlor::ide {

// Stopped: no session. Halted: the target waits. Running: it runs at full
// speed. Stepping: a source-level step or the search for a source line after
// a Halt. Stopping: a Halt is on its way to a running target.
enum class SessionState : uint8_t { Stopped, Halted, Running, Stepping, Stopping };

// What the window asks for, and what the worker reports back.
enum class SessionInput : uint8_t {
    Start,          // the start's download ended (worker)
    Run,
    Halt,
    StepInto,
    StepOver,
    RunToCursor,
    Stop,
    TargetHalted,   // a run ended: the target halted by itself or failed (worker)
    HaltSent,       // the halt command of a Halt went out (worker)
    StepEnded,      // a step or a halt search ended (worker)
};

// How the emulator answered the work of an input.
enum class EmulatorAnswer : uint8_t {
    Ok,
    Refused,     // a command failed; its error text was shown
    NotFound,    // a step ended without reaching a source line
    Search,      // the halt went out and a source line is still to be found
};

// What the window is told.
enum class SessionEvent : uint8_t {
    StateChanged,
    StepNotFound,    // the warning that no stop position was found
    PortNotOpened,   // the emulator did not open again for a command; nothing started
    // A Halt found the emulator of a run the session lost sight of gone: the
    // link, quiet after a failed open, said nothing; the window tells it.
    HaltNotSent,
};

// The text of a Halt the emulator did not take.
inline constexpr const char* kHaltErrorText = "Halt Error!";

// What a move does to the stop request, which ends a run's polling and a
// step's loop. It changes only with the state, in the same move, so no
// report of the worker can take back a Stop or Halt given meanwhile.
enum class StopRequest : uint8_t { Keep, Set, Clear };

struct SessionTransition {
    bool accepted = false;   // false: the input does nothing in this state
    SessionState next = SessionState::Stopped;
    std::vector<SessionEvent> events;
    StopRequest stop = StopRequest::Keep;
};

// The whole state machine: the next state and the events of one input.
SessionTransition NextSessionState(SessionState state, SessionInput input, EmulatorAnswer answer);

const char* SessionStateName(SessionState state);
const char* SessionInputName(SessionInput input);

// The window's run state of a session state: 0 Edit, 1 Debug, 3 Running.
int IdeRunStateOf(SessionState state);

// Called on the session's worker; the window handles each one on its own
// thread before it returns, as a window message sent by the worker.
class DebugSessionEvents {
public:
    virtual ~DebugSessionEvents() = default;
    virtual void SessionEventRaised(SessionEvent event, SessionState state) = 0;
    // Work the worker hands to the window's thread (results of reads, the
    // ends of starts and resets), in the order it was done.
    virtual void RunOnWindowThread(std::function<void()> work) = 0;
    // The worker has done every piece of work it was given (it does not wait).
    virtual void WorkerIdle() {}
};

// What the session needs to know of the project for its steps.
struct SessionTarget {
    int port = ICE_PORT_USB;
    int cpuBits = 14;
    bool cProject = false;
    int handshake = 1;
    bool mtp = false;
    // Code addresses of the C compiler's runtime helpers.
    std::vector<uint16_t> runtimeHelpers;
};

// Call words of the target's instruction set.
bool IsCallInstruction(int cpuBits, uint16_t word);
// A call of one of the helpers, which even Step Into runs at full speed.
bool IsRuntimeHelperCall(int cpuBits, const std::vector<uint16_t>& helpers, uint16_t word);

// Source-level steps over USB take up to this many instruction steps; over a
// COM port or the driver device, whose round trips are slow, fewer.
inline constexpr int kUsbStepBudget = 1000;
inline constexpr int kPortStepBudget = 60;

class DebugSession {
public:
    DebugSession(CIceDebugger& engine, DebugSessionEvents& events);
    // Ends a run or step at its next poll and waits for the worker.
    ~DebugSession();
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    SessionState state() const { return state_.load(); }
    // Work is queued or running on the worker.
    bool Busy() const { return pending_.load() != 0; }
    // The target may be read: a session halted and no work queued.
    bool Idle() const { return state() == SessionState::Halted && !Busy(); }
    // The link is open (a session, or a download without one).
    bool LinkOpen() const { return linkOpen_.load(); }
    // The PC the worker read at the last stop.
    uint32_t Pc() const { return pc_.load(); }
    // Where the execution mark goes: the PC, or once the address the last
    // step started from when that step ended without a line.
    uint32_t TakeExecutionAddress();
    // Taken by each piece of work when it starts.
    void SetTarget(SessionTarget target);
    SessionTarget target() const;
    // Copies the worker works from (the device record; the line table with
    // its file list), handed over as a piece of work: the worker takes each
    // up between two others and owns it from then on, so the window's own
    // records may change meanwhile.
    void HandOver(CDeviceInfo device);
    void HandOver(LineMap lines);
    void SetHaltPause(std::chrono::milliseconds pause) { haltPause_ = pause; }
    // For tests: runs on the worker inside a command's state move, after the
    // move took the command's pending mark back and before the state moves,
    // with the state's lock held.
    void SetCommandMoveHook(std::function<void()> hook);

    // --- Link (the worker; `done` on the window's thread) ---------------------
    // _SetUsb, _Open, the handshake, the chip information of MTP chips, the
    // port and the power selection. done(opened, cifSent).
    void OpenLink(int power, std::function<void(bool opened, bool cifSent)> done);
    // The link is open from here on; for a start without a session.
    void OpenLinkIfClosed(std::function<void(bool opened)> done);
    // Any work on the emulator while no session runs (downloads, Clear Memory);
    // `done` gets its result.
    void Work(std::function<bool(CIceDebugger&)> work, std::function<void(bool)> done);
    // Work of the session that a pulled emulator must not leave unsaid (the
    // breakpoint commands): first the check of Run and the steps that the
    // emulator is there (EmulatorThere). done(there, ok) on the window's
    // thread; when it is not there, nothing was sent and `work` did not run.
    void WorkIfThere(std::function<bool(CIceDebugger&)> work, std::function<void(bool there, bool ok)> done);

    // --- Session commands (the window's thread) ------------------------------
    // The start's download went well (`ok`): the session is halted.
    void Started(bool ok);
    // Run, the steps, run to the cursor and Reset first check on the worker
    // that the emulator is there: the USB emulator is opened again, the port
    // road opens and closes its port. When it does not open, PortNotOpened
    // (after the link's own box on the port road) and nothing else. One
    // command at a time: another given before the first moved the state, or
    // while a Reset runs, is refused.
    void Run();
    void Halt();
    void StepInto();
    void StepOver();
    // Runs to `target` with the listed breakpoints out of the way: they are
    // cleared and the target's set before the state moves and the target
    // runs; a refusal leaves the session halted after the engine's text.
    // `started` runs on the window's thread once the state moved, before the
    // target runs.
    void RunToCursor(uint32_t target, std::function<void()> started = {});
    // The reset of the target; `done` after it, with its result (not called
    // when the emulator did not open).
    void Reset(std::function<void(bool)> done);
    // Reads of the target: `read` runs on the worker, `show` on the window's
    // thread. Refused (nothing runs) unless the session is halted, or no
    // session runs and the link is open (after a download).
    bool Read(std::function<void(CIceDebugger&)> read, std::function<void()> show);
    // Ends the session: halts a target that runs, powers an MTP chip down and
    // closes the link. `done` on the window's thread.
    void Stop(std::function<void()> done);
    // Closes the link when no session runs.
    void CloseLink();

    // Halt does something: a run, or a step that is not the search after a
    // Halt. The search is marked in the same move that starts it.
    bool HaltAllowed() const;
    // A Halt is on its way or its search for a source line runs.
    bool HaltUnderWay() const;

private:
    struct Job {
        std::function<void()> body;
    };
    void Post(std::function<void()> body);
    void WorkerLoop();
    // Applies an input: the state it moved from, or nothing when the state
    // machine refuses it.
    std::optional<SessionState> Apply(SessionInput input, EmulatorAnswer answer = EmulatorAnswer::Ok);
    void StartStep(bool into);
    // A command of the halted session, on the worker: nothing when the
    // session is no longer halted, or when the emulator is not there. The
    // command stays pending until its state move (Apply) or until `body`
    // ends it (EndCommand).
    void PostCommand(std::function<void()> body);
    void EndCommand() { commandPending_ = false; }
    // The emulator answers an open: the USB emulator opened again with its
    // handshake, the port road's port opened and closed.
    bool EmulatorThere();
    void StepBody(bool into, bool haltSearch);
    // A run and its polling; `start` false watches a target that runs already.
    void RunBody(bool start);
    // The end of a run that no Halt or Stop ended; `ran` false: its polling failed.
    void EndRun(bool ran);
    void CursorBody(uint32_t target, const std::function<void()>& started);
    void HaltBody();
    // The listed breakpoints back in the emulator after a run to the cursor.
    void FinishCursorRun(bool clearTarget);
    // The PC after a stop, for the window; its failure says so.
    bool ReadPcAtStop();
    bool OpenLinkBody(int power, bool& cifSent);

    CIceDebugger& engine_;
    DebugSessionEvents& events_;
    mutable std::mutex targetMutex_;
    SessionTarget target_;
    // The state and the stop request move together under stateMutex_ (never
    // held across an emulator call); each may be read alone at any time.
    std::mutex stateMutex_;
    std::atomic<SessionState> state_{SessionState::Stopped};
    StopFlag stop_{0};
    // A command was given and has not yet moved the state or ended. Taken
    // under stateMutex_, together with the look at the state.
    std::atomic<bool> commandPending_{false};
    std::function<void()> commandMoveHook_;   // under stateMutex_
    // The worker's: the copies handed over, the port the link was set up for.
    std::unique_ptr<CDeviceInfo> device_;
    int linkPort_ = ICE_PORT_USB;
    std::atomic<int> pending_{0};
    std::atomic<bool> linkOpen_{false};
    std::atomic<uint32_t> pc_{0};
    // The step that runs is the search after a Halt; moves with the state.
    std::atomic<bool> haltSearch_{false};
    std::atomic<bool> markFresh_{true};
    std::atomic<uint32_t> lastStop_{0};
    std::optional<uint32_t> cursorTarget_;   // the worker's
    // The worker's: a run whose polling failed and whose target the session
    // could not halt (or whose PC it could not read) runs on, unwatched,
    // until Halt or Stop.
    bool unwatched_ = false;
    std::chrono::milliseconds haltPause_{200};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    std::thread worker_;
};

}  // namespace quenlor::ide

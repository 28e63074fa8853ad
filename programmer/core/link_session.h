#pragma once
// The one way to the open programmer, shared by every family's link, the
// command sets built on it, the firmware update and the programmer's limit
// area. It writes the 65-byte output reports (report id 0 first), waits for
// the 64-byte input reports under the deadline rules below, passes the
// hardware library's chip and programmer-memory calls through, and keeps how
// the last request ended. Nothing else writes a report.
//
// Waiting is bounded three ways: by the request's number of reads, by its own
// deadline on the process clock, and by the operation's deadline when one is
// set, so a programmer that answers just after every time-out cannot stretch
// a read of the chip into hours. A programmer that is gone ends the wait at
// once, and every later request of the session too, until it is opened
// again. Nothing here logs: the caller reports.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "programmer/core/step_result.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

// How the session's last request ended.
enum class LinkOutcome {
    Acknowledged,
    Refused,          // a reply came and was not the acknowledge
    WrongReply,       // a reply came and failed the check of its frame
    NoAnswer,         // no reply within the reads and the deadline
    NoAnswerThrough,  // no reply came through the programmer's bridge
    DeviceGone,  // the programmer left the bus
    NotSent,     // bad arguments, or the report was not written
    OutOfTime,   // the operation's deadline has passed
};

inline constexpr size_t kLinkReportSize = 65;

// How long a request waits for its reply: up to `reads` reads of `readMs`
// each, all within `deadline`.
struct ReplyWait {
    uint32_t reads = 1;
    uint32_t readMs = 1000;
    std::chrono::milliseconds deadline{1000};

    static ReplyWait once(uint32_t readMs) { return {1, readMs, std::chrono::milliseconds(readMs)}; }
    // The longest this wait may take on its own: its reads, or its deadline
    // where that is shorter.
    std::chrono::milliseconds bound() const;
};

// Told of every wait for a reply, with the request's own bound as it starts;
// the fault matrix holds each wait to it.
class LinkWaitWatch {
public:
    virtual ~LinkWaitWatch() = default;
    virtual void waitStarts(std::chrono::milliseconds bound) = 0;
    virtual void waitEnds() = 0;
};
// Null: nobody watches (the program).
void SetLinkWaitWatchForTesting(LinkWaitWatch* watch);

// What the user reads of a step's cause, in the language `langId`: the link's
// part (the programmer left, did not answer, reported the request failed),
// naming the serial port `via` when the request went through one; empty when
// the link did its part.
std::string LinkCauseText(StepCause cause, int langId, const std::string& via = {});

class LinkSession {
public:
    LinkOutcome LastOutcome() const { return outcome_; }
    // Why a step that failed on the last request failed, as a step's cause:
    // the one place a link outcome becomes one. A programmer that left the
    // bus is the cause of whatever failed after it.
    StepCause LastCause() const;
    // The serial port the last request went through; empty when it went to
    // the programmer.
    const std::string& LastPort() const { return port_; }

    bool Open(uint16_t vendorId, uint16_t productId, const std::string& path);
    // The programmer the session opened is no longer on the bus; false for a
    // session never opened.
    bool LeftTheBus() const;
    // A programmer of the kind the session opened is on the bus, under any
    // path: one that restarted into its boot loader comes back under another.
    bool KindOnTheBus() const;
    void Close();
    void GetPortInfo(uint16_t vendorId, uint16_t productId, corvix::PortPaths& paths);

    // Every later wait ends by `deadline` (an operation's whole budget);
    // nullopt lifts it.
    void SetOperationDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    std::optional<std::chrono::steady_clock::time_point> OperationDeadline() const { return operationDeadline_; }
    // The operation's deadline has passed (the outcome says so too).
    bool OutOfTime();

    // One whole report of kLinkReportSize bytes, report id 0 first.
    bool SendReport(const uint8_t* report, uint32_t writeMs);
    // A 64-byte message as one report (report id 0, then the message).
    bool SendMessage(const uint8_t* message, uint32_t writeMs);
    // The first reply of `length` bytes (at most 64) that arrives within
    // `wait`; its bytes fill `buffer`. A reply that arrived counts as
    // acknowledged until the caller judges it (Judge).
    bool AwaitReply(uint8_t* buffer, uint32_t length, ReplyWait wait);
    // The caller's judgement of a reply that arrived: Acknowledged or Refused.
    bool Judge(bool good);
    bool Fail(LinkOutcome outcome);
    // How a request through the serial port at `port` ended (no programmer
    // on that road: a hung-up port leaves none off the bus).
    bool OverPort(const std::string& port, LinkOutcome outcome);

    // The hardware library's own calls; nonzero (1 for the memory calls) is
    // success, and the outcome follows.
    uint8_t ConfigureVdd(const uint8_t* supply);
    uint8_t ConfigureAlgorithm(const uint8_t* algorithm, uint8_t* region);
    uint8_t InitMCU();
    uint8_t UnInitMCU();
    uint8_t CheckVersion(uint32_t word);
    uint8_t EraseMcu(const uint32_t* address, const uint8_t* mode);
    uint8_t EraseFlash(uint32_t* value, uint8_t* status);
    // The programmer-memory calls end by the operation's deadline: each of
    // their requests waits no longer than its share of the time left.
    uint8_t WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    uint8_t ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
    uint8_t WriteCode(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    uint8_t WriteOption(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    uint8_t ReadCode(uint64_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
    uint8_t ReadOption(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    uint8_t OtherCmd(uint32_t code, const uint8_t* buffer);

private:
    // `bound`: how long the library may wait for the call's replies.
    template <typename Call>
    uint8_t library(std::chrono::milliseconds bound, Call call);
    // The time-out of each request of a block call of `length` bytes, cut
    // to its share of what is left of the operation's deadline.
    uint32_t requestTimeout(uint32_t length, uint32_t timeoutMs) const;
    // A report that did not go out: NotSent, or DeviceGone when the
    // programmer is no longer on the bus.
    bool unsent();
    // The paths of every programmer of the session's kind on the bus now.
    corvix::PortPaths PathsOfKind() const;

    LinkOutcome outcome_ = LinkOutcome::Acknowledged;
    // The serial port of the last request; empty for the programmer's.
    std::string port_;
    // The programmer left the bus since the session opened.
    bool gone_ = false;
    // What the session opened, to look for it on the bus.
    uint16_t vendorId_ = 0;
    uint16_t productId_ = 0;
    std::string path_;
    std::optional<std::chrono::steady_clock::time_point> operationDeadline_;
};

// Sets an operation's deadline on a session for the life of the object.
class ScopedOperationDeadline {
public:
    // In place of any deadline in force, not within it: work that must be
    // done however the operation around it spent its time.
    struct OfItsOwn {};

    ScopedOperationDeadline(LinkSession& session, std::chrono::milliseconds budget);
    ScopedOperationDeadline(LinkSession& session, std::chrono::milliseconds budget, OfItsOwn);
    // An end already fixed (a run's); an earlier one in force still holds.
    ScopedOperationDeadline(LinkSession& session, std::chrono::steady_clock::time_point deadline);
    ~ScopedOperationDeadline();
    ScopedOperationDeadline(const ScopedOperationDeadline&) = delete;
    ScopedOperationDeadline& operator=(const ScopedOperationDeadline&) = delete;

private:
    LinkSession& session_;
    std::optional<std::chrono::steady_clock::time_point> previous_;
};

}  // namespace quenlor

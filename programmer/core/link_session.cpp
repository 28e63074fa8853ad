/*
 * Drives the open programmer through the corvix library and records how each request ended.
 * Reports go out through SendReport and SendMessage, and AwaitReply polls for replies. Every
 * wrapped library call passes through library(), which turns the library's failure kinds into a
 * LinkOutcome. The gone_ flag, once set, fails every later request until Open is called. An
 * optional operation deadline, set in nested scopes by ScopedOperationDeadline, cuts every wait.
 * LastCause and LinkCauseText turn the last outcome into a step cause and then into user text, and
 * WatchedWait tells a test watch of each wait.
 */
#include "programmer/core/link_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/clock.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

using std::chrono::milliseconds;

namespace {

// Each WatchedWait loads this once, so a watch swapped mid-wait still gets the waitEnds that
// matches the start it was told of.
std::atomic<LinkWaitWatch*> waitWatch{nullptr};

// Tells the watch, if any, of one wait from start to end.
class WatchedWait {
public:
    // The destructor's waitEnds runs on every return path of the waiting function, early ones
    // included.
    explicit WatchedWait(milliseconds bound) : watch_(waitWatch.load()) {
        if (watch_) watch_->waitStarts(bound);
    }
    ~WatchedWait() {
        if (watch_) watch_->waitEnds();
    }
    WatchedWait(const WatchedWait&) = delete;
    WatchedWait& operator=(const WatchedWait&) = delete;

private:
    LinkWaitWatch* watch_;
};

}  // namespace

void SetLinkWaitWatchForTesting(LinkWaitWatch* watch) { waitWatch.store(watch); }

// The product is taken in 64 bits so a large count cannot wrap. For example, 5 reads of 200 ms
// with a 700 ms deadline give 700 ms, and with a 2000 ms deadline they give 1000 ms.
milliseconds ReplyWait::bound() const { return std::min(deadline, milliseconds(int64_t{reads} * readMs)); }

bool LinkSession::Open(uint16_t vendorId, uint16_t productId, const std::string& path) {
    // Reopening clears the gone latch and the port, and it stores the ids and path that LeftTheBus
    // and KindOnTheBus search for.
    gone_ = false;
    port_.clear();
    vendorId_ = vendorId;
    productId_ = productId;
    path_ = path;
    // A nonzero return from corvix::Open means Acknowledged; zero means Refused.
    return Judge(corvix::Open(vendorId, productId, path, 1000) != 0);
}

void LinkSession::Close() { corvix::Close(); }

void LinkSession::GetPortInfo(uint16_t vendorId, uint16_t productId, corvix::PortPaths& paths) {
    corvix::GetPortInfo(vendorId, productId, paths);
}

void LinkSession::SetOperationDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    operationDeadline_ = deadline;
}

bool LinkSession::OutOfTime() {
    // Without a deadline, or before it, the outcome is left alone; only a passed deadline records
    // OutOfTime.
    if (!operationDeadline_ || processClock().monotonic() < *operationDeadline_) return false;
    outcome_ = LinkOutcome::OutOfTime;
    return true;
}

bool LinkSession::Fail(LinkOutcome outcome) {
    outcome_ = outcome;
    // The latch is set only by DeviceGone on a programmer request (port_ empty) and never cleared
    // here, so a serial port that hangs up does not mark the programmer gone.
    gone_ = gone_ || (outcome == LinkOutcome::DeviceGone && port_.empty());
    return false;
}

bool LinkSession::OverPort(const std::string& port, LinkOutcome outcome) {
    // OverPort leaves gone_ untouched and returns true only for Acknowledged.
    port_ = port;
    outcome_ = outcome;
    return outcome == LinkOutcome::Acknowledged;
}

corvix::PortPaths LinkSession::PathsOfKind() const {
    corvix::PortPaths paths;
    corvix::GetPortInfo(vendorId_, productId_, paths);
    return paths;
}

bool LinkSession::LeftTheBus() const {
    // A vendor id of 0 means the session was never opened, so nothing can have left.
    if (vendorId_ == 0) return false;
    const corvix::PortPaths paths = PathsOfKind();
    // With no path recorded, gone means the first path of the kind is empty; with a path, it means
    // that path is no longer listed.
    return path_.empty() ? paths.front().empty() : std::find(paths.begin(), paths.end(), path_) == paths.end();
}

bool LinkSession::KindOnTheBus() const { return vendorId_ != 0 && !PathsOfKind().front().empty(); }

// A write that failed because the programmer left is reported as DeviceGone rather than NotSent.
bool LinkSession::unsent() { return Fail(LeftTheBus() ? LinkOutcome::DeviceGone : LinkOutcome::NotSent); }

bool LinkSession::Judge(bool good) {
    outcome_ = good ? LinkOutcome::Acknowledged : LinkOutcome::Refused;
    return good;
}

bool LinkSession::SendReport(const uint8_t* report, uint32_t writeMs) {
    // The checks run in order: null report, gone latch, then deadline. None of them touches the
    // hardware, and only a return of 1 from HidWrite counts as written.
    port_.clear();
    if (!report) return Fail(LinkOutcome::NotSent);
    if (gone_) return Fail(LinkOutcome::DeviceGone);
    if (OutOfTime()) return false;
    if (corvix::HidWrite(report, static_cast<uint32_t>(kLinkReportSize), writeMs) == 1) return true;
    return unsent();
}

bool LinkSession::SendMessage(const uint8_t* message, uint32_t writeMs) {
    if (!message) return Fail(LinkOutcome::NotSent);
    // Zero-initialised, so byte 0 (the report id) is 0; bytes 1..64 take the message, which must
    // hold at least 64 bytes.
    std::array<uint8_t, kLinkReportSize> report{};
    std::memcpy(&report[1], message, kLinkReportSize - 1);
    return SendReport(report.data(), writeMs);
}

bool LinkSession::AwaitReply(uint8_t* buffer, uint32_t length, ReplyWait wait) {
    port_.clear();
    // A zero length is refused as NotSent before any read is tried.
    if (!buffer || length == 0) return Fail(LinkOutcome::NotSent);
    if (gone_) return Fail(LinkOutcome::DeviceGone);
    // The watch is told the request's own bound, even when the operation's deadline cuts the wait
    // shorter.
    const WatchedWait watched(wait.bound());
    Clock& clock = processClock();
    const auto start = clock.monotonic();
    auto end = start + wait.bound();
    // end is the earlier of start plus bound and the operation deadline. For example, with a 1000
    // ms bound and the deadline 300 ms away, end is start plus 300 ms, and operationBound lets the
    // failure say OutOfTime rather than NoAnswer.
    const bool operationBound = operationDeadline_ && *operationDeadline_ < end;
    if (operationBound) end = *operationDeadline_;
    for (uint32_t i = 0; i < wait.reads; ++i) {
        // The first read starts where the wait does, so it gets its whole time.
        const auto now = i == 0 ? start : clock.monotonic();
        if (now >= end) break;
        // Each read waits for the smaller of readMs and what is left; with readMs 200 and 150 ms
        // left, it waits 150.
        const auto left = std::chrono::duration_cast<milliseconds>(end - now).count();
        const int got =
            corvix::HidReadReport(buffer, length, static_cast<uint32_t>(std::min<int64_t>(wait.readMs, left)));
        // 1 is a reply and a negative return means the device is gone; any other value goes on to
        // the next read.
        if (got == 1) return Judge(true);
        if (got < 0) return Fail(LinkOutcome::DeviceGone);
    }
    if (operationBound && clock.monotonic() >= end) return Fail(LinkOutcome::OutOfTime);
    return Fail(LinkOutcome::NoAnswer);
}

// The library's calls wait inside it; past the operation's deadline none starts.
constexpr milliseconds kReply{corvix::kReplyTimeoutMs};

template <typename Call>
uint8_t LinkSession::library(milliseconds bound, Call call) {
    // This repeats SendReport's checks. Fail's false converts to 0, the library's failure value,
    // so a caller sees the same result as a failed call.
    port_.clear();
    if (gone_) return Fail(LinkOutcome::DeviceGone);
    if (OutOfTime()) return 0;
    // The lambda scopes the watch so waitEnds fires when the call returns, before LastCallFailure
    // is asked.
    const uint8_t result = [&] {
        const WatchedWait watched(bound);
        return call();
    }();
    // Any nonzero result is Acknowledged and goes back unchanged.
    if (result != 0) {
        Judge(true);
        return result;
    }
    // NotSent goes through unsent so a programmer that left becomes DeviceGone. None, WrongReply
    // and Refused all become Refused, so this path never records LinkOutcome::WrongReply.
    switch (corvix::LastCallFailure()) {
    case corvix::CallFailure::NotSent: unsent(); break;
    case corvix::CallFailure::NoReply: Fail(LinkOutcome::NoAnswer); break;
    case corvix::CallFailure::Gone: Fail(LinkOutcome::DeviceGone); break;
    case corvix::CallFailure::None:
    case corvix::CallFailure::WrongReply:
    case corvix::CallFailure::Refused: Fail(LinkOutcome::Refused); break;
    }
    return result;
}

StepCause LinkSession::LastCause() const {
    // The serial road reaches no programmer: only its own request counts.
    if (gone_ && port_.empty()) return StepCause::DeviceGone;
    // Each failing outcome maps one-to-one onto a step cause of the same name.
    switch (outcome_) {
    case LinkOutcome::Refused: return StepCause::Refused;
    case LinkOutcome::WrongReply: return StepCause::WrongReply;
    case LinkOutcome::NoAnswer: return StepCause::NoAnswer;
    case LinkOutcome::NoAnswerThrough: return StepCause::NoAnswerThrough;
    case LinkOutcome::DeviceGone: return StepCause::DeviceGone;
    case LinkOutcome::NotSent: return StepCause::NotSent;
    case LinkOutcome::OutOfTime: return StepCause::OutOfTime;
    case LinkOutcome::Acknowledged: break;
    }
    // The link did its part: what failed is what came over it.
    return StepCause::Mismatch;
}

std::string LinkCauseText(StepCause cause, int langId, const std::string& via) {
    // On a serial port no programmer takes part: whatever came back is the
    // chip's, and the port is what the user can look at.
    if (!via.empty()) {
        // Refused and WrongReply share one port text, as do NoAnswer and NoAnswerThrough.
        // OutOfTime and every other cause fall through to the programmer texts below.
        switch (cause) {
        case StepCause::Refused:
        case StepCause::WrongReply: return programmerText(IDS_PORT_WRONG_REPLY, langId, {via});
        case StepCause::NoAnswer:
        case StepCause::NoAnswerThrough: return programmerText(IDS_PORT_NO_ANSWER, langId, {via});
        case StepCause::DeviceGone: return programmerText(IDS_PORT_GONE, langId, {via});
        case StepCause::NotSent: return programmerText(IDS_PORT_NOT_SENT, langId, {via});
        default: break;
        }
    }
    switch (cause) {
    case StepCause::Refused: return programmerText(IDS_LINK_REFUSED, langId);
    case StepCause::WrongReply: return programmerText(IDS_LINK_WRONG_REPLY, langId);
    case StepCause::NoAnswer: return programmerText(IDS_LINK_NO_ANSWER, langId);
    case StepCause::NoAnswerThrough: return programmerText(IDS_LINK_NO_ANSWER_THROUGH, langId);
    case StepCause::DeviceGone: return programmerText(IDS_LINK_GONE, langId);
    case StepCause::NotSent: return programmerText(IDS_LINK_NOT_SENT, langId);
    case StepCause::OutOfTime: return programmerText(IDS_OPERATION_TIMED_OUT, langId);
    case StepCause::Mismatch:
    case StepCause::Exception:
    case StepCause::Cancelled: break;
    }
    // Mismatch, Exception and Cancelled get empty text.
    return {};
}

uint8_t LinkSession::ConfigureVdd(const uint8_t* supply) {
    // Set-up calls are bounded by kReply, and the erase calls below by kEraseTimeoutMs.
    return library(kReply, [&] { return corvix::ConfigureVdd(supply); });
}

uint8_t LinkSession::ConfigureAlgorithm(const uint8_t* algorithm, uint8_t* region) {
    return library(kReply, [&] { return corvix::ConfigureAlgorithm(algorithm, region); });
}

uint8_t LinkSession::InitMCU() { return library(kReply, [&] { return corvix::InitMCU(); }); }

uint8_t LinkSession::UnInitMCU() { return library(kReply, [&] { return corvix::UnInitMCU(); }); }

uint8_t LinkSession::CheckVersion(uint32_t word) { return library(kReply, [&] { return corvix::CheckVersion(word); }); }

uint8_t LinkSession::EraseMcu(const uint32_t* address, const uint8_t* mode) {
    return library(milliseconds(corvix::kEraseTimeoutMs), [&] { return corvix::EraseMcu(address, mode); });
}

uint8_t LinkSession::EraseFlash(uint32_t* value, uint8_t* status) {
    return library(milliseconds(corvix::kEraseTimeoutMs), [&] { return corvix::EraseFlash(value, status); });
}

uint32_t LinkSession::requestTimeout(uint32_t length, uint32_t timeoutMs) const {
    // The time-out is min(timeoutMs, max(1, ms left / requests)). With 3000 ms left and 10
    // requests, a 1000 ms time-out becomes 300. Once the deadline has passed it becomes 1.
    if (!operationDeadline_) return timeoutMs;
    const int64_t left =
        std::chrono::duration_cast<milliseconds>(*operationDeadline_ - processClock().monotonic()).count();
    const int64_t requests = corvix::CallRequests(length);
    return static_cast<uint32_t>(std::min<int64_t>(timeoutMs, std::max<int64_t>(1, left / requests)));
}

uint8_t LinkSession::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    timeoutMs = requestTimeout(length, timeoutMs);
    // The watch bound is computed from the already cut time-out.
    return library(corvix::CallWaitBound(length, timeoutMs),
                   [&] { return corvix::WriteFlash(address, data, length, timeoutMs); });
}

uint8_t LinkSession::ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    timeoutMs = requestTimeout(length, timeoutMs);
    return library(corvix::CallWaitBound(length, timeoutMs),
                   [&] { return corvix::ReadFlash(address, buffer, length, timeoutMs); });
}

uint8_t LinkSession::WriteCode(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    // Unlike WriteFlash and ReadFlash, the caller's time-out reaches the library uncut; only
    // library()'s start check applies the deadline.
    return library(corvix::CallWaitBound(length, timeoutMs),
                   [&] { return corvix::WriteCode(address, data, length, timeoutMs); });
}

uint8_t LinkSession::WriteOption(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return library(corvix::CallWaitBound(length, timeoutMs),
                   [&] { return corvix::WriteOption(address, data, length, timeoutMs); });
}

uint8_t LinkSession::ReadCode(uint64_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return library(corvix::CallWaitBound(length, timeoutMs),
                   [&] { return corvix::ReadCode(address, buffer, length, timeoutMs); });
}

uint8_t LinkSession::ReadOption(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return library(kReply, [&] { return corvix::ReadOption(a, b, c, d); });
}

uint8_t LinkSession::OtherCmd(uint32_t code, const uint8_t* buffer) {
    return library(kReply, [&] { return corvix::OtherCmd(code, buffer); });
}

ScopedOperationDeadline::ScopedOperationDeadline(LinkSession& session, milliseconds budget)
    : ScopedOperationDeadline(session, processClock().monotonic() + budget) {}

ScopedOperationDeadline::ScopedOperationDeadline(LinkSession& session, milliseconds budget, OfItsOwn)
    : session_(session), previous_(session.OperationDeadline()) {
    // The new end replaces the one in force, even when it is later.
    session_.SetOperationDeadline(processClock().monotonic() + budget);
}

ScopedOperationDeadline::ScopedOperationDeadline(LinkSession& session, std::chrono::steady_clock::time_point deadline)
    : session_(session), previous_(session.OperationDeadline()) {
    // The earlier end wins; with an outer end 5 s away, a 10 s budget still ends in 5 s.
    session_.SetOperationDeadline(previous_ ? std::min(deadline, *previous_) : deadline);
}

// Restores exactly the earlier value, nullopt included, so nested scopes must end in reverse
// order.
ScopedOperationDeadline::~ScopedOperationDeadline() { session_.SetOperationDeadline(previous_); }

}  // namespace quenlor

#pragma once
// The fault matrix: every operation a road (a chip family over one kind of
// programmer) offers, run once cleanly, then once for each trouble at the
// first, middle and last request of each command the clean run sent, and
// once with the socket empty. Every run falls in one class; only a failure
// that says why and a pass that ends as the clean run ended hold. A failure
// says why with the cause the link saw of its trouble, once (cause::fits),
// right after the failed step's line, and tells what it left behind after
// both; while the programmer stays, it leaves what the operation keeps as it
// found it. A pass shows the clean run's end line and no line the clean run
// never gave.
//
// The judge is tried on every run too: the run is judged again as a program
// with each of five faults would have shown it (a failure reported as PASS,
// every cause line dropped, each cause line before its step's line, what the
// failure left behind told before the step's line, what the operation keeps
// left changed), and each such plant must fail the matrix.
//
// Time is virtual: the matrix's clock advances at once when anything
// sleeps or waits. A run hangs when one request waits longer than its own
// bound (its reads times their time-out, or the shorter deadline the link
// gives it), as the link session tells it; each case's longest wait is
// printed, so a slow failure shows. A run still going after kRunBudget of
// virtual time, each request within its bound, hangs too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/own_texts.h"
#include "programmer/core/link_session.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/shared_texts.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/core/testing/run_as_window.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::fault_matrix {

// Chip and programmer memory as the matrix compares them, region by region.
using State = std::vector<std::vector<uint8_t>>;

inline constexpr uint8_t kDownload = kDownloadButton;
// Nor is the menu's firmware update.
inline constexpr uint8_t kFirmwareUpdate = 0xFE;

// `size` bytes of a simulated memory from `address`, as a State region.
template <typename Memory>
std::vector<uint8_t> bytesOf(const Memory& memory, uint64_t address, size_t size) {
    std::vector<uint8_t> bytes(size);
    memory.read(address, bytes);
    return bytes;
}

enum class Trouble { NoReply, WrongAck, Garbage, ShortReply, LateReply, WriteFails, Unplug, Latency, NoChip };

inline const char* troubleName(Trouble t) {
    switch (t) {
    case Trouble::NoReply: return "no reply";
    case Trouble::WrongAck: return "wrong acknowledge";
    case Trouble::Garbage: return "garbage";
    case Trouble::ShortReply: return "short reply";
    case Trouble::LateReply: return "late reply";
    case Trouble::WriteFails: return "write fails";
    case Trouble::Unplug: return "unplugged";
    case Trouble::Latency: return "slow from here on";
    case Trouble::NoChip: return "no chip";
    }
    return "?";
}

enum class Outcome {
    FailWithReason,
    FailWithout,
    StaleLight,
    PassRight,
    PassWrong,
    Hang,
    FailLeftStray,
    FailRepeated,
    FailHidingGone,
    FailWrongCause,
    FailCauseMisplaced,
    FailLeftBehindMisplaced,
    FailKeptChanged,
    PassWithoutEnd,
    PassWithFailureLine,
};

inline const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::FailWithReason: return "FAIL with a reason";
    case Outcome::FailWithout: return "FAIL without a reason";
    case Outcome::StaleLight: return "stale light";
    case Outcome::PassRight: return "PASS";
    case Outcome::PassWrong: return "PASS with a wrong end state";
    case Outcome::Hang: return "hang";
    case Outcome::FailLeftStray: return "FAIL leaving bytes neither the start nor the clean end had";
    case Outcome::FailRepeated: return "FAIL saying why more than once";
    case Outcome::FailHidingGone: return "FAIL not saying once that the programmer was disconnected";
    case Outcome::FailWrongCause: return "FAIL without the cause the link saw, or with another";
    case Outcome::FailCauseMisplaced: return "FAIL with its cause not right after the failed step's line";
    case Outcome::FailLeftBehindMisplaced:
        return "FAIL telling what it left behind before the failed step's line and its cause";
    case Outcome::FailKeptChanged: return "FAIL leaving changed, with the programmer there, what the operation keeps";
    case Outcome::PassWithoutEnd: return "PASS without the clean run's end line";
    case Outcome::PassWithFailureLine: return "PASS with a line the clean run never gave";
    }
    return "?";
}

// A reply this slow outlasts the packet link's reads, not the chip links'.
inline constexpr std::chrono::milliseconds kSlowReply{1200};
// Virtual time one run may take before it counts as hung, however short
// each of its waits.
inline constexpr std::chrono::hours kRunBudget{2};

// Thrown by the clock when a run outlasts its budget or a request its bound;
// no std::exception, so that no step takes it for a failure of its own.
struct RunHung {};

class MatrixClock final : public Clock, public LinkWaitWatch {
public:
    std::chrono::system_clock::time_point now() const override { return wall_; }
    std::chrono::steady_clock::time_point monotonic() const override { return mono_; }
    // Called after every pause, as the window's device notices come in
    // while a step waits.
    std::function<void()> onPause;

    void sleepFor(std::chrono::milliseconds d) override {
        wall_ += d;
        mono_ += d;
        if (onPause) onPause();
        if (wait_ && mono_ > wait_->start + wait_->bound) {
            hang_ = "a request waited past its bound of " + std::to_string(wait_->bound.count()) + " ms";
        } else if (deadline_ && mono_ > *deadline_) {
            hang_ = "the run went on past its budget";
        } else {
            return;
        }
        deadline_.reset();
        throw RunHung{};
    }
    void startRun() {
        deadline_ = mono_ + kRunBudget;
        longestWait_ = {};
        hang_.clear();
    }
    void endRun() { deadline_.reset(); }
    // The longest a request of the last run waited for its reply.
    std::chrono::milliseconds longestWait() const { return longestWait_; }
    // How the last run hung; empty when it did not.
    const std::string& hang() const { return hang_; }

    void waitStarts(std::chrono::milliseconds bound) override { wait_ = Wait{mono_, bound}; }
    void waitEnds() override {
        if (!wait_) return;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(mono_ - wait_->start);
        longestWait_ = std::max(longestWait_, waited);
        wait_.reset();
    }

private:
    struct Wait {
        std::chrono::steady_clock::time_point start;
        std::chrono::milliseconds bound;
    };
    std::chrono::system_clock::time_point wall_ = std::chrono::system_clock::from_time_t(1797235509);
    std::chrono::steady_clock::time_point mono_{};
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::optional<Wait> wait_;
    std::chrono::milliseconds longestWait_{};
    std::string hang_;
};

struct Operation {
    std::string name;
    uint8_t code = 0;  // operation code, or kDownload
    // Chip and programmer as the operation finds them (after the road's reset).
    std::function<void()> start = [] {};
    // False where the window keeps the operation's control off on this road:
    // the matrix still walks it, and says so on each of its lines.
    bool offered = true;
    // It only looks: its clean run leaves chip and programmer as it found them.
    bool onlyLooks = false;
    // State regions every run leaves as it found them while the programmer
    // stays, failed or not (an option page a read erases and writes back).
    std::vector<size_t> keeps{};
    // The requests of the clean run, by their place in it, that take each
    // trouble, in place of the first, middle and last of each command.
    std::function<std::set<size_t>(const std::vector<sim::Message>& requests)> walk = {};
};

// What a road's own check sees of a run.
struct RunFacts {
    const Operation& operation;
    std::optional<Trouble> trouble;  // none: the clean run
    bool ok;
    const std::vector<std::string>& lines;  // the log's, without their stamps
};

// One family over one programmer, as its table gives it.
struct Road {
    std::string name;
    std::shared_ptr<sim::SimulatedProgrammer> programmer;
    std::vector<Operation> operations;
    // A fresh start: the programmer's memory and the chip as every case
    // finds them before the operation's own start.
    std::function<void()> reset = [] {};
    // What a run may change.
    std::function<State()> state;
    // The socket empty.
    std::function<void()> removeChip;
    // One run through the operation runner; true when it ended in PASS.
    std::function<bool(uint8_t code)> run;
    // The command a request belongs to.
    std::function<uint32_t(const sim::Message&)> command = [](const sim::Message& m) { return uint32_t{m[0]}; };
    // Where a failed run may leave a region's bytes erased (the value per
    // region, -1: nowhere) besides the start's and the clean end's; empty:
    // a failed run's bytes are not looked at.
    std::vector<int> erased;
    // Commands whose replies are the chip loader's frames, carried by the
    // programmer, with a check of their own; the others are the programmer's.
    std::function<bool(uint32_t command)> framed = [](uint32_t) { return false; };
    // Commands whose replies the link takes as data or text, with no
    // acknowledge to judge: a wrong one is seen, if at all, by what reads it.
    // Every road's ASCII requests ("GetVersion", "GetUid", ...) are such.
    std::function<bool(uint32_t command)> unjudged = [](uint32_t command) { return command == 'G'; };
    // The start of each line that shows a reply's text as it came (the
    // U_ID, a version): a run that passes may show another text there.
    std::vector<std::string> echoes = {"U_ID:"};
    // Lines beyond the clean run's that tell of no failure (a retry's
    // notice, say): a run that passes may show them.
    std::set<std::string> notes;
    // Lines that tell what a failure left behind (a page not written back):
    // each comes after the failed step's line and its cause.
    std::set<std::string> leftBehind;
    // Lines that tell a step's failure before its line and may also follow
    // the cause, telling what the failure left behind (a limit area's address
    // lines): where they stand is the road's own check's to judge.
    std::function<bool(const std::string&)> alsoLeftBehind;
    // One share of a walk whose requests a whole road takes too: how often
    // each plant is caught is told, and that road requires it.
    bool share = false;
    // The road's own look at what a run that did not hang left, the clean
    // run's too: empty when right, else what is wrong, which fails the test.
    std::function<std::string(const RunFacts&)> check;
};

// The cause line a failure must carry, as the link can see the trouble;
// the lines are the run's, in English.
namespace cause {

inline std::string line(StepCause c) { return LinkCauseText(c, 1033); }

// Every line that tells a cause.
inline const std::set<std::string>& all() {
    static const std::set<std::string> lines = [] {
        std::set<std::string> out;
        for (const StepCause c : {StepCause::Refused, StepCause::WrongReply, StepCause::NoAnswer,
                                  StepCause::NoAnswerThrough, StepCause::DeviceGone, StepCause::NotSent,
                                  StepCause::OutOfTime})
            out.insert(line(c));
        return out;
    }();
    return lines;
}

// What the link saw of `trouble` on a command whose replies are `framed` or
// the programmer's: no reply (or one past its bound), the programmer gone, a
// request not sent, a refusal or a frame that fails its check. The empty
// socket is the chip's: no line names the programmer then.
inline std::set<std::string> wanted(Trouble trouble, bool framed) {
    const std::string silent = line(framed ? StepCause::NoAnswerThrough : StepCause::NoAnswer);
    switch (trouble) {
    case Trouble::NoReply:
    case Trouble::ShortReply:
    case Trouble::LateReply: return {silent, line(StepCause::OutOfTime)};
    // Every reply from here on comes past its bound, and one that comes
    // after the next request went out is taken for that request's.
    case Trouble::Latency:
        return {silent, line(StepCause::NoAnswer), line(StepCause::OutOfTime), line(StepCause::Refused),
                line(StepCause::WrongReply)};
    case Trouble::WrongAck:
    case Trouble::Garbage: return {line(framed ? StepCause::WrongReply : StepCause::Refused)};
    case Trouble::WriteFails: return {line(StepCause::NotSent)};
    case Trouble::Unplug: return {line(StepCause::DeviceGone)};
    case Trouble::NoChip: return {};
    }
    return {};
}

// A step line that says itself that the chip did not answer or was refused:
// a refusal, a wrong frame or no answer through the programmer add nothing
// to it; the programmer's own silence they do not tell.
inline bool namesTheChip(const std::string& text) {
    static const std::vector<std::string> lines = {
        programmerText(IDS_CONNECT_CHIP_FAILED, 1033),
        programmerText(IDS_CONNECT_CHIP_CHECK, 1033),
        ownText(IDS_RSICV_CHIP_NOT_STARTED, 1033),
        ownText(IDS_RSICV_CHECKSUM_NO_ANSWER, 1033),
        "Failed to PowerOn!",
        std::string(g_strBurnerError[1]),
        std::string(g_strBurnerError[12]),
    };
    // A line may follow another that ended without its line break.
    const std::string named = programmerText(IDS_CONNECT_NAMED_CHIP_FAILED, 1033);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return text.find(l) != std::string::npos; }) ||
           text.find(named.substr(0, named.find("%s"))) != std::string::npos;
}

// Whether the failure's reasons carry the cause the link saw of `trouble`
// on `command`, once.
inline bool fits(Trouble trouble, uint32_t command, const std::vector<std::string>& reasons, const Road& road) {
    std::vector<std::string> told;
    for (const std::string& r : reasons)
        if (all().count(r)) told.push_back(r);
    if (told.size() > 1) return false;
    if (!told.empty()) return wanted(trouble, road.framed(command)).count(told.front()) > 0;
    if (trouble == Trouble::NoChip) return true;
    const bool answered = trouble == Trouble::WrongAck || trouble == Trouble::Garbage;
    const bool silent = trouble == Trouble::NoReply || trouble == Trouble::ShortReply ||
                        trouble == Trouble::LateReply || trouble == Trouble::Latency;
    // No line of the link's: the reply was never judged, the step's line
    // names the chip, or it says itself that the programmer did not answer.
    // A line naming the chip covers a refusal, a wrong frame, a silence
    // through the programmer and replies gone astray after a slow one.
    if (answered && road.unjudged(command)) return true;
    const auto said = [&](auto predicate) { return std::any_of(reasons.begin(), reasons.end(), predicate); };
    const bool chipMayBeSilent = trouble == Trouble::Latency || road.framed(command);
    if ((answered || (silent && chipMayBeSilent)) && said(namesTheChip)) return true;
    const std::string noUid = programmerText(IDS_PROGRAMMER_UID_NO_REPLY, 1033);
    return silent && said([&](const std::string& r) { return r == noUid; });
}

}  // namespace cause

// What the window showed: the log lines since the last clear and the light.
struct Window {
    std::function<std::string()> log;
    std::function<void()> clear;
    std::function<std::vector<unsigned>()> lights;
};

// What a run showed, as the matrix judges it: its result (none when it
// hung), the log's lines in order without their "hh:mm:ss" stamps, and the
// lights.
struct Shown {
    std::optional<bool> ok;
    std::vector<std::string> lines;
    std::vector<unsigned> lights;
    bool operator==(const Shown&) const = default;
};

// The lines of a log in order, without their "hh:mm:ss" stamps. A stamp
// inside a line starts a line of its own: the one before it ended without
// its line break.
inline std::vector<std::string> logLines(const std::string& text) {
    const auto stampAt = [&](size_t i) {
        if (i + 8 > text.size()) return false;
        for (const size_t d : {0, 1, 3, 4, 6, 7})
            if (!std::isdigit(static_cast<unsigned char>(text[i + d]))) return false;
        return text[i + 2] == ':' && text[i + 5] == ':';
    };
    std::vector<std::string> out;
    std::string line;
    const auto close = [&] {
        if (!line.empty()) out.push_back(std::move(line));
        line.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\r\n") == 0) {
            close();
            i += 2;
        } else if (stampAt(i)) {
            close();
            i += 8;
            // The stamp's separator: a blank, or the full-width colon of some families.
            if (text.compare(i, 1, " ") == 0) i += 1;
            else if (text.compare(i, 3, "\xEF\xBC\x9A") == 0) i += 3;
        } else {
            line += text[i++];
        }
    }
    close();
    return out;
}

// Whether `lines[i]` tells what the failure left behind: one of the road's
// such lines that no cause follows (followed by one, it is the failed step's
// own line: a write-back that failed as the step).
inline bool tellsLeftBehind(const std::vector<std::string>& lines, size_t i, const std::set<std::string>& leftBehind) {
    return leftBehind.count(lines[i]) && !(i + 1 < lines.size() && cause::all().count(lines[i + 1]));
}

// Where a failed run's lines stand. The failed step's own line is the last
// line of the failure before its cause: the cause comes right after it, and
// after the cause only lines that tell what the failure left behind. Such a
// line comes after the step's line and its cause, right after a line of the
// failure. `isReason` tells a line of the failure from the clean run's.
enum class Placement { Right, CauseMisplaced, LeftBehindMisplaced };
inline Placement placement(const std::vector<std::string>& lines,
                           const std::function<bool(const std::string&)>& isReason,
                           const std::set<std::string>& leftBehind,
                           const std::function<bool(const std::string&)>& alsoLeftBehind = {}) {
    const auto isCause = [](const std::string& line) { return cause::all().count(line) > 0; };
    bool causeSeen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isReason(lines[i])) continue;
        const bool behind = tellsLeftBehind(lines, i, leftBehind);
        if (isCause(lines[i])) {
            if (i == 0 || !isReason(lines[i - 1]) || isCause(lines[i - 1]) || tellsLeftBehind(lines, i - 1, leftBehind))
                return Placement::CauseMisplaced;
            causeSeen = true;
        } else if (behind) {
            if (i == 0 || !isReason(lines[i - 1])) return Placement::LeftBehindMisplaced;
        } else if (causeSeen && !(alsoLeftBehind && alsoLeftBehind(lines[i]))) {
            // A line of the failure after its cause: the cause followed
            // another line than the failed step's own.
            return Placement::CauseMisplaced;
        }
    }
    // Told before the step's line and its cause, it still follows a line of
    // the failure where one came first (a limit area's address line).
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isReason(lines[i]) || !tellsLeftBehind(lines, i, leftBehind)) continue;
        for (size_t j = i + 1; j < lines.size(); ++j)
            if (isReason(lines[j]) && !tellsLeftBehind(lines, j, leftBehind)) return Placement::LeftBehindMisplaced;
    }
    return Placement::Right;
}

// Faults of the program the judge must catch, planted in what a run showed.
enum class Plant {
    FailureAsPass,    // a failed run ends as a clean one would: its end line, PASS
    CausesDropped,    // no cause line is logged
    CauseFirst,       // each cause line comes before the line it followed
    LeftBehindFirst,  // what the failure left behind is told before the step's line and its cause
    KeptChanged,      // what the operation keeps is left changed, the programmer there
};
inline constexpr Plant kPlants[] = {Plant::FailureAsPass, Plant::CausesDropped, Plant::CauseFirst,
                                    Plant::LeftBehindFirst, Plant::KeptChanged};

inline const char* plantName(Plant p) {
    switch (p) {
    case Plant::FailureAsPass: return "a failure reported as PASS";
    case Plant::CausesDropped: return "every cause line dropped";
    case Plant::CauseFirst: return "the cause before the step's line";
    case Plant::LeftBehindFirst: return "what the failure left behind told before the step's line";
    case Plant::KeptChanged: return "what the operation keeps left changed";
    }
    return "?";
}

// `shown` as the program with the plant would have shown it; none where the
// plant changes nothing, or changes what the run left, not what it showed.
// `cleanEnd` gives a failed run's end line the clean run's; `leftBehind` are
// the road's lines that tell what a failure left behind.
inline std::optional<Shown> planted(Plant p, const Shown& shown, const std::map<std::string, std::string>& cleanEnd,
                                    const std::set<std::string>& leftBehind = {}) {
    Shown out = shown;
    const auto isCause = [](const std::string& line) { return cause::all().count(line) > 0; };
    switch (p) {
    case Plant::FailureAsPass:
        if (shown.ok != false) return std::nullopt;
        out.ok = true;
        if (out.lights.empty()) out.lights.push_back(kResultPass);
        else out.lights.back() = kResultPass;
        for (std::string& line : out.lines)
            if (const auto it = cleanEnd.find(line); it != cleanEnd.end()) line = it->second;
        return out;
    case Plant::CausesDropped: std::erase_if(out.lines, isCause); break;
    case Plant::CauseFirst:
        for (size_t i = 1; i < out.lines.size(); ++i)
            if (isCause(out.lines[i]) && !isCause(out.lines[i - 1])) std::swap(out.lines[i - 1], out.lines[i]);
        break;
    case Plant::LeftBehindFirst:
        // Before the line it followed and, where that was a cause, before
        // the step's line too.
        for (size_t i = 1; i < out.lines.size(); ++i) {
            if (!tellsLeftBehind(out.lines, i, leftBehind)) continue;
            size_t to = i - 1;
            if (isCause(out.lines[to]) && to > 0) --to;
            std::rotate(out.lines.begin() + static_cast<std::ptrdiff_t>(to),
                        out.lines.begin() + static_cast<std::ptrdiff_t>(i),
                        out.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        break;
    case Plant::KeptChanged: return std::nullopt;
    }
    if (out == shown) return std::nullopt;
    return out;
}

// What a run left as the program with the plant would have left it; none
// where the plant changes nothing there. A kept region is left as an erase
// leaves it (`erased`, per region; -1 or none: each byte flipped), as a
// refresh that never wrote its page back would have.
inline std::optional<State> plantedState(Plant p, const State& after, const std::vector<size_t>& keeps,
                                         const std::vector<int>& erased) {
    if (p != Plant::KeptChanged) return std::nullopt;
    State out = after;
    for (const size_t region : keeps) {
        if (region >= out.size()) continue;
        const int value = region < erased.size() ? erased[region] : -1;
        for (uint8_t& b : out[region]) b = value < 0 ? static_cast<uint8_t>(~b) : static_cast<uint8_t>(value);
        if (out[region] == after[region] && !out[region].empty()) out[region][0] ^= 0xFF;
    }
    if (out == after) return std::nullopt;
    return out;
}

class FaultMatrix {
public:
    explicit FaultMatrix(Window window) : window_(std::move(window)) {}

    MatrixClock clock;

    // Of the runs of one trouble a plant changed, those it failed.
    struct Tally {
        int changed = 0;
        int caught = 0;
    };
    using PlantTallies = std::map<Plant, std::map<Trouble, Tally>>;

    // What the plants of the last road driven changed and the matrix caught.
    const PlantTallies& plantTallies() const { return plants_; }

    // Runs the road's whole matrix; every run outside the two good classes
    // fails the test with its case and log, and so does every run the matrix
    // would pass with a plant of kCaughtAtEveryRun. Dropped causes must be
    // caught at some run of every trouble of a request, not at each run they
    // change: a step line naming the chip may stand for the cause.
    void drive(Road& road) {
        // The link tells the clock of every wait for a reply while the matrix runs.
        SetLinkWaitWatchForTesting(&clock);
        struct Unwatch {
            ~Unwatch() { SetLinkWaitWatchForTesting(nullptr); }
        } const unwatch;
        int runs = 0;
        std::map<Outcome, int> counts;
        PlantTallies& plants = plants_;
        plants.clear();
        road.programmer->keepJournal();  // the clean run's commands are read from it
        int runsNotOffered = 0;
        int checksFailed = 0;
        for (const Operation& operation : road.operations) {
            const std::string label =
                road.name + " " + operation.name + (operation.offered ? "" : " (not offered by the window)");
            SCOPED_TRACE(label);
            const auto prepare = [&] {
                road.programmer->clearFaults();
                road.programmer->setReplyLatency(std::chrono::milliseconds{0});
                road.programmer->plug();
                road.reset();
                operation.start();
                road.programmer->clearJournal();
                window_.clear();
            };

            prepare();
            CleanRun clean;
            clean.before = road.state();
            const bool cleanOk = runOnce(road, operation.code).value_or(false);
            ASSERT_TRUE(cleanOk) << "the clean run failed:\n" << clock.hang() << "\n" << window_.log();
            std::cout << label << ", clean: longest wait " << clock.longestWait().count() << " ms\n";
            clean.end = road.state();
            if (road.check) {
                const std::vector<std::string> lines = logLines(window_.log());
                const std::string wrong = road.check({operation, std::nullopt, true, lines});
                EXPECT_TRUE(wrong.empty()) << label << ", clean: " << wrong;
            }
            if (operation.onlyLooks) {
                const std::string changed = strayBytes(clean.before, clean.before, clean.end, {});
                EXPECT_TRUE(changed.empty()) << label << ": the clean run changed " << changed;
            }
            clean.lines = logLines(window_.log());
            clean.lineSet.insert(clean.lines.begin(), clean.lines.end());
            clean.lineSet.insert(road.notes.begin(), road.notes.end());
            for (const std::string& echo : road.echoes)
                if (std::any_of(clean.lines.begin(), clean.lines.end(),
                                [&](const std::string& line) { return line.starts_with(echo); }))
                    clean.echoes.insert(echo);
            // A failed run's end line is no reason.
            for (const std::string& line : clean.lineSet)
                if (line.ends_with("End")) clean.endOfFailed[line.substr(0, line.size() - 3) + "Failed"] = line;
            // Each command the clean run sent and how often, and where the
            // operation's walk takes a request of it.
            std::vector<sim::Message> sent;
            for (const auto& request : road.programmer->requests()) {
                if (request.size() < 2) continue;
                sim::Message m{};
                std::copy(request.begin() + 1, request.begin() + std::min<size_t>(request.size(), 65), m.begin());
                sent.push_back(m);
            }
            const std::set<size_t> walk = operation.walk ? operation.walk(sent) : std::set<size_t>{};
            std::vector<std::pair<uint32_t, int>> commands;
            std::map<uint32_t, std::set<int>> walked;
            for (size_t i = 0; i < sent.size(); ++i) {
                const uint32_t key = road.command(sent[i]);
                auto it = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.first == key; });
                if (it == commands.end()) it = commands.emplace(commands.end(), key, 0);
                ++it->second;
                if (walk.count(i)) walked[key].insert(it->second);
            }

            const auto judge = [&](const std::string& what, Trouble trouble, uint32_t key, std::optional<bool> ok) {
                ++runs;
                if (!operation.offered) ++runsNotOffered;
                const Shown shown{ok, logLines(window_.log()), window_.lights()};
                const State after = road.state();
                const Outcome outcome = classify(shown, trouble, key, after, clean, road, operation);
                ++counts[outcome];
                std::cout << label << ", " << what << ": longest wait " << clock.longestWait().count() << " ms\n";
                if (road.check && ok) {
                    if (const std::string wrong = road.check({operation, trouble, *ok, shown.lines}); !wrong.empty()) {
                        ++checksFailed;
                        ADD_FAILURE() << label << ", " << what << ": " << wrong << "\n" << window_.log();
                    }
                }
                if (outcome != Outcome::FailWithReason && outcome != Outcome::PassRight) {
                    ADD_FAILURE() << label << ", " << what << ": " << outcomeName(outcome)
                                  << (outcome == Outcome::Hang ? " (" + clock.hang() + ")" : std::string()) << "\n"
                                  << window_.log();
                    return;
                }
                for (const Plant p : kPlants) {
                    // What the operation keeps is the programmer's to keep only while it is there.
                    const std::optional<State> left =
                        trouble == Trouble::Unplug ? std::nullopt : plantedState(p, after, operation.keeps, road.erased);
                    const std::optional<Shown> faulty = left ? shown : planted(p, shown, clean.endOfFailed, road.leftBehind);
                    if (!faulty) continue;
                    Tally& tally = plants[p][trouble];
                    ++tally.changed;
                    const Outcome seen = classify(*faulty, trouble, key, left.value_or(after), clean, road, operation);
                    if (seen != Outcome::FailWithReason && seen != Outcome::PassRight) {
                        ++tally.caught;
                    } else if (kCaughtAtEveryRun.count(p)) {
                        ADD_FAILURE() << label << ", " << what << ": the matrix passes " << plantName(p) << " as "
                                      << outcomeName(seen) << "\n"
                                      << window_.log();
                    }
                }
            };

            for (const auto& [key, total] : commands) {
                const std::set<int> positions =
                    operation.walk ? walked[key] : std::set<int>{1, (total + 1) / 2, total};
                for (const int position : positions) {
                    for (const Trouble trouble : kRequestTroubles) {
                        prepare();
                        scheduleTrouble(road, trouble, key, position);
                        std::ostringstream what;
                        what << "command 0x" << std::hex << key << std::dec << " request " << position << "/"
                             << total << ", " << troubleName(trouble);
                        judge(what.str(), trouble, key, runOnce(road, operation.code));
                    }
                }
            }
            if (road.removeChip) {
                prepare();
                road.removeChip();
                judge(troubleName(Trouble::NoChip), Trouble::NoChip, 0, runOnce(road, operation.code));
            }
        }
        std::ostringstream summary;
        for (const auto& [outcome, n] : counts) summary << " " << outcomeName(outcome) << ": " << n << ";";
        std::cout << road.name << ": " << runs << " runs";
        if (runsNotOffered) std::cout << " (" << runsNotOffered << " on operations the window does not offer here)";
        if (road.check) std::cout << " " << checksFailed << " failing the road's own check;";
        std::cout << ";" << summary.str() << std::endl;
        EXPECT_GT(runs, 0);
        // The plants of the link's troubles show at every trouble of a
        // request, and fail the matrix there.
        for (const Plant p : kPlants) {
            std::cout << road.name << ", planted " << plantName(p) << " (caught/changed):";
            for (const auto& [trouble, tally] : plants[p])
                std::cout << " " << troubleName(trouble) << " " << tally.caught << "/" << tally.changed << ";";
            std::cout << std::endl;
            if (p == Plant::LeftBehindFirst || p == Plant::KeptChanged || road.share) continue;
            for (const Trouble trouble : kRequestTroubles)
                EXPECT_GT(plants[p][trouble].caught, 0)
                    << road.name << ": " << plantName(p) << " is caught at no " << troubleName(trouble) << " run";
        }
    }

private:
    // Plants every run they change must fail: the judge needs no line of a
    // step to see them.
    inline static const std::set<Plant> kCaughtAtEveryRun = {Plant::FailureAsPass, Plant::CauseFirst,
                                                              Plant::LeftBehindFirst, Plant::KeptChanged};

    static constexpr Trouble kRequestTroubles[] = {Trouble::NoReply,    Trouble::WrongAck,  Trouble::Garbage,
                                                   Trouble::ShortReply, Trouble::LateReply, Trouble::WriteFails,
                                                   Trouble::Unplug,     Trouble::Latency};

    // What an operation's clean run started from and showed.
    struct CleanRun {
        State before, end;
        std::vector<std::string> lines;
        std::set<std::string> lineSet;
        // The starts of the lines that showed a reply's text.
        std::set<std::string> echoes;
        // Each failed run's end line and the clean run's.
        std::map<std::string, std::string> endOfFailed;

        // Whether the clean run gave `line` or a note, or a line showing a
        // reply where `line` shows one.
        bool gave(const std::string& line) const {
            return lineSet.count(line) ||
                   std::any_of(echoes.begin(), echoes.end(), [&](const std::string& e) { return line.starts_with(e); });
        }
    };

    // The trouble hits the `position`-th request of command `key`.
    static void scheduleTrouble(Road& road, Trouble trouble, uint32_t key, int position) {
        auto seen = std::make_shared<int>(0);
        sim::SimulatedProgrammer* programmer = road.programmer.get();
        const auto command = road.command;
        const auto hit = [=](const sim::Message& m) { return command(m) == key && ++*seen == position; };
        sim::Fault fault;
        fault.count = 1;
        switch (trouble) {
        case Trouble::Unplug:
            // The request is taken; the programmer leaves the bus before it answers.
            fault.match = [=](const sim::Message& m) {
                if (hit(m)) programmer->unplug();
                return false;
            };
            break;
        case Trouble::Latency:
            fault.match = [=](const sim::Message& m) {
                if (hit(m)) programmer->setReplyLatency(kSlowReply);
                return false;
            };
            break;
        default: {
            static const std::map<Trouble, sim::FaultKind> kinds{
                {Trouble::NoReply, sim::FaultKind::NoReply},       {Trouble::WrongAck, sim::FaultKind::WrongAck},
                {Trouble::Garbage, sim::FaultKind::Garbage},       {Trouble::ShortReply, sim::FaultKind::ShortReply},
                {Trouble::LateReply, sim::FaultKind::LateReply},   {Trouble::WriteFails, sim::FaultKind::WriteFails}};
            fault.kind = kinds.at(trouble);
            fault.match = hit;
            break;
        }
        }
        road.programmer->scriptFault(std::move(fault));
    }

    // The run's result; none when it hung.
    std::optional<bool> runOnce(Road& road, uint8_t code) {
        clock.startRun();
        try {
            const bool ok = road.run(code);
            clock.endRun();
            return ok;
        } catch (const RunHung&) {
            return std::nullopt;
        }
    }

    static Outcome classify(const Shown& shown, Trouble trouble, uint32_t key, const State& after,
                            const CleanRun& clean, const Road& road, const Operation& operation) {
        if (!shown.ok) return Outcome::Hang;
        const unsigned want = *shown.ok ? kResultPass : kResultFail;
        if (shown.lights.empty() || shown.lights.back() != want) return Outcome::StaleLight;
        if (*shown.ok) {
            if (after != clean.end) return Outcome::PassWrong;
            if (shown.lines.empty() || clean.lines.empty() || shown.lines.back() != clean.lines.back())
                return Outcome::PassWithoutEnd;
            for (const std::string& line : shown.lines)
                if (!clean.gave(line)) return Outcome::PassWithFailureLine;
            return Outcome::PassRight;
        }
        if (!road.erased.empty() && !strayBytes(clean.before, clean.end, after, road.erased).empty())
            return Outcome::FailLeftStray;
        if (trouble != Trouble::Unplug)
            for (const size_t region : operation.keeps)
                if (region < after.size() && after[region] != clean.before[region]) return Outcome::FailKeptChanged;
        // A reason is a line the clean run never gave; it is given once. A
        // programmer pulled out is named, after the failed step's own line.
        static const std::string gone = programmerText(IDS_LINK_GONE, 1033);
        std::map<std::string, int> times;
        for (const std::string& line : shown.lines) ++times[line];
        std::vector<std::string> reasons;
        int goneLines = 0;
        const auto isReason = [&](const std::string& line) { return !clean.gave(line) && !clean.endOfFailed.count(line); };
        for (const std::string& line : shown.lines) {
            if (!isReason(line)) continue;
            if (times[line] > 1) return Outcome::FailRepeated;
            reasons.push_back(line);
            if (line == gone) ++goneLines;
        }
        if (trouble == Trouble::Unplug && (goneLines != 1 || reasons.size() < 2)) return Outcome::FailHidingGone;
        if (reasons.empty()) return Outcome::FailWithout;
        if (!cause::fits(trouble, key, reasons, road)) return Outcome::FailWrongCause;
        switch (placement(shown.lines, isReason, road.leftBehind, road.alsoLeftBehind)) {
        case Placement::CauseMisplaced: return Outcome::FailCauseMisplaced;
        case Placement::LeftBehindMisplaced: return Outcome::FailLeftBehindMisplaced;
        case Placement::Right: break;
        }
        return Outcome::FailWithReason;
    }

    // The first byte of `after` that is neither the start's nor the clean
    // end's nor, where a region allows it, erased.
    static std::string strayBytes(const State& before, const State& clean, const State& after,
                                  const std::vector<int>& erased) {
        for (size_t region = 0; region < after.size(); ++region) {
            if (after[region] == before[region] || after[region] == clean[region]) continue;
            for (size_t i = 0; i < after[region].size(); ++i) {
                const uint8_t b = after[region][i];
                if (b == before[region][i] || b == clean[region][i]) continue;
                if (region < erased.size() && erased[region] == b) continue;
                return "region " + std::to_string(region) + " byte " + std::to_string(i);
            }
        }
        return {};
    }

    Window window_;
    PlantTallies plants_;
};

// The window of a fake main window and a log pane.
inline Window watch(TextLogPane& log, FakeMainWindowServices& window) {
    return {[&log] { return log.history; },
            [&log, &window] {
                log.history.clear();
                log.content.clear();
                window.resultStates.clear();
            },
            [&window] { return window.resultStates; }};
}

// What a family's matrix test needs around its burner: the window and the
// log pane it watches, the run's events and read buffer, and the matrix,
// whose clock is the process clock while it lives.
struct MatrixWindow {
    MatrixWindow() {
        setProcessClockForTesting(&matrix.clock);
        CLogOutput::Instance().SetSink(&log.sink);
    }
    ~MatrixWindow() {
        CLogOutput::Instance().SetSink(nullptr);
        setProcessClockForTesting(nullptr);
    }
    MatrixWindow(const MatrixWindow&) = delete;
    MatrixWindow& operator=(const MatrixWindow&) = delete;

    bool run(CBurner& burner, uint8_t code) {
        if (code != kFirmwareUpdate) return runAsTheWindow(burner, events, code, readBuffer);
        OperationContext context;
        context.langId = 1033;
        return OperationRunner(burner, events, std::move(context)).RunFirmwareUpdate(firmwareFolder, applicationBack);
    }

    // For the firmware update: the folder with the images and whether the
    // programmer is back as its application.
    std::string firmwareFolder;
    std::function<bool()> applicationBack;

    TextLogPane log;
    FakeMainWindowServices window;
    RecordingOperationEvents events{&window};
    std::vector<uint8_t> readBuffer = std::vector<uint8_t>(kReadBufferSize);
    FaultMatrix matrix{watch(log, window)};
};

}  // namespace quenlor::fault_matrix

/*
 * Builds a bench of a LINK probe and a TQ programmer that share some handlers, plus a RISC-V
 * serial loader that can be served on a pseudo-terminal, and steers them through text command
 * lines. apply takes a verb, then an optional target word, and turns the remaining words into
 * faults, latencies, chip presence, loader knobs, OTP burn behaviour and similar settings on the
 * programmers and loaders that target reaches. serialMutex_ guards the serial server and its
 * listener. Programmer settings are changed inside whileIdle and loader knobs through adjustKnobs.
 * Once startControl succeeds, each line the control FIFO reads goes to apply and its answer back.
 */
#include "sim/programmer/simulated_bench.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/serial_port.h"
#include "platform/string_util.h"
#include "sim/control/control_fifo.h"
#include "sim/control/control_line.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/tq_area_handler.h"

namespace quenlor::sim {

namespace {

enum class Target { Link, Tq, Serial, All };

// Matching ignores case; any other word gives nullopt, and apply then keeps that word as the
// command's first argument instead of a target.
std::optional<Target> target(std::string_view word) {
    if (equalsIgnoreCase(word, "LINK")) return Target::Link;
    if (equalsIgnoreCase(word, "TQ")) return Target::Tq;
    if (equalsIgnoreCase(word, "SERIAL")) return Target::Serial;
    if (equalsIgnoreCase(word, "ALL")) return Target::All;
    return std::nullopt;
}

// All leaves the switch and reaches the shared return, so every enumerator gets a name.
const char* targetName(Target t) {
    switch (t) {
    case Target::Link: return "LINK";
    case Target::Tq: return "TQ";
    case Target::Serial: return "SERIAL";
    case Target::All: break;
    }
    return "ALL";
}

struct FaultName {
    const char* name;
    FaultKind kind;
};
// Fault names are matched ignoring case against the word after the optional target.
constexpr FaultName kFaultNames[] = {
    {"no-reply", FaultKind::NoReply},     {"wrong-ack", FaultKind::WrongAck},
    {"garbage", FaultKind::Garbage},      {"short-reply", FaultKind::ShortReply},
    {"late-reply", FaultKind::LateReply}, {"write-fails", FaultKind::WriteFails},
};

// The message bytes a fault's requests start with: numbers separated by
// commas ("0xC5,0x06"), or a command word ("Choice").
std::optional<std::vector<uint8_t>> requestPrefix(std::string_view text) {
    // A text starting with a non-digit is taken byte for byte as a command word of up to 64 bytes:
    // "Choice" gives its six ASCII bytes. Otherwise each comma-separated item is a number with
    // 0xFF as its bound: "0xC5,0x06" gives {0xC5, 0x06}. An empty text yields an empty prefix,
    // which matches every request.
    std::vector<uint8_t> bytes;
    if (!text.empty() && !(text[0] >= '0' && text[0] <= '9')) {
        if (text.size() > 64) return std::nullopt;
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const auto byte = number(text.substr(0, comma), 0xFF);
        // A 65th item or an item that does not parse refuses the whole prefix.
        if (!byte || bytes.size() == 64) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*byte));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return bytes;
}

// One loader knob from "name=value"; the reason when refused.
std::string setLoaderKnob(RsicvLoaderKnobs& k, std::string_view key, std::string_view value) {
    // checksum-xor takes a full 32-bit word; 0 clears the option, so the checksum program goes
    // back to summing the bytes as stored.
    if (key == "checksum-xor") {
        const auto word = number(value, 0xFFFFFFFF);
        if (!word) return "not a 32-bit word: " + std::string(value);
        k.checksumDecryptWord = *word ? std::optional<uint32_t>(static_cast<uint32_t>(*word)) : std::nullopt;
        return {};
    }
    // The other knobs share one parse bounded by int's maximum. chip-id above 0xFF or
    // wrong-checksum above 1 falls to the refusal instead of being truncated.
    const auto n = number(value, std::numeric_limits<int>::max());
    if (!n) return "not a number: " + std::string(value);
    const int v = static_cast<int>(*n);
    if (key == "silent-handshakes") k.silentHandshakes = v;
    else if (key == "bad-sums") k.badSumFrames = v;
    else if (key == "fail-frame") k.failStatusAtFrame = v;
    else if (key == "fail-write") k.failWriteAt = v;
    else if (key == "read-cut") k.readCutTo = static_cast<size_t>(v);
    else if (key == "late-reply") k.lateReply = std::chrono::milliseconds(v);
    else if (key == "chip-id" && v <= 0xFF) k.chipId = static_cast<uint8_t>(v);
    else if (key == "wrong-checksum" && v <= 1) k.wrongChecksum = v == 1;
    else return "unknown loader knob or value: " + std::string(key) + "=" + std::string(value);
    return {};
}

// What the `otp` command sets: the job burn of the OTP and MTP programmer
// and the chip in its socket.
struct OtpControl {
    OtpBurnBehaviour burn;
    uint8_t status = 1;  // the chip's answer to the status query: ready
    int busyQueries = 0;
};

// One knob of the OTP and MTP programmer from "name=value".
std::string setOtpKnob(OtpControl& o, std::string_view key, std::string_view value) {
    const auto refused = [&] { return "unknown otp knob or value: " + std::string(key) + "=" + std::string(value); };
    if (key == "corrupt-read") {
        const auto address = number(value, 0xFFFFFF);
        if (!address) return refused();
        o.burn.corruptReadAddress = static_cast<uint32_t>(*address);
        return {};
    }
    // empty-polls and busy share one parse and differ only in the field the count goes to.
    if (key == "empty-polls" || key == "busy") {
        const auto count = number(value, 100000);
        if (!count) return refused();
        (key == "busy" ? o.busyQueries : o.burn.emptyPolls) = static_cast<int>(*count);
        return {};
    }
    // The rest take a byte. no-ack=1 turns acknowledging off; no-verdict=1 sets emptyPolls to -1
    // and no-verdict=0 restores the default, so a later no-verdict undoes an earlier empty-polls
    // in the same line.
    const auto n = number(value, 0xFF);
    if (!n) return "not a byte: " + std::string(value);
    if (key == "verdict") o.burn.verdictCode = static_cast<uint8_t>(*n);
    else if (key == "no-ack" && *n <= 1) o.burn.acknowledge = *n == 0;
    else if (key == "no-verdict" && *n <= 1) o.burn.emptyPolls = *n == 1 ? -1 : OtpBurnBehaviour{}.emptyPolls;
    else if (key == "chip-id") o.burn.chipId = static_cast<uint8_t>(*n);
    else if (key == "status") o.status = static_cast<uint8_t>(*n);
    else return refused();
    return {};
}

void applyOtpControl(OtpPacketHandler& otp, const OtpControl& o) {
    otp.setBurnBehaviour(o.burn);
    otp.setStatus(o.status);
    otp.setBusyQueries(o.busyQueries);
}

// Reply kinds are matched ignoring case against the word after otp-reply.
struct OtpReplyName {
    const char* name;
    OtpKnob::Kind kind;
};
constexpr OtpReplyName kOtpReplyNames[] = {
    {"wrong-ack", OtpKnob::Kind::WrongAck},
    {"no-reply", OtpKnob::Kind::NoReply},
    {"short-reply", OtpKnob::Kind::ShortReply},
};

// An `otp-reply` line after its kind: the knob, or why not.
std::string otpReplyKnob(const std::vector<std::string_view>& w, OtpKnob& knob) {
    // value starts at 1 for a short reply and 3 otherwise; ack= and length= override it only for
    // their own kind. Settings start at w[1] because w[0] is the kind, and cmd= is the one setting
    // required.
    bool command = false;
    knob.value = knob.kind == OtpKnob::Kind::ShortReply ? 1 : 3;
    for (size_t i = 1; i < w.size(); ++i) {
        std::string_view key, value;
        if (!keyValue(w[i], key, value)) return "not key=value: " + std::string(w[i]);
        std::optional<uint64_t> n;
        if (key == "cmd" && (n = number(value, 0xFF))) {
            knob.command = static_cast<uint8_t>(*n);
            command = true;
        } else if (key == "reply" && (n = number(value, 16))) knob.replyIndex = static_cast<size_t>(*n);
        else if (key == "ack" && knob.kind == OtpKnob::Kind::WrongAck && (n = number(value, 0xFF)))
            knob.value = static_cast<uint8_t>(*n);
        else if (key == "length" && knob.kind == OtpKnob::Kind::ShortReply && (n = number(value, 64)))
            knob.value = static_cast<uint8_t>(*n);
        else if (key == "skip" && (n = number(value, 1000000))) knob.skip = static_cast<int>(*n);
        else if (key == "count" && (n = number(value, 1000000)) && *n > 0) knob.count = static_cast<int>(*n);
        else return "unknown otp-reply setting or value: " + std::string(w[i]);
    }
    return command ? std::string() : "otp-reply needs cmd=<command byte>";
}

// A word "name=0|1"; nothing when it is not that.
std::optional<bool> flagWord(const std::vector<std::string_view>& w, std::string_view name) {
    std::string_view key, value;
    if (w.size() != 1 || !keyValue(w[0], key, value) || key != name) return std::nullopt;
    const auto n = number(value, 1);
    if (!n) return std::nullopt;
    return *n == 1;
}

// The answer to any verb apply does not know.
constexpr const char* kUsage =
    "commands: unplug|plug LINK|TQ|SERIAL|ALL; fault [LINK|TQ] <kind> [cmd=..] [skip=n] [count=n] [length=n]; "
    "latency [LINK|TQ] <ms>; chip [LINK|TQ|SERIAL] absent|present; loader [LINK|TQ|SERIAL] <knob>=<n>..; "
    "otp verdict=n|no-ack=1|no-verdict=1|empty-polls=n|chip-id=n|corrupt-read=addr|status=n|busy=n..; "
    "otp-reply wrong-ack|no-reply|short-reply cmd=n [reply=n] [ack=n] [length=n] [skip=n] [count=n]; "
    "flash [LINK] external-power=0|1; bridge [LINK|TQ] refuse=0|1; corrupt-read [LINK|TQ] <address>|off; "
    "firmware [LINK|TQ] boot-loader|application; tq-status <n>; clear [LINK|TQ|SERIAL|ALL]";

}  // namespace

SimulatedBench::SimulatedBench()
    : link_(std::make_shared<SimulatedProgrammer>(ProgrammerKind::Link, "SIMLINK01")),
      tq_(std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "SIMTQ01")) {
    // The LINK probe's chip answers no block command, so one handler serves
    // the project memory of both; the area commands answer on the TQ only.
    auto area = std::make_shared<TqAreaHandler>();
    link_->addHandler(area);
    tq_->addHandler(area);
    // Each programmer gets its own bridge handler and so its own RISC-V loader, unlike the shared
    // area and OTP handlers.
    link_->addHandler(std::make_shared<RsicvBridgeHandler>());
    tq_->addHandler(std::make_shared<RsicvBridgeHandler>());
    link_->addHandler(std::make_shared<ArmTarget>());
    // In front of the area handler: it answers only while an OTP or MTP
    // family is chosen, and then with its own acknowledge.
    auto otp = std::make_shared<OtpPacketHandler>();
    link_->addHandler(otp);
    tq_->addHandler(otp);
}

SimulatedBench::~SimulatedBench() {
    // No command may reach a bench half gone.
    control_.reset();
    {
        // The listener is dropped before unplugging, so the notify inside unplugSerial calls
        // nothing during destruction.
        std::lock_guard lock(serialMutex_);
        serialListener_ = {};
    }
    unplugSerial();
}

// Calling it with a server already running returns true without notifying again. The listener runs
// only after the lock is released, because notifySerial takes serialMutex_ itself and a std::mutex
// cannot be locked twice by one thread.
bool SimulatedBench::plugSerial() {
    {
        std::lock_guard lock(serialMutex_);
        if (serialServer_) return true;
        auto server = std::make_unique<PtyServer>(serialLoader_);
        if (!server->start()) return false;
        announceSerialPort({server->slavePath(), kSimulatedSerialDescription, -1, -1});
        serialServer_ = std::move(server);
    }
    notifySerial();
    return true;
}

// The server is taken out under the lock and stopped outside it; a second call finds none and
// returns without notifying or resetting the loader.
void SimulatedBench::unplugSerial() {
    std::unique_ptr<PtyServer> server;
    {
        std::lock_guard lock(serialMutex_);
        server = std::move(serialServer_);
    }
    if (!server) return;
    withdrawSerialPort(server->slavePath());
    server->stop();
    // A half-received frame does not survive the bridge's power.
    serialLoader_.reset();
    notifySerial();
}

bool SimulatedBench::serialPlugged() const {
    std::lock_guard lock(serialMutex_);
    return serialServer_ != nullptr;
}

// Empty while no server runs.
std::string SimulatedBench::serialPath() const {
    std::lock_guard lock(serialMutex_);
    return serialServer_ ? serialServer_->slavePath() : std::string();
}

void SimulatedBench::setSerialChangeListener(std::function<void()> listener) {
    std::lock_guard lock(serialMutex_);
    serialListener_ = std::move(listener);
}

// The listener is copied under the lock and called without it, so a listener may itself call
// serialPlugged or serialPath.
void SimulatedBench::notifySerial() {
    std::function<void()> listener;
    {
        std::lock_guard lock(serialMutex_);
        listener = serialListener_;
    }
    if (listener) listener();
}

// control_ is replaced only after the new FIFO starts, so a failed start leaves any running
// control in place. Its lines reach apply through this captured pointer, which is why the
// destructor resets control_ first.
bool SimulatedBench::startControl(const std::string& path, std::string& why) {
    auto control = std::make_unique<ControlFifo>();
    if (!control->start(path, [this](std::string_view line) { return apply(line); }, why)) return false;
    control_ = std::move(control);
    return true;
}

std::string SimulatedBench::apply(std::string_view line) {
    std::vector<std::string_view> w = words(line);
    // Blank lines and lines whose first word starts with '#' answer nothing.
    if (w.empty() || w[0].front() == '#') return {};
    const std::string verb = toLowerAscii(w[0]);
    w.erase(w.begin());
    // A flag beside the value rather than an optional: GCC 12 at -O3 takes
    // the optional's value for uninitialised where it is only read when set.
    const std::optional<Target> named = w.empty() ? std::nullopt : target(w[0]);
    const bool chosen = named.has_value();
    // Without a target word, which is All and the command reaches both programmers and the serial
    // loader.
    const Target which = named.value_or(Target::All);
    if (chosen) w.erase(w.begin());

    // The programmers a command reaches: the one named, or both.
    std::vector<std::shared_ptr<SimulatedProgrammer>> programmers;
    // Example: "fault TQ no-reply" leaves only tq_ here and serial false; "fault no-reply" takes
    // both programmers and sets serial.
    if (!chosen || which == Target::All || which == Target::Link) programmers.push_back(link_);
    if (!chosen || which == Target::All || which == Target::Tq) programmers.push_back(tq_);
    const bool serial = !chosen || which == Target::All || which == Target::Serial;
    // The RISC-V loaders it reaches: behind the programmers' bridges, and on the serial port.
    auto eachLoader = [&](const std::function<void(RsicvLoader&)>& change) {
        for (auto& p : programmers)
            if (auto bridge = p->handler<RsicvBridgeHandler>()) change(bridge->loader());
        if (serial) change(serialLoader_);
    };

    // plug and unplug need an explicit target and nothing after it, so "unplug" alone is refused
    // instead of meaning ALL.
    if (verb == "unplug" || verb == "plug") {
        if (!chosen || !w.empty()) return "name one of LINK, TQ, SERIAL, ALL";
        const bool in = verb == "plug";
        // Only a programmer that was out resets its loader on plug; plugging one already in keeps
        // a half-received frame.
        for (auto& p : programmers) {
            // Plugged back, a programmer powers the RISC-V chip behind its bridge afresh.
            if (in && !p->plugged())
                if (auto bridge = p->handler<RsicvBridgeHandler>()) bridge->loader().reset();
            in ? p->plug() : p->unplug();
        }
        // Failing to get a pseudo-terminal is the only refusal; unplugging an absent server does
        // nothing.
        if (serial) {
            if (!in) unplugSerial();
            else if (!plugSerial()) return "no pseudo-terminal for the serial bridge";
        }
        return std::string(in ? "plugged in " : "unplugged ") + targetName(which);
    }
    if (verb == "fault") {
        if (chosen && which == Target::Serial) return "the serial loader's faults are loader knobs";
        const FaultName* kind = nullptr;
        if (!w.empty())
            for (const auto& f : kFaultNames)
                if (equalsIgnoreCase(w[0], f.name)) kind = &f;
        if (!kind) return "fault kinds: no-reply, wrong-ack, garbage, short-reply, late-reply, write-fails";
        std::vector<uint8_t> prefix;
        // Defaults: the first matching request is struck, once, and a short reply keeps 1 byte.
        uint64_t skip = 0, count = 1, length = 1;
        // Settings start at w[1], past the fault kind; a later cmd= replaces an earlier one.
        for (size_t i = 1; i < w.size(); ++i) {
            std::string_view key, value;
            if (!keyValue(w[i], key, value)) return "not key=value: " + std::string(w[i]);
            std::optional<uint64_t> n;
            if (key == "cmd") {
                auto bytes = requestPrefix(value);
                if (!bytes) return "cmd: bytes such as 0xC5,0x06, or a command word";
                prefix = std::move(*bytes);
                continue;
            }
            if (key == "skip" && (n = number(value, 1000000))) skip = *n;
            else if (key == "count" && (n = number(value, 1000000)) && *n > 0) count = *n;
            else if (key == "length" && (n = number(value, 64))) length = *n;
            else return "unknown fault setting or value: " + std::string(w[i]);
        }
        for (auto& p : programmers) {
            // Requests of the kind that pass before the fault strikes, per programmer.
            auto passed = std::make_shared<uint64_t>(0);
            Fault fault;
            fault.kind = kind->kind;
            fault.count = static_cast<int>(count);
            fault.shortLength = static_cast<size_t>(length);
            // Example: cmd=0xC5 skip=2 lets the first two requests starting with 0xC5 through and
            // matches the third; requests with another prefix neither match nor advance the count.
            fault.match = [prefix, skip, passed](const Message& m) {
                if (!std::equal(prefix.begin(), prefix.end(), m.begin())) return false;
                if (*passed < skip) {
                    ++*passed;
                    return false;
                }
                return true;
            };
            p->scriptFault(std::move(fault));
        }
        return "scripted";
    }
    if (verb == "latency") {
        if (chosen && which == Target::Serial) return "the serial loader's latency is the loader knob late-reply";
        // Exactly one word, parsed with 600000 as its bound; anything else gets the usage text.
        const auto ms = w.size() == 1 ? number(w[0], 600000) : std::nullopt;
        if (!ms) return "latency [LINK|TQ] <milliseconds>";
        for (auto& p : programmers) p->setReplyLatency(std::chrono::milliseconds(*ms));
        return "set";
    }
    if (verb == "chip") {
        if (w.size() != 1 || !(equalsIgnoreCase(w[0], "absent") || equalsIgnoreCase(w[0], "present")))
            return "chip [LINK|TQ|SERIAL] absent|present";
        const bool present = equalsIgnoreCase(w[0], "present");
        // Both the programmer's chip and its Flash chip handler, where it has one, take the flag;
        // the loaders reached take it as their absent knob.
        for (auto& p : programmers) {
            p->whileIdle([&] {
                p->chip().present = present;
                if (auto flash = p->handler<FlashLinkChip>()) flash->present = present;
            });
        }
        eachLoader([&](RsicvLoader& l) { l.adjustKnobs([&](RsicvLoaderKnobs& k) { k.absent = !present; }); });
        return present ? "chip present" : "chip absent";
    }
    if (verb == "loader") {
        if (w.empty()) return "loader [LINK|TQ|SERIAL] <knob>=<n>...";
        // Every word is first applied to a throwaway probe, so one bad word refuses the line
        // before any loader changes, and the second pass can ignore results already known to
        // succeed.
        RsicvLoaderKnobs probe;
        for (auto word : w) {
            std::string_view key, value;
            if (!keyValue(word, key, value)) return "not key=value: " + std::string(word);
            if (std::string why = setLoaderKnob(probe, key, value); !why.empty()) return why;
        }
        eachLoader([&](RsicvLoader& l) {
            l.adjustKnobs([&](RsicvLoaderKnobs& k) {
                for (auto word : w) {
                    std::string_view key, value;
                    keyValue(word, key, value);
                    setLoaderKnob(k, key, value);
                }
            });
        });
        return "set";
    }
    if (verb == "otp") {
        // One programmer memory and job burner serves both programmers.
        OtpControl control;
        for (auto word : w) {
            std::string_view key, value;
            if (!keyValue(word, key, value)) return "not key=value: " + std::string(word);
            if (std::string why = setOtpKnob(control, key, value); !why.empty()) return why;
        }
        if (w.empty())
            return "otp verdict=<n> no-ack=1 no-verdict=1 empty-polls=<n> chip-id=<n> corrupt-read=<address> "
                   "status=<n> busy=<n>";
        // control starts from defaults on each otp command, so the line replaces all earlier otp
        // settings, not only those it names. The LINK's handler suffices because the same handler
        // object serves the TQ, and any target word is ignored.
        applyOtpControl(*link_->handler<OtpPacketHandler>(), control);
        return "set";
    }
    if (verb == "otp-reply") {
        const OtpReplyName* kind = nullptr;
        if (!w.empty())
            for (const auto& k : kOtpReplyNames)
                if (equalsIgnoreCase(w[0], k.name)) kind = &k;
        if (!kind) return "otp-reply wrong-ack|no-reply|short-reply cmd=<n> [reply=<n>] [ack=<n>] [length=<n>] ...";
        OtpKnob knob;
        knob.kind = kind->kind;
        if (std::string why = otpReplyKnob(w, knob); !why.empty()) return why;
        // Knobs accumulate across otp-reply lines; only clear with no target or ALL removes them.
        link_->handler<OtpPacketHandler>()->addKnob(knob);
        return "scripted";
    }
    if (verb == "flash") {
        // Only no target, LINK or ALL are accepted; the TQ is never touched.
        if (chosen && which != Target::Link && which != Target::All) return "only the LINK drives a Flash chip";
        const std::optional<bool> power = flagWord(w, "external-power");
        if (!power) return "flash [LINK] external-power=0|1";
        link_->whileIdle([&] {
            if (auto flash = link_->handler<FlashLinkChip>()) flash->externalPower = *power;
        });
        return "set";
    }
    if (verb == "bridge") {
        if (chosen && which == Target::Serial) return "the serial port has no bridge to start";
        const std::optional<bool> refuse = flagWord(w, "refuse");
        if (!refuse) return "bridge [LINK|TQ] refuse=0|1";
        for (auto& p : programmers)
            p->whileIdle([&] {
                if (auto bridge = p->handler<RsicvBridgeHandler>()) bridge->refuseBridge = *refuse;
            });
        return "set";
    }
    if (verb == "corrupt-read") {
        if (chosen && which == Target::Serial) return "the serial port has no programmer memory";
        const bool off = w.size() == 1 && equalsIgnoreCase(w[0], "off");
        // A word that is neither off nor a number within 32 bits gets the usage text.
        const auto address = w.size() == 1 && !off ? number(w[0], 0xFFFFFFFF) : std::nullopt;
        if (!off && !address) return "corrupt-read [LINK|TQ] <address>|off";
        for (auto& p : programmers)
            p->whileIdle([&] {
                p->corruptReadAt = off ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(*address));
            });
        return "set";
    }
    if (verb == "firmware") {
        if (chosen && which == Target::Serial) return "the serial bridge has no firmware to switch";
        const bool boot = w.size() == 1 && equalsIgnoreCase(w[0], "boot-loader");
        if (!boot && !(w.size() == 1 && equalsIgnoreCase(w[0], "application")))
            return "firmware [LINK|TQ] boot-loader|application";
        // The firmware mode is set directly, not inside whileIdle.
        for (auto& p : programmers) p->setMode(boot ? FirmwareMode::BootLoader : FirmwareMode::Application);
        return boot ? "in the boot loader" : "in the application";
    }
    if (verb == "tq-status") {
        // A target word is taken and ignored; the status always goes to the area handler shared by
        // both programmers.
        const auto status = w.size() == 1 ? number(w[0], 0xFF) : std::nullopt;
        if (!status) return "tq-status <status byte of the next area command>";
        tq_->handler<TqAreaHandler>()->forceNextStatus(static_cast<int>(*status));
        return "set";
    }
    if (verb == "clear") {
        if (!w.empty()) return "clear [LINK|TQ|SERIAL|ALL]";
        // The OTP handler and the area status are shared by both programmers, so they are reset
        // only for clear with no target or ALL, not when one programmer is named.
        if (!chosen || which == Target::All) {
            auto otp = link_->handler<OtpPacketHandler>();
            applyOtpControl(*otp, {});
            otp->clearKnobs();
            tq_->handler<TqAreaHandler>()->forceNextStatus(-1);
        }
        // Every reached programmer loses its scripted faults and latency and gets a present chip,
        // external Flash power, no corrupt read and a bridge that starts.
        for (auto& p : programmers) {
            p->clearFaults();
            p->setReplyLatency(std::chrono::milliseconds(0));
            p->whileIdle([&] {
                p->chip().present = true;
                p->corruptReadAt.reset();
                if (auto flash = p->handler<FlashLinkChip>()) {
                    flash->present = true;
                    flash->externalPower = true;
                }
                if (auto bridge = p->handler<RsicvBridgeHandler>()) bridge->refuseBridge = false;
            });
        }
        // The knobs of each reached loader return to a default-constructed set.
        eachLoader([](RsicvLoader& l) { l.adjustKnobs([](RsicvLoaderKnobs& k) { k = {}; }); });
        return "cleared";
    }
    // Any verb matched above returns earlier; anything else, including a line that is only a
    // target word, gets the usage.
    return kUsage;
}

}  // namespace quenlor::sim

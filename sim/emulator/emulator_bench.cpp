/*
 * Owns one simulated emulator, held by a shared pointer that emulator() hands out, and the
 * pseudo-terminal server that can stand for its COM port. apply turns a command line into plugging
 * or unplugging the USB, driver or COM road, adding a scripted fault, or clearing faults.
 * startControl hands apply to a ControlFifo, so apply then runs on that FIFO's thread. comMutex_
 * guards com_ between that thread and comPath callers, and device-change notices go out only after
 * the lock is released.
 */
#include "sim/emulator/emulator_bench.h"

#include <optional>
#include <vector>

#include "platform/com_port.h"
#include "platform/device_watcher.h"
#include "platform/string_util.h"
#include "sim/control/control_line.h"

namespace quenlor::sim {

namespace {

// Names for the fault command, compared ignoring case.
struct FaultName {
    const char* name;
    EmuFault kind;
};
constexpr FaultName kFaultNames[] = {
    {"no-reply", EmuFault::NoReply},
    {"late-reply", EmuFault::LateReply},
    {"short-reply", EmuFault::ShortReply},
    {"refuse-write", EmuFault::RefuseWrite},
    {"refuse-breakpoint", EmuFault::RefuseBreakpoint},
    {"wrong-read-back", EmuFault::WrongReadBack},
    {"busy", EmuFault::Busy},
};

// The emulator's commands by name, for cmd=.
struct CommandName {
    const char* name;
    uint8_t opcode;
};
// A command not listed here can still be named by its opcode number.
constexpr CommandName kCommandNames[] = {
    {"cif", op::SendCif},
    {"write", op::MemoryWrite},
    {"read", op::MemoryRead},
    {"status", op::Status},
    {"set-breakpoint", op::SetBreakpoint},
    {"clear-breakpoint", op::ClearBreakpoint},
    {"run", op::Run},
    {"halt", op::Halt},
    {"step", op::StepInto},
    {"reset", op::Reset},
    {"otp-write", op::OtpWrite},
    {"otp-read", op::OtpRead},
    {"version", op::Version},
    {"set-version", op::SetVer},
    {"power-down", op::PowerDown},
    {"eeprom-read", op::EepromRead},
    {"eeprom-write", op::EepromWrite},
    {"write-ram", op::WriteRam},
    {"mcu-power", op::SetMcuPower},
    {"vpp-off", op::VppOff},
};

// Names win over numbers, and a number must fit 0 to 255, in decimal or 0x form. Example: 'RUN'
// gives op::Run, '0x2A' gives 0x2A, and '300' gives nullopt.
std::optional<uint8_t> opcode(std::string_view text) {
    for (const auto& c : kCommandNames)
        if (equalsIgnoreCase(text, c.name)) return c.opcode;
    if (const auto n = number(text, 0xFF)) return static_cast<uint8_t>(*n);
    return std::nullopt;
}

enum class Road { Usb, Driver, Com, All };

std::optional<Road> road(std::string_view word) {
    if (equalsIgnoreCase(word, "USB")) return Road::Usb;
    if (equalsIgnoreCase(word, "DRIVER")) return Road::Driver;
    if (equalsIgnoreCase(word, "COM")) return Road::Com;
    if (equalsIgnoreCase(word, "ALL")) return Road::All;
    return std::nullopt;
}

const char* roadName(Road r) {
    switch (r) {
    case Road::Usb: return "USB";
    case Road::Driver: return "DRIVER";
    case Road::Com: return "COM";
    case Road::All: break;
    }
    return "ALL";
}

// Long enough that every command of the link has given up first.
constexpr std::chrono::milliseconds kDefaultLateness{6000};

// Returned for every verb apply does not know.
constexpr const char* kUsage =
    "commands: unplug|plug USB|DRIVER|COM|ALL; fault <kind> [cmd=<command>] [count=<n>|always] [delay=<ms>]; clear";

}  // namespace

EmulatorBench::EmulatorBench() = default;

// Stopping the control first means apply can no longer run from the FIFO's thread. The port
// override is cleared before its server stops.
EmulatorBench::~EmulatorBench() {
    // No command may reach a bench half gone. At the program's end nobody
    // watches devices any more: the port goes without a notice.
    control_.stop();
    if (com_) {
        clearComPortOverride(kSimulatedComPort);
        com_->stop();
    }
}

// Already plugged returns true with no notice. The server is started and the override set under
// the lock, and the notice is sent after the lock is released. If the server fails to start, com_
// stays empty.
bool EmulatorBench::plugCom() {
    {
        std::lock_guard lock(comMutex_);
        if (com_) return true;
        auto server = std::make_unique<PtyEmulatorServer>(*emulator_);
        if (!server->start()) return false;
        setComPortOverride(kSimulatedComPort, server->slavePath());
        com_ = std::move(server);
    }
    notifyDeviceChange();
    return true;
}

// The server is moved out under the lock and stopped outside it, so comPath never waits on the
// stop. With nothing plugged, no notice is sent.
void EmulatorBench::unplugCom() {
    std::unique_ptr<PtyEmulatorServer> server;
    {
        std::lock_guard lock(comMutex_);
        server = std::move(com_);
    }
    if (!server) return;
    clearComPortOverride(kSimulatedComPort);
    server->stop();
    notifyDeviceChange();
}

std::string EmulatorBench::comPath() const {
    std::lock_guard lock(comMutex_);
    return com_ ? com_->slavePath() : std::string();
}

bool EmulatorBench::startControl(const std::string& path, std::string& why) {
    return control_.start(path, [this](std::string_view line) { return apply(line); }, why);
}

void EmulatorBench::stopControl() { control_.stop(); }

// The verb is matched in lower case; road names, fault names and 'always' are matched ignoring
// case, and setting keys exactly. w[0] always has a first character, because words never yields an
// empty word.
std::string EmulatorBench::apply(std::string_view line) {
    std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].front() == '#') return {};
    const std::string verb = toLowerAscii(w[0]);
    w.erase(w.begin());

    if (verb == "unplug" || verb == "plug") {
        // Exactly one road is taken: 'plug' and 'plug USB COM' are both refused.
        const std::optional<Road> which = w.size() == 1 ? road(w[0]) : std::nullopt;
        if (!which) return "name one of USB, DRIVER, COM, ALL";
        const bool in = verb == "plug";
        const bool all = *which == Road::All;
        if (all || *which == Road::Usb) emulator_->setUsbAttached(in);
        if (all || *which == Road::Driver) emulator_->setDriverAttached(in);
        // With ALL, USB and driver are already switched by the time a failed COM plug returns its
        // message.
        if (all || *which == Road::Com) {
            if (!in) unplugCom();
            else if (!plugCom()) return "no pseudo-terminal for the COM port";
        }
        return std::string(in ? "plugged in " : "unplugged ") + roadName(*which);
    }
    if (verb == "fault") {
        const FaultName* kind = nullptr;
        if (!w.empty())
            for (const auto& f : kFaultNames)
                if (equalsIgnoreCase(w[0], f.name)) kind = &f;
        if (!kind)
            return "fault kinds: no-reply, late-reply, short-reply, refuse-write, refuse-breakpoint, "
                   "wrong-read-back, busy";
        // Without settings, a fault fires once with a delay of kDefaultLateness; cmd= narrows it
        // to one opcode.
        FaultSpec fault;
        fault.kind = kind->kind;
        fault.times = 1;
        fault.delay = kDefaultLateness;
        // Settings apply left to right, and a later one overrides an earlier one. Any bad setting
        // rejects the whole line, and no fault is added.
        for (size_t i = 1; i < w.size(); ++i) {
            std::string_view key, value;
            if (!keyValue(w[i], key, value)) return "not key=value: " + std::string(w[i]);
            std::optional<uint64_t> n;
            if (key == "cmd") {
                const auto code = opcode(value);
                if (!code) return "cmd: a command name (run, step, read, write, ...) or its opcode";
                fault.opcode = *code;
            } else if (key == "count" && equalsIgnoreCase(value, "always")) {
                fault.times = -1;
            } else if (key == "count" && (n = number(value, 1000000)) && *n > 0) {
                fault.times = static_cast<int>(*n);
            } else if (key == "delay" && (n = number(value, 600000))) {
                fault.delay = std::chrono::milliseconds(*n);
            } else {
                return "unknown fault setting or value: " + std::string(w[i]);
            }
        }
        emulator_->addFault(fault);
        return "scripted";
    }
    if (verb == "clear") {
        // Removes every scripted fault; plugged roads stay as they are.
        if (!w.empty()) return "clear takes nothing";
        emulator_->clearFaults();
        return "cleared";
    }
    return kUsage;
}

}  // namespace quenlor::sim

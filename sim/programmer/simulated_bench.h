#pragma once
// What a program run under QUENLOR_SIMULATE=1 has on its bench: a LINK probe
// and a TQ programmer on the bus, each with the chip families' handlers, and,
// once plugged, a USB-serial bridge to a RISC-V chip's loader served on a
// pseudo-terminal. Plain text commands (`apply`) pull either off the bus, put
// it back and turn the simulators' fault knobs while the program runs; the
// control file (`startControl`) feeds them from outside (docs/testing.md).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/programmer/rsicv_loader.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/pty/pty_server.h"

namespace quenlor::sim {

class ControlFifo;

// How the bridge's port is described: a name the port list takes as a
// programmer's USB-serial bridge.
inline constexpr const char* kSimulatedSerialDescription = "Simulated USB-SERIAL CH340";

class SimulatedBench {
public:
    SimulatedBench();
    ~SimulatedBench();
    SimulatedBench(const SimulatedBench&) = delete;
    SimulatedBench& operator=(const SimulatedBench&) = delete;

    const std::shared_ptr<SimulatedProgrammer>& link() const { return link_; }
    const std::shared_ptr<SimulatedProgrammer>& tq() const { return tq_; }
    std::vector<std::shared_ptr<SimulatedProgrammer>> programmers() const { return {link_, tq_}; }

    // --- the serial bridge
    // Serves the loader on a fresh pseudo-terminal and lists it among the
    // serial ports; false when no pseudo-terminal is to be had.
    bool plugSerial();
    // The port goes: its node closes and leaves the list.
    void unplugSerial();
    bool serialPlugged() const;
    // The pseudo-terminal's slave path; empty while unplugged.
    std::string serialPath() const;
    RsicvLoader& serialLoader() { return serialLoader_; }
    // Called on the caller's thread when the serial bridge joins or leaves.
    void setSerialChangeListener(std::function<void()> listener);

    // --- the control
    // One command line (docs/testing.md); what it did, or why it did nothing.
    std::string apply(std::string_view line);
    // Reads command lines from a FIFO made at `path` (mode 0600) until the
    // bench goes, and writes each answer to the standard error. False, with
    // the reason in `why`, when the FIFO cannot be made.
    bool startControl(const std::string& path, std::string& why);

private:
    void notifySerial();

    std::shared_ptr<SimulatedProgrammer> link_;
    std::shared_ptr<SimulatedProgrammer> tq_;
    RsicvLoader serialLoader_;
    mutable std::mutex serialMutex_;
    std::unique_ptr<PtyServer> serialServer_;
    std::function<void()> serialListener_;
    std::unique_ptr<ControlFifo> control_;
};

}  // namespace quenlor::sim

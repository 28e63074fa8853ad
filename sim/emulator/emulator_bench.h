#pragma once
// What TZ-IDE has on its bench under QUENLOR_SIMULATE=1: the simulated
// emulator on USB and on the vendor driver device, and its COM port served on
// a pseudo-terminal. Plain text commands (`apply`) pull it off either road,
// put it back and turn its fault knobs while the program runs; the control
// file (`startControl`) feeds them from outside, in the grammar of the
// programmer's bench (docs/testing.md).
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "sim/control/control_fifo.h"
#include "sim/emulator/emulator_sim.h"
#include "sim/emulator/pty_emulator_server.h"

namespace quenlor::sim {

// The COM number the emulator's pseudo-terminal stands for.
inline constexpr int kSimulatedComPort = 1;

class EmulatorBench {
public:
    EmulatorBench();
    ~EmulatorBench();
    EmulatorBench(const EmulatorBench&) = delete;
    EmulatorBench& operator=(const EmulatorBench&) = delete;

    const std::shared_ptr<EmulatorSim>& emulator() const { return emulator_; }

    // --- the COM port
    // Serves the emulator on a fresh pseudo-terminal, which COM 1 then names
    // (and the port list shows); false when none is to be had.
    bool plugCom();
    // The port goes: its node closes and COM 1 names the system's port again.
    void unplugCom();
    // The pseudo-terminal's slave path; empty while unplugged.
    std::string comPath() const;

    // --- the control
    // One command line (docs/testing.md); what it did, or why it did nothing.
    std::string apply(std::string_view line);
    // Reads command lines from a FIFO made at `path` (mode 0600) until
    // stopped or the bench goes; false, with the reason in `why`, when the
    // FIFO cannot be made.
    bool startControl(const std::string& path, std::string& why);
    void stopControl();
    // Control lines answered so far.
    size_t controlServed() const { return control_.served(); }

private:
    std::shared_ptr<EmulatorSim> emulator_ = std::make_shared<EmulatorSim>();
    mutable std::mutex comMutex_;
    std::unique_ptr<PtyEmulatorServer> com_;
    ControlFifo control_;
};

}  // namespace quenlor::sim

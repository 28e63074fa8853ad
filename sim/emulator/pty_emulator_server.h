#pragma once
// Serves the simulated emulator's COM frames on the master side of a
// pseudo-terminal pair; the link opens the slave side as its serial port, so
// the real serial-port code carries every byte.
#include <atomic>
#include <string>
#include <thread>

#include "sim/emulator/emulator_sim.h"

namespace quenlor::sim {

class PtyEmulatorServer {
public:
    explicit PtyEmulatorServer(EmulatorSim& sim);
    ~PtyEmulatorServer();
    PtyEmulatorServer(const PtyEmulatorServer&) = delete;
    PtyEmulatorServer& operator=(const PtyEmulatorServer&) = delete;

    // Creates the pair and starts serving; false when no pseudo-terminal is available.
    bool start();
    void stop();
    const std::string& slavePath() const { return slavePath_; }

private:
    void serve();

    EmulatorSim& sim_;
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the slave side alive between the link's opens
    std::string slavePath_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quenlor::sim

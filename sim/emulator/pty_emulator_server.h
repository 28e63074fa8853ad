#pragma once
// Serves the simulated emulator's COM frames on a pseudo-terminal.
#include <string>

#include "sim/emulator/emulator_sim.h"
#include "sim/pty/pty_server.h"

namespace quenlor::sim {

class PtyEmulatorServer {
public:
    explicit PtyEmulatorServer(EmulatorSim& sim) : model_(sim), server_(model_) {}

    // Creates the pair and starts serving; false when no pseudo-terminal is available.
    bool start() { return server_.start(); }
    void stop() { server_.stop(); }
    const std::string& slavePath() const { return server_.slavePath(); }

private:
    // Cuts the byte stream into the emulator's frames.
    class Model final : public PtyModel {
    public:
        explicit Model(EmulatorSim& sim) : sim_(sim) {}
        std::vector<Reply> received(std::span<const uint8_t> bytes) override;

    private:
        EmulatorSim& sim_;
        std::vector<uint8_t> pending_;
    };

    Model model_;
    PtyServer server_;
};

}  // namespace quenlor::sim

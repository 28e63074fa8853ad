#pragma once
// Serves a simulated device on the master side of a pseudo-terminal pair; the
// link opens the slave side as its serial port, so the real serial-port code
// carries every byte.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quenlor::sim {

// The device behind the line: given the bytes that came, what goes back.
class PtyModel {
public:
    struct Reply {
        std::vector<uint8_t> bytes;
        std::chrono::milliseconds delay{0};  // waited before the bytes are sent
    };
    virtual ~PtyModel() = default;
    virtual std::vector<Reply> received(std::span<const uint8_t> bytes) = 0;
};

class PtyServer {
public:
    explicit PtyServer(PtyModel& model) : model_(model) {}
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pair and starts serving; false when no pseudo-terminal is available.
    bool start();
    void stop();
    const std::string& slavePath() const { return slavePath_; }

private:
    void serve();

    PtyModel& model_;
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the slave side alive between the link's opens
    std::string slavePath_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quenlor::sim

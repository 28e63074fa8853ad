#pragma once
// The library's backend over simulated programmers on a virtual bus.
#include <memory>
#include <mutex>
#include <vector>

#include "sim/programmer/simulated_bench.h"
#include "sim/programmer/simulated_programmer.h"
#include "standins/corvix/corvix.h"

namespace corvix {

class SimulatedBackend final : public Backend {
public:
    explicit SimulatedBackend(std::vector<std::shared_ptr<quenlor::sim::SimulatedProgrammer>> devices);
    // The bench's programmers; a change of its serial bridge is a device change too.
    explicit SimulatedBackend(std::shared_ptr<quenlor::sim::SimulatedBench> bench);
    ~SimulatedBackend() override;

    bool simulated() const override { return true; }
    std::vector<std::string> enumerate(uint16_t vendorId, uint16_t productId) override;
    bool open(uint16_t vendorId, uint16_t productId, const std::string& path) override;
    void close() override;
    bool write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) override;
    int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) override;
    void setDeviceChangeCallback(std::function<void()> callback) override;

    const std::vector<std::shared_ptr<quenlor::sim::SimulatedProgrammer>>& devices() const { return devices_; }
    // Null for a backend over devices alone.
    const std::shared_ptr<quenlor::sim::SimulatedBench>& bench() const { return bench_; }

private:
    std::shared_ptr<quenlor::sim::SimulatedBench> bench_;
    std::vector<std::shared_ptr<quenlor::sim::SimulatedProgrammer>> devices_;
    std::mutex mutex_;
    std::shared_ptr<quenlor::sim::SimulatedProgrammer> current_;
};

// A LINK probe and a TQ programmer, as a newcomer without hardware sees them.
std::unique_ptr<Backend> makeSimulatedBackend();
// The running program's: that bench with the serial bridge plugged in and,
// when QUENLOR_SIM_CONTROL names a path, its control there. A control that
// cannot start is reported on the standard error; the bench runs without it.
std::unique_ptr<Backend> makeProgramSimulatedBackend();
// One simulated programmer, for tests that drive it directly.
std::unique_ptr<Backend> makeSimulatedBackend(std::shared_ptr<quenlor::sim::SimulatedProgrammer> device);

}  // namespace corvix

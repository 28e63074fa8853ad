/*
 * Adapts simulated programmers to the library's Backend interface. enumerate and open match
 * plugged devices by vendor and product id, and the one opened device, kept in current_ under
 * mutex_, takes every write and read until close or the next open. Built over a bench, the device
 * list is the bench's programmers, and the bench's serial bridge also reports to the device-change
 * callback. The factories build the plain bench, the running program's bench with its serial
 * bridge and optional control, or a backend over a single device.
 */
#include "sim/programmer/simulated_backend.h"

#include <cstdio>

#include "platform/simulation.h"

namespace corvix {

using quenlor::sim::SimulatedProgrammer;

SimulatedBackend::SimulatedBackend(std::vector<std::shared_ptr<SimulatedProgrammer>> devices)
    : devices_(std::move(devices)) {}

// bench_ is declared before devices_, so it is initialised first and programmers() is called on
// the moved-in pointer, not on the emptied parameter.
SimulatedBackend::SimulatedBackend(std::shared_ptr<quenlor::sim::SimulatedBench> bench)
    : bench_(std::move(bench)), devices_(bench_->programmers()) {}

// Listeners are cleared before closing, so devices and a bench still held elsewhere through shared
// pointers stop calling the callback set through this backend.
SimulatedBackend::~SimulatedBackend() {
    for (auto& d : devices_) d->setChangeListener({});
    if (bench_) bench_->setSerialChangeListener({});
    close();
}

std::vector<std::string> SimulatedBackend::enumerate(uint16_t vendorId, uint16_t productId) {
    std::vector<std::string> paths;
    for (auto& d : devices_) {
        if (d->plugged() && d->vendorId() == vendorId && d->productId() == productId) paths.push_back(d->path());
    }
    return paths;
}

// The earlier device is closed first, so a failed open leaves none current. An empty path takes
// the first matching device, and that device's own open failing returns false without trying later
// matches.
bool SimulatedBackend::open(uint16_t vendorId, uint16_t productId, const std::string& path) {
    close();
    for (auto& d : devices_) {
        if (!d->plugged() || d->vendorId() != vendorId || d->productId() != productId) continue;
        if (!path.empty() && d->path() != path) continue;
        if (!d->open()) return false;
        std::lock_guard lock(mutex_);
        current_ = d;
        return true;
    }
    return false;
}

// current_ is moved out under the lock and closed outside it; a second close finds null and does
// nothing.
void SimulatedBackend::close() {
    std::shared_ptr<SimulatedProgrammer> d;
    {
        std::lock_guard lock(mutex_);
        d = std::move(current_);
    }
    if (d) d->close();
}

// The pointer is copied under the lock so a concurrent close cannot destroy the device during the
// call; with none open, write gives false and read -1.
bool SimulatedBackend::write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) {
    std::shared_ptr<SimulatedProgrammer> d;
    {
        std::lock_guard lock(mutex_);
        d = current_;
    }
    return d && d->write(report, size, timeout);
}

int SimulatedBackend::read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) {
    std::shared_ptr<SimulatedProgrammer> d;
    {
        std::lock_guard lock(mutex_);
        d = current_;
    }
    return d ? d->read(buffer, size, timeout) : -1;
}

void SimulatedBackend::setDeviceChangeCallback(std::function<void()> callback) {
    for (auto& d : devices_) d->setChangeListener(callback);
    if (bench_) bench_->setSerialChangeListener(callback);
}

std::unique_ptr<Backend> makeSimulatedBackend() {
    return std::make_unique<SimulatedBackend>(std::make_shared<quenlor::sim::SimulatedBench>());
}

std::unique_ptr<Backend> makeProgramSimulatedBackend() {
    auto bench = std::make_shared<quenlor::sim::SimulatedBench>();
    // A missing pseudo-terminal or control is only reported; the backend is built either way.
    if (!bench->plugSerial()) std::fprintf(stderr, "simulation: no pseudo-terminal for the serial bridge\n");
    if (const std::string path = quenlor::simulationControlPath(); !path.empty()) {
        std::string why;
        if (bench->startControl(path, why))
            std::fprintf(stderr, "simulation: control commands are read from %s\n", path.c_str());
        else
            std::fprintf(stderr, "simulation: no control: %s\n", why.c_str());
    }
    return std::make_unique<SimulatedBackend>(std::move(bench));
}

std::unique_ptr<Backend> makeSimulatedBackend(std::shared_ptr<SimulatedProgrammer> device) {
    return std::make_unique<SimulatedBackend>(std::vector<std::shared_ptr<SimulatedProgrammer>>{std::move(device)});
}

}  // namespace corvix

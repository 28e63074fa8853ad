/*
 * Serves the Backend calls from a fixed list of simulated programmers. It enumerates the plugged
 * ones whose ids match and routes writes and reads to the single device that is currently open.
 * current_ is the only state guarded by mutex_. Each call copies or takes the shared pointer under
 * the lock and calls the device outside it, so a concurrent close cannot free a device in the
 * middle of a read. The factories build either a LINK and a TQ programmer with their handlers, or
 * wrap one device given by the caller.
 */
#include "vendor/corvix/simulated_backend.h"

#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/tq_area_handler.h"

namespace corvix {

using quenlor::sim::SimulatedProgrammer;

SimulatedBackend::SimulatedBackend(std::vector<std::shared_ptr<SimulatedProgrammer>> devices)
    : devices_(std::move(devices)) {}

SimulatedBackend::~SimulatedBackend() {
    // Listeners are cleared first, so a device still held elsewhere keeps no callback that was set
    // through this backend.
    for (auto& d : devices_) d->setChangeListener({});
    close();
}

std::vector<std::string> SimulatedBackend::enumerate(uint16_t vendorId, uint16_t productId) {
    std::vector<std::string> paths;
    for (auto& d : devices_) {
        if (d->plugged() && d->vendorId() == vendorId && d->productId() == productId) paths.push_back(d->path());
    }
    return paths;
}

bool SimulatedBackend::open(uint16_t vendorId, uint16_t productId, const std::string& path) {
    // Any open device is closed first, so a failed open leaves nothing open.
    close();
    for (auto& d : devices_) {
        if (!d->plugged() || d->vendorId() != vendorId || d->productId() != productId) continue;
        // With an empty path, the first plugged match in list order is taken.
        if (!path.empty() && d->path() != path) continue;
        // If that match fails to open, later matches are not tried.
        if (!d->open()) return false;
        std::lock_guard lock(mutex_);
        current_ = d;
        return true;
    }
    return false;
}

void SimulatedBackend::close() {
    std::shared_ptr<SimulatedProgrammer> d;
    {
        std::lock_guard lock(mutex_);
        // Moving the pointer out under the lock means a second close finds it empty and does
        // nothing.
        d = std::move(current_);
    }
    if (d) d->close();
}

bool SimulatedBackend::write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) {
    std::shared_ptr<SimulatedProgrammer> d;
    {
        std::lock_guard lock(mutex_);
        d = current_;
    }
    // Returns false when nothing is open.
    return d && d->write(report, size, timeout);
}

int SimulatedBackend::read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) {
    std::shared_ptr<SimulatedProgrammer> d;
    {
        std::lock_guard lock(mutex_);
        d = current_;
    }
    // Returns -1 when nothing is open.
    return d ? d->read(buffer, size, timeout) : -1;
}

void SimulatedBackend::setDeviceChangeCallback(std::function<void()> callback) {
    // The same callback is copied to every device; an empty function clears them all.
    for (auto& d : devices_) d->setChangeListener(callback);
}

std::unique_ptr<Backend> makeSimulatedBackend() {
    auto link = std::make_shared<SimulatedProgrammer>(quenlor::sim::ProgrammerKind::Link, "SIMLINK01");
    auto tq = std::make_shared<SimulatedProgrammer>(quenlor::sim::ProgrammerKind::Tq, "SIMTQ01");
    // The LINK probe's chip answers no block command, so one handler serves
    // the project memory of both; the area commands answer on the TQ only.
    auto area = std::make_shared<quenlor::sim::TqAreaHandler>();
    // Both programmers get the same area instance, so project memory written through one is seen
    // through the other.
    link->addHandler(area);
    tq->addHandler(area);
    link->addHandler(std::make_shared<quenlor::sim::RsicvBridgeHandler>());
    tq->addHandler(std::make_shared<quenlor::sim::RsicvBridgeHandler>());
    link->addHandler(std::make_shared<quenlor::sim::ArmTarget>());
    // In front of the area handler: it answers only while an OTP or MTP
    // family is chosen, and then with its own acknowledge.
    auto otp = std::make_shared<quenlor::sim::OtpPacketHandler>();
    link->addHandler(otp);
    tq->addHandler(otp);
    return std::make_unique<SimulatedBackend>(std::vector<std::shared_ptr<SimulatedProgrammer>>{link, tq});
}

std::unique_ptr<Backend> makeSimulatedBackend(std::shared_ptr<SimulatedProgrammer> device) {
    // No handlers are added here; the caller sets up the device.
    return std::make_unique<SimulatedBackend>(std::vector<std::shared_ptr<SimulatedProgrammer>>{std::move(device)});
}

}  // namespace corvix

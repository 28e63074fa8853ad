/*
 * Adapts one shared EmulatorSim to the link library's transport interfaces. The HID backend and
 * the driver host each hand out device objects that forward every read, write and request to that
 * same simulator, and opening fails while the matching road is unplugged. One bench per program
 * lives in a function-local static; it is built on first use and plugs its COM port in as it is
 * built. programSimulatedTransports first lets the bench's control follow the current control
 * path, then builds fresh backends over the bench's emulator. closeSimulatedLink registers that
 * function as the transports maker again.
 */
#include "sim/emulator/simulated_transports.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/simulation.h"

namespace quenlor::emulink {
namespace {

class SimHidDevice final : public HidDevice {
public:
    // Each device holds its own shared pointer, so the simulator stays alive as long as any device
    // opened from it does.
    explicit SimHidDevice(std::shared_ptr<sim::EmulatorSim> sim) : sim_(std::move(sim)) {}
    int write(const uint8_t* data, size_t size) override { return sim_->usbWrite(data, size); }
    int readTimeout(uint8_t* data, size_t size, int timeoutMs) override {
        return sim_->usbRead(data, size, timeoutMs);
    }

private:
    std::shared_ptr<sim::EmulatorSim> sim_;
};

class SimHidBackend final : public HidBackend {
public:
    explicit SimHidBackend(std::shared_ptr<sim::EmulatorSim> sim) : sim_(std::move(sim)) {}
    bool init() override { return true; }
    void exit() override {}
    std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) override {
        // Only the emulator's vendor and product IDs match, and only while the simulated USB road
        // is attached; any other pair opens nothing, as for an absent device.
        if (vendorId != kEmulatorVendorId || productId != kEmulatorProductId || !sim_->usbAttached()) return nullptr;
        return std::make_unique<SimHidDevice>(sim_);
    }
    size_t count(uint16_t vendorId, uint16_t productId) override {
        // Applies the same test as open, so a count of 1 means open will succeed until the road is
        // unplugged.
        return vendorId == kEmulatorVendorId && productId == kEmulatorProductId && sim_->usbAttached() ? 1 : 0;
    }

private:
    std::shared_ptr<sim::EmulatorSim> sim_;
};

class SimDriverDevice final : public DriverDevice {
public:
    explicit SimDriverDevice(std::shared_ptr<sim::EmulatorSim> sim) : sim_(std::move(sim)) {}
    bool bulkWrite(uint32_t pipe, const uint8_t* data, size_t size) override {
        return sim_->driverBulkWrite(pipe, data, size);
    }
    bool bulkRead(uint32_t pipe, uint8_t* data, size_t size, size_t* received) override {
        // Attachment is checked here, so *received is written only while the driver road is
        // attached; on false it keeps whatever the caller put there.
        if (!sim_->driverAttached()) return false;
        *received = sim_->driverBulkRead(pipe, data, size);
        return true;
    }
    bool firmwareLoad(uint16_t offset, const uint8_t* data, size_t size) override {
        return sim_->driverFirmwareLoad(offset, data, size);
    }
    bool vendorRequest(const VendorRequest& r) override {
        // Packs the request into a ten-byte block: request and pad, then value, index and length
        // as two bytes each, low byte first, then direction and data. For example, value 0x1234
        // becomes 0x34, 0x12.
        const uint8_t block[10] = {r.request,
                                   r.pad,
                                   static_cast<uint8_t>(r.value),
                                   static_cast<uint8_t>(r.value >> 8),
                                   static_cast<uint8_t>(r.index),
                                   static_cast<uint8_t>(r.index >> 8),
                                   static_cast<uint8_t>(r.length),
                                   static_cast<uint8_t>(r.length >> 8),
                                   r.direction,
                                   r.data};
        return sim_->driverVendorRequest(block, sizeof block);
    }

private:
    std::shared_ptr<sim::EmulatorSim> sim_;
};

class SimDriverHost final : public DriverDeviceHost {
public:
    explicit SimDriverHost(std::shared_ptr<sim::EmulatorSim> sim) : sim_(std::move(sim)) {}
    std::unique_ptr<DriverDevice> open(const std::string& name) override {
        // Only this one device name is served, and only while the driver road is attached.
        if (name != "vxusb-0" || !sim_->driverAttached()) return nullptr;
        return std::make_unique<SimDriverDevice>(sim_);
    }

private:
    std::shared_ptr<sim::EmulatorSim> sim_;
};

class ProgramBench {
public:
    ProgramBench() {
        // A failed COM plug is only reported on stderr; construction goes on and the bench is
        // still usable.
        if (!bench.plugCom()) std::fprintf(stderr, "simulation: no pseudo-terminal for the emulator's COM port\n");
    }
    // A program names its path once; a test may name another later.
    void followControlPath() {
        // The path is read on every call, so a change made between calls is picked up by the next
        // one.
        const std::string path = simulationControlPath();
        std::lock_guard lock(mutex_);
        // When the path matches the last one, including empty both times, the running control is
        // left as it is and is not restarted.
        if (path == controlPath_) return;
        controlPath_ = path;
        // Any running control stops before a new path is tried, so at most one path is served. An
        // empty path leaves control stopped. The mutex is held throughout, so two callers cannot
        // start two controls.
        bench.stopControl();
        if (path.empty()) return;
        std::string why;
        if (bench.startControl(path, why))
            std::fprintf(stderr, "simulation: emulator control commands are read from %s\n", path.c_str());
        else
            std::fprintf(stderr, "simulation: no emulator control: %s\n", why.c_str());
    }

    sim::EmulatorBench bench;

private:
    // Guards controlPath_ and the stop-then-start sequence in followControlPath.
    std::mutex mutex_;
    // The last path taken; it starts empty, so an empty path on the first call starts nothing.
    std::string controlPath_;
};

ProgramBench& programBench() {
    // A function-local static: built once, on the first call, with initialisation the language
    // makes thread-safe, and shared by every function below.
    static ProgramBench home;
    return home;
}

}  // namespace

sim::EmulatorBench& programEmulatorBench() { return programBench().bench; }

std::shared_ptr<sim::EmulatorSim> simulatedEmulator() { return programBench().bench.emulator(); }

IceTransports programSimulatedTransports() {
    ProgramBench& home = programBench();
    // Control follows the path before the transports are built, so a path named now is served from
    // this call on.
    home.followControlPath();
    // Both backends share the bench's single emulator; the third member is left default.
    return {makeSimulatedHidBackend(home.bench.emulator()), makeSimulatedDriverHost(home.bench.emulator()), {}};
}

// Passes programSimulatedTransports itself, so links made after this call still reach the program
// bench's emulator.
void closeSimulatedLink() { setSimulatedTransportsMaker(&programSimulatedTransports); }

std::shared_ptr<HidBackend> makeSimulatedHidBackend(std::shared_ptr<sim::EmulatorSim> sim) {
    return std::make_shared<SimHidBackend>(std::move(sim));
}

std::shared_ptr<DriverDeviceHost> makeSimulatedDriverHost(std::shared_ptr<sim::EmulatorSim> sim) {
    return std::make_shared<SimDriverHost>(std::move(sim));
}

}  // namespace quenlor::emulink

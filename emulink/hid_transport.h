#pragma once
// The HID layer under the USB link: hidapi on real hardware, the simulated
// emulator when simulation is selected.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quenlor::emulink {

constexpr uint16_t kEmulatorVendorId = 0x0D29;
constexpr uint16_t kEmulatorProductId = 0x0204;

class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Writes one output report (report id first); the size written or -1.
    virtual int write(const uint8_t* data, size_t size) = 0;
    // Reads one input report; its size, 0 on time-out, -1 on error.
    virtual int readTimeout(uint8_t* data, size_t size, int timeoutMs) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual bool init() = 0;
    virtual void exit() = 0;
    // The first device with this identity, or nullptr.
    virtual std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) = 0;
    // How many devices with this identity are present; none are opened.
    virtual size_t count(uint16_t vendorId, uint16_t productId) = 0;
};

std::shared_ptr<HidBackend> makeHidapiBackend();

}  // namespace quenlor::emulink

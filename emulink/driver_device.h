#pragma once
// The emulator's vendor USB driver device (bulk pipes, firmware download and
// vendor requests). No such driver exists on this system; a host serves the
// device by name, and without a host the device is not available.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quenlor::emulink {

// The driver's vendor-request block: request, pad, value, index, length,
// direction, data.
struct VendorRequest {
    uint8_t request = 0;
    uint8_t pad = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    uint8_t direction = 0;
    uint8_t data = 0;
};

class DriverDevice {
public:
    virtual ~DriverDevice() = default;
    virtual bool bulkWrite(uint32_t pipe, const uint8_t* data, size_t size) = 0;
    // True with the count received (which may be short), false on failure.
    virtual bool bulkRead(uint32_t pipe, uint8_t* data, size_t size, size_t* received) = 0;
    virtual bool firmwareLoad(uint16_t offset, const uint8_t* data, size_t size) = 0;
    virtual bool vendorRequest(const VendorRequest& request) = 0;
};

class DriverDeviceHost {
public:
    virtual ~DriverDeviceHost() = default;
    // The device of that name ("vxusb-0"), or nullptr.
    virtual std::unique_ptr<DriverDevice> open(const std::string& name) = 0;
};

}  // namespace quenlor::emulink

/*
 * Adapts hidapi to the HidBackend and HidDevice interfaces. The backend opens the first device
 * matching a vendor and product id and wraps the handle in HidapiDevice, which closes it on
 * destruction, so the returned unique_ptr owns it. Reads and writes return hidapi's results
 * unchanged. Counting walks an enumeration and frees it without opening any device.
 */
#include "hid_transport.h"

#include <hidapi.h>

namespace quenlor::emulink {
namespace {

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    ~HidapiDevice() override { hid_close(device_); }
    int write(const uint8_t* data, size_t size) override { return hid_write(device_, data, size); }
    int readTimeout(uint8_t* data, size_t size, int timeoutMs) override {
        return hid_read_timeout(device_, data, size, timeoutMs);
    }

private:
    hid_device* device_;
};

class HidapiBackend final : public HidBackend {
public:
    bool init() override { return hid_init() == 0; }
    void exit() override { hid_exit(); }
    std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) override {
        hid_device* d = hid_open(vendorId, productId, nullptr);
        if (!d) return nullptr;
        return std::make_unique<HidapiDevice>(d);
    }
    size_t count(uint16_t vendorId, uint16_t productId) override {
        hid_device_info* list = hid_enumerate(vendorId, productId);
        size_t n = 0;
        for (const hid_device_info* d = list; d; d = d->next) ++n;
        hid_free_enumeration(list);
        return n;
    }
};

}  // namespace

// Returned as a shared_ptr because a LinkEnvironment holds its HID backend that way.
std::shared_ptr<HidBackend> makeHidapiBackend() { return std::make_shared<HidapiBackend>(); }

}  // namespace quenlor::emulink

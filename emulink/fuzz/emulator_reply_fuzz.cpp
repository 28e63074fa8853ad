// The emulator link's reading of replies over USB, on whatever an emulator
// sends: the input scripts the device (ScriptedReports; a read that does not
// wait gets nothing). Every call ends in one of the link's
// codes and a read never fills more than it was asked for.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "emulink/hid_transport.h"
#include "emulink/ice_hid_link.h"
#include "emulink/ice_link.h"
#include "platform/testing/scripted_reports.h"

using namespace quenlor::emulink;
using quenlor::ScriptedReports;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

class ScriptedDevice final : public HidDevice {
public:
    ScriptedDevice(const uint8_t* data, size_t size) : reports_(data, size) {}
    int write(const uint8_t*, size_t size) override { return static_cast<int>(size); }
    int readTimeout(uint8_t* buffer, size_t size, int timeoutMs) override {
        // The link drains stale reports with zero waits: there are none.
        return timeoutMs == 0 ? ScriptedReports::kNothing : reports_.next(buffer, size);
    }

private:
    quenlor::ScriptedReports reports_;
};

class ScriptedBackend final : public HidBackend {
public:
    ScriptedBackend(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool init() override { return true; }
    void exit() override {}
    std::unique_ptr<HidDevice> open(uint16_t, uint16_t) override {
        return std::make_unique<ScriptedDevice>(data_, size_);
    }
    size_t count(uint16_t, uint16_t) override { return 1; }

private:
    const uint8_t* data_;
    size_t size_;
};

constexpr uint8_t kMark = 0xA5;

void checkCode(int code) { check(code == 0 || code == -1 || code == -2 || code == -4); }

template <size_t N>
void checkUntouched(const std::array<uint8_t, N>& buffer, size_t from) {
    for (size_t i = from; i < N; ++i) check(buffer[i] == kMark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkEnvironment environment;
    environment.hid = std::make_shared<ScriptedBackend>(data, size);
    environment.messageBox = [](const std::string&, unsigned) { return kIdOk; };
    IceHidLink link(environment);
    if (!link.Open()) return 0;
    uint8_t status[64] = {};
    link.GetIceStatus(status);
    uint32_t version[4] = {};
    link.GetVersion(version);
    std::array<uint8_t, 300> buffer{};
    buffer.fill(kMark);
    checkCode(link.MemoryRead(buffer.data(), 0x20, 200, 0));
    checkUntouched(buffer, 200);
    buffer.fill(kMark);
    checkCode(link.EepromRead(buffer.data(), 0, 100, 0));
    checkUntouched(buffer, 100);
    buffer.fill(kMark);
    checkCode(link.OtpRead(buffer.data(), 0x100, 64));
    checkUntouched(buffer, 64);
    checkCode(link.MemoryWrite(buffer.data(), 0x20, 100, 0));
    checkCode(link.SetBreakpoint(0x10, 0));
    checkCode(link.Run());
    checkCode(link.Halt());
    checkCode(link.StepInto());
    checkCode(link.ClearBreakpoint(0x10, 0));
    checkCode(link.Reset());
    link.GetStatus(0);
    link.Close();
    return 0;
}

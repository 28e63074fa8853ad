#pragma once
// The link to the USB HID emulator: one 64-byte output report per request,
// one 64-byte input report per reply.
#include <array>
#include <initializer_list>
#include <memory>

#include "emulink/hid_transport.h"
#include "emulink/ice_link.h"

namespace quenlor::emulink {

class IceHidLink final : public IceLink {
public:
    using IceLink::IceLink;
    ~IceHidLink() override;

    bool Open() override;
    bool Close() override;
    bool Write(const uint8_t* buffer, int length, int timeoutMs) override;
    bool Read(uint8_t* buffer, int length, int timeoutMs) override;
    IceHandle OpenPort() override { return 0; }
    void ClosePort(IceHandle) override {}
    void SetPort(int) override {}
    bool GetIceStatus(uint8_t* status) override;
    int GetStatus(IceHandle handle) override;
    int GetVersion(uint32_t out[4]) override;
    int WriteRam(const uint8_t* src, int address, int count, IceHandle handle) override;
    int MemoryWrite(const uint8_t* src, int address, int count, IceHandle handle) override;
    int MemoryRead(uint8_t* dst, int address, int count, IceHandle handle) override;
    int SetVer(int x) override;
    int SetVerMtp(int a, int b, int c, int d) override;
    int VppOff(int x) override;
    int SetMcuPower(int x) override;
    int SetBreakpoint(int address, int kind) override;
    int ClearBreakpoint(int address, int kind) override;
    int Run() override;
    int Halt() override;
    int Reset() override;
    int StepInto() override;
    int OtpRead(uint8_t* dst, int address, int count) override;
    int OtpWrite(const uint8_t* src, int address, int count) override;
    int OtpPowerOn() override { return 0; }
    int OtpPowerOff() override { return 0; }
    int OtpPowerOnC65V() override { return 0; }
    int OtpPowerOnC125V() override { return 0; }
    int OtpPowerOffC65V() override { return 0; }
    int OtpPowerOffC125V() override { return 0; }
    int PowerDown() override;
    int ReadIntelHex(FILE*, IceSegmentTable*, bool) override { return 0; }
    bool SendOp(int, const uint8_t*, int, int) override { return false; }
    bool OpenDriver(IceHandle*, const char*) override { return false; }
    int WriteBlocks(const uint8_t*, int, int) override { return 0; }
    int EepromWrite(const uint8_t* src, int address, int count, IceHandle handle) override;
    int EepromRead(uint8_t* dst, int address, int count, IceHandle handle) override;
    int SendCif(const uint8_t* src, int count) override;

    bool isOpen() const { return device_ != nullptr; }

private:
    static constexpr size_t kReport = 64;
    using Report = std::array<uint8_t, kReport>;

    void drainInput();
    // Writes the request and reads the reply: 0, -1 (not written) or -2 (no
    // or short reply).
    int transact(const Report& request, int timeoutMs, Report& reply);
    // A status-judged command: 0 when the reply's status is `expected`, else -2.
    int simple(std::initializer_list<uint8_t> head, int timeoutMs, uint8_t expected);
    enum class Judge { MtpAccept, StatusOne };
    int writeMemory(uint8_t opcode, const uint8_t* src, int address, int count, int addressBias, int timeoutMs,
                    Judge judge, size_t locationWidth);
    int readMemory(uint8_t opcode, uint8_t* dst, int address, int count, int timeoutMs, size_t locationWidth);

    std::unique_ptr<HidDevice> device_;
    bool layerInitialised_ = false;
    // Bytes per memory location, from the last set-version request; splits
    // payloads that do not fit one report at a location boundary.
    size_t locationWidth_ = 1;
};

}  // namespace quenlor::emulink

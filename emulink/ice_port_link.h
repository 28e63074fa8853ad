#pragma once
// The link to an emulator on a COM port or on the vendor driver device: the
// same opcodes as variable-length frames. The port is opened for each command
// unless the caller passes a handle from OpenPort.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulink/ice_link.h"

namespace quenlor::emulink {

class PortChannel;

// Why port 0 does not open on a system without a host for the driver device:
// the second line of the open-failure message.
inline constexpr const char* kNoDriverHostReason =
    "The emulator's driver device (port 0) has no driver on this system; only the simulated emulator "
    "(QUENLOR_SIMULATE=1) serves it. Choose the USB HID emulator or a COM port.";

class IcePortLink final : public IceLink {
public:
    explicit IcePortLink(LinkEnvironment environment);
    ~IcePortLink() override;

    IceHandle OpenPort() override;
    void ClosePort(IceHandle handle) override;
    void SetPort(int port) override;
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
    int OtpPowerOn() override;
    int OtpPowerOff() override;
    int OtpPowerOnC65V() override;
    int OtpPowerOnC125V() override;
    int OtpPowerOffC65V() override;
    int OtpPowerOffC125V() override;
    int PowerDown() override;
    int ReadIntelHex(FILE* file, IceSegmentTable* table, bool spaced) override;
    bool SendOp(int operation, const uint8_t* buffer, int offset, int length) override;
    bool OpenDriver(IceHandle* handle, const char* name) override;
    int WriteBlocks(const uint8_t* src, int length, int width) override;
    int EepromWrite(const uint8_t* src, int address, int count, IceHandle handle) override;
    int EepromRead(uint8_t* dst, int address, int count, IceHandle handle) override;

    size_t openHandles() const { return channels_.size(); }

private:
    friend class ChannelLease;
    PortChannel* channel(IceHandle handle) const;
    IceHandle adopt(std::unique_ptr<PortChannel> channel);
    std::string devicePath() const;
    std::unique_ptr<PortChannel> openDevice() const;

    // Sends a frame and reads `replyBytes` status bytes; fills `status`.
    int request(PortChannel& ch, const std::vector<uint8_t>& frame, size_t replyBytes, std::vector<uint8_t>* status);
    // Driver device only: repeats the status request until the emulator is idle.
    int pollIdle(PortChannel& ch, int maxPolls);
    int ownCommand(const std::vector<uint8_t>& frame, bool polls);
    int writeCommand(uint8_t opcode, const uint8_t* src, int address, int count, IceHandle handle, bool mtpJudged);
    int readCommand(uint8_t opcode, uint8_t* dst, int address, int count, IceHandle handle);
    int setVersion(const std::vector<uint8_t>& frame);
    int powerSequence(int (IcePortLink::*first)(), int (IcePortLink::*second)());

    std::map<IceHandle, std::unique_ptr<PortChannel>> channels_;
    IceHandle nextHandle_ = 1;
};

}  // namespace quenlor::emulink

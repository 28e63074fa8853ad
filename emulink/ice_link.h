#pragma once
// The abstract emulator link and the library's global object. Every export
// forwards to one operation of the current link.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "emulink/tamsel.h"

namespace quenlor::emulink {

class HidBackend;
class DriverDeviceHost;

// Message-box types and answers as the callers pass and expect them.
constexpr unsigned kMbIconError = 0x10;
constexpr int kIdOk = 1;

// How the link shows a message box; returns the button pressed.
using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;

// Serial time-outs of the port link: a reply of n bytes may take
// readPerByte * n + readConstant.
struct PortTimings {
    std::chrono::milliseconds readPerByte{1000};
    std::chrono::milliseconds readConstant{2000};
    std::chrono::milliseconds write{2000};
};

// What a new link is built on: the HID layer, the driver-device host (none on
// this system unless the simulator serves one), the path of COM n and the
// message box.
struct LinkEnvironment {
    std::shared_ptr<HidBackend> hid;
    std::shared_ptr<DriverDeviceHost> driver;
    std::function<std::string(int comNumber)> comPath;
    MessageBoxHandler messageBox;
    PortTimings portTimings;
};

// The environment of links created from now on: real hardware, or under
// QUENLOR_SIMULATE=1 the transports of the program's simulated emulator
// (setSimulatedTransportsMaker, emulink/ice_transports.h).
LinkEnvironment defaultLinkEnvironment();
// The link's own tests replace it; empty members fall back to the default.
void setLinkEnvironment(const LinkEnvironment& environment);
void resetLinkEnvironment();
LinkEnvironment currentLinkEnvironment();

// The message box used by the links, now and later; the IDE installs its own.
// Without one the text goes to standard error and the answer is OK.
void setMessageBoxHandler(MessageBoxHandler handler);

class IceLink {
public:
    explicit IceLink(LinkEnvironment environment) : env_(std::move(environment)) {}
    virtual ~IceLink() = default;
    IceLink(const IceLink&) = delete;
    IceLink& operator=(const IceLink&) = delete;

    virtual bool Open() { return true; }
    virtual bool Close() { return true; }
    virtual bool Write(const uint8_t* buffer, int length, int timeoutMs);
    virtual bool Read(uint8_t* buffer, int length, int timeoutMs);
    virtual IceHandle OpenPort() = 0;
    virtual void ClosePort(IceHandle handle) = 0;
    void SetSetIceVerFlag(int flag) { setIceVer_ = static_cast<uint8_t>(flag); }
    void SetMtpFlag(int flag) { mtp_ = static_cast<uint8_t>(flag); }
    void SetPassword(const char* text);
    int MessageBox(const std::string& text, unsigned type);
    virtual void SetPort(int port) = 0;
    virtual bool GetIceStatus(uint8_t* status) = 0;
    virtual int GetStatus(IceHandle handle) = 0;
    virtual int GetVersion(uint32_t out[4]) = 0;
    virtual int WriteRam(const uint8_t* src, int address, int count, IceHandle handle) = 0;
    virtual int MemoryWrite(const uint8_t* src, int address, int count, IceHandle handle) = 0;
    virtual int MemoryRead(uint8_t* dst, int address, int count, IceHandle handle) = 0;
    virtual int SetVer(int x) = 0;
    virtual int SetVerMtp(int a, int b, int c, int d) = 0;
    virtual int VppOff(int x) = 0;
    virtual int SetMcuPower(int x) = 0;
    virtual int SetBreakpoint(int address, int kind) = 0;
    virtual int ClearBreakpoint(int address, int kind) = 0;
    virtual int Run() = 0;
    virtual int Halt() = 0;
    virtual int Reset() = 0;
    virtual int StepInto() = 0;
    virtual int OtpRead(uint8_t* dst, int address, int count) = 0;
    virtual int OtpWrite(const uint8_t* src, int address, int count) = 0;
    virtual int OtpPowerOn() = 0;
    virtual int OtpPowerOff() = 0;
    virtual int OtpPowerOnC65V() = 0;
    virtual int OtpPowerOnC125V() = 0;
    virtual int OtpPowerOffC65V() = 0;
    virtual int OtpPowerOffC125V() = 0;
    virtual int PowerDown() = 0;
    virtual int ReadIntelHex(FILE* file, IceSegmentTable* table, bool spaced) = 0;
    virtual bool SendOp(int operation, const uint8_t* buffer, int offset, int length) = 0;
    virtual bool OpenDriver(IceHandle* handle, const char* name) = 0;
    virtual int WriteBlocks(const uint8_t* src, int length, int width) = 0;
    virtual int EepromWrite(const uint8_t* src, int address, int count, IceHandle handle) = 0;
    virtual int EepromRead(uint8_t* dst, int address, int count, IceHandle handle) = 0;
    virtual int SendCif(const uint8_t* /*src*/, int /*count*/) { return 0; }

    // Fields every link carries.
    bool usable() const { return usable_ != 0; }
    int port() const { return port_; }
    uint8_t passwordLow() const { return passwordLow_; }
    uint8_t passwordHigh() const { return passwordHigh_; }
    bool passwordSet() const { return passwordSet_ != 0; }
    bool mtp() const { return mtp_ != 0; }
    uint8_t setIceVer() const { return setIceVer_; }

protected:
    LinkEnvironment env_;
    uint8_t usable_ = 0;
    int32_t port_ = 0;
    uint8_t passwordLow_ = 0;
    uint8_t passwordHigh_ = 0;
    uint8_t passwordSet_ = 0;
    uint8_t mtp_ = 0;
    uint8_t setIceVer_ = 0;
};

// The library's global object: owns the current link.
class Tamsel {
public:
    Tamsel() = default;
    ~Tamsel();
    Tamsel(const Tamsel&) = delete;
    Tamsel& operator=(const Tamsel&) = delete;

    // Closes and deletes the current link and creates one for the port.
    IceLink* setUsb(int port);
    IceLink* link() const { return link_.get(); }
    // Closes and deletes the current link, as the library's unload does.
    void reset();

private:
    std::unique_ptr<IceLink> link_;
};

// Exported as data, as the library always did; no caller uses the export.
extern TAMSEL_API Tamsel theUsbApp;

}  // namespace quenlor::emulink

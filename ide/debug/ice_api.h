#pragma once
// The emulator link exports the debugger calls, behind one interface so that
// tests can watch or break single calls of the real library.
#include <cstdint>
#include <string>

#include "emulink/tamsel.h"

namespace quenlor::ide {

class IceApi {
public:
    virtual ~IceApi() = default;
    virtual void SetUsb(int port) = 0;
    virtual int Open(int port) = 0;  // 1: opened
    // Closes the connection; the link object stays.
    virtual void Close() = 0;
    virtual void SetIcePort(int port) = 0;
    virtual void SetPassword(const std::string& text) = 0;
    virtual void SetMtpFlag(int flag) = 0;
    virtual void SetSetIceVerFlag(int flag) = 0;
    virtual int MessageBox(const std::string& text, unsigned style) = 0;
    virtual int Hand(int mode) = 0;
    virtual IceHandle OpenHandle() = 0;
    virtual void CloseHandle(IceHandle handle) = 0;
    virtual int MemoryWrite(const uint8_t* source, int address, int count, IceHandle handle) = 0;
    virtual int MemoryRead(uint8_t* destination, int address, int count, IceHandle handle) = 0;
    virtual int EepromWrite(const uint8_t* source, int address, int count, IceHandle handle) = 0;
    virtual int Run() = 0;
    // 1: the status byte was read.
    virtual int GetStatus(uint8_t* status) = 0;
    virtual int ClearBreakpoint(int address, int kind) = 0;
    virtual int Reset() = 0;
    virtual int Halt() = 0;
    virtual int StepInto() = 0;
    virtual int SetBreakpoint(int address, int kind) = 0;
    virtual int SetVer(int wordWidth) = 0;
    virtual int SetVerMtp(int a, int b, int c, int d) = 0;
    virtual int VppOff(int value) = 0;
    virtual int SetMcuPower(int power) = 0;
    virtual int PowerDown() = 0;
    virtual int SendCif(const uint8_t* source, int count) = 0;  // 1: sent
};

// The library's own exports.
IceApi& tamselApi();

}  // namespace quenlor::ide

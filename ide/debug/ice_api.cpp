/*
 * Binds the IceApi interface to the emulator link library: one hidden implementation forwards each
 * call to its library export and returns that export's result, and tamselApi hands out the single
 * shared instance.
 */
#include "ide/debug/ice_api.h"

namespace quenlor::ide {
namespace {

// Holds no state of its own, so every caller of the shared instance reaches the same library
// calls.
class TamselApi final : public IceApi {
public:
    void SetUsb(int port) override { _SetUsb(port); }
    int Open(int port) override { return _Open(port); }
    void Close() override { _Close(); }
    void SetIcePort(int port) override { _SetIcePort(port); }
    // The library gets the string's own buffer, which is valid for the duration of this call.
    void SetPassword(const std::string& text) override { _SetPassword(text.c_str()); }
    void SetMtpFlag(int flag) override { _setMTPFlag(flag); }
    void SetSetIceVerFlag(int flag) override { _setSETICEVERFlag(flag); }
    int MessageBox(const std::string& text, unsigned style) override { return _IceMessageBox(text.c_str(), style); }
    int Hand(int mode) override { return _Hand(mode); }
    IceHandle OpenHandle() override { return _ICE_Open(); }
    void CloseHandle(IceHandle handle) override { _ICE_Close(handle); }
    int MemoryWrite(const uint8_t* source, int address, int count, IceHandle handle) override {
        return _ICE_MemoryWrite(source, address, count, handle);
    }
    int MemoryRead(uint8_t* destination, int address, int count, IceHandle handle) override {
        return _ICE_MemoryRead(destination, address, count, handle);
    }
    int EepromWrite(const uint8_t* source, int address, int count, IceHandle handle) override {
        return _ICE_EEPROMWrite(source, address, count, handle);
    }
    int Run() override { return _ICE_Run(); }
    int GetStatus(uint8_t* status) override { return _GetICEStatus(status); }
    int ClearBreakpoint(int address, int kind) override { return _ICE_ClearBreakpoint(address, kind); }
    int Reset() override { return _ICE_Reset(); }
    int Halt() override { return _ICE_Halt(); }
    int StepInto() override { return _ICE_StepInto(); }
    int SetBreakpoint(int address, int kind) override { return _ICE_SetBreakpoint(address, kind); }
    int SetVer(int wordWidth) override { return _ICE_SetVer(wordWidth); }
    int SetVerMtp(int a, int b, int c, int d) override { return _ICE_SetVer_MTP(a, b, c, d); }
    int VppOff(int value) override { return _ICE_VppOff(value); }
    int SetMcuPower(int power) override { return _ICE_SetMcuPower(power); }
    int PowerDown() override { return _ICE_PowerDown(); }
    // The interface takes no values for the export's second and fourth parameters; both are passed
    // as 0.
    int SendCif(const uint8_t* source, int count) override { return _ICE_SendCif(source, 0, count, 0); }
};

}  // namespace

// A function-local static: built on the first call and the same object for every caller after
// that.
IceApi& tamselApi() {
    static TamselApi api;
    return api;
}

}  // namespace quenlor::ide

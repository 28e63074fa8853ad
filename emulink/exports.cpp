// The library's flat exports: each forwards to the current link. A call
// before any _SetUsb finds no link and fails as "port not opened" (1), or
// false, instead of touching a missing object.
#include <cstring>

#include "emulink/hid_transport.h"
#include "emulink/ice_link.h"
#include "emulink/tamsel.h"

using quenlor::emulink::IceLink;
using quenlor::emulink::theUsbApp;

namespace {

// Fetched on every call rather than cached, so each export acts on whatever link theUsbApp holds
// at that moment.
IceLink* link() { return theUsbApp.link(); }

// Runs f on the current link, or returns `none` without calling f. The default suits exports that
// return the link's own codes. Exports with a 1/0 result pass 0, so that having no link reads as
// failure.
template <typename F>
int withLink(F&& f, int none = ICE_PORT_NOT_OPENED) {
    IceLink* l = link();
    return l ? f(*l) : none;
}

}  // namespace

extern "C" {

// Returns the result of setUsb unchanged as an untyped pointer for C callers.
void* _SetUsb(int port) { return theUsbApp.setUsb(port); }

// The int argument is ignored, and a false from Open maps to 0.
int _Open(int) {
    return withLink([](IceLink& l) { return l.Open() ? 1 : 0; }, 0);
}

int _Close(void) {
    return withLink([](IceLink& l) { return l.Close() ? 1 : 0; }, 0);
}

// Setters have no result, so without a link they simply do nothing.
void _SetIcePort(int port) {
    if (IceLink* l = link()) l->SetPort(port);
}

void _SetPassword(const char* text) {
    if (IceLink* l = link()) l->SetPassword(text);
}

void _setMTPFlag(int flag) {
    if (IceLink* l = link()) l->SetMtpFlag(flag);
}

void _setSETICEVERFlag(int flag) {
    if (IceLink* l = link()) l->SetSetIceVerFlag(flag);
}

// A null hook clears the handler. Otherwise hook and context are captured by value. The text
// pointer given to the hook lasts only for that call.
void _SetIceMessageBoxHook(IceMessageBoxHook hook, void* context) {
    if (!hook) {
        quenlor::emulink::setMessageBoxHandler(nullptr);
        return;
    }
    quenlor::emulink::setMessageBoxHandler(
        [hook, context](const std::string& text, unsigned type) { return hook(text.c_str(), type, context); });
}

// Counts devices through the environment's HID backend and needs no link, so it works before
// _SetUsb. It gives 0 when the environment has no HID backend.
int _ICE_CountUsbEmulators(void) {
    using namespace quenlor::emulink;
    const LinkEnvironment env = currentLinkEnvironment();
    return env.hid ? static_cast<int>(env.hid->count(kEmulatorVendorId, kEmulatorProductId)) : 0;
}

// A null text is passed on as an empty string.
int _IceMessageBox(const char* text, unsigned type) {
    return withLink([&](IceLink& l) { return l.MessageBox(text ? text : "", type); }, 0);
}

// The write always waits 1000 ms; timeoutMs governs only the read of the acknowledgement. Success
// needs a reply whose first byte is 3. The reply starts zeroed, so a read that fills nothing
// cannot count as an acknowledgement.
int _WriteWaitAck(unsigned char* buffer, int length, int timeoutMs) {
    return withLink(
        [&](IceLink& l) {
            if (!l.Write(buffer, length, 1000)) return 0;
            unsigned char reply[64] = {0};
            return l.Read(reply, sizeof reply, timeoutMs) && reply[0] == 3 ? 1 : 0;
        },
        0);
}

// The mode selection that the emulator (and the programmer's probe) answers.
int _Hand(int mode) {
    // The six letters are followed by mode truncated to one byte (300 becomes 44). The remaining
    // bytes are zero, and the whole 64-byte buffer is sent.
    unsigned char request[64] = {'C', 'h', 'o', 'i', 'c', 'e', static_cast<unsigned char>(mode)};
    return _WriteWaitAck(request, sizeof request, 1000);
}

int _Read(void*, int, int) { return 1; }
int _Write(void*, int, int) { return 1; }

// Without a link the caller gets ICE_INVALID_HANDLE rather than an error code.
IceHandle _ICE_Open(void) {
    IceLink* l = link();
    return l ? l->OpenPort() : ICE_INVALID_HANDLE;
}

// Returns 0 whether or not a link was present to close the handle.
int _ICE_Close(IceHandle handle) {
    if (IceLink* l = link()) l->ClosePort(handle);
    return 0;
}

int _GetICEStatus(unsigned char* status) {
    return withLink([&](IceLink& l) { return l.GetIceStatus(status) ? 1 : 0; }, 0);
}

// Unlike the 1/0 exports, these return the link's own code unchanged, and ICE_PORT_NOT_OPENED when
// there is no link.
int _ICE_GetStatus(IceHandle handle) {
    return withLink([&](IceLink& l) { return l.GetStatus(handle); });
}

int _ICE_GetVersion(uint32_t version[4]) {
    return withLink([&](IceLink& l) { return l.GetVersion(version); });
}

int _ICE_MemoryWrite(const unsigned char* source, int address, int count, IceHandle handle) {
    return withLink([&](IceLink& l) { return l.MemoryWrite(source, address, count, handle); });
}

int _ICE_WriteRam(const unsigned char* source, int address, int count, IceHandle handle) {
    return withLink([&](IceLink& l) { return l.WriteRam(source, address, count, handle); });
}

int _ICE_MemoryRead(unsigned char* destination, int address, int count, IceHandle handle) {
    return withLink([&](IceLink& l) { return l.MemoryRead(destination, address, count, handle); });
}

int _ICE_EEPROMWrite(const unsigned char* source, int address, int count, IceHandle handle) {
    return withLink([&](IceLink& l) { return l.EepromWrite(source, address, count, handle); });
}

int _ICE_EEPROMRead(unsigned char* destination, int address, int count, IceHandle handle) {
    return withLink([&](IceLink& l) { return l.EepromRead(destination, address, count, handle); });
}

int _ICE_OTPWrite(const unsigned char* source, int address, int count) {
    return withLink([&](IceLink& l) { return l.OtpWrite(source, address, count); });
}

int _ICE_OTPRead(unsigned char* destination, int address, int count) {
    return withLink([&](IceLink& l) { return l.OtpRead(destination, address, count); });
}

int _ICE_Run(void) {
    return withLink([](IceLink& l) { return l.Run(); });
}

int _ICE_Halt(void) {
    return withLink([](IceLink& l) { return l.Halt(); });
}

int _ICE_StepInto(void) {
    return withLink([](IceLink& l) { return l.StepInto(); });
}

int _ICE_Reset(void) {
    return withLink([](IceLink& l) { return l.Reset(); });
}

int _ICE_SetBreakpoint(int address, int kind) {
    return withLink([&](IceLink& l) { return l.SetBreakpoint(address, kind); });
}

int _ICE_ClearBreakpoint(int address, int kind) {
    return withLink([&](IceLink& l) { return l.ClearBreakpoint(address, kind); });
}

int _ICE_SetVer(int wordWidth) {
    return withLink([&](IceLink& l) { return l.SetVer(wordWidth); });
}

int _ICE_SetVer_MTP(int a, int b, int c, int d) {
    return withLink([&](IceLink& l) { return l.SetVerMtp(a, b, c, d); });
}

int _ICE_VppOff(int value) {
    return withLink([&](IceLink& l) { return l.VppOff(value); });
}

int _ICE_SetMcuPower(int power) {
    return withLink([&](IceLink& l) { return l.SetMcuPower(power); });
}

int _ICE_PowerDown(void) {
    return withLink([](IceLink& l) { return l.PowerDown(); });
}

// Success is 1 here, so "no link" must not answer 1.
int _ICE_SendCif(const unsigned char* source, int, int count, int) {
    return withLink([&](IceLink& l) { return l.SendCif(source, count); }, ICE_NOT_SENT);
}

int _ICE_OTPPowerOn(void) {
    return withLink([](IceLink& l) { return l.OtpPowerOn(); });
}

int _ICE_OTPPowerOff(void) {
    return withLink([](IceLink& l) { return l.OtpPowerOff(); });
}

int _ICE_OTPPowerOnC65V(void) {
    return withLink([](IceLink& l) { return l.OtpPowerOnC65V(); });
}

int _ICE_OTPPowerOnC125V(void) {
    return withLink([](IceLink& l) { return l.OtpPowerOnC125V(); });
}

int _ICE_OTPPowerOffC65V(void) {
    return withLink([](IceLink& l) { return l.OtpPowerOffC65V(); });
}

int _ICE_OTPPowerOffC125V(void) {
    return withLink([](IceLink& l) { return l.OtpPowerOffC125V(); });
}

// The link's bool maps to 1 or 0, and no link gives 0.
int _SendOp(int operation, unsigned char* buffer, int offset, int length) {
    return withLink([&](IceLink& l) { return l.SendOp(operation, buffer, offset, length) ? 1 : 0; }, 0);
}

int _bOpenDriver(IceHandle* handle, const char* name) {
    return withLink([&](IceLink& l) { return l.OpenDriver(handle, name) ? 1 : 0; }, 0);
}

// The three middle int arguments are ignored. Any nonzero spaced selects the spaced layout, and no
// link gives 0.
int _intel_in(FILE* file, IceSegmentTable* table, int, int, int spaced) {
    return withLink([&](IceLink& l) { return l.ReadIntelHex(file, table, spaced != 0); }, 0);
}

}  // extern "C"

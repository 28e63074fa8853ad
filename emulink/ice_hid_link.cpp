/*
 * Speaks the emulator's HID protocol: each command is one 64-byte request, written after stale
 * input is drained, and answered by one 64-byte reply read with a time-out. transact pairs one
 * Write with one Read and turns failures into ICE_NOT_SENT or ICE_NO_REPLY. simple, writeMemory
 * and readMemory build on transact, and each public command only picks an opcode, a time-out and a
 * reply check. SetVer and SetVerMtp also set locationWidth_, which RAM transfers use to step the
 * device address between chunks, so they should run before transfers that span several reports.
 * Open must succeed first, since Write and Read refuse to run without a device.
 */
#include "ice_hid_link.h"

#include <algorithm>
#include <cstring>

namespace quenlor::emulink {
namespace {

constexpr int kWriteTimeout = 1000;
// Bytes 0..3 hold the opcode, the address low and high bytes, and the count, so at most 60 payload
// bytes fit after them.
constexpr int kMaxWriteData = 60;  // bytes 4..63 of a request
// SendCif puts only the opcode in byte 0, which leaves 63 bytes for payload.
constexpr int kMaxCifData = 63;    // bytes 1..63
// Caps the drain so that a device that keeps sending cannot stall a request forever.
constexpr int kMaxDrain = 256;     // input reports dropped before a request, at most

// lo and hi split an address into the byte pair of a request header, e.g. 0x1234 gives 0x34 and
// 0x12; bits above 16 are dropped.
uint8_t lo(int v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t hi(int v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

}  // namespace

IceHidLink::~IceHidLink() { Close(); }

bool IceHidLink::Open() {
    // A second open replaces the first connection instead of leaking it.
    if (device_ || layerInitialised_) Close();
    // With no HID backend or a failed init, the link is marked unusable and layerInitialised_
    // stays false, so Close will not call exit().
    if (!env_.hid || !env_.hid->init()) {
        usable_ = 0;
        return false;
    }
    // Set before the device open, so that Close still calls exit() when no emulator is found.
    layerInitialised_ = true;
    device_ = env_.hid->open(kEmulatorVendorId, kEmulatorProductId);
    usable_ = device_ ? 1 : 0;
    return device_ != nullptr;
}

// Releases the device before the HID layer. A second call finds no device and layerInitialised_
// false, so it does nothing more; the result is true in every case.
bool IceHidLink::Close() {
    device_.reset();
    if (layerInitialised_) {
        env_.hid->exit();
        layerInitialised_ = false;
    }
    return true;
}

// A reply that came after its command gave up must not pass for the next
// command's reply.
void IceHidLink::drainInput() {
    // Each read uses a zero time-out, so the loop ends at the first read that returns no bytes or
    // fails, or after kMaxDrain reports.
    uint8_t stale[kReport];
    for (int i = 0; i < kMaxDrain && device_->readTimeout(stale, sizeof stale, 0) > 0; ++i) {
    }
}

bool IceHidLink::Write(const uint8_t* buffer, int length, int /*timeoutMs*/) {
    // A null buffer is accepted only with length 0, which sends a request of all zeros.
    if (!device_ || (!buffer && length > 0)) return false;
    drainInput();
    // Payload beyond 64 bytes is cut off by the min below, and a shorter payload is padded with
    // zeros.
    uint8_t report[kReport + 1] = {0};  // report id 0, then the request
    if (length > 0) std::memcpy(report + 1, buffer, std::min<size_t>(static_cast<size_t>(length), kReport));
    // Any result other than -1 counts as sent.
    return device_->write(report, sizeof report) != -1;
}

bool IceHidLink::Read(uint8_t* buffer, int length, int timeoutMs) {
    // Succeeds only when exactly length bytes arrive within timeoutMs; a short or empty reply is a
    // failure, which transact reports as ICE_NO_REPLY.
    if (!device_ || !buffer || length <= 0) return false;
    return device_->readTimeout(buffer, static_cast<size_t>(length), timeoutMs) == length;
}

int IceHidLink::transact(const Report& request, int timeoutMs, Report& reply) {
    // Write drains old replies before it sends, so the Read below sees only the reply to this
    // request. Both failure codes are nonzero, which lets callers write `if (const int rc =
    // transact(...)) return rc;`.
    if (!Write(request.data(), static_cast<int>(request.size()), kWriteTimeout)) return ICE_NOT_SENT;
    if (!Read(reply.data(), static_cast<int>(reply.size()), timeoutMs)) return ICE_NO_REPLY;
    return ICE_OK;
}

int IceHidLink::simple(std::initializer_list<uint8_t> head, int timeoutMs, uint8_t expected) {
    Report request{}, reply{};
    // The head bytes fill the start of an otherwise zero request, e.g. {0x70, x} sets bytes 0 and
    // 1; head must hold at most 64 bytes.
    std::copy(head.begin(), head.end(), request.begin());
    if (const int rc = transact(request, timeoutMs, reply)) return rc;
    // Transport errors pass through unchanged, and a wrong status byte is reported as ICE_NO_REPLY
    // too.
    return reply[0] == expected ? ICE_OK : ICE_NO_REPLY;
}

bool IceHidLink::GetIceStatus(uint8_t* status) {
    Report request{4}, reply{};
    if (transact(request, 2000, reply) != ICE_OK) return false;
    // Only the second reply byte is reported; on a transport failure the result is false and
    // *status is left untouched.
    if (status) *status = reply[1];
    return true;
}

// Sends the same request as GetIceStatus but returns the first reply byte. The handle is ignored
// because this link has one device, and transport failures map to the status-style codes.
int IceHidLink::GetStatus(IceHandle) {
    Report request{4}, reply{};
    switch (transact(request, 2000, reply)) {
        case ICE_OK: return reply[0];
        case ICE_NOT_SENT: return ICE_STATUS_NOT_SENT;
        default: return ICE_STATUS_NO_REPLY;
    }
}

int IceHidLink::GetVersion(uint32_t*) { return 1; }

// Payloads longer than one report go out as several requests, split at a
// location boundary (60 is a whole number of one- and two-byte locations).
int IceHidLink::writeMemory(uint8_t opcode, const uint8_t* src, int address, int count, int addressBias,
                            int timeoutMs, Judge judge, size_t locationWidth) {
    // count must fit the one-byte length field (0..255), and a null src is allowed only when there
    // is nothing to copy.
    if (count < 0 || count > 0xFF || (count > 0 && !src)) return ICE_NOT_SENT;
    int offset = 0;
    // A do-while, so a zero count still sends one empty request and has its reply judged.
    do {
        const int n = std::min(kMaxWriteData, count - offset);
        // The address steps by locations, not bytes. For a 100-byte write to 0x100 with width 2
        // and bias -1, the second chunk goes to 0x100 + 60/2 - 1 = 0x11D.
        const int at = address + offset / static_cast<int>(locationWidth) + addressBias;
        Report request{opcode, lo(at), hi(at), static_cast<uint8_t>(n)}, reply{};
        if (n > 0) std::memcpy(request.data() + 4, src + offset, static_cast<size_t>(n));
        if (judge == Judge::MtpAccept) reply[0] = 0xFF;
        if (const int rc = transact(request, timeoutMs, reply)) return rc;
        // Under MtpAccept only an MTP link judges the reply. Status 1 means accepted; any other
        // status returns ICE_WRITE_REFUSED before later chunks are sent. A link without MTP
        // accepts any status.
        if (judge == Judge::MtpAccept && mtp_ && reply[0] != 1) return ICE_WRITE_REFUSED;
        // StatusOne (OTP and EEPROM writes) requires status 1 on every chunk.
        if (judge == Judge::StatusOne && reply[0] != 1) return ICE_NO_REPLY;
        offset += n;
    } while (offset < count);
    return ICE_OK;
}

int IceHidLink::readMemory(uint8_t opcode, uint8_t* dst, int address, int count, int timeoutMs,
                           size_t locationWidth) {
    // Same limits as writeMemory, but no address bias is applied, and the whole reply is data with
    // no status byte.
    if (count < 0 || count > 0xFF || (count > 0 && !dst)) return ICE_NOT_SENT;
    int offset = 0;
    do {
        // E.g. 200 bytes at width 1 take chunks of 64, 64, 64 and 8 at address, +64, +128 and
        // +192.
        const int n = std::min(static_cast<int>(kReport), count - offset);
        const int at = address + offset / static_cast<int>(locationWidth);
        Report request{opcode, lo(at), hi(at), static_cast<uint8_t>(n)}, reply{};
        if (const int rc = transact(request, timeoutMs, reply)) return rc;
        // Only the requested bytes are copied, from the front of the reply.
        if (n > 0) std::memcpy(dst + offset, reply.data(), static_cast<size_t>(n));
        offset += n;
    } while (offset < count);
    return ICE_OK;
}

// WriteRam and MemoryWrite differ only in opcode. Both subtract one from the caller's address and
// allow 5 s per chunk.
int IceHidLink::WriteRam(const uint8_t* src, int address, int count, IceHandle) {
    return writeMemory(0x43, src, address, count, -1, 5000, Judge::MtpAccept, locationWidth_);
}

int IceHidLink::MemoryWrite(const uint8_t* src, int address, int count, IceHandle) {
    return writeMemory(2, src, address, count, -1, 5000, Judge::MtpAccept, locationWidth_);
}

// Unlike the writes, reads use the address exactly as given.
int IceHidLink::MemoryRead(uint8_t* dst, int address, int count, IceHandle) {
    return readMemory(3, dst, address, count, 5000, locationWidth_);
}

int IceHidLink::SetVer(int x) {
    // Only the low byte of x decides the width: low byte 1 gives two-byte locations and any other
    // gives one, so x = 0x101 also gives 2.
    locationWidth_ = (x & 0xFF) == 1 ? 2 : 1;
    const bool withPassword = passwordSet_ != 0;
    // The password bytes are sent only after SetPassword has run, zeros otherwise, and success
    // needs status 1.
    return simple({0x18, static_cast<uint8_t>(x), withPassword ? passwordLow_ : uint8_t{0},
                   withPassword ? passwordHigh_ : uint8_t{0}},
                  2500, 1);
}

int IceHidLink::SetVerMtp(int a, int b, int c, int d) {
    locationWidth_ = (a & 0xFF) == 1 ? 2 : 1;
    // Sends the stored password bytes whether or not one was set, then the set-ice-version flag as
    // 0 or 1, a zero byte, and b, c and d. Success here is status 0, not 1.
    return simple({0x18, static_cast<uint8_t>(a), passwordLow_, passwordHigh_, uint8_t(setIceVer_ ? 1 : 0), 0,
                   static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)},
                  2500, 0);
}

int IceHidLink::VppOff(int x) { return simple({0xEF, static_cast<uint8_t>(x)}, 1000, 1); }

int IceHidLink::SetMcuPower(int x) { return simple({0x70, static_cast<uint8_t>(x)}, 1000, 1); }

int IceHidLink::SetBreakpoint(int address, int kind) {
    Report request{5, lo(address), hi(address), static_cast<uint8_t>(kind)}, reply{};
    if (const int rc = transact(request, 1000, reply)) return rc;
    // On an MTP link, status 3 means the breakpoint was refused; any other status, and every
    // status on other links, counts as success.
    return mtp_ && reply[0] == 3 ? ICE_BREAKPOINT_REFUSED : ICE_OK;
}

int IceHidLink::ClearBreakpoint(int address, int kind) {
    Report request{6, lo(address), hi(address), static_cast<uint8_t>(kind)}, reply{};
    // Only transport failures count here; the reply's status is not examined.
    return transact(request, 1000, reply);
}

int IceHidLink::Run() { return simple({7}, 1000, 1); }

int IceHidLink::Halt() {
    Report request{8}, reply{};
    return transact(request, 1000, reply);
}

int IceHidLink::Reset() { return simple({10}, 1000, 1); }

int IceHidLink::StepInto() { return simple({9}, 1000, 1); }

// OTP and EEPROM transfers fix the location width at 1, whatever SetVer chose.
int IceHidLink::OtpRead(uint8_t* dst, int address, int count) { return readMemory(13, dst, address, count, 1000, 1); }

int IceHidLink::OtpWrite(const uint8_t* src, int address, int count) {
    // OTP writes apply no address bias, unlike RAM and EEPROM writes.
    return writeMemory(12, src, address, count, 0, 1000, Judge::StatusOne, 1);
}

int IceHidLink::PowerDown() { return simple({0x21}, 1000, 1); }

int IceHidLink::EepromWrite(const uint8_t* src, int address, int count, IceHandle) {
    return writeMemory(0x27, src, address, count, -1, 1000, Judge::StatusOne, 1);
}

int IceHidLink::EepromRead(uint8_t* dst, int address, int count, IceHandle) {
    return readMemory(0x26, dst, address, count, 1000, 1);
}

int IceHidLink::SendCif(const uint8_t* src, int count) {
    // The payload must fit one report (up to 63 bytes after the opcode); a longer one is rejected
    // rather than split.
    if (count < 0 || count > kMaxCifData || (count > 0 && !src)) return ICE_NOT_SENT;
    Report request{1}, reply{};
    if (count > 0) std::memcpy(request.data() + 1, src, static_cast<size_t>(count));
    if (const int rc = transact(request, 1000, reply)) return rc;
    // Success returns 1, not the success code transact uses.
    return reply[0] == 1 ? 1 : ICE_NO_REPLY;
}

}  // namespace quenlor::emulink

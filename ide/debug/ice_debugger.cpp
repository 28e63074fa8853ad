/*
 * Drives an in-circuit emulator: downloads of code, EEPROM, option words and passwords,
 * breakpoints, running and stepping by source line, and reads and writes of target memory. Every
 * emulator call goes through TrackedLink, which checks that it comes from the link's owning thread
 * and, by what the call may change, drops the held code words, the held PC or both. Downloads run
 * a fixed order of steps that stops at the first failure, shown in the link's box. The breakpoint
 * list is shared under a mutex and assigned only through PublishBreakpoints.
 */
#include "ide/debug/ice_debugger.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ide/model/project.h"
#include "platform/clock.h"
#include "platform/string_util.h"

namespace quenlor::ide {
namespace {

using namespace std::chrono_literals;

// Code, EEPROM and read chunks count bytes; the clear chunk counts locations (ClearMemory writes
// that many times ByteWidth bytes).
constexpr int kCodeChunk = 32;
constexpr int kEepromChunk = 32;
// 48 bytes a read: 24 locations on two-byte devices, 48 on one-byte ones; LocationsPerRead hands
// the same figure to CoalesceReads, so each coalesced block takes one read.
constexpr int kReadChunk = 48;
constexpr int kClearChunk = 32;

uint8_t lo(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t hi(uint32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

std::string format(const char* pattern, unsigned a, unsigned b, unsigned c = 0, unsigned d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

}  // namespace

const std::array<DefaultSfrRow, 18> DefaultSfrTable = {{
    {"WREG", 0, 0xFFFFFFFFu}, {"INDF", 0, 0x00},   {"TMR0", 0, 0x01},   {"PCL", 0, 0x02},
    {"STATUS", 0, 0x03},      {"FSR", 0, 0x04},    {"GPIO", 0, 0x05},   {"PCLATH", 0, 0x0A},
    {"INTCON", 1, 0x0B},      {"PIR1", 1, 0x0C},   {"ADRES", 1, 0x1E},  {"ADCON0", 1, 0x1F},
    {"OPTION_REG", 1, 0x81},  {"TRIS", 1, 0x85},   {"PIE1", 1, 0x8C},   {"PCON", 1, 0x8E},
    {"OSCCAL", 1, 0x8F},      {"ADCON1", 1, 0x9F},
}};

CIceDebugger::CIceDebugger(IceApi& api) : link_(*this, api) { InitSfrTable(); }

void CIceDebugger::SetDevice(CDeviceInfo* device) {
    device_ = device;
    // A new device changes the width and addresses everything held was read with, so nothing held
    // survives.
    ForgetTarget();
}

// --------------------------------------------------------------------------
// What the engine holds of the target. Code memory changes only through the
// engine's writes and a halted target's PC only through its commands, so a
// held value is as good as a read until one of those comes.

void CIceDebugger::ForgetTarget() {
    // Only the PC flag is cleared here; emptying the code word map waits for ApplyPendingForget,
    // which every reader of the map calls first, so this method touches no map.
    pcHeld_ = false;
    forgetAll_ = true;
}

void CIceDebugger::ApplyPendingForget() {
    if (!forgetAll_.exchange(false)) return;
    codeWords_.clear();
    pcHeld_ = false;
}

// A write of `count` bytes at a location covers the code words whose two
// bytes overlap it (a code word at address a is read at a x 2 / ByteWidth).
void CIceDebugger::ForgetCodeWritten(int location, int count) {
    pcHeld_ = false;
    // A negative location or a count of zero or less names no range, so everything is forgotten.
    if (location < 0 || count <= 0) return ForgetTarget();
    // 64-bit positions keep location times width from overflowing. Example: ByteWidth 1, location
    // 10, count 4 gives bytes 10..13 and drops words 5 and 6; ByteWidth 2 gives bytes 20..23,
    // words 10 and 11.
    const uint64_t firstByte = uint64_t(location) * uint64_t(ByteWidth());
    const uint64_t lastByte = firstByte + uint64_t(count) - 1;
    codeWords_.erase(codeWords_.lower_bound(uint32_t(firstByte / 2)), codeWords_.upper_bound(uint32_t(lastByte / 2)));
}

bool CIceDebugger::ReadCodeWord(uint32_t address, uint16_t& word) {
    ApplyPendingForget();
    if (const auto held = codeWords_.find(address); held != codeWords_.end()) {
        word = held->second;
        return true;
    }
    uint8_t bytes[2] = {0, 0};
    // Cache miss: a failed read leaves `word` unchanged, caches nothing and, through the link
    // wrapper, forgets everything held.
    if (link_.MemoryRead(bytes, BreakpointLocation(address), 2, 0) != ICE_OK) return false;
    word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    codeWords_[address] = word;
    return true;
}

// A command that fails leaves the emulator in doubt (it may have been reset
// or replaced meanwhile): nothing held survives it.
int CIceDebugger::TrackedLink::Checked(int result, int success) {
    // Any result other than `success` forgets everything; GetStatus passes 1 as its success.
    if (result != success) engine_.ForgetTarget();
    return result;
}

// The set-up of the link and of the chip behind it (port, handshake, version,
// power, chip information, password) may stand for another target: nothing
// held survives it. Running, stepping, halting and resetting move the PC only.
void CIceDebugger::TrackedLink::SetUsb(int port) { Unsettled("SetUsb").SetUsb(port); }
// Unsettled calls forget everything before they run, whatever they return, so their results are
// not passed through Checked.
int CIceDebugger::TrackedLink::Open(int port) { return Unsettled("Open").Open(port); }
void CIceDebugger::TrackedLink::Close() { Unsettled("Close").Close(); }
void CIceDebugger::TrackedLink::SetIcePort(int port) { Unsettled("SetIcePort").SetIcePort(port); }
void CIceDebugger::TrackedLink::SetPassword(const std::string& text) { Unsettled("SetPassword").SetPassword(text); }
void CIceDebugger::TrackedLink::SetMtpFlag(int flag) { Unsettled("SetMtpFlag").SetMtpFlag(flag); }
void CIceDebugger::TrackedLink::SetSetIceVerFlag(int flag) { Unsettled("SetSetIceVerFlag").SetSetIceVerFlag(flag); }
// The link's box is the window's, which shows it on its own thread: no
// emulator traffic, so any thread may ask for it.
int CIceDebugger::TrackedLink::MessageBox(const std::string& text, unsigned style) {
    // Goes straight to the link: no thread check and nothing forgotten.
    return link_.MessageBox(text, style);
}
int CIceDebugger::TrackedLink::Hand(int mode) { return Unsettled("Hand").Hand(mode); }
IceHandle CIceDebugger::TrackedLink::OpenHandle() { return On("OpenHandle").OpenHandle(); }
void CIceDebugger::TrackedLink::CloseHandle(IceHandle handle) { On("CloseHandle").CloseHandle(handle); }
int CIceDebugger::TrackedLink::MemoryWrite(const uint8_t* source, int address, int count, IceHandle handle) {
    IceApi& link = On("MemoryWrite");
    // The words under the written range are dropped before the write, so they are gone whether it
    // succeeds or fails; a failure then forgets everything through Checked.
    engine_.ForgetCodeWritten(address, count);
    return Checked(link.MemoryWrite(source, address, count, handle));
}
int CIceDebugger::TrackedLink::MemoryRead(uint8_t* destination, int address, int count, IceHandle handle) {
    return Checked(On("MemoryRead").MemoryRead(destination, address, count, handle));
}
int CIceDebugger::TrackedLink::EepromWrite(const uint8_t* source, int address, int count, IceHandle handle) {
    return Checked(Moving("EepromWrite").EepromWrite(source, address, count, handle));
}
int CIceDebugger::TrackedLink::Run() { return Checked(Moving("Run").Run()); }
int CIceDebugger::TrackedLink::GetStatus(uint8_t* status) { return Checked(On("GetStatus").GetStatus(status), 1); }
// Breakpoints are the emulator's own: they neither move the PC nor touch code memory.
int CIceDebugger::TrackedLink::ClearBreakpoint(int address, int kind) {
    return Checked(On("ClearBreakpoint").ClearBreakpoint(address, kind));
}
int CIceDebugger::TrackedLink::Reset() { return Checked(Moving("Reset").Reset()); }
int CIceDebugger::TrackedLink::Halt() { return Checked(Moving("Halt").Halt()); }
int CIceDebugger::TrackedLink::StepInto() { return Checked(Moving("StepInto").StepInto()); }
int CIceDebugger::TrackedLink::SetBreakpoint(int address, int kind) {
    return Checked(On("SetBreakpoint").SetBreakpoint(address, kind));
}
int CIceDebugger::TrackedLink::SetVer(int wordWidth) { return Unsettled("SetVer").SetVer(wordWidth); }
int CIceDebugger::TrackedLink::SetVerMtp(int a, int b, int c, int d) {
    return Unsettled("SetVerMtp").SetVerMtp(a, b, c, d);
}
int CIceDebugger::TrackedLink::VppOff(int value) { return Unsettled("VppOff").VppOff(value); }
int CIceDebugger::TrackedLink::SetMcuPower(int power) { return Unsettled("SetMcuPower").SetMcuPower(power); }
int CIceDebugger::TrackedLink::PowerDown() { return Unsettled("PowerDown").PowerDown(); }
int CIceDebugger::TrackedLink::SendCif(const uint8_t* source, int count) {
    return Unsettled("SendCif").SendCif(source, count);
}

IceApi& CIceDebugger::TrackedLink::On(const char* call) {
    engine_.CheckLinkThread(call);
    return link_;
}

// The forget comes after the thread check and before the caller makes the call on the returned
// link.
IceApi& CIceDebugger::TrackedLink::Unsettled(const char* call) {
    IceApi& link = On(call);
    engine_.ForgetTarget();
    return link;
}

IceApi& CIceDebugger::TrackedLink::Moving(const char* call) {
    IceApi& link = On(call);
    engine_.ForgetPc();
    return link;
}

// --------------------------------------------------------------------------
// The thread that owns the link

namespace {

std::mutex& reportMutex() {
    static std::mutex mutex;
    return mutex;
}

LinkThreadReport& installedReport() {
    static LinkThreadReport report;
    return report;
}

// The installed report is copied under the lock and called outside it, so a report may itself call
// SetLinkThreadReport without deadlocking.
void reportLinkThread(const char* call) {
    LinkThreadReport report;
    {
        std::lock_guard lock(reportMutex());
        report = installedReport();
    }
    if (report) return report(call);
    // With no report installed the call is printed to stderr; debug builds then abort, release
    // builds carry on with the call.
    std::fprintf(stderr, "emulator call %s made off the debug session's worker\n", call);
#ifndef NDEBUG
    std::abort();
#endif
}

}  // namespace

LinkThreadReport SetLinkThreadReport(LinkThreadReport report) {
    std::lock_guard lock(reportMutex());
    // Returns the report it replaces, so a caller can put it back afterwards.
    return std::exchange(installedReport(), std::move(report));
}

void CIceDebugger::CheckLinkThread(const char* call) const {
    const std::thread::id owner = linkThread_.load();
    // A default thread id means no owner is registered, and then every thread passes; otherwise
    // only the owner does.
    if (owner != std::thread::id() && owner != std::this_thread::get_id()) reportLinkThread(call);
}

void CIceDebugger::InitSfrTable() {
    sfrTable_.clear();
    for (const DefaultSfrRow& row : DefaultSfrTable) {
        SfrInfo sfr;
        sfr.name = row.name;
        sfr.bank = row.bank;
        sfr.width = 2;
        sfr.bitCount = 8;
        sfr.address = row.address;
        sfrTable_.push_back(sfr);
    }
}

int CIceDebugger::ByteWidth() const {
    const CDeviceInfo* const d = device();
    // One-byte only when a device is set and says so; without a device the engine works in
    // two-byte locations.
    return d && d->byteWidth == 1 ? 1 : 2;
}

// Shows the text in the link's box and returns false, so a failing step can end with return
// Fail(...) or rc == ICE_OK || Fail(...).
bool CIceDebugger::Fail(const std::string& text, unsigned style) {
    link_.MessageBox(text, style);
    return false;
}

// Every step of a download that can fail says why: a download that ends in
// "fail" with no reason leaves the user nothing to act on.
bool CIceDebugger::SendVersion(int phase) {
    const CDeviceInfo& d = *device();
    int rc = ICE_OK;
    if (d.isMtp) {
        link_.SetSetIceVerFlag(d.setIceVersion ? 1 : 0);
        // ByteWidth() - 1 gives 0 for one-byte and 1 for two-byte devices; both version calls are
        // Unsettled, so each forgets what is held.
        rc = link_.SetVerMtp(ByteWidth() - 1, d.cpuBits, phase, d.model);
    } else {
        rc = link_.SetVer(ByteWidth() - 1);
    }
    return rc == ICE_OK || Fail("Set ICE version error!");
}

bool CIceDebugger::CheckLink() {
    const uint16_t chip = static_cast<uint16_t>(device()->chipType);
    // The chip type goes out low byte first and must read back unchanged; the messages print the
    // high byte first, so chip type 0x1234 shows as 0x1234.
    const uint8_t written[2] = {lo(chip), hi(chip)};
    if (link_.MemoryWrite(written, kLinkCheckAddress, 2, 0) != ICE_OK)
        return Fail(format("Write 0x%02x%02x to 0xEFF0 fail!", written[1], written[0]));
    uint8_t read[2] = {0, 0};
    if (link_.MemoryRead(read, kLinkCheckAddress, 2, 0) != ICE_OK) return Fail("Read 0xEFF0 fail!");
    if (read[0] == written[0] && read[1] == written[1]) return true;
    return Fail(format("芯片连接失败(写入:0x%02x%02x 读出:0x%02x%02x)！", written[1], written[0], read[1], read[0]));
}

int CIceDebugger::WriteCode(const uint8_t* image, size_t count, int byteWidth) {
    const int width = byteWidth == 1 ? 1 : 2;
    // Rounded up: 100 bytes make 4 chunks, the last of 4 bytes; an empty image makes none and only
    // opens and closes the handle.
    const size_t chunks = (count + kCodeChunk - 1) / kCodeChunk;
    host().SetProgressRange(static_cast<int>(chunks));
    const IceHandle handle = link_.OpenHandle();
    for (size_t k = 0; k < chunks; ++k) {
        const size_t offset = k * kCodeChunk;
        const int n = static_cast<int>(std::min<size_t>(kCodeChunk, count - offset));
        // The location is the byte offset over the width: chunk 3 on a two-byte device starts at
        // byte 96, location 48.
        if (link_.MemoryWrite(image + offset, static_cast<int>(offset / width), n, handle) != ICE_OK) {
            // The handle of the whole write is closed on failure too; the caller turns the 1 into
            // its message.
            link_.CloseHandle(handle);
            return 1;
        }
        host().SetProgressPos(static_cast<int>(k));
        host().PumpMessages();
        processClock().sleepFor(5ms);
    }
    link_.CloseHandle(handle);
    return 0;
}

bool CIceDebugger::WriteEeprom(const uint8_t* eeprom, size_t count) {
    // No data, or an EEPROM bar the window does not show, counts as done with nothing sent.
    if (!eeprom || count == 0 || !host().EepromBarVisible()) return true;
    for (size_t at = 0; at < count; at += kEepromChunk) {
        const int n = static_cast<int>(std::min<size_t>(kEepromChunk, count - at));
        if (link_.EepromWrite(eeprom + at, static_cast<int>(at), n, 0) != ICE_OK)
            return Fail("Download EEPROM error!");
    }
    return true;
}

bool CIceDebugger::WriteOptionWords(int bytesPerWord, bool pause) {
    const IceHandle handle = link_.OpenHandle();
    // The window's record shows the derived bits; the engine sends its own.
    host().DeriveMtpOptionBits();
    ide::DeriveMtpOptionBits(*device());
    // Bound after both derivations, so the values sent carry the derived bits.
    const CDeviceInfo& d = *device();
    const unsigned words = std::min<unsigned>(d.optionWordCount, kMaxOptionWords);
    for (unsigned i = 0; i < words; ++i) {
        const uint8_t bytes[2] = {lo(d.optionValues[i]), hi(d.optionValues[i])};
        if (link_.MemoryWrite(bytes, d.optionAddresses[i], bytesPerWord, handle) != ICE_OK) {
            link_.CloseHandle(handle);
            return Fail("Download Option error!");
        }
        if (pause) processClock().sleepFor(5ms);
    }
    link_.CloseHandle(handle);
    return true;
}

// The new password goes in as its last two digits, then its first two. Only
// a text of four hexadecimal digits makes a password; anything else would
// lock the chip with a value nobody typed.
bool CIceDebugger::WriteNewPassword() {
    const std::string& text = device()->newPassword;
    const bool valid =
        text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; });
    if (!valid) return Fail("Download new password error!");
    auto pair = [&](size_t at) {
        return static_cast<uint8_t>(hexDigitValue(text[at]) << 4 | hexDigitValue(text[at + 1]));
    };
    // Example: "1234" gives pair(2) = 0x34 and pair(0) = 0x12, written as the bytes 0x34, 0x12.
    const uint8_t bytes[2] = {pair(2), pair(0)};
    if (link_.MemoryWrite(bytes, device()->passwordAddress, 2, 0) != ICE_OK) return Fail("Download new password error!");
    return true;
}

bool CIceDebugger::WriteCodeCrc() {
    if (device()->crcAddress == 0) return true;
    const uint16_t crc = host().CodeCrc();
    const uint8_t bytes[2] = {lo(crc), hi(crc)};
    if (link_.MemoryWrite(bytes, static_cast<int>(device()->crcAddress), 2, 0) != ICE_OK)
        return Fail("Download code error!");
    return true;
}

bool CIceDebugger::DownloadImage(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount) {
    if (!device()) return false;
    const CDeviceInfo& d = *device();
    if (d.hasPassword) link_.SetPassword(d.oldPassword);
    // Version phase 0 and the link check come before anything is written; MTP devices then get
    // phase 1 before the code.
    if (!SendVersion(0) || !CheckLink()) return false;
    if (d.isMtp && !SendVersion(1)) return false;
    if (WriteCode(image, count, ByteWidth()) != 0) return Fail("Download code error!");
    if (!WriteEeprom(eeprom, eepromCount)) return false;
    if (!WriteOptionWords(ByteWidth(), true)) return false;
    if (d.hasPassword && !WriteNewPassword()) return false;
    return WriteCodeCrc();
}

bool CIceDebugger::FinishSession() {
    // Every pair of the breakpoint area is filled first, then the listed breakpoints go back in.
    if (!InitBreakpoints()) return false;
    // A breakpoint that fails to set shows its message but does not stop the session.
    for (const IceBreakpoint& bp : breakpoints_) SetBreakpoint(bp.address);
    host().SetProgressPos(0);
    return Reset() || Fail("Reset error!");
}

bool CIceDebugger::DownloadSession(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount) {
    if (!DownloadImage(image, count, eeprom, eepromCount)) return false;
    const CDeviceInfo& d = *device();
    if (d.isMtp) {
        if (!SendVersion(1)) return false;
        // MTP devices get phase 1 again after the download, and VPP is switched off only when the
        // device's vpp field is 1.
        if (d.vpp == 1 && link_.VppOff(0) != ICE_OK) return Fail("VPP off error!");
    }
    return FinishSession();
}

bool CIceDebugger::DownloadSessionErase(const uint8_t* image, size_t count, const uint8_t* eeprom,
                                        size_t eepromCount) {
    // The erase download followed by the same breakpoint set-up and reset as DownloadSession,
    // without its version and VPP steps in between.
    return DownloadProgramErase(image, count, eeprom, eepromCount) && FinishSession();
}

bool CIceDebugger::DownloadProgram(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount) {
    return DownloadImage(image, count, eeprom, eepromCount);
}

bool CIceDebugger::DownloadProgramErase(const uint8_t* image, size_t count, const uint8_t* eeprom,
                                        size_t eepromCount) {
    if (!device()) return false;
    const CDeviceInfo& d = *device();
    // Phase 1 for the first version call only when power selection 2 is chosen; the sequence still
    // ends in phase 0.
    const int phase = host().PowerSelection() == 2 ? 1 : 0;
    if (d.hasPassword) link_.SetPassword(d.oldPassword);
    if (!SendVersion(phase) || !CheckLink()) return false;
    if (d.isMtp && !SendVersion(1)) return false;
    if (WriteCode(image, count, ByteWidth()) != 0) return Fail("Download code error!");
    if (!WriteEeprom(eeprom, eepromCount)) return false;
    // Option words take two bytes each here, without pauses, and neither password nor CRC is
    // written.
    if (!WriteOptionWords(2, false)) return false;
    return SendVersion(0);
}

bool CIceDebugger::SendCif() {
    if (!device()) return false;
    // The first 32 bytes of the chip information; success here is 1, not ICE_OK.
    return link_.SendCif(device()->chipInfo.data(), 32) == 1;
}

bool CIceDebugger::InitBreakpoints() {
    // Two locations a step across the area, both ends inclusive; WriteLocations puts 0xFF in the
    // low byte of each, and each write drops held code words at those positions too.
    for (uint32_t a = kBreakpointAreaStart; a <= kBreakpointAreaEnd; a += 2)
        if (!WriteLocations(a, a + 1, {255, 255})) return Fail("Init Breakpoint Error!", kIceInformationStyle);
    return true;
}

bool CIceDebugger::Reset() { return link_.Reset() == ICE_OK; }
bool CIceDebugger::Halt() { return link_.Halt() == ICE_OK; }
bool CIceDebugger::StepInto() { return link_.StepInto() == ICE_OK; }

int CIceDebugger::BreakpointLocation(uint32_t address) const {
    // Code address to location: the same on two-byte devices, doubled on one-byte ones, so address
    // 0x100 is location 0x200 with ByteWidth 1.
    return static_cast<int>(address * 2 / static_cast<uint32_t>(ByteWidth()));
}

int CIceDebugger::BreakpointType() const {
    const CDeviceInfo* const d = device();
    return d ? d->breakpointType : 16;
}

size_t CIceDebugger::MaxBreakpoints() const {
    const CDeviceInfo* const d = device();
    return d ? d->breakpointLimit : 32;
}

bool CIceDebugger::SetBreakpoint(uint32_t address) {
    if (link_.SetBreakpoint(BreakpointLocation(address), BreakpointType()) != ICE_OK)
        return Fail(kSetBreakpointError, kIceInformationStyle);
    return true;
}

bool CIceDebugger::SetBreakpointState(uint32_t address, bool on) {
    if (on) return SetBreakpoint(address);
    if (link_.ClearBreakpoint(BreakpointLocation(address), BreakpointType()) != ICE_OK)
        return Fail(kClearBreakpointError, kIceInformationStyle);
    return true;
}

void CIceDebugger::PublishBreakpoints(std::vector<IceBreakpoint> list) {
    CheckLinkThread("breakpoint list");
    // The only assignment of breakpoints_, made on the link's thread when an owner is set; the
    // engine's own methods read the list there without the lock, other threads copy it through
    // Breakpoints().
    std::lock_guard lock(breakpointsMutex_);
    breakpoints_ = std::move(list);
}

std::vector<IceBreakpoint> CIceDebugger::Breakpoints() const {
    std::lock_guard lock(breakpointsMutex_);
    return breakpoints_;
}

bool CIceDebugger::IsListed(uint32_t address) const {
    std::lock_guard lock(breakpointsMutex_);
    return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                       [&](const IceBreakpoint& bp) { return bp.address == address; });
}

bool CIceDebugger::AddBreakpoint(uint32_t address) {
    // A listed address needs no emulator call and counts as added.
    if (IsListed(address)) return true;
    // A full list fails without a message; the emulator is set first and the list changes only
    // after that succeeded.
    if (breakpoints_.size() >= MaxBreakpoints() || !SetBreakpoint(address)) return false;
    std::vector<IceBreakpoint> list = breakpoints_;
    list.push_back({address, 1, 0});
    PublishBreakpoints(std::move(list));
    return true;
}

bool CIceDebugger::ClearBreakpoint(uint32_t address) {
    if (!IsListed(address) || !SetBreakpointState(address, false)) return false;
    std::vector<IceBreakpoint> list = breakpoints_;
    std::erase_if(list, [&](const IceBreakpoint& bp) { return bp.address == address; });
    PublishBreakpoints(std::move(list));
    return true;
}

bool CIceDebugger::ClearAllBreakpoints() {
    // The front entry is cleared each time; the first failure stops the loop and leaves the rest
    // listed, and an empty list gives true.
    bool ok = true;
    while (!breakpoints_.empty() && ok) ok = ClearBreakpoint(breakpoints_.front().address);
    return ok;
}

void CIceDebugger::ReplaceBreakpoints(std::vector<IceBreakpoint> list, bool setInEmulator) {
    // The old breakpoints leave the emulator first, their result ignored, then the new list
    // replaces the old one.
    ClearAllBreakpoints();
    PublishBreakpoints(std::move(list));
    if (setInEmulator) RestoreBreakpoints();
}

bool CIceDebugger::RunUntilHalt(const StopFlag* stop) {
    if (link_.Run() != ICE_OK) return Fail("Run Error!");
    return WaitForHalt(stop);
}

bool CIceDebugger::WaitForHalt(const StopFlag* stop) {
    // Starts as running, so a stop already requested returns true without a single status read,
    // with the target possibly still running.
    uint8_t status = kTargetRunningBit;
    while (!(stop && stop->load())) {
        // Polls without pause until the running bit clears, a stop is requested or a status read
        // fails.
        if (link_.GetStatus(&status) != 1) return Fail("Read Status Error!");
        if (!(status & kTargetRunningBit)) break;
    }
    return true;
}

void CIceDebugger::RestoreBreakpoints() {
    for (const IceBreakpoint& bp : breakpoints_) SetBreakpoint(bp.address);
}

void CIceDebugger::RemoveTempBreakpoint() {
    if (tempSet_) SetBreakpointState(tempAddress_, false);
    tempAddress_ = 0;
    tempSet_ = 0;
}

// A failed run still takes its own breakpoint out and puts the evicted one
// back, so the emulator holds exactly the listed breakpoints afterwards.
bool CIceDebugger::RunToAddress(uint32_t address, const StopFlag* stop) {
    // A full list makes room: the front listed breakpoint leaves the emulator for the run, though
    // not the list; with limit 32 and 32 listed, the first is evicted.
    const bool full = !breakpoints_.empty() && breakpoints_.size() >= MaxBreakpoints();
    const uint32_t evicted = full ? breakpoints_.front().address : 0;
    if (full && !SetBreakpointState(evicted, false)) return false;
    auto restore = [&] { return !full || SetBreakpoint(evicted); };
    // When the temporary breakpoint cannot be set, the evicted one goes back before the failure
    // returns.
    if (!SetBreakpointState(address, true)) {
        restore();
        return false;
    }
    tempAddress_ = address;
    tempSet_ = 1;
    const bool ran = RunUntilHalt(stop);
    // A stop request ends the polling with the target still running: it is
    // halted here, by the thread that owns the emulator, before anything else.
    if (ran && stop && stop->load()) link_.Halt();
    // A listed breakpoint at the same address stays in the emulator.
    if (IsListed(address)) {
        tempAddress_ = 0;
        tempSet_ = 0;
    } else {
        RemoveTempBreakpoint();
    }
    // True only when both the run and the evicted breakpoint's return succeeded; the Halt result
    // above is not checked.
    return restore() && ran;
}

bool CIceDebugger::StepToNextLine(const StepRequest& r, int& code) {
    auto stopped = [&] { return r.stop && r.stop->load(); };
    // Every command's failure has shown its text; the step ends there.
    auto failed = [&] { return code = kStepEmulatorError, false; };
    // The address of a call stepped into; 0 means none was, so a call at address 0 cannot be run
    // back out of.
    uint32_t callSite = 0;
    // The stop request is looked at before each request that steps or runs
    // the target: once it is set, none goes out.
    if (stopped()) return false;
    if (!EnsurePc()) return failed();
    for (int steps = 0;;) {
        if (steps >= r.budget) return code = kStepBudgetUsedUp, false;
        ++steps;
        const uint32_t pc = Pc();
        uint16_t word = 0;
        // Held code words serve here, so a loop over unchanged code reads each word from the
        // emulator once.
        if (!ReadCodeWord(pc, word)) {
            Fail("Read Memory Error!");
            return failed();
        }
        if (stopped()) return false;
        const bool call = r.isCall && r.isCall(word);
        // A call is run over, to the word after it, when stepping into is off or runOver picks the
        // word; otherwise the target single-steps.
        if (call && (!r.stepInto || (r.runOver && r.runOver(word)))) {
            if (!RunToAddress(pc + 1, r.stop)) return failed();
        } else {
            if (call) callSite = pc;
            if (!StepInto()) {
                Fail("Step Into Error!");
                return failed();
            }
        }
        // The PC is read fresh after each move, since StepInto and Run dropped the held one.
        if (!ReadPc()) return failed();
        SourcePosition at = AddressToLine(Pc());
        // -2 is the file index AddressToLine gives a record with no source file.
        if (at.fileIndex == -2) {
            code = kStepCodeWithoutSource;
            // Without a call stepped into there is no way back to source.
            if (r.haltSearch || callSite == 0 || stopped()) return false;
            // Runs to the word after the call site to get back into the caller's source.
            if (!RunToAddress(callSite + 1, r.stop) || !ReadPc()) return failed();
            at = AddressToLine(Pc());
        }
        if (Pc() != 0 && at.line > 0) return true;
    }
}

namespace {

// A file is a C file when ".c" stands anywhere in its path, letter case aside.
bool isCFile(const std::vector<std::string>& files, int fileIndex) {
    if (fileIndex < 0 || fileIndex >= static_cast<int>(files.size())) return false;
    std::string path = files[static_cast<size_t>(fileIndex)];
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path.find(".c") != std::string::npos;
}

}  // namespace

SourcePosition AddressToLine(const std::vector<LineAddrInfo>& lines, const std::vector<std::string>& files,
                             uint32_t address) {
    for (const LineAddrInfo& record : lines) {
        // The first record at the address decides; later records with that address are never
        // looked at.
        if (record.address != address) continue;
        // A record without a file gives no valid position, line -1 and file index -2.
        if (record.fileIndex < 0) return {false, -1, -2};
        // C files map through the record's C line, all others through its assembly line.
        const uint32_t line = isCFile(files, record.fileIndex) ? record.cLine : record.asmLine;
        return {true, static_cast<int>(line), record.fileIndex};
    }
    return {};
}

std::optional<uint32_t> LineToAddress(const std::vector<LineAddrInfo>& lines, const std::vector<std::string>& files,
                                      int line, int fileIndex) {
    if (fileIndex < 0 || line <= 0) return std::nullopt;
    const bool cFile = isCFile(files, fileIndex);
    for (const LineAddrInfo& record : lines) {
        if (record.fileIndex != fileIndex) continue;
        if ((cFile ? record.cLine : record.asmLine) == static_cast<uint32_t>(line)) return record.address;
    }
    return std::nullopt;
}

LineMap LineMapOf(const CProject& project) { return {project.lines, project.files()}; }

SourcePosition CIceDebugger::AddressToLine(uint32_t address) const {
    return ide::AddressToLine(lineMap_.lines, lineMap_.files, address);
}

std::optional<uint32_t> CIceDebugger::LineToAddress(int line, int fileIndex) const {
    return ide::LineToAddress(lineMap_.lines, lineMap_.files, line, fileIndex);
}

bool CIceDebugger::ReadRegister(uint32_t address, int bytes, IceHandle handle, uint32_t& value) {
    bytes = std::clamp(bytes, 1, 4);
    uint8_t buffer[4] = {0, 0, 0, 0};
    if (link_.MemoryRead(buffer, static_cast<int>(address), bytes, handle) != ICE_OK) return false;
    value = 0;
    // Little-endian: bytes 0x34, 0x12 with `bytes` 2 give 0x1234; on failure `value` keeps what it
    // held.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | buffer[i];
    return true;
}

// The PC is the first register of group 0; a device without one has none.
const SfrInfo* CIceDebugger::PcRegister() const {
    const CDeviceInfo* const d = device();
    if (!d || d->registerGroups.empty() || d->registerGroups[0].registers.empty()) return nullptr;
    // Points into the device's register list, so it holds only while that list is not changed.
    return &d->registerGroups[0].registers[0];
}

// The PC is the engine's own: the register in the device is the SFR
// window's, which shows and edits it on the window's thread.
bool CIceDebugger::ReadPc() {
    const SfrInfo* const pc = PcRegister();
    if (!pc) return Fail("Read PC Error!");
    // The pending forget is applied before the read; applied after it, it would clear the PC just
    // read.
    ApplyPendingForget();
    // Cleared first, so a failed read leaves no PC held.
    pcHeld_ = false;
    uint32_t value = 0;
    if (!ReadRegister(pc->address, 2, 0, value)) return Fail("Read PC Error!");
    pc_ = value & 0xFFFF;
    pcHeld_ = true;
    return true;
}

bool CIceDebugger::EnsurePc() {
    ApplyPendingForget();
    // Reads only when no PC is held; a device without a PC register fails through ReadPc's
    // message.
    if (!pcHeld_ || !PcRegister()) return ReadPc();
    return true;
}

bool CIceDebugger::ReadMemoryBlock(uint32_t from, uint32_t to, std::vector<uint32_t>& out, uint32_t mask) {
    if (to < from) return false;
    const int width = ByteWidth();
    // Inclusive: from 0x20 to 0x4F is 48 locations, 96 bytes on a two-byte device, read as two
    // chunks at 0x20 and 0x38; `out` is zeroed first, so a failure leaves unread locations at 0.
    const size_t locations = size_t{to} - from + 1;
    const size_t total = locations * static_cast<size_t>(width);
    const size_t perChunk = kReadChunk / static_cast<size_t>(width);
    out.assign(locations, 0);
    const IceHandle handle = link_.OpenHandle();
    uint8_t buffer[kReadChunk];
    for (size_t k = 0; k * kReadChunk < total; ++k) {
        const size_t n = std::min<size_t>(kReadChunk, total - k * kReadChunk);
        const uint32_t at = from + static_cast<uint32_t>(k * perChunk);
        if (link_.MemoryRead(buffer, static_cast<int>(at), static_cast<int>(n), handle) != ICE_OK) {
            link_.CloseHandle(handle);
            return false;
        }
        for (size_t j = 0; j < n / static_cast<size_t>(width); ++j) {
            // Two-byte locations are put together low byte first and masked; one-byte locations
            // come back as read, the mask unused.
            out[k * perChunk + j] =
                width == 2 ? (uint32_t{buffer[2 * j]} | uint32_t{buffer[2 * j + 1]} << 8) & mask : buffer[j];
        }
    }
    link_.CloseHandle(handle);
    return true;
}

uint32_t CIceDebugger::LocationsPerRead() const { return uint32_t(kReadChunk / ByteWidth()); }

bool CIceDebugger::ReadCoalesced(const std::vector<LocationRead>& wanted, ReadValues& out) {
    // Cleared first; a block that fails is left out, so its locations look unread to At and Values
    // while the others are kept, and the result is false with no message.
    out.Clear();
    const CDeviceInfo* const dev = device();
    if (!dev) return false;
    bool ok = true;
    for (const LocationRead& block : CoalesceReads(wanted, LocationsPerRead(), *dev)) {
        BlockValues read{block, {}};
        if (ReadMemoryBlock(block.from, block.to, read.values, block.mask)) out.Add(std::move(read));
        else ok = false;
    }
    return ok;
}

bool CIceDebugger::WriteLocations(uint32_t from, uint32_t to, const std::vector<uint32_t>& values) {
    if (to < from) return false;
    const size_t width = static_cast<size_t>(ByteWidth());
    const size_t n = size_t{to} - from + 1;
    std::vector<uint8_t> buffer(n * width, 0);
    // Only the low byte of each value goes in, at the first byte of its location; the second byte
    // of two-byte locations stays 0, as do locations without a value: ByteWidth 2, from 5 to 6,
    // values 0x1FF and 7 give FF 00 07 00.
    for (size_t i = 0; i < n && i < values.size(); ++i) buffer[i * width] = lo(values[i]);
    return link_.MemoryWrite(buffer.data(), static_cast<int>(from), static_cast<int>(buffer.size()), 0) == ICE_OK;
}

bool CIceDebugger::WriteMemoryBlock(uint32_t from, uint32_t to, const std::vector<uint32_t>& values) {
    return WriteLocations(from, to, values) || Fail("Write Memory Error!");
}

bool CIceDebugger::ReadStack(std::vector<uint32_t>& out, uint32_t address, int depth) {
    out.clear();
    const CDeviceInfo* const dev = device();
    if (!dev) return false;
    const std::optional<LocationRead> read = StackRead(*dev, address, depth);
    if (!read) return true;
    std::vector<uint32_t> values;
    if (!ReadMemoryBlock(read->from, read->to, values, read->mask)) return Fail("Read Stack Error!");
    out = StackLevelsFromRead(*dev, values, depth);
    return true;
}

bool CIceDebugger::ReadSfrs(RegisterGroup& group) {
    const CDeviceInfo* const dev = device();
    if (!dev) return false;
    ReadValues values;
    // A failed block or a register left unread both end in the one message.
    if (!ReadCoalesced(SfrReads(*dev, group), values) || !TakeSfrValues(*dev, group, values))
        return Fail("Read SFR Error!");
    return true;
}

bool CIceDebugger::ClearMemory(uint32_t from, uint32_t to) {
    if (to < from) return false;
    const size_t width = static_cast<size_t>(ByteWidth());
    // A clear chunk counts locations: from 0 to 99 makes 4 chunks, the last clearing 96..99, 8
    // bytes on a two-byte device.
    const size_t chunks = (size_t{to} - from + 1 + kClearChunk - 1) / kClearChunk;
    host().SetProgressRange(static_cast<int>(chunks));
    for (size_t k = 0; k < chunks; ++k) {
        const uint32_t start = from + static_cast<uint32_t>(k * kClearChunk);
        const uint32_t end = std::min(to, start + kClearChunk - 1);
        const std::vector<uint8_t> zeros((size_t{end} - start + 1) * width, 0);
        // Each write also drops the held code words at those positions, through the link wrapper.
        if (link_.MemoryWrite(zeros.data(), static_cast<int>(start), static_cast<int>(zeros.size()), 0) != ICE_OK)
            return Fail("Clear memory error!");
        host().SetProgressPos(static_cast<int>(k));
    }
    return true;
}

}  // namespace quenlor::ide

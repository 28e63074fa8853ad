#pragma once
// The debugger engine: the IDE's only door to the in-circuit emulator. It
// turns every debugger action into calls of the emulator link and shows its
// own error box through the link before it reports false; callers only stop
// or go on. One thread talks to the emulator: while a debug session owns the
// engine, its worker, and every call from another thread is reported
// (SetLinkThreadReport). The breakpoint list changes on that thread only;
// other threads read copies of it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ide/debug/debug_view_reads.h"
#include "ide/debug/ice_api.h"
#include "ide/model/debug_records.h"
#include "ide/model/device_info.h"

namespace quenlor::ide {

class CProject;

// A hardware breakpoint of the session; the address counts code words.
struct IceBreakpoint {
    uint32_t address = 0;
    uint8_t flag = 1;
    uint8_t spare = 0;
};

// What the engine needs of the window around it.
class DebuggerHost {
public:
    virtual ~DebuggerHost() = default;
    virtual void SetProgressRange(int max) { (void)max; }
    virtual void SetProgressPos(int pos) { (void)pos; }
    // One pass of the window's pending messages, user input excluded.
    virtual void PumpMessages() {}
    // MTP chips: the derived bits of the option words, before they are sent.
    virtual void DeriveMtpOptionBits() {}
    virtual bool EepromBarVisible() const { return false; }
    virtual uint16_t CodeCrc() const { return 0; }
    // 0 VEXT, 1 3.3 V, 2 5.0 V.
    virtual int PowerSelection() const { return 2; }
};

// Message-box styles of the engine.
inline constexpr unsigned kIceErrorStyle = 16;
inline constexpr unsigned kIceInformationStyle = 64;
// The texts of a breakpoint command the emulator did not take (information style).
inline constexpr const char* kSetBreakpointError = "Set Breakpoint Error!";
inline constexpr const char* kClearBreakpointError = "Clear Breakpoint Error!";

// The built-in register table the engine starts with.
struct DefaultSfrRow {
    const char* name;
    uint8_t bank;
    uint32_t address;
};
extern const std::array<DefaultSfrRow, 18> DefaultSfrTable;

// The emulator's breakpoint area, cleared before a session's breakpoints go in.
inline constexpr uint32_t kBreakpointAreaStart = 0x8F00;
inline constexpr uint32_t kBreakpointAreaEnd = 0x8F3E;
// Where the link check writes the chip type and reads it back.
inline constexpr int kLinkCheckAddress = 0xEFF0;
// Status bit of a target that runs.
inline constexpr uint8_t kTargetRunningBit = 0x10;

// Set by the UI thread to end a run's polling or a step loop.
using StopFlag = std::atomic<uint8_t>;

// Told of a call of the emulator link (named by `call`) made off the thread
// that owns the link. Without one installed, the call is printed to stderr,
// and a build with assertions aborts there, so a new call from the UI thread
// fails the tests instead of freezing a user's window; a release build lets
// the call through after the line. Returns the report it replaces.
using LinkThreadReport = std::function<void(const char* call)>;
LinkThreadReport SetLinkThreadReport(LinkThreadReport report);

// One source-level step: what the caller decides about calls and limits.
struct StepRequest {
    bool stepInto = false;
    // The second half of a Halt: code without source ends the search.
    bool haltSearch = false;
    int budget = 1000;   // instruction steps
    std::function<bool(uint16_t word)> isCall;
    // Calls run at full speed even when stepping into (runtime helpers).
    std::function<bool(uint16_t word)> runOver;
    const StopFlag* stop = nullptr;
};

// Result codes of a step that found no source line.
inline constexpr int kStepCodeWithoutSource = -2;
inline constexpr int kStepBudgetUsedUp = -3;
inline constexpr int kStepEmulatorError = -4;

// A code address as a source position.
struct SourcePosition {
    bool found = false;
    int line = -1;        // 1-based
    int fileIndex = -1;   // -1 no record, -2 code without source
};

// The line table and the file list its file indices count in. Whether a
// file is a C file chooses the line of a record (C or assembler line).
SourcePosition AddressToLine(const std::vector<LineAddrInfo>& lines, const std::vector<std::string>& files,
                             uint32_t address);
// 1-based line; nullopt when the line has no code.
std::optional<uint32_t> LineToAddress(const std::vector<LineAddrInfo>& lines, const std::vector<std::string>& files,
                                      int line, int fileIndex);

// The two of a project taken together, for a thread that must not read the
// project while the window's thread changes it.
struct LineMap {
    std::vector<LineAddrInfo> lines;
    std::vector<std::string> files;
};
LineMap LineMapOf(const CProject& project);

class CIceDebugger {
public:
    explicit CIceDebugger(IceApi& api = tamselApi());

    void Init(DebuggerHost* host) { host_ = host; }
    // Also drops what the engine holds of the target: it may be another chip.
    // The record is the engine's thread's from here on (a debug session
    // hands over a copy of its own, DebugSession::HandOver).
    void SetDevice(CDeviceInfo* device);
    // The line mapping of the steps; the engine's own copy.
    void SetLineMap(LineMap map) { lineMap_ = std::move(map); }
    CDeviceInfo* device() const { return device_.load(); }
    // The only thread that may talk to the emulator from now on (the debug
    // session's worker), or none (a default id): then any thread may.
    void SetLinkThread(std::thread::id id) { linkThread_ = id; }
    // The link for callers that command the emulator themselves: through it
    // their commands drop what the engine holds of the target, as the
    // engine's own do.
    IceApi& api() { return link_; }

    // The start-of-session downloads (ending in the breakpoints and a reset)
    // and those of the command "Download".
    bool DownloadSession(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount);
    bool DownloadSessionErase(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount);
    bool DownloadProgram(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount);
    bool DownloadProgramErase(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount);

    bool CheckLink();
    // The set-version request, which also tells the link the code word
    // width; the MTP form carries `phase`.
    bool SendVersion(int phase);
    // 0 written, 1 failed.
    int WriteCode(const uint8_t* image, size_t count, int byteWidth);
    bool SendCif();
    bool InitBreakpoints();
    bool Reset();
    bool Halt();
    bool StepInto();
    // The emulator's breakpoint at a code address; neither touches the list.
    bool SetBreakpoint(uint32_t address);
    bool SetBreakpointState(uint32_t address, bool on);

    // The breakpoint list: changed only by these, on the thread that talks
    // to the emulator. Sets the breakpoint in the emulator and lists it;
    // true when it is listed already, false with nothing sent when the list
    // is full (the caller tells the user) or after the emulator's refusal.
    bool AddBreakpoint(uint32_t address);
    // Clears the listed breakpoint at the address in the emulator and drops
    // it from the list; false when none is listed or the emulator refused.
    bool ClearBreakpoint(uint32_t address);
    bool ClearAllBreakpoints();
    // Clears every listed breakpoint, then lists `list`, set in the emulator
    // when `setInEmulator` (a halted session) and otherwise at the download.
    void ReplaceBreakpoints(std::vector<IceBreakpoint> list, bool setInEmulator);
    // A copy of the list as it stands, for any thread.
    std::vector<IceBreakpoint> Breakpoints() const;
    bool IsListed(uint32_t address) const;
    // The device's breakpoint capacity (the engine's thread).
    size_t MaxBreakpoints() const;

    // Runs until the target halts by itself or `stop` is set; false when a
    // command fails, after its text.
    bool RunUntilHalt(const StopFlag* stop);
    // The polling part of it, for a target that runs already.
    bool WaitForHalt(const StopFlag* stop);
    // Runs to the address over a breakpoint of its own; with a full list the
    // first listed one makes room meanwhile. Never leaves a stray breakpoint
    // behind when it reports success.
    bool RunToAddress(uint32_t address, const StopFlag* stop);
    void RemoveTempBreakpoint();
    // Sets every listed breakpoint in the emulator again; each refusal says so.
    void RestoreBreakpoints();
    uint32_t tempBreakpoint() const { return tempAddress_; }
    bool tempBreakpointSet() const { return tempSet_ != 0; }

    // Single instruction steps from the PC until it reaches a source line;
    // calls are stepped into or run through a breakpoint of their own. A
    // command that fails ends the step at once with its text and
    // kStepEmulatorError.
    bool StepToNextLine(const StepRequest& request, int& code);

    // Over the engine's line map (SetLineMap).
    SourcePosition AddressToLine(uint32_t address) const;
    std::optional<uint32_t> LineToAddress(int line, int fileIndex) const;

    // `bytes` 1 to 4, little-endian.
    bool ReadRegister(uint32_t address, int bytes, IceHandle handle, uint32_t& value);
    // Into the first register of register group 0.
    bool ReadPc();
    // The same, without a request while the PC read last still holds: nothing
    // has run, stepped, halted, reset or written memory since.
    bool EnsurePc();
    // The PC read last; any thread may ask.
    uint32_t Pc() const { return pc_.load(); }
    // Locations from..to, one value each (a 16-bit word AND mask on two-byte
    // locations); `out` gets to - from + 1 entries.
    bool ReadMemoryBlock(uint32_t from, uint32_t to, std::vector<uint32_t>& out, uint32_t mask);
    // Locations one read request carries.
    uint32_t LocationsPerRead() const;
    // The wanted ranges in the fewest requests (CoalesceReads over the
    // device's general-purpose RAM); a block whose read fails is left out of
    // `out`, the others are still read. False when any failed; nothing is shown.
    bool ReadCoalesced(const std::vector<LocationRead>& wanted, ReadValues& out);
    // The low byte of each value into one location each.
    bool WriteMemoryBlock(uint32_t from, uint32_t to, const std::vector<uint32_t>& values);
    // The same write for a caller that tells the user itself what failed.
    bool WriteMemoryBlockQuiet(uint32_t from, uint32_t to, const std::vector<uint32_t>& values) {
        return WriteLocations(from, to, values);
    }
    // `depth` levels (at most kMaxStackLevels) of 16-bit words at `address`.
    bool ReadStack(std::vector<uint32_t>& out, uint32_t address, int depth);
    // The group's registers as SfrReads gathers them, read together; "Read
    // SFR Error!" and no value changed when any of them is not read.
    bool ReadSfrs(RegisterGroup& group);
    bool ClearMemory(uint32_t from, uint32_t to);

    // The engine's error box through the link; false, for `return ... || ShowError(...)`.
    bool ShowError(const std::string& text, unsigned style = kIceErrorStyle) { return Fail(text, style); }

    std::vector<SfrInfo>& sfrTable() { return sfrTable_; }
    // The window thread's: the worker never touches them.
    WatchLists& watches() { return watches_; }

private:
    // Forwards every call to the link. A command that can move the PC drops
    // the held PC; one that can change code memory (a memory write, a new
    // link or set-up of it) drops the program words it may have changed; one
    // that fails drops everything.
    class TrackedLink final : public IceApi {
    public:
        TrackedLink(CIceDebugger& engine, IceApi& link) : engine_(engine), link_(link) {}
        void SetUsb(int port) override;
        int Open(int port) override;
        void Close() override;
        void SetIcePort(int port) override;
        void SetPassword(const std::string& text) override;
        void SetMtpFlag(int flag) override;
        void SetSetIceVerFlag(int flag) override;
        int MessageBox(const std::string& text, unsigned style) override;
        int Hand(int mode) override;
        IceHandle OpenHandle() override;
        void CloseHandle(IceHandle handle) override;
        int MemoryWrite(const uint8_t* source, int address, int count, IceHandle handle) override;
        int MemoryRead(uint8_t* destination, int address, int count, IceHandle handle) override;
        int EepromWrite(const uint8_t* source, int address, int count, IceHandle handle) override;
        int Run() override;
        int GetStatus(uint8_t* status) override;
        int ClearBreakpoint(int address, int kind) override;
        int Reset() override;
        int Halt() override;
        int StepInto() override;
        int SetBreakpoint(int address, int kind) override;
        int SetVer(int wordWidth) override;
        int SetVerMtp(int a, int b, int c, int d) override;
        int VppOff(int value) override;
        int SetMcuPower(int power) override;
        int PowerDown() override;
        int SendCif(const uint8_t* source, int count) override;

    private:
        // The link, for a call made on the thread that owns it (reported otherwise).
        IceApi& On(const char* call);
        // On, for a call after which nothing held of the target holds.
        IceApi& Unsettled(const char* call);
        // On, for a call that moves the PC.
        IceApi& Moving(const char* call);
        int Checked(int result, int success = ICE_OK);
        CIceDebugger& engine_;
        IceApi& link_;
    };

    void InitSfrTable();
    const SfrInfo* PcRegister() const;
    // Reports a call on a thread other than the link's owner.
    void CheckLinkThread(const char* call) const;
    // Swaps the list under the lock the copies are taken under.
    void PublishBreakpoints(std::vector<IceBreakpoint> list);
    // What the engine holds of the target, dropped. ForgetTarget may come
    // from another thread than the engine's commands (SetDevice): it only
    // raises forgetAll_, which the next use of the program words acts on.
    void ForgetPc() { pcHeld_ = false; }
    void ForgetTarget();
    void ForgetCodeWritten(int location, int count);
    void ApplyPendingForget();
    // The program word at a code address: held, or read and then held.
    bool ReadCodeWord(uint32_t address, uint16_t& word);
    bool Fail(const std::string& text, unsigned style = kIceErrorStyle);
    // One write of the values' low bytes, without a message of its own.
    bool WriteLocations(uint32_t from, uint32_t to, const std::vector<uint32_t>& values);
    bool WriteOptionWords(int bytesPerWord, bool pause);
    bool WriteNewPassword();
    bool WriteCodeCrc();
    bool WriteEeprom(const uint8_t* eeprom, size_t count);
    // Steps 1 to 9 of the session download.
    bool DownloadImage(const uint8_t* image, size_t count, const uint8_t* eeprom, size_t eepromCount);
    bool FinishSession();
    int ByteWidth() const;
    int BreakpointLocation(uint32_t address) const;
    int BreakpointType() const;
    DebuggerHost& host() { return host_ ? *host_ : noHost_; }

    TrackedLink link_;
    DebuggerHost* host_ = nullptr;
    DebuggerHost noHost_;
    // Set and read on the link's thread: a debug session hands its copy over
    // as work of its worker and clears it once that worker has ended.
    std::atomic<CDeviceInfo*> device_{nullptr};
    std::atomic<std::thread::id> linkThread_{};
    LineMap lineMap_;
    uint32_t tempAddress_ = 0;
    uint8_t tempSet_ = 0;
    std::vector<SfrInfo> sfrTable_;
    WatchLists watches_;
    // Written by the link's thread under the lock; that thread reads it
    // without, every other one through Breakpoints().
    std::vector<IceBreakpoint> breakpoints_;
    mutable std::mutex breakpointsMutex_;
    // Program words by code address, as the emulator gave them.
    std::map<uint32_t, uint16_t> codeWords_;
    std::atomic<uint32_t> pc_{0};
    std::atomic<bool> pcHeld_{false};
    std::atomic<bool> forgetAll_{true};
};

}  // namespace quenlor::ide

#pragma once
// The simulated in-circuit emulator. One emulator state (memories,
// breakpoints, an executing core, registers and stack) answers requests from three
// transports: 64-byte USB HID reports, frames on a COM port (served over a
// pseudo-terminal by PtyEmulatorServer) and the bulk pipes of the vendor
// driver device. Every request lands in a journal; fault knobs make the
// emulator fall silent, answer late or short, refuse writes and breakpoints,
// read back wrong data or stay busy.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quenlor::sim {

enum class EmuTransport { Usb, Com, Driver };

enum class EmuFault {
    NoReply,           // the request is taken, nothing comes back
    LateReply,         // the reply comes `delay` after the request
    ShortReply,        // only the first byte of the reply comes back
    RefuseWrite,       // memory writes are not stored and answer status 2
    RefuseBreakpoint,  // breakpoints are not taken and answer status 3
    WrongReadBack,     // reads return their first byte with bit 0 flipped
    Busy,              // status requests report busy (byte 0 = 1)
};

struct FaultSpec {
    EmuFault kind = EmuFault::NoReply;
    int opcode = -1;  // -1: any request
    int times = -1;   // -1: until cleared
    std::chrono::milliseconds delay{0};  // LateReply: virtual time on USB and driver, real time on COM
};

struct JournalEntry {
    EmuTransport transport;
    std::vector<uint8_t> bytes;  // USB: the whole output report, report id first
};

// Opcodes of the emulator protocol.
namespace op {
constexpr uint8_t SendCif = 1, MemoryWrite = 2, MemoryRead = 3, Status = 4, SetBreakpoint = 5, ClearBreakpoint = 6,
                  Run = 7, Halt = 8, StepInto = 9, Reset = 10, OtpWrite = 12, OtpRead = 13, OtpPowerOnC65V = 14,
                  OtpPowerOffC65V = 15, OtpPowerOnC125V = 16, OtpPowerOffC125V = 17, Version = 0x17, SetVer = 0x18,
                  PowerDown = 0x21, EepromRead = 0x26, EepromWrite = 0x27, WriteRam = 0x43, SetMcuPower = 0x70,
                  VppOff = 0xEF;
}

constexpr uint8_t kRunningBit = 0x10;

class EmulatorSim {
public:
    EmulatorSim();

    // --- emulator state, for tests and the debugger's end-to-end runs ---
    // Bytes per memory location: 2 on chips with two-byte code words.
    void setLocationWidth(int width);
    int locationWidth() const;
    // Memory as the emulator's read commands see it (PC register included).
    std::vector<uint8_t> memory(uint16_t address, size_t bytes) const;
    void poke(uint16_t address, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> eeprom(uint16_t address, size_t bytes) const;
    std::vector<uint8_t> otp(uint16_t address, size_t bytes) const;
    // The PC appears as a little-endian word at this data address.
    void setPcRegisterAddress(uint16_t address);
    uint16_t pc() const;
    void setPc(uint16_t pc);
    bool running() const;
    // Instructions executed per status request while running.
    void setStepsPerPoll(int steps);
    // The core executes the tree's instruction encoding of this form (14 or
    // 16); a version request sets it too: the MTP one names the form, the
    // plain one gives the 14-bit form.
    void setCpuBits(unsigned bits);
    // File register f is the location base + f (the device's RAM start); in
    // the 14-bit form plus 0x80 per bank STATUS selects.
    void setDataBase(uint16_t base);
    // The working register, which no request reads or writes.
    uint8_t w() const;
    void setW(uint8_t value);
    // The return stack lies as little-endian words from this location up
    // (the device's STACK start), the oldest level first.
    void setStackAddress(uint16_t address);
    std::vector<uint16_t> returnStack() const;
    // Breakpoints beyond this many are refused with status 3.
    void setBreakpointCapacity(size_t count);
    std::set<uint16_t> breakpoints() const;
    // As an emulator just switched on: no breakpoints, an empty return stack.
    void clearBreakpoints();
    // How often a request came from one thread while another thread's
    // request still waited for its reply to be read (USB side).
    int overlappingExchanges() const;
    uint8_t handshakeMode() const;
    std::optional<uint8_t> mcuPower() const;
    // Every power byte received, in order.
    std::vector<uint8_t> mcuPowerHistory() const;
    std::vector<uint8_t> chipInformation() const;
    std::vector<uint8_t> lastSetVersion() const;  // the request bytes after the opcode
    std::vector<uint8_t> version() const;         // the 16 version bytes

    void addFault(const FaultSpec& fault);
    void clearFaults();

    std::vector<JournalEntry> journal() const;
    void clearJournal();

    // --- USB HID side (vendor 0x0D29, product 0x0204) ---
    void setUsbAttached(bool attached);
    bool usbAttached() const;
    // One output report: report id 0 and 64 bytes. Returns the size or -1.
    int usbWrite(const uint8_t* data, size_t size);
    // One input report within `timeoutMs` of virtual time: its size, 0 on
    // time-out. Waiting advances the process clock.
    int usbRead(uint8_t* buffer, size_t size, int timeoutMs);
    size_t pendingUsbReports() const;
    // Input reports still on their way: a late reply before its time.
    size_t lateUsbReports() const;

    // --- COM side ---
    // Length of the frame at the start of `bytes`: 0 when more bytes are
    // needed, nullopt for an opcode the emulator does not know.
    static std::optional<size_t> frameLength(const uint8_t* bytes, size_t available);
    struct PortReply {
        std::vector<uint8_t> bytes;
        std::chrono::milliseconds delay{0};
    };
    // nullopt: no reply at all.
    std::optional<PortReply> comFrame(const std::vector<uint8_t>& frame);

    // --- vendor driver device side ("vxusb-0") ---
    void setDriverAttached(bool attached);
    bool driverAttached() const;
    bool driverBulkWrite(uint32_t pipe, const uint8_t* data, size_t size);
    // Pipe 1 carries status bytes, pipe 3 data. Returns the count read, 0 when
    // the pipe stays empty.
    size_t driverBulkRead(uint32_t pipe, uint8_t* buffer, size_t size);
    bool driverFirmwareLoad(uint16_t offset, const uint8_t* data, size_t size);
    bool driverVendorRequest(const uint8_t* block, size_t size);
    size_t firmwareBytesLoaded() const;
    std::optional<uint8_t> cpuResetHeld() const;

private:
    struct Outcome {
        std::vector<uint8_t> status;  // status bytes (status pipe on the driver)
        std::vector<uint8_t> data;    // data bytes (data pipe on the driver)
        bool silent = false;
        bool shortReply = false;
        std::chrono::milliseconds delay{0};
    };
    Outcome execute(const std::vector<uint8_t>& request, EmuTransport transport);
    std::optional<FaultSpec> takeFault(EmuFault kind, uint8_t opcode);
    void storeBytes(std::vector<uint8_t>& space, uint16_t address, const uint8_t* data, size_t size);
    std::vector<uint8_t> loadBytes(const std::vector<uint8_t>& space, uint16_t address, size_t size) const;
    void publishPc();
    void runModel();
    // One instruction at the PC, as docs/stand-in-tool-chain.md tables it.
    void executeOne();
    // Data location `location` from the RAM start.
    uint8_t& dataLocation(uint16_t location);
    // The data location an instruction's file names: in the 14-bit form in
    // the bank STATUS selects, INDF through FSR (and IRP); nullopt when FSR
    // points at INDF itself.
    std::optional<uint16_t> resolveFile(uint8_t file);
    uint8_t readFile(uint8_t file);
    // A write to PCL gives the jump it makes.
    std::optional<uint16_t> writeFile(uint8_t file, uint8_t value);
    void pushReturn(uint16_t address);
    std::optional<uint16_t> popReturn();
    void publishStack();
    bool atBreakpoint() const;

    mutable std::mutex mutex_;
    int width_ = 1;
    std::vector<uint8_t> memory_, eeprom_, otp_;
    uint16_t pcRegister_ = 0x8002;
    uint16_t pc_ = 0;
    bool running_ = false;
    int stepsPerPoll_ = 4;
    unsigned cpuBits_ = 14;
    uint16_t dataBase_ = 0x8000;
    uint16_t stackAddress_ = 0x9030;
    uint8_t w_ = 0;
    std::vector<uint16_t> stack_;
    size_t breakpointCapacity_ = 32;
    std::set<uint16_t> breakpoints_;
    std::thread::id exchangeOwner_;
    int overlaps_ = 0;
    uint8_t mode_ = 0;
    std::optional<uint8_t> power_;
    std::vector<uint8_t> powerHistory_;
    std::vector<uint8_t> cif_, setVersion_;
    std::vector<FaultSpec> faults_;
    std::vector<JournalEntry> journal_;

    bool usbAttached_ = true;
    struct Pending {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<Pending> usbQueue_;

    bool driverAttached_ = true;
    std::deque<Pending> statusPipe_, dataPipe_;
    size_t firmwareBytes_ = 0;
    std::optional<uint8_t> cpuReset_;
};

}  // namespace quenlor::sim

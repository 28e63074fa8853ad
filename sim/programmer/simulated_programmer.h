#pragma once
// An in-process model of the LINK probe and the TQ programmer as they appear on
// the USB bus: identity, firmware mode, the programmer's memories and a chain
// of command handlers that answer each output report. It keeps a journal of
// every report written and read, can be told to misbehave, and runs its
// latencies and time-outs on a Clock, so tests pass on virtual time. The
// journal is kept only for a test that asks for it (keepJournal), so a long
// simulated run stays flat in memory and time.
//
// Behaviour for the chip families joins as handlers (addHandler): a handler
// that knows a request queues its replies; unknown requests go unanswered, as
// on the device.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quenlor::sim {

using Message = std::array<uint8_t, 64>;  // an output report without its report id

enum class ProgrammerKind { Link, Tq };
enum class FirmwareMode { Application, BootLoader };

enum class FaultKind {
    NoReply,     // the request is taken but never answered
    WrongAck,    // the answer's byte 0 is changed from what the firmware sends
    Garbage,     // 64 bytes of noise in place of the answer
    ShortReply,  // the answer is cut to `shortLength` bytes
    LateReply,   // the answer comes only after the first read has timed out
    WriteFails,  // the output report is refused
};

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    int count = 1;                              // matching requests it hits
    std::function<bool(const Message&)> match;  // empty: every request
    size_t shortLength = 1;
};

struct JournalEntry {
    enum class Kind { Write, Read };
    Kind kind = Kind::Write;
    std::vector<uint8_t> bytes;  // Write: the report as written; Read: the bytes delivered
    std::chrono::milliseconds timeout{0};
    bool ok = false;  // Write: accepted; Read: a report was delivered
};

// Flat memory that reads 0xFF where nothing was written.
class ByteMemory {
public:
    explicit ByteMemory(size_t size) : bytes_(size, 0xFF) {}
    size_t size() const { return bytes_.size(); }
    bool write(uint64_t address, std::span<const uint8_t> data);
    // Bytes past the end read as 0xFF; false when the range starts outside.
    bool read(uint64_t address, std::span<uint8_t> out) const;
    void erase() { std::fill(bytes_.begin(), bytes_.end(), uint8_t{0xFF}); }
    void erase(uint64_t address, size_t length);
    uint8_t at(uint64_t address) const { return address < bytes_.size() ? bytes_[address] : 0xFF; }

private:
    std::vector<uint8_t> bytes_;
};

// Sparse memory over the whole 64-bit address space (the target chip).
class SparseMemory {
public:
    void write(uint64_t address, std::span<const uint8_t> data);
    void read(uint64_t address, std::span<uint8_t> out) const;
    void erase(uint64_t address, uint64_t length);
    void eraseAll() { pages_.clear(); }
    uint8_t at(uint64_t address) const;

private:
    static constexpr uint64_t kPage = 1024;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pages_;  // sorted by page base
    std::vector<uint8_t>* page(uint64_t base, bool create);
    const std::vector<uint8_t>* page(uint64_t base) const;
};

// What the default chip model holds; chip-family handlers may keep their own.
struct VirtualChip {
    bool present = true;       // InitMCU answers 1
    bool initialised = false;  // between InitMCU and UnInitMCU
    uint8_t supply = 0;        // last ConfigureVdd
    uint8_t algorithm = 0;     // last ConfigureAlgorithm
    uint8_t region = 0;
    uint32_t sectorSize = 1024;  // EraseMcu mode 0
    uint32_t lastOtherCommand = 0;
    SparseMemory memory;  // code and option bytes share the chip's address space
};

class SimulatedProgrammer;

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    // The firmware that answers through this handler.
    virtual FirmwareMode mode() const { return FirmwareMode::Application; }
    // Answers a request it knows by queueing replies in `replies` and returns
    // true; false leaves the request to the next handler.
    virtual bool handle(SimulatedProgrammer& programmer, const Message& message,
                        std::vector<std::vector<uint8_t>>& replies) = 0;
};

class SimulatedProgrammer {
public:
    // `clock` null: the process clock.
    explicit SimulatedProgrammer(ProgrammerKind kind, std::string serial = "SIM0001", Clock* clock = nullptr);
    ~SimulatedProgrammer();
    SimulatedProgrammer(const SimulatedProgrammer&) = delete;
    SimulatedProgrammer& operator=(const SimulatedProgrammer&) = delete;

    // --- identity on the bus
    ProgrammerKind kind() const { return kind_; }
    uint16_t vendorId() const;
    uint16_t productId() const;
    const std::string& serial() const { return serial_; }
    FirmwareMode mode() const;
    // Switches the firmware; the device drops off the bus and comes back.
    void setMode(FirmwareMode mode);
    // Long in application mode; shorter than 32 characters in the boot loader.
    std::string path() const;
    bool plugged() const;
    void plug();
    void unplug();
    // Called (on the caller's thread) whenever the device leaves or joins the bus.
    void setChangeListener(std::function<void()> listener);

    // --- transport, as the library's simulated backend drives it
    bool open();
    void close();
    bool isOpen() const;
    // One output report (report id in byte 0). False when refused.
    bool write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout);
    // One input report into `buffer`: the byte count, 0 when none came in time,
    // -1 when the device is not open.
    int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout);

    // --- behaviour
    // Handlers added later are asked first.
    void addHandler(std::shared_ptr<CommandHandler> handler);
    // The most recently added handler of type T (null when none).
    template <typename T>
    std::shared_ptr<T> handler() const {
        std::lock_guard lock(mutex_);
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
            if (auto h = std::dynamic_pointer_cast<T>(*it)) return h;
        return nullptr;
    }
    void setReplyLatency(std::chrono::milliseconds latency);
    void scriptFault(Fault fault);
    void clearFaults();
    // Runs `change` under the lock the handlers answer under, so a knob of a
    // handler or of the chip changes between two requests, never during one.
    void whileIdle(const std::function<void()>& change);

    // --- programmer state (handlers read and change it)
    uint8_t family() const { return family_; }
    void setFamily(uint8_t family) { family_ = family; }
    bool online() const { return online_; }
    void setOnline(bool online) { online_ = online; }
    uint8_t runFlag() const { return runFlag_; }
    void setRunFlag(uint8_t flag) { runFlag_ = flag; }
    std::string firmwareVersion;  // answer to "GetVersion"
    std::string iapVersion;       // answer to "GetIapVersion" and the boot loader's version request
    std::array<uint8_t, 12> uid{};
    // The library's reads of the project memory answer the byte at this
    // address with bit 0 flipped (the memory itself keeps it).
    std::optional<uint32_t> corruptReadAt;
    ByteMemory& projectMemory() { return project_; }
    ByteMemory& informationMemory() { return information_; }
    ByteMemory& firmwareMemory() { return firmware_; }
    VirtualChip& chip() { return chip_; }
    // Detach from the bus once the reply now queued has been read (the
    // firmware restarts after answering).
    void restartAfterReply(FirmwareMode next);
    // Holds reply `index` of the request being answered back until `reads`
    // reads found nothing (a result the firmware sends on its own later,
    // whatever the clock); for handlers.
    void holdReply(size_t index, int reads) { replyHolds_.emplace_back(index, reads); }

    // --- for tests
    // From now on every report written and read is journalled (until
    // keepJournal(false), which also empties it).
    void keepJournal(bool keep = true);
    // Both refuse (std::logic_error) unless the journal is kept: a test that
    // reads a journal nobody asked for would check nothing.
    std::vector<JournalEntry> journal() const;
    // The output reports written, in order.
    std::vector<std::vector<uint8_t>> requests() const;
    void clearJournal();
    Clock& clock() { return clock_ ? *clock_ : processClock(); }

    // Firmware-memory base of the application image.
    static constexpr uint32_t kApplicationBase = 0x08005000;

private:
    struct PendingReply {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point ready;
        bool holdUntilTimeout = false;
        bool restartAfter = false;
        int emptyReads = 0;  // reads that find nothing before this reply
    };
    void dispatch(const Message& message);
    void detachLocked();
    void record(JournalEntry entry);
    void requireJournal() const;
    void notifyChange();

    mutable std::recursive_mutex mutex_;
    ProgrammerKind kind_;
    std::string serial_;
    Clock* clock_;
    FirmwareMode mode_ = FirmwareMode::Application;
    FirmwareMode restartMode_ = FirmwareMode::Application;
    bool restartPending_ = false;
    std::vector<std::pair<size_t, int>> replyHolds_;
    bool plugged_ = true;
    bool open_ = false;
    std::chrono::milliseconds latency_{0};
    std::vector<std::shared_ptr<CommandHandler>> handlers_;  // asked from the back
    std::deque<PendingReply> replies_;
    std::vector<Fault> faults_;
    bool keepJournal_ = false;
    std::vector<JournalEntry> journal_;
    std::function<void()> listener_;
    uint8_t family_ = 0;
    bool online_ = false;
    uint8_t runFlag_ = 0;
    ByteMemory project_{4u << 20};
    ByteMemory information_{0x10000};
    ByteMemory firmware_{0x40000};
    VirtualChip chip_;
};

// 64-byte reply helpers for handlers.
std::vector<uint8_t> replyByte(uint8_t first);
std::vector<uint8_t> replyText(std::string_view text);

}  // namespace quenlor::sim

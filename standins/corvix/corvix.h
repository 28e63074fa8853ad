#pragma once
// Stand-in for the maker's programmer-hardware library: one open device at a
// time, HID output reports of 65 bytes (report id 0 first) and input reports of
// 64 bytes, and the chip and programmer-memory calls carried as commands of our
// own inside those reports (docs/programmer-hid-protocol.md).
//
// The reports travel over a Backend: USB (hidraw) or, where the program links
// it in, the simulated programmer (sim/programmer/simulated_backend.h).
// The backend is chosen once, at the first call: QUENLOR_SIMULATE=1 selects the
// simulator, anything else USB. There is no fallback from one to the other.
//
// Every call returns a byte: 1 for success of the HID and programmer-memory
// calls, nonzero for success of the others, 0 for failure.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/simulation.h"

namespace corvix {

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool simulated() const = 0;
    // Paths of the devices present with these ids, in a stable order.
    virtual std::vector<std::string> enumerate(uint16_t vendorId, uint16_t productId) = 0;
    // Empty path: the first device with these ids.
    virtual bool open(uint16_t vendorId, uint16_t productId, const std::string& path) = 0;
    virtual void close() = 0;
    // One whole report; false when it was not sent.
    virtual bool write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) = 0;
    // One input report: its byte count, 0 when none came in time, -1 on error.
    virtual int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) = 0;
    // Called on any thread when devices join or leave the bus (may be never).
    virtual void setDeviceChangeCallback(std::function<void()> callback) { (void)callback; }
};

std::unique_ptr<Backend> makeUsbBackend();

// The simulator is no part of this library: the program or test that chooses
// simulation links it in, and the simulator hands its backend's maker over here.
using BackendMaker = std::unique_ptr<Backend> (*)();
void setSimulatedBackendMaker(BackendMaker maker);

// The backend that QUENLOR_SIMULATE chooses ("1": simulated, else USB).
using quenlor::simulationRequested;
std::unique_ptr<Backend> makeBackendFromEnvironment();

// The library's backend, installed from the environment on first use. The
// caller shares it: a backend replaced meanwhile lives until the call that
// holds it ends.
std::shared_ptr<Backend> backend();
bool isSimulated();
// One line for the window title and the log: says plainly when the programmer
// is simulated.
std::string backendDescription();

// Replaces the backend (closing the open device) and returns the previous one.
std::shared_ptr<Backend> installBackend(std::shared_ptr<Backend> backend);

// Installs a backend for the life of the object and puts the previous one back.
class ScopedBackend {
public:
    explicit ScopedBackend(std::unique_ptr<Backend> backend);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    std::shared_ptr<Backend> previous_;
};

// Device change notification of the current backend (one listener).
void setDeviceChangeCallback(std::function<void()> callback);

// ---- the library's calls

// Why the last chip or programmer-memory call on this thread returned 0;
// None after one that succeeded. The caller turns it into its own cause.
enum class CallFailure {
    None,
    NotSent,     // bad arguments, or the request's report was not written
    NoReply,     // nothing came back in time
    Gone,        // the device left while the call waited
    WrongReply,  // a reply came that is not this call's, or is malformed
    Refused,     // the programmer answered and refused
};
CallFailure LastCallFailure();

using PortPaths = std::array<std::string, 20>;

// Opens the device with these ids and this path (empty: the first one). The
// time-out is accepted for callers' sake; opening a hidraw node does not wait.
uint8_t Open(uint16_t vendorId, uint16_t productId, const std::string& path, uint32_t timeoutMs);
uint8_t Close();
// Fills paths from the first entry; the entries after the last device are empty.
uint8_t GetPortInfo(uint16_t vendorId, uint16_t productId, PortPaths& paths);
// `length` bytes of `report` (at most 65, byte 0 the report id 0) sent as one
// 65-byte report. Input reports that arrived unasked are dropped first, so a
// late answer to an earlier request is never taken for this one's.
uint8_t HidWrite(const uint8_t* report, uint32_t length, uint32_t timeoutMs);
// 1 when an input report of at least `length` bytes arrived; its first
// `length` bytes then fill `buffer`. A shorter report is no report.
uint8_t HidRead(uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
// As HidRead, and tells a device that is gone (-1) from one that only did not
// answer in time (0), so a caller stops waiting for a programmer that left.
int HidReadReport(uint8_t* buffer, uint32_t length, uint32_t timeoutMs);

// How long the calls below wait for a reply: each request of a call waits up
// to its time-out; the calls that take none wait kReplyTimeoutMs, the erases
// kEraseTimeoutMs. A block call sends one request per kCallPieceSize bytes.
inline constexpr uint32_t kReplyTimeoutMs = 1000;
inline constexpr uint32_t kEraseTimeoutMs = 30000;
inline constexpr uint32_t kCallPieceSize = 48;
// The requests a block call of `length` bytes sends.
uint32_t CallRequests(uint32_t length);
// The longest a call of `length` block bytes, each request waiting up to
// `timeoutMs`, may wait for its replies.
std::chrono::milliseconds CallWaitBound(uint32_t length, uint32_t timeoutMs);

uint8_t ConfigureVdd(const uint8_t* supply);
uint8_t ConfigureAlgorithm(const uint8_t* algorithm, uint8_t* region);
uint8_t InitMCU();
uint8_t UnInitMCU();
uint8_t EraseMcu(const uint32_t* address, const uint8_t* mode);
uint8_t WriteCode(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
uint8_t WriteOption(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
uint8_t ReadCode(uint64_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
// Erases the programmer's project memory; the out-values are set from its answer.
uint8_t EraseFlash(uint32_t* value, uint8_t* status);
uint8_t WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
uint8_t ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
// `buffer` holds 65 bytes; bytes 1-48 travel with the command.
uint8_t OtherCmd(uint32_t code, const uint8_t* buffer);
uint8_t CheckVersion(uint32_t word);
uint8_t ReadOption(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

}  // namespace corvix

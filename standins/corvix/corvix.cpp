/*
 * Implements the library's calls over one process-wide Backend. The backend is made from
 * QUENLOR_SIMULATE on first use under a mutex and handed out as a shared_ptr, so replacing it
 * never destroys one a call still holds. The raw HID calls pass whole reports through the backend,
 * and HidWrite drains stale input before each write. Chip and memory calls go through exchange: it
 * builds a command inside an output report, sends it with HidWrite, reads one reply with
 * HidReadReport and checks it. Block calls repeat exchange per kPieceSize piece. Each failing
 * command stores its cause in a thread-local that LastCallFailure returns.
 */
#include "standins/corvix/corvix.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/simulation.h"
#include "protocol/corvix_protocol.h"

namespace corvix {

namespace proto = protocol;
using std::chrono::milliseconds;

namespace {

// mutex guards backend and changeCallback together, so a callback can never be attached to a
// backend that is being replaced.
struct State {
    std::mutex mutex;
    // Null until the first backend() or installBackend call, and again after a null backend is
    // installed.
    std::shared_ptr<Backend> backend;
    // Kept here so each backend installed later is handed the same single listener.
    std::function<void()> changeCallback;
    // Apart from the mutex: backend() makes its backend under that lock.
    std::atomic<BackendMaker> simulatedMaker{nullptr};
};

// Simulation chosen in a program that composed no simulator: a bus with no
// device on it, so the program says "no programmer" rather than reach for USB.
class NoSimulator final : public Backend {
public:
    // Reporting true makes isSimulated and backendDescription say simulation even though no device
    // answers.
    bool simulated() const override { return true; }
    std::vector<std::string> enumerate(uint16_t, uint16_t) override { return {}; }
    bool open(uint16_t, uint16_t, const std::string&) override { return false; }
    void close() override {}
    // A failed write makes exchange record NotSent.
    bool write(const uint8_t*, size_t, milliseconds) override { return false; }
    // Returning -1 makes HidReadReport return -1, which exchange records as Gone.
    int read(uint8_t*, size_t, milliseconds) override { return -1; }
};

// A function-local static, so it is built on first use, and that first construction is
// thread-safe.
State& state() {
    static State s;
    return s;
}

// Each thread sees only its own calls' causes; it starts as None.
thread_local CallFailure lastFailure = CallFailure::None;

// Records why a call fails; returns what the failing call returns.
uint8_t failed(CallFailure why) {
    // Returning 0 lets the uint8_t calls use return failed(...) directly, and in exchange that 0
    // converts to false.
    lastFailure = why;
    return 0;
}

// The call's result, its failure recorded as the programmer's refusal.
uint8_t answered(uint8_t result) {
    // The programmer's own result byte: zero is recorded as Refused, and nonzero clears the cause.
    lastFailure = result ? CallFailure::None : CallFailure::Refused;
    return result;
}

// At most this many stale reports are dropped before a request.
constexpr int kDrainLimit = 64;

// The parsed answer to one command. data always holds a full piece copied from the reply, but only
// its first count bytes are meaningful.
struct ServiceReply {
    uint8_t result = 0;
    uint32_t value = 0;
    size_t count = 0;
    std::array<uint8_t, proto::kPieceSize> data{};
};

// One library command: request and its answer. False when either failed or
// the answer is not this command's.
bool exchange(proto::Service service, uint64_t address, uint32_t argument, const uint8_t* data, size_t count,
              uint32_t timeoutMs, ServiceReply& reply) {
    // The report is zeroed, so unused bytes go out as 0. Its byte 0 stays 0 as the report id, and
    // m points past it, so every kReq offset is relative to the command rather than the report.
    std::array<uint8_t, proto::kOutputReportSize> report{};
    uint8_t* m = report.data() + 1;
    m[0] = proto::kServicePrefix;
    m[proto::kReqService] = static_cast<uint8_t>(service);
    // Only the low byte is kept; the callers pass at most kPieceSize.
    m[proto::kReqCount] = static_cast<uint8_t>(count);
    proto::putLe64(m + proto::kReqAddress, address);
    proto::putLe32(m + proto::kReqArgument, argument);
    // A read request sends a count with no data, which asks for that many bytes.
    if (data && count) std::memcpy(m + proto::kReqData, data, count);
    // HidWrite drops unread input reports first, so the reply read next belongs to this request.
    if (HidWrite(report.data(), static_cast<uint32_t>(report.size()), timeoutMs) != 1)
        return failed(CallFailure::NotSent);

    std::array<uint8_t, proto::kInputReportSize> r{};
    const int got = HidReadReport(r.data(), static_cast<uint32_t>(r.size()), timeoutMs);
    // -1 from the read means the device left (Gone), and 0 means nothing came in time (NoReply).
    if (got != 1) return failed(got < 0 ? CallFailure::Gone : CallFailure::NoReply);
    // Rejects a reply that is not acknowledged, names another service, or claims more bytes than a
    // piece holds.
    if (r[proto::kRepAck] != proto::kAck || r[proto::kRepService] != static_cast<uint8_t>(service) ||
        r[proto::kRepCount] > proto::kPieceSize)
        return failed(CallFailure::WrongReply);
    reply.result = r[proto::kRepResult];
    reply.value = proto::getLe32(&r[proto::kRepValue]);
    reply.count = r[proto::kRepCount];
    std::copy_n(r.begin() + proto::kRepData, proto::kPieceSize, reply.data.begin());
    return true;
}

// One command with the standard reply time-out. It returns 0 when the exchange fails, with that
// cause already recorded, or else the programmer's result as recorded by answered.
uint8_t simple(proto::Service service, uint64_t address = 0, uint32_t argument = 0, const uint8_t* data = nullptr,
               size_t count = 0) {
    ServiceReply reply;
    return exchange(service, address, argument, data, count, kReplyTimeoutMs, reply) ? answered(reply.result) : 0;
}

// The block's last byte stays within `limit`: it neither wraps nor is cut.
bool fits(uint64_t address, uint32_t length, uint64_t limit) {
    // The test is written as length - 1 <= limit - address, so address + length is never computed
    // and cannot wrap. For example, with limit UINT32_MAX and address 0xFFFFFFF0, 16 bytes fit and
    // 17 do not. A zero length fits whenever address <= limit.
    return address <= limit && (length == 0 || length - 1 <= limit - address);
}

// Writes in pieces; every piece must be confirmed with result 1.
uint8_t writePieces(proto::Service service, uint64_t address, uint64_t limit, const uint8_t* data, uint32_t length,
                    uint32_t timeoutMs) {
    // The range is checked before anything is sent; a null data pointer is allowed only for zero
    // bytes.
    if ((length && !data) || !fits(address, length, limit)) return failed(CallFailure::NotSent);
    // A zero length sends no request and succeeds.
    for (uint32_t done = 0; done < length;) {
        // For example, 100 bytes go out as pieces of 48, 48 and 4 at offsets 0, 48 and 96.
        const size_t n = std::min<size_t>(proto::kPieceSize, length - done);
        ServiceReply reply;
        // Each piece waits up to the caller's time-out. exchange has already recorded why it
        // failed.
        if (!exchange(service, address + done, 0, data + done, n, timeoutMs, reply)) return 0;
        // Any result other than 1 stops the write; pieces already confirmed are not undone.
        if (reply.result != 1) return failed(CallFailure::Refused);
        done += static_cast<uint32_t>(n);
    }
    return answered(1);
}

// Mirrors writePieces: each request carries an address and a count but no data, and the reply's
// bytes fill the buffer at the same offset.
uint8_t readPieces(proto::Service service, uint64_t address, uint64_t limit, uint8_t* buffer, uint32_t length,
                   uint32_t timeoutMs) {
    if ((length && !buffer) || !fits(address, length, limit)) return failed(CallFailure::NotSent);
    for (uint32_t done = 0; done < length;) {
        const size_t n = std::min<size_t>(proto::kPieceSize, length - done);
        ServiceReply reply;
        if (!exchange(service, address + done, 0, nullptr, n, timeoutMs, reply)) return 0;
        if (reply.result != 1) return failed(CallFailure::Refused);
        // A reply that returns fewer or more bytes than were asked for fails the whole read.
        if (reply.count != n) return failed(CallFailure::WrongReply);
        std::copy_n(reply.data.begin(), n, buffer + done);
        done += static_cast<uint32_t>(n);
    }
    return answered(1);
}

}  // namespace

// Keeps the piece size that callers see equal to the one the protocol uses.
static_assert(kCallPieceSize == proto::kPieceSize);

CallFailure LastCallFailure() { return lastFailure; }

// Ceiling division with a floor of one request: 100 bytes give 3, and 0 bytes give 1.
uint32_t CallRequests(uint32_t length) { return std::max<uint32_t>(1, (length + kCallPieceSize - 1) / kCallPieceSize); }

// The product is taken in 64 bits, so a large count times a long time-out cannot overflow 32 bits.
// For example, 100 bytes at 1000 ms give 3000 ms.
milliseconds CallWaitBound(uint32_t length, uint32_t timeoutMs) {
    return milliseconds(int64_t{CallRequests(length)} * timeoutMs);
}

// An atomic store with no lock, so a simulator can register its maker before or during any
// backend() call.
void setSimulatedBackendMaker(BackendMaker maker) { state().simulatedMaker = maker; }

// Without simulation the result is always USB. With simulation it is the registered maker's
// backend, or a NoSimulator with a message on stderr, and never USB.
std::unique_ptr<Backend> makeBackendFromEnvironment() {
    if (!simulationRequested()) return makeUsbBackend();
    if (const BackendMaker maker = state().simulatedMaker) return maker();
    std::fprintf(stderr, "simulation: this program was built without the simulated programmer\n");
    return std::make_unique<NoSimulator>();
}

// The backend is made at most once under the lock, and it gets any listener set earlier. The
// returned copy keeps it alive even if it is replaced while the caller uses it.
std::shared_ptr<Backend> backend() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.backend) {
        s.backend = makeBackendFromEnvironment();
        if (s.changeCallback) s.backend->setDeviceChangeCallback(s.changeCallback);
    }
    return s.backend;
}

bool isSimulated() { return backend()->simulated(); }

std::string backendDescription() {
    return isSimulated() ? "Simulated programmer (QUENLOR_SIMULATE=1): no hardware is used"
                         : "USB programmer";
}

// Closes the current backend and detaches its listener, so the old backend stops notifying. The
// listener is attached to next before the swap. Installing null makes the next backend() call
// build one from the environment again.
std::shared_ptr<Backend> installBackend(std::shared_ptr<Backend> next) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.backend) {
        s.backend->close();
        s.backend->setDeviceChangeCallback({});
    }
    if (next) next->setDeviceChangeCallback(s.changeCallback);
    std::swap(s.backend, next);
    return next;
}

// Keeps whatever was installed before, possibly null, and puts it back when destroyed.
ScopedBackend::ScopedBackend(std::unique_ptr<Backend> b) : previous_(installBackend(std::move(b))) {}

ScopedBackend::~ScopedBackend() { installBackend(std::move(previous_)); }

// Replaces the single listener and hands it to the current backend at once, if there is one.
void setDeviceChangeCallback(std::function<void()> callback) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.changeCallback = std::move(callback);
    if (s.backend) s.backend->setDeviceChangeCallback(s.changeCallback);
}

// The time-out is ignored, and the result records no call failure.
uint8_t Open(uint16_t vendorId, uint16_t productId, const std::string& path, uint32_t) {
    return backend()->open(vendorId, productId, path) ? 1 : 0;
}

uint8_t Close() {
    backend()->close();
    return 1;
}

// Always returns 1. Devices beyond the array's 20 entries are dropped, and the entries after the
// last device are cleared.
uint8_t GetPortInfo(uint16_t vendorId, uint16_t productId, PortPaths& paths) {
    const auto found = backend()->enumerate(vendorId, productId);
    for (size_t i = 0; i < paths.size(); ++i) paths[i] = i < found.size() ? found[i] : std::string();
    return 1;
}

// Rejects a null report, zero or too many bytes, and a report id other than 0. A shorter report is
// zero-padded to the full output size. It records no CallFailure; only the commands do.
uint8_t HidWrite(const uint8_t* report, uint32_t length, uint32_t timeoutMs) {
    if (!report || length == 0 || length > proto::kOutputReportSize || report[0] != 0) return 0;
    std::array<uint8_t, proto::kOutputReportSize> full{};
    std::copy_n(report, length, full.begin());
    const std::shared_ptr<Backend> b = backend();
    std::array<uint8_t, proto::kOutputReportSize> stale{};
    // Reads with zero time-out until nothing is waiting or an error occurs, and drops at most
    // kDrainLimit reports so a flood cannot stall the write.
    for (int i = 0; i < kDrainLimit && b->read(stale.data(), stale.size(), milliseconds(0)) > 0; ++i) {
    }
    return b->write(full.data(), full.size(), milliseconds(timeoutMs)) ? 1 : 0;
}

// Reads a full input report. A report shorter than length returns 0 and leaves buffer untouched,
// -1 from the backend is passed on, and only the first length bytes are copied.
int HidReadReport(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    if (!buffer || length == 0 || length > proto::kInputReportSize) return 0;
    std::array<uint8_t, proto::kInputReportSize> report{};
    const int n = backend()->read(report.data(), report.size(), milliseconds(timeoutMs));
    if (n < 0) return -1;
    if (n < static_cast<int>(length)) return 0;
    std::copy_n(report.begin(), length, buffer);
    return 1;
}

uint8_t HidRead(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return HidReadReport(buffer, length, timeoutMs) == 1 ? 1 : 0;
}

uint8_t ConfigureVdd(const uint8_t* supply) {
    return supply ? simple(proto::Service::ConfigureVdd, 0, *supply) : failed(CallFailure::NotSent);
}

uint8_t ConfigureAlgorithm(const uint8_t* algorithm, uint8_t* region) {
    if (!algorithm) return failed(CallFailure::NotSent);
    ServiceReply reply;
    // The algorithm goes in the low byte and the region, when given, in the next byte: algorithm 5
    // with region 2 gives 0x0205.
    const uint32_t argument = *algorithm | (region ? uint32_t{*region} << 8 : 0);
    if (!exchange(proto::Service::ConfigureAlgorithm, 0, argument, nullptr, 0, kReplyTimeoutMs, reply)) return 0;
    // The region is overwritten from the reply even when the programmer refused.
    if (region) *region = static_cast<uint8_t>(reply.value);
    return answered(reply.result);
}

uint8_t InitMCU() { return simple(proto::Service::InitMcu); }

uint8_t UnInitMCU() { return simple(proto::Service::UnInitMcu); }

uint8_t EraseMcu(const uint32_t* address, const uint8_t* mode) {
    if (!address || !mode) return failed(CallFailure::NotSent);
    ServiceReply reply;
    // Erasing a whole area can take long on a real chip.
    if (!exchange(proto::Service::EraseMcu, *address, *mode, nullptr, 0, kEraseTimeoutMs, reply)) return 0;
    return answered(reply.result);
}

uint8_t WriteCode(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    // Code and option writes allow any 32-bit range; ReadCode below allows 64-bit addresses.
    return writePieces(proto::Service::WriteCode, address, UINT32_MAX, data, length, timeoutMs);
}

uint8_t WriteOption(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return writePieces(proto::Service::WriteOption, address, UINT32_MAX, data, length, timeoutMs);
}

uint8_t ReadCode(uint64_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return readPieces(proto::Service::ReadCode, address, UINT64_MAX, buffer, length, timeoutMs);
}

uint8_t EraseFlash(uint32_t* value, uint8_t* status) {
    ServiceReply reply;
    if (!exchange(proto::Service::EraseFlash, 0, 0, nullptr, 0, kEraseTimeoutMs, reply)) return 0;
    // The out-values are set from any well-formed reply, including a refusal.
    if (value) *value = reply.value;
    if (status) *status = reply.result;
    return answered(reply.result);
}

uint8_t WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return writePieces(proto::Service::WriteFlash, address, UINT32_MAX, data, length, timeoutMs);
}

uint8_t ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return readPieces(proto::Service::ReadFlash, address, UINT32_MAX, buffer, length, timeoutMs);
}

uint8_t OtherCmd(uint32_t code, const uint8_t* buffer) {
    // Skips buffer byte 0, the report id position, and sends the next kPieceSize bytes; a null
    // buffer sends the code alone.
    return simple(proto::Service::OtherCmd, 0, code, buffer ? buffer + 1 : nullptr, buffer ? proto::kPieceSize : 0);
}

uint8_t CheckVersion(uint32_t word) { return simple(proto::Service::CheckVersion, 0, word); }

// a travels as the address and b as the argument, while c and d are packed little-endian into 8
// data bytes.
uint8_t ReadOption(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint8_t words[8];
    proto::putLe32(words, c);
    proto::putLe32(words + 4, d);
    return simple(proto::Service::ReadOption, a, b, words, sizeof words);
}

}  // namespace corvix

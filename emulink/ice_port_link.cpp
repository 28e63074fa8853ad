/*
 * Talks to the emulator over a COM port or a driver device through PortChannel, and keeps one
 * channel per handle in channels_. Each command takes a ChannelLease, which uses the caller's
 * handle or, for handle 0, opens a temporary channel and closes it when the command ends. request
 * sends a frame and reads a fixed-size status reply. On the driver device, pollIdle then repeats
 * status requests until the emulator reports idle. SetPort should come first, because port_ picks
 * the driver device (0) or a COM port. The file also loads firmware through SendOp and parses
 * Intel HEX into a segment table.
 */
#include "ice_port_link.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "emulink/driver_device.h"
#include "platform/clock.h"
#include "platform/intel_hex.h"
#include "platform/serial_port.h"

namespace quenlor::emulink {

using namespace std::chrono_literals;

// One open port: a COM port or the driver device.
class PortChannel {
public:
    virtual ~PortChannel() = default;
    virtual bool isDriver() const = 0;
    virtual bool send(const std::vector<uint8_t>& frame) = 0;
    // Exactly `size` bytes, from the status pipe (1) or the data pipe (3) of
    // the driver device; a COM port has one stream.
    virtual bool receive(uint32_t pipe, uint8_t* data, size_t size) = 0;
};

namespace {

constexpr uint32_t kStatusPipe = 1;
constexpr uint32_t kDataPipe = 3;
constexpr const char* kDriverDeviceName = "vxusb-0";
// OpenPort tries this many times, with 100 ms between tries.
constexpr int kOpenAttempts = 5;
// SetBreakpoint and ClearBreakpoint poll at most this many times and take running out of polls as
// success.
constexpr int kBreakpointPolls = 100;
// Every other wait stops after 5000 polls or 5 s, whichever comes first.
constexpr int kPollLimit = 5000;
constexpr auto kPollDeadline = 5000ms;
// Upper bound on the bytes read for a COM set-version reply.
constexpr int kVersionReads = 199;
constexpr int kBlockSize = 32;
// ReadIntelHex merges adjacent records into one segment of up to this many bytes.
constexpr int kMergeLimit = 4096;

uint8_t lo(int v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t hi(int v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

class ComChannel final : public PortChannel {
public:
    explicit ComChannel(const PortTimings& timings) : timings_(timings) {}
    bool open(const std::string& path) { return port_.open(path, 115200); }
    bool isDriver() const override { return false; }
    bool send(const std::vector<uint8_t>& frame) override {
        // Unread input is discarded before each request, so a late reply to an earlier command is
        // not taken for this one's.
        port_.flushInput();
        port_.flushOutput();
        return port_.write(frame.data(), frame.size(), timings_.write);
    }
    // A read that times out short is a failure: a partial reply is no reply.
    bool receive(uint32_t, uint8_t* data, size_t size) override {
        if (size == 0) return true;
        // With the default timings, a 16-byte reply may take 16 × 1000 + 2000 = 18000 ms.
        const auto timeout = timings_.readPerByte * static_cast<long>(size) + timings_.readConstant;
        return port_.read(data, size, timeout) == size;
    }

private:
    PortTimings timings_;
    SerialPort port_;
};

class DriverChannel final : public PortChannel {
public:
    explicit DriverChannel(std::unique_ptr<DriverDevice> device) : device_(std::move(device)) {}
    bool isDriver() const override { return true; }
    // Every request goes out on bulk pipe 0; replies come back on the pipe the caller names.
    bool send(const std::vector<uint8_t>& frame) override { return device_->bulkWrite(0, frame.data(), frame.size()); }
    bool receive(uint32_t pipe, uint8_t* data, size_t size) override {
        if (size == 0) return true;
        size_t got = 0;
        return device_->bulkRead(pipe, data, size, &got) && got == size;
    }

private:
    std::unique_ptr<DriverDevice> device_;
};

// Same rule as the HID link: count fits the one-byte length field, and a null buffer is allowed
// only with count 0.
bool validCount(const void* buffer, int count) { return count >= 0 && count <= 0xFF && (count == 0 || buffer); }

}  // namespace

// The channel a command runs on: the caller's handle, or one of its own
// (handle 0) that it closes when it ends.
class ChannelLease {
public:
    ChannelLease(IcePortLink& link, IceHandle given) : link_(link) {
        // Handle 0 opens a fresh port that the lease owns. ICE_INVALID_HANDLE or an unknown handle
        // leaves channel_ null, which callers report as ICE_PORT_NOT_OPENED.
        if (given == 0) {
            const IceHandle h = link.OpenPort();
            if (h != ICE_INVALID_HANDLE) {
                own_ = h;
                channel_ = link.channel(h);
            }
        } else if (given != ICE_INVALID_HANDLE) {
            channel_ = link.channel(given);
        }
    }
    ~ChannelLease() {
        // Only a channel this lease opened is closed; a caller's handle stays open.
        if (own_) link_.ClosePort(own_);
    }
    ChannelLease(const ChannelLease&) = delete;
    ChannelLease& operator=(const ChannelLease&) = delete;
    PortChannel* get() const { return channel_; }
    IceHandle own() const { return own_; }

private:
    IcePortLink& link_;
    IceHandle own_ = 0;
    PortChannel* channel_ = nullptr;
};

IcePortLink::IcePortLink(LinkEnvironment environment) : IceLink(std::move(environment)) {}

IcePortLink::~IcePortLink() { channels_.clear(); }

PortChannel* IcePortLink::channel(IceHandle handle) const {
    const auto it = channels_.find(handle);
    return it == channels_.end() ? nullptr : it->second.get();
}

IceHandle IcePortLink::adopt(std::unique_ptr<PortChannel> channel) {
    // Each adopted channel gets the next value of nextHandle_, and the map owns the channel until
    // ClosePort erases it.
    const IceHandle h = nextHandle_++;
    channels_.emplace(h, std::move(channel));
    return h;
}

std::string IcePortLink::devicePath() const {
    // Port 0 names the driver device. Other ports ask the environment for the path of COM n, and
    // the result is empty when no comPath is set.
    if (port_ == 0) return kDriverDeviceName;
    return env_.comPath ? env_.comPath(port_) : std::string();
}

std::unique_ptr<PortChannel> IcePortLink::openDevice() const {
    // Makes one attempt; OpenPort does the retrying. An empty COM path or a failed open yields
    // null.
    if (port_ == 0) {
        if (!env_.driver) return nullptr;
        std::unique_ptr<DriverDevice> device = env_.driver->open(kDriverDeviceName);
        if (!device) return nullptr;
        return std::make_unique<DriverChannel>(std::move(device));
    }
    const std::string path = devicePath();
    if (path.empty()) return nullptr;
    auto com = std::make_unique<ComChannel>(env_.portTimings);
    if (!com->open(path)) return nullptr;
    return com;
}

IceHandle IcePortLink::OpenPort() {
    // Without a host there is no driver device to wait for: say why at once.
    if (port_ == 0 && !env_.driver) {
        if (usable_) MessageBox("仿真器(" + devicePath() + ")连接失败!\n" + kNoDriverHostReason, kMbIconError);
        usable_ = 0;
        return ICE_INVALID_HANDLE;
    }
    // Up to five tries with 100 ms between them and none after the last, so a failing open waits
    // about 400 ms in all.
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        if (std::unique_ptr<PortChannel> ch = openDevice()) {
            usable_ = 1;
            return adopt(std::move(ch));
        }
        if (attempt < kOpenAttempts) processClock().sleepFor(100ms);
    }
    if (usable_) MessageBox("仿真器(" + devicePath() + ")连接失败!", kMbIconError);
    usable_ = 0;
    return ICE_INVALID_HANDLE;
}

// Erasing destroys the channel the map owns; an unknown handle is ignored.
void IcePortLink::ClosePort(IceHandle handle) { channels_.erase(handle); }

void IcePortLink::SetPort(int port) {
    // Marks the link usable again, so the next open failure is reported.
    usable_ = 1;
    port_ = port;
}

// A null status discards the reply. replyBytes is 1 for most commands, 2 for status requests and
// 16 for the version.
int IcePortLink::request(PortChannel& ch, const std::vector<uint8_t>& frame, size_t replyBytes,
                         std::vector<uint8_t>* status) {
    if (!ch.send(frame)) return ICE_NOT_SENT;
    std::vector<uint8_t> reply(replyBytes);
    if (!ch.receive(kStatusPipe, reply.data(), reply.size())) return ICE_NO_REPLY;
    if (status) *status = std::move(reply);
    return ICE_OK;
}

// The wait is bounded by count and by time: an emulator that stays busy or
// stops answering ends it with a failure.
int IcePortLink::pollIdle(PortChannel& ch, int maxPolls) {
    // A COM port is never polled and counts as idle at once.
    if (!ch.isDriver()) return ICE_OK;
    const auto deadline = processClock().monotonic() + kPollDeadline;
    for (int i = 0; i < maxPolls; ++i) {
        std::vector<uint8_t> st;
        // Each poll is opcode 4 with a two-byte reply, and a first byte of 0 means idle.
        if (request(ch, {4}, 2, &st) != ICE_OK) return ICE_NO_REPLY;
        if (st[0] == 0) return ICE_OK;
        if (processClock().monotonic() >= deadline) return ICE_NO_REPLY;
        processClock().sleepFor(1ms);
    }
    // Running out of polls is success only at the breakpoint limit: 100 busy polls after
    // SetBreakpoint return ICE_OK, while 5000 after StepInto return ICE_NO_REPLY.
    return maxPolls == kBreakpointPolls ? ICE_OK : ICE_NO_REPLY;
}

// Runs a one-frame command on a temporary channel and checks only that a one-byte reply came back.
// polls adds the idle wait; of the commands here, only StepInto asks for it.
int IcePortLink::ownCommand(const std::vector<uint8_t>& frame, bool polls) {
    ChannelLease lease(*this, 0);
    if (!lease.get()) return ICE_PORT_NOT_OPENED;
    if (const int rc = request(*lease.get(), frame, 1, nullptr)) return rc;
    return polls ? pollIdle(*lease.get(), kPollLimit) : ICE_OK;
}

bool IcePortLink::GetIceStatus(uint8_t* status) {
    ChannelLease lease(*this, 0);
    std::vector<uint8_t> st;
    if (!lease.get() || request(*lease.get(), {4}, 2, &st) != ICE_OK) return false;
    // st[1] exists because request read exactly two bytes.
    if (status) *status = st[1];
    return true;
}

int IcePortLink::GetStatus(IceHandle handle) {
    if (handle == ICE_INVALID_HANDLE) return ICE_PORT_NOT_OPENED;
    ChannelLease lease(*this, handle);
    if (!lease.get()) return ICE_PORT_NOT_OPENED;
    std::vector<uint8_t> st;
    const int rc = request(*lease.get(), {4}, 2, &st);
    if (rc == ICE_OK) return st[0];
    // A failed status request gives up the caller's handle too.
    if (handle != 0) ClosePort(handle);
    // A temporary channel opened for handle 0 is closed by the lease instead.
    return rc == ICE_NOT_SENT ? ICE_STATUS_NOT_SENT : ICE_STATUS_NO_REPLY;
}

// Returns 0 once sixteen reply bytes have been copied into out's four words, in the order the
// device sent them, and 1 on any failure.
int IcePortLink::GetVersion(uint32_t out[4]) {
    if (!out) return 1;
    ChannelLease lease(*this, 0);
    std::vector<uint8_t> bytes;
    if (!lease.get() || request(*lease.get(), {0x17}, 16, &bytes) != ICE_OK) return 1;
    std::memcpy(out, bytes.data(), 16);
    return 0;
}

// Sends the 4-byte header and all count data bytes as one frame, rather than splitting them as the
// HID link does.
int IcePortLink::writeCommand(uint8_t opcode, const uint8_t* src, int address, int count, IceHandle handle,
                              bool mtpJudged) {
    if (!validCount(src, count)) return ICE_NOT_SENT;
    if (handle == ICE_INVALID_HANDLE) return ICE_PORT_NOT_OPENED;
    ChannelLease lease(*this, handle);
    PortChannel* ch = lease.get();
    if (!ch) return ICE_PORT_NOT_OPENED;
    // Every opcode except 12 (OTP write) sends address - 1: a MemoryWrite to 0x200 sends 0x1FF, as
    // bytes 0xFF and 0x01.
    const int at = opcode == 12 ? address : address - 1;
    std::vector<uint8_t> frame(4 + static_cast<size_t>(count));
    frame[0] = opcode;
    frame[1] = lo(at);
    frame[2] = hi(at);
    frame[3] = static_cast<uint8_t>(count);
    if (count > 0) std::memcpy(frame.data() + 4, src, static_cast<size_t>(count));
    std::vector<uint8_t> st;
    if (const int rc = request(*ch, frame, 1, &st)) return rc;
    // On an MTP link, a memory write is accepted only with status 0 or 16. EEPROM and OTP writes
    // pass mtpJudged false and ignore the status.
    if (mtpJudged && mtp_ && st[0] != 0 && st[0] != 16) return ICE_WRITE_REFUSED;
    // A COM port returns at once here; the driver device waits for idle.
    return pollIdle(*ch, kPollLimit);
}

int IcePortLink::readCommand(uint8_t opcode, uint8_t* dst, int address, int count, IceHandle handle) {
    if (!validCount(dst, count)) return ICE_NOT_SENT;
    if (handle == ICE_INVALID_HANDLE) return ICE_PORT_NOT_OPENED;
    ChannelLease lease(*this, handle);
    PortChannel* ch = lease.get();
    if (!ch) return ICE_PORT_NOT_OPENED;
    const std::vector<uint8_t> frame{opcode, lo(address), hi(address), static_cast<uint8_t>(count)};
    if (!ch->send(frame)) return ICE_NOT_SENT;
    // The driver device, and OTP reads on any channel, send a status byte before the data, and an
    // idle wait follows it.
    const bool statusFirst = ch->isDriver() || opcode == 13;
    if (statusFirst) {
        uint8_t status = 0;
        if (!ch->receive(kStatusPipe, &status, 1)) return ICE_NO_REPLY;
        if (const int rc = pollIdle(*ch, kPollLimit)) return rc;
    } else if (count > 5) {
        processClock().sleepFor(10ms);
    }
    std::vector<uint8_t> data(static_cast<size_t>(count));
    if (!ch->receive(kDataPipe, data.data(), data.size())) return ICE_NO_REPLY;
    // After a read other than OTP, the driver device is polled again; an OTP read skips this
    // second wait.
    if (ch->isDriver() && opcode != 13) {
        if (const int rc = pollIdle(*ch, kPollLimit)) return rc;
    }
    // dst is written only after the whole read has succeeded, so a failure leaves it unchanged.
    if (count > 0) std::memcpy(dst, data.data(), data.size());
    return ICE_OK;
}

int IcePortLink::WriteRam(const uint8_t* src, int address, int count, IceHandle handle) {
    return MemoryWrite(src, address, count, handle);
}

int IcePortLink::MemoryWrite(const uint8_t* src, int address, int count, IceHandle handle) {
    return writeCommand(2, src, address, count, handle, true);
}

int IcePortLink::MemoryRead(uint8_t* dst, int address, int count, IceHandle handle) {
    return readCommand(3, dst, address, count, handle);
}

int IcePortLink::EepromWrite(const uint8_t* src, int address, int count, IceHandle handle) {
    return writeCommand(0x27, src, address, count, handle, false);
}

int IcePortLink::EepromRead(uint8_t* dst, int address, int count, IceHandle handle) {
    return readCommand(0x26, dst, address, count, handle);
}

// OTP commands always run on a temporary channel (handle 0).
int IcePortLink::OtpWrite(const uint8_t* src, int address, int count) {
    return writeCommand(12, src, address, count, 0, false);
}

int IcePortLink::OtpRead(uint8_t* dst, int address, int count) { return readCommand(13, dst, address, count, 0); }

// Over COM the emulator answers a set-version request with bytes up to a zero
// byte; every read has its time-out, so a silent emulator ends the wait at
// once. The driver device answers it as any other command, with a status byte
// and busy polls: every download starts with this request, so a driver device
// that refused it could never take a program.
int IcePortLink::setVersion(const std::vector<uint8_t>& frame) {
    ChannelLease lease(*this, 0);
    PortChannel* ch = lease.get();
    if (!ch) return ICE_PORT_NOT_OPENED;
    if (ch->isDriver()) {
        if (const int rc = request(*ch, frame, 1, nullptr)) return rc;
        return pollIdle(*ch, kPollLimit);
    }
    if (!ch->send(frame)) return ICE_NOT_SENT;
    // Reads one byte at a time with 10 ms between reads. It stops at a zero byte or after
    // kVersionReads bytes, and returns ICE_NO_REPLY if a single read times out; a reply with no
    // zero byte still ends as ICE_OK.
    for (int i = 0; i < kVersionReads; ++i) {
        uint8_t b = 0;
        if (!ch->receive(kStatusPipe, &b, 1)) return ICE_NO_REPLY;
        if (b == 0) break;
        processClock().sleepFor(10ms);
    }
    return ICE_OK;
}

int IcePortLink::SetVer(int x) {
    // Builds an 8-byte frame: opcode, x, the password bytes only if SetPassword has run (zeros
    // otherwise), and four zero bytes.
    const bool withPassword = passwordSet_ != 0;
    return setVersion({0x18, static_cast<uint8_t>(x), withPassword ? passwordLow_ : uint8_t{0},
                       withPassword ? passwordHigh_ : uint8_t{0}, 0, 0, 0, 0});
}

int IcePortLink::SetVerMtp(int a, int b, int c, int /*d*/) {
    // Same layout with the MTP fields: the stored password bytes, the set-ice-version flag as 0 or
    // 1, a zero, then b and c. d is not sent.
    return setVersion({0x18, static_cast<uint8_t>(a), passwordLow_, passwordHigh_, uint8_t(setIceVer_ ? 1 : 0), 0,
                       static_cast<uint8_t>(b), static_cast<uint8_t>(c)});
}

// On the driver device (port 0), this command and SetMcuPower are not sent and report success.
int IcePortLink::VppOff(int x) { return port_ == 0 ? ICE_OK : ownCommand({0xEF, static_cast<uint8_t>(x)}, false); }

int IcePortLink::SetMcuPower(int x) {
    return port_ == 0 ? ICE_OK : ownCommand({0x70, static_cast<uint8_t>(x)}, false);
}

int IcePortLink::SetBreakpoint(int address, int kind) {
    ChannelLease lease(*this, 0);
    if (!lease.get()) return ICE_PORT_NOT_OPENED;
    std::vector<uint8_t> st;
    if (const int rc = request(*lease.get(), {5, lo(address), hi(address), static_cast<uint8_t>(kind)}, 1, &st))
        return rc;
    // On an MTP link, status 3 is a refusal and skips the idle wait.
    if (mtp_ && st[0] == 3) return ICE_BREAKPOINT_REFUSED;
    return pollIdle(*lease.get(), kBreakpointPolls);
}

int IcePortLink::ClearBreakpoint(int address, int kind) {
    ChannelLease lease(*this, 0);
    if (!lease.get()) return ICE_PORT_NOT_OPENED;
    if (const int rc = request(*lease.get(), {6, lo(address), hi(address), static_cast<uint8_t>(kind)}, 1, nullptr))
        return rc;
    return pollIdle(*lease.get(), kBreakpointPolls);
}

int IcePortLink::Run() { return ownCommand({7}, false); }
int IcePortLink::Halt() { return ownCommand({8}, false); }
int IcePortLink::Reset() { return ownCommand({10}, false); }
int IcePortLink::StepInto() { return ownCommand({9}, true); }

int IcePortLink::OtpPowerOnC65V() { return ownCommand({14}, false); }
int IcePortLink::OtpPowerOnC125V() { return ownCommand({16}, false); }
int IcePortLink::OtpPowerOffC65V() { return ownCommand({15}, false); }
int IcePortLink::OtpPowerOffC125V() { return ownCommand({17}, false); }

// A failed step is reported rather than taken for a powered chip.
int IcePortLink::powerSequence(int (IcePortLink::*first)(), int (IcePortLink::*second)()) {
    // Each step is followed by 100 ms. The second step runs only when the first returned ICE_OK,
    // so a failed first step returns its own code without running the second.
    int rc = (this->*first)();
    processClock().sleepFor(100ms);
    if (rc == ICE_OK) rc = (this->*second)();
    processClock().sleepFor(100ms);
    return rc;
}

int IcePortLink::OtpPowerOn() { return powerSequence(&IcePortLink::OtpPowerOnC65V, &IcePortLink::OtpPowerOnC125V); }

int IcePortLink::OtpPowerOff() {
    return powerSequence(&IcePortLink::OtpPowerOffC65V, &IcePortLink::OtpPowerOffC125V);
}

// On the driver device, PowerDown reports ICE_NOT_SENT rather than the success that VppOff and
// SetMcuPower report.
int IcePortLink::PowerDown() { return port_ == 0 ? ICE_NOT_SENT : ownCommand({0x21}, false); }

int IcePortLink::WriteBlocks(const uint8_t* src, int length, int width) {
    // Returns 0 or 1, not ICE codes. It writes 32-byte chunks through one handle, 5 ms apart, at
    // address offset/width; with width 2, the chunk at byte 64 goes to address 32, which
    // MemoryWrite sends as 31.
    if (length < 0 || (length > 0 && !src) || width <= 0) return 1;
    const IceHandle h = OpenPort();
    if (h == ICE_INVALID_HANDLE) return 1;
    for (int offset = 0; offset < length; offset += kBlockSize) {
        const int n = std::min(kBlockSize, length - offset);
        if (MemoryWrite(src + offset, offset / width, n, h) != ICE_OK) {
            ClosePort(h);
            return 1;
        }
        processClock().sleepFor(5ms);
    }
    ClosePort(h);
    return 0;
}

bool IcePortLink::OpenDriver(IceHandle* handle, const char* name) {
    // Adopts a channel for any named device. The handle is stored only when handle is non-null,
    // but the channel stays in channels_ either way.
    if (!name || !env_.driver) return false;
    std::unique_ptr<DriverDevice> device = env_.driver->open(name);
    if (!device) return false;
    const IceHandle h = adopt(std::make_unique<DriverChannel>(std::move(device)));
    if (handle) *handle = h;
    return true;
}

bool IcePortLink::SendOp(int operation, const uint8_t* buffer, int offset, int length) {
    // Only operations 5, 10 and 11 are handled; any other shows a message and still returns true.
    if (operation != 5 && operation != 10 && operation != 11) {
        MessageBox("Error OpNum!", 0);
        return true;
    }
    // The firmware functions need the raw device, not a command channel.
    std::unique_ptr<DriverDevice> device = env_.driver ? env_.driver->open(kDriverDeviceName) : nullptr;
    if (!device) {
        MessageBox("Error Open USB device!", 0);
        return false;
    }
    if (operation == 5) {
        // Operation 5 loads firmware at offset; offsets of 0x2000 and above are skipped and count
        // as success.
        if (offset >= 0x2000) return true;
        if (offset < 0 || length < 0 || (length > 0 && !buffer) ||
            !device->firmwareLoad(static_cast<uint16_t>(offset), buffer, static_cast<size_t>(length))) {
            MessageBox("DeviceIOControl Error!", kMbIconError);
            return false;
        }
        return true;
    }
    VendorRequest r;
    r.request = 0xA0;
    r.value = 0xE600;  // CPUCS of the controller
    r.length = 1;
    // Operation 10 writes 1 and operation 11 writes 0 into that register.
    r.data = operation == 10 ? 1 : 0;
    if (!device->vendorRequest(r)) {
        MessageBox("Error SendOp Command", 0);
        return false;
    }
    return true;
}

// Loads an Intel HEX file into the caller's 64 KB image and lists the filled
// ranges as segments. Every record is checked; data outside the image or
// beyond the segment table is refused.
int IcePortLink::ReadIntelHex(FILE* file, IceSegmentTable* table, bool spaced) {
    // Returns 0 for a missing file or table, -1 for a missing image or a read error, and otherwise
    // the number of data bytes loaded. The segment count is reset before the image check.
    if (!file || !table) return 0;
    table->count = 0;
    if (!table->image) return -1;
    std::string text;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    if (std::ferror(file)) return -1;

    int total = 0;
    bool outOfRange = false;
    intel_hex::ReaderOptions options;
    options.layout = spaced ? intel_hex::Layout::Spaced : intel_hex::Layout::Compact;
    options.detectSpacedLayout = true;
    const intel_hex::ReadResult r = intel_hex::read(
        text,
        [&](uint32_t address, const intel_hex::Record& rec, size_t) {
            const size_t size = rec.data.size();
            // A record must end within the image. Failing this sets outOfRange and stops the load,
            // but the byte total so far is still returned.
            if (address + size > ICE_IMAGE_SIZE) {
                MessageBox("Error loading file: address out of range", 0);
                outOfRange = true;
                return false;
            }
            if (size == 0) return true;
            IceSegment* last = table->count ? &table->segments[table->count - 1] : nullptr;
            // A record that starts where the last segment ends extends that segment while it stays
            // within kMergeLimit. For example, 16-byte records from 0x0000 to 0x0FF0 make one
            // 4096-byte segment, and the next record starts a new one.
            if (last && last->start + last->length == address && last->length + size <= kMergeLimit) {
                last->length += static_cast<uint32_t>(size);
            } else {
                // A full table stops accepting records. Unlike the out-of-range case, it sets no
                // flag, so the total is returned only if the reader still reports an end record.
                if (table->count >= ICE_MAX_SEGMENTS) return false;
                IceSegment& s = table->segments[table->count++];
                s.start = address;
                s.length = static_cast<uint32_t>(size);
                // Segment data points into the caller's image, so the table stays valid only while
                // that image does.
                s.data = table->image + address;
            }
            std::memcpy(table->image + address, rec.data.data(), size);
            total += static_cast<int>(size);
            return true;
        },
        options);
    // An end record or an out-of-range stop returns the total; any other ending returns -1.
    if (r.end == intel_hex::ReadEnd::EndRecord || outOfRange) return total;
    return -1;
}

}  // namespace quenlor::emulink

#include "emulator_sim.h"

#include <algorithm>
#include <cstring>

#include "isa/opcode_table.h"
#include "platform/clock.h"
#include "platform/device_watcher.h"

namespace quenlor::sim {
namespace {

constexpr size_t kSpace = 0x10000;
constexpr size_t kReport = 64;
constexpr size_t kStackLevels = 8;

}  // namespace

EmulatorSim::EmulatorSim() : memory_(kSpace), eeprom_(kSpace), otp_(kSpace) {
    for (size_t i = 0; i < kSpace; ++i) otp_[i] = 0xFF;
}

void EmulatorSim::setLocationWidth(int width) {
    std::lock_guard lock(mutex_);
    width_ = width == 2 ? 2 : 1;
    memory_.assign(kSpace * width_, 0);
}

int EmulatorSim::locationWidth() const {
    std::lock_guard lock(mutex_);
    return width_;
}

void EmulatorSim::storeBytes(std::vector<uint8_t>& space, uint16_t address, const uint8_t* data, size_t size) {
    const size_t w = &space == &memory_ ? static_cast<size_t>(width_) : 1;
    for (size_t i = 0; i < size; ++i) {
        const size_t location = (address + i / w) & 0xFFFF;
        space[location * w + i % w] = data[i];
    }
}

std::vector<uint8_t> EmulatorSim::loadBytes(const std::vector<uint8_t>& space, uint16_t address, size_t size) const {
    const size_t w = &space == &memory_ ? static_cast<size_t>(width_) : 1;
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) {
        const size_t location = (address + i / w) & 0xFFFF;
        out[i] = space[location * w + i % w];
    }
    return out;
}

void EmulatorSim::publishPc() {
    const uint8_t bytes[2] = {static_cast<uint8_t>(pc_), static_cast<uint8_t>(pc_ >> 8)};
    storeBytes(memory_, pcRegister_, bytes, 2);
}

std::vector<uint8_t> EmulatorSim::memory(uint16_t address, size_t bytes) const {
    std::lock_guard lock(mutex_);
    return loadBytes(memory_, address, bytes);
}

void EmulatorSim::poke(uint16_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    storeBytes(memory_, address, bytes.data(), bytes.size());
}

std::vector<uint8_t> EmulatorSim::eeprom(uint16_t address, size_t bytes) const {
    std::lock_guard lock(mutex_);
    return loadBytes(eeprom_, address, bytes);
}

std::vector<uint8_t> EmulatorSim::otp(uint16_t address, size_t bytes) const {
    std::lock_guard lock(mutex_);
    return loadBytes(otp_, address, bytes);
}

void EmulatorSim::setPcRegisterAddress(uint16_t address) {
    std::lock_guard lock(mutex_);
    pcRegister_ = address;
    publishPc();
}

uint16_t EmulatorSim::pc() const {
    std::lock_guard lock(mutex_);
    return pc_;
}

void EmulatorSim::setPc(uint16_t pc) {
    std::lock_guard lock(mutex_);
    pc_ = pc;
    publishPc();
}

bool EmulatorSim::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void EmulatorSim::setStepsPerPoll(int steps) {
    std::lock_guard lock(mutex_);
    stepsPerPoll_ = std::max(1, steps);
}

void EmulatorSim::setCpuBits(unsigned bits) {
    std::lock_guard lock(mutex_);
    cpuBits_ = bits == 16 ? 16 : 14;
}

void EmulatorSim::setDataBase(uint16_t base) {
    std::lock_guard lock(mutex_);
    dataBase_ = base;
}

void EmulatorSim::setStackAddress(uint16_t address) {
    std::lock_guard lock(mutex_);
    stackAddress_ = address;
    publishStack();
}

std::vector<uint16_t> EmulatorSim::returnStack() const {
    std::lock_guard lock(mutex_);
    return stack_;
}

void EmulatorSim::setBreakpointCapacity(size_t count) {
    std::lock_guard lock(mutex_);
    breakpointCapacity_ = count;
}

void EmulatorSim::clearBreakpoints() {
    std::lock_guard lock(mutex_);
    breakpoints_.clear();
    stack_.clear();
}

int EmulatorSim::overlappingExchanges() const {
    std::lock_guard lock(mutex_);
    return overlaps_;
}

std::set<uint16_t> EmulatorSim::breakpoints() const {
    std::lock_guard lock(mutex_);
    return breakpoints_;
}

uint8_t EmulatorSim::handshakeMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

std::optional<uint8_t> EmulatorSim::mcuPower() const {
    std::lock_guard lock(mutex_);
    return power_;
}

std::vector<uint8_t> EmulatorSim::mcuPowerHistory() const {
    std::lock_guard lock(mutex_);
    return powerHistory_;
}

std::vector<uint8_t> EmulatorSim::chipInformation() const {
    std::lock_guard lock(mutex_);
    return cif_;
}

std::vector<uint8_t> EmulatorSim::lastSetVersion() const {
    std::lock_guard lock(mutex_);
    return setVersion_;
}

std::vector<uint8_t> EmulatorSim::version() const {
    static const char kText[17] = "TZ-ICE SIM 1.00 ";
    return std::vector<uint8_t>(kText, kText + 16);
}

void EmulatorSim::addFault(const FaultSpec& fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void EmulatorSim::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<JournalEntry> EmulatorSim::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

void EmulatorSim::clearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
}

std::optional<FaultSpec> EmulatorSim::takeFault(EmuFault kind, uint8_t opcode) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind != kind || (it->opcode >= 0 && it->opcode != opcode)) continue;
        FaultSpec taken = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

uint8_t EmulatorSim::fileRegister(uint8_t file) const {
    return memory_[((dataBase_ + file) & 0xFFFF) * static_cast<size_t>(width_)];
}

void EmulatorSim::setFileRegister(uint8_t file, uint8_t value) {
    memory_[((dataBase_ + file) & 0xFFFF) * static_cast<size_t>(width_)] = value;
}

void EmulatorSim::publishStack() {
    std::vector<uint8_t> bytes;
    for (uint16_t level : stack_) {
        bytes.push_back(static_cast<uint8_t>(level));
        bytes.push_back(static_cast<uint8_t>(level >> 8));
    }
    bytes.resize(kStackLevels * 2, 0);
    storeBytes(memory_, stackAddress_, bytes.data(), bytes.size());
}

// Breakpoints and code locations count as the link sends them: the word
// address times 2 over the location width.
bool EmulatorSim::atBreakpoint() const { return breakpoints_.count(static_cast<uint16_t>(pc_ * 2 / width_)) != 0; }

// The words the stand-in tools emit do what they say; any other word steps on.
void EmulatorSim::executeOne() {
    const std::vector<uint8_t> bytes = loadBytes(memory_, static_cast<uint16_t>(pc_ * 2 / width_), 2);
    const uint16_t word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    const isa::Instruction in = isa::decode(word, cpuBits_);
    uint16_t next = static_cast<uint16_t>(pc_ + 1);
    auto setZero = [&](uint8_t value) {
        uint8_t status = fileRegister(isa::kStatusRegister);
        status = value == 0 ? status | (1u << isa::kZeroBit) : status & ~(1u << isa::kZeroBit);
        setFileRegister(isa::kStatusRegister, status);
    };
    auto result = [&](uint8_t value) {
        if (in.toFile) setFileRegister(in.file, value);
        else w_ = value;
    };
    switch (in.row) {
        case isa::CALL:
            stack_.push_back(next);
            if (stack_.size() > kStackLevels) stack_.erase(stack_.begin());
            publishStack();
            next = in.target;
            break;
        case isa::GOTO:
            next = in.target;
            break;
        case isa::RETLW:
            w_ = in.literal;
            [[fallthrough]];
        case isa::RETURN:
        case isa::RETFIE:
            if (!stack_.empty()) {
                next = stack_.back();
                stack_.pop_back();
                publishStack();
            }
            break;
        case isa::MOVLW: w_ = in.literal; break;
        case isa::MOVWF: setFileRegister(in.file, w_); break;
        case isa::CLRF:
            setFileRegister(in.file, 0);
            setZero(0);
            break;
        case isa::MOVF: {
            const uint8_t v = fileRegister(in.file);
            result(v);
            setZero(v);
            break;
        }
        case isa::INCF:
        case isa::DECF: {
            const uint8_t v = static_cast<uint8_t>(fileRegister(in.file) + (in.row == isa::INCF ? 1 : -1));
            result(v);
            setZero(v);
            break;
        }
        case isa::INCFSZ:
        case isa::DECFSZ: {
            const uint8_t v = static_cast<uint8_t>(fileRegister(in.file) + (in.row == isa::INCFSZ ? 1 : -1));
            result(v);
            if (v == 0) ++next;
            break;
        }
        case isa::BCF:
        case isa::BSF: {
            const uint8_t mask = static_cast<uint8_t>(1u << in.bit);
            const uint8_t v = fileRegister(in.file);
            setFileRegister(in.file, in.row == isa::BSF ? v | mask : v & ~mask);
            break;
        }
        case isa::BTFSC:
        case isa::BTFSS: {
            const bool set = (fileRegister(in.file) >> in.bit) & 1;
            if (set == (in.row == isa::BTFSS)) ++next;
            break;
        }
        default:
            break;
    }
    pc_ = next;
}

// A free run executes until it reaches a breakpoint; a halt command stops it
// wherever it is.
void EmulatorSim::runModel() {
    for (int i = 0; running_ && i < stepsPerPoll_; ++i) {
        executeOne();
        if (atBreakpoint()) running_ = false;
    }
    publishPc();
}

EmulatorSim::Outcome EmulatorSim::execute(const std::vector<uint8_t>& req, EmuTransport transport) {
    Outcome out;
    const uint8_t opcode = req.empty() ? 0 : req[0];
    auto at = [&](size_t i) -> uint8_t { return i < req.size() ? req[i] : 0; };
    const uint16_t address = static_cast<uint16_t>(at(1) | at(2) << 8);
    const size_t count = at(3);
    // USB acknowledges with 1; the port firmware answers 0 for done.
    const uint8_t ack = transport == EmuTransport::Usb ? 1 : 0;

    if (takeFault(EmuFault::NoReply, opcode)) {
        out.silent = true;
        return out;
    }
    if (auto late = takeFault(EmuFault::LateReply, opcode)) out.delay = late->delay;
    if (takeFault(EmuFault::ShortReply, opcode)) out.shortReply = true;

    // "Choice" plus the mode byte selects the emulator's mode (USB only).
    if (transport == EmuTransport::Usb && req.size() >= 7 && std::memcmp(req.data(), "Choice", 6) == 0) {
        mode_ = req[6];
        out.status = {3};
        return out;
    }

    switch (opcode) {
        case op::Status: {
            runModel();
            const bool busy = takeFault(EmuFault::Busy, opcode).has_value();
            out.status = {static_cast<uint8_t>(busy ? 1 : 0), static_cast<uint8_t>(running_ ? kRunningBit : 0)};
            break;
        }
        case op::Version:
            out.status = version();
            break;
        case op::MemoryWrite:
        case op::WriteRam:
        case op::EepromWrite:
        case op::OtpWrite: {
            const size_t header = 4;
            const size_t n = std::min(count, req.size() > header ? req.size() - header : 0);
            if (takeFault(EmuFault::RefuseWrite, opcode)) {
                out.status = {2};
                break;
            }
            const uint16_t target = opcode == op::OtpWrite ? address : static_cast<uint16_t>(address + 1);
            std::vector<uint8_t>& space =
                opcode == op::EepromWrite ? eeprom_ : opcode == op::OtpWrite ? otp_ : memory_;
            storeBytes(space, target, req.data() + header, n);
            if (&space == &memory_) publishPc();
            out.status = {ack};
            break;
        }
        case op::MemoryRead:
        case op::EepromRead:
        case op::OtpRead: {
            const std::vector<uint8_t>& space =
                opcode == op::EepromRead ? eeprom_ : opcode == op::OtpRead ? otp_ : memory_;
            out.data = loadBytes(space, address, count);
            if (!out.data.empty() && takeFault(EmuFault::WrongReadBack, opcode)) out.data[0] ^= 0x01;
            if (opcode == op::OtpRead || transport == EmuTransport::Driver) out.status = {ack};
            break;
        }
        case op::SetBreakpoint:
            if (takeFault(EmuFault::RefuseBreakpoint, opcode) ||
                (!breakpoints_.count(address) && breakpoints_.size() >= breakpointCapacity_)) {
                out.status = {3};
                break;
            }
            breakpoints_.insert(address);
            out.status = {ack};
            break;
        case op::ClearBreakpoint:
            breakpoints_.erase(address);
            out.status = {ack};
            break;
        case op::Run:
            running_ = true;
            out.status = {ack};
            break;
        case op::Halt:
            running_ = false;
            out.status = {ack};
            break;
        case op::StepInto:
            if (!running_) executeOne();
            publishPc();
            out.status = {ack};
            break;
        case op::Reset:
            running_ = false;
            pc_ = 0;
            stack_.clear();
            publishStack();
            publishPc();
            out.status = {ack};
            break;
        case op::SetVer: {
            setVersion_.assign(req.begin() + 1, req.end());
            // The MTP form names the core's form after the password and flag bytes.
            if (at(6) == 14 || at(6) == 16) cpuBits_ = at(6);
            // The request names the code word's width (bytes - 1); memory is
            // laid out anew when it changes, as the chip behind it changed.
            const int width = at(1) == 1 ? 2 : 1;
            if (width != width_) {
                width_ = width;
                memory_.assign(kSpace * static_cast<size_t>(width_), 0);
                publishPc();
            }
            if (transport == EmuTransport::Com) {
                out.status = {0x55, 0x00};  // the version text ends with a zero byte
            } else {
                // An MTP-mode emulator (handshake mode 3) answers the extended request with 0.
                out.status = {static_cast<uint8_t>(mode_ == 3 ? 0 : 1)};
            }
            break;
        }
        case op::SendCif:
            cif_.assign(req.begin() + 1, req.end());
            out.status = {ack};
            break;
        case op::SetMcuPower:
            power_ = at(1);
            powerHistory_.push_back(at(1));
            out.status = {ack};
            break;
        case op::VppOff:
        case op::PowerDown:
        case op::OtpPowerOnC65V:
        case op::OtpPowerOffC65V:
        case op::OtpPowerOnC125V:
        case op::OtpPowerOffC125V:
            out.status = {ack};
            break;
        default:
            out.silent = true;  // an unknown request gets no answer
            break;
    }
    return out;
}

// ---------------------------------------------------------------- USB side

void EmulatorSim::setUsbAttached(bool attached) {
    {
        std::lock_guard lock(mutex_);
        if (usbAttached_ == attached) return;
        usbAttached_ = attached;
    }
    // As the system reports a real emulator plugged in or out.
    notifyDeviceChange();
}

bool EmulatorSim::usbAttached() const {
    std::lock_guard lock(mutex_);
    return usbAttached_;
}

int EmulatorSim::usbWrite(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (!usbAttached_ || !data || size == 0) return -1;
    journal_.push_back({EmuTransport::Usb, std::vector<uint8_t>(data, data + size)});
    if (data[0] != 0) return static_cast<int>(size);  // only report id 0 reaches the firmware
    if (!usbQueue_.empty() && exchangeOwner_ != std::this_thread::get_id()) ++overlaps_;
    std::vector<uint8_t> request(data + 1, data + std::min(size, kReport + 1));
    request.resize(kReport, 0);
    Outcome o = execute(request, EmuTransport::Usb);
    if (!o.silent) {
        std::vector<uint8_t> reply(kReport, 0);
        std::vector<uint8_t> body = o.status;
        body.insert(body.end(), o.data.begin(), o.data.end());
        std::copy_n(body.begin(), std::min(body.size(), kReport), reply.begin());
        if (o.shortReply) reply.resize(8);
        usbQueue_.push_back({std::move(reply), processClock().monotonic() + o.delay});
        exchangeOwner_ = std::this_thread::get_id();
    }
    return static_cast<int>(size);
}

int EmulatorSim::usbRead(uint8_t* buffer, size_t size, int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!usbAttached_) return -1;
    const auto timeout = std::chrono::milliseconds(std::max(0, timeoutMs));
    const auto now = processClock().monotonic();
    if (usbQueue_.empty() || usbQueue_.front().at > now + timeout) {
        lock.unlock();
        if (timeout.count() > 0) processClock().sleepFor(timeout);
        return 0;
    }
    if (exchangeOwner_ != std::this_thread::get_id()) ++overlaps_;
    Pending p = std::move(usbQueue_.front());
    usbQueue_.pop_front();
    lock.unlock();
    if (p.at > now) processClock().sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(p.at - now));
    const size_t n = std::min(size, p.bytes.size());
    std::copy_n(p.bytes.begin(), n, buffer);
    return static_cast<int>(n);
}

size_t EmulatorSim::pendingUsbReports() const {
    std::lock_guard lock(mutex_);
    return usbQueue_.size();
}

// ---------------------------------------------------------------- COM side

std::optional<size_t> EmulatorSim::frameLength(const uint8_t* bytes, size_t available) {
    if (available == 0) return 0;
    switch (bytes[0]) {
        case op::Status: case op::Run: case op::Halt: case op::StepInto: case op::Reset: case op::Version:
        case op::PowerDown: case op::OtpPowerOnC65V: case op::OtpPowerOffC65V: case op::OtpPowerOnC125V:
        case op::OtpPowerOffC125V:
            return 1;
        case op::VppOff: case op::SetMcuPower:
            return available >= 2 ? 2 : 0;
        case op::MemoryRead: case op::SetBreakpoint: case op::ClearBreakpoint: case op::OtpRead: case op::EepromRead:
            return available >= 4 ? 4 : 0;
        case op::MemoryWrite: case op::WriteRam: case op::EepromWrite: case op::OtpWrite:
            if (available < 4) return 0;
            return available >= 4u + bytes[3] ? 4u + bytes[3] : 0;
        case op::SetVer:
            return available >= 8 ? 8 : 0;
        default:
            return std::nullopt;
    }
}

std::optional<EmulatorSim::PortReply> EmulatorSim::comFrame(const std::vector<uint8_t>& frame) {
    std::lock_guard lock(mutex_);
    journal_.push_back({EmuTransport::Com, frame});
    Outcome o = execute(frame, EmuTransport::Com);
    if (o.silent) return std::nullopt;
    PortReply reply;
    reply.bytes = o.status;
    reply.bytes.insert(reply.bytes.end(), o.data.begin(), o.data.end());
    if (o.shortReply && reply.bytes.size() > 1) reply.bytes.resize(1);
    reply.delay = o.delay;
    return reply;
}

// ------------------------------------------------------------- driver side

void EmulatorSim::setDriverAttached(bool attached) {
    std::lock_guard lock(mutex_);
    driverAttached_ = attached;
}

bool EmulatorSim::driverAttached() const {
    std::lock_guard lock(mutex_);
    return driverAttached_;
}

bool EmulatorSim::driverBulkWrite(uint32_t pipe, const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (!driverAttached_ || pipe != 0 || !data || size == 0) return false;
    std::vector<uint8_t> frame(data, data + size);
    journal_.push_back({EmuTransport::Driver, frame});
    Outcome o = execute(frame, EmuTransport::Driver);
    if (o.silent) return true;
    const auto at = processClock().monotonic() + o.delay;
    if (o.shortReply && o.status.size() > 1) o.status.resize(1);
    if (!o.status.empty()) statusPipe_.push_back({o.status, at});
    if (!o.data.empty()) dataPipe_.push_back({o.data, at});
    return true;
}

size_t EmulatorSim::driverBulkRead(uint32_t pipe, uint8_t* buffer, size_t size) {
    std::lock_guard lock(mutex_);
    if (!driverAttached_ || (pipe != 1 && pipe != 3)) return 0;
    std::deque<Pending>& queue = pipe == 1 ? statusPipe_ : dataPipe_;
    if (queue.empty() || queue.front().at > processClock().monotonic()) return 0;
    Pending p = std::move(queue.front());
    queue.pop_front();
    const size_t n = std::min(size, p.bytes.size());
    std::copy_n(p.bytes.begin(), n, buffer);
    return n;
}

bool EmulatorSim::driverFirmwareLoad(uint16_t offset, const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (!driverAttached_ || (!data && size)) return false;
    std::vector<uint8_t> entry{0x6D, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8)};
    journal_.push_back({EmuTransport::Driver, entry});
    firmwareBytes_ += size;
    return true;
}

bool EmulatorSim::driverVendorRequest(const uint8_t* block, size_t size) {
    std::lock_guard lock(mutex_);
    if (!driverAttached_ || !block || size != 10) return false;
    journal_.push_back({EmuTransport::Driver, std::vector<uint8_t>(block, block + size)});
    if (block[0] == 0xA0 && block[2] == 0x00 && block[3] == 0xE6) cpuReset_ = block[9];
    return true;
}

size_t EmulatorSim::firmwareBytesLoaded() const {
    std::lock_guard lock(mutex_);
    return firmwareBytes_;
}

std::optional<uint8_t> EmulatorSim::cpuResetHeld() const {
    std::lock_guard lock(mutex_);
    return cpuReset_;
}

}  // namespace quenlor::sim

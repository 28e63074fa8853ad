/*
 * Simulates the emulator: three 64K spaces (code/data memory with a location width of 1 or 2
 * bytes, EEPROM, and OTP starting at 0xFF), an interpreter for the 14- and 16-bit instruction
 * forms, breakpoints, a return stack and scripted faults. Requests from usbWrite, comFrame and
 * driverBulkWrite are journaled and run by execute under mutex_. execute returns an Outcome
 * (status, data, delay, silent, short), which each road packages its own way, and replies are
 * queued with a ready time on the process clock. The PC and stack are mirrored into memory at
 * configurable addresses after each change, and a free run advances only when a Status request
 * polls it.
 */
#include "emulator_sim.h"

#include <algorithm>
#include <cstring>

#include "isa/opcode_table.h"
#include "platform/clock.h"
#include "platform/device_watcher.h"

namespace quenlor::sim {
namespace {

// Each space has 0x10000 locations, and every address wraps with & 0xFFFF.
constexpr size_t kSpace = 0x10000;
// USB reports, requests and replies alike, are 64 bytes.
constexpr size_t kReport = 64;
// Return stack depth; pushReturn drops the oldest entry beyond it.
constexpr size_t kStackLevels = 8;

// The core's registers of their own, and the STATUS flags.
constexpr uint8_t kIndf = 0x00, kPcl = 0x02, kFsr = 0x04, kPclath = 0x0A, kIntcon = 0x0B;
constexpr uint8_t kCarry = 0x01, kDigitCarry = 0x02, kZero = 1u << isa::kZeroBit, kPowerDown = 0x08,
                  kTimeOut = 0x10;
// The 14-bit form's bank select in STATUS: RP1:RP0 (bits 6-5) pick the bank
// of 128 registers a file names, IRP (bit 7) the half INDF reaches with FSR.
constexpr unsigned kBankShift = 5, kBankMask = 0x03, kBankSize = 0x80;
constexpr uint8_t kIrp = 0x80;

// Registers every bank of the 14-bit form shows at their bank-0 location.
bool sharedByEveryBank(uint16_t location) {
    // Compares the location within its bank: 0x84 and 0x104 both fold to 0x04, FSR.
    switch (location % kBankSize) {
        case kIndf: case kPcl: case isa::kStatusRegister: case kFsr: case kPclath: case kIntcon: return true;
        default: return false;
    }
}

}  // namespace

// Memory starts at one byte per location. Memory and EEPROM start zeroed, OTP all 0xFF.
EmulatorSim::EmulatorSim() : memory_(kSpace), eeprom_(kSpace), otp_(kSpace) {
    for (size_t i = 0; i < kSpace; ++i) otp_[i] = 0xFF;
}

// Any width but 2 means 1. Memory is resized and zeroed, so earlier contents, the mirrored PC and
// stack included, are gone until published again.
void EmulatorSim::setLocationWidth(int width) {
    std::lock_guard lock(mutex_);
    width_ = width == 2 ? 2 : 1;
    memory_.assign(kSpace * width_, 0);
}

int EmulatorSim::locationWidth() const {
    std::lock_guard lock(mutex_);
    return width_;
}

// memory_ holds width_ bytes per location, the other spaces one. Byte i lands in location address
// + i / w, at offset i % w. With width 2, three bytes at address 0x10 fill memory_[0x20], [0x21]
// and [0x22]. The location wraps at 0x10000. Callers hold mutex_.
void EmulatorSim::storeBytes(std::vector<uint8_t>& space, uint16_t address, const uint8_t* data, size_t size) {
    const size_t w = &space == &memory_ ? static_cast<size_t>(width_) : 1;
    for (size_t i = 0; i < size; ++i) {
        const size_t location = (address + i / w) & 0xFFFF;
        space[location * w + i % w] = data[i];
    }
}

// Mirrors storeBytes: size counts bytes, address counts locations.
std::vector<uint8_t> EmulatorSim::loadBytes(const std::vector<uint8_t>& space, uint16_t address, size_t size) const {
    const size_t w = &space == &memory_ ? static_cast<size_t>(width_) : 1;
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) {
        const size_t location = (address + i / w) & 0xFFFF;
        out[i] = space[location * w + i % w];
    }
    return out;
}

// The PC goes little-endian into two bytes at pcRegister_: one location when the width is 2, two
// when it is 1.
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

// Never below 1, so a poll while running always executes at least one instruction.
void EmulatorSim::setStepsPerPoll(int steps) {
    std::lock_guard lock(mutex_);
    stepsPerPoll_ = std::max(1, steps);
}

// Only 16 selects the 16-bit form; any other value means 14.
void EmulatorSim::setCpuBits(unsigned bits) {
    std::lock_guard lock(mutex_);
    cpuBits_ = bits == 16 ? 16 : 14;
}

void EmulatorSim::setDataBase(uint16_t base) {
    std::lock_guard lock(mutex_);
    dataBase_ = base;
}

uint8_t EmulatorSim::w() const {
    std::lock_guard lock(mutex_);
    return w_;
}

void EmulatorSim::setW(uint8_t value) {
    std::lock_guard lock(mutex_);
    w_ = value;
}

// Publishes at once, so the new place shows the current stack.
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

// Also empties the return stack, but does not publish it.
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

// 16 text bytes with no terminating zero.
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

// Returns the first fault, in the order added, whose kind matches and whose opcode is negative
// (any) or equal. A positive times counts down, and the spec is removed when it reaches 0; zero or
// negative times are never removed. The returned copy shows times before the count. Callers hold
// mutex_.
std::optional<FaultSpec> EmulatorSim::takeFault(EmuFault kind, uint8_t opcode) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind != kind || (it->opcode >= 0 && it->opcode != opcode)) continue;
        FaultSpec taken = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

// The data file starts at location dataBase_ of memory_, using the first byte of each location.
// Example: base 0x100 with width 2 puts file location 3 at memory_[0x206].
uint8_t& EmulatorSim::dataLocation(uint16_t location) {
    return memory_[((dataBase_ + location) & 0xFFFF) * static_cast<size_t>(width_)];
}

// In the 14-bit form a file number is offset by the bank that STATUS bits 6-5 pick, and INDF by
// FSR plus 0x100 when IRP is set; shared registers then fold back to bank 0. Example: with RP0
// set, file 0x05 is location 0x85, and file 0x04 folds to 0x04. The 16-bit form uses the file and
// FSR as given. A result at INDF, as with FSR pointing at 0, gives nullopt.
std::optional<uint16_t> EmulatorSim::resolveFile(uint8_t file) {
    const bool banked = cpuBits_ == 14;
    const uint8_t status = dataLocation(isa::kStatusRegister);
    uint16_t location = file;
    if (file == kIndf) {
        location = dataLocation(kFsr);
        if (banked && (status & kIrp)) location += 2 * kBankSize;
    } else if (banked) {
        location += ((status >> kBankShift) & kBankMask) * kBankSize;
    }
    if (banked && sharedByEveryBank(location)) location %= kBankSize;
    if (location == kIndf) return std::nullopt;
    return location;
}

// A location that resolves to INDF reads as 0.
uint8_t EmulatorSim::readFile(uint8_t file) {
    const std::optional<uint16_t> address = resolveFile(file);
    if (!address) return 0;
    // The PC has moved on to the next word when the instruction reads it.
    if (*address == kPcl) return static_cast<uint8_t>(pc_ + 1);
    return dataLocation(*address);
}

// A write to PCL stores nothing and returns the jump target: PCLATH's low 5 bits above the written
// byte, so PCLATH 0x01 and value 0x20 give 0x0120. Every other write stores and returns nullopt,
// and one resolving to INDF is dropped.
std::optional<uint16_t> EmulatorSim::writeFile(uint8_t file, uint8_t value) {
    const std::optional<uint16_t> address = resolveFile(file);
    if (!address) return std::nullopt;
    if (*address == kPcl) return static_cast<uint16_t>((dataLocation(kPclath) & 0x1F) << 8 | value);
    dataLocation(*address) = value;
    return std::nullopt;
}

// The ninth push drops the oldest return address, so the bottom of a deep call chain is lost.
void EmulatorSim::pushReturn(uint16_t address) {
    stack_.push_back(address);
    if (stack_.size() > kStackLevels) stack_.erase(stack_.begin());
    publishStack();
}

// An empty stack gives nullopt, and returnTo then goes on to the next word.
std::optional<uint16_t> EmulatorSim::popReturn() {
    if (stack_.empty()) return std::nullopt;
    const uint16_t address = stack_.back();
    stack_.pop_back();
    publishStack();
    return address;
}

// Always writes all 8 levels as 16 bytes, oldest first, little-endian, with zeros for unused
// levels, so a shrunken stack leaves no stale entries.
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

// Runs one instruction at pc_. The flags it changes are gathered in flagMask and flags and merged
// into STATUS at the end. next starts at pc_ + 1 and a skip adds one more, but a write to PCL,
// returned as jump, overrides both. Callers hold mutex_.
void EmulatorSim::executeOne() {
    // With width 1 the word is at locations 2*pc and 2*pc+1; with width 2 it is the single
    // location pc. Either way the low byte comes first.
    const std::vector<uint8_t> bytes = loadBytes(memory_, static_cast<uint16_t>(pc_ * 2 / width_), 2);
    const uint16_t word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    const isa::Instruction in = isa::decode(word, cpuBits_);
    uint16_t next = static_cast<uint16_t>(pc_ + 1);
    std::optional<uint16_t> jump;
    uint8_t flagMask = 0, flags = 0;
    auto flag = [&](uint8_t bit, bool on) {
        flagMask |= bit;
        flags = on ? flags | bit : flags & ~bit;
    };
    const uint8_t status = dataLocation(isa::kStatusRegister);
    // The carry from before this instruction, which RLF and RRF rotate in.
    const unsigned carry = status & kCarry;
    auto file = [&] { return readFile(in.file); };
    auto zero = [&](uint8_t value) {
        flag(kZero, value == 0);
        return value;
    };
    auto add = [&](uint8_t a, uint8_t b) {
        // Example: 0x80 + 0x90 is 0x110, so carry is set, digit carry stays clear, and the result
        // 0x10 clears zero.
        flag(kCarry, a + b > 0xFF);
        flag(kDigitCarry, (a & 0x0F) + (b & 0x0F) > 0x0F);
        return zero(static_cast<uint8_t>(a + b));
    };
    // Carry and digit carry are the inverted borrows.
    auto subtract = [&](uint8_t a, uint8_t b) {
        // Example: 5 - 3 sets carry, while 3 - 5 clears it and yields 0xFE.
        flag(kCarry, a >= b);
        flag(kDigitCarry, (a & 0x0F) >= (b & 0x0F));
        return zero(static_cast<uint8_t>(a - b));
    };
    auto store = [&](uint8_t value) {
        // Only a write that resolves to PCL yields a jump.
        if (in.toFile) jump = writeFile(in.file, value);
        else w_ = value;
    };
    auto skipWhen = [&](bool condition) {
        if (condition) ++next;
    };
    auto returnTo = [&] { next = popReturn().value_or(next); };

    switch (in.row) {
        case isa::ADDWF: store(add(file(), w_)); break;
        case isa::ANDWF: store(zero(w_ & file())); break;
        case isa::CLRF: jump = writeFile(in.file, zero(0)); break;
        case isa::CLRW: w_ = zero(0); break;
        case isa::COMF: store(zero(static_cast<uint8_t>(~file()))); break;
        case isa::DECF: store(zero(static_cast<uint8_t>(file() - 1))); break;
        case isa::INCF: store(zero(static_cast<uint8_t>(file() + 1))); break;
        case isa::DECFSZ:
        case isa::INCFSZ: {
            // The skip is decided on the new value, before it is stored.
            const uint8_t value = static_cast<uint8_t>(file() + (in.row == isa::INCFSZ ? 1 : -1));
            skipWhen(value == 0);
            store(value);
            break;
        }
        case isa::IORWF: store(zero(w_ | file())); break;
        case isa::MOVF: store(zero(file())); break;
        case isa::MOVWF: jump = writeFile(in.file, w_); break;
        case isa::RLF: {
            const uint8_t value = file();
            flag(kCarry, value & 0x80);
            store(static_cast<uint8_t>(value << 1 | carry));
            break;
        }
        case isa::RRF: {
            const uint8_t value = file();
            flag(kCarry, value & 0x01);
            store(static_cast<uint8_t>(value >> 1 | carry << 7));
            break;
        }
        case isa::SUBWF: store(subtract(file(), w_)); break;
        case isa::SWAPF: {
            const uint8_t value = file();
            store(static_cast<uint8_t>(value << 4 | value >> 4));
            break;
        }
        case isa::XORWF: store(zero(w_ ^ file())); break;
        case isa::DAW: {
            unsigned value = w_;
            // Example: W = 0x1C has a low digit above 9, so 6 is added to give 0x22. With no carry
            // and 0x22 not above 0x9F, the high digit stays and carry is cleared.
            if ((value & 0x0F) > 9 || (status & kDigitCarry)) value += 0x06;
            const bool high = value > 0x9F || carry;
            if (high) value += 0x60;
            flag(kCarry, high);
            w_ = static_cast<uint8_t>(value);
            break;
        }
        case isa::BCF:
        case isa::BSF: {
            const uint8_t mask = static_cast<uint8_t>(1u << in.bit);
            const uint8_t value = file();
            jump = writeFile(in.file, in.row == isa::BSF ? value | mask : value & ~mask);
            break;
        }
        case isa::BTFSC:
        case isa::BTFSS: skipWhen(((file() >> in.bit) & 1) == (in.row == isa::BTFSS ? 1 : 0)); break;
        case isa::ADDLW: w_ = add(w_, in.literal); break;
        case isa::ANDLW: w_ = zero(w_ & in.literal); break;
        case isa::IORLW: w_ = zero(w_ | in.literal); break;
        case isa::MOVLW: w_ = in.literal; break;
        case isa::RETLW:
            w_ = in.literal;
            returnTo();
            break;
        case isa::SUBLW: w_ = subtract(in.literal, w_); break;
        case isa::XORLW: w_ = zero(w_ ^ in.literal); break;
        case isa::CLKWDT:
        case isa::SLEEP:
            // Both set the time-out flag; the power-down flag is set for CLKWDT and cleared for
            // SLEEP.
            flag(kTimeOut, true);
            flag(kPowerDown, in.row == isa::CLKWDT);
            break;
        case isa::RETFIE:
        case isa::RETURN: returnTo(); break;
        case isa::CALL:
            // The return address is the word after the CALL.
            pushReturn(next);
            next = in.target;
            break;
        case isa::GOTO: next = in.target; break;
        default: break;  // NOP and words of no row
    }
    // The flags land after a result written to STATUS itself.
    uint8_t& statusNow = dataLocation(isa::kStatusRegister);
    // Only the bits in flagMask change; the rest of STATUS keeps what the instruction wrote.
    statusNow = static_cast<uint8_t>((statusNow & ~flagMask) | flags);
    // A target computed from a PCL write wins over next, a skip included.
    pc_ = jump.value_or(next);
}

// A free run executes until it reaches a breakpoint; a halt command stops it
// wherever it is.
void EmulatorSim::runModel() {
    // Runs at most stepsPerPoll_ instructions per call. The breakpoint check comes after each
    // instruction, so a run that starts on a breakpoint executes it first. The run stops with pc_
    // on the next breakpoint reached, that instruction not yet run.
    for (int i = 0; running_ && i < stepsPerPoll_; ++i) {
        executeOne();
        if (atBreakpoint()) running_ = false;
    }
    // Published even when nothing ran.
    publishPc();
}

// Callers hold mutex_. Missing request bytes read as 0; the address is bytes 1-2, little-endian,
// and the count is byte 3. No-reply, late-reply and short-reply faults are consumed in that order
// before the request is looked at. A fault without cmd= is therefore used up even by a request
// that gets no answer.
EmulatorSim::Outcome EmulatorSim::execute(const std::vector<uint8_t>& req, EmuTransport transport) {
    Outcome out;
    const uint8_t opcode = req.empty() ? 0 : req[0];
    auto at = [&](size_t i) -> uint8_t { return i < req.size() ? req[i] : 0; };
    const uint16_t address = static_cast<uint16_t>(at(1) | at(2) << 8);
    const size_t count = at(3);
    // USB acknowledges with 1; the port firmware answers 0 for done.
    const uint8_t ack = transport == EmuTransport::Usb ? 1 : 0;

    // A no-reply fault ends here, with no state change and no reply.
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
            // A free run advances only here, when the link polls status.
            runModel();
            const bool busy = takeFault(EmuFault::Busy, opcode).has_value();
            // The first byte is 1 under a busy fault and 0 otherwise; the second is kRunningBit
            // while running.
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
            // n is the smaller of count and the bytes present after the 4-byte header: count 10
            // with 6 bytes sent stores 2.
            const size_t n = std::min(count, req.size() > header ? req.size() - header : 0);
            // A refused write stores nothing and answers 2.
            if (takeFault(EmuFault::RefuseWrite, opcode)) {
                out.status = {2};
                break;
            }
            // Memory and EEPROM writes start one location after the address given, OTP writes at
            // it: address 0x10 writes memory from 0x11.
            const uint16_t target = opcode == op::OtpWrite ? address : static_cast<uint16_t>(address + 1);
            std::vector<uint8_t>& space =
                opcode == op::EepromWrite ? eeprom_ : opcode == op::OtpWrite ? otp_ : memory_;
            storeBytes(space, target, req.data() + header, n);
            // Republishing keeps the mirrored PC true even when the written bytes covered it.
            if (&space == &memory_) publishPc();
            out.status = {ack};
            break;
        }
        case op::MemoryRead:
        case op::EepromRead:
        case op::OtpRead: {
            const std::vector<uint8_t>& space =
                opcode == op::EepromRead ? eeprom_ : opcode == op::OtpRead ? otp_ : memory_;
            // Reads start at the address itself with no offset, and count is in bytes.
            out.data = loadBytes(space, address, count);
            // A wrong-read-back fault flips the lowest bit of the first byte. A read of 0 bytes
            // leaves the fault in place.
            if (!out.data.empty() && takeFault(EmuFault::WrongReadBack, opcode)) out.data[0] ^= 0x01;
            // Other reads answer with the data alone and no status byte.
            if (opcode == op::OtpRead || transport == EmuTransport::Driver) out.status = {ack};
            break;
        }
        case op::SetBreakpoint:
            // A full table refuses only new addresses; setting one already present succeeds. A
            // refusal answers 3.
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
            // A step while running executes nothing but still acknowledges.
            if (!running_) executeOne();
            publishPc();
            out.status = {ack};
            break;
        // Reset stops the run, puts the PC at 0 and empties the return stack, publishing both;
        // memory and breakpoints stay.
        case op::Reset:
            running_ = false;
            pc_ = 0;
            stack_.clear();
            publishStack();
            publishPc();
            out.status = {ack};
            break;
        case op::SetVer: {
            // The bytes after the opcode are kept for lastSetVersion.
            setVersion_.assign(req.begin() + 1, req.end());
            // The MTP request names the core's form after the password and flag
            // bytes; the plain one, for the other chips, names none: those are
            // 14-bit chips, whatever chip the emulator served before.
            cpuBits_ = at(6) == 16 ? 16 : 14;
            // The request names the code word's width (bytes - 1); memory is
            // laid out anew when it changes, as the chip behind it changed.
            const int width = at(1) == 1 ? 2 : 1;
            // A width change zeroes memory, and only the PC is republished here, not the stack.
            if (width != width_) {
                width_ = width;
                memory_.assign(kSpace * static_cast<size_t>(width_), 0);
                publishPc();
            }
            // COM answers these fixed two bytes whatever the mode; USB and the driver answer by
            // the handshake mode.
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
            // Every value is kept in order, and the current one in power_ as well.
            powerHistory_.push_back(at(1));
            out.status = {ack};
            break;
        case op::VppOff:
        // These change nothing and only acknowledge.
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
        // Setting the same state again sends no notice, and the notice goes out only after the
        // lock is released.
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

// Byte 0 is the report id. Every write is journaled, but only id 0 is run. The request is the next
// 64 bytes at most, zero-padded to 64. The reply is status then data, cut or zero-padded to 64
// bytes, or cut to 8 under a short-reply fault. It is queued ready at now plus the fault delay.
// The full size is returned even when no reply is queued.
int EmulatorSim::usbWrite(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (!usbAttached_ || !data || size == 0) return -1;
    journal_.push_back({EmuTransport::Usb, std::vector<uint8_t>(data, data + size)});
    if (data[0] != 0) return static_cast<int>(size);  // only report id 0 reaches the firmware
    // A write that arrives while another thread's reply is still queued counts as an overlapping
    // exchange.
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
        // The writing thread owns the exchange, and usbRead counts a read from any other thread as
        // an overlap.
        exchangeOwner_ = std::this_thread::get_id();
    }
    return static_cast<int>(size);
}

// When nothing is queued, or the front reply is not ready within the timeout, the call sleeps the
// whole timeout outside the lock and returns 0; a late reply stays queued for a later read.
// Otherwise it takes the front reply and sleeps until its ready time. Example: a reply 50 ms off
// with a 100 ms timeout returns after 50 ms, while one 6000 ms off with a 1000 ms timeout returns
// 0 after 1000 ms.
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
    // A buffer smaller than the report gets only its first size bytes, and the rest is lost.
    const size_t n = std::min(size, p.bytes.size());
    std::copy_n(p.bytes.begin(), n, buffer);
    return static_cast<int>(n);
}

size_t EmulatorSim::pendingUsbReports() const {
    std::lock_guard lock(mutex_);
    return usbQueue_.size();
}

// Counts queued replies whose ready time is still ahead.
size_t EmulatorSim::lateUsbReports() const {
    std::lock_guard lock(mutex_);
    const auto now = processClock().monotonic();
    return static_cast<size_t>(
        std::count_if(usbQueue_.begin(), usbQueue_.end(), [&](const Pending& p) { return p.at > now; }));
}

// ---------------------------------------------------------------- COM side

std::optional<size_t> EmulatorSim::frameLength(const uint8_t* bytes, size_t available) {
    // 0 means more bytes are needed, nullopt means an opcode this port does not take, and any
    // other value is the frame's full length.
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
            // A write carries byte 3's count of data bytes after the 4-byte header: a count of 8
            // makes a 12-byte frame.
            return available >= 4u + bytes[3] ? 4u + bytes[3] : 0;
        case op::SetVer:
            return available >= 8 ? 8 : 0;
        default:
            return std::nullopt;
    }
}

// A silent outcome gives no reply. A short-reply fault keeps only the first byte, and the delay is
// returned with the reply.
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
    // Unlike the USB road, no device notice is sent.
    std::lock_guard lock(mutex_);
    driverAttached_ = attached;
}

bool EmulatorSim::driverAttached() const {
    std::lock_guard lock(mutex_);
    return driverAttached_;
}

// Only pipe 0 takes requests. Status bytes are queued for pipe 1 and data for pipe 3, both with
// the same ready time. A silent outcome still returns true, with nothing queued.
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

// Never waits. It returns 0 for a pipe other than 1 or 3, an empty queue, or a front entry not yet
// ready; a short buffer loses the rest of that entry.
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

// The journal gets a 3-byte entry with the offset instead of the data; only the byte count is
// kept.
bool EmulatorSim::driverFirmwareLoad(uint16_t offset, const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (!driverAttached_ || (!data && size)) return false;
    std::vector<uint8_t> entry{0x6D, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8)};
    journal_.push_back({EmuTransport::Driver, entry});
    firmwareBytes_ += size;
    return true;
}

// Only 10-byte blocks are accepted and journaled. When bytes 0, 2 and 3 match the values tested,
// byte 9 is kept for cpuResetHeld.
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

/*
 * Answers the programmer's packets while it is set to an OTP or MTP family: block transfers go to
 * the project and information memories, reads come back from those memories or from the chip
 * model's words, the socket chip is powered on and off, and a job in project memory is burned.
 * handle() checks the family, takes the mutex, lets answer() build the replies and then lets the
 * test knobs alter them. Every other public method takes the same mutex. burnJob() runs on the
 * program command, or on the start key after a soft reset armed it, and hands families other than
 * 1 to the MTP firmware. otpMemoryTraffic() rebuilds block transfers from the journal's written
 * packets.
 */
#include "sim/programmer/otp_packet_handler.h"

#include <algorithm>

#include "platform/crc16.h"
#include "protocol/corvix_protocol.h"

namespace quenlor::sim {

namespace {

// Largest count one block write or read may carry: a larger count makes a write be refused and
// leaves a read unanswered.
constexpr size_t kPiece = 32;
constexpr uint8_t kCmdProgram = 66;
constexpr uint8_t kCmdSoftReset = 53;
constexpr uint8_t kCmdGetVersion = 0x17;
constexpr uint8_t kCmdOperationCount = 0x18;
// Where the job's parts lie in the project memory.
constexpr uint32_t kJobCode = 32;
// Project-memory offset of the job trailer. The high option words start here, the option masks are
// at +16 and +17, and the chip id is at +29.
constexpr uint32_t kJobTrailer = 0x4FDE;
// Most code words a job may declare in head bytes 2-3. A job that declares more fails with
// kOtpJobNotLoaded.
constexpr uint32_t kJobMaxWords = 8192;
// Word address in the chip model of option word 0. burnJob writes option word n (0-15) at
// kChipOptionBase + n, which is byte address 0x4000 + 2n.
constexpr uint32_t kChipOptionBase = 0x2000;

// CRC over project bytes [from, to), continued from crc; `to` must not be below `from`. Passing
// one call's result into the next gives one CRC over both ranges, and burnJob uses this to cover
// bytes 16-31 together with the code.
uint16_t crcOf(const ByteMemory& m, uint32_t from, uint32_t to, uint16_t crc = 0) {
    std::vector<uint8_t> bytes(to - from);
    m.read(from, bytes);
    return crc16Xmodem(bytes, crc);
}

// Little-endian 16-bit value at a and a+1: bytes 0x34 0x12 give 0x1234.
uint16_t le16At(const ByteMemory& m, uint32_t a) { return static_cast<uint16_t>(m.at(a) | m.at(a + 1) << 8); }

// Little-endian value of 1 to 4 bytes. The loop starts at the highest byte and shifts it up, so
// 0x10 0x20 0x30 gives 0x302010.
uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// handle() returns false for any other family before it takes the lock.
bool otpFamily(uint8_t family) { return family == 1 || family == 3 || family == 5; }

// Acknowledge and refusal differ only in the byte passed to replyByte: kOtpAck or 0.
std::vector<uint8_t> ack() { return replyByte(kOtpAck); }
std::vector<uint8_t> refused() { return replyByte(0); }

// Read replies start as a full input report of 0xFF, so bytes past the requested count stay 0xFF.
std::vector<uint8_t> dataReply() { return std::vector<uint8_t>(corvix::protocol::kInputReportSize, 0xFF); }

// Address bytes of a block command; 0 for anything else.
int addressBytes(uint8_t command) {
    switch (command) {
    case 0x12:
    case 0x13:
    case 0x16:
    case 0x26: return 3;
    case 0x14:
    case 0x15: return 2;
    default: return 0;
    }
}

}  // namespace

// Only successful writes of at least six bytes are kept. Byte 1 is the command, its address bytes
// follow little-endian, then the count. For example, 0x12 at byte 1, then 00 01 00, then 0x20,
// gives {0x12, 0x100, 32}.
std::vector<OtpTransfer> otpMemoryTraffic(const std::vector<JournalEntry>& journal) {
    std::vector<OtpTransfer> out;
    for (const auto& e : journal) {
        if (e.kind != JournalEntry::Kind::Write || !e.ok || e.bytes.size() < 6) continue;
        const uint8_t command = e.bytes[1];
        const int n = addressBytes(command);
        if (n == 0) continue;
        out.push_back({command, le(&e.bytes[2], n), e.bytes[2 + static_cast<size_t>(n)]});
    }
    return out;
}

// Knobs apply only to packets that answer() took.
bool OtpPacketHandler::handle(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& out) {
    if (!otpFamily(p.family())) return false;
    std::lock_guard lock(mutex_);
    if (!answer(p, m, out)) return false;
    applyKnobs(m[0], out);
    return true;
}

// Appends zero or more replies. It returns false for 0x04 and 0x18 when byte 1 is not 0x02, and,
// for family 1, for every command not listed here.
bool OtpPacketHandler::answer(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& out) {
    const uint8_t command = m[0];
    switch (command) {
    // 0x01 stores message bytes 1-32 as one block for blocks() and acknowledges.
    case 0x01: {
        std::array<uint8_t, 32> block{};
        std::copy_n(&m[1], block.size(), block.begin());
        blocks_.push_back(block);
        out.push_back(ack());
        return true;
    }
    case 0x04:
        if (m[1] != 0x02) return false;
        out.push_back(ack());
        // Byte 1 is 0 while the socket chip still has busy queries left, otherwise status_. Each
        // query spends one busy count.
        out.back()[1] = socket_.busy() ? 0 : status_;
        return true;
    case 0x06:
        out.push_back(ack());
        out.push_back(replyByte(0));
        // 0x06 sends an acknowledge, then a second reply with counter_ little-endian in bytes 1-4.
        corvix::protocol::putLe32(&out.back()[1], counter_);
        return true;
    case 0x12:
    case 0x14: {
        const int n = addressBytes(command);
        const uint32_t address = le(&m[1], n);
        // For 0x12, bytes 1-3 are the address, byte 4 the count and the data starts at 5. For
        // 0x14, bytes 1-2 are the address, byte 3 the count and the data starts at 4.
        const size_t count = m[static_cast<size_t>(n) + 1];
        ByteMemory& memory = command == 0x12 ? p.projectMemory() : p.informationMemory();
        // A count above kPiece is refused without writing. Otherwise memory.write's result picks
        // acknowledge or refusal.
        const bool ok = count <= kPiece && memory.write(address, std::span(m).subspan(static_cast<size_t>(n) + 2, count));
        // Every successful project write is reported, so a write over head bytes 4-5 ends the MTP
        // firmware's marker.
        if (ok && command == 0x12) mtp_.projectWritten(address, count);
        out.push_back(ok ? ack() : refused());
        return true;
    }
    case 0x13:
    case 0x15:
    case 0x16:
    case 0x26: {
        const int n = addressBytes(command);
        const uint32_t address = le(&m[1], n);
        const size_t count = m[static_cast<size_t>(n) + 1];
        if (count > kPiece) return true;  // unanswered: the read times out
        std::vector<uint8_t> data = dataReply();
        const auto bytes = std::span(data).first(count);
        // For family 1, 0x26 reads project memory as 0x13 does. 0x16 doubles its word address into
        // the chip model's byte address, so word 0x2000 reads from byte 0x4000.
        if (command == 0x26 && p.family() != 1) mtp_.readEeprom(p, address, bytes);
        else if (command == 0x15) p.informationMemory().read(address, bytes);
        else if (command == 0x16) p.chip().memory.read(uint64_t{address} * 2, bytes);  // word address
        else p.projectMemory().read(address, bytes);
        // Test fault on 0x13 only. If the corrupt address lies in [address, address + count), the
        // low bit of that byte flips: address 0x100, count 32, corrupt 0x105 flips data[5].
        if (command == 0x13 && burn_.corruptReadAddress && *burn_.corruptReadAddress >= address &&
            *burn_.corruptReadAddress < address + count)
            data[*burn_.corruptReadAddress - address] ^= 0x01;
        // Family 1 sends an acknowledge before the 0x26 data. Families 3 and 5 send the data
        // alone.
        if (command == 0x26 && p.family() == 1) out.push_back(ack());
        out.push_back(std::move(data));
        return true;
    }
    case 0x20:
        // Message bytes 1-8 are kept even when power-on is refused, and byte 7 becomes the id the
        // MTP firmware announces. An empty socket refuses before the socket chip is asked, so the
        // chip stays off.
        std::copy_n(&m[1], powerOn_.size(), powerOn_.begin());
        out.push_back(p.chip().present && socket_.powerOn(&m[1]) ? ack() : refused());
        return true;
    case 0x21:
        socket_.powerOff();
        out.push_back(ack());
        return true;
    // With a forced verdict burnJob does not run and the counts stay unchanged. The optional 0
    // reply is the acknowledge. The verdict reply has 0 or 1 in byte 0 and the code in byte 1, and
    // holdReply keeps it back for emptyPolls reads. Below 0, no verdict is sent, but the burn
    // still runs.
    case kCmdProgram: {
        plain_.push_back(command);
        const uint8_t code = burn_.verdictCode ? *burn_.verdictCode : burnJob(p);
        if (burn_.acknowledge) out.push_back(replyByte(0));
        if (burn_.emptyPolls >= 0) {
            out.push_back(replyByte(code == 0 ? 0 : 1));
            out.back()[1] = code;
            p.holdReply(out.size() - 1, burn_.emptyPolls);
        }
        return true;
    }
    case kCmdSoftReset:
        plain_.push_back(command);
        // Only a Tq programmer is armed. On any other kind, a soft reset clears an earlier arming.
        armed_ = p.kind() == ProgrammerKind::Tq;
        return true;
    case kCmdGetVersion: {
        std::vector<uint8_t> data(corvix::protocol::kInputReportSize, 0);
        const std::string& version = p.firmwareVersion;
        // Up to 8 version bytes from byte 0, byte 8 left 0, then the uid from byte 9.
        std::copy_n(version.begin(), std::min<size_t>(version.size(), 8), data.begin());
        std::copy(p.uid.begin(), p.uid.end(), data.begin() + 9);
        out.push_back(std::move(data));
        return true;
    }
    case kCmdOperationCount: {
        // Total, then successful burns, each as a little-endian 32-bit value.
        if (m[1] != 0x02) return false;
        std::vector<uint8_t> data(8, 0);
        corvix::protocol::putLe32(&data[0], total_);
        corvix::protocol::putLe32(&data[4], successful_);
        out.push_back(std::move(data));
        return true;
    }
    default:
        // Families 3 and 5 pass anything else to the MTP firmware, with powerOn_[6] (message byte
        // 7 of the last power-on) as the announced id.
        return p.family() != 1 && mtp_.answer(p, m, burn_.chipId, powerOn_[6], out);
    }
}

// Knobs are tried in the order they were added. A matching knob that still has skips spends one,
// and the search goes on. The first matching knob with no skips left spends one count, alters its
// reply and ends the search, so at most one knob changes a packet's replies. A replyIndex past the
// replies spends the count but changes nothing.
void OtpPacketHandler::applyKnobs(uint8_t command, std::vector<std::vector<uint8_t>>& out) {
    for (auto& k : knobs_) {
        if (k.command != command || k.count <= 0) continue;
        if (k.skip > 0) {
            --k.skip;
            continue;
        }
        --k.count;
        if (k.replyIndex >= out.size()) return;
        auto& reply = out[k.replyIndex];
        switch (k.kind) {
        case OtpKnob::Kind::WrongAck: reply[0] = k.value; break;
        case OtpKnob::Kind::NoReply: out.erase(out.begin() + static_cast<std::ptrdiff_t>(k.replyIndex)); break;
        // ShortReply only ever shortens a reply. NoReply removes the reply, so later replies move
        // up one index.
        case OtpKnob::Kind::ShortReply: reply.resize(std::min<size_t>(reply.size(), k.value)); break;
        }
        return;
    }
}

// The firmware's own checks of the job, then the burn: a chip bit goes from
// 1 to 0 only. An MTP job goes to the MTP firmware.
uint8_t OtpPacketHandler::burnJob(SimulatedProgrammer& p) {
    // An empty socket fails before any count changes.
    if (!p.chip().present) return kOtpNoChip;
    if (p.family() != 1) return mtp_.burn(p, burn_.chipId, total_, successful_);
    const ByteMemory& m = p.projectMemory();
    // Head bytes 2-3 give the code length in words. The code starts at byte 32 and its CRC follows
    // it: 100 words put the CRC at 32 + 200 = 232.
    const uint32_t words = le16At(m, 2);
    if (words > kJobMaxWords) return kOtpJobNotLoaded;
    const uint32_t a = kJobCode + 2 * words;
    if (crcOf(m, kJobCode, a, crcOf(m, 16, 32)) != le16At(m, a)) return kOtpJobNotLoaded;
    // After the code CRC come 6 bytes, 12 per entry counted by byte a+2, then 10. With bit 0x20 of
    // byte 0, a further part follows: 6 bytes plus 4 per count in its low three bits. For a = 232
    // and two entries, next = 232 + 6 + 24 + 10 = 272, and the CRC over bytes 0-271 must be at
    // 272.
    uint32_t next = a + 6 + 12u * m.at(a + 2) + 10;
    if (m.at(0) & 0x20) next += (m.at(next) & 7u) * 4 + 6;
    if (crcOf(m, 0, next) != le16At(m, next)) return kOtpJobNotLoaded;
    // Without a chipId, any trailer id passes.
    if (burn_.chipId && m.at(kJobTrailer + 29) != *burn_.chipId) return kOtpWrongChipId;
    // Head bytes 4-7 hold the burn limit little-endian. A limit of 0 means no limit.
    const uint32_t limit = uint32_t{m.at(4)} | uint32_t{m.at(5)} << 8 | uint32_t{m.at(6)} << 16 |
                           uint32_t{m.at(7)} << 24;
    // total_ counts every job that passed its checks, including one the limit then stops.
    // successful_ counts only finished burns, so a limit of 3 refuses the fourth burn while total_
    // keeps rising.
    ++total_;
    if (limit != 0 && successful_ >= limit) return kOtpBurnLimit;
    SparseMemory& chip = p.chip().memory;
    // ANDs the job word into the chip word byte by byte, so a 0 bit stays 0: chip 0x0F0F with job
    // 0x00FF leaves 0x000F.
    const auto burnWord = [&](uint32_t wordAddress, uint16_t value) {
        const uint64_t at = uint64_t{wordAddress} * 2;
        const std::array<uint8_t, 2> bytes{static_cast<uint8_t>(chip.at(at) & value),
                                           static_cast<uint8_t>(chip.at(at + 1) & (value >> 8))};
        chip.write(at, bytes);
    };
    for (uint32_t i = 0; i < words; ++i) burnWord(i, le16At(m, kJobCode + 2 * i));
    // Only the option words the trailer's masks mark, the code CRC's words
    // among them when the masks take them.
    const uint8_t maskLow = m.at(kJobTrailer + 16);
    const uint8_t maskHigh = m.at(kJobTrailer + 17);
    // Bit n of the low mask burns head word n (bytes 16 + 2n) as option word n. Bit n of the high
    // mask burns trailer word n as option word 8 + n.
    for (uint32_t n = 0; n < 8; ++n) {
        if ((maskLow >> n) & 1) burnWord(kChipOptionBase + n, le16At(m, 16 + 2 * n));
        if ((maskHigh >> n) & 1) burnWord(kChipOptionBase + 8 + n, le16At(m, kJobTrailer + 2 * n));
    }
    ++successful_;
    return kOtpBurned;
}

// armed_ is cleared before the burn, so each soft reset allows one burn, whatever its verdict.
std::optional<uint8_t> OtpPacketHandler::pressStartKey(SimulatedProgrammer& programmer) {
    std::lock_guard lock(mutex_);
    if (!armed_) return std::nullopt;
    armed_ = false;
    return burn_.verdictCode ? *burn_.verdictCode : burnJob(programmer);
}

void OtpPacketHandler::setBurnBehaviour(OtpBurnBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    burn_ = behaviour;
}

// These are the values the limit check compares against: successful 5 with a head limit of 5 makes
// the next burn fail with kOtpBurnLimit.
void OtpPacketHandler::setBurnCounts(uint32_t total, uint32_t successful) {
    std::lock_guard lock(mutex_);
    total_ = total;
    successful_ = successful;
}

std::pair<uint32_t, uint32_t> OtpPacketHandler::burnCounts() const {
    std::lock_guard lock(mutex_);
    return {total_, successful_};
}

std::vector<uint8_t> OtpPacketHandler::runArguments() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock.
    return mtp_.runArguments();
}

void OtpPacketHandler::addKnob(OtpKnob knob) {
    std::lock_guard lock(mutex_);
    knobs_.push_back(knob);
}

void OtpPacketHandler::clearKnobs() {
    std::lock_guard lock(mutex_);
    knobs_.clear();
}

void OtpPacketHandler::setBusyQueries(int busyQueries) {
    std::lock_guard lock(mutex_);
    socket_.setBusyQueries(busyQueries);
}

void OtpPacketHandler::setStatus(uint8_t status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void OtpPacketHandler::setCounter(uint32_t counter) {
    std::lock_guard lock(mutex_);
    counter_ = counter;
}

std::vector<std::array<uint8_t, 32>> OtpPacketHandler::blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::array<uint8_t, 8> OtpPacketHandler::lastPowerOn() const {
    std::lock_guard lock(mutex_);
    return powerOn_;
}

bool OtpPacketHandler::powered() const {
    std::lock_guard lock(mutex_);
    return socket_.powered();
}

void OtpPacketHandler::setSocketChip(std::optional<std::array<uint8_t, 5>> powerOnBytes, int busyQueries) {
    std::lock_guard lock(mutex_);
    socket_.expectPowerOn(powerOnBytes);
    socket_.setBusyQueries(busyQueries);
}

std::vector<uint8_t> OtpPacketHandler::plainCommands() const {
    std::lock_guard lock(mutex_);
    return plain_;
}

}  // namespace quenlor::sim

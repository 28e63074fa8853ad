#include "sim/programmer/otp_packet_handler.h"

#include <algorithm>

#include "vendor/corvix/corvix_protocol.h"

namespace quenlor::sim {

namespace {

constexpr size_t kPiece = 32;
constexpr uint8_t kCmdProgram = 66;
constexpr uint8_t kCmdSoftReset = 53;

uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool otpFamily(uint8_t family) { return family == 1 || family == 3 || family == 5; }

std::vector<uint8_t> ack() { return replyByte(kOtpAck); }
std::vector<uint8_t> refused() { return replyByte(0); }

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

bool OtpPacketHandler::handle(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& out) {
    if (!otpFamily(p.family())) return false;
    std::lock_guard lock(mutex_);
    if (!answer(p, m, out)) return false;
    applyKnobs(m[0], out);
    return true;
}

bool OtpPacketHandler::answer(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& out) {
    const uint8_t command = m[0];
    switch (command) {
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
        out.back()[1] = status_;
        return true;
    case 0x06:
        out.push_back(ack());
        out.push_back(replyByte(0));
        corvix::protocol::putLe32(&out.back()[1], counter_);
        return true;
    case 0x12:
    case 0x14: {
        const int n = addressBytes(command);
        const uint32_t address = le(&m[1], n);
        const size_t count = m[static_cast<size_t>(n) + 1];
        ByteMemory& memory = command == 0x12 ? p.projectMemory() : p.informationMemory();
        const bool ok = count <= kPiece && memory.write(address, std::span(m).subspan(static_cast<size_t>(n) + 2, count));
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
        if (command == 0x15) p.informationMemory().read(address, bytes);
        else if (command == 0x16) p.chip().memory.read(uint64_t{address} * 2, bytes);  // word address
        else p.projectMemory().read(address, bytes);
        if (command == 0x26 && p.family() == 1) out.push_back(ack());
        out.push_back(std::move(data));
        return true;
    }
    case 0x20:
        std::copy_n(&m[1], powerOn_.size(), powerOn_.begin());
        powered_ = true;
        out.push_back(ack());
        return true;
    case 0x21:
        powered_ = false;
        out.push_back(ack());
        return true;
    case kCmdProgram:
    case kCmdSoftReset:
        plain_.push_back(command);
        return true;
    default:
        return false;
    }
}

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
        case OtpKnob::Kind::ShortReply: reply.resize(std::min<size_t>(reply.size(), k.value)); break;
        }
        return;
    }
}

void OtpPacketHandler::addKnob(OtpKnob knob) {
    std::lock_guard lock(mutex_);
    knobs_.push_back(knob);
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
    return powered_;
}

std::vector<uint8_t> OtpPacketHandler::plainCommands() const {
    std::lock_guard lock(mutex_);
    return plain_;
}

}  // namespace quenlor::sim

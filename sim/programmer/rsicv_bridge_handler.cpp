/*
 * Answers reports only while the programmer is set to the RISC-V family. A report with a non-zero
 * last byte carries that many bytes for the loader, and the loader's replies come back as
 * zero-padded 64-byte reports. Other reports start and stop the bridge, switch target power or
 * write programmer memory, and anything unknown returns false.
 */
#include "sim/programmer/rsicv_bridge_handler.h"

#include <algorithm>
#include <cstring>

namespace quenlor::sim {

namespace {

constexpr uint8_t kAck = 3;

bool restIsZero(const Message& m, size_t from) {
    return std::all_of(m.begin() + static_cast<std::ptrdiff_t>(from), m.end(), [](uint8_t b) { return b == 0; });
}

uint32_t bigEndian32(const Message& m, size_t at) {
    return (uint32_t{m[at]} << 24) | (uint32_t{m[at + 1]} << 16) | (uint32_t{m[at + 2]} << 8) | m[at + 3];
}

}  // namespace

bool RsicvBridgeHandler::handle(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& out) {
    if (p.family() != kRsicvFamily) return false;
    if (m[63] != 0) {
        // Bytes for the chip's UART; what it sends back returns in 64-byte
        // reports. An empty socket sends nothing back.
        if (!bridgeOn_ || !powered_ || !p.chip().present) return true;
        // Capped at 63 so the count byte itself is never passed on. A 70-byte loader reply returns
        // as two reports, the second with 6 data bytes and 58 zeros.
        const size_t count = std::min<size_t>(m[63], 63);
        for (auto& reply : loader_->receive(std::span(m.data(), count))) {
            for (size_t at = 0; at < reply.size(); at += 64) {
                std::vector<uint8_t> report(64, 0);
                std::copy(reply.begin() + static_cast<std::ptrdiff_t>(at),
                          reply.begin() + static_cast<std::ptrdiff_t>(std::min(reply.size(), at + 64)), report.begin());
                out.push_back(std::move(report));
            }
        }
        return true;
    }
    // Bytes 1-4 are the baud rate, little-endian, and every later byte must be 0. With
    // refuseBridge set, it answers 0 and the bridge stays off.
    if (m[0] == '1' && restIsZero(m, 5)) {
        baud_ = uint32_t{m[1]} | (uint32_t{m[2]} << 8) | (uint32_t{m[3]} << 16) | (uint32_t{m[4]} << 24);
        bridgeOn_ = !refuseBridge;
        out.push_back(replyByte(refuseBridge ? 0 : kAck));
    } else if (std::memcmp(m.data(), "2STOP", 5) == 0 && restIsZero(m, 5)) {
        bridgeOn_ = false;
        out.push_back(replyByte(kAck));
    } else if (m[0] == 'p' && restIsZero(m, 2)) {
        powered_ = m[1] != 0;
        if (!powered_) loader_->reset();
        out.push_back(replyByte(kAck));
    } else if (m[0] == 0xFE && restIsZero(m, 1)) {
        p.projectMemory().erase();
        out.push_back(replyByte(kAck));
    } else if (m[0] == 0xF6 || m[0] == 0xE4) {
        auto& memory = m[0] == 0xF6 ? p.projectMemory() : p.informationMemory();
        const size_t count = std::min<size_t>(m[5], 32);
        out.push_back(replyByte(memory.write(bigEndian32(m, 1), std::span(m).subspan(6, count)) ? kAck : 0));
    } else {
        return false;
    }
    return true;
}

}  // namespace quenlor::sim

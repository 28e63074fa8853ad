/*
 * Turns the OTP programmer's requests into output reports and reads its replies through the
 * session. SendPacket builds every report: byte 0 stays the report id 0, byte 1 is the command and
 * the payload follows. The block reads and writes all go through WritePieces or ReadPieces, which
 * split a block into 32-byte pieces, each with a little-endian address of 2 or 3 bytes and a count
 * byte. Acknowledges are read by ReadAck and judged against kAck by the session. A request that
 * cannot be encoded is marked NotSent before any report leaves.
 */
#include "programmer/burners/otp/otp_usb_pack.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "protocol/corvix_protocol.h"

namespace quenlor {

namespace {

constexpr uint32_t kOtpReadTimeoutMs = 1000;
constexpr uint32_t kOtpAckTimeoutMs = 2000;
constexpr int kOtpAckTries = 4;
constexpr int kCounterReads = 80;
constexpr uint32_t kWriteFlashMax = 65;

// A block of `length` bytes from `address` stays inside an address field of
// `bytes` bytes.
bool fitsField(uint32_t address, uint32_t length, int bytes) {
    // The limit is computed in 64 bits, and the length is compared with limit minus address so the
    // sum cannot wrap. With 3 bytes the limit is 0x1000000, so address 0xFFFFF0 with length 32 is
    // refused because only 16 bytes remain.
    const uint64_t limit = uint64_t{1} << (8 * bytes);
    return address < limit && length <= limit - address;
}

}  // namespace

bool COtpUsbPack::SendPacket(uint8_t command, const uint8_t* payload, size_t payloadLength) {
    std::array<uint8_t, corvix::protocol::kOutputReportSize> report{};
    report[1] = command;
    // The payload must fit in the report after the id and command bytes.
    if (payloadLength > report.size() - 2) return Session().Fail(LinkOutcome::NotSent);
    if (payloadLength) std::memcpy(&report[2], payload, payloadLength);
    return Session().SendReport(report.data(), kMessageWriteTimeoutMs);
}

bool COtpUsbPack::ReadAck(uint8_t* buffer, uint32_t length, int tries) {
    if (!buffer || length == 0 || length > kReplySize) return Session().Fail(LinkOutcome::NotSent);
    // Each try waits once for up to 2000 ms and returns at the first reply, whatever its bytes
    // are.
    for (int i = 0; i < tries; ++i)
        if (Session().AwaitReply(buffer, length, ReplyWait::once(kOtpAckTimeoutMs))) return true;
    return false;
}

bool COtpUsbPack::Acknowledged() {
    uint8_t ack = 0;
    // Judge runs only when a byte actually arrived.
    return ReadAck(&ack, 1, kOtpAckTries) && Session().Judge(ack == kAck);
}

bool COtpUsbPack::WritePieces(uint8_t command, int addressBytes, uint32_t address, const uint8_t* data,
                              uint32_t length, uint32_t ackLength) {
    // A request that cannot be sent is the session's NotSent, so its cause is told right.
    if ((length && !data) || !fitsField(address, length, addressBytes)) return Session().Fail(LinkOutcome::NotSent);
    // A length of 70 gives pieces of 32, 32 and 6 bytes at address, address+32 and address+64. A
    // length of 0 sends nothing and returns true.
    for (uint32_t done = 0; done < length; done += kPiece) {
        const uint32_t count = std::min(kPiece, length - done);
        std::array<uint8_t, 4 + kPiece> payload{};
        const uint32_t at = address + done;
        // The address is sent low byte first: 0x012345 in 3 bytes is 45 23 01.
        for (int i = 0; i < addressBytes; ++i) payload[static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
        payload[static_cast<size_t>(addressBytes)] = static_cast<uint8_t>(count);
        std::memcpy(&payload[static_cast<size_t>(addressBytes) + 1], data + done, count);
        if (!SendPacket(command, payload.data(), static_cast<size_t>(addressBytes) + 1 + count)) return false;
        std::array<uint8_t, 2> ack{};
        // The acknowledge is 1 or 2 bytes read into a 2-byte array, and only its first byte is
        // judged.
        if (!ReadAck(ack.data(), ackLength, kOtpAckTries) || !Session().Judge(ack[0] == kAck)) return false;
    }
    return true;
}

bool COtpUsbPack::ReadPieces(uint8_t command, int addressBytes, uint32_t address, uint8_t* buffer, uint32_t length,
                             uint32_t timeoutMs, uint32_t lastShortTimeoutMs, bool blockAck) {
    if ((length && !buffer) || !fitsField(address, length, addressBytes)) return Session().Fail(LinkOutcome::NotSent);
    for (uint32_t done = 0; done < length; done += kPiece) {
        const uint32_t count = std::min(kPiece, length - done);
        std::array<uint8_t, 4> payload{};
        const uint32_t at = address + done;
        for (int i = 0; i < addressBytes; ++i) payload[static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
        payload[static_cast<size_t>(addressBytes)] = static_cast<uint8_t>(count);
        if (!SendPacket(command, payload.data(), static_cast<size_t>(addressBytes) + 1)) return false;
        // A short last piece gets its own wait. For ReadCode with length 70, the two full pieces
        // wait 1000 ms and the 6-byte piece waits 2000 ms.
        const uint32_t wait = count < kPiece ? lastShortTimeoutMs : timeoutMs;
        const bool got = blockAck ? ReadBlockReply(buffer + done, count, wait)
                                  : Session().AwaitReply(buffer + done, count, ReplyWait::once(wait));
        if (!got) return false;
    }
    return true;
}

uint8_t COtpUsbPack::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    // 65 bytes is the most allowed, sent as pieces of 32, 32 and 1.
    if (length > kWriteFlashMax) {
        Session().Fail(LinkOutcome::NotSent);
        return 0;
    }
    // Command 0x12 takes a 3-byte address and a 2-byte acknowledge; the timeout argument is not
    // used.
    return WritePieces(0x12, 3, address, data, length, 2) ? 1 : 0;
}

bool COtpUsbPack::WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    // Command 0x14 takes a 2-byte address and a 1-byte acknowledge.
    return WritePieces(0x14, 2, address, data, length, 1);
}

uint8_t COtpUsbPack::ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t) {
    return ReadPieces(0x13, 3, address, buffer, length, kOtpReadTimeoutMs, kOtpReadTimeoutMs, false) ? 1 : 0;
}

uint8_t COtpUsbPack::ReadCode(uint32_t addressLow, uint32_t, uint8_t* buffer, uint32_t length, uint32_t) {
    // addressHigh is ignored and only the low 24 bits of addressLow are sent.
    return ReadPieces(0x16, 3, addressLow & 0xFFFFFF, buffer, length, kOtpReadTimeoutMs, 2000, false) ? 1 : 0;
}

bool COtpUsbPack::ReadBlockAck(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    // Each piece is acknowledged before its data arrives.
    return ReadPieces(0x26, 3, address, buffer, length, timeoutMs, timeoutMs, true);
}

bool COtpUsbPack::ReadBlockReply(uint8_t* out, uint32_t count, uint32_t) {
    // The acknowledge waits up to four times 2000 ms and the data waits 1000 ms; the third
    // argument is not used here.
    return Acknowledged() && Session().AwaitReply(out, count, ReplyWait::once(kOtpReadTimeoutMs));
}

uint8_t COtpUsbPack::ReadData64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t) {
    return ReadPieces(0x15, 2, address, buffer, length, kOtpReadTimeoutMs, kOtpReadTimeoutMs, false) ? 1 : 0;
}

uint8_t COtpUsbPack::OtherCmd(uint32_t code, const uint8_t* buffer) {
    if (!buffer) return 0;
    // Exactly 60 bytes are sent from buffer, and code is cut to its low 8 bits.
    return SendPacket(static_cast<uint8_t>(code), buffer, 60) ? 1 : 0;
}

// Nothing is sent and the result is always false.
bool COtpUsbPack::SendRunCommand(uint8_t) { return false; }

uint8_t COtpUsbPack::GetStatus() {
    static constexpr uint8_t kSub = 0x02;
    if (!SendPacket(0x04, &kSub, 1)) return 0;
    std::array<uint8_t, 2> reply{};
    // The reply is the acknowledge byte followed by the status, so a status of 0 cannot be told
    // apart from a failure.
    if (!ReadAck(reply.data(), 2, kOtpAckTries) || !Session().Judge(reply[0] == kAck)) return 0;
    return reply[1];
}

bool COtpUsbPack::SendCmdAck(uint8_t command) { return SendPacket(command, nullptr, 0) && Acknowledged(); }

bool COtpUsbPack::SendFeature(const uint8_t* record5, uint8_t value, uint8_t) {
    if (!record5) return false;
    // The five record bytes, then a zero, then value; secondValue is not sent in this form.
    std::array<uint8_t, 7> payload{record5[0], record5[1], record5[2], record5[3], record5[4], 0, value};
    return SendPacket(kCmdPowerOn, payload.data(), payload.size()) && Acknowledged();
}

bool COtpUsbPack::PowerOn(const uint8_t* parameters5) {
    // A null pointer returns false without marking the session.
    return parameters5 && SendPacket(kCmdPowerOn, parameters5, 5) && Acknowledged();
}

bool COtpUsbPack::PowerOff() { return SendPacket(0x21, nullptr, 0) && Acknowledged(); }

int64_t COtpUsbPack::QueryCounter(uint32_t value) {
    // value goes low byte first, followed by the constant 2.
    const std::array<uint8_t, 5> payload{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24), 2};
    if (!SendPacket(0x06, payload.data(), payload.size()) || !Acknowledged()) return -1;
    std::array<uint8_t, 5> reply{};
    // Up to 80 waits of 1000 ms each. Byte 0 of the answer is not checked, and bytes 1-4 form the
    // little-endian count: 00 10 27 00 00 gives 10000.
    for (int i = 0; i < kCounterReads; ++i) {
        if (Session().AwaitReply(reply.data(), 5, ReplyWait::once(kOtpReadTimeoutMs)))
            return static_cast<int64_t>(uint32_t{reply[1]} | uint32_t{reply[2]} << 8 | uint32_t{reply[3]} << 16 |
                                        uint32_t{reply[4]} << 24);
    }
    return -1;
}

bool COtpUsbPack::SendCmd(uint8_t command) { return SendPacket(command, nullptr, 0); }

bool COtpUsbPack::WriteRawReport(const uint8_t* data, uint32_t length) {
    // The data starts right after the report id, so the caller supplies its own command byte.
    if ((length && !data) || length > kMessageSize) return Session().Fail(LinkOutcome::NotSent);
    std::array<uint8_t, corvix::protocol::kOutputReportSize> report{};
    if (length) std::memcpy(&report[1], data, length);
    return Session().SendReport(report.data(), kMessageWriteTimeoutMs);
}

bool COtpUsbPack::WriteBlock32(const uint8_t* block32) {
    // Exactly one 32-byte piece goes out under command 0x01.
    return block32 && SendPacket(0x01, block32, kPiece) && Acknowledged();
}

}  // namespace quenlor

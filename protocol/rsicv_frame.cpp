/*
 * Builds the serial loader's request frames, takes them apart again, and builds its replies, all
 * little-endian. A request is the 4-byte magic, the marker, the command, two header bytes taken
 * from FrameBuilder's state, a 16-bit length and a 16-bit sum of the first 10 bytes. Every command
 * but the handshake then adds a 32-bit payload sum and the payload, and the length counts those 4
 * sum bytes plus the payload. FrameBuilder's public methods set its state and payload and all go
 * through frame(). frameSize and parseFrame read the same layout back, and makeReply writes the
 * reply form, with status and command in bytes 5 and 6.
 */
#include "protocol/rsicv_frame.h"

#include <algorithm>
#include <cstring>

namespace quenlor {

// The sum wraps modulo 2^32. A null pointer or a count of 0 or less gives 0. Example: the bytes FF
// 02 sum to 0x101.
uint32_t CalcByteSum(const uint8_t* bytes, int count) {
    uint32_t sum = 0;
    for (int i = 0; bytes && i < count; ++i) sum += bytes[i];
    return sum;
}

}  // namespace quenlor

namespace quenlor::rsicv {

namespace {

// Little-endian: 0x1234 goes out as 34 12.
void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads two bytes little-endian; the caller must make sure both are there.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The caller keeps from + count within b. The count is narrowed to int for CalcByteSum.
uint32_t byteSum(const Bytes& b, size_t from, size_t count) {
    return CalcByteSum(b.data() + from, static_cast<int>(count));
}

}  // namespace

// A handshake comes out as the 12-byte header alone, with length 0. Every other command is 16
// header bytes plus the payload. Example: a start frame with its 4-byte address has length 8 and
// is 20 bytes long.
Bytes FrameBuilder::frame(Command command, const Bytes& payload) const {
    Bytes b;
    b.reserve(kHeaderSize + payload.size());
    put32(b, kMagic);
    b.push_back(kMarker);
    b.push_back(static_cast<uint8_t>(command));
    b.push_back(byte6_);
    b.push_back(byte7_);
    put16(b, static_cast<uint16_t>(command == Command::Handshake ? 0 : payload.size() + 4));
    // The header sum covers bytes 0 to 9, the length included, so it must come after the length.
    // Only its low 16 bits are kept.
    put16(b, static_cast<uint16_t>(byteSum(b, 0, 10)));
    if (command == Command::Handshake) return b;
    put32(b, CalcByteSum(payload.data(), static_cast<int>(payload.size())));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes FrameBuilder::handshake() const { return frame(Command::Handshake, {}); }

// Rewrites both header bytes for this frame and every later one: byte 6 becomes 0, and byte 7 the
// memory code, with kAddressPresent added when first. The payload is the little-endian address
// when first, then count bytes of data. A null data pointer sends no data bytes.
Bytes FrameBuilder::write(uint32_t address, const uint8_t* data, size_t count, bool first, Memory memory) {
    byte6_ = 0;
    byte7_ = static_cast<uint8_t>(static_cast<uint8_t>(memory) | (first ? kAddressPresent : 0));
    // Sized once: growing the vector piecewise here makes GCC 12 at -O3 see
    // a copy into a region of size 0 that cannot happen.
    const size_t head = first ? 4 : 0;
    Bytes payload(head + (data ? count : 0));
    for (size_t i = 0; i < head; ++i) payload[i] = static_cast<uint8_t>(address >> (8 * i));
    if (data && count) std::memcpy(payload.data() + head, data, count);
    return frame(Command::Write, payload);
}

Bytes FrameBuilder::erase(uint32_t start, uint16_t blocks) const {
    Bytes payload;
    put32(payload, start);
    put32(payload, blocks);
    return frame(Command::Erase, payload);
}

// From now on every read frame carries 0D FF in its last two payload bytes instead of zeros; the
// flag is never cleared.
Bytes FrameBuilder::identify() {
    identified_ = true;
    return frame(Command::Identify, Bytes(kIdentifyPayload.begin(), kIdentifyPayload.end()));
}

// Sets byte 6 to 0x10 and byte 7 to 0 for this frame and later ones. The count goes out in 4-byte
// units, rounded down: 256 bytes is sent as 64, and 6 bytes as 1.
Bytes FrameBuilder::read(uint32_t address, uint32_t count) {
    byte6_ = 0x10;
    byte7_ = 0;
    Bytes payload;
    put32(payload, address);
    put16(payload, static_cast<uint16_t>(count / 4));
    payload.push_back(identified_ ? 0x0D : 0x00);
    payload.push_back(identified_ ? 0xFF : 0x00);
    return frame(Command::Read, payload);
}

Bytes FrameBuilder::start(uint32_t address) const {
    Bytes payload;
    put32(payload, address);
    return frame(Command::Start, payload);
}

// Byte 0 is compared with 0xD4, kMagic's low byte as put32 lays it out. Byte 5 is where makeReply
// puts the status.
bool replyGood(const uint8_t* reply, size_t size) { return reply && size >= 6 && reply[0] == 0xD4 && reply[5] == 0; }

// Only the magic and the length are checked, not the header sum. A zero length means a bare
// 12-byte handshake header; otherwise the length counts from byte 12, so a length of 8 gives 20
// bytes.
std::optional<size_t> frameSize(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kHandshakeSize || get32(bytes) != kMagic) return std::nullopt;
    const uint16_t length = get16(bytes + 8);
    return length == 0 ? kHandshakeSize : kHandshakeSize + length;
}

// The header sum is compared even without a magic check. A zero length is a handshake, whose
// payload check passes trivially. A length below 4, or a size short of 12 + length, leaves the
// payload empty and payloadSumOk false. The payload runs from byte 16 to 12 + length, so a length
// of 8 yields 4 payload bytes.
Frame parseFrame(const uint8_t* bytes, size_t size) {
    Frame f;
    if (!bytes || size < kHandshakeSize) return f;
    f.command = static_cast<Command>(bytes[5]);
    f.byte6 = bytes[6];
    f.byte7 = bytes[7];
    f.headerSumOk = get16(bytes + 10) == static_cast<uint16_t>(CalcByteSum(bytes, 10));
    const uint16_t length = get16(bytes + 8);
    if (length == 0) {
        f.payloadSumOk = true;
        return f;
    }
    if (length < 4 || size < kHandshakeSize + length) return f;
    f.payload.assign(bytes + kHeaderSize, bytes + kHandshakeSize + length);
    f.payloadSumOk = get32(bytes + 12) == CalcByteSum(f.payload.data(), static_cast<int>(f.payload.size()));
    return f;
}

// Unlike a request, a reply always carries the payload sum, even for empty data, whose length
// field is then 4. Byte 7 is always 0.
Bytes makeReply(Command command, uint8_t status, const Bytes& data) {
    Bytes b;
    b.reserve(kReplyHeaderSize + data.size());
    put32(b, kMagic);
    b.push_back(kMarker);
    b.push_back(status);
    b.push_back(static_cast<uint8_t>(command));
    b.push_back(0);
    put16(b, static_cast<uint16_t>(data.size() + 4));
    put16(b, static_cast<uint16_t>(byteSum(b, 0, 10)));
    put32(b, CalcByteSum(data.data(), static_cast<int>(data.size())));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The braced '1' zero-fills the other 63 bytes. The baud rate follows little-endian, so 115200 is
// 00 C2 01 00.
std::array<uint8_t, 64> bridgeStart(uint32_t baud) {
    std::array<uint8_t, 64> r{'1'};
    for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<uint8_t>(baud >> (8 * i));
    return r;
}

// Bytes after the text are zero.
std::array<uint8_t, 64> bridgeStop() { return {'2', 'S', 'T', 'O', 'P'}; }

// The report is 'p', the on byte, then zeros.
std::array<uint8_t, 64> bridgePower(uint8_t on) { return {'p', on}; }

}  // namespace quenlor::rsicv

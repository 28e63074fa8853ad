#pragma once
// Frames of the RISC-V chips' serial loader, built and taken apart as plain
// bytes. Both the link and the simulated loader use these, so the two can
// never disagree on a field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quenlor {

// Sum of `count` bytes as unsigned values; 0 for a count of 0 or less.
uint32_t CalcByteSum(const uint8_t* bytes, int count);

}  // namespace quenlor

namespace quenlor::rsicv {

inline constexpr uint32_t kMagic = 0xA1B2C3D4;
inline constexpr uint8_t kMarker = 0xEE;
inline constexpr size_t kHandshakeSize = 12;
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kReplyHeaderSize = 16;
inline constexpr uint8_t kAddressPresent = 0x04;

enum class Command : uint8_t { Handshake = 0, Write = 1, Erase = 3, Start = 4, Read = 5, Identify = 6 };
enum class Memory : uint8_t { Ram = 0, Flash = 1, Otp = 2 };

// Sent unchanged; their meaning belongs to the chip's loader.
inline constexpr std::array<uint8_t, 10> kIdentifyPayload{0x11, 0x11, 0x00, 0x41, 0x05, 0x00, 0x0D, 0xFF, 0x00, 0x00};

using Bytes = std::vector<uint8_t>;

// The one header record the operations share: bytes 6 and 7 keep what the
// last write or read frame put there, and a read carries 0D FF once an
// identify frame has gone out.
class FrameBuilder {
public:
    Bytes handshake() const;
    // Header, the address when `first`, then the data.
    Bytes write(uint32_t address, const uint8_t* data, size_t count, bool first, Memory memory);
    Bytes erase(uint32_t start, uint16_t blocks) const;
    Bytes identify();
    Bytes read(uint32_t address, uint32_t count);
    Bytes start(uint32_t address) const;

private:
    Bytes frame(Command command, const Bytes& payload) const;

    uint8_t byte6_ = 0;
    uint8_t byte7_ = 0;
    bool identified_ = false;
};

// A reply header is good when it starts with the magic's first byte and its
// status (byte 5) is 0. Fewer than 6 bytes are never good.
bool replyGood(const uint8_t* reply, size_t size);

// A frame as the loader sees it.
struct Frame {
    Command command{};
    uint8_t byte6 = 0;
    uint8_t byte7 = 0;
    Bytes payload;
    bool headerSumOk = false;
    bool payloadSumOk = false;
};

// Bytes needed for the whole frame whose header starts `bytes`: nullopt
// while fewer than 12 header bytes are present or the magic is not there.
std::optional<size_t> frameSize(const uint8_t* bytes, size_t size);
// Takes apart one whole frame of `size` bytes (from frameSize).
Frame parseFrame(const uint8_t* bytes, size_t size);
// A reply of the loader: 16-byte header (magic, marker, status, command,
// length) and `data` after it.
Bytes makeReply(Command command, uint8_t status, const Bytes& data);

// Programmer reports of the UART bridge (64 bytes each).
std::array<uint8_t, 64> bridgeStart(uint32_t baud);
std::array<uint8_t, 64> bridgeStop();
std::array<uint8_t, 64> bridgePower(uint8_t on);

}  // namespace quenlor::rsicv

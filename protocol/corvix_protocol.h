#pragma once
// Report layout of the library's own chip and programmer-memory commands, shared
// by the library (which sends them) and the simulated programmer (which answers
// them). The layout is written down in docs/programmer-hid-protocol.md.
#include <cstddef>
#include <cstdint>

namespace corvix::protocol {

inline constexpr uint16_t kLinkVendorId = 0x0D29;
inline constexpr uint16_t kTqVendorId = 0x0D28;
inline constexpr uint16_t kProductId = 0x0204;

inline constexpr size_t kOutputReportSize = 65;  // report id 0, then the 64-byte message
inline constexpr size_t kInputReportSize = 64;
inline constexpr size_t kMessageSize = 64;

// The application firmware's acknowledge byte.
inline constexpr uint8_t kAck = 3;

// Message byte 0 of every library command.
inline constexpr uint8_t kServicePrefix = 0xC5;

enum class Service : uint8_t {
    ConfigureVdd = 0x01,
    ConfigureAlgorithm = 0x02,
    InitMcu = 0x03,
    UnInitMcu = 0x04,
    EraseMcu = 0x05,
    WriteCode = 0x06,
    WriteOption = 0x07,
    ReadCode = 0x08,
    EraseFlash = 0x09,
    WriteFlash = 0x0A,
    ReadFlash = 0x0B,
    OtherCmd = 0x0C,
    CheckVersion = 0x0D,
    ReadOption = 0x0E,
};

// Request message offsets.
inline constexpr size_t kReqService = 1;
inline constexpr size_t kReqCount = 3;
inline constexpr size_t kReqAddress = 4;    // u64, little-endian
inline constexpr size_t kReqArgument = 12;  // u32, little-endian
inline constexpr size_t kReqData = 16;

// Reply offsets.
inline constexpr size_t kRepAck = 0;
inline constexpr size_t kRepService = 1;
inline constexpr size_t kRepResult = 2;
inline constexpr size_t kRepCount = 3;
inline constexpr size_t kRepValue = 4;  // u32, little-endian
inline constexpr size_t kRepData = 16;

// Data bytes carried by one request or reply.
inline constexpr size_t kPieceSize = 48;

inline void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t getLe32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline uint64_t getLe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace corvix::protocol

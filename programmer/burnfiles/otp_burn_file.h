#pragma once
// The OTP burn file as bytes: the plain layout (head, code, code CRC,
// calibration, open/short block, rolling code, file CRC, limit block,
// trailer), its two CRC-16s, the writer and the reader of the current and the
// old layout. Pure functions over OtpBurnFileImage, so the MTP burn file can
// build on them and a failed read never touches a burner.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "programmer/burners/otp/otp_records.h"

namespace quenlor {

// Byte helpers of the OTP and MTP burn-file writers.
namespace burn_bytes {

inline std::span<const uint8_t> bytesOf(const void* p, size_t n) { return {static_cast<const uint8_t*>(p), n}; }
inline std::span<const uint8_t> bytesOf(const std::string& s) { return bytesOf(s.data(), s.size()); }

inline void appendBytes(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

inline void appendLe16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// Code words as the file stores them, low byte first.
inline std::string codeBytes(std::span<const uint16_t> code) {
    std::string out;
    out.reserve(code.size() * 2);
    for (uint16_t w : code) appendLe16(out, w);
    return out;
}

}  // namespace burn_bytes

// Reads the file front to back and counts what it took.
class BurnFileCursor {
public:
    explicit BurnFileCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool take(void* out, size_t n) {
        if (bytes_.size() - pos_ < n) return false;
        // An empty part may come with no buffer at all (a code size of 0).
        if (n == 0) return true;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool le16(uint16_t& v) {
        uint8_t b[2];
        if (!take(b, 2)) return false;
        v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool le32(uint32_t& v) {
        uint8_t b[4];
        if (!take(b, 4)) return false;
        v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    size_t left() const { return bytes_.size() - pos_; }
    size_t pos() const { return pos_; }
    std::span<const uint8_t> peek(size_t n) const { return bytes_.subspan(pos_, std::min(n, left())); }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// What an OTP burn file carries.
struct OtpBurnFileImage {
    OtpHeadBlock block{};        // head, then trailer
    std::vector<uint16_t> code;  // the head's code size in words
    CaliBrate caliBrate{};
    std::array<CalibrateData, kOtpCalibrationMax> byData{};
    OpenShort openShort{};
    RolCode rolCode{};
    // The limit block, present when the head's ProgramLimit is nonzero.
    uint32_t currentTime = 0;
    std::array<uint8_t, 4> filePassword{};
    BoundIdList boundIds;
    uint8_t downloadLimit = 0;

    OtpBurnFileImage() {
        block.clear();
        std::memset(rolCode.bytes, 0, sizeof rolCode.bytes);
    }
    bool HasRolCode() const { return (block.head.flags & kOtpFlagRolCode) != 0; }
    bool HasLimits() const { return block.head.programLimit.get() != 0; }
    bool HasTrailer() const { return block.head.version > 31; }
};

// Bytes of a rolling-code block whose byte 0 is `byte0`.
inline size_t OtpRolCodeSize(uint8_t byte0) { return (byte0 & 7u) * 4 + 6; }

// CRC over option words 0x2000-0x2007 and `code`. It also stores itself in
// the low bytes of option words 0x2008 and 0x2009 and sets the mask of words
// 0x2008-0x200F by bits 4-5 of word 0x200D.
uint16_t OtpCodeCrc(OtpHeadBlock& block, std::span<const uint16_t> code);
// The code CRC (with its effects), then the CRC of every byte in front of
// the file's CheckSum.
uint16_t OtpFileCrc(OtpBurnFileImage& image);

// The plain file; the limit block only with `withLimits`. Nullopt when the
// image's code does not match the head's code size.
std::optional<std::string> BuildOtpBurnFile(OtpBurnFileImage& image, bool withLimits);

// How a read went: on failure the one log line; `oldLayout` once the head
// was read and showed the old layout (converted in `out` on success).
struct OtpBurnFileRead {
    bool ok = false;
    bool oldLayout = false;
    std::string error;
};
OtpBurnFileRead ParseOtpBurnFile(std::span<const uint8_t> bytes, int langId, OtpBurnFileImage& out);

// What the OTP and MTP readers share.
namespace burn_read {

OtpBurnFileRead failWith(OtpBurnFileRead r, std::string line);
// Text `id` with its two numbers filled in.
std::string format2(int id, int langId, unsigned a, unsigned b);
// Where a read of a `fileSize`-byte file stopped, counted in 16 bits as the
// format does.
std::string sizeLine(size_t fileSize, size_t consumed);
// The limit block's time, file password and bound ids, up to its download
// limit: empty when read, else why not.
std::string readLimitIds(BurnFileCursor& in, int langId, OtpBurnFileImage& out);

}  // namespace burn_read

}  // namespace quenlor

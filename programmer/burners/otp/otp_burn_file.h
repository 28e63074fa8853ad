#pragma once
// The OTP burn file as bytes: the plain layout (head, code, code CRC,
// calibration, open/short block, rolling code, file CRC, limit block,
// trailer), its two CRC-16s, the writer and the reader of the current and the
// old layout. Pure functions over OtpBurnFileImage, so the MTP burn file can
// build on them and a failed read never touches a burner.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "programmer/burners/otp/otp_records.h"

namespace quenlor {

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

}  // namespace quenlor

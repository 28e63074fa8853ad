#pragma once
// The rolling code as the OTP and MTP advanced pages edit it, read from and
// written into the burner's rolling-code block and head flags.
//
// OTP block: byte 0 holds the length - 1 (bits 0-2) and a flag (bit 7);
// then for each byte i its data and instruction kind, then each byte's word
// address (little-endian), then the span. The page edits up to four bytes; a
// longer code is read as four.
// MTP block: byte 0 the SN length, bytes 1-8 the SN, 9-10 the step's
// magnitude, 12 its sign (1 for a step of 0 or below); byte 13 is only read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "programmer/burners/otp/otp_records.h"

namespace quenlor {

inline constexpr uint8_t kRollKindMovlw = 4;
inline constexpr uint8_t kRollKindRetlw = 1;
inline constexpr int kOtpRollMaxLength = 4;

struct OtpRollingCode {
    bool enabled = false;
    bool keepBit7 = false;
    int length = 1;  // 1 to 4
    uint8_t span = 0;
    uint8_t kind = kRollKindMovlw;
    std::array<uint16_t, kOtpRollMaxLength> addresses{};
    std::array<uint8_t, kOtpRollMaxLength> data{};

    static OtpRollingCode Read(uint8_t headFlags, const RolCode& block);
    // Head bit 5 and the block's layout for `length` bytes; bits 3-6 of byte
    // 0 and the bytes past the layout stay.
    void Write(uint8_t& headFlags, RolCode& block) const;
};

// Two enabled rolling bytes (index below the length, rolling code on) with
// one address: the first such pair.
struct DuplicateRollAddress {
    int first;
    int second;
    uint16_t address;
};
std::optional<DuplicateRollAddress> FindDuplicateRollAddress(const OtpRollingCode& code);

// ---- MTP
inline constexpr size_t kMtpSnMaxBytes = 8;

// Rolling byte 0 as the SN length, at most 8 bytes.
size_t MtpSnBytes(const RolCode& block);
// The SN edit's exact length in characters.
int MtpSnTextLength(const RolCode& block, int wordWidth);
// The SN as "%02X" pairs: byte 0 / 2 bytes on a 14-bit chip (none for a
// length of 0 or 1), byte 0 bytes on a 16-bit one.
std::string MtpSnText(const RolCode& block, int wordWidth);
// The step as the page shows it: negative when byte 13 is 1.
int MtpStep(const RolCode& block);
// Bytes 1 to the SN length from the text's hex pairs (missing pairs 0), the
// step's magnitude and its sign in byte 12.
void WriteMtpRolling(RolCode& block, const std::string& snText, int step);
// The four code words from `address` lie inside the first `codeWordCount`
// words and are zero (only their low bytes on a 14-bit chip).
bool MtpRollingAreaBlank(std::span<const uint16_t> code, size_t codeWordCount, uint32_t address, int wordWidth);

// A chip password of up to four hexadecimal digits: characters 0-1 the high
// byte, 2-3 the low byte. Nothing when a character is not 0-9 or A-F.
std::optional<uint16_t> ParseChipPassword(const std::string& text);

}  // namespace quenlor

/*
 * Converts between the burner's rolling-code block plus head flags and the OtpRollingCode the OTP
 * page edits. The converter also provides the MTP helpers for the SN, the step and the blank check
 * of the code area, and parses the chip password. The OTP layout's offsets all depend on the code
 * length, so Read and Write must use the same clamped length; otherwise the addresses and the span
 * land at different bytes.
 */
#include "programmer/settings/otp_rolling_code.h"

#include <algorithm>
#include <cstdio>

#include "programmer/settings/hex_text.h"

namespace quenlor {

namespace {

constexpr uint8_t kLengthBits = 0x07;
constexpr uint8_t kBit7 = 0x80;

// For each byte i, its data sits at 1 + 2i and its kind at 2 + 2i.
size_t dataAt(int i) { return 1 + 2 * static_cast<size_t>(i); }
// Addresses follow the data/kind pairs; for length 4 they sit at bytes 9, 11, 13 and 15, and for
// length 1 at byte 3.
size_t addressAt(int length, int i) { return 1 + 2 * static_cast<size_t>(length + i); }
// For length 4 the span is at byte 17, and for length 1 at byte 5.
size_t spanAt(int length) { return 1 + 4 * static_cast<size_t>(length); }

}  // namespace

OtpRollingCode OtpRollingCode::Read(uint8_t headFlags, const RolCode& block) {
    OtpRollingCode code;
    const uint8_t* b = block.bytes;
    code.enabled = headFlags & kOtpFlagRolCode;
    code.keepBit7 = b[0] & kBit7;
    // Bits 0 to 2 plus 1 give 1 to 8, capped at 4, and the span and addresses are then read at the
    // offsets for that capped length.
    code.length = std::min((b[0] & kLengthBits) + 1, kOtpRollMaxLength);
    code.span = b[spanAt(code.length)];
    // Only the first byte's kind is read, and it serves the whole code.
    code.kind = b[2];
    for (int i = 0; i < code.length; ++i) {
        code.data[static_cast<size_t>(i)] = b[dataAt(i)];
        const size_t a = addressAt(code.length, i);
        // Little-endian: the low byte comes first.
        code.addresses[static_cast<size_t>(i)] = static_cast<uint16_t>(b[a] | b[a + 1] << 8);
    }
    return code;
}

void OtpRollingCode::Write(uint8_t& headFlags, RolCode& block) const {
    // Clamping keeps every offset at byte 17 or below, even for a length outside 1 to 4.
    const int n = std::clamp(length, 1, kOtpRollMaxLength);
    headFlags = static_cast<uint8_t>(enabled ? headFlags | kOtpFlagRolCode : headFlags & ~kOtpFlagRolCode);
    uint8_t* b = block.bytes;
    // 0x78 keeps bits 3 to 6, and bits 0 to 2 receive n - 1.
    b[0] = static_cast<uint8_t>((b[0] & 0x78) | (keepBit7 ? kBit7 : 0) | (n - 1));
    b[spanAt(n)] = span;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        b[dataAt(i)] = data[k];
        // Every rolling byte receives the same instruction kind.
        b[dataAt(i) + 1] = kind;
        const size_t a = addressAt(n, i);
        b[a] = static_cast<uint8_t>(addresses[k]);
        b[a + 1] = static_cast<uint8_t>(addresses[k] >> 8);
    }
}

std::optional<DuplicateRollAddress> FindDuplicateRollAddress(const OtpRollingCode& code) {
    if (!code.enabled) return std::nullopt;
    // Only the first n addresses are compared, so the unused slots never count as duplicates.
    const int n = std::clamp(code.length, 1, kOtpRollMaxLength);
    for (int j = 0; j < n; ++j)
        for (int k = j + 1; k < n; ++k)
            if (code.addresses[static_cast<size_t>(j)] == code.addresses[static_cast<size_t>(k)])
                return DuplicateRollAddress{j, k, code.addresses[static_cast<size_t>(j)]};
    return std::nullopt;
}

// The cap keeps the SN inside bytes 1 to 8.
size_t MtpSnBytes(const RolCode& block) { return std::min<size_t>(block.bytes[0], kMtpSnMaxBytes); }

int MtpSnTextLength(const RolCode& block, int wordWidth) {
    const int n = static_cast<int>(MtpSnBytes(block));
    // A 16-bit chip shows two characters per byte.
    return wordWidth == 16 ? 2 * n : n;
}

std::string MtpSnText(const RolCode& block, int wordWidth) {
    const size_t n = MtpSnBytes(block);
    size_t count = 0;
    if (wordWidth == 16) count = n;
    else if (wordWidth == 14 && n > 1) count = n / 2;
    return HexPairsText(block.bytes + 1, count);
}

int MtpStep(const RolCode& block) {
    const int magnitude = block.bytes[9] | block.bytes[10] << 8;
    // Bytes 9 to 10 hold a little-endian magnitude, and byte 13 equal to 1 makes the step
    // negative.
    return block.bytes[13] == 1 ? -magnitude : magnitude;
}

void WriteMtpRolling(RolCode& block, const std::string& snText, int step) {
    ReadHexPairs(snText, block.bytes + 1, MtpSnBytes(block));
    // The magnitude is capped at 0xFFFF; for example, a step of -3 stores 3 with sign byte 1, and
    // a step of 0 stores 0 with sign byte 1.
    const int magnitude = std::min(step < 0 ? -step : step, 0xFFFF);
    block.bytes[9] = static_cast<uint8_t>(magnitude);
    block.bytes[10] = static_cast<uint8_t>(magnitude >> 8);
    block.bytes[12] = step <= 0 ? 1 : 0;
}

bool MtpRollingAreaBlank(std::span<const uint16_t> code, size_t codeWordCount, uint32_t address, int wordWidth) {
    const size_t limit = std::min(codeWordCount, code.size());
    // The size_t cast keeps address + 4 from wrapping; for example, with a limit of 100, address
    // 97 needs word 100 and is rejected.
    if (static_cast<size_t>(address) + 4 > limit) return false;
    // A 14-bit chip tests only the low byte of each word.
    const uint16_t mask = wordWidth == 16 ? 0xFFFF : 0x00FF;
    for (uint32_t a = address; a < address + 4; ++a)
        if (code[a] & mask) return false;
    return true;
}

std::optional<uint16_t> ParseChipPassword(const std::string& text) {
    if (text.size() > 4) return std::nullopt;
    // Lowercase hex digits are rejected, as are texts longer than four characters.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    uint8_t bytes[2] = {};
    ReadHexPairs(text, bytes, 2);
    // The bytes start at zero; for example, "12AB" gives 0x12AB.
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace quenlor

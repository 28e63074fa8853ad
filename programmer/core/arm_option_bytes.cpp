/*
 * Converts between the 47-byte option image and the chip: BuildArmOptionBlock takes eight image
 * bytes and writes each one followed by its bitwise complement, and DecodeArmOptionRegisters fills
 * those same image bytes from the 8-byte register read-back.
 */
#include "programmer/core/arm_option_bytes.h"

namespace quenlor {

std::array<uint8_t, kArmOptionBlockSize> BuildArmOptionBlock(std::span<const uint8_t, kArmOptionImageSize> image) {
    // Three 0/1 flags packed into bits 0-2, minus 8, so bits 3-7 end up set: all three at 1 give 7
    // - 8 = 0xFF, and all at 0 give 0xF8.
    const auto user = static_cast<uint8_t>(image[kArmImageWdgSw] + 2 * image[kArmImageNrstStop] +
                                           4 * image[kArmImageNrstStdby] - 8);
    const uint8_t values[8] = {image[kArmImageReadProtection],
                               user,
                               image[kArmImageData0],
                               image[kArmImageData1],
                               image[kArmImageWriteProtect],
                               image[kArmImageWriteProtect + 1],
                               image[kArmImageWriteProtect + 2],
                               image[kArmImageWriteProtect + 3]};
    std::array<uint8_t, kArmOptionBlockSize> block{};
    for (size_t i = 0; i < 8; ++i) {
        block[2 * i] = values[i];
        block[2 * i + 1] = static_cast<uint8_t>(~values[i]);
    }
    return block;
}

void DecodeArmOptionRegisters(std::span<const uint8_t, kArmOptionRegisterBytes> raw,
                              std::span<uint8_t, kArmOptionImageSize> image) {
    // The first four raw bytes form one word, low byte first. Bit 1 is read protection, bits 2-4
    // are the three flags, and bits 10-17 and 18-25 are the two data bytes. Raw bytes 4-7 are
    // copied as they are.
    const uint32_t w = static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
                       static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24;
    image[kArmImageReadProtection] = (w & 0x2u) ? kArmReadProtected : kArmReadUnprotected;
    image[kArmImageWdgSw] = static_cast<uint8_t>((w >> 2) & 1u);
    image[kArmImageNrstStop] = static_cast<uint8_t>((w >> 3) & 1u);
    image[kArmImageNrstStdby] = static_cast<uint8_t>((w >> 4) & 1u);
    image[kArmImageData0] = static_cast<uint8_t>(w >> 10);
    image[kArmImageData1] = static_cast<uint8_t>(w >> 18);
    for (size_t i = 0; i < 4; ++i) image[kArmImageWriteProtect + i] = raw[4 + i];
}

}  // namespace quenlor

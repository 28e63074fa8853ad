#pragma once
// ARM option bytes: the 47-byte image the settings pages and the option
// dialog edit, the 16-byte block written to the chip (each byte followed by
// its complement) and the decoding of the flash interface's option and
// write-protection registers read back from the chip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenlor {

inline constexpr size_t kArmOptionImageSize = 47;
inline constexpr size_t kArmOptionBlockSize = 16;
// Raw option bytes written in region-algorithm mode 1.
inline constexpr size_t kArmRawOptionSize = 4;
// The register read-back: option register, write-protection register.
inline constexpr size_t kArmOptionRegisterBytes = 8;

// Image bytes the block is made of.
inline constexpr size_t kArmImageReadProtection = 0;
inline constexpr size_t kArmImageNrstStop = 27;
inline constexpr size_t kArmImageWdgSw = 29;
inline constexpr size_t kArmImageNrstStdby = 30;
inline constexpr size_t kArmImageData0 = 41;
inline constexpr size_t kArmImageData1 = 42;
inline constexpr size_t kArmImageWriteProtect = 43;  // four bytes

inline constexpr uint8_t kArmReadUnprotected = 0xA5;
inline constexpr uint8_t kArmReadProtected = 0x55;

std::array<uint8_t, kArmOptionBlockSize> BuildArmOptionBlock(std::span<const uint8_t, kArmOptionImageSize> image);

// Decodes the register read-back into the image; the other image bytes stay.
void DecodeArmOptionRegisters(std::span<const uint8_t, kArmOptionRegisterBytes> raw,
                              std::span<uint8_t, kArmOptionImageSize> image);

}  // namespace quenlor

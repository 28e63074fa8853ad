#pragma once
// The code CRC of a build: CRC-16/XMODEM over the first ROM `Size` words of
// the code image read from the built HEX file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ide/toolchain/build_output.h"

namespace quenlor::ide {

inline constexpr size_t kCodeImageSize = 0x10000;
inline constexpr uint32_t kMaxRomWords = kCodeImageSize / 2;

// What the ROM words hold before the HEX data is placed: the erased word of
// the core (0x3FFF for 14 bits, 0xFFFF for 16), or zero words (the assembler
// build of a device whose "Compile"/"MTP" is set).
enum class CodePrefill { ErasedWords, ZeroWords };

uint16_t CalcCrc16(const uint8_t* data, size_t length, uint16_t start);

// The CRC of the image, or nullopt after one error box when the file cannot
// be read, a record is malformed (the box names its line and the fault), an
// extended address record sets a non-zero base (the box names its line), data
// lies beyond 0xFFFF, or `romSize` is more words than the image holds. A CRC
// of 0 is a good image.
std::optional<uint16_t> ComputeHexCrc(const std::string& hexPath, unsigned cpuBits, uint32_t romSize,
                                      BuildMessages& messages, CodePrefill prefill = CodePrefill::ErasedWords);

}  // namespace quenlor::ide

#pragma once
// CRC-16/XMODEM (polynomial 0x1021, initial value 0, most significant bit
// first, no reflection, no final XOR), table driven. The one CRC-16 of the
// project: device records, project and burn files all use it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenlor {

// CRC of `data`, continuing from `crc` (0 starts a new CRC).
uint16_t crc16Xmodem(std::span<const uint8_t> data, uint16_t crc = 0);

}  // namespace quenlor

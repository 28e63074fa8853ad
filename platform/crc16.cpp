/*
 * Builds the CRC lookup table at compile time, then runs the byte-at-a-time table algorithm.
 */
#include "platform/crc16.h"

#include <array>

namespace quenlor {

namespace {

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Entry i is the CRC of byte i alone: it is shifted into the top byte and goes through
        // eight shift-and-XOR steps.
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

uint16_t crc16Xmodem(std::span<const uint8_t> data, uint16_t crc) {
    for (const uint8_t byte : data) crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ byte) & 0xFF]);
    return crc;
}

}  // namespace quenlor

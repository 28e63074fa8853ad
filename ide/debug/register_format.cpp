/*
 * Builds the cell texts of the SFR and stack windows with snprintf into small fixed buffers, and
 * turns a typed Hex or Bin cell back into a register value. Values are cut to the register's bit
 * count through lowBits before printing, and nothing here keeps state between calls.
 */
#include "ide/debug/register_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/string_util.h"

namespace quenlor::ide {

namespace {

// Keeps the low `bits` bits; 32 or more returns the value whole and 0 or less gives 0, so the
// shift never reaches 32. lowBits(0x1FF, 8) is 0xFF.
uint32_t lowBits(uint32_t value, int bits) {
    return bits >= 32 ? value : bits <= 0 ? 0 : value & ((uint32_t{1} << bits) - 1);
}

}  // namespace

std::string SfrAddressText(uint32_t address) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "  %04X  ", address & 0xFFF);
    return buffer;
}

std::string SfrFillHexText(uint32_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
    return buffer;
}

std::string SfrHexText(const SfrInfo& sfr) {
    char buffer[16];
    // Width 4, bitCount 12, value 0x1234: lowBits gives 0x234, printed with "%04X" as "0234".
    std::snprintf(buffer, sizeof buffer, "%0*X", sfr.width % 10, lowBits(sfr.value, sfr.bitCount));
    return buffer;
}

std::string SfrBitsText(uint32_t value, int bitCount) {
    std::string out;
    // A bitCount of 0 or less gives an empty string; value 5 with 4 bits gives "0101".
    for (int b = std::min(bitCount, 32) - 1; b >= 0; --b) out += (value >> b) & 1 ? '1' : '0';
    return out;
}

std::optional<uint32_t> ParseSfrEdit(std::string_view typed, bool binColumn, int width) {
    std::string text = toUpperAscii(typed);
    // Tested on the typed text before any Bin conversion, so a Bin entry must also consist of
    // hexadecimal characters only.
    const bool hex =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; });
    if (binColumn) {
        uint64_t value = 0;
        for (char c : text) {
            if (c != '0' && c != '1') break;
            value = (value << 1 | uint64_t(c == '1')) & 0xFFFFFFFFull;
        }
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
        // "1001" with width 2: value 9, printed "9", padded to "09", which passes the length test
        // and gives 0x09.
        text = buffer;
        while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
    }
    if ((text.size() != 2 && text.size() != 4) || !hex || width < 2) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) value = value << 4 | static_cast<uint32_t>(hexDigitValue(c));
    return value;
}

int StackWindowLevels(uint32_t stackSize) {
    return static_cast<int>(std::min<uint32_t>(stackSize, kStackWindowLevels));
}

std::string StackLevelText(int level) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "  %d  ", level);
    return buffer;
}

std::string StackReturnText(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X", value);
    return buffer;
}

}  // namespace quenlor::ide

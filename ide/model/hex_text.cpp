/*
 * Turns hex text into digit, byte and word values without ever failing: a wrong length gives 0 and
 * an unknown character counts as 0.
 */
#include "hex_text.h"

#include "platform/string_util.h"

namespace quenlor::ide {

int HexDigitValue(char ch) {
    const int digit = quenlor::hexDigitValue(ch);
    if (digit >= 0) return digit;
    // Letters keep counting past the hex digits: 'g' (ASCII 103) minus 87 gives 16.
    if (ch >= 'a' && ch <= 'z') return ch - 87;
    if (ch >= 'A' && ch <= 'Z') return ch - 55;
    return 0;
}

uint8_t HexByteValue(std::string_view text) {
    if (text.size() != 2) return 0;
    return static_cast<uint8_t>((HexDigitValue(text[0]) << 4) | HexDigitValue(text[1]));
}

uint16_t HexWordValue(std::string_view text) {
    if (text.size() != 4) return 0;
    unsigned value = 0;
    // Each character shifts the total four bits left, so "1A2F" gives 0x1A2F; the cast keeps only
    // the low 16 bits.
    for (char ch : text) value = (value << 4) + static_cast<unsigned>(HexDigitValue(ch));
    return static_cast<uint16_t>(value);
}

}  // namespace quenlor::ide

#pragma once
// Hexadecimal text as the EEPROM and memory views read it: forgiving values,
// never an error.
#include <cstdint>
#include <string_view>

namespace quenlor::ide {

// 0-15 for hex digits; other letters count on past 'f' ('g' is 16), any other
// character is 0.
int HexDigitValue(char ch);
// Exactly two characters, else 0.
uint8_t HexByteValue(std::string_view text);
// Exactly four characters, the first most significant, else 0.
uint16_t HexWordValue(std::string_view text);

}  // namespace quenlor::ide

#pragma once
// Hexadecimal entry of the settings pages and password prompts: what the
// entry filter keeps, and bytes as pairs of digits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quenlor {

// The text upper-cased, keeping only 0-9 and A-F.
std::string FilterHexText(std::string_view text);
// What the U_ID editor keeps of a text: blanks and hexadecimal digits of
// either case, as typed.
std::string FilterUidText(std::string_view text);
// True when every character is a hexadecimal digit (either case); true for
// an empty text.
bool IsHexText(std::string_view text);
// "%02X" of each byte.
std::string HexPairsText(const uint8_t* bytes, size_t count);
// Byte i is the value of characters 2i and 2i+1; a pair cut short counts the
// digit it has, a missing pair gives 0, a character that is not a digit ends
// the pair's value there.
void ReadHexPairs(std::string_view text, uint8_t* bytes, size_t count);

// A row of the restriction pages' U_ID lists: "%02X " of each of 12 bytes.
inline constexpr size_t kUidRowBytes = 12;
std::string UidRowText(std::span<const uint8_t, kUidRowBytes> id);
// A U_ID row read back with its blanks removed: nothing, or exactly 24 hex
// digits; `id` is written only for Id.
enum class UidRowKind { Empty, Id, Bad };
UidRowKind ReadUidRow(std::string_view row, std::array<uint8_t, kUidRowBytes>& id);

}  // namespace quenlor

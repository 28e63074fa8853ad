/*
 * Converts between bytes and hexadecimal text and filters typed text, with hexDigitValue deciding
 * what counts as a digit (negative for anything else). ReadUidRow checks a whole row with
 * IsHexText before passing it to ReadHexPairs, so only checked text is decoded there.
 */
#include "programmer/settings/hex_text.h"

#include <algorithm>

#include "platform/string_util.h"

namespace quenlor {

std::string FilterHexText(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (hexDigitValue(c) < 0) continue;
        // Lower-case a to f are shifted to upper case; digits and A to F pass as they are, so
        // "a1-f" gives "A1F".
        kept += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return kept;
}

std::string FilterUidText(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (c == ' ' || hexDigitValue(c) >= 0) kept += c;
    return kept;
}

bool IsHexText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

std::string HexPairsText(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

void ReadHexPairs(std::string_view text, uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Example with count 3 and text "1A2": bytes 0x1A, 0x02 from the short pair, and 0x00 for
        // the missing pair.
        const std::string_view pair = 2 * i < text.size() ? text.substr(2 * i, 2) : std::string_view();
        unsigned value = 0;
        for (char c : pair) {
            const int d = hexDigitValue(c);
            if (d < 0) break;
            value = value * 16 + static_cast<unsigned>(d);
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
}

std::string UidRowText(std::span<const uint8_t, kUidRowBytes> id) {
    std::string text;
    text.reserve(3 * id.size());
    for (uint8_t b : id) {
        text += HexPairsText(&b, 1);
        // Every byte, the last included, is followed by a blank, so 12 bytes make 36 characters.
        text += ' ';
    }
    return text;
}

UidRowKind ReadUidRow(std::string_view row, std::array<uint8_t, kUidRowBytes>& id) {
    std::string digits;
    for (char c : row)
        if (c != ' ') digits += c;
    if (digits.empty()) return UidRowKind::Empty;
    // Only blanks were dropped, so any other separator, or a count other than 24 digits, makes the
    // row Bad and leaves id untouched.
    if (digits.size() != 2 * kUidRowBytes || !IsHexText(digits)) return UidRowKind::Bad;
    ReadHexPairs(digits, id.data(), id.size());
    return UidRowKind::Id;
}

}  // namespace quenlor

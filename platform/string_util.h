#pragma once
// Small text helpers shared by every module. ASCII case rules, as Windows
// applies to section, key and file names.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {

int compareIgnoreCase(std::string_view a, std::string_view b);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Orders map keys as INI keys compare: ASCII case does not count.
struct LessIgnoreCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareIgnoreCase(a, b) < 0; }
};
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
// Trims spaces, tabs and the other ASCII white space.
std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);
bool endsWithIgnoreCase(std::string_view s, std::string_view suffix);
namespace detail {
inline constexpr std::array<int8_t, 256> kHexDigitValues = [] {
    std::array<int8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<size_t>(c)] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                                        : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                                        : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                                               : int8_t{-1};
    }
    return table;
}();
}  // namespace detail

// Value of one hexadecimal digit, -1 for any other character. One table
// look-up, as the image-file parsers call it for every digit.
inline int hexDigitValue(char c) { return detail::kHexDigitValues[static_cast<unsigned char>(c)]; }
// The hexadecimal digits at the start of `text` as a number, up to the first
// other character; 0 when none.
uint32_t leadingHexValue(std::string_view text);
// A hexadecimal number as scanf's %x reads it: blanks, an optional 0x, then
// the digits.
uint32_t scanHexValue(std::string_view text);
std::vector<std::string> splitLines(std::string_view text);  // strips one '\r' per line
// Walks the lines of `text` without copying: the line from `pos` (one '\r'
// stripped) into `line`, `pos` past its '\n'. False at the end of the text.
// Inline: readers of large files call it once a line.
inline bool nextLine(std::string_view text, size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl + 1;
    return true;
}

}  // namespace quenlor

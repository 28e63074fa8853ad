/*
 * ASCII-only text helpers. Case folding touches only A to Z and a to z, so bytes above 127 pass
 * unchanged and compare as unsigned values. The hexadecimal readers build on the header's digit
 * table. splitLines reuses the inline line walker, so the two agree on line ends.
 */
#include "string_util.h"

namespace quenlor {

namespace {
// Only the 26 ASCII letters change; every other byte stays as it is.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

// Compares folded bytes as unsigned chars up to the shorter length. If all of them match, the
// shorter string sorts first, so "ab" against "ABC" gives -1.
int compareIgnoreCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(lower(a[i]));
        const auto cb = static_cast<unsigned char>(lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The size check skips the scan for strings of different lengths.
    return a.size() == b.size() && compareIgnoreCase(a, b) == 0;
}

std::string toLowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = lower(c);
    return r;
}

std::string toUpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = upper(c);
    return r;
}

std::string_view trimView(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

// Each digit shifts the value four bits left, so past eight digits the earliest fall off the top:
// "123456789" gives 0x23456789.
uint32_t leadingHexValue(std::string_view text) {
    uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) break;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

uint32_t scanHexValue(std::string_view text) {
    text = trimView(text);
    // The 0x prefix is removed only after trimming, so " 0x1f" gives 0x1F, and a bare "0x" leaves
    // no digits and gives 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    return leadingHexValue(text);
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    // Compares only the first prefix.size() bytes; an empty prefix always matches.
    return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoreCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && equalsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    std::string_view line;
    while (nextLine(text, pos, line)) lines.emplace_back(line);
    return lines;
}

}  // namespace quenlor

/*
 * Splits control lines into words and reads numbers and key=value settings from them. Every result
 * is a view into the caller's line and is good only while that text lives.
 */
#include "sim/control/control_line.h"

#include <charconv>

#include "platform/string_util.h"

namespace quenlor::sim {

// Space, tab and CR separate words, and a run of them counts as one, so 'plug  USB' gives two
// words. No word is ever empty.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

// A 0x or 0X prefix switches to hexadecimal. The whole text must be digits: an empty text, a bare
// 0x, a sign, trailing characters, an overflow or a value above limit all give nullopt. Example:
// '0x1F' with limit 0xFF gives 31, while '256' gives nullopt.
std::optional<uint64_t> number(std::string_view text, uint64_t limit) {
    int base = 10;
    if (startsWithIgnoreCase(text, "0x")) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > limit) return std::nullopt;
    return value;
}

// Splits at the first '=', so 'a=b=c' gives key a and value b=c. An empty value is accepted, an
// empty key is not.
bool keyValue(std::string_view word, std::string_view& key, std::string_view& value) {
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    key = word.substr(0, eq);
    value = word.substr(eq + 1);
    return true;
}

}  // namespace quenlor::sim

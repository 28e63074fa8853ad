#pragma once
// The words of a control line, as every simulator's command table reads them:
// blanks between words, command words in any case, numbers in decimal or
// with 0x, settings as key=value.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quenlor::sim {

std::vector<std::string_view> words(std::string_view line);

// A whole decimal or 0x-hexadecimal number within `limit`.
std::optional<uint64_t> number(std::string_view text, uint64_t limit);

// Splits "key=value"; false for a word without '='.
bool keyValue(std::string_view word, std::string_view& key, std::string_view& value);

}  // namespace quenlor::sim

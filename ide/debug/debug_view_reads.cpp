#include "ide/debug/debug_view_reads.h"

#include <algorithm>
#include <charconv>

namespace quenlor::ide {

std::vector<LocationRead> CoalesceReads(std::vector<LocationRead> wanted, uint32_t perRead) {
    perRead = std::max(perRead, 1u);
    const auto requests = [perRead](uint64_t from, uint64_t to) { return (to - from + perRead) / perRead; };
    std::vector<LocationRead> blocks;
    std::erase_if(wanted, [](const LocationRead& r) { return r.to < r.from; });
    std::sort(wanted.begin(), wanted.end(), [](const LocationRead& a, const LocationRead& b) { return a.from < b.from; });
    for (const LocationRead& r : wanted) {
        if (!blocks.empty()) {
            LocationRead& last = blocks.back();
            const uint64_t to = std::max(last.to, r.to);
            if (uint64_t{r.from} <= uint64_t{last.to} + 1 ||
                requests(last.from, to) <= requests(last.from, last.to) + requests(r.from, r.to)) {
                last.to = static_cast<uint32_t>(to);
                continue;
            }
        }
        blocks.push_back(r);
    }
    return blocks;
}

std::optional<uint32_t> ValueAt(const std::vector<BlockValues>& blocks, uint32_t location) {
    for (const BlockValues& b : blocks)
        if (location >= b.block.from && location - b.block.from < b.values.size()) return b.values[location - b.block.from];
    return std::nullopt;
}

std::optional<LocationRead> CodePageRead(const CDeviceInfo& device, uint32_t top) {
    if (top >= device.romSize) return std::nullopt;
    const uint32_t first = device.romStart + top;
    const uint32_t last = device.romStart + device.romSize - 1;
    if (device.byteWidth == 2) return LocationRead{first, last, 0xFFFF};
    return LocationRead{2 * first, 2 * last + 1, 0xFF};
}

std::vector<uint32_t> CodeWordsFromRead(const CDeviceInfo& device, const std::vector<uint32_t>& values) {
    if (device.byteWidth == 2) return values;
    std::vector<uint32_t> words(values.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = WordFromBytes(values[2 * i], values[2 * i + 1]);
    return words;
}

std::optional<LocationRead> DataPageRead(const CDeviceInfo& device, uint32_t top, uint32_t shown, uint32_t cells) {
    const uint32_t end = std::min({top + shown, cells, device.ramSize});
    if (top >= end) return std::nullopt;
    return LocationRead{device.ramStart + top, device.ramStart + end - 1, 0xFF};
}

std::optional<LocationRead> DisassemblyRead(const CDeviceInfo& device, uint32_t top, uint32_t rows) {
    if (rows == 0) return std::nullopt;
    const uint32_t first = device.romStart + top;
    if (device.byteWidth == 2) return LocationRead{first, first + rows - 1, 0xFFFF};
    return LocationRead{2 * first, 2 * first + 2 * rows - 1, 0xFF};
}

std::optional<uint16_t> DisassemblyWord(const CDeviceInfo& device, const std::vector<uint32_t>& values, uint32_t r) {
    if (device.byteWidth == 2) {
        if (r >= values.size()) return std::nullopt;
        return static_cast<uint16_t>(values[r] & 0x3FFF);
    }
    if (2 * size_t{r} + 1 >= values.size()) return std::nullopt;
    return WordFromBytes(values[2 * r], values[2 * r + 1]);
}

namespace {

// "<file>:<number>:" at the start of `text`; the number in decimal.
std::optional<OutputLink> fileAndLine(const std::string& text) {
    const size_t first = text.find(':');
    if (first == std::string::npos || first == 0) return std::nullopt;
    const size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const char* begin = text.data() + first + 1;
    const char* end = text.data() + second;
    while (begin < end && *begin == ' ') ++begin;
    int line = 0;
    const auto [at, error] = std::from_chars(begin, end, line);
    if (error != std::errc() || at == begin || line <= 0) return std::nullopt;
    return OutputLink{text.substr(0, first), line};
}

}  // namespace

std::optional<OutputLink> ParseBuildLink(const std::string& text) { return fileAndLine(text); }

std::optional<OutputLink> ParseFindInFilesLink(const std::string& text) {
    // The name part starts after the last '/' of the path, not of the whole
    // line: the found text after the line number may hold '/' itself.
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
        const size_t digits = colon + 1;
        size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == digits || end >= text.size() || text[end] != ':') continue;
        const size_t slash = text.rfind('/', colon);
        const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
        std::optional<OutputLink> link =
            fileAndLine(slash == std::string::npos ? text : text.substr(slash + 1));
        if (link) link->file = folder + link->file;
        return link;
    }
    return std::nullopt;
}

}  // namespace quenlor::ide

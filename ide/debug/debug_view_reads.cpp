/*
 * Turns what the debug views want shown into read requests on the emulator's memory, and turns the
 * values read back into register values, stack levels, code words and disassembly words.
 * CoalesceReads merges wanted location ranges into requests of at most perRead locations, and it
 * bridges a gap only when IsGeneralPurposeRam accepts every location in that gap. Code is read as
 * one location per word when byteWidth is 2, and otherwise as two byte locations per word, which
 * CodeWordsFromRead and DisassemblyWord undo. The file also parses "file:line:" links out of
 * output text.
 */
#include "ide/debug/debug_view_reads.h"

#include <algorithm>
#include <charconv>

namespace quenlor::ide {

namespace {

// The locations a register is read as: its whole location in the block behind
// the mask area, else its own bytes from its address.
bool InSfrBlock(const CDeviceInfo& device, const SfrInfo& r) {
    // The mask area is the low 16 bits of addressMask. A register belongs to the block when its
    // top nibble matches and its offset is below kSfrBlockLocations: with an area of 0xF000,
    // 0xF012 has offset 0x12.
    const uint32_t maskArea = static_cast<uint16_t>(device.addressMask);
    return (r.address & 0xF000) == maskArea && r.address - maskArea < kSfrBlockLocations;
}
// The byte count is width / 2 held to 1..4, so a width of 16 gives 4 bytes and any width of 3 or
// less gives 1.
uint32_t SfrBytes(const SfrInfo& r) { return uint32_t(std::clamp(r.width / 2, 1, 4)); }
LocationRead SfrLocations(const CDeviceInfo& device, const SfrInfo& r) {
    if (InSfrBlock(device, r)) return {r.address, r.address, 0xFFFF};
    // With 4 bytes and a location width of 2 this reaches address + 1; it is summed in 64 bits and
    // capped so it cannot wrap.
    const uint64_t last = uint64_t{r.address} + (SfrBytes(r) - 1) / uint32_t(LocationWidth(device));
    return {r.address, uint32_t(std::min<uint64_t>(last, UINT32_MAX)), 0xFFFF};
}

bool Inside(uint64_t location, uint64_t from, uint64_t to) { return location >= from && location <= to; }

}  // namespace

bool IsGeneralPurposeRam(const CDeviceInfo& device, uint32_t location) {
    // The end is summed in 64 bits so ramStart + ramSize cannot wrap, and an empty RAM holds
    // nothing.
    if (device.ramSize == 0 || !Inside(location, device.ramStart, uint64_t{device.ramStart} + device.ramSize - 1))
        return false;
    const uint32_t relative = location - device.ramStart;
    bool banked = false, inBank = false;
    for (size_t b = 0; b < device.bankStart.size(); ++b) {
        // Bank bounds are offsets from ramStart. Once any bank is described, a location outside
        // every described bank is not general-purpose.
        if (device.bankEnd[b] == 0 || device.bankEnd[b] < device.bankStart[b]) continue;   // not described
        banked = true;
        inBank = inBank || Inside(relative, device.bankStart[b], device.bankEnd[b]);
    }
    if (banked && !inBank) return false;
    // Two bytes per stack level, rounded up to whole locations: a stackSize of 8 takes 8 locations
    // at width 2 and 16 at width 1.
    const uint64_t stackLocations = (2 * uint64_t{device.stackSize} + uint32_t(LocationWidth(device)) - 1) /
                                    uint32_t(LocationWidth(device));
    if (stackLocations > 0 && Inside(location, device.stackStart, device.stackStart + stackLocations - 1)) return false;
    for (const RegisterGroup& group : device.registerGroups)
        for (const SfrInfo& r : group.registers) {
            // Block registers exclude only their own address, and other registers exclude all
            // their bytes.
            const LocationRead at = SfrLocations(device, r);
            if (Inside(location, at.from, at.to)) return false;
        }
    return true;
}

// Greedy from the lowest location not yet read: a request goes as far as its
// size and the spannable gaps let it, which no other choice of requests beats.
std::vector<LocationRead> CoalesceReads(std::vector<LocationRead> wanted, uint32_t perRead, const CDeviceInfo& device) {
    // A perRead of 0 counts as 1 so the limit never falls below `at`; reversed ranges are dropped.
    perRead = std::max(perRead, 1u);
    std::erase_if(wanted, [](const LocationRead& r) { return r.to < r.from; });
    std::sort(wanted.begin(), wanted.end(), [](const LocationRead& a, const LocationRead& b) { return a.from < b.from; });
    std::vector<LocationRead> runs;   // the wanted locations as disjoint ranges
    for (const LocationRead& r : wanted) {
        // Overlapping or touching ranges merge, so {5,8} and {9,12} become {5,12}.
        if (!runs.empty() && uint64_t{r.from} <= uint64_t{runs.back().to} + 1) runs.back().to = std::max(runs.back().to, r.to);
        else runs.push_back({r.from, r.to, 0xFFFF});
    }
    auto spannable = [&](uint32_t from, uint32_t to) {
        for (uint64_t at = from; at <= to; ++at)
            if (!IsGeneralPurposeRam(device, uint32_t(at))) return false;
        return true;
    };
    std::vector<LocationRead> requests;
    size_t i = 0;
    uint64_t at = runs.empty() ? 0 : runs[0].from;
    while (i < runs.size()) {
        // Runs {0,3} and {6,9} with perRead 8 and a spannable gap give {0,7}, then {8,9}.
        const uint64_t limit = at + perRead - 1;
        size_t j = i;
        uint64_t end = std::min<uint64_t>(runs[j].to, limit);
        // The next run is joined only while the current run fits whole, its start is within the
        // limit, and every location in the gap is general-purpose RAM.
        while (end == runs[j].to && j + 1 < runs.size() && runs[j + 1].from <= limit &&
               spannable(runs[j].to + 1, runs[j + 1].from - 1)) {
            ++j;
            end = std::min<uint64_t>(runs[j].to, limit);
        }
        requests.push_back({uint32_t(at), uint32_t(end), 0xFFFF});
        // A finished run moves on to the next run; a run cut by the limit goes on from end + 1 in
        // the next request.
        if (end == runs[j].to) {
            i = j + 1;
            if (i < runs.size()) at = runs[i].from;
        } else {
            i = j;
            at = end + 1;
        }
    }
    return requests;
}

std::optional<uint32_t> ReadValues::At(uint32_t location, uint32_t mask) const {
    // The first block that holds the location wins; comparing the difference avoids overflow near
    // the top of the range.
    for (const BlockValues& b : blocks_)
        if (location >= b.block.from && location - b.block.from < b.values.size())
            return b.values[location - b.block.from] & mask;
    return std::nullopt;
}

std::optional<std::vector<uint32_t>> ReadValues::Values(const LocationRead& read) const {
    if (read.to < read.from) return std::nullopt;
    std::vector<uint32_t> out;
    out.reserve(size_t{read.to} - read.from + 1);
    for (uint64_t at = read.from; at <= read.to; ++at) {
        const std::optional<uint32_t> value = At(uint32_t(at), read.mask);
        // All or nothing: one location missing from every block makes the whole range absent.
        if (!value) return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

bool ReadValues::Holds(const LocationRead& read) const {
    for (uint64_t at = read.from; at <= read.to; ++at)
        if (!At(uint32_t(at))) return false;
    return true;
}

std::vector<LocationRead> SfrReads(const CDeviceInfo& device, const RegisterGroup& group) {
    std::vector<LocationRead> reads;
    std::optional<uint32_t> blockEnd;
    for (const SfrInfo& r : group.registers) {
        // Block registers share one read, from the mask area up to the highest block address,
        // instead of one read each.
        if (InSfrBlock(device, r)) blockEnd = std::max(blockEnd.value_or(0), r.address);
        else reads.push_back(SfrLocations(device, r));
    }
    if (blockEnd) reads.push_back({static_cast<uint16_t>(device.addressMask), *blockEnd, 0xFFFF});
    return reads;
}

bool TakeSfrValues(const CDeviceInfo& device, RegisterGroup& group, const ReadValues& values) {
    // Every read must be present before any register changes, so a partial read leaves the group
    // as it was.
    for (const LocationRead& read : SfrReads(device, group))
        if (!values.Holds(read)) return false;
    const uint32_t width = uint32_t(LocationWidth(device));
    for (SfrInfo& r : group.registers) {
        if (InSfrBlock(device, r)) {
            r.value = values.At(r.address).value_or(0);
            continue;
        }
        uint32_t value = 0;
        // Bytes run from highest to lowest, and byte i comes from location address + i / width at
        // bit 8 * (i % width). With width 2 and 3 bytes this takes the low byte of +1, then the
        // high and low bytes of +0.
        for (uint32_t i = SfrBytes(r); i-- > 0;) {
            const uint32_t location = values.At(r.address + i / width).value_or(0);
            value = value << 8 | ((location >> (8 * (i % width))) & 0xFF);
        }
        // A bitCount of 32 or more keeps every bit, so the shift never reaches 32.
        r.value = value & (r.bitCount >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << r.bitCount) - 1);
    }
    return true;
}

std::optional<LocationRead> StackRead(const CDeviceInfo& device, uint32_t address, int depth) {
    const uint32_t width = uint32_t(LocationWidth(device));
    // Depth 3 at width 2 gives 6 bytes, that is locations address to address + 2; depth 0 gives no
    // read.
    const uint32_t bytes = 2 * uint32_t(std::clamp(depth, 0, kMaxStackLevels));
    if (bytes == 0) return std::nullopt;
    return LocationRead{address, address + (bytes + width - 1) / width - 1, 0xFFFF};
}

std::vector<uint32_t> StackLevelsFromRead(const CDeviceInfo& device, const std::vector<uint32_t>& values, int depth) {
    const size_t width = size_t(LocationWidth(device));
    auto byte = [&](size_t i) -> uint32_t {
        return i / width < values.size() ? (values[i / width] >> (8 * (i % width))) & 0xFF : 0;
    };
    std::vector<uint32_t> levels(size_t(std::clamp(depth, 0, kMaxStackLevels)));
    // Level i takes byte 2i as its low half and byte 2i + 1 as its high half; bytes past the
    // values read as 0.
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = byte(2 * i) | byte(2 * i + 1) << 8;
    return levels;
}

std::optional<LocationRead> CodePageRead(const CDeviceInfo& device, uint32_t top) {
    // `top` is an offset into code; an offset at or past its end gives no read.
    if (top >= device.romSize) return std::nullopt;
    const uint32_t first = device.romStart + top;
    const uint32_t last = device.romStart + device.romSize - 1;
    if (device.byteWidth == 2) return LocationRead{first, last, 0xFFFF};
    // Byte-wide code doubles each word address: romStart 0, top 4 and romSize 8 give {8,15},
    // masked to bytes.
    return LocationRead{2 * first, 2 * last + 1, 0xFF};
}

std::vector<uint32_t> CodeWordsFromRead(const CDeviceInfo& device, const std::vector<uint32_t>& values) {
    if (device.byteWidth == 2) return values;
    // An odd trailing byte makes no word.
    std::vector<uint32_t> words(values.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = WordFromBytes(values[2 * i], values[2 * i + 1]);
    return words;
}

std::optional<LocationRead> DataPageRead(const CDeviceInfo& device, uint32_t top, uint32_t shown, uint32_t cells) {
    // The page stops at the first of the shown rows' end, the cell count and the RAM size.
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
        // Word-wide code keeps only its low 14 bits.
        return static_cast<uint16_t>(values[r] & 0x3FFF);
    }
    // Row r needs both bytes 2r and 2r + 1.
    if (2 * size_t{r} + 1 >= values.size()) return std::nullopt;
    return WordFromBytes(values[2 * r], values[2 * r + 1]);
}

namespace {

// "<file>:<number>:" at the start of `text`; the number in decimal.
std::optional<OutputLink> fileAndLine(const std::string& text) {
    // The file part must not be empty, spaces may come before the number, and the line must have
    // digits and be positive: "main.c: 42: error" gives main.c and 42.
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

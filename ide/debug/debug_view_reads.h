#pragma once
// Which target locations the memory pages and the disassembly window read,
// and how their values become cells and rows. Plain C++.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ide/model/device_info.h"

namespace quenlor::ide {

// An inclusive range of target locations and the mask of each value.
struct LocationRead {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t mask = 0xFF;
};

// Target reads in as few requests as possible: every wanted range inside one
// of the blocks, neighbours sharing a block (with the gap between them) where
// that costs no more requests of `perRead` locations. Sorted by address; the
// blocks take the first range's mask.
std::vector<LocationRead> CoalesceReads(std::vector<LocationRead> wanted, uint32_t perRead);

// The values of read blocks, looked up by location.
struct BlockValues {
    LocationRead block;
    std::vector<uint32_t> values;
};
// Nullopt when no block holds the location (it was not read, or its read failed).
std::optional<uint32_t> ValueAt(const std::vector<BlockValues>& blocks, uint32_t location);

// A 14-bit instruction word from the two byte locations that hold it.
inline uint16_t WordFromBytes(uint32_t low, uint32_t high) {
    return static_cast<uint16_t>(((high & 0x3F) << 8) | (low & 0xFF));
}

// The program memory from code cell `top` to the end of ROM: one 16-bit
// location per word (ByteWidth 2) or two byte locations (ByteWidth 1).
std::optional<LocationRead> CodePageRead(const CDeviceInfo& device, uint32_t top);
// The read values as code words, `top` onwards.
std::vector<uint32_t> CodeWordsFromRead(const CDeviceInfo& device, const std::vector<uint32_t>& values);

// The data cells shown: `shown` cells from `top`, within the page's `cells`
// and the device's RAM.
std::optional<LocationRead> DataPageRead(const CDeviceInfo& device, uint32_t top, uint32_t shown, uint32_t cells);

// `rows` code words from word `top` of the disassembly window, one location
// each on two-byte devices, two byte locations each on the others.
std::optional<LocationRead> DisassemblyRead(const CDeviceInfo& device, uint32_t top, uint32_t rows);
// Word of row `r` of such a read; nullopt past the read values.
std::optional<uint16_t> DisassemblyWord(const CDeviceInfo& device, const std::vector<uint32_t>& values, uint32_t r);

// A file and 1-based line named at the start of an output line.
struct OutputLink {
    std::string file;
    int line = 0;
};
// A "Build" page line: "<file>:<line>:..." with the first colon of the line.
std::optional<OutputLink> ParseBuildLink(const std::string& text);
// A "Find in Files" line: "<folder>/<name>:<line>:", the folder up to the
// last '/' before the line number.
std::optional<OutputLink> ParseFindInFilesLink(const std::string& text);

}  // namespace quenlor::ide

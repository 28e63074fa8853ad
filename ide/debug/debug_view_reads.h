#pragma once
// Which target locations the memory pages and the disassembly window read,
// and how their values become cells and rows. Plain C++.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ide/model/device_info.h"

namespace quenlor::ide {

// The stack read holds 16 bytes: 8 levels at most.
inline constexpr int kMaxStackLevels = 8;
// Locations of the block read behind the mask area of the register groups.
inline constexpr uint32_t kSfrBlockLocations = 768;

// An inclusive range of target locations and the mask of each value.
struct LocationRead {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t mask = 0xFF;
};

// Bytes per target location: 2 on devices with two-byte code words, else 1.
inline int LocationWidth(const CDeviceInfo& device) { return device.byteWidth == 1 ? 1 : 2; }

// Plain general-purpose RAM as the device file describes it: a location of
// the RAM area, inside one of its banks (relative to the RAM start) when the
// device describes any, that is no location of a register of any group and
// not in the stack. Only such locations may be read without being asked for.
bool IsGeneralPurposeRam(const CDeviceInfo& device, uint32_t location);

// The requests that read the wanted ranges: each at most `perRead`
// locations, each from and to a wanted location, spanning a gap only where
// every location of it is general-purpose RAM, and as few of them as that
// allows. Sorted by address; the requests read whole locations (mask 0xFFFF).
std::vector<LocationRead> CoalesceReads(std::vector<LocationRead> wanted, uint32_t perRead, const CDeviceInfo& device);

// The values of read blocks, looked up by location.
struct BlockValues {
    LocationRead block;
    std::vector<uint32_t> values;
};
class ReadValues {
public:
    void Add(BlockValues block) { blocks_.push_back(std::move(block)); }
    void Clear() { blocks_.clear(); }
    // The location's value AND `mask`; nullopt when it was not read (or its read failed).
    std::optional<uint32_t> At(uint32_t location, uint32_t mask = 0xFFFF) const;
    // The values of every location of `read`, each AND its mask; nullopt
    // unless all of them were read.
    std::optional<std::vector<uint32_t>> Values(const LocationRead& read) const;
    bool Holds(const LocationRead& read) const;

private:
    std::vector<BlockValues> blocks_;
};

// What ReadSfrs reads of a register group: the locations of each register
// outside the block behind the mask area (its own bytes from its address),
// and that block, from `MaskOfAddr` to the last register in it (at most
// kSfrBlockLocations).
std::vector<LocationRead> SfrReads(const CDeviceInfo& device, const RegisterGroup& group);
// The registers' values from such a read; false (nothing changed) unless all were read.
bool TakeSfrValues(const CDeviceInfo& device, RegisterGroup& group, const ReadValues& values);

// The stack read: `depth` levels (at most 8) of two bytes from `address`;
// nullopt for none.
std::optional<LocationRead> StackRead(const CDeviceInfo& device, uint32_t address, int depth);
// The levels of such a read, each the little-endian word of its two bytes.
std::vector<uint32_t> StackLevelsFromRead(const CDeviceInfo& device, const std::vector<uint32_t>& values, int depth);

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

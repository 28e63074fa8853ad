#pragma once
// What the ARM and RISC-V burners show and the checksums they keep in their
// records, as pure functions: the memory view's text, the checksum rows and
// the download-limit stamp. The burners hand the results to the window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "programmer/burners/arm/arm_records.h"

namespace quenlor {

class BurnerViews;

// The view gets its text in portions of this many data bytes, so that the
// edit control is not rebuilt for every row.
inline constexpr size_t kMemoryViewPortion = 0x4000;

struct MemoryViewText {
    std::string heading;
    std::vector<std::string> portions;  // appended one after another
};

// The hex table of the first `size` bytes of `data`, 16 bytes a row, in
// groups of 1, 2 or 4 bytes (width 0, 1, 2; any other width counts as 0).
// With width 2 and `reversal` each group shows its bytes from the last to the
// first. A last row shows 16 bytes even past `size`, as far as `data` holds.
MemoryViewText BuildMemoryView(std::span<const uint8_t> data, size_t size, int width, bool reversal);

// Puts the text into the window's view and, with `resetTitle`, ends the view
// with the title reset.
void ShowMemoryView(BurnerViews& window, const MemoryViewText& text, bool resetTitle = true);

// The records one checksum pass reads and writes. `code` is the whole code
// image; lengths past it are cut at its end.
struct ArmChecksumRecords {
    std::span<const uint8_t> code;
    std::span<const uint8_t, kArmOptionDataSize> optionData;
    ArmChipConfig& config;
    ArmDeviceInfo& deviceInfo;
    std::array<uint8_t, 1024>& projectHeader;
};

struct ChecksumRow {
    std::string caption;
    std::string value;
};

// Sector, option, device-information and configuration checksums into the
// records, the stamp, and the rows of the list: code, code-and-option,
// configuration checksum and the code size. `now` is seconds since 1970.
std::vector<ChecksumRow> UpdateArmChecksums(const ArmChecksumRecords& records, uint32_t codeSize, uint32_t now);

// The RISC-V areas besides the shared records.
struct RsicvChecksumAreas {
    std::span<const uint8_t> loader;         // 512 bytes
    std::span<const uint8_t> checksumImage;  // 16 KB
};

// Image, block, loader, checksum-image and configuration checksums into the
// records, the stamp, and three rows: code, code-and-option and configuration
// checksum.
std::vector<ChecksumRow> UpdateRsicvChecksums(const ArmChecksumRecords& records, const RsicvChecksumAreas& areas,
                                              uint32_t codeSize, uint32_t now);

// With a download limit set, the project header takes the limit and `now`
// when it has no stamp yet or its limit byte differs; an existing stamp of the
// same limit stays, so a file read again keeps its download count.
void StampDownloadLimit(uint8_t downloadLimit, std::array<uint8_t, 1024>& header, uint32_t now);

}  // namespace quenlor

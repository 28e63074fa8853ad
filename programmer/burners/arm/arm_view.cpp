/*
 * Turns a code image into the memory view's hex text and computes the checksums that the ARM and
 * RISC-V burners keep in their records. BuildMemoryView cuts the table into portions of 0x4000
 * data bytes, and ShowMemoryView appends those portions to the view one after another. Each
 * checksum pass writes its CRC-16/XMODEM values into the device information and the configuration
 * first. It computes the configuration checksum last, because that checksum covers the whole
 * configuration record. Only after that does it stamp the download limit into the project header,
 * which lies outside that record.
 */
#include "programmer/burners/arm/arm_view.h"

#include <algorithm>
#include <cstdio>

#include "platform/crc16.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/burner.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

constexpr size_t kRowBytes = 16;
// Indexed by width 0, 1 or 2; each heading's column spacing matches a group of 1, 2 or 4 bytes
// followed by as many spaces.
constexpr const char* kHeadings[] = {
    "Address:   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n",
    "Address:   00    02    04    06    08    0A    0C    0E    \r\n",
    "Address:   00          04          08          0C        \r\n",
};
// Data bytes print in upper case, while addresses use kLowerHex.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// A row begins with "0x", the offset in eight lower-case digits and a space. Each group follows
// with its own width in spaces, so offset 0x10 begins "0x00000010 ". With reversal, a group
// holding 01 02 03 04 prints as 04030201.
void appendRow(std::string& text, std::span<const uint8_t> data, size_t offset, size_t group, bool reversal) {
    char head[11] = {'0', 'x'};
    for (int i = 0; i < 8; ++i) head[2 + i] = kLowerHex[(offset >> (28 - 4 * i)) & 0xF];
    head[10] = ' ';
    text.append(head, sizeof head);
    // The row stops at the end of `data`, so a last row may hold fewer than 16 bytes.
    const size_t end = std::min(offset + kRowBytes, data.size());
    for (size_t g = offset; g < end; g += group) {
        // A group cut short by the end of the data prints only its own bytes, reversed within
        // itself when reversal is on, but it is still padded with `group` spaces.
        const size_t count = std::min(group, end - g);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t b = data[reversal ? g + count - 1 - i : g + i];
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
        }
        text.append(group, ' ');
    }
    text += "\r\n";
}

// Prints at least four upper-case digits; the code size prints wider, e.g. 0x100000.
std::string hex4(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// `from` seeds the CRC, so one area's CRC can be carried on over a second area.
uint16_t crc(std::span<const uint8_t> data, uint16_t from = 0) { return crc16Xmodem(data, from); }

// The first `length` bytes of `area`, cut at its end.
std::span<const uint8_t> head(std::span<const uint8_t> area, uint64_t length) {
    return area.first(static_cast<size_t>(std::min<uint64_t>(length, area.size())));
}

// The CRC covers the record's raw bytes, which works only because the header's static asserts rule
// out padding.
std::span<const uint8_t> bytesOf(const ArmChipConfig& c) {
    return {reinterpret_cast<const uint8_t*>(&c), sizeof c};
}

// The configuration checksum over the whole record, its own field zero.
uint16_t configChecksum(ArmChipConfig& config, uint16_t mcu) {
    // The field is zeroed before the CRC so that its old value never enters the sum, and the value
    // is stored afterwards. Recomputing an unchanged record therefore gives the same result.
    config.checksum.set(0);
    const uint16_t value = crc(bytesOf(config), mcu);
    config.checksum.set(value);
    return value;
}

// Reads a little-endian u32 field; an offset outside the record reads as 0.
uint32_t configLe32(const ArmChipConfig& config, size_t offset) { return config.Get(offset, 4, false).value_or(0); }

}  // namespace

MemoryViewText BuildMemoryView(std::span<const uint8_t> data, size_t size, int width, bool reversal) {
    if (width < 0 || width > 2) width = 0;
    // Width 0, 1 and 2 give groups of 1, 2 and 4 bytes.
    const size_t group = size_t{1} << width;
    reversal = reversal && width == 2;
    MemoryViewText view;
    view.heading = kHeadings[width];
    size = std::min(size, data.size());
    std::string text;
    for (size_t e = 0; e < size; e += kRowBytes) {
        // A new portion starts every 0x4000 bytes, which is 1024 rows.
        if (e != 0 && e % kMemoryViewPortion == 0) {
            view.portions.push_back(std::move(text));
            text.clear();
        }
        // At width 0 a row takes 11 + 16 × 3 + 2 = 61 characters, so 64 per row covers a full
        // portion.
        if (text.empty()) text.reserve(kMemoryViewPortion / kRowBytes * 64);
        appendRow(text, data, e, group, reversal);
    }
    // With size 0 the view still gets one empty portion.
    view.portions.push_back(std::move(text));
    return view;
}

void ShowMemoryView(BurnerViews& window, const MemoryViewText& text, bool resetTitle) {
    window.SetMemoryHeading(text.heading);
    // Cleared first so that the appended portions replace the old text rather than follow it.
    window.SetMemoryText({});
    for (const std::string& portion : text.portions) window.AppendMemoryText(portion);
    if (resetTitle) window.ResetTitle();
}

void StampDownloadLimit(uint8_t downloadLimit, std::array<uint8_t, 1024>& header, uint32_t now) {
    if (downloadLimit == 0) return;
    // A stamp counts as present when any of bytes 1 to 4 is nonzero. `now` is stored there
    // little-endian, after the limit byte.
    const bool stamped = std::any_of(header.begin() + 1, header.begin() + 5, [](uint8_t b) { return b != 0; });
    if (stamped && header[0] == downloadLimit) return;
    header[0] = downloadLimit;
    for (size_t i = 0; i < 4; ++i) header[1 + i] = static_cast<uint8_t>(now >> (8 * i));
}

std::vector<ChecksumRow> UpdateArmChecksums(const ArmChecksumRecords& r, uint32_t codeSize, uint32_t now) {
    const std::span<const uint8_t> code = head(r.code, codeSize);
    const uint16_t codeCrc = crc(code);

    const uint32_t sector = r.deviceInfo.sectorSize.get();
    if (sector != 0) {
        const size_t sectors = std::min<size_t>(code.size() / sector, kArmMaxSectors);
        for (size_t k = 0; k < sectors; ++k) r.deviceInfo.sectorCrc[k].set(crc(code.subspan(k * sector, sector)));
    }
    r.deviceInfo.optionCrc.set(crc(r.optionData));
    // This CRC runs on from the code CRC over the 1 KB option data, so it covers code and then
    // options.
    const uint16_t mcu = crc(r.optionData, codeCrc);

    r.deviceInfo.geometryCrc.set(0);
    const auto* info = reinterpret_cast<const uint8_t*>(&r.deviceInfo);
    r.deviceInfo.geometryCrc.set(crc({info + offsetof(ArmDeviceInfo, codeStartAddr), 512}));

    // Seeded with the code-and-option value and computed after every other record write.
    const uint16_t config = configChecksum(r.config, mcu);
    const auto& captions = kArmFamilyFiles.checksumCaptions;
    std::vector<ChecksumRow> rows = {
        {std::string(captions[0]), hex4(codeCrc)},
        {std::string(captions[1]), hex4(mcu)},
        {std::string(captions[2]), hex4(config)},
        {std::string(captions[3]), hex4(codeSize)},
    };
    StampDownloadLimit(r.config.downloadLimit, r.projectHeader, now);
    return rows;
}

std::vector<ChecksumRow> UpdateRsicvChecksums(const ArmChecksumRecords& r, const RsicvChecksumAreas& areas,
                                              uint32_t codeSize, uint32_t now) {
    ArmChipConfig& c = r.config;
    // The image CRC covers the length rounded to 32 bytes and is stored in the configuration, so
    // it must precede the configuration checksum.
    c.Set(kRsicvImageCrc, 2, false, crc(head(r.code, configLe32(c, kRsicvImageLength32))));
    const uint16_t codeCrc = crc(head(r.code, configLe32(c, kRsicvImageLength1K)));

    // One checksum per 1 KB block, as far as the device information holds them.
    const std::span<const uint8_t> code = head(r.code, codeSize);
    // Block CRCs go little-endian at offset 2k of the device information, over its first 3584
    // bytes. A trailing partial block gets none.
    const size_t blocks = std::min<size_t>(code.size() / 1024, offsetof(ArmDeviceInfo, codeStartAddr) / 2);
    for (size_t k = 0; k < blocks; ++k) r.deviceInfo.Set(2 * k, 2, false, crc(code.subspan(k * 1024, 1024)));

    const uint16_t mcu = crc(r.optionData, codeCrc);
    c.Set(kRsicvLoaderCrc, 2, false, crc(head(areas.loader, configLe32(c, kRsicvLoaderLength))));

    // The length is rounded up to whole kilobytes and then cut at the area's end. For example,
    // 5000 becomes 5120, giving five CRCs at offsets 148 to 157.
    const uint64_t checksumLength = (uint64_t{configLe32(c, kRsicvChecksumImageLength)} + 1023) / 1024 * 1024;
    const std::span<const uint8_t> image = head(areas.checksumImage, checksumLength);
    for (size_t k = 0; k * 1024 < image.size(); ++k)
        c.Set(kRsicvChecksumImageCrcs + 2 * k, 2, false,
              crc(image.subspan(k * 1024, std::min<size_t>(1024, image.size() - k * 1024))));

    // Computed last, after the image, loader and block CRCs have all been written into the
    // configuration.
    const uint16_t config = configChecksum(c, mcu);
    const auto& captions = kRsicvFamilyFiles.checksumCaptions;
    std::vector<ChecksumRow> rows = {
        {std::string(captions[0]), hex4(codeCrc)},
        {std::string(captions[1]), hex4(mcu)},
        {std::string(captions[2]), hex4(config)},
    };
    StampDownloadLimit(c.downloadLimit, r.projectHeader, now);
    return rows;
}

}  // namespace quenlor

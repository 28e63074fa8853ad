#pragma once
// The Flash burner's records. FlashChipConfig and FlashOptionBlock go byte
// for byte into the programmer and into project files, so their layouts are
// a wire and file format: every field is a byte, a byte array or a
// little-endian cell, the structs have no padding and their offsets are
// checked below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "programmer/core/byte_cells.h"

namespace quenlor {

// Area index of the four-entry fields.
enum FlashArea : int { kAreaCode = 0, kAreaData = 1, kAreaBoot = 2, kAreaOption = 3 };

// stepMask bits.
inline constexpr uint8_t kStepErase = 0x01;
inline constexpr uint8_t kStepBlank = 0x02;
inline constexpr uint8_t kStepProgram = 0x04;
inline constexpr uint8_t kStepVerify = 0x08;
inline constexpr uint8_t kStepOfflineIspFirmware = 0x20;
inline constexpr uint8_t kStepClearMark = 0x40;
inline constexpr uint8_t kStepOsEnable = 0x80;
// eraseBlankAreas and programVerifyAreas bits: the areas erased or
// programmed; blank check and verify are the upper half.
inline constexpr uint8_t kCodeBit = 0x01, kDataBit = 0x02, kOptionBit = 0x08;
inline constexpr int kCheckShift = 4;
// The DATA bits of both halves.
inline constexpr uint8_t kDataAreaBits = kDataBit | kDataBit << kCheckShift;
// cpuFlags bits.
inline constexpr uint8_t kCpuClearIsp = 0x01;
inline constexpr uint8_t kCpuFastDownload = 0x04;
inline constexpr uint8_t kCpuSeries3 = 0x40;
// modeFlags bits: the serial number and id programming (the low four bits
// go to the programmer as they are), and the erase and read choices.
inline constexpr uint8_t kModeSerialNumber = 0x01;
inline constexpr uint8_t kModeSerialUp = 0x02;  // the serial number counts up, else down
inline constexpr uint8_t kModeIdNumber = 0x04;
inline constexpr uint8_t kModeIdUp = 0x08;      // the id counts up, else down
inline constexpr uint8_t kModeSerialFlags = 0x0F;
inline constexpr uint8_t kModeWholeChipErase = 0x10;
inline constexpr uint8_t kModeOptionErase = 0x20;
inline constexpr uint8_t kModeReadAck = 0x40;

inline constexpr size_t kFlashCodeBufferSize = 131072;
inline constexpr size_t kFlashEepromSize = 128;
inline constexpr size_t kFlashPageSize = 1024;
inline constexpr size_t kFlashPageCount = 64;
inline constexpr uint8_t kMcuIdMark = 0x11;
// The target CPU's "MOV direct, #data" instruction.
inline constexpr uint8_t kMovDirect = 0x75;

struct FlashChipConfig {
    uint8_t reserved0;
    uint8_t commType;  // 1 SWD, 0 JTAG
    uint8_t reserved2;
    uint8_t chipNameLength;
    uint8_t chipName[32];  // one byte per character, 0xFF padded
    uint8_t jtagChipId[4];
    uint8_t reserved40[8];
    uint8_t reserved48;
    uint8_t reserved49[3];
    Le32 burnLimit;
    uint8_t stepMask;
    uint8_t eraseBlankAreas;     // bits 0-3 erase, 4-7 blank check (CODE, DATA, BOOT, OPTION)
    uint8_t programVerifyAreas;  // bits 0-3 program, 4-7 verify
    uint8_t modeFlags;
    uint8_t eraseTime[4];
    Le32 romSize;
    Le16 ispSeries;
    Le16 ispName;
    uint8_t reserved72[56];
    Le16 codeStartAddr;
    Le16 dataStartAddr;
    Le16 bootStartAddr;
    Le16 optionStartAddr;
    uint8_t sfrAddr[16];
    uint8_t sfrData[16];
    uint8_t pageMask[8];      // byte i: 8 KB block i, bit j: 1 KB page 8i + j
    uint8_t dataPageMask[8];  // pages holding nonzero code
    uint8_t reserved184[8];
    uint8_t ebDboFlag[3];
    uint8_t pvDboFlag[3];
    Le16 ebSectorSize[4];
    uint8_t ebSectorNum[4];
    Le16 pvSectorSize[4];
    uint8_t pvSectorNum[4];
    Le16 pageCrc[64];
    Le16 eepromCrc;
    uint8_t reserved352[30];
    Le16 optionGroupCrc[8];
    uint8_t blankValue[4];
    uint8_t reserved402[2];
    Le16 snStep;
    Le16 idStep;
    Le16 snAddress;
    Le16 idAddress;
    uint8_t snSize;
    uint8_t idSize;
    uint8_t snInitial[8];
    uint8_t idInitial[8];
    Le16 sfrAddr1;
    Le16 sfrData1;
    Le16 projectMark;  // CRC of bytes 0-433
    Le32 lastCodeAddr;
    // The programmer-information block (bytes 440-455).
    uint8_t reserved440;
    uint8_t eepromFunctionEnable;
    uint8_t downloadMode;  // 0 JTAG/SWD, 2 + ISP line index
    uint8_t bankIndex;
    Le16 mcuCrc;
    uint8_t tckTime;
    uint8_t porTime;
    Le16 dackMaxCount;
    uint8_t loadMark;  // 1 after every device-file load
    uint8_t runFlags;
    uint8_t powerMode;      // 1 to 13
    uint8_t resetDuration;  // units of 25 ms
    Le16 infoSum;           // 16-bit sum of bytes 446-453
    uint8_t pmChipNameLength;
    uint8_t pmChipName[22];
    uint8_t mcuId[10];
    uint8_t mcuIdMark;
    uint8_t programmerUid[12];
    uint8_t calibrateEnable;
    Le16 vrefCalBase;
    uint8_t vrefCalPrecision;
    Le16 ircCalBase;
    uint8_t ircCalPrecision;
    uint8_t swdEepromTck;
    uint8_t cpuFlags;
    uint8_t reserved511;

    std::span<uint8_t, 512> bytes() { return std::span<uint8_t, 512>(reinterpret_cast<uint8_t*>(this), 512); }
    std::span<const uint8_t, 512> bytes() const {
        return std::span<const uint8_t, 512>(reinterpret_cast<const uint8_t*>(this), 512);
    }
    void clear() { std::memset(this, 0, sizeof *this); }
    // `dataAreaUsed`: DATA erase, blank check, program or verify selected.
    bool DataAreaUsed() const { return ((eraseBlankAreas | programVerifyAreas) & kDataAreaBits) != 0; }
};

static_assert(sizeof(FlashChipConfig) == 512);
static_assert(std::is_trivially_copyable_v<FlashChipConfig> && std::is_standard_layout_v<FlashChipConfig>);
static_assert(offsetof(FlashChipConfig, chipName) == 4);
static_assert(offsetof(FlashChipConfig, burnLimit) == 52);
static_assert(offsetof(FlashChipConfig, stepMask) == 56);
static_assert(offsetof(FlashChipConfig, romSize) == 64);
static_assert(offsetof(FlashChipConfig, ispName) == 70);
static_assert(offsetof(FlashChipConfig, codeStartAddr) == 128);
static_assert(offsetof(FlashChipConfig, sfrAddr) == 136);
static_assert(offsetof(FlashChipConfig, pageMask) == 168);
static_assert(offsetof(FlashChipConfig, dataPageMask) == 176);
static_assert(offsetof(FlashChipConfig, ebDboFlag) == 192);
static_assert(offsetof(FlashChipConfig, ebSectorSize) == 198);
static_assert(offsetof(FlashChipConfig, pvSectorNum) == 218);
static_assert(offsetof(FlashChipConfig, pageCrc) == 222);
static_assert(offsetof(FlashChipConfig, eepromCrc) == 350);
static_assert(offsetof(FlashChipConfig, optionGroupCrc) == 382);
static_assert(offsetof(FlashChipConfig, blankValue) == 398);
static_assert(offsetof(FlashChipConfig, snStep) == 404);
static_assert(offsetof(FlashChipConfig, snSize) == 412);
static_assert(offsetof(FlashChipConfig, snInitial) == 414);
static_assert(offsetof(FlashChipConfig, sfrAddr1) == 430);
static_assert(offsetof(FlashChipConfig, projectMark) == 434);
static_assert(offsetof(FlashChipConfig, lastCodeAddr) == 436);
static_assert(offsetof(FlashChipConfig, downloadMode) == 442);
static_assert(offsetof(FlashChipConfig, mcuCrc) == 444);
static_assert(offsetof(FlashChipConfig, tckTime) == 446);
static_assert(offsetof(FlashChipConfig, loadMark) == 450);
static_assert(offsetof(FlashChipConfig, infoSum) == 454);
static_assert(offsetof(FlashChipConfig, pmChipName) == 457);
static_assert(offsetof(FlashChipConfig, mcuId) == 479);
static_assert(offsetof(FlashChipConfig, mcuIdMark) == 489);
static_assert(offsetof(FlashChipConfig, programmerUid) == 490);
static_assert(offsetof(FlashChipConfig, calibrateEnable) == 502);
static_assert(offsetof(FlashChipConfig, vrefCalBase) == 503);
static_assert(offsetof(FlashChipConfig, ircCalBase) == 506);
static_assert(offsetof(FlashChipConfig, cpuFlags) == 510);

// 8 KB erase blocks of a code size: one more for a partial block (bits
// 10-12), at most the 8 bytes of the page mask.
inline size_t FlashEraseBlocks(uint32_t romSize) {
    const size_t blocks = romSize / 8192 + ((romSize & 0x1C00) ? 1 : 0);
    return blocks < 8 ? blocks : 8;
}
// 1 KB code pages the erase selection offers, at most the 64 of the mask.
inline size_t FlashErasePages(uint32_t romSize) {
    const size_t pages = romSize / kFlashPageSize;
    return pages < kFlashPageCount ? pages : kFlashPageCount;
}
// The erase selection covers the whole chip: every page the chip has is
// selected (bits of pages beyond its end do not count), or it has none.
inline bool WholeChipSelected(const FlashChipConfig& c) {
    const size_t pages = FlashErasePages(c.romSize.get());
    for (size_t page = 0; page < pages; ++page)
        if (!(c.pageMask[page / 8] & (1u << (page % 8)))) return false;
    return true;
}

// The chip's option area image; the meaning of most bits comes from the
// device file's option list.
struct FlashOptionBlock {
    static constexpr size_t kCodeCrc = 16;          // 16-bit CODE CRC
    static constexpr size_t kMcuCrcFrom = 18;       // bytes 18-255 go into mcuCrc
    static constexpr size_t kOption0 = 48;          // bytes 48-63: OPTION0
    static constexpr size_t kRvcfg0 = 62;           // [Speical] value0 / value1
    static constexpr size_t kOption1 = 128;         // bytes 128-255: OPTION1
    static constexpr size_t kIapEwp = 136;
    static constexpr uint8_t kIapEwpBit = 0x10;
    uint8_t bytes[256];

    uint8_t& operator[](size_t i) { return bytes[i]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    uint16_t CodeCrc() const { return static_cast<uint16_t>(bytes[kCodeCrc] | bytes[kCodeCrc + 1] << 8); }
    void SetCodeCrc(uint16_t crc) {
        bytes[kCodeCrc] = static_cast<uint8_t>(crc);
        bytes[kCodeCrc + 1] = static_cast<uint8_t>(crc >> 8);
    }
    void clear() { std::memset(bytes, 0, sizeof bytes); }
};
static_assert(sizeof(FlashOptionBlock) == 256);
static_assert(std::is_trivially_copyable_v<FlashOptionBlock>);

// Values of the senior settings page. Bytes 96-127 are the programmer's
// EEPROM image from address 96.
struct FlashSeniorBlock {
    static constexpr size_t kEepromImage = 96;
    static constexpr size_t kAddressHigh = 98;  // shown first
    static constexpr size_t kAddressLow = 99;
    static constexpr size_t kSize = 100;
    uint8_t bytes[256];
    void clear() { std::memset(bytes, 0, sizeof bytes); }
};
static_assert(sizeof(FlashSeniorBlock) == 256);

inline constexpr size_t kMaxBoundUids = 100;
inline constexpr size_t kUidSize = 12;

// Restrictions the user put on a project file.
struct FlashLimitRecord {
    std::array<uint8_t, 4> filePassword{};  // all zero: none
    uint8_t downloadLimit = 0;              // 0: no limit
    uint32_t limitStamp = 0;                // seconds since 1970
    uint8_t boundUidCount = 0;              // at most 100
    std::array<std::array<uint8_t, kUidSize>, kMaxBoundUids> boundUids{};

    bool HasPassword() const { return filePassword != std::array<uint8_t, 4>{}; }
    void clear() { *this = FlashLimitRecord{}; }
};

inline constexpr size_t kMaxIapTabs = 16;
inline constexpr size_t kMaxIapEntries = 16;

// One tab of the IAP settings page.
struct IapTab {
    std::string Name;
    uint8_t Count = 0;  // at most 16
    std::array<uint8_t, kMaxIapEntries> Arr{};
    std::array<uint8_t, kMaxIapEntries> BitFlag{};
    uint8_t BitSize = 0;
};

}  // namespace quenlor

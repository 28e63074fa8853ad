#pragma once
// The ARM burner's records. ArmChipConfig and ArmDeviceInfo go byte for byte
// into project files and into the programmer, so their layouts are a file
// and wire format: bytes, byte arrays and cells of a stated byte order, no
// padding, offsets checked below. The settings pages edit them through the
// same names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "programmer/core/arm_option_bytes.h"
#include "programmer/core/byte_cells.h"

namespace quenlor {

inline constexpr size_t kArmChipNameMax = 18;
inline constexpr size_t kArmCodeImageSize = 1024 * 1024;
inline constexpr size_t kArmMaxSectors = 512;
inline constexpr size_t kArmOptionDataSize = 1024;
inline constexpr size_t kArmOptionCount = 43;

// ArmChipConfig::offlineFlags: automatic off-line burning.
inline constexpr uint8_t kArmOfflineBurning = 0x80;
// ArmChipConfig::serialFlags bits.
inline constexpr uint8_t kArmBurnLimitSet = 0x02;
inline constexpr uint8_t kArmSerialEnabled = 0x04;
inline constexpr uint8_t kArmSerialStepNegative = 0x08;
// ArmChipConfig::boundCount never exceeds this; each id has 12 bytes.
inline constexpr size_t kArmMaxBoundIds = 100;
inline constexpr size_t kArmIdSize = 12;

// ArmChipConfig::areaFlags bits.
inline constexpr uint8_t kArmAreaEraseCode = 0x01;
inline constexpr uint8_t kArmAreaProgramCode = 0x04;
inline constexpr uint8_t kArmAreaVerify = 0x08;
inline constexpr uint8_t kArmAreaOption = 0x20;

// Fields only the RISC-V chips use (little-endian), by offset in ArmChipConfig.
inline constexpr size_t kRsicvMemoryType = 23;            // 0 RAM, 1 FLASH, 2 OTP
inline constexpr size_t kRsicvEncrypt = 31;               // 1: the BIN is enciphered
inline constexpr size_t kRsicvEraseStart = 77;            // u32
inline constexpr size_t kRsicvEraseBlocks = 81;           // u16
inline constexpr size_t kRsicvBurnAddress = 83;           // u32
inline constexpr size_t kRsicvImageLength1K = 87;         // u32, a multiple of 1024
inline constexpr size_t kRsicvEncryptWord = 91;           // u32
inline constexpr size_t kRsicvStartupAddress = 95;        // u32
inline constexpr size_t kRsicvLoaderChoice = 120;         // 0 none, 1 FLASH, 2 OTP
inline constexpr size_t kRsicvLoaderLength = 121;         // u32, a multiple of 64
inline constexpr size_t kRsicvLoaderCrc = 129;            // u16
inline constexpr size_t kRsicvImageLength32 = 131;        // u32, a multiple of 32
inline constexpr size_t kRsicvImageCrc = 135;             // u16
inline constexpr size_t kRsicvChecksumImageLength = 144;  // u32
inline constexpr size_t kRsicvChecksumImageCrcs = 148;    // u16 per 1 KB block
inline constexpr size_t kRsicvLoaderSize = 512;
inline constexpr size_t kRsicvChecksumImageSize = 16 * 1024;

// The project file's plain image (the codec's header comes in front of it).
inline constexpr size_t kArmProjectHeaderAt = 0;
inline constexpr size_t kArmProjectConfigAt = 1024;
inline constexpr size_t kArmProjectOptionAt = 4096;
inline constexpr size_t kArmProjectDeviceInfoAt = 5120;
inline constexpr size_t kArmProjectDeviceInfoCopied = 3584;  // what an open takes of the device information
inline constexpr size_t kRsicvProjectLoaderAt = 8704;
inline constexpr size_t kArmProjectStampsAt = 9216;
inline constexpr size_t kArmProjectCountsAt = 13312;
inline constexpr size_t kArmProjectInfoAt = 14336;
inline constexpr size_t kArmProjectCodeAt = 15360;
inline constexpr size_t kArmOldProjectCodeAt = 9216;  // layout mark 0: no limit copies, no information block
inline constexpr size_t kArmProjectImageSize = kArmProjectCodeAt + kArmCodeImageSize;
static_assert(kArmProjectImageSize == 1063936);
static_assert(kRsicvProjectLoaderAt == kArmProjectDeviceInfoAt + kArmProjectDeviceInfoCopied);

// Bounds-checked access by offset, for fields the names do not cover: an
// offset or width outside the record gives nothing and writes nothing.
template <size_t N>
class RecordBytes {
public:
    std::optional<uint32_t> Get(size_t offset, size_t width, bool bigEndian) const {
        if (!fits(offset, width)) return std::nullopt;
        const auto* p = base() + offset;
        uint32_t v = 0;
        for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(p[bigEndian ? width - 1 - i : i]) << (8 * i);
        return v;
    }
    bool Set(size_t offset, size_t width, bool bigEndian, uint32_t value) {
        if (!fits(offset, width)) return false;
        auto* p = mutableBase() + offset;
        for (size_t i = 0; i < width; ++i) p[bigEndian ? width - 1 - i : i] = static_cast<uint8_t>(value >> (8 * i));
        return true;
    }

private:
    static bool fits(size_t offset, size_t width) {
        return width >= 1 && width <= 4 && offset <= N && width <= N - offset;
    }
    const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* mutableBase() { return reinterpret_cast<uint8_t*>(this); }
};

struct ArmChipConfig : RecordBytes<3072> {
    uint8_t chipName[kArmChipNameMax];  // low byte of each character, zero after a shorter name
    uint8_t chipNameLength;
    Be32 codeSize;
    uint8_t reserved23;
    uint8_t algorithm;  // [MCU] Serial
    uint8_t reserved25[5];
    uint8_t supply;         // 1 = 5.0 V, 0 = 3.3 V
    uint8_t reserved31[4];
    uint8_t codeEraseMode;  // 0 none, 1 selected sectors, 2 whole chip
    uint8_t layoutMark;     // 2 once the device file filled the record
    uint8_t reserved37;
    uint8_t runAfterProgram;
    Le16 checksum;
    uint8_t reserved41[9];
    uint8_t offlineFlags;  // kArmOfflineBurning
    uint8_t reserved51[2];
    uint8_t serialFlags;  // bit 2 enabled, bit 3 sign of the step
    uint8_t password[3];
    Le32 serialAddress;
    Le64 serialNumber;
    Le16 serialStep;
    uint8_t areaFlags;
    uint8_t downloadLimit;
    Be32 burnLimit;
    uint8_t reserved77[73];
    uint8_t sectorSelect[134];  // bit j of byte i: sector 8i + j
    uint8_t boundCount;
    uint8_t boundIds[kArmMaxBoundIds][kArmIdSize];
    uint8_t reserved1485[1587];

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

struct ArmDeviceInfo : RecordBytes<4096> {
    Le16 sectorCrc[kArmMaxSectors];
    Le16 optionCrc;
    uint8_t reserved1026[2558];
    Le32 codeStartAddr;
    Le32 sectorSize;
    Le32 optionStartAddr;
    Le16 optionSize;
    Le32 imageLength;
    Le16 geometryCrc;
    uint8_t reserved3604[492];

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

// The first 47 bytes of the option data with region-algorithm selection 0:
// one byte per option name, then the four write-protection bytes.
struct ArmOptionImage : RecordBytes<kArmOptionImageSize> {
    uint8_t option[kArmOptionCount];
    uint8_t writeProtect[4];

    std::span<uint8_t, kArmOptionImageSize> bytes() {
        return std::span<uint8_t, kArmOptionImageSize>(reinterpret_cast<uint8_t*>(this), kArmOptionImageSize);
    }
};

#define ARM_RECORD_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "::" #field)
static_assert(sizeof(ArmChipConfig) == 3072 && alignof(ArmChipConfig) == 1);
ARM_RECORD_AT(ArmChipConfig, chipNameLength, 18);
ARM_RECORD_AT(ArmChipConfig, codeSize, 19);
ARM_RECORD_AT(ArmChipConfig, algorithm, 24);
ARM_RECORD_AT(ArmChipConfig, supply, 30);
ARM_RECORD_AT(ArmChipConfig, codeEraseMode, 35);
ARM_RECORD_AT(ArmChipConfig, layoutMark, 36);
ARM_RECORD_AT(ArmChipConfig, runAfterProgram, 38);
ARM_RECORD_AT(ArmChipConfig, checksum, 39);
ARM_RECORD_AT(ArmChipConfig, offlineFlags, 50);
ARM_RECORD_AT(ArmChipConfig, serialFlags, 53);
ARM_RECORD_AT(ArmChipConfig, password, 54);
ARM_RECORD_AT(ArmChipConfig, serialAddress, 57);
ARM_RECORD_AT(ArmChipConfig, serialNumber, 61);
ARM_RECORD_AT(ArmChipConfig, serialStep, 69);
ARM_RECORD_AT(ArmChipConfig, areaFlags, 71);
ARM_RECORD_AT(ArmChipConfig, downloadLimit, 72);
ARM_RECORD_AT(ArmChipConfig, burnLimit, 73);
ARM_RECORD_AT(ArmChipConfig, sectorSelect, 150);
ARM_RECORD_AT(ArmChipConfig, boundCount, 284);
ARM_RECORD_AT(ArmChipConfig, boundIds, 285);
static_assert(sizeof(ArmDeviceInfo) == 4096 && alignof(ArmDeviceInfo) == 1);
ARM_RECORD_AT(ArmDeviceInfo, optionCrc, 1024);
ARM_RECORD_AT(ArmDeviceInfo, codeStartAddr, 3584);
ARM_RECORD_AT(ArmDeviceInfo, sectorSize, 3588);
ARM_RECORD_AT(ArmDeviceInfo, optionStartAddr, 3592);
ARM_RECORD_AT(ArmDeviceInfo, optionSize, 3596);
ARM_RECORD_AT(ArmDeviceInfo, imageLength, 3598);
ARM_RECORD_AT(ArmDeviceInfo, geometryCrc, 3602);
static_assert(sizeof(ArmOptionImage) == kArmOptionImageSize && alignof(ArmOptionImage) == 1);
ARM_RECORD_AT(ArmOptionImage, writeProtect, kArmImageWriteProtect);
#undef ARM_RECORD_AT

}  // namespace quenlor

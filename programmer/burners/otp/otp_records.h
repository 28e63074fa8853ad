#pragma once
// The OTP and MTP burn-file records. The head and trailer, the calibration
// data, the open/short block and the rolling-code block go byte for byte into
// burn files and jobs, so their layouts are a file format: bytes and
// little-endian cells, no padding, offsets checked below. The settings pages
// reach them through the accessors, which check every index.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "programmer/core/byte_cells.h"

namespace quenlor {

inline constexpr uint16_t kOtpOptionBase = 0x2000;
inline constexpr size_t kOtpOptionWordCount = 16;
inline constexpr size_t kOtpCalibrationMax = 8;
inline constexpr size_t kOtpCodeWords = 32768;
inline constexpr size_t kOtpCifSize = 2048;
inline constexpr size_t kOtpRolCodeSize = 34;
inline constexpr size_t kOtpChipCodeSize = 8;
// Blank code words of a 14-bit and a 16-bit chip.
inline constexpr uint16_t kOtpBlank14 = 0x3FFF;
inline constexpr uint16_t kOtpBlank16 = 0xFFFF;
// Bound programmer ids: the same bound as the other families' stores.
inline constexpr size_t kOtpBoundIdMax = 100;
inline constexpr size_t kOtpIdSize = 12;

// Head flag bits.
inline constexpr uint8_t kOtpFlagCurrentLayout = 0x80;
inline constexpr uint8_t kOtpFlagRolCode = 0x20;
inline constexpr uint8_t kOtpFlagClearPassword = 0x08;
inline constexpr uint8_t kOtpFlagEeprom = 0x04;
inline constexpr uint8_t kOtpFlagsAfterReset = 0xC3;

struct OtpBurnFileHead {
    uint8_t flags;
    uint8_t version;
    Le16 codeSize;      // words
    Le32 programLimit;  // burn-count limit; 0 none
    uint8_t chipCode[kOtpChipCodeSize];  // chip name without its brand word, Chinese code page, zero-filled
    Le16 options[8];    // 0x2000 to 0x2007
};

struct OtpBurnFileTrailer {
    Le16 options[8];            // 0x2008 to 0x200F
    uint8_t optionMaskLow;      // bit n: option 0x2000 + n in use
    uint8_t optionMaskHigh;     // bit n: option 0x2008 + n in use
    Le16 sizeCheck;
    Le16 programSize;           // words
    uint8_t calibrationType2;   // bit k: bit 1 of calibration item k's type
    uint8_t reserved23[3];
    uint8_t chipId2;
    Le16 chipId2Address;
    uint8_t chipId;
    Le16 chipIdAddress;
};

// The head with its trailer right behind it, as the burner holds them.
struct OtpHeadBlock {
    OtpBurnFileHead head;
    OtpBurnFileTrailer trailer;

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    // The option word at word address `address` (0x2000 to 0x200F); nothing
    // for any other address.
    std::optional<uint16_t> OptionWord(uint32_t address) const {
        if (const Le16* cell = optionCell(address)) return cell->get();
        return std::nullopt;
    }
    bool SetOptionWord(uint32_t address, uint16_t value) {
        Le16* cell = const_cast<Le16*>(optionCell(address));
        if (!cell) return false;
        cell->set(value);
        return true;
    }
    // Marks `address` in use in the trailer's masks.
    bool MarkOptionUsed(uint32_t address) {
        if (!optionCell(address)) return false;
        const uint32_t n = address - kOtpOptionBase;
        (n < 8 ? trailer.optionMaskLow : trailer.optionMaskHigh) |= static_cast<uint8_t>(1u << (n % 8));
        return true;
    }
    bool OptionUsed(uint32_t address) const {
        if (!optionCell(address)) return false;
        const uint32_t n = address - kOtpOptionBase;
        return ((n < 8 ? trailer.optionMaskLow : trailer.optionMaskHigh) >> (n % 8)) & 1;
    }
    std::span<uint8_t, 64> Bytes() { return std::span<uint8_t, 64>(reinterpret_cast<uint8_t*>(this), 64); }
    std::span<const uint8_t, 64> Bytes() const {
        return std::span<const uint8_t, 64>(reinterpret_cast<const uint8_t*>(this), 64);
    }

private:
    const Le16* optionCell(uint32_t address) const {
        if (address < kOtpOptionBase || address >= kOtpOptionBase + kOtpOptionWordCount) return nullptr;
        const uint32_t n = address - kOtpOptionBase;
        return n < 8 ? &head.options[n] : &trailer.options[n - 8];
    }
};

// Calibration header: item count, then one bit per item in each mask.
struct CaliBrate {
    uint8_t count;
    uint8_t enableMask;
    uint8_t typeMask;     // bit 0 of each item's type
    uint8_t voltageMask;

    void clear() { *this = CaliBrate{}; }
    static bool Bit(uint8_t mask, size_t item) { return item < kOtpCalibrationMax && ((mask >> item) & 1); }
    static void SetBit(uint8_t& mask, size_t item, bool on) {
        if (item >= kOtpCalibrationMax) return;
        mask = static_cast<uint8_t>(on ? mask | (1u << item) : mask & ~(1u << item));
    }
};

// The part of a calibration item stored in burn files and jobs.
struct CalibrateData {
    Le32 rul;
    Le16 min;
    Le16 max;
    uint8_t lowerMin;
    uint8_t lowerMax;
    uint8_t upperMin;
    uint8_t upperMax;

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

struct CalibrateInfo {
    CalibrateData byData{};
    uint32_t calibreEnable = 0;
    std::string name = "NA";
};

struct OpenShort {
    Le16 pins;
    uint8_t values[8];

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

// The rolling-code block: byte 0 the code count - 1 and a flag, then the
// value/instruction pairs, the addresses and the span.
struct RolCode {
    uint8_t bytes[kOtpRolCodeSize];

    // One code of value 0 at address 0, span 1.
    void reset() {
        std::memset(bytes, 0, sizeof bytes);
        bytes[2] = 1;
        bytes[5] = 1;
    }
};

// One bound programmer id, as the programmer's U_ID reports it.
using TQ_ID = std::array<uint8_t, kOtpIdSize>;

// The programmer ids a burn file is bound to: always room for the full bound.
class BoundIdList {
public:
    uint8_t Count() const { return count_; }
    // The id at `index`; nothing beyond the count.
    std::optional<TQ_ID> Id(size_t index) const {
        if (index >= count_) return std::nullopt;
        return ids_[index];
    }
    // False when the store is full.
    bool Append(std::span<const uint8_t, kOtpIdSize> id) {
        if (count_ >= kOtpBoundIdMax) return false;
        std::memcpy(ids_[count_].data(), id.data(), kOtpIdSize);
        ++count_;
        return true;
    }
    void Clear() {
        count_ = 0;
        for (auto& id : ids_) id.fill(0);
    }

private:
    std::array<TQ_ID, kOtpBoundIdMax> ids_{};
    uint8_t count_ = 0;
};

#define OTP_RECORD_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "::" #field)
static_assert(sizeof(OtpBurnFileHead) == 32 && alignof(OtpBurnFileHead) == 1);
OTP_RECORD_AT(OtpBurnFileHead, version, 1);
OTP_RECORD_AT(OtpBurnFileHead, codeSize, 2);
OTP_RECORD_AT(OtpBurnFileHead, programLimit, 4);
OTP_RECORD_AT(OtpBurnFileHead, chipCode, 8);
OTP_RECORD_AT(OtpBurnFileHead, options, 16);
static_assert(sizeof(OtpBurnFileTrailer) == 32 && alignof(OtpBurnFileTrailer) == 1);
OTP_RECORD_AT(OtpBurnFileTrailer, optionMaskLow, 16);
OTP_RECORD_AT(OtpBurnFileTrailer, optionMaskHigh, 17);
OTP_RECORD_AT(OtpBurnFileTrailer, sizeCheck, 18);
OTP_RECORD_AT(OtpBurnFileTrailer, programSize, 20);
OTP_RECORD_AT(OtpBurnFileTrailer, calibrationType2, 22);
OTP_RECORD_AT(OtpBurnFileTrailer, chipId2, 26);
OTP_RECORD_AT(OtpBurnFileTrailer, chipId2Address, 27);
OTP_RECORD_AT(OtpBurnFileTrailer, chipId, 29);
OTP_RECORD_AT(OtpBurnFileTrailer, chipIdAddress, 30);
static_assert(sizeof(OtpHeadBlock) == 64);
OTP_RECORD_AT(OtpHeadBlock, trailer, 32);
static_assert(sizeof(CaliBrate) == 4);
static_assert(sizeof(CalibrateData) == 12 && alignof(CalibrateData) == 1);
OTP_RECORD_AT(CalibrateData, min, 4);
OTP_RECORD_AT(CalibrateData, max, 6);
OTP_RECORD_AT(CalibrateData, lowerMin, 8);
OTP_RECORD_AT(CalibrateData, upperMax, 11);
static_assert(sizeof(OpenShort) == 10 && alignof(OpenShort) == 1);
OTP_RECORD_AT(OpenShort, values, 2);
static_assert(sizeof(RolCode) == kOtpRolCodeSize);
#undef OTP_RECORD_AT

}  // namespace quenlor

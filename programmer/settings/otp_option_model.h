#pragma once
// The option words of an OTP or MTP chip as its device file describes them:
// one row per shown item (a bit range or a bit list with named values), the
// complement items that follow other bits, and the package table. The chip
// settings pages and the read-back option view decode and write option words
// through it; it reads the device file through the burner's one reader of
// those keys.
//
// A bit range is every bit between BitStart and BitEnd, in either order. A
// complement item's target bits count from the lowest bit of its range.
// Items that do not fit the words the caller holds are left out: a word
// index outside them, a bit number above 15, a complement source outside them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "programmer/burnfiles/otp_device_model.h"

namespace quenlor {

// The reset-time item, which the user may change only while it is 0.
inline constexpr const char* kResetTimeItemName = "复位时间选择";
// The name of an item without one.
inline constexpr const char* kUnnamedItem = "未定义";

struct OtpOptionRow {
    std::string name;       // "未定义" when the file gives none
    int type = kOtpItemBitRange;
    size_t wordIndex = 0;
    std::vector<int> bits;  // each 0 to 15
    std::vector<OtpItemValue> values;
    bool resetTime = false;

    uint16_t Mask() const;
    // The item's bits of `word` within `wordMask`.
    uint16_t Current(uint16_t word, uint16_t wordMask) const;
    // The first value equal to the current one; nothing when none is.
    std::optional<size_t> Selection(uint16_t word, uint16_t wordMask) const;
    // The item's bits of `word` taken from value `index`; other bits stay.
    uint16_t Apply(uint16_t word, size_t index) const;
};

struct OtpComplementItem {
    size_t wordIndex = 0;
    int lowBit = 0;          // the target field's lowest bit
    int reverseStart = 0;    // the source bits, lowest first
    int reverseEnd = 0;
    size_t sourceWord = 0;
};

struct OtpOptionModel {
    std::vector<OtpOptionRow> rows;
    std::vector<OtpComplementItem> complements;
    std::vector<OtpPackage> packages;
    uint16_t openShortPins = 0;

    // The device file read in place; word index = OptAddr - `optionBase`,
    // valid below `wordCount`. A file that cannot be read gives an empty model.
    static OtpOptionModel Load(const std::string& devicePath, uint32_t optionBase, size_t wordCount);
    static OtpOptionModel From(const OtpDeviceModel& device, uint32_t optionBase, size_t wordCount);

    // Each complement item writes the inverse of its source bits into its
    // target bits, in item order, after the rows were applied.
    void ApplyComplements(std::span<uint16_t> words) const;
    // The first package whose 8 bytes equal `bytes`.
    std::optional<size_t> MatchPackage(std::span<const uint8_t, 8> bytes) const;
};

// The package row's caption: "封装" for 2052, else "Package".
const char* PackageRowName(int langId);

}  // namespace quenlor

#pragma once
// What an OTP or MTP device file says about the chip's option words, its
// calibration items and its packages ([OTPOption], "OTPOption%d_Item%d",
// [Package]), read in one place with one set of defaults and bounds. The
// burner loads its records from it, and the chip settings page and the
// read-back view decode option words with it.
//
// The records have room for 16 options, for option words in the chip's
// option space (16 words from 0x2000 on an OTP chip) and for 8 calibration
// items: an option beyond the sixteenth, an address outside the space and a
// calibration item beyond the eighth are left out, and each leaves a note
// for the burner to log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_document.h"
#include "programmer/core/custom_ini_file.h"

namespace quenlor {

inline constexpr int kOtpItemBitRange = 0;
inline constexpr int kOtpItemBitList = 1;
inline constexpr int kOtpItemComplement = 2;
inline constexpr int kOtpItemCalibration = 3;

struct OtpItemValue {
    std::string name;
    uint32_t value = 0;
};

struct OtpOptionItem {
    int type = 0;
    // "NA" when a calibration item has none; empty for the other types.
    std::string name = "NA";
    // Types 0 to 2: bit numbers as the file gives them (at most 0xFFFF); a
    // user of the bits leaves out an item whose numbers do not fit a word.
    int bitStart = 0;
    int bitEnd = 0;
    std::vector<int> bits;            // type 1
    int reverseBitStart = 8;          // type 2: the source bits
    int reverseBitEnd = 11;
    uint32_t sourceWord = 0;          // type 2: index of the source word ("Item0_Val")
    std::vector<OtpItemValue> values;
    // Type 3.
    uint32_t calibreType = 0;
    uint32_t calibreVoltage = 0;
    uint32_t calibreEnable = 0;
    uint32_t rul = 0;
    uint32_t min = 0;
    uint32_t max = 0;
    uint32_t lowerMin = 0;
    uint32_t lowerMax = 0;
    uint32_t upperMin = 0;
    uint32_t upperMax = 0;
};

// The word addresses a chip's option words may take.
struct OtpOptionSpace {
    uint32_t base = 0x2000;
    uint32_t words = 16;
    bool Contains(uint32_t address) const { return address >= base && address - base < words; }
};

struct OtpOptionDef {
    // Nothing when the address lies outside the option space.
    std::optional<uint16_t> address;
    uint16_t initValue = 0;
    std::vector<OtpOptionItem> items;
};

struct OtpPackage {
    std::string name;
    uint8_t values[8] = {};
};

struct OtpDeviceModel {
    std::vector<OtpOptionDef> options;  // at most 16
    // Package table and the burner's default package (OpenShortPINS, "Item0_Val%d").
    std::vector<OtpPackage> packages;
    uint16_t openShortPins = 0;
    uint8_t defaultPackage[8] = {};
    // Entries left out, one text each, for the log.
    std::vector<std::string> notes;

    // Calibration items in the order the burner numbers them (at most 8).
    std::vector<const OtpOptionItem*> CalibrationItems() const;
};

// `blankWord` is the default initial value of an option word.
OtpDeviceModel ReadOtpDeviceModel(const IniDocument& deviceFile, uint16_t blankWord, OtpOptionSpace space = {});
OtpDeviceModel ReadOtpDeviceModel(const CCustomIniFile& deviceFile, uint16_t blankWord, OtpOptionSpace space = {});

// The blank word of a chip of `bitWidth` bits (14 or 16 on every chip; a
// width above 16 counts as 16).
uint16_t OtpBlankWord(uint32_t bitWidth);

// A device-file key with its numbers filled in ("OptAddr%d", "Item%d_Val%d").
std::string DeviceKey(const char* format, int a);
std::string DeviceKey(const char* format, int a, int b);

// The note, in the thread's UI language, that the device file puts `what`
// at `address`, outside the option space.
std::string OutsideSpaceNote(std::string_view what, uint32_t address, OtpOptionSpace space);

}  // namespace quenlor

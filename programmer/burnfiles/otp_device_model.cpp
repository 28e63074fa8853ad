/*
 * Reads a device file's option and package sections into an OtpDeviceModel, through IniSource from
 * either an IniDocument or a CCustomIniFile. Options and calibration items beyond their limits,
 * and option addresses outside the given option space, are dropped with a note in the model. Other
 * counts are capped silently. Each option's items are read by readItem, which reads either the
 * calibration keys or the bit-field keys. The file also formats device-file keys and derives the
 * blank word of a word width.
 */
#include "programmer/burnfiles/otp_device_model.h"

#include <algorithm>
#include <cstdio>

#include "platform/own_texts.h"

namespace quenlor {

namespace {

// Going past these two adds a note; the bounds below cap silently.
constexpr size_t kMaxOptions = 16;
constexpr size_t kMaxCalibration = 8;
// Bounds of the lists the settings page shows; a device file never comes near.
constexpr uint32_t kMaxItems = 64;
constexpr uint32_t kMaxValues = 256;
constexpr uint32_t kMaxPackages = 64;
// At most kMaxBit + 1 (16) bit numbers are read for an item.
constexpr uint32_t kMaxBit = 15;
constexpr uint32_t kMaxBitNumber = 0xFFFF;

// One face for both sources of a device file.
struct IniSource {
    // Exactly one of the two pointers is set; `doc` is checked first.
    const IniDocument* doc = nullptr;
    const CCustomIniFile* file = nullptr;
    uint32_t integer(const std::string& section, const std::string& key, uint32_t def) const {
        if (doc) return doc->integer(section, key, def);
        // The default passes through int and the result back to uint32_t, so a negative value in
        // the file becomes a large unsigned number.
        return static_cast<uint32_t>(file->GetInt(section, key, static_cast<int>(def)));
    }
    std::string string(const std::string& section, const std::string& key, const std::string& def) const {
        if (doc) return doc->string(section, key, def);
        return file->GetString(section, key, def);
    }
};

// Clamping keeps the int cast non-negative: 0x12345 becomes 65535.
int bitNumber(uint32_t v) { return static_cast<int>(std::min(v, kMaxBitNumber)); }

OtpOptionItem readItem(const IniSource& ini, const std::string& section) {
    OtpOptionItem item;
    item.type = static_cast<int>(ini.integer(section, "ItemType", 0));
    // Calibration items read only the calibration keys and return; their name defaults to "NA",
    // other items' names to "".
    if (item.type == kOtpItemCalibration) {
        item.name = ini.string(section, "Name", "NA");
        item.calibreType = ini.integer(section, "CalibreType", 0);
        item.calibreVoltage = ini.integer(section, "CalibreVoltage", 0);
        item.calibreEnable = ini.integer(section, "CalibreEnable", 0);
        item.rul = ini.integer(section, "Rul", 0);
        item.min = ini.integer(section, "Min", 0);
        item.max = ini.integer(section, "Max", 0);
        item.lowerMin = ini.integer(section, "LowerMin", 0);
        item.lowerMax = ini.integer(section, "LowerMax", 0);
        item.upperMin = ini.integer(section, "UpperMin", 0);
        item.upperMax = ini.integer(section, "UpperMax", 0);
        return item;
    }
    item.name = ini.string(section, "Name", "");
    item.bitStart = bitNumber(ini.integer(section, "BitStart", 0));
    item.bitEnd = bitNumber(ini.integer(section, "BitEnd", 0));
    const uint32_t bitCount = std::min(ini.integer(section, "BitCount", 0), kMaxBit + 1);
    for (uint32_t b = 0; b < bitCount; ++b)
        item.bits.push_back(bitNumber(ini.integer(section, DeviceKey("Bit%d", static_cast<int>(b)), 0)));
    item.reverseBitStart = bitNumber(ini.integer(section, "Item0_ReverseBitStart", 8));
    item.reverseBitEnd = bitNumber(ini.integer(section, "Item0_ReverseBitEnd", 11));
    // Item0_Val is read here as the source word and again below as the value of entry 0.
    item.sourceWord = ini.integer(section, "Item0_Val", 0);
    const uint32_t valueCount = std::min(ini.integer(section, "ItemCount", 0), kMaxValues);
    for (uint32_t v = 0; v < valueCount; ++v) {
        const int i = static_cast<int>(v);
        item.values.push_back({ini.string(section, DeviceKey("Item%d_Name", i), ""), ini.integer(section, DeviceKey("Item%d_Val", i), 0)});
    }
    return item;
}

}  // namespace

std::string DeviceKey(const char* format, int a) {
    char text[48];
    // Keys longer than 47 characters are truncated.
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string DeviceKey(const char* format, int a, int b) {
    char text[48];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The numbers are upper-case hex with no prefix; the last address is base + words - 1, so base
// 0x2000 with 16 words reads 2000 to 200F.
std::string OutsideSpaceNote(std::string_view what, uint32_t address, OtpOptionSpace space) {
    char numbers[3][16];
    std::snprintf(numbers[0], sizeof numbers[0], "%X", address);
    std::snprintf(numbers[1], sizeof numbers[1], "%X", space.base);
    std::snprintf(numbers[2], sizeof numbers[2], "%X", space.base + space.words - 1);
    return ownText(IDS_OTP_NOTE_OUTSIDE, {what, numbers[0], numbers[1], numbers[2]});
}

uint16_t OtpBlankWord(uint32_t bitWidth) {
    // Width 14 gives 0x3FFF, 16 or more gives 0xFFFF, and 0 gives 0.
    const uint32_t width = std::min<uint32_t>(bitWidth, 16);
    return static_cast<uint16_t>(0xFFFFu >> (16 - width));
}

// The first eight calibration items in option order, as pointers into this model, valid only while
// `options` is unchanged.
std::vector<const OtpOptionItem*> OtpDeviceModel::CalibrationItems() const {
    std::vector<const OtpOptionItem*> out;
    for (const auto& option : options)
        for (const auto& item : option.items)
            if (item.type == kOtpItemCalibration && out.size() < kMaxCalibration) out.push_back(&item);
    return out;
}

namespace {

OtpDeviceModel readModel(const IniSource& ini, uint16_t blankWord, OtpOptionSpace space) {
    OtpDeviceModel model;
    uint32_t count = ini.integer("OTPOption", "OptionWords", 0);
    if (count > kMaxOptions) {
        model.notes.push_back(ownText(IDS_OTP_NOTE_OPTION_WORDS, {std::to_string(count)}));
        count = kMaxOptions;
    }
    size_t calibration = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const int i = static_cast<int>(n);
        OtpOptionDef option;
        const uint32_t address = ini.integer("OTPOption", DeviceKey("OptAddr%d", i), 0x2000);
        // An address outside the space leaves the option without an address but keeps its initial
        // word and items.
        if (space.Contains(address)) {
            option.address = static_cast<uint16_t>(address);
        } else {
            model.notes.push_back(OutsideSpaceNote(DeviceKey("OptAddr%d", i), address, space));
        }
        option.initValue = static_cast<uint16_t>(ini.integer("OTPOption", DeviceKey("OptInitVal%d", i), blankWord));
        const uint32_t items = std::min(ini.integer("OTPOption", DeviceKey("OptItems%d", i), 0), kMaxItems);
        for (uint32_t m = 0; m < items; ++m) {
            OtpOptionItem item = readItem(ini, DeviceKey("OTPOption%d_Item%d", i, static_cast<int>(m)));
            // The count covers all options, and the short-circuit counts only calibration items:
            // the ninth takes the count to 9 and is dropped.
            if (item.type == kOtpItemCalibration && ++calibration > kMaxCalibration) {
                model.notes.push_back(ownText(IDS_OTP_NOTE_CALIBRATION,
                                              {DeviceKey("OTPOption%d_Item%d", i, static_cast<int>(m))}));
                continue;
            }
            option.items.push_back(std::move(item));
        }
        model.options.push_back(std::move(option));
    }

    model.openShortPins = static_cast<uint16_t>(ini.integer("Package", "OpenShortPINS", 0));
    // These keys equal package 0's keys below, so when packages are listed the default package
    // holds package 0's values.
    for (int v = 0; v < 8; ++v)
        model.defaultPackage[v] = static_cast<uint8_t>(ini.integer("Package", DeviceKey("Item0_Val%d", v), 0));
    const uint32_t packages = std::min(ini.integer("Package", "PackageCount", 0), kMaxPackages);
    for (uint32_t p = 0; p < packages; ++p) {
        const int i = static_cast<int>(p);
        OtpPackage package;
        package.name = ini.string("Package", DeviceKey("Item%d_Name", i), "");
        for (int v = 0; v < 8; ++v)
            package.values[v] = static_cast<uint8_t>(ini.integer("Package", DeviceKey("Item%d_Val%d", i, v), 0));
        model.packages.push_back(std::move(package));
    }
    return model;
}

}  // namespace

OtpDeviceModel ReadOtpDeviceModel(const IniDocument& deviceFile, uint16_t blankWord, OtpOptionSpace space) {
    return readModel(IniSource{&deviceFile, nullptr}, blankWord, space);
}

OtpDeviceModel ReadOtpDeviceModel(const CCustomIniFile& deviceFile, uint16_t blankWord, OtpOptionSpace space) {
    return readModel(IniSource{nullptr, &deviceFile}, blankWord, space);
}

}  // namespace quenlor

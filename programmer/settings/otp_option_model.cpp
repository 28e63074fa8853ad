/*
 * Turns the option items of an OTP or MTP device file into rows and complement items that address
 * the caller's option words, and then decodes and encodes those words. Load opens the file and
 * passes the reader's model to From. From keeps only the items that fit the caller's words and
 * bits 0 to 15. A page shows each row's Selection for a word and writes a choice back with Apply.
 * ApplyComplements must run after all rows are applied, because it overwrites its target bits with
 * the inverse of bits that the rows may have just set. MatchPackage finds a chip's 8 package bytes
 * in the file's package table.
 */
#include "programmer/settings/otp_option_model.h"

#include <algorithm>
#include <cstring>

#include "platform/language.h"
#include "programmer/core/burner.h"
#include "programmer/core/ini_file.h"

namespace quenlor {

namespace {

// Highest bit number of a 16-bit option word.
constexpr int kTopBit = 15;

// Rejects negative bits and bits above 15, so a shift of 1u by any accepted bit stays inside a
// uint16_t.
bool fitsWord(int bit) { return bit >= 0 && bit <= kTopBit; }

}  // namespace

// Sets one bit for each listed bit number, so a duplicate in a bit list changes nothing; for
// example, bits {2, 3, 5} give 0x2C.
uint16_t OtpOptionRow::Mask() const {
    uint16_t mask = 0;
    for (int b : bits) mask = static_cast<uint16_t>(mask | (1u << b));
    return mask;
}

// For example, with word 0xFF, wordMask 0x3F and mask 0x2C, the result is 0x2C; bits that wordMask
// clears always read as 0.
uint16_t OtpOptionRow::Current(uint16_t word, uint16_t wordMask) const {
    return static_cast<uint16_t>(word & wordMask & Mask());
}

// Values were cut to 16 bits in From, but a value with bits outside the row's mask can never
// match. When two values are equal, the first one wins.
std::optional<size_t> OtpOptionRow::Selection(uint16_t word, uint16_t wordMask) const {
    const uint16_t current = Current(word, wordMask);
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].value == current) return i;
    return std::nullopt;
}

uint16_t OtpOptionRow::Apply(uint16_t word, size_t index) const {
    // An out-of-range index, including the index of "no selection", leaves the word as it was.
    if (index >= values.size()) return word;
    const uint16_t mask = Mask();
    // The value's bits outside the mask are dropped; for example, with mask 0x0C, word 0xFFFF and
    // value 0x04, the result is 0xFFF7.
    return static_cast<uint16_t>((word & ~mask) | (values[index].value & mask));
}

OtpOptionModel OtpOptionModel::Load(const std::string& devicePath, uint32_t optionBase, size_t wordCount) {
    CIniFile ini;
    // OTP and MTP device files are both plain and read in place.
    if (!ini.OpenInPlace(devicePath)) return {};
    const OtpOptionSpace space{optionBase, static_cast<uint32_t>(wordCount)};
    return From(ReadOtpDeviceModel(ini, 0xFFFF, space), optionBase, wordCount);
}

OtpOptionModel OtpOptionModel::From(const OtpDeviceModel& device, uint32_t optionBase, size_t wordCount) {
    OtpOptionModel model;
    for (const OtpOptionDef& option : device.options) {
        // The reader leaves out addresses outside its own space; the word
        // index is counted from the caller's base.
        if (!option.address || *option.address < optionBase || *option.address - optionBase >= wordCount) continue;
        const size_t word = *option.address - optionBase;
        for (const OtpOptionItem& item : option.items) {
            if (item.type == kOtpItemComplement) {
                // The target field starts at the lowest bit of BitStart/BitEnd, and its width
                // comes from the reverse range; for example, low 4 with reverse bits 8 to 10
                // targets bits 4 to 6.
                const int low = std::min(item.bitStart, item.bitEnd);
                const int rlo = std::min(item.reverseBitStart, item.reverseBitEnd);
                const int rhi = std::max(item.reverseBitStart, item.reverseBitEnd);
                // Both the top source bit and the top target bit must fit the word, and the source
                // word must be one the caller holds.
                if (!fitsWord(rhi) || !fitsWord(low + (rhi - rlo)) || item.sourceWord >= wordCount) continue;
                model.complements.push_back({word, low, rlo, rhi, item.sourceWord});
                continue;
            }
            // Item types other than bit range and bit list produce no row.
            if (item.type != kOtpItemBitRange && item.type != kOtpItemBitList) continue;
            OtpOptionRow row;
            row.type = item.type;
            row.wordIndex = word;
            row.name = item.name.empty() ? kUnnamedItem : item.name;
            // Only an exact name match marks the reset-time row.
            row.resetTime = item.name == kResetTimeItemName;
            if (item.type == kOtpItemBitList) {
                row.bits = item.bits;
            } else {
                // The range is inclusive in either order; for example, start 5 and end 3 give bits
                // 3, 4 and 5.
                for (int b = std::min(item.bitStart, item.bitEnd); b <= std::max(item.bitStart, item.bitEnd); ++b)
                    row.bits.push_back(b);
            }
            // A single bit outside 0 to 15 drops the whole row.
            if (!std::all_of(row.bits.begin(), row.bits.end(), fitsWord)) continue;
            row.values = item.values;
            // Each value is cut to 16 bits so that it can equal a Current result.
            for (OtpItemValue& v : row.values) v.value &= 0xFFFF;
            model.rows.push_back(std::move(row));
        }
    }
    // The packages and the open/short pins are copied without any filtering by word.
    model.packages = device.packages;
    model.openShortPins = device.openShortPins;
    return model;
}

void OtpOptionModel::ApplyComplements(std::span<uint16_t> words) const {
    for (const OtpComplementItem& c : complements) {
        // Items outside the given span are skipped, so a shorter span than the model was built for
        // is allowed.
        if (c.wordIndex >= words.size() || c.sourceWord >= words.size()) continue;
        const uint16_t source = words[c.sourceWord];
        uint16_t target = words[c.wordIndex];
        // Source bit i goes, inverted, to target bit lowBit + (i - reverseStart); for example,
        // source bits 8 to 10 = 101b give target bits 4 to 6 = 010b.
        for (int i = c.reverseStart; i <= c.reverseEnd; ++i) {
            const int bit = c.lowBit + (i - c.reverseStart);
            const bool set = !((source >> i) & 1);
            target = static_cast<uint16_t>(set ? target | (1u << bit) : target & ~(1u << bit));
        }
        // Items run in order and each one reads the current words, so a later item sees the bits
        // an earlier item wrote.
        words[c.wordIndex] = target;
    }
}

std::optional<size_t> OtpOptionModel::MatchPackage(std::span<const uint8_t, 8> bytes) const {
    for (size_t p = 0; p < packages.size(); ++p)
        if (std::memcmp(packages[p].values, bytes.data(), 8) == 0) return p;
    return std::nullopt;
}

// Only kLangChinese gets the Chinese caption; every other language gets English.
const char* PackageRowName(int langId) { return langId == kLangChinese ? "封装" : "Package"; }

}  // namespace quenlor

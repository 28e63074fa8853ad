#pragma once
// The MTP burn file as bytes: the OTP file followed by the EEPROM block, the
// EEPROM bytes in use and, in the option-area layout, the 256 option words.
// Its code CRC leaves out the rolling-code words and takes in the selected
// option words and the EEPROM. Pure functions, as for the OTP file, so a
// failed read never touches a burner.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "programmer/burners/otp/mtp_records.h"
#include "programmer/burnfiles/otp_burn_file.h"

namespace quenlor {

// CRC-16/XMODEM from `crc`, with the four words from word `wordIndex` left
// out: whole for 16-bit words, their low bytes for 14-bit words, not at all
// for any other width.
uint16_t CrcCcitt16Masked(std::span<const uint8_t> data, size_t wordIndex, unsigned wordType, uint16_t crc);
// CRC-16/XMODEM from 0 over the option words the mask selects, in order.
uint16_t CrcSelectedWords(const MtpOptionArea& words, const MtpOptionMask& mask);

inline constexpr size_t kMtpFileLengthMax = 0xFFFF;

struct MtpBurnFileImage {
    OtpBurnFileImage otp;
    MtpEepromBlock eepromBlock{};
    std::array<uint8_t, kMtpEepromImageSize> eeprom{};  // zero past the block's size
    MtpOptionArea optionArea{};
    // Not stored in the file: the chip's, needed by the code CRC.
    MtpOptionMask optionMask{};
    uint8_t bitWidth = 14;
    bool signature = false;

    MtpBurnFileImage() {
        eepromBlock.clear();
        optionArea.clear();
        optionMask.clear();
    }
    bool OptionAreaLayout() const { return eepromBlock.optionFlagA == 0 && eepromBlock.optionFlagB == 1; }
    bool OlderLayout() const { return eepromBlock.optionFlagA == 0 && eepromBlock.optionFlagB == 0; }
    size_t EepromLength() const { return eepromBlock.eepromSize.get(); }
};

// The code CRC; with the signature flag it also goes into the trailer.
uint16_t MtpCodeCrc(MtpBurnFileImage& image);
// The code CRC (with its effect), then the file CRC.
uint16_t MtpFileCrc(MtpBurnFileImage& image);

// The option-area code CRC after option-area bytes 0-15 take the head's
// option bytes the mask's first sixteen bits select; the EEPROM counts whole.
uint16_t MtpOptionCodeCrc(MtpBurnFileImage& image);
// The CRC over what a job carries, in file order.
uint16_t MtpJobCrc(MtpBurnFileImage& image);

// The plain file; the limit block only with `withLimits`. Nullopt when the
// code does not match the head's code size or the EEPROM does not fit.
std::optional<std::string> BuildMtpBurnFile(MtpBurnFileImage& image, bool withLimits);

// Reads a plain file into `out`, whose mask, width and signature flag the
// caller sets to the chip's. A file of the old layout is read and converted
// as an OTP file: `oldLayout` says so and only `out.otp` is filled.
OtpBurnFileRead ParseMtpBurnFile(std::span<const uint8_t> bytes, int langId, MtpBurnFileImage& out);

}  // namespace quenlor

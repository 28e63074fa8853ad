#pragma once
// What the OTP burner shows in the main window, as text: the memory view's
// column heading and word rows, the read-back report and the texts of the
// read-back and the summary. Pure functions, so the MTP views can share them.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/language.h"
#include "platform/own_texts.h"

namespace quenlor {

enum OtpViewString : int {
    IDS_OTP_CIF_MISSING = 120,
    IDS_OTP_SEND_FEATURE_FAILED = 165,
    IDS_OTP_POWER_ON_FAILED = 166,
    IDS_OTP_STATUS_FAILED = 167,
    IDS_OTP_POWER_OFF_FAILED = 170,
    IDS_OTP_READ_CODE_CHECKSUM = 171,
    IDS_OTP_READ_CHIP_SIGNATURE = 172,
    IDS_OTP_READ_FT_SIGNATURE = 173,
    IDS_OTP_READ_CP_SIGNATURE = 174,
    IDS_OTP_FIRMWARE_VERSION = 175,
    IDS_OTP_ROLLING_ADDRESS = 179,
    IDS_OTP_ROLLING_DATA = 180,
    IDS_OTP_PROGRAM_LIMIT = 181,
    IDS_OTP_ACCESS_PROMPT = 184,
    IDS_OTP_ACCESS_WRONG = 185,
    IDS_OTP_INFO_WIDTH = 412,
    IDS_OTP_INFO_CAPACITY = 413,
    IDS_OTP_INFO_CODE_SIZE = 414,
    IDS_OTP_INFO_CODE_CRC = 415,
    IDS_OTP_INFO_CHIP_SIGNATURE = 416,
    IDS_OTP_INFO_FILE_CRC = 417,
};

const TextTable& otpViewTexts();

// Text `id` with its printf arguments (at least one).
template <typename... Args>
std::string formatOtpText(int id, int langId, Args... args) {
    static_assert(sizeof...(Args) > 0);
    const std::string format = otpViewTexts().text(id, langId);
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), args...);
    return text;
}

// Words as their bytes, low byte first, and bytes as words (an odd last
// byte is left out).
std::vector<uint8_t> WordBytes(std::span<const uint16_t> words);
std::vector<uint16_t> BytesAsWords(std::span<const uint8_t> bytes);

// The memory view's column heading: the word address column, then 0 to 7.
std::string OtpViewHeader();
// Rows of 8 words: "0x%04x" with the row's word address, each word "%6.4X".
std::string FormatWordRows(std::span<const uint16_t> words);
// The read-back's rows: "0x%04x " with the word address, each word "%.4X"
// and two spaces.
std::string FormatReadRows(std::span<const uint16_t> words);

// One option word read back: "%04X: 0x%04X" and the line end.
std::string FormatOptionLine(uint32_t address, uint16_t word);
// What a read of the chip shows: its option words (16, from 0x2000) and the
// code words read.
std::string FormatReadReport(std::span<const uint16_t, 16> options, std::span<const uint16_t> code, int langId);

}  // namespace quenlor

// The stand-in writer: the OTP or MTP burn-file records load the chip's
// device file as a burner does for a new project, take the image and the
// configuration words, and write the plain burn file.
#include "codegen/lumaro/lumaro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "programmer/burnfiles/mtp_burn_records.h"
#include "programmer/burnfiles/otp_burn_records.h"
#include "programmer/core/ini_file.h"

namespace quenlor::lumaro {
namespace {

std::string hexWords(const uint16_t* words, size_t count) {
    std::string out;
    char cell[8];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, "%s%04X", i ? " " : "", words[i]);
        out += cell;
    }
    return out;
}

// What the writer was called with, beside the output, for tests.
void recordArguments(const std::string& device, const std::string& output, const std::string& chip,
                     const uint8_t* image, const uint16_t* config, int32_t mtpFlag) {
    const char* record = std::getenv(kRecordVariable);
    if (!record || std::strcmp(record, "1") != 0) return;
    std::string text = "device=" + device + "\noutput=" + output + "\nchip=" + chip +
                       "\nmtp=" + std::to_string(mtpFlag) + "\nconfig=" + hexWords(config, kConfigWords) + "\nimage=";
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < kImageBytes; ++i) {
        text += kDigits[image[i] >> 4];
        text += kDigits[image[i] & 0xF];
    }
    writeFileAtomically(output + ".args", text + "\n");
}

bool save(const std::string& device, const std::string& output, const std::string& chip, const uint8_t* image,
          const uint16_t* config, bool mtp) {
    // The chip name becomes a file name; anything else names no device file.
    const BurnerType family = mtp ? kBurnerMtp : kBurnerOtp;
    CIniFile ini;
    if (!isPlainFileName(chip) || !ini.OpenInPlace(OtpDeviceFilePath(device, family, chip)))
        return false;
    std::unique_ptr<CMtpBurnRecords> mtpRecords = mtp ? std::make_unique<CMtpBurnRecords>() : nullptr;
    std::unique_ptr<COtpBurnRecords> otpRecords = mtp ? nullptr : std::make_unique<COtpBurnRecords>();
    COtpBurnRecords& records = mtp ? static_cast<COtpBurnRecords&>(*mtpRecords) : *otpRecords;
    if (!records.RefuseDeviceFile(ini, 1033).empty()) return false;
    // The head, trailer and option model of a new project of that chip, as
    // a burner's chip choice and reset give them.
    std::vector<std::string> notes;
    records.LoadDeviceRecords(ini, chip, device, true, notes);
    records.BeginReset();
    records.LoadDeviceRecords(ini, chip, device, true, notes);
    records.EndReset();
    std::vector<uint16_t>& code = records.CodeImage();
    const size_t words = std::min<size_t>({records.Head().head.codeSize.get(), code.size(), kImageBytes / 2});
    for (size_t i = 0; i < words; ++i) code[i] = static_cast<uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
    for (uint32_t n = 0; n < kConfigWords; ++n) records.Head().SetOptionWord(kOtpOptionBase + n, config[n]);
    if (mtpRecords)
        for (uint32_t n = 0; n < kConfigWords; ++n) mtpRecords->OptionArea().SetWord(n, config[n]);
    return records.WriteBurnFile(output);
}

}  // namespace
}  // namespace quenlor::lumaro

extern "C" bool _SaveHFile(const char16_t* deviceFolder, const char16_t* outputPath, const char16_t* chipName,
                           const uint8_t* image, const uint16_t* configWords, int32_t mtpFlag) {
    using namespace quenlor;
    if (!deviceFolder || !outputPath || !chipName || !image || !configWords) return false;
    try {
        const std::string device = utf16ToUtf8(deviceFolder), output = utf16ToUtf8(outputPath),
                          chip = utf16ToUtf8(chipName);
        lumaro::recordArguments(device, output, chip, image, configWords, mtpFlag);
        if (output.empty() || (mtpFlag != 0 && mtpFlag != 1)) return false;
        return lumaro::save(device, output, chip, image, configWords, mtpFlag == 1);
    } catch (...) {
        // Nothing of ours crosses the C boundary.
        return false;
    }
}

// The stand-in writer: a burner of the chip's family loads its device file
// as for a new project, takes the image and the configuration words, and
// writes its plain burn file.
#include "standins/lumaro/lumaro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/text_encoding.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"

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
    ProfileStore profile(kCompanyKey, "Lumaro");
    std::unique_ptr<COtpBurner> burner =
        mtp ? std::make_unique<CMtpBurner>(profile) : std::make_unique<COtpBurner>(profile);
    burner->m_language = 1033;
    burner->m_strChipName = chip;
    // The head, trailer and option model of a new project of that chip.
    if (!burner->LoadConfig(device, true) || burner->ResetConfig(0) == 0) return false;
    std::vector<uint16_t>& code = burner->CodeImage();
    const size_t words = std::min<size_t>({burner->Head().head.codeSize.get(), code.size(), kImageBytes / 2});
    for (size_t i = 0; i < words; ++i) code[i] = static_cast<uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
    for (uint32_t n = 0; n < kConfigWords; ++n) burner->Head().SetOptionWord(kOtpOptionBase + n, config[n]);
    if (mtp) {
        MtpOptionArea& area = static_cast<CMtpBurner&>(*burner).OptionArea();
        for (uint32_t n = 0; n < kConfigWords; ++n) area.SetWord(n, config[n]);
    }
    return burner->WriteBurnFile(output);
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

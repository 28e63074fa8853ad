// The MTP burner's burn files: plain and scrambled, written whole or not at all.
#include <algorithm>
#include <cstring>

#include "platform/file_io.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {

std::span<const uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

void CMtpBurner::ZeroEepromPastSize() {
    std::fill(m_eeprom.begin() + static_cast<ptrdiff_t>(std::min<size_t>(m_eepromSize, m_eeprom.size())),
              m_eeprom.end(), uint8_t{0});
}

MtpBurnFileImage CMtpBurner::GatherMtpBurnFile() const {
    MtpBurnFileImage image;
    image.otp = GatherBurnFile();
    image.eepromBlock = m_eepromBlock;
    image.eepromBlock.eepromSize.set(static_cast<uint16_t>(m_eepromSize & 0xFFFF));
    image.eeprom = m_eeprom;
    image.optionArea = m_optionArea;
    image.optionMask = m_optionMask;
    image.bitWidth = m_bitWidth;
    image.signature = m_signature;
    return image;
}

void CMtpBurner::CopyOptionWordsToHead() {
    if (m_eepromBlock.optionFlagA != 0 || m_eepromBlock.optionFlagB != 0) return;
    for (uint32_t i = 0; i < 8; ++i)
        if ((m_optionMask.bytes[0] >> i) & 1) m_head.SetOptionWord(kOtpOptionBase + i, *m_optionArea.Word(i));
}

uint16_t CMtpBurner::CalcCodeCrc() {
    MtpBurnFileImage image = GatherMtpBurnFile();
    const uint16_t crc = MtpCodeCrc(image);
    m_head.trailer = image.otp.block.trailer;
    return crc;
}

uint16_t CMtpBurner::CalcFileCrc() {
    MtpBurnFileImage image = GatherMtpBurnFile();
    std::fill(image.eeprom.begin() + static_cast<ptrdiff_t>(std::min(image.EepromLength(), image.eeprom.size())),
              image.eeprom.end(), uint8_t{0});
    const uint16_t crc = MtpFileCrc(image);
    m_head.trailer = image.otp.block.trailer;
    return crc;
}

bool CMtpBurner::ReadsAsBurnFile(std::span<const uint8_t> bytes) const {
    MtpBurnFileImage scratch;
    scratch.optionMask = m_optionMask;
    scratch.bitWidth = m_bitWidth;
    scratch.signature = m_signature;
    return ParseMtpBurnFile(bytes, m_language, scratch).ok;
}

bool CMtpBurner::WriteBurnFile(const std::string& path) {
    CopyOptionWordsToHead();
    MtpBurnFileImage image = GatherMtpBurnFile();
    const std::optional<std::string> bytes = BuildMtpBurnFile(image, false);
    if (!bytes) return false;
    m_head.trailer = image.otp.block.trailer;
    return writeFileAtomically(path, *bytes);
}

bool CMtpBurner::SaveScrambledBurnFile(const std::string& path) {
    CopyOptionWordsToHead();
    MtpBurnFileImage image = GatherMtpBurnFile();
    const std::optional<std::string> bytes = BuildMtpBurnFile(image, true);
    if (!bytes) return false;
    m_head.trailer = image.otp.block.trailer;
    const std::vector<uint8_t> scrambled = CBurnFileCodec(BurnFileKeySource()).Encode(asBytes(*bytes), m_head.head.version);
    return writeFileAtomically(path,
                               std::string_view(reinterpret_cast<const char*>(scrambled.data()), scrambled.size()));
}

bool CMtpBurner::SaveProject(const std::string& path) {
    const std::string target = BurnFileTarget(path);
    const bool ok = m_head.head.programLimit.get() != 0 ? SaveScrambledBurnFile(target) : WriteBurnFile(target);
    if (!ok && m_pMainWnd) m_pMainWnd->MessageBox(Text(IDS_BF_SAVE_FAILED), {}, 0);
    return ok;
}

bool CMtpBurner::ParseBurnFile(const std::string& path) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) {
        LogLine(programmerText(IDS_BF_OPEN_FAILED, m_language, {path}));
        return false;
    }
    MtpBurnFileImage image;
    image.optionMask = m_optionMask;
    image.bitWidth = m_bitWidth;
    image.signature = m_signature;
    const OtpBurnFileRead read = ParseMtpBurnFile(asBytes(*bytes), m_language, image);
    if (read.oldLayout) LogLine(Text(IDS_BF_OLD_VERSION));
    if (!read.ok) {
        LogLine(read.error);
        return false;
    }

    ClearLimits();
    const OtpBurnFileImage& otp = image.otp;
    m_head.head = otp.block.head;
    if (otp.HasTrailer()) m_head.trailer = otp.block.trailer;
    std::copy(otp.code.begin(), otp.code.end(), m_code.begin());
    m_caliBrate = otp.caliBrate;
    for (size_t k = 0; k < kOtpCalibrationMax; ++k) m_calibrate[k].byData = otp.byData[k];
    m_openShort = otp.openShort;
    // The file holds the rolling code's first bytes; the rest is the chip's.
    if (otp.HasRolCode()) std::memcpy(m_rolCode.bytes, otp.rolCode.bytes, 11);
    m_currentTime = otp.currentTime;
    m_filePassword = otp.filePassword;
    m_boundIds = otp.boundIds;
    m_downloadLimit = otp.downloadLimit;

    const uint16_t fileEeprom = image.eepromBlock.eepromSize.get();
    if (read.oldLayout) {
        if (!ReloadOptionModel()) return false;
        SetChipNameFromFile();
        if (!LoadConfig(m_deviceFolder, false)) return false;
    } else {
        m_eepromBlock = image.eepromBlock;
        m_rolCode.bytes[14] = m_eepromBlock.rolCodeAddress[0];
        m_rolCode.bytes[15] = m_eepromBlock.rolCodeAddress[1];
        if (image.OlderLayout()) {
            for (uint32_t i = 0; i < 8; ++i)
                if ((m_optionMask.bytes[0] >> i) & 1) m_optionArea.SetWord(i, *m_head.OptionWord(kOtpOptionBase + i));
            m_optionArea.Bytes()[22] = m_head.Bytes()[32 + 6];
        }
        m_head.trailer.programSize.set(m_head.head.codeSize.get());
        m_eeprom = image.eeprom;
        if (image.OptionAreaLayout()) m_optionArea = image.optionArea;
        SetChipNameFromFile();
        if (!LoadConfig(m_deviceFolder, false)) return false;
    }
    if (m_specialChip && !read.oldLayout) {
        m_eepromSize = fileEeprom;
        m_eepromBlock.eepromSize.set(fileEeprom);
    }
    ZeroEepromPastSize();
    ApplyFileBurnMode();
    m_viewMode = 0;
    RefreshView();
    return true;
}

}  // namespace quenlor

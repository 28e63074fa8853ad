/*
 * CMtpBurnRecords extends the OTP burn records with the EEPROM block and bytes, the option area
 * and its mask, and chip parameters from the device ini and setting.ini. LoadDeviceRecords reads
 * those parameters each time. With `reset` it also rebuilds the head, the option words, the blank
 * code, the open-short data, the serial-number keys and the mask. Option addresses count from
 * OptionBase in chip space. ImageAddress maps the first kOtpOptionWordCount of them into the OTP
 * image at kOtpOptionBase. ComposeBurnFile syncs the head for the older layout, gathers an image
 * and builds the file, keeping the trailer that the CRC stamped.
 */
#include "programmer/burnfiles/mtp_burn_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/paths.h"
#include "programmer/core/ini_file.h"

namespace quenlor {

namespace {

// Below this layout version the trailer carries no size check of its own.
constexpr uint8_t kTrailerVersion = 32;

// A flag of a device file under a key the installation names; none without a name.
bool namedFlag(const CCustomIniFile& ini, const char* section, const std::string& name) {
    // An empty name is false without a lookup, and a missing key reads as 0, so it is false too.
    return !name.empty() && deviceInt(ini, section, name, 0) != 0;
}

uint32_t deviceEepromSize(const CCustomIniFile& ini) { return deviceInt(ini, "EEPROM", "size", 0); }

}  // namespace

// If setting.ini cannot be opened, all three keys stay empty, so every named flag reads false.
MtpChipKeys ReadMtpChipKeys(const std::string& deviceFolder) {
    CIniFile ini;
    MtpChipKeys keys;
    if (!ini.OpenInPlace(joinPath(deviceFolder, "setting.ini"))) return keys;
    keys.specialChipKey = ini.GetString("MTP", "SpecialChipKey", "");
    keys.modelFlagKey = ini.GetString("MTP", "ModelFlagKey", "");
    keys.modelFragment = ini.GetString("MTP", "ModelFragment", "");
    return keys;
}

CMtpBurnRecords::CMtpBurnRecords() {
    m_eepromBlock.clear();
    m_optionArea.clear();
    m_optionMask.clear();
}

CMtpBurnRecords::~CMtpBurnRecords() = default;

uint16_t CMtpBurnRecords::MtpBlankWord() const {
    // Width 14 with deviation 1 gives a shift of 3, so 0x1FFF; width 16 with no deviation gives
    // 0xFFFF; a shift of 16 or more gives 0.
    const uint32_t shift = 16 - std::min<uint32_t>(m_bitWidth, 16) + m_deviation;
    return shift >= 16 ? 0 : static_cast<uint16_t>(0xFFFFu >> shift);
}

std::optional<uint32_t> CMtpBurnRecords::ImageAddress(uint32_t address) const {
    const uint32_t base = OptionBase();
    // The first test keeps the unsigned subtraction from wrapping. With base B, address B+2 maps
    // to kOtpOptionBase+2.
    if (address < base || address - base >= kOtpOptionWordCount) return std::nullopt;
    return kOtpOptionBase + (address - base);
}

std::string CMtpBurnRecords::RefuseDeviceFile(const CCustomIniFile& ini, int langId) const {
    const uint32_t eepromSize = deviceEepromSize(ini);
    // An empty result accepts the file; otherwise the message names both sizes.
    if (eepromSize <= kMtpEepromImageSize) return {};
    return ownText(IDS_MTP_DEVICE_EEPROM_TOO_LARGE, langId,
                   {std::to_string(eepromSize), std::to_string(kMtpEepromImageSize)});
}

void CMtpBurnRecords::LoadDeviceRecords(const CCustomIniFile& ini, const std::string& chip,
                                        const std::string& deviceFolder, bool reset,
                                        std::vector<std::string>& notes) {
    const uint32_t eepromSize = deviceEepromSize(ini);
    m_keys = ReadMtpChipKeys(deviceFolder);

    // The returned size is used later as the trailer's program size and the length to reblank.
    const uint32_t size = ReadChipParameters(ini);
    m_deviation = static_cast<uint8_t>(deviceInt(ini, "ROM", "Deviation", 0));
    m_scAddress = deviceInt(ini, "SC", "arr", 0);
    m_specialChip = namedFlag(ini, "SpecialChips", m_keys.specialChipKey);
    m_crcWordAddress = deviceInt(ini, "CRC", "code", 0);
    // A missing SignatureCode key means the signature is on.
    m_signature = deviceInt(ini, "General", "SignatureCode", 1) != 0;
    m_eepromBlock.model = static_cast<uint8_t>(deviceInt(ini, "General", "Model", 0));
    m_eepromSize = eepromSize;
    m_eepromBlock.eepromSize.set(eepromSize);
    // Keeps the array consistent with the new size, since the file CRC counts the whole array.
    ZeroEepromPastSize();
    ReadChipIds(ini);

    OtpDeviceModel model = ReadOtpDeviceModel(ini, MtpBlankWord(), Space());
    // Out-of-space addresses only add a note; they stay set and are filtered later by
    // ImageAddress.
    if (m_scAddress && !Space().Contains(m_scAddress))
        model.notes.push_back(OutsideSpaceNote("[SC] arr", m_scAddress, Space()));
    if (m_crcWordAddress && !Space().Contains(m_crcWordAddress))
        model.notes.push_back(OutsideSpaceNote("[CRC] code", m_crcWordAddress, Space()));
    notes = model.notes;
    LoadOptionModel(model, false);
    OtpBurnFileTrailer& t = m_head.trailer;
    // The older trailer layout gets its size check cleared and its program size set even without
    // reset.
    if (m_head.head.version < kTrailerVersion) {
        t.sizeCheck.set(0);
        t.programSize.set(size);
    }
    // Without reset, the head, option words, code, serial-number keys and mask are kept as loaded.
    if (!reset) return;

    if (m_specialChip) m_eepromBlock.runArgument = 0;
    // Flag A 0 with flag B 1 is what OptionAreaLayout tests, so a reset project always uses the
    // option-area layout.
    m_eepromBlock.optionFlagA = 0;
    m_eepromBlock.optionFlagB = 1;
    ResetHead(ini, chip, size);
    m_modelFlag = namedFlag(ini, "McuFlag", m_keys.modelFlagKey);

    // The image's option words start blank without the deviation.
    const uint16_t wideBlank = OtpBlankWord(m_bitWidth);
    for (uint32_t a = kOtpOptionBase; a < kOtpOptionBase + kOtpOptionWordCount; ++a) m_head.SetOptionWord(a, wideBlank);
    if (m_scAddress) {
        // The SC word is zeroed in the image only if it falls within the first sixteen words; the
        // block's SC value is zeroed regardless.
        if (const auto image = ImageAddress(m_scAddress)) m_head.SetOptionWord(*image, 0);
        m_eepromBlock.scValue.set(0);
    }
    // Clears trailer bytes 16 to 31 before the program size is written again.
    std::memset(reinterpret_cast<uint8_t*>(&t) + 16, 0, 16);
    t.programSize.set(size);
    ReadChipIds(ini);

    // The code is reblanked with the narrowed blank word, while the option words above use the
    // full-width one.
    ReblankCode(size, MtpBlankWord());

    // The second pass, with reset, writes each option's initial value.
    LoadOptionModel(model, true);
    ResetOpenShort(model);
    ReadSerialNumberKeys(ini);
    // Mask byte k comes from key optionConfiguration<k>; a missing key leaves all of that byte's
    // words unselected.
    for (int k = 0; k < static_cast<int>(sizeof m_optionMask.bytes); ++k)
        m_optionMask.bytes[k] =
            static_cast<uint8_t>(deviceInt(ini, "CheckConfiguration", DeviceKey("optionConfiguration%d", k), 0));
    ClearLimits();
}

void CMtpBurnRecords::ReadSerialNumberKeys(const CCustomIniFile& ini) {
    // The array is cleared first, so only byte 0 (length) and byte 11 (Arr) carry values from the
    // ini.
    std::memset(m_rolCode.bytes, 0, sizeof m_rolCode.bytes);
    m_rolCode.bytes[0] = static_cast<uint8_t>(deviceInt(ini, "SN", "Len", 0));
    m_rolCode.bytes[11] = static_cast<uint8_t>(deviceInt(ini, "SN", "Arr", 0));
    m_judge = deviceInt(ini, "SN", "enableJudge", 0) != 0;
}

void CMtpBurnRecords::LoadOptionModel(const OtpDeviceModel& model, bool reset) {
    // The OTP image knows its sixteen words by the OTP addresses.
    OtpDeviceModel image = model;
    for (OtpOptionDef& option : image.options)
        option.address = option.address ? ImageAddress(*option.address) : std::nullopt;
    COtpBurnRecords::LoadOptionModel(image, reset);

    const uint32_t base = OptionBase();
    if (reset) {
        // Uses the unmapped model, so every option from the base upward, not only the first
        // sixteen, gets its initial value in the option area.
        for (size_t n = 0; n < model.options.size() && n < m_optionAddress.size(); ++n) {
            const OtpOptionDef& option = model.options[n];
            if (!option.address || *option.address < base) continue;
            m_optionAddress[n] = *option.address;
            m_optionArea.SetWord(*option.address - base, option.initValue);
        }
    }
    const auto mark = [this](uint32_t address) {
        if (const auto at = ImageAddress(address)) m_head.MarkOptionUsed(*at);
    };
    // The CRC word is marked used only when the model flag is off.
    if (m_crcWordAddress && !m_modelFlag) mark(m_crcWordAddress);
    if (m_scAddress) mark(m_scAddress);
}

void CMtpBurnRecords::BeginReset() {
    // Zeroes the code words rather than resizing them.
    std::fill(m_code.begin(), m_code.end(), uint16_t{0});
    m_optionArea.clear();
}

void CMtpBurnRecords::EndReset() {
    // Both addresses are cleared, then StoreCrcWord sets the CRC-word address again if it lies
    // within the image's option words.
    m_eepromBlock.SetRolCodeAddress(0);
    m_eepromBlock.crcWordAddress.set(0);
    StoreCrcWord();
}

void CMtpBurnRecords::StoreCrcWord() {
    const uint32_t base = OptionBase();
    // Only the first sixteen option words have a place in the image.
    if (m_crcWordAddress < base || m_crcWordAddress - base >= kOtpOptionWordCount) return;
    // The CRC covers the head's code-size words, capped at the vector's length. It is a plain CRC
    // with no rolling-code masking and no option bytes.
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    const std::string code = burn_bytes::codeBytes({m_code.data(), words});
    m_head.SetOptionWord(kOtpOptionBase + (m_crcWordAddress - base), crc16Xmodem(burn_bytes::bytesOf(code)));
    // The address is narrowed to 16 bits.
    m_eepromBlock.crcWordAddress.set(static_cast<uint16_t>(m_crcWordAddress));
}

void CMtpBurnRecords::ZeroEepromPastSize() {
    std::fill(m_eeprom.begin() + static_cast<ptrdiff_t>(std::min<size_t>(m_eepromSize, m_eeprom.size())),
              m_eeprom.end(), uint8_t{0});
}

MtpBurnFileImage CMtpBurnRecords::GatherMtpBurnFile() const {
    MtpBurnFileImage image;
    image.otp = GatherBurnFile();
    image.eepromBlock = m_eepromBlock;
    // Only the low 16 bits of the size are kept.
    image.eepromBlock.eepromSize.set(static_cast<uint16_t>(m_eepromSize & 0xFFFF));
    image.eeprom = m_eeprom;
    image.optionArea = m_optionArea;
    image.optionMask = m_optionMask;
    image.bitWidth = m_bitWidth;
    image.signature = m_signature;
    return image;
}

void CMtpBurnRecords::CopyOptionWordsToHead() {
    // Runs only in the older layout (both flags 0). Bits 0 to 7 of mask byte 0 select option words
    // 0 to 7 to copy into the head.
    if (m_eepromBlock.optionFlagA != 0 || m_eepromBlock.optionFlagB != 0) return;
    for (uint32_t i = 0; i < 8; ++i)
        if ((m_optionMask.bytes[0] >> i) & 1) m_head.SetOptionWord(kOtpOptionBase + i, *m_optionArea.Word(i));
}

std::optional<std::string> CMtpBurnRecords::ComposeBurnFile(bool withLimits) {
    CopyOptionWordsToHead();
    MtpBurnFileImage image = GatherMtpBurnFile();
    std::optional<std::string> bytes = BuildMtpBurnFile(image, withLimits);
    // Taken back only on success, so the records keep the trailer the signature CRC wrote.
    if (bytes) m_head.trailer = image.otp.block.trailer;
    return bytes;
}

}  // namespace quenlor

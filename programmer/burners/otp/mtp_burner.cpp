#include "programmer/burners/otp/mtp_burner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/language.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/burners/otp/mtp_usb_pack.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

namespace {

constexpr uint16_t kDefaultFileVersion = 16;
// Below this layout version the trailer carries no size check of its own.
constexpr uint8_t kTrailerVersion = 32;

std::string outsideNote(const char* what, uint32_t address, OtpOptionSpace space) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=0x%X lies outside 0x%X-0x%X", what, address, space.base,
                  space.base + space.words - 1);
    return text;
}

// A flag of a device file under a key the installation names; none without a name.
bool namedFlag(const CCustomIniFile& ini, const char* section, const std::string& name) {
    return !name.empty() && deviceInt(ini, section, name, 0) != 0;
}

}  // namespace

void registerMtpBurner() {
    RegisterBurnerFamily(kBurnerMtp, [](ProfileStore& profile) -> std::unique_ptr<CBurner> {
        return std::make_unique<CMtpBurner>(profile);
    });
}

MtpChipKeys ReadMtpChipKeys(const std::string& deviceFolder) {
    CIniFile ini;
    MtpChipKeys keys;
    if (!ini.OpenInPlace(joinPath(deviceFolder, "setting.ini"))) return keys;
    keys.specialChipKey = ini.GetString("MTP", "SpecialChipKey", "");
    keys.modelFlagKey = ini.GetString("MTP", "ModelFlagKey", "");
    keys.modelFragment = ini.GetString("MTP", "ModelFragment", "");
    return keys;
}

CMtpBurner::CMtpBurner(ProfileStore& profile) : COtpBurner(profile) {
    m_eepromBlock.clear();
    m_optionArea.clear();
    m_optionMask.clear();
    m_family = kBurnerMtp;
    SetModeValue(0);
    m_pLink = std::make_unique<COtpMtpUsbPack>();
    m_runEmulator = m_profile.getInt("Settings", "emulatorRunAfterProgram", 0) != 0;
}

CMtpBurner::~CMtpBurner() = default;

uint16_t CMtpBurner::MtpBlankWord() const {
    const uint32_t shift = 16 - std::min<uint32_t>(m_bitWidth, 16) + m_deviation;
    return shift >= 16 ? 0 : static_cast<uint16_t>(0xFFFFu >> shift);
}

std::optional<uint32_t> CMtpBurner::ImageAddress(uint32_t address) const {
    const uint32_t base = OptionBase();
    if (address < base || address - base >= kOtpOptionWordCount) return std::nullopt;
    return kOtpOptionBase + (address - base);
}

uint8_t CMtpBurner::ChoiceFamily() const { return m_specialChip ? 5 : kBurnerMtp; }

BurnerMenuFacts CMtpBurner::MenuFacts() const {
    BurnerMenuFacts facts = COtpBurner::MenuFacts();
    const std::string& fragment = m_keys.modelFragment;
    facts.hasDataEeprom =
        m_eepromSize != 0 && (fragment.empty() || m_strChipName.find(fragment) == std::string::npos);
    return facts;
}

// ---- device file

bool CMtpBurner::LoadConfig(const std::string& deviceFolder, bool reset) {
    // `deviceFolder` may be the member itself (a reset reloads from it).
    std::string oldFolder = m_deviceFolder;
    m_deviceFolder = std::string(deviceFolder);
    const std::optional<CIniFile> ini = OpenDeviceFile();
    const uint32_t eepromSize = ini ? deviceInt(*ini, "EEPROM", "size", 0) : 0;
    if (ini && eepromSize > kMtpEepromImageSize) {
        char text[160];
        std::snprintf(text, sizeof text,
                      pickText(m_language, "器件文件给出的 EEPROM 大小为 %u 字节，超过 %zu 字节，无法使用该芯片",
                               "The device file gives an EEPROM of %u bytes, more than %zu: the chip cannot be used"),
                      eepromSize, kMtpEepromImageSize);
        LogLine(text);
    }
    if (!ini || eepromSize > kMtpEepromImageSize) {
        m_deviceFolder = std::move(oldFolder);
        m_deviceLoaded = false;
        return false;
    }
    m_deviceLoaded = true;
    m_keys = ReadMtpChipKeys(m_deviceFolder);

    m_bitWidth = static_cast<uint8_t>(deviceInt(*ini, "ROM", "BitWidth", 14));
    m_deviation = static_cast<uint8_t>(deviceInt(*ini, "ROM", "Deviation", 0));
    for (int i = 0; i < 5; ++i)
        m_passWord[static_cast<size_t>(i)] = static_cast<uint8_t>(deviceInt(*ini, "General", DeviceKey("PassWord%d", i), 0));
    const uint32_t size = deviceInt(*ini, "ROM", "Size", 0);
    m_head.head.codeSize.set(size);
    m_checkFmVer = deviceInt(*ini, "General", "CheckFmVer", 0) != 0;
    m_scAddress = deviceInt(*ini, "SC", "arr", 0);
    m_specialChip = namedFlag(*ini, "SpecialChips", m_keys.specialChipKey);
    m_crcWordAddress = deviceInt(*ini, "CRC", "code", 0);
    m_signature = deviceInt(*ini, "General", "SignatureCode", 1) != 0;
    m_eepromBlock.model = static_cast<uint8_t>(deviceInt(*ini, "General", "Model", 0));
    m_eepromSize = eepromSize;
    m_eepromBlock.eepromSize.set(eepromSize);
    ZeroEepromPastSize();
    ReadChipIds(*ini);

    OtpDeviceModel model = ReadOtpDeviceModel(*ini, MtpBlankWord(), Space());
    if (m_scAddress && !Space().Contains(m_scAddress))
        model.notes.push_back(outsideNote("[SC] arr", m_scAddress, Space()));
    if (m_crcWordAddress && !Space().Contains(m_crcWordAddress))
        model.notes.push_back(outsideNote("[CRC] code", m_crcWordAddress, Space()));
    LogModelNotes(model);
    LoadOptionModel(model, false);
    OtpBurnFileTrailer& t = m_head.trailer;
    if (m_head.head.version < kTrailerVersion) {
        t.sizeCheck.set(0);
        t.programSize.set(size);
    }
    if (!reset) return true;

    if (m_specialChip) m_eepromBlock.runArgument = 0;
    m_eepromBlock.optionFlagA = 0;
    m_eepromBlock.optionFlagB = 1;
    OtpBurnFileHead& h = m_head.head;
    std::memset(&h, 0, 8);
    h.flags = kOtpFlagsAfterReset;
    h.version = static_cast<uint8_t>(deviceInt(*ini, "General", "FileVersion", kDefaultFileVersion));
    h.codeSize.set(size);
    m_modelFlag = namedFlag(*ini, "McuFlag", m_keys.modelFlagKey);
    WriteChipCode();

    // The image's option words start blank without the deviation.
    const uint16_t wideBlank = OtpBlankWord(m_bitWidth);
    for (uint32_t a = kOtpOptionBase; a < kOtpOptionBase + kOtpOptionWordCount; ++a) m_head.SetOptionWord(a, wideBlank);
    if (m_scAddress) {
        if (const auto image = ImageAddress(m_scAddress)) m_head.SetOptionWord(*image, 0);
        m_eepromBlock.scValue.set(0);
    }
    std::memset(reinterpret_cast<uint8_t*>(&t) + 16, 0, 16);
    t.programSize.set(size);
    ReadChipIds(*ini);

    // A blank of either width becomes this chip's blank.
    const uint16_t blank = MtpBlankWord();
    const size_t words = std::min<size_t>(size & 0xFFFF, m_code.size());
    for (size_t i = 0; i < words; ++i)
        if (m_code[i] == 0x3FFF || m_code[i] == 0xFFFF) m_code[i] = blank;

    LoadOptionModel(model, true);
    m_openShort.pins.set(model.openShortPins);
    std::memcpy(m_openShort.values, model.defaultPackage, sizeof m_openShort.values);
    ReadSerialNumberKeys(*ini);
    for (int k = 0; k < static_cast<int>(sizeof m_optionMask.bytes); ++k)
        m_optionMask.bytes[k] =
            static_cast<uint8_t>(deviceInt(*ini, "CheckConfiguration", DeviceKey("optionConfiguration%d", k), 0));
    ClearLimits();
    return true;
}

void CMtpBurner::ReadSerialNumberKeys(const CCustomIniFile& ini) {
    std::memset(m_rolCode.bytes, 0, sizeof m_rolCode.bytes);
    m_rolCode.bytes[0] = static_cast<uint8_t>(deviceInt(ini, "SN", "Len", 0));
    m_rolCode.bytes[11] = static_cast<uint8_t>(deviceInt(ini, "SN", "Arr", 0));
    m_judge = deviceInt(ini, "SN", "enableJudge", 0) != 0;
}

void CMtpBurner::LoadOptionModel(const OtpDeviceModel& model, bool reset) {
    // The OTP image knows its sixteen words by the OTP addresses.
    OtpDeviceModel image = model;
    for (OtpOptionDef& option : image.options)
        option.address = option.address ? ImageAddress(*option.address) : std::nullopt;
    COtpBurner::LoadOptionModel(image, reset);

    const uint32_t base = OptionBase();
    if (reset) {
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
    if (m_crcWordAddress && !m_modelFlag) mark(m_crcWordAddress);
    if (m_scAddress) mark(m_scAddress);
}

bool CMtpBurner::ReloadOptionModel() {
    const std::optional<CIniFile> ini = OpenDeviceFile();
    if (!ini) return false;
    ReloadOptionModelFrom(*ini, Space());
    m_deviation = static_cast<uint8_t>(deviceInt(*ini, "ROM", "Deviation", 0));
    ReadSerialNumberKeys(*ini);
    return true;
}

int CMtpBurner::ResetConfig(int) {
    std::fill(m_code.begin(), m_code.end(), uint16_t{0});
    m_optionArea.clear();
    if (!LoadConfig(m_deviceFolder, true)) return 0;
    m_eepromBlock.SetRolCodeAddress(0);
    m_eepromBlock.crcWordAddress.set(0);
    RefreshView();
    return 1;
}

// ---- settings and the EEPROM

bool CMtpBurner::ShowSettings() {
    m_language = static_cast<uint16_t>(m_profile.getInt("Settings", "LANGID", kLangChinese));
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return true;
    // The sheet works on copies, so nothing but its OK reaches the records.
    OtpHeadBlock head = m_head;
    MtpOptionArea optionArea = m_optionArea;
    RolCode rolCode = m_rolCode;
    std::array<CalibrateInfo, kOtpCalibrationMax> items = m_calibrate;
    CaliBrate caliBrate = m_caliBrate;
    OpenShort openShort = m_openShort;
    uint8_t downloadLimit = m_downloadLimit;
    BoundIdList boundIds = m_boundIds;
    std::array<uint8_t, 4> password = m_filePassword;
    MtpEepromBlock block = m_eepromBlock;
    uint32_t currentTime = m_currentTime;
    std::vector<uint16_t> code = m_code;
    bool runEmulator = m_runEmulator;

    MtpSheetRequest request;
    request.head = &head;
    request.optionArea = &optionArea;
    request.rolCode = &rolCode;
    request.calibrateItems = items.data();
    request.caliBrate = &caliBrate;
    request.openShort = &openShort;
    request.blankWord = OtpBlankWord(m_bitWidth);
    request.devicePath = DeviceFilePath();
    request.downloadLimit = &downloadLimit;
    request.boundIds = &boundIds;
    request.filePassword = &password;
    request.langId = m_language;
    request.mode = Mode();
    request.scOnOrdinaryChip = m_scAddress != 0 && !m_specialChip;
    request.scAddress = m_scAddress;
    request.linkDevice = m_device.IsLink();
    request.bitWidth = m_bitWidth;
    request.codeSize = m_head.head.codeSize.get();
    request.optionBase = OptionBase();
    // Option word 0 lies where the code may end: 0x4000 on the extended
    // (special) chips, whose supply is the user's choice, else 8192.
    request.maxCodeSize = OptionBase();
    request.specialChip = m_specialChip;
    request.eepromBlock = &block;
    request.currentTime = &currentTime;
    request.code = &code;
    request.judge = m_judge;
    request.runEmulator = &runEmulator;
    if (dialogs->RunMtpSheet(request) != kDialogOk) return true;

    m_head = head;
    m_optionArea = optionArea;
    m_rolCode = rolCode;
    m_calibrate = std::move(items);
    m_caliBrate = caliBrate;
    m_openShort = openShort;
    m_downloadLimit = downloadLimit;
    m_boundIds = boundIds;
    m_filePassword = password;
    m_eepromBlock = block;
    m_currentTime = currentTime;
    if (code.size() == m_code.size()) m_code = std::move(code);
    m_runEmulator = runEmulator;

    // The selected first sixteen words of the option area go into the OTP image.
    for (uint32_t i = 0; i < kOtpOptionWordCount; ++i)
        if (m_optionMask.Selected(i)) m_head.SetOptionWord(kOtpOptionBase + i, *m_optionArea.Word(i));
    m_head.Bytes()[32 + 6] = m_optionArea.Bytes()[22];
    RefreshView();
    return true;
}

void CMtpBurner::EditEeprom() {
    if (m_eepromSize == 0) return;
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return;
    std::vector<uint8_t> data(m_eeprom.begin(), m_eeprom.begin() + m_eepromSize);
    if (dialogs->EditData(16, data) != kDialogOk) return;
    std::copy_n(data.begin(), std::min<size_t>(m_eepromSize, data.size()), m_eeprom.begin());
    RefreshView();
}

}  // namespace quenlor

/*
 * Registers the MTP burner under its family and runs its settings sheet and EEPROM editor. The
 * constructor selects mode 0, an MTP USB link and the emulator-after-program choice from the
 * profile. ChoiceFamily and MenuFacts report special chips as family 5 and offer a data EEPROM
 * only when the chip has one and its name lacks the configured model fragment. ReloadOptionModel
 * re-reads the option model, deviation and serial-number keys from the device file. ShowSettings
 * edits copies of the records and writes them back only on OK, then pushes selected option words
 * into the OTP image and refreshes the view.
 */
#include "programmer/burners/otp/mtp_burner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/language.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/burners/otp/mtp_usb_pack.h"
#include "programmer/burners/otp/otp_sheet_request.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

// The family's file descriptions and its factory go under the same key; each call of the factory
// builds a new burner bound to the profile it is handed.
void registerMtpBurner() {
    RegisterFamilyFiles(kBurnerMtp, kMtpFamilyFiles);
    RegisterBurnerFamily(kBurnerMtp, [](ProfileStore& profile) -> std::unique_ptr<CBurner> {
        return std::make_unique<CMtpBurner>(profile);
    });
}

CMtpBurner::CMtpBurner(ProfileStore& profile) : COtpBurner(profile) {
    m_family = kBurnerMtp;
    SetModeValue(0);
    m_pLink = std::make_unique<COtpMtpUsbPack>();
    // Any nonzero stored value turns the emulator run on; a missing key reads as 0, so it is off.
    m_runEmulator = m_profile.getInt("Settings", "emulatorRunAfterProgram", 0) != 0;
}

CMtpBurner::~CMtpBurner() = default;

uint8_t CMtpBurner::ChoiceFamily() const { return m_specialChip ? 5 : kBurnerMtp; }

BurnerMenuFacts CMtpBurner::MenuFacts() const {
    BurnerMenuFacts facts = COtpBurner::MenuFacts();
    const std::string& fragment = m_keys.modelFragment;
    // True only when the chip has EEPROM bytes and either no fragment is configured or the chip
    // name does not contain it; LoadCode uses the opposite of this test to skip its data-type
    // choice.
    facts.hasDataEeprom =
        m_eepromSize != 0 && (fragment.empty() || m_strChipName.find(fragment) == std::string::npos);
    return facts;
}

// ---- device file

bool CMtpBurner::ReloadOptionModel() {
    const std::optional<CIniFile> ini = OpenDeviceFile();
    // An unreadable device file leaves the option model, deviation and keys as they were.
    if (!ini) return false;
    ReloadOptionModelFrom(*ini, Space());
    // The value is cut to 8 bits, so a stored 300 becomes 44.
    m_deviation = static_cast<uint8_t>(deviceInt(*ini, "ROM", "Deviation", 0));
    ReadSerialNumberKeys(*ini);
    return true;
}

// ---- settings and the EEPROM

bool CMtpBurner::ShowSettings() {
    // The language is read again on each opening, defaulting to Chinese.
    m_language = static_cast<uint16_t>(m_profile.getInt("Settings", "LANGID", kLangChinese));
    SettingsDialogs* dialogs = settingsDialogs();
    // Without a dialog service the call still reports success and changes nothing.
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
    // Set only when the chip has an SC address and is not a special chip.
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
    // Cancel also returns true; the copies are dropped and the records keep their values.
    if (dialogs->RunSheet(kBurnerMtp, request) != kDialogOk) return true;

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
    // A code vector whose length the sheet changed is ignored, so m_code keeps its size.
    if (code.size() == m_code.size()) m_code = std::move(code);
    m_runEmulator = runEmulator;

    // The selected first sixteen words of the option area go into the OTP image.
    for (uint32_t i = 0; i < kOtpOptionWordCount; ++i)
        if (m_optionMask.Selected(i)) m_head.SetOptionWord(kOtpOptionBase + i, *m_optionArea.Word(i));
    // Copies one byte of the option area into the head; ParseBurnFile does the reverse for
    // older-layout files.
    m_head.Bytes()[32 + 6] = m_optionArea.Bytes()[22];
    RefreshView();
    return true;
}

void CMtpBurner::EditEeprom() {
    // Chips without an EEPROM get no editor.
    if (m_eepromSize == 0) return;
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return;
    // Only the bytes in use are offered; the rest of the image is not touched.
    std::vector<uint8_t> data(m_eeprom.begin(), m_eeprom.begin() + m_eepromSize);
    if (dialogs->EditData(16, data) != kDialogOk) return;
    // The copy is capped at the EEPROM size: if the editor returns 300 bytes for a 256-byte
    // EEPROM, 256 are kept, and if it returns fewer, the bytes past them stay as they were.
    std::copy_n(data.begin(), std::min<size_t>(m_eepromSize, data.size()), m_eeprom.begin());
    RefreshView();
}

}  // namespace quenlor

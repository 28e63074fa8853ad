/*
 * Sets up the ARM burner's records and its option-byte work on top of CBurner. LoadConfig first
 * checks the chip name and, through OpenDeviceFile, the device file, switching folders only for
 * that check. Only then are the buffers reset, and LoadArmIni fills the configuration, device
 * information and option records from the file. ReportRefusal and m_deviceLoaded pass the outcome
 * to MenuFacts and keep a repeated refusal to one log line. ShowSettings and ReadOption give the
 * dialogs pointers into these records, and option writes go through the link once it is configured
 * for the option region.
 */
#include "programmer/burners/arm/arm_burner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

constexpr uint32_t kDefaultCodeStart = 0x08000000;
constexpr uint32_t kDefaultOptionStart = 0x1FFFF800;
constexpr uint32_t kDefaultSectorSize = 1024;
constexpr uint32_t kOptionTimeoutMs = 1000;
constexpr uint32_t kOptionReadLength = 64;

// Keeps the low eight bits: 300 becomes 44, -1 becomes 255.
uint8_t u8(int v) { return static_cast<uint8_t>(v); }

}  // namespace

// Each burner created for kBurnerArm is a new CArmBurner sharing the given profile.
void registerArmBurner() {
    RegisterFamilyFiles(kBurnerArm, kArmFamilyFiles);
    RegisterBurnerFamily(kBurnerArm, [](ProfileStore& profile) -> std::unique_ptr<CBurner> {
        return std::make_unique<CArmBurner>(profile);
    });
}

CArmBurner::CArmBurner(ProfileStore& profile)
    : CBurner(profile),
      m_config(std::make_unique<ArmChipConfig>()),
      m_code(kArmCodeImageSize, 0xFF),
      m_read(kArmCodeImageSize, 0xFF),
      m_deviceInfo(std::make_unique<ArmDeviceInfo>()),
      // A burner made for a project's family has loaded no device file yet.
      m_deviceFolder(joinPath(executableDir(), "DEV")) {
    m_config->clear();
    m_deviceInfo->clear();
    // Link() casts m_pLink back to CArmUsbPack, so the link set here must stay of that type.
    m_pLink = std::make_unique<CArmUsbPack>();
    m_family = kBurnerArm;
    SetRowWidth(16);
    SetModeValue(0);
    ResetBuffers();
}

CArmBurner::~CArmBurner() = default;

CArmUsbPack& CArmBurner::Link() { return static_cast<CArmUsbPack&>(*m_pLink); }

std::string CArmBurner::Text(int id) const { return programmerTexts().text(id, m_language); }

void CArmBurner::LogLine(const std::string& text) const { CLogOutput::Instance().PrintText(1, text); }

// Built from the current m_deviceFolder and m_strChipName: chip ABC in folder F gives F joined
// with ARM/ABC.ini.
std::string CArmBurner::DeviceFilePath() const { return joinPath(m_deviceFolder, "ARM/" + m_strChipName + ".ini"); }

void CArmBurner::Close() { m_pLink->Close(); }

// Verify has nothing to do on these chips: a program step fails when the
// chip does not hold what was written.
bool CArmBurner::Verify() { return true; }

// Leaves `ini` open on the device file for the caller. A missing size reads as 0 and passes every
// check. Otherwise the sector count is rounded up, so 1025 bytes in 1024-byte sectors give (1024 /
// 1024) + 1 = 2 sectors, and the first failing check names the fault.
bool CArmBurner::OpenDeviceFile(CIniFile& ini, std::string& why) const {
    const std::string path = DeviceFilePath();
    if (!ini.OpenFile(path)) {
        why = ownText(IDS_ARM_DEVICE_FILE_NOT_OPENED, m_language, {path});
        return false;
    }
    const auto codeSize = static_cast<uint32_t>(ini.GetInt("ROM", "SIZE ", 0));
    const auto sector = static_cast<uint32_t>(ini.GetInt("SIZE", "SECTOR", kDefaultSectorSize));
    int fault = 0;
    if (codeSize > kArmCodeImageSize) fault = IDS_ARM_CODE_ABOVE_1MB;
    else if (codeSize != 0 && sector == 0) fault = IDS_ARM_SECTOR_SIZE_ZERO;
    else if (codeSize != 0 && (codeSize - 1) / sector + 1 > kArmMaxSectors) fault = IDS_ARM_TOO_MANY_SECTORS;
    if (fault) {
        why = ownText(IDS_ARM_DEVICE_FILE_INVALID, m_language, {ownText(fault, m_language), path});
        return false;
    }
    return true;
}

void CArmBurner::ReportRefusal(const std::string& why) {
    // Any refusal marks the device unloaded, even when its line is not logged again.
    m_deviceLoaded = false;
    // A successful load clears the remembered text, so the same refusal after a success is logged
    // once more.
    if (why == m_refusalReported) return;
    m_refusalReported = why;
    LogLine(why);
}

BurnerMenuFacts CArmBurner::MenuFacts() const {
    BurnerMenuFacts facts;
    facts.deviceReady = m_deviceLoaded;
    return facts;
}

bool CArmBurner::LoadConfig(const std::string& deviceFolder, bool reset) {
    // Everything is checked before anything is reset: a refused chip leaves
    // the records as they were.
    if (m_strChipName.size() > kArmChipNameMax) {
        ReportRefusal(ownText(IDS_ARM_CHIP_NAME_TOO_LONG, m_language, {m_strChipName}));
        return false;
    }
    const std::string oldFolder = m_deviceFolder;
    // DeviceFilePath reads m_deviceFolder, so the folder is switched for the probe and restored
    // when the probe fails.
    m_deviceFolder = deviceFolder;
    CIniFile probe;
    std::string why;
    if (!OpenDeviceFile(probe, why)) {
        m_deviceFolder = oldFolder;
        ReportRefusal(why);
        return false;
    }
    // ResetBuffers clears the configuration record, chip name included, so SetChipName writes the
    // name back; its length was checked above, so it cannot fail here.
    ResetBuffers();
    SetChipName(m_strChipName);
    return LoadArmIni(reset);
}

bool CArmBurner::LoadArmIni(bool reset) {
    CIniFile ini;
    std::string why;
    if (!OpenDeviceFile(ini, why)) {
        ReportRefusal(why);
        return false;
    }
    m_deviceLoaded = true;
    m_refusalReported.clear();
    ArmChipConfig& c = *m_config;
    ArmDeviceInfo& info = *m_deviceInfo;
    c.chipNameLength = u8(static_cast<int>(GetChipName().size()));
    m_regionAlgorithm = u8(ini.GetInt("MCU", "RegionAlgorithmSelection", 0));
    m_deviceType = u8(ini.GetInt("MCU", "DeviceType", 0));
    SetCodeSize(static_cast<uint32_t>(ini.GetInt("ROM", "SIZE ", 0)));
    m_writeProtectBlock = u8(ini.GetInt("ROM", "WriteProBlock", 0));
    info.codeStartAddr.set(
        static_cast<uint32_t>(ini.GetInt("ROM", "CodeStartAddr", static_cast<int>(kDefaultCodeStart))));
    m_sectorSize = static_cast<uint32_t>(ini.GetInt("SIZE", "SECTOR", kDefaultSectorSize));
    info.sectorSize.set(m_sectorSize);
    info.optionStartAddr.set(
        static_cast<uint32_t>(ini.GetInt("ROM", "OptionStartAddr", static_cast<int>(kDefaultOptionStart))));
    info.optionSize.set(static_cast<uint32_t>(ini.GetInt("ROM", "OptionSize", 0)));
    c.algorithm = u8(ini.GetInt("MCU", "Serial", 0));
    c.runAfterProgram = 3;
    c.layoutMark = 2;
    // Option-enable flags come from the file only under region algorithm 0; otherwise they keep
    // their previous values.
    if (m_regionAlgorithm == 0) {
        for (size_t i = 0; i < kArmOptionCount; ++i)
            m_optionEnable[i] = u8(ini.GetInt("OPTION_EN", std::string(g_strArmOptionByte[i]), 0));
    }
    c.serialAddress.set(static_cast<uint32_t>(ini.GetInt("ROOL", "Address", 0)));
    // Initial option values are read only on a reset; region algorithms other than 0 and 1 leave
    // the option data as it was.
    if (reset) {
        SelectAllAreas();
        if (m_regionAlgorithm == 1) {
            char key[16];
            for (int i = 0; i < 256; ++i) {
                // Keys run from 0x0000 to 0x00FF; i = 26 reads key 0x001A into byte 26.
                std::snprintf(key, sizeof key, "0x%04X", i);
                m_optionData[static_cast<size_t>(i)] = u8(ini.GetInt("OPTION_INIT_VALUE", key, 0));
            }
        } else if (m_regionAlgorithm == 0) {
            for (size_t i = 0; i < kArmOptionCount; ++i)
                m_optionData[i] = u8(ini.GetInt("OPTION_INIT", std::string(g_strArmOptionByte[i]), 0));
            // Four write-protect bytes follow the named options at kArmImageWriteProtect, 255 when
            // the file omits them.
            for (int i = 0; i < 4; ++i)
                m_optionData[kArmImageWriteProtect + static_cast<size_t>(i)] =
                    u8(ini.GetInt("OPTION_INIT", "WritePro" + std::to_string(i), 255));
        }
    }
    return true;
}

// Clears every record to its empty state and pre-selects each whole sector for erase.
void CArmBurner::ResetBuffers() {
    m_projectHeader.fill(0);
    m_config->clear();
    m_limitArea.image().stamps.fill(0);
    if (m_codeSize != 0) {
        // The sector size is read before m_deviceInfo is cleared below, so it is the one from the
        // last loaded device.
        const uint32_t sector = m_deviceInfo->sectorSize.get();
        // A sector size the device file check would refuse selects nothing.
        const size_t bytes = sector == 0 ? 0 : static_cast<size_t>(static_cast<uint32_t>(m_codeSize) / sector / 8);
        std::memset(m_config->sectorSelect, 0xFF, std::min(bytes, kArmMaxSectors / 8));
    }
    std::fill(m_code.begin(), m_code.end(), uint8_t{0xFF});
    std::fill(m_read.begin(), m_read.end(), uint8_t{0xFF});
    m_optionData.fill(0);
    m_programmerInfo.fill(0);
    m_limitArea.image().counts.fill(0);
    m_deviceInfo->clear();
    m_config->codeEraseMode = 2;
    m_config->supply = 1;
}

bool CArmBurner::SelectAllAreas() {
    // Adds the erase, program and option flags while keeping any flags already set.
    m_config->areaFlags =
        static_cast<uint8_t>(m_config->areaFlags | kArmAreaEraseCode | kArmAreaProgramCode | kArmAreaOption);
    m_programmerInfo[96] = 2;
    return true;
}

void CArmBurner::SetCodeSize(uint32_t size) {
    m_codeSize = static_cast<int>(size);
    m_config->codeSize.set(size);
}

int CArmBurner::GetCodeSize() { return static_cast<int>(m_config->codeSize.get()); }

// Zero-filling first keeps a shorter name from keeping the tail of a longer one; a name of exactly
// kArmChipNameMax bytes is stored without a terminator.
bool CArmBurner::SetChipName(const std::string& name) {
    if (name.size() > kArmChipNameMax) return false;
    std::memset(m_config->chipName, 0, sizeof m_config->chipName);
    std::memcpy(m_config->chipName, name.data(), name.size());
    m_strChipName = name;
    return true;
}

std::string CArmBurner::GetChipName() const {
    const auto* begin = m_config->chipName;
    return std::string(begin, std::find(begin, begin + kArmChipNameMax, uint8_t{0}));
}

int CArmBurner::ResetConfig(int) {
    // Reloads the current device folder with reset, and refreshes the view whether or not the load
    // succeeded.
    const bool ok = LoadConfig(m_deviceFolder, true);
    RefreshView();
    return ok ? 1 : 0;
}

bool CArmBurner::SetMode(int mode, int) {
    if (mode != kModeRnd && mode != kModeProduction) return false;
    SetModeValue(mode);
    m_profile.writeInt("Settings", "Mode", mode);
    return true;
}

bool CArmBurner::ConfigureVdd() { return m_pLink->ConfigureVdd(&m_config->supply); }

bool CArmBurner::ShowSettings() {
    m_language = static_cast<uint16_t>(m_profile.getInt("Settings", "LANGID", kLangChinese));
    ArmSheetRequest request;
    // The sheet gets pointers into the records rather than copies.
    request.config = m_config.get();
    request.optionData = m_optionData.data();
    request.optionEnable = m_optionEnable.data();
    request.deviceType = m_deviceType;
    request.writeProtectBlock = m_writeProtectBlock;
    request.codeSize = static_cast<uint32_t>(m_codeSize);
    request.langId = m_language;
    request.linkDevice = m_device.IsLink();
    request.devicePath = DeviceFilePath();
    request.regionAlgorithm = m_regionAlgorithm;
    request.sectorSize = m_sectorSize;
    if (SettingsDialogs* dialogs = settingsDialogs()) dialogs->RunSheet(kBurnerArm, request);
    RefreshView();
    return true;
}

bool CArmBurner::WriteOption(const uint8_t* image, uint8_t raw) {
    uint8_t algorithm = m_config->algorithm;
    // The option operations configure the algorithm for the option area.
    uint8_t region = 1;
    CArmUsbPack& link = Link();
    if (!link.ConfigureAlgorithm(&algorithm, &region) || !link.InitMCU()) return false;
    const uint32_t address = m_deviceInfo->optionStartAddr.get();
    // A non-zero `raw` sends kArmRawOptionSize bytes from m_optionData; otherwise
    // BuildArmOptionBlock packs the image, which needs kArmOptionImageSize bytes at `image`.
    if (raw != 0) return link.WriteOption(address, m_optionData.data(), kArmRawOptionSize, kOptionTimeoutMs);
    const auto block = BuildArmOptionBlock(std::span<const uint8_t, kArmOptionImageSize>(image, kArmOptionImageSize));
    return link.WriteOption(address, block.data(), kArmOptionBlockSize, kOptionTimeoutMs);
}

bool CArmBurner::ReadOption(uint32_t address, uint8_t* buffer, size_t length, int) {
    const bool zh = isChinese(m_language);
    std::string line = Text(IDS_OP_READ_OPTION);
    uint8_t algorithm = m_config->algorithm;
    uint8_t region = 1;
    CArmUsbPack& link = Link();
    // Why the read failed, ahead of the end line.
    std::string why;
    StepCause cause = StepCause::Mismatch;
    // The first failing step sets the message and cause; a missing or short buffer fails before
    // the chip is touched and keeps the Mismatch cause.
    if (!buffer || length < kOptionReadLength) {
        why = Text(IDS_READ_OPTION_FAILED);
    } else if (!link.ConfigureAlgorithm(&algorithm, &region) || !link.InitMCU()) {
        why = Text(IDS_CONNECT_CHIP_CHECK);
        cause = ChipCause();
    } else if (link.ReadCode(address, 0, buffer, kOptionReadLength, kOptionTimeoutMs) == 0) {
        why = Text(IDS_READ_OPTION_FAILED);
        cause = LinkCause();
    }
    if (!why.empty()) {
        LogLine(why);
        LogCause(cause);
        line += zh ? "失败" : "Failed";
        LogLine(line);
        return false;
    }
    link.UnInitMCU();
    line += zh ? "完成" : "End";
    LogLine(line);

    ArmOptionByteRequest request;
    request.image = m_optionData.data();
    request.optionEnable = m_optionEnable.data();
    request.raw = buffer;
    request.deviceType = m_deviceType;
    request.codeSize = static_cast<uint32_t>(m_codeSize);
    request.writeProtectBlock = m_writeProtectBlock;
    request.langId = m_language;
    SettingsDialogs* dialogs = settingsDialogs();
    // A cancelled dialog, or no dialogs at all, still counts as a successful read, and nothing is
    // written.
    if (!dialogs || dialogs->RunOptionByteDialog(request) != kDialogOk) return true;
    // Writes m_optionData, the image whose pointer the dialog was given, as an encoded block.
    if (!WriteOption(m_optionData.data(), 0)) {
        LogLine(Text(IDS_WRITE_OPTION_FAILED));
        LogCause(LinkCause());
        return false;
    }
    LogLine(Text(IDS_OPTION_DOWNLOADED));
    return true;
}

}  // namespace quenlor

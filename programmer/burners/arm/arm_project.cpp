// The ARM project file and its password. The file is the fixed-size project
// image behind the project codec's header; it is checked whole before any
// record is taken from it.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/paths.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/arm_view.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/project_codec.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

namespace {

// The maker's ARM and RISC-V chips carry it in their names (the 8-bit chips
// carry "VX"); a file without it is not a project of these families.
constexpr std::string_view kChipNameMark = "TZ";

// Seconds since the clock's epoch, cut to 32 bits; SaveProject passes this value to
// StampDownloadLimit.
uint32_t nowSeconds() {
    const auto since = processClock().now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Copies length bytes of the object into image starting at at. The caller keeps at+length within
// the image.
template <typename T>
void put(std::vector<uint8_t>& image, size_t at, const T& bytes, size_t length = sizeof(T)) {
    std::memcpy(image.data() + at, &bytes, length);
}

// Little-endian: the bytes 10 00 02 00 give 0x00020010.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

// Starts from a zero-filled image, so any gap between records is zero. Each record sits at the
// same offset that TakeProjectRecords and TakeProjectTail read from.
std::vector<uint8_t> CArmBurner::BuildProjectImage() {
    std::vector<uint8_t> image(kArmProjectImageSize, 0);
    put(image, kArmProjectHeaderAt, m_projectHeader);
    put(image, kArmProjectConfigAt, *m_config);
    put(image, kArmProjectOptionAt, m_optionData);
    put(image, kArmProjectDeviceInfoAt, *m_deviceInfo);
    put(image, kArmProjectStampsAt, m_limitArea.image().stamps);
    put(image, kArmProjectCountsAt, m_limitArea.image().counts);
    put(image, kArmProjectInfoAt, m_programmerInfo);
    std::copy(m_code.begin(), m_code.end(), image.begin() + kArmProjectCodeAt);
    return image;
}

// The stamp is applied before the image is built, so the saved header carries it. The download
// reads header byte 0 as the limit and bytes 1 to 4 as the stamp.
bool CArmBurner::SaveProject(const std::string& path) {
    // An existing stamp of the same limit stays: a saved project is the same
    // file for the programmers that counted it.
    StampDownloadLimit(m_config->downloadLimit, m_projectHeader, nowSeconds());
    const std::vector<uint8_t> stored = CProjectCodec().Encode(BuildProjectImage());
    std::string error;
    if (writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()),
                            &error))
        return true;
    LogLine(ownText(IDS_ARM_PROJECT_NOT_SAVED, m_language, {path, error}));
    return false;
}

// The file must be exactly the project image plus the codec header. Its size is checked before any
// byte is read, and checked again on the bytes actually read.
std::optional<std::vector<uint8_t>> CArmBurner::ReadProjectImage(const std::string& path) {
    const size_t fileSize = kArmProjectImageSize + CProjectCodec::kHeaderSize;
    const auto refuse = [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
        LogLine(ownText(IDS_WITH_REASON, m_language, {Text(IDS_FILE_FORMAT_INCORRECT), why}));
        return std::nullopt;
    };
    // Nothing longer than a project is read at all.
    std::error_code sizeError;
    const auto length = std::filesystem::file_size(path, sizeError);
    // When the size cannot be found, the path itself is given as the reason.
    if (sizeError) return refuse(path);
    if (length != fileSize) {
        return refuse(
            ownText(IDS_ARM_PROJECT_SIZE_WRONG, m_language, {std::to_string(length), std::to_string(fileSize)}));
    }
    std::string error;
    const std::optional<std::string> stored = readFile(path, &error);
    if (!stored || stored->size() != fileSize) return refuse(path + (error.empty() ? "" : " " + error));
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stored->data()), stored->size());
    std::optional<std::vector<uint8_t>> plain = CProjectCodec().Decode(bytes, &error);
    if (!plain) return refuse(error);
    return plain;
}

// Three checks, each logging the same format line on failure. The name must hold the family mark
// and be a plain file name. It must be in the catalogue when the window has a non-empty one. Its
// ini file must open at folder/familyFolder+name.ini, for example "ARM/NAME.ini".
bool CArmBurner::ProjectChipUsable(const std::string& name, const std::string& folder, const char* familyFolder) {
    bool usable = name.find(kChipNameMark) != std::string::npos && isPlainFileName(name);
    // The chip must be one of the catalogue's chips of this family, when the
    // window has a catalogue to ask.
    if (usable && m_pMainWnd) {
        const std::vector<std::string> chips = m_pMainWnd->ListChips(static_cast<uint8_t>(m_family));
        usable = chips.empty() || std::find(chips.begin(), chips.end(), name) != chips.end();
    }
    if (usable) {
        CIniFile probe;
        usable = probe.OpenFile(joinPath(folder, familyFolder + name + ".ini"));
    }
    if (!usable) LogLine(Text(IDS_FILE_FORMAT_INCORRECT));
    return usable;
}

std::optional<ArmChipConfig> CArmBurner::ProjectConfig(const std::vector<uint8_t>& image, const std::string& folder,
                                                      const char* familyFolder, std::string& name) {
    ArmChipConfig config;
    std::memcpy(static_cast<void*>(&config), image.data() + kArmProjectConfigAt, sizeof config);
    const auto* nameBytes = config.chipName;
    // The name ends at the first zero byte, or after kArmChipNameMax bytes if there is none.
    name.assign(nameBytes, std::find(nameBytes, nameBytes + kArmChipNameMax, uint8_t{0}));
    if (!ProjectChipUsable(name, folder, familyFolder)) return std::nullopt;
    return config;
}

// Only the first kArmProjectDeviceInfoCopied bytes of the device information come from the file;
// the rest keep their earlier values.
void CArmBurner::TakeProjectRecords(const uint8_t* plain, const ArmChipConfig& config) {
    std::memcpy(m_projectHeader.data(), plain + kArmProjectHeaderAt, m_projectHeader.size());
    *m_config = config;
    std::memcpy(m_optionData.data(), plain + kArmProjectOptionAt, m_optionData.size());
    std::memcpy(static_cast<void*>(m_deviceInfo.get()), plain + kArmProjectDeviceInfoAt,
                kArmProjectDeviceInfoCopied);
}

// Taken only for the new layout, from the same offsets BuildProjectImage writes.
void CArmBurner::TakeProjectTail(const uint8_t* plain) {
    std::memcpy(m_limitArea.image().stamps.data(), plain + kArmProjectStampsAt, kLimitStampAreaSize);
    std::memcpy(m_limitArea.image().counts.data(), plain + kArmProjectCountsAt, kLimitCountAreaSize);
    std::memcpy(m_programmerInfo.data(), plain + kArmProjectInfoAt, m_programmerInfo.size());
    std::copy_n(plain + kArmProjectCodeAt, m_code.size(), m_code.begin());
}

// Clears the buffers, marks the result as failed, and always returns false.
bool CArmBurner::FailOpen() {
    ResetBuffers();
    if (m_pMainWnd) m_pMainWnd->SetResultState(kResultFail);
    return false;
}

// Any non-zero password byte counts as a password. With no password and no automatic mass mode,
// production becomes RnD and any other mode becomes reapply. Otherwise the byte production mode
// applies.
void CArmBurner::ApplyOpenedMode() {
    if (!m_pMainWnd) return;
    const bool password = std::any_of(std::begin(m_config->password), std::end(m_config->password),
                                      [](uint8_t b) { return b != 0; });
    if (!password && !m_pMainWnd->AutoMassMode())
        m_pMainWnd->ApplyBurnMode(m_family, Mode() == kModeProduction ? kModeRnd : kModeReapply);
    else
        m_pMainWnd->ApplyBurnMode(m_family, kModeProductionByte);
}

// Every check of the file runs before any record is taken, so a refused file leaves the burner's
// records untouched. Only a failed LoadArmIni fails after the records are taken, and FailOpen then
// clears the buffers.
bool CArmBurner::OpenProject(const std::string& path) {
    const std::optional<std::vector<uint8_t>> image = ReadProjectImage(path);
    if (!image) return FailOpen();
    const uint8_t* plain = image->data();
    std::string name;
    const std::optional<ArmChipConfig> opened = ProjectConfig(*image, m_deviceFolder, "ARM/", name);
    if (!opened) return FailOpen();
    const ArmChipConfig& config = *opened;
    if (config.boundCount > kArmMaxBoundIds) {
        LogLine(Text(IDS_FILE_FORMAT_INCORRECT));
        return FailOpen();
    }
    // A zero layout mark means the old layout, where the code sits at kArmOldProjectCodeAt.
    const bool oldLayout = config.layoutMark == 0;
    // Read from the file before the records are taken and the ini is loaded, then set after them.
    // For example, 0x30000 stored with a code size of 0x20000 gives 0x20000.
    const uint32_t storedLength =
        le32(plain + kArmProjectDeviceInfoAt + offsetof(ArmDeviceInfo, imageLength));

    TakeProjectRecords(plain, config);
    if (oldLayout) {
        // The limit copies and the information block keep what they held.
        std::copy_n(plain + kArmOldProjectCodeAt, m_code.size(), m_code.begin());
        LogLine(Text(IDS_FILE_OLD_LAYOUT));
    } else {
        TakeProjectTail(plain);
    }
    SetChipName(GetChipName());
    SetCodeSize(static_cast<uint32_t>(GetCodeSize()));
    if (!LoadArmIni(false)) return FailOpen();
    // Program and the download send this much; never more than the chip holds.
    m_deviceInfo->imageLength.set(std::min<uint32_t>(storedLength, static_cast<uint32_t>(m_codeSize)));
    ApplyOpenedMode();
    return true;
}

// A password whose bytes are all zero passes without a prompt. With no dialogs, or a failed
// prompt, the check fails. Only the three typed bytes are compared, against the first three
// password bytes, and a mismatch shows a message box.
bool CArmBurner::CheckFilePassword() {
    const auto& password = m_config->password;
    if (std::all_of(std::begin(password), std::end(password), [](uint8_t b) { return b == 0; })) return true;
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return false;
    std::array<uint8_t, 3> typed{};
    if (dialogs->PromptArmPassword(typed) == kDialogFailed) return false;
    if (std::equal(typed.begin(), typed.end(), std::begin(password))) return true;
    if (m_pMainWnd) m_pMainWnd->MessageBox(Text(IDS_PASSWORD_WRONG), {}, 0);
    return false;
}

}  // namespace quenlor

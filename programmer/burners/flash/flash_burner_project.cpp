/*
 * Reads and writes the Flash burner's project files and code images. Opening a project goes
 * through ParseProjectFile first: it size-checks, unscrambles and parses the file into a
 * FlashProjectContents and checks the chip name, all without touching the burner. Only then does
 * OpenProject reset the configuration, copy the contents in, reload the chip's device file and
 * refresh the view. The serial and id numbers to give next are kept in the profile, keyed on the
 * canonical project path and the start values. SaveProject stores them under that key after each
 * write, and OpenProject takes them back.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/file_io.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/profile_store.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

namespace {

// SaveProject and OpenProject convert between bankIndex and m_bankOffset with this size, e.g.
// bankIndex 2 gives offset 0x80000, and back.
constexpr uint32_t kBankSize = 0x40000;
// The image readers' base for 32-bit addressing (16-bit reads ignore it).
constexpr uint32_t kImageBase = 0x8000000;
// Logged as it stands, whatever the language, when an EEPROM image is larger than
// kFlashEepromSize.
constexpr const char* kEepromTooLarge = "文件超出EEPROM大小";

// Used both when a project file cannot be read and when a code image cannot be opened.
std::string openFailed(const std::string& path) { return "Open " + path + " fail."; }

// The profile section that holds each project's next serial and id numbers.
constexpr const char* kWorkingIdSection = "FlashWorkingIds";

// The same file reached by different spellings gives the same key. If the path cannot be resolved,
// it is used unchanged, so a key always exists.
std::string canonicalPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Two upper-case digits per byte, in byte order: {0x1A, 0x05} gives "1A05"; a count of 0 gives an
// empty string.
std::string hexText(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The profile key of a project's numbers: its path and start values, as hex
// so that no character of the path means anything to the profile file.
std::string workingIdKey(const std::string& projectPath, const FlashChipConfig& c) {
    // The path's bytes in hex, "-", then 16 digits each of snInitial and idInitial. Changing a
    // start value in the settings gives a new key, so counting starts again from the new values.
    return hexText(reinterpret_cast<const uint8_t*>(projectPath.data()), projectPath.size()) + "-" +
           hexText(c.snInitial, 8) + hexText(c.idInitial, 8);
}

}  // namespace

bool CFlashBurner::ParseProjectFile(const std::string& path, FlashProjectContents& project, std::string& failure) {
    // Nothing longer than the layout allows is read at all.
    std::error_code sizeError;
    // A size that cannot be found is not an error here; readFile below reports a file that cannot
    // be opened.
    const auto length = std::filesystem::file_size(path, sizeError);
    if (!sizeError && length > kFlashProjectMaxFileSize) {
        failure = "File Size Error " + std::to_string(length) + ".";
        return false;
    }
    std::string error;
    const auto stored = readFile(path, &error);
    if (!stored) {
        failure = openFailed(path);
        return false;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stored->data()), stored->size());
    std::vector<uint8_t> plain;
    // A stored image that does not unscramble is reported as a size error, with the stored size.
    if (!UnscrambleFlashProject(bytes, plain)) {
        failure = "File Size Error " + std::to_string(stored->size()) + ".";
        return false;
    }
    FlashProjectParse parse = ParseFlashProjectImage(plain, project);
    // The chip must be one of the catalogue's Flash chips, when the window
    // has a catalogue to ask.
    if (parse.error == FlashProjectError::kNone && m_pMainWnd) {
        const std::vector<std::string> chips = m_pMainWnd->ListChips(kBurnerFlash);
        // An empty chip list skips this check, so any chip name is accepted.
        if (!chips.empty() && std::find(chips.begin(), chips.end(), project.chipName) == chips.end())
            parse.error = FlashProjectError::kFormat;
    }
    if (parse.error == FlashProjectError::kNone) return true;
    // A format error, or a parse error without its own message, gets the resource text. Only
    // format errors, the refused chip included, are also logged.
    failure = parse.error == FlashProjectError::kFormat || parse.message.empty() ? Text(IDS_FILE_FORMAT_INCORRECT)
                                                                                : parse.message;
    if (parse.error == FlashProjectError::kFormat) CLogOutput::Instance().PrintTimedLine(failure);
    return false;
}

void CFlashBurner::StoreWorkingIds() {
    // With no project opened or saved, nothing is stored.
    if (m_projectPath.empty()) return;
    // The value is 16 bytes: the 8 serial bytes, then the 8 id bytes.
    std::vector<uint8_t> value(m_snData.begin(), m_snData.end());
    value.insert(value.end(), m_idData.begin(), m_idData.end());
    m_profile.writeBinary(kWorkingIdSection, workingIdKey(m_projectPath, *m_config), value);
}

bool CFlashBurner::ContinueWorkingIds() {
    if (m_projectPath.empty()) return false;
    const std::vector<uint8_t> value = m_profile.getBinary(kWorkingIdSection, workingIdKey(m_projectPath, *m_config));
    // Only a value of exactly 16 bytes is taken. With anything else, the numbers stay as they were
    // before this call.
    if (value.size() != m_snData.size() + m_idData.size()) return false;
    std::copy_n(value.begin(), m_snData.size(), m_snData.begin());
    std::copy_n(value.begin() + std::ssize(m_snData), m_idData.size(), m_idData.begin());
    return true;
}

void CFlashBurner::ApplyProject(const FlashProjectContents& project) {
    *m_config = project.config;
    m_strChipName = project.chipName;
    // An ISP project (any ISP line) opens in ISP mode.
    SetModeValue(project.config.downloadMode >= 2 ? 2 : 0);
    *m_options = project.options;
    // The senior bytes go in from offset kAddressHigh of the block; the bytes before it are kept.
    std::copy(project.seniorBytes.begin(), project.seniorBytes.end(), m_senior.bytes + FlashSeniorBlock::kAddressHigh);
    std::copy(project.code.begin(), project.code.end(), m_code.begin());
    // A project without EEPROM leaves the current EEPROM contents as they are.
    if (project.hasEeprom) std::copy(project.eeprom.begin(), project.eeprom.end(), m_eeprom.begin());
    m_limit = project.limit;
    m_codeSize = static_cast<int>(RomSize());
}

// The same parse as OpenProject, without the reset, device reload or view refresh; on failure the
// burner is unchanged.
bool CFlashBurner::ReadProjectFile(const std::string& path, std::string* failure) {
    FlashProjectContents project;
    std::string why;
    if (!ParseProjectFile(path, project, why)) {
        if (failure) *failure = why;
        return false;
    }
    ApplyProject(project);
    return true;
}

bool CFlashBurner::OpenProject(const std::string& path) { return OpenProject(path, nullptr); }

bool CFlashBurner::OpenProject(const std::string& path, std::string* failure) {
    // The whole file is checked before anything of the loaded project is
    // dropped.
    FlashProjectContents project;
    std::string why;
    if (!ParseProjectFile(path, project, why)) {
        if (failure) *failure = why;
        return false;
    }
    // The reset comes only after a successful parse, so a refused file leaves the loaded project
    // intact. LoadConfig follows ApplyProject, so it reads the device file of the project's chip.
    ResetConfig(1);
    ApplyProject(project);
    LoadConfig({}, false);
    // The device file may give the chip less ROM than the project held (an
    // ISP area): what lies beyond is not the project's, as a reopen shows.
    std::fill(m_code.begin() + std::min<std::ptrdiff_t>(RomSize(), std::ssize(m_code)), m_code.end(), uint8_t{0});
    RefreshWorkingIds();
    m_projectPath = canonicalPath(path);
    // Numbers already given with this project and these start values are
    // not given again.
    const bool continued = ContinueWorkingIds();
    m_bankOffset = m_config->bankIndex * kBankSize;
    // The download limit is keyed on the stored stamp: opening a project
    // never makes it a new one for the programmer.
    const uint32_t storedStamp = m_limit.limitStamp;
    // RefreshView may change limitStamp, so the project's stamp is saved before it and put back
    // after it.
    RefreshView();
    m_limit.limitStamp = storedStamp;
    ShowCode(m_code.data(), RomSize());
    if (m_pMainWnd) {
        // A download password or the window's automatic mass mode selects burn mode -1; otherwise
        // it is 100.
        const bool production = m_limit.HasPassword() || m_pMainWnd->AutoMassMode();
        m_pMainWnd->ApplyBurnMode(kBurnerFlash, production ? -1 : 100);
    }
    ShowInfo();
    if (continued) LogContinuedNumbers();
    return true;
}

void CFlashBurner::LogContinuedNumbers() {
    // Only the numbers the next Program writes, as many bytes as it writes,
    // high byte first as the settings page shows them. A disabled number
    // counts on unseen and is not named.
    const FlashChipConfig& c = *m_config;
    std::string numbers;
    const auto add = [&](bool enabled, const char* name, const std::array<uint8_t, 8>& data, uint8_t size) {
        // The size is capped at 8. With snSize 3 and m_snData starting 01 02 03, the log shows "SN
        // 030201".
        const size_t bytes = std::min<size_t>(size, data.size());
        if (!enabled || bytes == 0) return;
        std::array<uint8_t, 8> shown{};
        std::reverse_copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(bytes), shown.begin());
        numbers += (numbers.empty() ? "" : ", ") + std::string(name) + " " + hexText(shown.data(), bytes);
    };
    add((c.modeFlags & kModeSerialNumber) != 0, "SN", m_snData, c.snSize);
    add((c.modeFlags & kModeIdNumber) != 0, "ID", m_idData, c.idSize);
    if (!numbers.empty()) CLogOutput::Instance().PrintText(1, ownText(IDS_FLASH_NUMBERS_GO_ON, m_language, {numbers}));
}

bool CFlashBurner::WriteProjectFile(const std::string& path) {
    const FlashChipConfig& c = *m_config;
    // The expected length is worked out separately from the builder. A mismatch returns false with
    // nothing written and nothing logged.
    const size_t expected = FlashProjectImageLength(c, m_limit);
    const std::vector<uint8_t> plain = BuildFlashProjectImage(
        c, *m_options, m_senior, m_code, std::span<const uint8_t, kFlashEepromSize>(m_eeprom.data(), kFlashEepromSize),
        m_limit);
    if (plain.size() != expected) return false;
    const std::vector<uint8_t> stored = ScrambleFlashProject(plain, CProjectCodec());
    std::string error;
    // A failed write is logged with the error text that writeFileAtomically returned.
    if (!writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()),
                             &error)) {
        CLogOutput::Instance().PrintTimedLine("Save " + path + " fail. " + error);
        return false;
    }
    return true;
}

bool CFlashBurner::SaveProject(const std::string& path) {
    // The bank index is taken from the current offset before writing, e.g. 0x80000 gives 2.
    m_config->bankIndex = static_cast<uint8_t>(m_bankOffset / kBankSize);
    if (!WriteProjectFile(path)) return false;
    // The path and numbers are recorded only after a successful write, so the numbers are kept
    // under the new path's key.
    m_projectPath = canonicalPath(path);
    StoreWorkingIds();
    return true;
}

int CFlashBurner::LoadCodeFile(const std::string& path) {
    CLogOutput& log = CLogOutput::Instance();
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    if (!file) {
        log.PrintTimedLine(openFailed(path));
        return 0;
    }
    // The buffer starts zero-filled, so any part of it that a short image does not fill reads as
    // 0.
    std::vector<uint8_t> buffer(kFlashCodeBufferSize, 0);
    const auto read = [&]() -> std::optional<size_t> {
        const size_t size = file->Read(buffer, path, false, kImageBase);
        // A size of 0 counts as a failure only when the reader set an error message; an empty
        // image without one is accepted.
        if (size == 0 && !file->LastError().message.empty()) {
            log.PrintTimedLine(file->LastError().describe());
            return std::nullopt;
        }
        return size;
    };

    int target = kDataTypeCode;
    if (m_hasDataArea) {
        SettingsDialogs* dialogs = settingsDialogs();
        if (!dialogs) return 0;
        int choice = kDataTypeCode;
        const int result = dialogs->ChooseDataType(m_language, choice);
        // Cancelling returns 2 only when the choice is none; any other cancel returns 0. A choice
        // other than code or EEPROM returns 1 without loading anything.
        if (result != kDialogOk) return choice == kDataTypeNone ? 2 : 0;
        if (choice != kDataTypeCode && choice != kDataTypeEeprom) return 1;
        target = choice;
    }

    if (target == kDataTypeEeprom) {
        const auto size = read();
        if (!size) return 0;
        if (*size > kFlashEepromSize) {
            log.PrintTimedLine(kEepromTooLarge);
            return 0;
        }
        // The whole EEPROM is copied, so for a smaller image the tail past it becomes 0 from the
        // buffer.
        std::copy_n(buffer.begin(), kFlashEepromSize, m_eeprom.begin());
        ShowCode(m_eeprom.data(), kFlashEepromSize);
        // The checksum list includes the EEPROM.
        RefreshView();
        return 1;
    }

    const auto size = read();
    if (!size) return 0;
    const uint32_t romSize = std::min<uint32_t>(RomSize(), kFlashCodeBufferSize);
    std::array<uint8_t, kFlashPageCount> pages{};
    // Pages that start below romSize are preselected; the user may deselect them.
    for (size_t p = 0; p < pages.size(); ++p) pages[p] = p * kFlashPageSize < romSize ? 1 : 0;
    const std::string caption = m_language == kLangChinese ? "加载代码" : "Load CODE";
    // Declining the page selection counts as a cancel (2), with nothing copied.
    if (!SelectPages(pages.data(), pages.size(), caption, kFlashPageSize, 1)) return 2;
    for (size_t p = 0; p < pages.size(); ++p) {
        const size_t start = p * kFlashPageSize;
        if (!pages[p] || start >= romSize) continue;
        // The last page of the chip copies only up to romSize, e.g. romSize - start bytes when the
        // ROM ends inside a page.
        std::copy_n(buffer.begin() + static_cast<ptrdiff_t>(start), std::min<size_t>(kFlashPageSize, romSize - start),
                    m_code.begin() + static_cast<ptrdiff_t>(start));
    }
    // Only the pages of the chip were taken: say what was left behind.
    if (*size > romSize) ReportImageCut(*size, romSize, path);
    // The data page mask is rebuilt from the code just copied.
    RebuildDataPageMask();
    ShowCode(m_code.data(), romSize);
    RefreshView();
    return 1;
}

LoadResult CFlashBurner::LoadCode(const std::string& path) {
    // Turns LoadCodeFile's 1 and 2 into Loaded and Cancelled; 0 and any other value count as
    // Failed.
    switch (LoadCodeFile(path)) {
    case 1: return LoadResult::Loaded;
    case 2: return LoadResult::Cancelled;
    default: return LoadResult::Failed;
    }
}

// The image argument is ignored: the first min(RomSize, kFlashCodeBufferSize) code bytes are
// written at address 0.
bool CFlashBurner::SaveCode(const std::string& path, int) {
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    const uint32_t romSize = std::min<uint32_t>(RomSize(), kFlashCodeBufferSize);
    if (!file) {
        CLogOutput::Instance().PrintTimedLine("Save " + path + " fail.");
        return false;
    }
    if (!file->Write({m_code.data(), romSize}, path, false, 0, std::nullopt)) {
        CLogOutput::Instance().PrintTimedLine(file->LastError().describe());
        return false;
    }
    return true;
}

}  // namespace quenlor

// The RISC-V burner's device file, images, settings and views.
#include "programmer/burners/arm/rsicv_burner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/clock.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/burners/arm/arm_view.h"
#include "programmer/core/image_file.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/registry_tool.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

// Passed to every file read as its base address.
constexpr uint32_t kFileBase = 0x8000000;
// The chip-id address used when the device file gives no CP_ID_ADDR.
constexpr uint32_t kDefaultChipIdAddress = 0x1F803F24;
constexpr const char* kBurnfiles = "RSICV/Burnfiles/";
constexpr const char* kChecksumImageFile = "Checksum_0x20000000.bin";
// Indexed by the loader choice: 1 is FLASH and 2 is OTP. Entry 0 is never loaded.
constexpr const char* kLoaderFiles[] = {"", "flash/Flash_bootloader.bin", "otp/Otp_bootloader.bin"};
constexpr const char* kReadSizeKey = "RsicvReadSize";
// Entry a names the device-file section that is read into m_areaStart[a] and m_areaValid[a].
constexpr const char* kSectionOf[] = {"FLASH", "OTP", "RAM"};

// For example, 1000 or 1024 in units of 1024 gives 1024, 1025 gives 2048, and 0 stays 0.
uint32_t roundUp(uint64_t value, uint32_t unit) { return static_cast<uint32_t>((value + unit - 1) / unit * unit); }

std::string hexText(const char* format, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Seconds since the clock's epoch, cut to 32 bits, for the download-limit stamp.
uint32_t nowSeconds() {
    const auto since = processClock().now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// The area a memory type loads into: RAM, FLASH, OTP.
std::optional<RsicvArea> areaOf(uint8_t memoryType) {
    // Any other memory type gives no area; LoadCodeAt then places the file at image offset 0
    // whatever its start address.
    switch (memoryType) {
        case kRsicvRam:
            return kRsicvAreaRam;
        case kRsicvFlash:
            return kRsicvAreaFlash;
        case kRsicvOtp:
            return kRsicvAreaOtp;
        default:
            return std::nullopt;
    }
}

}  // namespace

void registerRsicvBurner() {
    RegisterFamilyFiles(kBurnerRsicv, kRsicvFamilyFiles);
    RegisterBurnerFamily(kBurnerRsicv, [](ProfileStore& profile) -> std::unique_ptr<CBurner> {
        return std::make_unique<CRsicvBurner>(profile);
    });
}

// Bit 0x08 makes the step negative, e.g. 100 with step 5 gives 95 instead of 105. The unsigned
// arithmetic wraps at either end.
uint64_t NextRsicvSerial(uint64_t serial, uint16_t step, uint8_t serialFlags) {
    return (serialFlags & 0x08) ? serial - step : serial + step;
}

// The 14 bytes are four fixed lead bytes, then 2 for FLASH or 1 otherwise, then a 2. After those
// come the low 24 bits of the length big-endian (0x012345 gives 01 23 45), the address big-endian,
// and the closing 0xEE.
std::array<uint8_t, 14> RsicvChecksumRequest(bool flash, uint32_t length, uint32_t address) {
    return {0xA1,
            0xB2,
            0xC3,
            0xD4,
            static_cast<uint8_t>(flash ? 2 : 1),
            2,
            static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(address >> 24),
            static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address),
            0xEE};
}

// The loader and the checksum image start filled with 0xFF.
CRsicvBurner::CRsicvBurner(ProfileStore& profile)
    : CArmBurner(profile), m_loader(kRsicvLoaderSize, 0xFF), m_checksumImage(kRsicvChecksumImageSize, 0xFF) {
    // RsicvLink relies on this type; any other link object in m_pLink would break its cast.
    m_pLink = std::make_unique<CRsicvUsbPack>();
    m_family = kBurnerRsicv;
    // A burner made for a project's family has loaded no device file yet.
    m_folder = joinPath(executableDir(), "DEV");
    // Qualified so that this class's reset runs, which also refills the loader and the checksum
    // image.
    CRsicvBurner::ResetBuffers();
}

CRsicvBurner::~CRsicvBurner() = default;

CRsicvUsbPack& CRsicvBurner::RsicvLink() { return static_cast<CRsicvUsbPack&>(*m_pLink); }

// Reads little-endian; an offset outside the configuration gives 0.
uint32_t CRsicvBurner::field(size_t offset, size_t width) const {
    return Config().Get(offset, width, false).value_or(0);
}

// A write outside the configuration is dropped without notice.
void CRsicvBurner::setField(size_t offset, size_t width, uint32_t value) { Config().Set(offset, width, false, value); }

// The device file is <folder>/RSICV/<chip name>.ini.
std::string CRsicvBurner::devicePath() const { return joinPath(m_folder, "RSICV/" + m_strChipName + ".ini"); }

BurnerMenuFacts CRsicvBurner::MenuFacts() const {
    BurnerMenuFacts facts;
    // The device counts as ready only after the last LoadConfig succeeded.
    facts.deviceReady = m_loaded;
    return facts;
}

void CRsicvBurner::SelectSerialPort(const std::string& friendlyName) { RsicvLink().SetComPort(friendlyName); }

void CRsicvBurner::UseSerialLink(bool serial) { RsicvLink().SetSerialLink(serial); }

// ---- device file

std::string CRsicvBurner::ChecksumImagePath() const {
    // Without a readable device file the default checksum image name is used. A
    // SPECIAL/ChecksumImage value that is not a plain name gives an empty path, which LoadConfig
    // reports.
    CIniFile ini;
    std::string name = kChecksumImageFile;
    if (ini.OpenFile(devicePath())) {
        const std::string special = ini.GetString("SPECIAL", "ChecksumImage", "");
        // A model's own file lies in the same folder: a name, never a path.
        if (!special.empty()) name = isPlainFileName(special) ? special : std::string();
    }
    return name.empty() ? std::string() : joinPath(m_folder, kBurnfiles + name);
}

bool CRsicvBurner::LoadConfig(const std::string& deviceFolder, bool reset) {
    // A refusal is logged only when its text differs from the last one, so the same failure
    // repeated is not logged again.
    const auto refuse = [&](const std::string& why) {
        m_loaded = false;
        if (why != m_refusal) LogLine(why);
        m_refusal = why;
        return false;
    };
    // The chip name is checked before it enters any path: it must be at most 18 characters and a
    // plain file name.
    if (m_strChipName.size() > kArmChipNameMax || !isPlainFileName(m_strChipName))
        return refuse(ownText(IDS_ARM_CHIP_NAME_INVALID, m_language, {m_strChipName}));
    // The folder is switched only to build the path, and it is restored on failure so that a
    // failed load keeps the previous folder.
    const std::string oldFolder = m_folder;
    m_folder = deviceFolder;
    CIniFile ini;
    if (!ini.OpenFile(devicePath())) {
        const std::string path = devicePath();
        m_folder = oldFolder;
        return refuse(ownText(IDS_ARM_DEVICE_FILE_NOT_OPENED, m_language, {path}));
    }
    m_loaded = true;
    m_refusal.clear();

    ArmChipConfig& c = Config();
    SetChipName(m_strChipName);
    c.chipNameLength = static_cast<uint8_t>(m_strChipName.size());
    c.Set(kRsicvChipId, 1, false, static_cast<uint32_t>(ini.GetInt("MCU", "CP_ID", 0)) & 0xFF);
    setField(kRsicvChipIdAddress, 4,
             static_cast<uint32_t>(ini.GetInt("MCU", "CP_ID_ADDR", static_cast<int>(kDefaultChipIdAddress))));
    // Each area reads its start from ARR; Valid defaults to 1, so an area the file leaves out
    // counts as valid.
    for (size_t a = 0; a < 3; ++a) {
        m_areaStart[a] = static_cast<uint32_t>(ini.GetInt(kSectionOf[a], "ARR", 0));
        m_areaValid[a] = ini.GetInt(kSectionOf[a], "Valid", 1) != 0 ? 1 : 0;
    }
    setField(kRsicvLoaderAddress, 4, static_cast<uint32_t>(ini.GetInt("BOOTLOADER", "ARR", 0)));
    c.Set(kRsicvReconnect, 1, false, ini.GetInt("SPECIAL", "Retain_the_power_off", 0) != 0 ? 1 : 0);
    // The chip's code area, as the ARM device file gives it; the image
    // itself holds 1 MB.
    c.codeSize.set(std::min<uint32_t>(static_cast<uint32_t>(ini.GetInt("ROM", "SIZE ", 0)), kRsicvCodeSize));
    // The code size used for images is always the full image size, whatever ROM SIZE gives.
    m_codeSize = static_cast<int>(kRsicvCodeSize);

    // An empty path means the device file named a checksum image with path parts. That name is
    // logged and no checksum image is loaded.
    const std::string checksumPath = ChecksumImagePath();
    if (checksumPath.empty()) {
        const std::string name = ini.GetString("SPECIAL", "ChecksumImage", "");
        LogLine(ownText(IDS_RSICV_CHECKSUM_IMAGE_NAME, m_language, {name}));
    } else {
        LoadChecksumImage(checksumPath);
    }

    if (reset) {
        // Switches on erase, program and verify while keeping the other area bits.
        c.areaFlags = static_cast<uint8_t>(c.areaFlags | kArmAreaEraseCode | kArmAreaProgramCode | kArmAreaVerify);
        // The first valid area in the order OTP, FLASH, RAM.
        if (m_areaValid[kRsicvAreaOtp]) {
            setField(kRsicvMemoryType, 1, kRsicvOtp);
            setField(kRsicvBurnAddress, 4, kRsicvOtpBase);
        } else if (m_areaValid[kRsicvAreaFlash]) {
            setField(kRsicvMemoryType, 1, kRsicvFlash);
            setField(kRsicvBurnAddress, 4, kRsicvFlashBase);
        } else if (m_areaValid[kRsicvAreaRam]) {
            setField(kRsicvMemoryType, 1, kRsicvRam);
            setField(kRsicvBurnAddress, 4, kRsicvRamBase);
        }
        setField(kRsicvEraseStart, 4, kRsicvFlashBase);
        setField(kRsicvEraseBlocks, 2, 1);
        setField(kRsicvStartupAddress, 4, kRsicvFlashBase);
    }
    return true;
}

void CRsicvBurner::ResetBuffers() {
    CArmBurner::ResetBuffers();
    std::fill(m_loader.begin(), m_loader.end(), uint8_t{0xFF});
    std::fill(m_checksumImage.begin(), m_checksumImage.end(), uint8_t{0xFF});
}

// Buffers are cleared before LoadConfig, so the checksum image it loads lands in a fresh buffer.
// The burn-file list and loaded ranges are cleared, and the view is refreshed even when loading
// failed.
int CRsicvBurner::ResetConfig(int) {
    ResetBuffers();
    const bool ok = LoadConfig(m_folder, true);
    ProgrammerInfo()[96] = 4;
    m_burnFiles.clear();
    m_loadedRanges.clear();
    RefreshView();
    return ok ? 1 : 0;
}

// ---- images

size_t CRsicvBurner::stageFile(const std::string& path, std::vector<uint8_t>& staging, size_t size) {
    // Bytes the file does not fill stay 0xFF.
    staging.assign(size, 0xFF);
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    if (!file) {
        LogLine(ownText(IDS_ONLY_HEX_BIN_LOADED, m_language, {path}));
        return 0;
    }
    std::error_code error;
    // If the size cannot be read, the size check is skipped; only binary files are checked here at
    // all.
    const auto bytes = std::filesystem::file_size(path, error);
    // A binary file larger than its area is refused before any byte is used.
    if (dynamic_cast<CBinFile*>(file.get()) && !error && bytes > size) {
        LogLine(hexText("File Size > 0x%X", static_cast<uint32_t>(size)) + ": " + path);
        return 0;
    }
    const size_t placed = file->Read(staging, path, false, kFileBase);
    // A result of 0 with no error message is not logged.
    if (placed == 0 && !file->LastError().message.empty()) LogLine(file->LastError().describe() + ": " + path);
    return placed;
}

LoadResult CRsicvBurner::LoadCode(const std::string& path) {
    std::vector<uint8_t> staging;
    const size_t length = stageFile(path, staging, kRsicvCodeSize);
    if (length == 0) return LoadResult::Failed;
    // A chip whose device file gives no code area is measured by the image.
    const uint32_t chip = GetCodeSize() > 0 ? static_cast<uint32_t>(GetCodeSize()) : kRsicvCodeSize;
    const size_t taken = std::min<size_t>(length, chip);
    // Bytes past the chip's code area go back to 0xFF, while the lengths are measured only over
    // what was kept.
    std::fill(staging.begin() + static_cast<std::ptrdiff_t>(taken), staging.end(), uint8_t{0xFF});
    setField(kRsicvImageLength32, 4, roundUp(taken, 32));
    setField(kRsicvImageLength1K, 4, roundUp(taken, 1024));
    // A single-file load replaces the whole image.
    std::copy(staging.begin(), staging.end(), CodeImage().begin());
    // The cut is reported after the image has already been loaded.
    if (length > chip) ReportImageCut(length, chip, path);
    return LoadResult::Loaded;
}

bool CRsicvBurner::LoadCodeAt(const std::string& path, uint32_t startAddress, uint8_t memoryType) {
    std::vector<uint8_t> staging;
    const size_t length = stageFile(path, staging, kRsicvCodeSize);
    if (length == 0) return false;
    uint64_t offset = 0;
    if (const std::optional<RsicvArea> area = areaOf(memoryType)) {
        if (startAddress < m_areaStart[*area]) {
            LogLine(ownText(IDS_RSICV_FILE_BEFORE_AREA, m_language, {hexText("0x%08X", startAddress), path}));
            return false;
        }
        // For example, an area starting at 0x8000000 with a start address of 0x8001000 gives
        // offset 0x1000.
        offset = startAddress - m_areaStart[*area];
    }
    const uint64_t end = offset + length;
    if (end > kRsicvCodeSize) {
        LogLine(ownText(IDS_RSICV_FILE_PAST_CODE, m_language, {hexText("0x%08X", startAddress), path}));
        return false;
    }
    // On a clash with any file already placed, the image lengths are zeroed and the user is told.
    for (const auto& [from, to] : m_loadedRanges) {
        if (end >= from && to >= offset) {
            setField(kRsicvImageLength1K, 4, 0);
            setField(kRsicvImageLength32, 4, 0);
            if (m_pMainWnd) m_pMainWnd->MessageBox("代码区域重叠，请修改文件起始地址", {}, 0);
            return false;
        }
    }
    // Only this file's bytes are copied, so files placed earlier keep theirs.
    std::copy_n(staging.begin(), length, CodeImage().begin() + static_cast<std::ptrdiff_t>(offset));
    m_loadedRanges.emplace_back(static_cast<uint32_t>(offset), static_cast<uint32_t>(end));
    // The lengths only ever grow, so a later file lower in the image never shrinks them.
    if (field(kRsicvImageLength1K) < end) {
        setField(kRsicvImageLength32, 4, roundUp(end, 32));
        setField(kRsicvImageLength1K, 4, roundUp(end, 1024));
    }
    return true;
}

bool CRsicvBurner::LoadArea512(const std::string& path) {
    // On failure the loader is left all zeros. On success, the 512 staged bytes, 0xFF past the
    // file, replace it.
    std::fill(m_loader.begin(), m_loader.end(), uint8_t{0});
    std::vector<uint8_t> staging;
    const size_t length = stageFile(path, staging, kRsicvLoaderSize);
    if (length == 0) return false;
    // For example, a 200-byte loader gives a length of 256.
    setField(kRsicvLoaderLength, 4, roundUp(length, 64));
    std::copy(staging.begin(), staging.end(), m_loader.begin());
    return true;
}

bool CRsicvBurner::LoadChecksumImage(const std::string& path) {
    std::fill(m_checksumImage.begin(), m_checksumImage.end(), uint8_t{0xFF});
    std::vector<uint8_t> staging;
    const size_t length = stageFile(path, staging, kRsicvChecksumImageSize);
    if (length == 0) return false;
    // The exact file length is kept; it is rounded to whole kilobytes only when checksummed.
    setField(kRsicvChecksumImageLength, 4, static_cast<uint32_t>(length));
    std::copy(staging.begin(), staging.end(), m_checksumImage.begin());
    return true;
}

bool CRsicvBurner::SaveCode(const std::string& path, int image) {
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    if (!file) {
        LogLine(ownText(IDS_ONLY_HEX_BIN_SAVED, m_language, {path}));
        return false;
    }
    // A nonzero `image` saves the read-back image instead of the code image.
    const std::vector<uint8_t>& source = image != 0 ? ReadImage() : CodeImage();
    // Always writes the full image size at the configured burn address, with 0xFF as the fill
    // byte.
    if (file->Write({source.data(), kRsicvCodeSize}, path, true, field(kRsicvBurnAddress), uint8_t{0xFF})) return true;
    LogLine(file->LastError().describe());
    return false;
}

// ---- settings

bool CRsicvBurner::ShowSettings() {
    // The language is read again from the profile each time, with Chinese as the default.
    m_language = static_cast<uint16_t>(m_profile.getInt("Settings", "LANGID", kLangChinese));
    RsicvSheetRequest request;
    request.config = &Config();
    request.optionData = OptionData().data();
    request.optionEnable = const_cast<uint8_t*>(OptionEnable().data());
    request.deviceType = DeviceType();
    request.writeProtectBlock = WriteProtectBlock();
    request.langId = m_language;
    request.linkDevice = m_device.IsLink();
    request.burnFiles = &m_burnFiles;
    request.flashValid = m_areaValid[kRsicvAreaFlash] != 0;
    request.otpValid = m_areaValid[kRsicvAreaOtp] != 0;
    request.ramValid = m_areaValid[kRsicvAreaRam] != 0;
    SettingsDialogs* dialogs = settingsDialogs();
    if (dialogs && dialogs->RunSheet(kBurnerRsicv, request) == kDialogOk) {
        // Cleared so that overlaps are checked only among the files on this list.
        m_loadedRanges.clear();
        // The list alone makes the image: a file taken off the list or moved
        // leaves nothing behind.
        if (!m_burnFiles.empty()) {
            // With an empty list, the image from a single-file load stays.
            std::fill(CodeImage().begin(), CodeImage().end(), uint8_t{0xFF});
            setField(kRsicvImageLength1K, 4, 0);
            setField(kRsicvImageLength32, 4, 0);
        }
        // The memory type as the pages just confirmed it.
        const auto memoryType = static_cast<uint8_t>(field(kRsicvMemoryType, 1));
        for (const RsicvBurnFile& entry : m_burnFiles) {
            const std::optional<uint32_t> address = ParseReadSize(entry.address, 0xFFFFFFFFu);
            // An address that does not parse, or any file that fails to load, clears the whole
            // image, and the files after it are not loaded.
            if (!address || !LoadCodeAt(entry.path, *address, memoryType)) {
                if (m_pMainWnd) m_pMainWnd->MessageBox("多文件加载失败", {}, 0);
                std::fill(CodeImage().begin(), CodeImage().end(), uint8_t{0xFF});
                setField(kRsicvImageLength1K, 4, 0);
                setField(kRsicvImageLength32, 4, 0);
                m_loadedRanges.clear();
                break;
            }
        }
        const uint32_t choice = field(kRsicvLoaderChoice, 1);
        // Loader choice 0 leaves the loader as it was.
        if (choice == 1 || choice == 2) LoadArea512(joinPath(m_folder, kBurnfiles + std::string(kLoaderFiles[choice])));
    }
    // The view is refreshed even on cancel, and the method always returns true.
    RefreshView();
    return true;
}

// ---- views

void CRsicvBurner::RefreshView() {
    // Without a window, the checksums are not updated either.
    if (!m_pMainWnd) return;
    m_pMainWnd->SetResultState(kResultChip);
    const int width = m_pMainWnd->DataWidthIndex();
    // The refresher holds a window reference, so a new window needs a new refresher. Destroying
    // the old one drops any texts it has not yet shown.
    if (!m_refresher || m_viewWindow != m_pMainWnd) {
        m_refresher = std::make_unique<MemoryViewRefresher>(*m_pMainWnd);
        m_viewWindow = m_pMainWnd;
    }
    // A length of 0 or more than 0x40000 shows 0x40000 bytes.
    const uint32_t shown = RsicvViewLength(field(kRsicvImageLength1K));
    m_refresher->Refresh(CodeImage(), shown, width, false);
    UpdateChecksums();
    m_pMainWnd->SetStatusPane(2, std::string(MemoryTypeText(field(kRsicvMemoryType, 1))));
    m_pMainWnd->SetStatusPane(3, hexText("烧录地址:0x%08x", field(kRsicvBurnAddress)));
}

void CRsicvBurner::WaitViewIdle() {
    if (m_refresher) m_refresher->WaitIdle();
}

void CRsicvBurner::UpdateChecksums() {
    // The records are written even when there are no views to show the rows.
    const ArmChecksumRecords records{CodeImage(), OptionData(), Config(), DeviceInfo(), ProjectHeader()};
    const std::vector<ChecksumRow> rows =
        UpdateRsicvChecksums(records, {m_loader, m_checksumImage}, kRsicvCodeSize, nowSeconds());
    BurnerViews* views = Views();
    if (!views) return;
    views->ClearChecksums();
    for (const ChecksumRow& row : rows) views->AddChecksumRow(row.caption, row.value);
}

uint32_t CRsicvBurner::GetReadSize() {
    // The read size comes from the profile key and is shown in hexadecimal.
    const auto size = static_cast<uint32_t>(CRegistryTool(m_profile).ReadInt(kReadSizeKey));
    if (BurnerViews* views = Views()) views->SetSizeText(hexText("0x%x", size));
    m_readSize = size;
    return size;
}

void CRsicvBurner::FillReadAddressCombo() {
    CRegistryTool registry(m_profile);
    const CRegistryTool::IntList& addresses = registry.ReadIntArray(kRsicvReadArrayPattern);
    std::vector<std::string> items;
    for (int address : addresses) items.push_back(hexText("0x%08x", static_cast<uint32_t>(address)));
    // The first stored address is selected and becomes the read start.
    if (BurnerViews* views = Views()) views->SetAddressItems(items, items.front());
    m_readStart = static_cast<uint32_t>(addresses.front());
}

}  // namespace quenlor

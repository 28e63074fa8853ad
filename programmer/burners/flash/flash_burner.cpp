/*
 * Drives the programmer's Flash chip family: it registers a factory for CFlashBurner, reads a
 * chip's device file into a FlashChipConfig and a FlashOptionBlock, keeps their checksums and page
 * masks matched to the code and EEPROM images, and shows the results in the main window and the
 * log. LoadConfig reads the device file in a fixed order (device file, chip facts, connection,
 * identity and areas, then erase settings and, on request, the chip defaults), because later steps
 * use the ROM size and fields that earlier ones set. Every view refresh goes through RefreshView,
 * which recomputes the checksums through ComputeChecksums before showing them. ResetConfig and
 * SetMode move the configuration between the JTAG/SWD mode 0 and the ISP mode 2 and keep the
 * user's images where they can.
 */
#include "programmer/burners/flash/flash_burner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/burners/flash/flash_usb_pack.h"
#include "programmer/burners/flash/flash_sheet_request.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

// Chip catalogue data. The first chip of an alias row uses the device file
// of the second.
struct ChipAlias {
    // Exact chip name as the user selects it; OpenDeviceFile matches it with ==, not by fragment.
    std::string_view chip;
    std::string_view deviceChip;
};
// Holds a single row, so only one chip name is renamed before the device file is looked up.
constexpr std::array<ChipAlias, 1> kChipAliasTable = {{{"VX8F1016B", "VX8F1016"}}};
// Chips whose IAP area is erase/write protected by default (exact names).
constexpr std::array<std::string_view, 2> kIapEwpChipList = {"VX8F2032", "VX8F2064"};
// Series-2 chips with the alternative ISP protection (name fragments); the
// settings sheet shows their protection bits in the same bytes.
constexpr std::array<std::string_view, 3> kIspProtectChipList = {"VX8F25", "VX8F26", "VX8F27"};
// Chips whose settings sheet shows no protection tabs (model prefixes found
// in the chip's name); none of the catalogue's chips is one.
constexpr std::array<std::string_view, 0> kNoProtectionTabPrefixes = {};
// Series-0 chips exempt from the option pair rule (name fragments); the
// configuration-only checksum update exempts the first alone.
constexpr std::array<std::string_view, 5> kOptionPairExceptionList = {"VX8F30", "VX8F31", "VX8F32", "VX8F33",
                                                                      "VX8F34"};
// The write-unlock pair when the device file does not give one.
constexpr int kDefaultSfrAddr1 = 0x00FA;
constexpr int kDefaultSfrData1 = 0x0096;

// Bytes held back for the ISP boot code: ISP mode shrinks the ROM by this amount by default and
// ApplySeriesDefaults adds it back to get the whole flash.
constexpr uint32_t kIspBootSize = 4096;
// Upper bound on the ITEMn entries scanned in the COMMU_TYPE section; the scan also stops at the
// first item with an empty name.
constexpr size_t kMaxCommItems = 260;

// Formats one int into a 64-byte buffer; longer output is cut by snprintf, so it only suits short
// formats such as "0x%04X".
std::string format(const char* fmt, int value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// True when the fragment occurs anywhere in the text, which is how the name-fragment lists match
// chips.
bool contains(const std::string& text, std::string_view fragment) {
    return text.find(fragment) != std::string::npos;
}

// Keeps only the low 8 bits, so a device value of 300 becomes 44 and -1 becomes 0xFF.
uint8_t u8(int v) { return static_cast<uint8_t>(v); }

// Bit numbers above 7 are ignored rather than spilling into the next byte; the series option loops
// rely on this when a sector count exceeds the bits in a byte.
void setBit(uint8_t& byte, size_t bit, bool on) {
    if (bit > 7) return;
    if (on) byte = static_cast<uint8_t>(byte | (1u << bit));
    else byte = static_cast<uint8_t>(byte & ~(1u << bit));
}

// A code size from the device file, kept within the code buffer.
uint32_t romSizeFrom(long long value) {
    // Negative device values give 0, and values past the code buffer give the buffer size, so the
    // result can always index m_code.
    return static_cast<uint32_t>(std::clamp<long long>(value, 0, kFlashCodeBufferSize));
}

// 8 KB blocks of a code size: one more for a partial block (bits 10-12).
size_t blockCount(uint32_t romSize) { return romSize / 8192 + ((romSize & 0x1C00) ? 1 : 0); }

// The seed lets callers chain several spans into one CRC, as the MCU checksum does with code,
// options and EEPROM.
uint16_t crc(std::span<const uint8_t> data, uint16_t from = 0) { return crc16Xmodem(data, from); }

}  // namespace

// Makes the Flash family's files and a factory known under kBurnerFlash; each factory call builds
// a new burner bound to the given profile.
void registerFlashBurner() {
    RegisterFamilyFiles(kBurnerFlash, kFlashFamilyFiles);
    RegisterBurnerFamily(kBurnerFlash,
                         [](ProfileStore& profile) -> std::unique_ptr<CBurner> {
                             return std::make_unique<CFlashBurner>(profile);
                         });
}

// Sizes the dump and code buffers to the full code buffer and the EEPROM image to its fixed size,
// all zero-filled, before any device file is read.
CFlashBurner::CFlashBurner(ProfileStore& profile)
    : CBurner(profile),
      m_dump(kFlashCodeBufferSize, 0),
      m_code(kFlashCodeBufferSize, 0),
      m_eeprom(kFlashEepromSize, 0),
      m_options(std::make_unique<FlashOptionBlock>()),
      m_config(std::make_unique<FlashChipConfig>()) {
    // Clears all three blocks so that a chip loaded later starts from zeros rather than leftover
    // values.
    m_options->clear();
    m_config->clear();
    m_senior.clear();
    m_family = kBurnerFlash;
    SetRowWidth(16);
    SetModeValue(0);
    // USB packing link that carries the Flash commands to the programmer.
    m_pLink = std::make_unique<CFlashUsbPack>();
    // Persisted user choice; any non-zero profile value turns it on.
    m_runAfterDownload = profile.getInt("Settings", "LoadAppAfterDownload", 0) != 0;
}

CFlashBurner::~CFlashBurner() = default;

// Looks the id up in the shared text table for the current language, so a language change is
// picked up on the next call.
std::string CFlashBurner::Text(int id) const { return programmerTexts().text(id, m_language); }

// Records a failure with an empty step name; FailedStep fills in the step later when it takes the
// pending failure.
void CFlashBurner::Fail(const std::string& text, std::optional<uint32_t> address, std::optional<StepCause> cause) {
    StepFailed({}, text, address, cause);
}

// A null or empty message is replaced, so the log never shows a blank cause.
void CFlashBurner::FailWithException(const char* what) {
    Fail(what && *what ? what : "Unknown exception", std::nullopt, StepCause::Exception);
}

// Returns false so callers can write "return FailedStep(...)"; a failure recorded earlier through
// Fail keeps its text, address and cause and only gains the step name.
bool CFlashBurner::FailedStep(const char* step) {
    if (std::optional<StepResult> failure = TakeStepFailure()) {
        failure->step = step;
        StepFailed(std::move(*failure));
    } else {
        StepFailed(step, programmerText(IDS_STEP_FAILED, m_language, {step}));
    }
    // Inside a run the failure is left for the run to report; outside one it is logged here at
    // once.
    if (!InRun()) LogStepFailure();
    return false;
}

// Discards any pending failure so it cannot be attached to a later step.
void CFlashBurner::ForgetStepFailure() { TakeStepFailure(); }

std::chrono::milliseconds CFlashBurner::ReadVerifyBudget() const {
    // A live programmer reads a KB in well under a second; one that answers
    // only just before each time-out would otherwise hold the worker for
    // most of an hour.
    using namespace std::chrono;
    // Two minutes plus one second per KB of ROM: a 64 KB ROM gets 2 min 64 s.
    return minutes(2) + seconds(RomSize() / 1024);
}


// Needs both an exact catalogue name match and the chip's EWP option bit; the bit alone on another
// chip does not count.
bool CFlashBurner::IapEwpChosen() const {
    return std::find(kIapEwpChipList.begin(), kIapEwpChipList.end(), m_strChipName) != kIapEwpChipList.end() &&
           ((*m_options)[FlashOptionBlock::kIapEwp] & FlashOptionBlock::kIapEwpBit);
}

// Erase and blank check walk the same blocks as program and verify, so no
// page of a partial last block is written without being erased.
size_t CFlashBurner::CodeBlocks() const { return std::min(blockCount(RomSize()), sizeof m_config->pageMask); }

// Keeps the config field and m_codeSize equal; the page mask is not touched, so callers rebuild it
// after a size change.
void CFlashBurner::SetRomSize(uint32_t size) {
    m_config->romSize.set(size);
    m_codeSize = static_cast<int>(size);
}

// Sets one bit per page whose start lies below the ROM size, so a partly covered last page is
// selected; pages at or past the ROM size stay clear.
void CFlashBurner::RebuildPageMask() {
    FlashChipConfig& c = *m_config;
    std::memset(c.pageMask, 0, sizeof c.pageMask);
    for (size_t page = 0; page < kFlashPageCount; ++page)
        if (page * kFlashPageSize < c.romSize.get()) setBit(c.pageMask[page / 8], page % 8, true);
}

// Series 3 stores its four 16-bit PV flag values low byte first into the eight mask bytes in place
// of page use.
void CFlashBurner::RebuildDataPageMask() {
    FlashChipConfig& c = *m_config;
    std::memset(c.dataPageMask, 0, sizeof c.dataPageMask);
    if (m_series == 3) {
        for (size_t i = 0; i < 4; ++i) {
            c.dataPageMask[2 * i] = u8(m_pvFlagValues[i]);
            c.dataPageMask[2 * i + 1] = u8(m_pvFlagValues[i] >> 8);
        }
        return;
    }
    // Otherwise byte k covers 8 KB block k and bit j marks page 8k+j as holding at least one
    // non-zero code byte; an all-zero page stays unmarked.
    const size_t blocks = std::min(blockCount(c.romSize.get()), sizeof c.dataPageMask);
    for (size_t k = 0; k < blocks; ++k)
        for (size_t j = 0; j < 8; ++j) {
            const auto page = m_code.begin() + static_cast<ptrdiff_t>((8 * k + j) * kFlashPageSize);
            if (std::any_of(page, page + kFlashPageSize, [](uint8_t b) { return b != 0; }))
                setBit(c.dataPageMask[k], j, true);
        }
}

// Zeroes both 8-byte ids first, so a size below 8 leaves the tail zero rather than stale; sizes
// above 8 are cut to 8.
void CFlashBurner::RefreshWorkingIds() {
    const FlashChipConfig& c = *m_config;
    m_snData.fill(0);
    m_idData.fill(0);
    std::copy_n(c.snInitial, std::min<size_t>(c.snSize, 8), m_snData.begin());
    std::copy_n(c.idInitial, std::min<size_t>(c.idSize, 8), m_idData.begin());
}

// The values are always read but only written into the option block in mode 2; value1 defaults to
// 255.
void CFlashBurner::ApplyRvcfg(const CCustomIniFile& ini) {
    m_rvcfg = ini.GetInt("Speical", "RVCFG", 0) != 0;
    const int value0 = ini.GetInt("Speical", "value0", 0);
    const int value1 = ini.GetInt("Speical", "value1", 255);
    if (m_rvcfg && Mode() == 2) {
        (*m_options)[FlashOptionBlock::kRvcfg0] = u8(value0);
        (*m_options)[FlashOptionBlock::kRvcfg0 + 1] = u8(value1);
    }
}

// Keeps both clock times and picks the active one by interface: commType 1 uses the SWD time, any
// other value uses the JTAG time.
void CFlashBurner::ApplyClockTimes(const CCustomIniFile& ini) {
    FlashChipConfig& c = *m_config;
    m_jtagTckTime = u8(ini.GetInt("PM51OperataInfoInEEProm", "JTAGTckTime", 7));
    // The SWD default is whatever tckTime holds now; within LoadConfig that is the JTAG time
    // LoadConnection just read.
    m_swdTckTime = u8(ini.GetInt("PM51OperataInfoInEEProm", "SWDTckTime", c.tckTime));
    c.tckTime = c.commType == 1 ? m_swdTckTime : m_jtagTckTime;
}

// The path argument is ignored and the result is always true; success of the device file shows
// only in m_deviceLoaded and m_deviceFailure.
bool CFlashBurner::LoadConfig(const std::string&, bool resetDefaults) {
    CIniFile ini;
    // Must come first: it resolves the alias and sets m_devicePath, which ReloadEraseConfig
    // reopens below.
    OpenDeviceFile(ini);
    LoadChipFacts(ini);
    LoadConnection(ini);
    LoadIdentityAndAreas(ini);
    FlashChipConfig& c = *m_config;
    const auto get = [&ini](const char* section, const std::string& key, int def) {
        return ini.GetInt(section, key, def);
    };
    // Erase keys depend on the page selection, so mode 0 picks them after the ROM size and page
    // mask are known.
    if (Mode() == 0) ReloadEraseConfig();
    ApplyRvcfg(ini);
    m_fastDownload = get("PM51_MODE0", "FastDownload", 0) != 0;
    setBit(c.cpuFlags, 2, m_fastDownload);
    ApplyClockTimes(ini);
    c.swdEepromTck = u8(get("PM51OperataInfoInEEProm", "SWDEEPROMTckTime", 0));
    m_hasDataArea = get("PM51_MODE0", "DATA_E", 0) != 0 || get("PM51_MODE0", "DATA_P", 0) != 0;
    // Brings m_codeSize back in line with the final ROM size, which LoadChipFacts may have changed
    // for ISP mode.
    m_codeSize = static_cast<int>(c.romSize.get());
    // Only a full reset reapplies the chip defaults; otherwise the user's areas, options and steps
    // stay as they were.
    if (resetDefaults) ResetChipDefaults(ini);
    return true;
}

void CFlashBurner::OpenDeviceFile(CIniFile& ini) {
    // The alias replaces the chip name itself, so everything after this sees the device chip's
    // name.
    for (const auto& alias : kChipAliasTable)
        if (m_strChipName == alias.chip) m_strChipName = alias.deviceChip;
    m_moduleFolder = GetModuleDir();
    if (!m_moduleFolder.ends_with('/')) m_moduleFolder += '/';
    // Only a catalogue name finds a device file; anything else gives the
    // defaults.
    if (IsCatalogueChipName(m_strChipName)) {
        m_devicePath = joinPath(GetModuleDir(), "DEV/FLASH/" + m_strChipName + ".dev");
        // A failed open leaves the INI empty, so every later lookup returns its default.
        m_deviceLoaded = ini.OpenFile(m_devicePath);
        if (m_deviceLoaded) {
            m_deviceFailure.clear();
            m_deviceFailureReported.clear();
        } else {
            // Defaults in place of the chip's own geometry: the window keeps
            // every operation off until a device file loads.
            m_deviceFailure =
                programmerText(IDS_DEVICE_FILE_UNREADABLE, m_language, {m_strChipName, ini.GetLastError()});
            // The failure is printed only once per device path; a successful load clears the mark,
            // so a later failure on the same path is reported again.
            if (m_deviceFailureReported != m_devicePath) CLogOutput::Instance().PrintText(1, m_deviceFailure);
            m_deviceFailureReported = m_devicePath;
        }
    } else {
        m_devicePath.clear();
        m_deviceLoaded = false;
        m_deviceFailure.clear();
    }
}

// What the chip is: series, geometry, the windows and views it allows.
void CFlashBurner::LoadChipFacts(CIniFile& ini) {
    FlashChipConfig& c = *m_config;
    const auto get = [&ini](const char* section, const std::string& key, int def) {
        return ini.GetInt(section, key, def);
    };

    // Series decides much of the later behaviour: series 3 drops the erase step, computes its code
    // CRC directly and uses PV flag values as the data page mask.
    m_series = get("MCU", "SERIES", 0);
    if (m_series == 3) c.stepMask &= u8(~kStepErase);
    // The page mask is rebuilt only when the size actually changes; the default is 0x4000 bytes.
    if (const uint32_t size = romSizeFrom(get("ROM", "SIZE", 0x4000)); size != c.romSize.get()) {
        SetRomSize(size);
        RebuildPageMask();
    }
    m_jtagSwdAllowed = get("MODE_ENABLE", "JTAG_OR_SWD", 1) != 0;
    m_ispAllowed = get("MODE_ENABLE", "ISP_V02", 0) != 0;
    m_flashScAddress = static_cast<uint16_t>(get("FLASH_SC", "ADDR", 32));
    m_flashScSize = u8(get("FLASH_SC", "SIZE", 4));
    m_chipIdAddress = static_cast<uint16_t>(get("CHIP_ID", "ADDR", 256));
    m_showIapView = get("VIEW", "IAP", 1) != 0;
    m_iapReadProtect = get("Interface", "IAP_RP", 1) != 0;
    m_icpReadProtect = get("IAPICPInit", "ICPRP", 1) != 0;
    m_protectSectorSize = static_cast<uint32_t>(get("CodeProtect", "SectorSize", 1024));
    m_senior.bytes[FlashSeniorBlock::kEepromImage] = 0;
    // u8 wraps before the clamp: a TabCount of 300 becomes 44 and is then limited to kMaxIapTabs;
    // entry counts are handled the same way.
    m_iapTabCount = u8(std::min<int>(u8(get("IAP", "TabCount", 0)), kMaxIapTabs));
    for (size_t t = 0; t < m_iapTabCount; ++t) {
        const std::string section = "IAP" + std::to_string(t);
        IapTab tab;
        tab.Name = ini.GetString(section, "Name", "");
        tab.Count = u8(std::min<int>(u8(ini.GetInt(section, "COUNT", 0)), kMaxIapEntries));
        tab.BitSize = u8(ini.GetInt(section, "BitSize", 0));
        for (size_t i = 0; i < tab.Count; ++i) {
            tab.Arr[i] = u8(ini.GetInt(section, "ARR" + std::to_string(i), 0));
            tab.BitFlag[i] = u8(ini.GetInt(section, "BitFlag" + std::to_string(i), 0));
        }
        m_iapTabs[t] = std::move(tab);
    }
    m_cpuMode = u8(get("PM51_MODE0", "Cpu", 0));
    // Bits 3 and 4 carry the two low bits of the Cpu value, bit 5 the 11CEN flag and bit 6 whether
    // the chip is series 3.
    setBit(c.cpuFlags, 3, m_cpuMode & 1);
    setBit(c.cpuFlags, 4, m_cpuMode & 2);
    setBit(c.cpuFlags, 5, get("PM51_MODE0", "11CEN", 0) & 1);
    setBit(c.cpuFlags, 6, m_series == 3);
    m_special602 = get("MCU", "Special602", 0) != 0;
    m_is3xxB = get("MCU_FLAG", "is3xxB", 0) != 0;
    m_calibrationAllowed = get("WND_EN", "CALIBRATE_EN", 0) != 0;
    for (size_t i = 0; i < m_pvFlagValues.size(); ++i)
        m_pvFlagValues[i] = static_cast<uint32_t>(get("MCU", "PVFlagValue" + std::to_string(i), 0xFFFF));
    m_iapRpWindow = get("WND_EN", std::string(g_strProtectOption[0]), 0) != 0;

    // ISP (any mode above 0, or a chip without JTAG/SWD) sees only the ROM below the boot area: a
    // 0x4000 ROM defaults to 0x3000, and a ROM smaller than the boot area to 0.
    if (!m_jtagSwdAllowed || Mode() > 0) {
        const long long rom = c.romSize.get();
        SetRomSize(romSizeFrom(get("ISP", "ROM", static_cast<int>(std::max(0LL, rom - kIspBootSize)))));
        if (Mode() == 2) ApplySeriesDefaults();
        RebuildPageMask();
    }
}

// How the probe reaches the chip: power-down, power-on and clock times, the interface.
void CFlashBurner::LoadConnection(CIniFile& ini) {
    FlashChipConfig& c = *m_config;
    const auto get = [&ini](const char* section, const std::string& key, int def) {
        return ini.GetInt(section, key, def);
    };
    // A power-down time already set is kept; only a zero value takes the device default.
    if (c.resetDuration == 0) c.resetDuration = u8(get("PM51OperataInfoInEEProm", "PowerDownTime", 2));
    c.eepromFunctionEnable = u8(get("PM51OperataInfoInEEProm", "FUN_EEPROM_EN_FLAG", 1));
    c.porTime = u8(get("PM51OperataInfoInEEProm", "PORTime", 244));
    c.dackMaxCount.set(static_cast<uint32_t>(get("PM51OperataInfoInEEProm", "DACKMaxCount", 1000)));
    c.loadMark = 1;

    bool commMatched = false;
    // Keeps the current interface if the device file lists it among its ITEMn values; the list
    // ends at the first item without a name.
    for (size_t i = 0; i < kMaxCommItems; ++i) {
        const std::string item = "ITEM" + std::to_string(i);
        if (ini.GetString("COMMU_TYPE", item + "_NAME", "").empty()) break;
        if (u8(ini.GetInt("COMMU_TYPE", item + "_VALUE", 0)) == c.commType) {
            commMatched = true;
            break;
        }
    }
    // An interface the chip does not list falls back to the device's initial value.
    if (!commMatched) c.commType = u8(get("COMMU_TYPE", "INIT_VALUE", 0));
    // Starts from the JTAG time; ApplyClockTimes later chooses between JTAG and SWD by commType.
    c.tckTime = u8(get("PM51OperataInfoInEEProm", "JTAGTckTime", 7));
}

// The chip's names and ids, its areas and sectors, and its calibration.
void CFlashBurner::LoadIdentityAndAreas(CIniFile& ini) {
    FlashChipConfig& c = *m_config;
    const auto get = [&ini](const char* section, const std::string& key, int def) {
        return ini.GetInt(section, key, def);
    };
    // The name is cut to the field size and the rest of the field is padded with 0xFF.
    const size_t nameLength = std::min(m_strChipName.size(), sizeof c.chipName);
    c.chipNameLength = u8(static_cast<int>(nameLength));
    std::memset(c.chipName, 0xFF, sizeof c.chipName);
    std::memcpy(c.chipName, m_strChipName.data(), nameLength);
    for (size_t i = 0; i < 4; ++i)
        c.jtagChipId[i] = u8(get("JTAGForCHIP_ID", "JTAGForCHIP_ID" + std::to_string(i), 0));
    setBit(c.modeFlags, 6, get("PM51_MODE0", "ReadAck", 0) != 0);
    c.ispSeries.set(static_cast<uint32_t>(get("ISP", "SERIS", 0)));
    c.ispName.set(static_cast<uint32_t>(get("ISP", "NAME", 0)));
    for (size_t i = 0; i < 3; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        c.ebDboFlag[i] = u8(get("DataBootOption_FLAG", "EB_DBO_FLAG" + index, 0));
        c.pvDboFlag[i] = u8(get("DataBootOption_FLAG", "PV_DBO_FLAG" + index, 0));
    }
    static constexpr std::array<const char*, 4> kAreas = {"Code", "Data", "Boot", "Option"};
    // The PV sector size and blank value keys spell the last area "option" in lowercase, while the
    // EB keys and the PV sector counts use "Option".
    static constexpr std::array<const char*, 4> kPvAreas = {"Code", "Data", "Boot", "option"};
    for (size_t a = 0; a < 4; ++a) {
        const std::string area = kAreas[a];
        c.ebSectorSize[a].set(static_cast<uint32_t>(get("EB_SECTOR_SIZE", "EB_SECTOR_SIZEIn" + area + "Area", 0)));
        c.ebSectorNum[a] = u8(get("EB_SECTOR_NUM", "EB_SECTOR_NUMInOne" + area + "Block", 0));
        c.pvSectorSize[a].set(
            static_cast<uint32_t>(get("PV_SECTOR_SIZE", std::string("PV_SECTOR_SIZEIn") + kPvAreas[a] + "Area", 0)));
        c.pvSectorNum[a] = u8(get("PV_SECTOR_NUM", "PV_SECTOR_NUMInOne" + area + "Block", 0));
        c.blankValue[a] = u8(get("FLASH_BLANKValue", std::string("FLASH_BLANKValueIn") + kPvAreas[a] + "Area", 0));
    }
    c.codeStartAddr.set(static_cast<uint32_t>(get("PM51_MODE0", "CODEStartAddr", 0)));
    c.dataStartAddr.set(static_cast<uint32_t>(get("PM51_MODE0", "DATAStartAddr", 0)));
    c.bootStartAddr.set(static_cast<uint32_t>(get("PM51_MODE0", "BOOTStartAddr", 0)));
    c.optionStartAddr.set(static_cast<uint32_t>(get("PM51_MODE0", "OPTIONStartAddr", 0)));
    // Entry 0 starts with the whole-chip key; ReloadEraseConfig may replace it with the per-block
    // key.
    c.sfrAddr[0] = u8(get("IND_SFRADDR0", "IND_SFRADDR0[0]ForAllBlock", 0));
    c.sfrData[0] = u8(get("IND_SFRADDR0", "IND_SFRDATA0[0]ForAllBlock", 0));
    for (size_t i = 1; i < 16; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        c.sfrAddr[i] = u8(get("IND_SFRADDR0", "IND_SFRADDR0" + index, 0));
        c.sfrData[i] = u8(get("IND_SFRADDR0", "IND_SFRDATA0" + index, 0));
    }
    c.eraseTime[kAreaCode] = u8(get("EraseSelect", "CodeEraseTimeForAllBlock", 0));
    c.eraseTime[kAreaData] = u8(get("EraseSelect", "DataEraseTime", 0));
    c.eraseTime[kAreaBoot] = u8(get("EraseSelect", "BootEraseTime", 0));
    c.eraseTime[kAreaOption] = u8(get("EraseSelect", "OptionEraseTime", 0));
    c.snAddress.set(static_cast<uint32_t>(get("SN_ID", "SN_ADDRESS", 0)));
    c.idAddress.set(static_cast<uint32_t>(get("SN_ID", "ID_ADDRESS", 8)));
    // Both index 8-byte fields.
    c.snSize = u8(std::clamp(get("SN_ID", "SN_SIZE", 8), 0, 8));
    c.idSize = u8(std::clamp(get("SN_ID", "ID_SIZE", 8), 0, 8));
    c.sfrAddr1.set(static_cast<uint32_t>(get("IND_SFRADDR1_DATA1", "IND_SFRADDR1", kDefaultSfrAddr1)));
    c.sfrData1.set(static_cast<uint32_t>(get("IND_SFRADDR1_DATA1", "IND_SFRDATA1", kDefaultSfrData1)));
    // Only the MCU_ID field itself is cleared: the programmer id behind the
    // mark stays whole.
    const std::string mcuId = ini.GetString("ISP", "MCU_ID", m_strChipName);
    // Zeroes the field before copying, so a shorter id leaves zeros behind it; a longer one is cut
    // to the field size.
    std::memset(c.mcuId, 0, sizeof c.mcuId);
    std::memcpy(c.mcuId, mcuId.data(), std::min(mcuId.size(), sizeof c.mcuId));
    c.mcuIdMark = kMcuIdMark;
    c.vrefCalBase.set(static_cast<uint32_t>(get("Calibration", "VREF_CALIBRATE_BASE_VALUE", 0)));
    c.vrefCalPrecision = u8(get("Calibration", "VREF_CALIBRATE_PRECISION", 0));
    // Both IRC values are stored in hundreds: a base of 16000000 becomes 160000 and a precision of
    // 250 becomes 2.
    c.ircCalBase.set(static_cast<uint32_t>(get("Calibration", "IRC_CALIBRATE_BASE_VALUE", 0) / 100));
    c.ircCalPrecision = u8(get("Calibration", "IRC_CALIBRATE_PRECISION", 0) / 100);
}

// The chip's defaults for the steps, areas, options and power; a chip choice
// or a reset brings them back.
void CFlashBurner::ResetChipDefaults(CIniFile& ini) {
    FlashChipConfig& c = *m_config;
    FlashOptionBlock& o = *m_options;
    const auto get = [&ini](const char* section, const std::string& key, int def) {
        return ini.GetInt(section, key, def);
    };
    // Bits 0-3 of eraseBlankAreas select erase of code, data, boot and option, and bits 4-7 select
    // blank check of the same areas; programVerifyAreas uses the same layout for program and
    // verify.
    static constexpr std::array<const char*, 8> kEraseBlankKeys = {"CODE_E", "DATA_E", "BOOT_E", "OPTION_E",
                                                                   "CODE_B", "DATA_B", "BOOT_B", "OPTION_B"};
    static constexpr std::array<const char*, 8> kProgramVerifyKeys = {"CODE_P", "DATA_P", "BOOT_P", "OPTION_P",
                                                                      "CODE_V", "DATA_V", "BOOT_V", "OPTION_V"};
    // By default only the code and option areas are selected for every step.
    static constexpr std::array<int, 8> kAreaDefaults = {1, 0, 0, 1, 1, 0, 0, 1};
    for (size_t i = 0; i < 8; ++i) {
        setBit(c.eraseBlankAreas, i, get("PM51_MODE0", kEraseBlankKeys[i], kAreaDefaults[i]) != 0);
        setBit(c.programVerifyAreas, i, get("PM51_MODE0", kProgramVerifyKeys[i], kAreaDefaults[i]) != 0);
    }
    setBit(c.modeFlags, 4, get("PM51_MODE0", "CodeEraseMode", 1) != 0);
    setBit(c.modeFlags, 5, get("PM51_MODE0", "OPTIONEraseMode", 1) != 0);
    setBit(c.calibrateEnable, 0, get("Calibration", "CALIBRATE_EN_FLAG0", 0) != 0);
    setBit(c.calibrateEnable, 1, get("Calibration", "CALIBRATE_EN_FLAG1", 0) != 0);
    c.commType = u8(get("COMMU_TYPE", "INIT_VALUE", 0));
    c.reserved48 = 0;
    // Series 3 never gets bit 0; bit 1 is always cleared and bits 2 and 3 always set.
    setBit(c.stepMask, 0, m_series != 3);
    setBit(c.stepMask, 1, false);
    setBit(c.stepMask, 2, true);
    setBit(c.stepMask, 3, true);
    setBit(c.stepMask, 7, get("OS", "Enable", 0) != 0);
    RebuildPageMask();
    static constexpr std::array<const char*, 4> kSnIdKeys = {"SN_Enable", "SN_IncMode", "ID_Enable", "ID_IncMode"};
    for (size_t i = 0; i < 4; ++i) setBit(c.modeFlags, i, get("SN_ID", kSnIdKeys[i], 0) != 0);
    c.snStep.set(static_cast<uint32_t>(get("SN_ID", "SN_STEP", 0)));
    c.idStep.set(static_cast<uint32_t>(get("SN_ID", "ID_STEP", 0)));
    // Each option byte's key is its index as four upper-case hex digits, for example "0x0010" for
    // byte 16; missing keys give 0.
    for (size_t i = 0; i < sizeof o.bytes; ++i) o[i] = u8(get("OPTION_INIT_VALUE", format("0x%04X", static_cast<int>(i)), 0));
    // In mode 2 the series protection defaults override the device file's initial option values.
    if (Mode() == 2) ApplySeriesDefaults();
    if (std::find(kIapEwpChipList.begin(), kIapEwpChipList.end(), m_strChipName) != kIapEwpChipList.end())
        o[FlashOptionBlock::kIapEwp] |= FlashOptionBlock::kIapEwpBit;
    ApplyRvcfg(ini);
    ApplyClockTimes(ini);
    c.runFlags = 0;
    c.powerMode = u8(get("PowerSelect", "Value", 2));
    c.resetDuration = u8(get("PM51OperataInfoInEEProm", "PowerDownTime", 2));
    // Same 8-byte sum as ComputeChecksums, recomputed here after the fields set above.
    uint32_t sum = 0;
    for (size_t i = 446; i < 454; ++i) sum += c.bytes()[i];
    c.infoSum.set(sum);
    std::memset(c.pmChipName, 0, sizeof c.pmChipName);
    const size_t pmLength = std::min(m_strChipName.size(), sizeof c.pmChipName);
    c.pmChipNameLength = u8(static_cast<int>(pmLength));
    std::memcpy(c.pmChipName, m_strChipName.data(), pmLength);
}

// Opens the device file again by path; with no path every key returns its default of 0.
void CFlashBurner::ReloadEraseConfig() {
    FlashChipConfig& c = *m_config;
    CIniFile ini;
    if (!m_devicePath.empty()) ini.OpenFile(m_devicePath);
    // Only pages the chip has count: a chip that is no multiple of 8 KB with
    // every page selected is erased whole.
    const bool wholeChip = m_series == 3 || blockCount(c.romSize.get()) == 0 || WholeChipSelected(c);
    // Whole-chip erase reads the ForAllBlock variants of the SFR entry 0 keys and a separate code
    // erase time key.
    const std::string suffix = wholeChip ? "ForAllBlock" : "";
    c.sfrAddr[0] = u8(ini.GetInt("IND_SFRADDR0", "IND_SFRADDR0[0]" + suffix, 0));
    c.sfrData[0] = u8(ini.GetInt("IND_SFRADDR0", "IND_SFRDATA0[0]" + suffix, 0));
    c.eraseTime[kAreaCode] = u8(ini.GetInt("EraseSelect", wholeChip ? "CodeEraseTimeForAllBlock" : "CodeEraseTime", 0));
    setBit(c.eraseBlankAreas, 3, wholeChip);
    setBit(c.eraseBlankAreas, 7, wholeChip);
    setBit(c.programVerifyAreas, 3, wholeChip);
    setBit(c.programVerifyAreas, 7, wholeChip);
    setBit(c.modeFlags, 4, wholeChip);
    // Clearing the password needs the whole chip erased.
    if (!wholeChip) setBit(c.stepMask, 6, false);
}

void CFlashBurner::ApplySeriesDefaults() {
    FlashOptionBlock& o = *m_options;
    // Adds the boot area back to get the whole flash: an ISP ROM of 0x3000 gives 0x4000, which is
    // 2 blocks of 8 KB and 4 sectors of 4 KB.
    const uint32_t ispSize = m_config->romSize.get() + kIspBootSize;
    const size_t blocks = ispSize / 8192;
    const size_t sectors = ispSize / 4096;
    switch (m_series) {
    case 0:
        // Series 0 fills one byte pair per block in both the 160 and 176 runs; the bound keeps the
        // pair's second byte inside the option block.
        for (size_t i = 0; i < blocks && 177 + 2 * i < sizeof o.bytes; ++i) {
            o[160 + 2 * i] = 0xFF;
            o[176 + 2 * i] = 0xFF;
            // Byte 174 is the first pair byte of block 7 in the 160 run; its high nibble is
            // cleared before its complement is written.
            if (i == 7) o[174] &= 0x0F;
            // The second byte of each pair holds the complement of the first, except a zero first
            // byte, whose partner is also zero: 0x0F gives 0xF0.
            for (const size_t at : {160 + 2 * i, 176 + 2 * i}) o[at + 1] = o[at] ? u8(~o[at]) : 0;
        }
        break;
    case 1:
        // Series 1 sets bit i+4 for every sector and bit i only with ICP read protection; bits
        // past 7 are dropped by setBit.
        for (size_t i = 0; i < sectors; ++i) {
            if (m_icpReadProtect) setBit(o[137], i, true);
            setBit(o[137], i + 4, true);
        }
        // Bit 3 ends cleared whatever the loop set.
        setBit(o[137], 3, false);
        break;
    case 2: {
        // The alternative layout clears sector bits, sectors 0-7 in byte 136 and 8-15 in 137, each
        // mirrored four bytes higher; the other layout sets bits in bytes 130 and 131.
        const bool alternative = std::any_of(kIspProtectChipList.begin(), kIspProtectChipList.end(),
                                             [this](std::string_view f) { return contains(m_strChipName, f); });
        for (size_t i = 0; i < sectors; ++i) {
            if (alternative) {
                const size_t byte = i < 8 ? 136 : 137;
                const size_t bit = i < 8 ? i : i - 8;
                setBit(o[byte], bit, false);
                setBit(o[byte + 4], bit, false);
            } else {
                setBit(o[130], i, true);
                setBit(o[131], i, true);
            }
        }
        // Clears bit 7 of byte 130 after the loop set it.
        if (!alternative) setBit(o[130], 7, false);
        break;
    }
    // Series 4 clears sector bits in byte pairs 130/131 for sectors 0-7 and 134/135 for sectors
    // 8-15.
    case 4:
        for (size_t i = 0; i < sectors; ++i) {
            const size_t high = i < 8 ? 131 : 135;
            const size_t bit = i < 8 ? i : i - 8;
            setBit(o[high], bit, false);
            setBit(o[high - 1], bit, false);
        }
        break;
    default:
        break;
    }
}

// A non-zero full clears the config, options, images and download limit and reapplies chip
// defaults; a zero full reloads the device file over the current settings. Always returns 1.
int CFlashBurner::ResetConfig(int full) {
    if (full) {
        m_config->clear();
        m_options->clear();
        std::fill(m_code.begin(), m_code.end(), 0);
        std::fill(m_eeprom.begin(), m_eeprom.end(), 0);
        m_limit.clear();
    }
    // The senior block is cleared even when full is zero.
    m_senior.clear();
    // A new configuration belongs to no project file.
    if (full) m_projectPath.clear();
    LoadConfig({}, full != 0);
    // An EEPROM image the chip cannot use is discarded so it cannot feed the checksums.
    if (!m_config->DataAreaUsed()) std::fill(m_eeprom.begin(), m_eeprom.end(), 0);
    // Modes 0 and 2 are switched to whichever of the two the chip allows, preferring the current
    // one; reload is false, so SetMode does not call back into ResetConfig.
    switch (Mode()) {
    // Mode -1 changes only the stored download mode, not the burner's mode.
    case -1:
        if (m_jtagSwdAllowed) m_config->downloadMode = 0;
        else if (m_ispAllowed) m_config->downloadMode = 2;
        break;
    case 0:
        if (m_jtagSwdAllowed) SetMode(0, false);
        else if (m_ispAllowed) SetMode(2, false);
        break;
    case 2:
        if (m_ispAllowed) SetMode(2, false);
        else if (m_jtagSwdAllowed) SetMode(0, false);
        break;
    default:
        break;
    }
    RefreshWorkingIds();
    if (full) ShowInfo();
    ShowCode(m_code.data(), RomSize());
    RefreshView();
    return 1;
}

// Modes outside -1 to 3 are refused without any change; a valid mode is saved to the profile even
// when nothing else changes.
bool CFlashBurner::SetMode(int mode, int reload) {
    if (mode < -1 || mode > 3) return false;
    SetModeValue(mode);
    m_profile.writeInt("Settings", "Mode", mode);
    const uint8_t downloadMode = m_config->downloadMode;
    // Reloads only when the mode crosses between JTAG/SWD and ISP relative to the stored download
    // mode; a repeated choice keeps the configuration.
    if (reload && ((mode == 0 && downloadMode != 0) || (mode == 2 && downloadMode == 0))) {
        // The configuration goes back to the device defaults of the new
        // mode; the user's image, password and download limit stay.
        const std::vector<uint8_t> code = m_code;
        // Copies are kept because ResetConfig(1) zeroes both images and the limit record.
        const std::vector<uint8_t> eeprom = m_eeprom;
        const FlashLimitRecord limit = m_limit;
        ResetConfig(1);
        m_code = code;
        // The EEPROM comes back only if the new mode's configuration still uses a data area;
        // otherwise it stays zero.
        if (m_config->DataAreaUsed()) m_eeprom = eeprom;
        m_limit = limit;
        RebuildDataPageMask();
        ShowCode(m_code.data(), RomSize());
        RefreshView();
    }
    // Set after any reload, since the reset may have chosen a different download mode.
    if (mode == 0) m_config->downloadMode = 0;
    if (mode == 2) m_config->downloadMode = 2;
    return true;
}

// Empties the address and size fields before the first refresh; without a window only the
// checksums are updated.
void CFlashBurner::InitMainView() {
    if (m_pMainWnd) {
        m_pMainWnd->SetAddressItems({}, "");
        m_pMainWnd->SetSizeText("");
        // A Flash read takes no address or size.
        m_pMainWnd->SetReadFieldsEnabled(false);
    }
    RefreshView();
}

void CFlashBurner::RefreshView() {
    if (m_pMainWnd) m_pMainWnd->SetResultState(kResultChip);
    // Checksums are recomputed even with no window, so the config is current for a later download.
    UpdateChecksums();
    if (!m_pMainWnd) return;
    const FlashChipConfig& c = *m_config;
    const uint32_t romSize = c.romSize.get();
    // Series 3 has no code CRC in its option block, so the shown value is computed straight over
    // the ROM bytes.
    const uint16_t codeCrc = m_series == 3 ? crc({m_code.data(), romSize}) : m_options->CodeCrc();
    char size[32];
    std::snprintf(size, sizeof size, "0x%04x", romSize);
    const auto& captions = kFlashFamilyFiles.checksumCaptions;
    m_pMainWnd->ClearChecksums();
    m_pMainWnd->AddChecksumRow(std::string(captions[0]), format("0x%04X", codeCrc));
    m_pMainWnd->AddChecksumRow(std::string(captions[1]), format("0x%04X", c.mcuCrc.get()));
    m_pMainWnd->AddChecksumRow(std::string(captions[2]), format("0x%04X", c.projectMark.get()));
    m_pMainWnd->AddChecksumRow(std::string(captions[3]), size);
    const bool chinese = m_language == kLangChinese;
    std::string comm;
    if (c.commType == 1) comm = chinese ? "通讯方式:SWD" : "Communication mode:SWD";
    else if (c.commType == 0) comm = chinese ? "通讯方式:JTAG" : "Communication mode:JTAG";
    m_pMainWnd->SetStatusPane(2, comm);
    // Power modes are 1-based: a value of 0 or one past the name table leaves the pane empty.
    std::string power;
    if (c.powerMode >= 1 && c.powerMode <= g_strPowerModeEn.size())
        power = chinese ? g_strPowerModeCn[c.powerMode - 1] : g_strPowerModeEn[c.powerMode - 1];
    m_pMainWnd->SetStatusPane(3, power);
}

// The full exception list applies here; the configuration-only variant below exempts only its
// first fragment.
void CFlashBurner::UpdateChecksums() { ComputeChecksums(kOptionPairExceptionList.size()); }

void CFlashBurner::UpdateConfigChecksums() { ComputeChecksums(1); }

// Order matters: the code CRC field is zeroed before the option group CRCs, filled in afterwards,
// and the MCU CRC and project mark are taken last so they cover every value set before them.
void CFlashBurner::ComputeChecksums(size_t exemptFragments) {
    FlashChipConfig& c = *m_config;
    FlashOptionBlock& o = *m_options;
    const uint32_t romSize = std::min<uint32_t>(c.romSize.get(), kFlashCodeBufferSize);
    const std::span<const uint8_t> code(m_code.data(), romSize);
    const std::span<const uint8_t> options(o.bytes);

    // A chip is exempt if its name contains one of the first exemptFragments entries of the
    // exception list.
    const bool exempt = std::any_of(kOptionPairExceptionList.begin(), kOptionPairExceptionList.begin() + exemptFragments,
                                    [this](std::string_view f) { return contains(m_strChipName, f); });
    // For non-exempt series-0 chips a zero option byte 62 forces byte 63 to zero as well.
    if (m_series == 0 && !exempt && o[62] == 0) o[63] = 0;
    uint32_t sum = 0;
    for (size_t i = 446; i < 454; ++i) sum += c.bytes()[i];
    c.infoSum.set(sum);
    // Non-series-3 option group CRCs are taken with the code CRC field zeroed.
    if (m_series != 3) o.SetCodeCrc(0);
    // Groups are chosen by the bits of the third PV data boot option flag; a group's sectors
    // follow each other at sectorSize spacing within the option block.
    const size_t groupSectors = c.pvSectorNum[kAreaOption];
    const size_t sectorSize = c.pvSectorSize[kAreaOption].get();
    for (size_t i = 0; i < 8; ++i) {
        if (!(c.pvDboFlag[2] & (1u << i))) continue;
        for (size_t j = 0; j < groupSectors; ++j) {
            // Sectors beyond the 256 option bytes are cut at its end.
            const size_t start = std::min((groupSectors * i + j) * sectorSize, options.size());
            // A start clamped to the block end gives an empty span, so a sector past the block
            // gets the CRC of no bytes.
            c.optionGroupCrc[i].set(crc(options.subspan(start, std::min(sectorSize, options.size() - start))));
        }
    }
    if (m_series != 3) o.SetCodeCrc(crc(code));
    if (m_series == 3) {
        // Series 3 counts the whole ROM as used; an empty ROM leaves the last address unchanged.
        if (romSize > 0) c.lastCodeAddr.set(romSize - 1);
    } else {
        // Other series use the last non-zero byte: code ending with zeros at 0x2FFF but last data
        // at 0x1234 gives 0x1234; an all-zero image leaves it unchanged.
        const auto last = std::find_if(code.rbegin(), code.rend(), [](uint8_t b) { return b != 0; });
        if (last != code.rend()) c.lastCodeAddr.set(static_cast<uint32_t>(code.rend() - last - 1));
    }
    // One CRC chained over the code, then part of the option block, then the EEPROM when the chip
    // has a data area.
    uint16_t mcu = crc(code);
    // Series 3 takes the first 64 option bytes on Special602 chips and 32 otherwise.
    if (m_series == 3) mcu = crc(options.first(m_special602 ? 64 : 32), mcu);
    else mcu = crc(options.subspan(FlashOptionBlock::kMcuCrcFrom), mcu);
    // The EEPROM CRC is stored only for chips with a data area; otherwise the previous value
    // stays.
    if (c.DataAreaUsed()) {
        c.eepromCrc.set(crc(m_eeprom));
        mcu = crc(m_eeprom, mcu);
    }
    c.mcuCrc.set(mcu);
    // Bytes beyond the chip's ROM (left from a larger ROM) count as zeros:
    // the checksums and the project mark cover the ROM alone.
    std::array<uint8_t, kFlashPageSize> page{};
    // Each page is copied into a zero-filled buffer, so a page past the ROM end hashes as all
    // zeros and a partly covered one is zero padded.
    for (size_t p = 0; p < kFlashPageCount; ++p) {
        const size_t start = p * kFlashPageSize;
        const size_t inRom = start < romSize ? std::min<size_t>(kFlashPageSize, romSize - start) : 0;
        page.fill(0);
        std::copy_n(m_code.begin() + static_cast<std::ptrdiff_t>(start), inRom, page.begin());
        c.pageCrc[p].set(crc(page));
    }
    // The mark covers every config byte before itself, so any change above alters it.
    const uint16_t previous = c.projectMark.get();
    c.projectMark.set(crc(c.bytes().first(offsetof(FlashChipConfig, projectMark))));
    // With a download limit set, a changed configuration restarts the limit's time stamp from the
    // process clock, in whole seconds cut to 32 bits.
    if (m_limit.downloadLimit != 0 && c.projectMark.get() != previous) {
        const auto now = processClock().now().time_since_epoch();
        m_limit.limitStamp = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    }
}

// Copies into m_dump unless the data already is m_dump, and cuts the length to its size; the
// length shown is kept in m_dumpLength.
std::string CFlashBurner::FormatHexDump(const uint8_t* data, size_t length) {
    length = std::min(length, m_dump.size());
    if (data != m_dump.data()) std::copy_n(data, length, m_dump.begin());
    m_dumpLength = static_cast<uint32_t>(length);
    // A row width of zero falls back to 16.
    const size_t width = RowWidth() ? RowWidth() : 16;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Reserves three characters per byte and nine per row for the row prefix.
    text.reserve(length * 3 + (length / width + 1) * 9);
    for (size_t i = 0; i < length; ++i) {
        if (i % width == 0) {
            char line[32];
            // Each row starts with CRLF and a six-digit hex offset: 20 bytes at width 16 give rows
            // "000000:" and "000010:".
            std::snprintf(line, sizeof line, "\r\n%.6zX:", i);
            text += line;
        }
        text += ' ';
        text += kHex[m_dump[i] >> 4];
        text += kHex[m_dump[i] & 0xF];
    }
    return text;
}

void CFlashBurner::ShowCode(const uint8_t* data, size_t length) {
    std::string text = FormatHexDump(data, length);
    // Drops the leading line break so the first row starts on the first line of the pane.
    if (text.starts_with("\r\n000000:")) text.erase(0, 2);
    if (!m_pMainWnd) return;
    m_pMainWnd->SetMemoryText(text);
    // The heading lists column numbers in lower-case hex, " 00" to " 0f" for width 16.
    std::string heading = "000000:";
    const size_t width = RowWidth() ? RowWidth() : 16;
    for (size_t i = 0; i < width; ++i) heading += format(" %.2x", static_cast<int>(i));
    m_pMainWnd->SetMemoryHeading(heading);
    m_pMainWnd->ResetTitle();
}

bool CFlashBurner::ShowSettings() {
    // Reads the language again so the sheet opens in the current one.
    m_language = static_cast<uint16_t>(m_profile.getInt("Settings", "LANGID", kLangChinese));
    FlashSheetRequest request;
    request.config = m_config.get();
    request.limit = &m_limit;
    request.options = m_options.get();
    request.senior = &m_senior;
    request.iapTabCount = m_iapTabCount;
    request.iapTabs = m_iapTabs.data();
    request.devicePath = m_devicePath;
    request.mode = Mode();
    request.series = m_series;
    request.chipName = m_strChipName;
    request.iapReadProtect = m_iapReadProtect;
    request.special602 = m_special602;
    request.is3xxB = m_is3xxB;
    request.deviceName = m_device.name;
    request.langId = m_language;
    request.calibrationAllowed = m_calibrationAllowed;
    request.hasDataArea = m_hasDataArea;
    request.swdTckTime = m_swdTckTime;
    request.jtagTckTime = m_jtagTckTime;
    request.showIapView = m_showIapView;
    request.runAfterDownload = &m_runAfterDownload;
    request.namedModel = std::any_of(kIspProtectChipList.begin(), kIspProtectChipList.end(),
                                     [this](std::string_view f) { return contains(m_strChipName, f); });
    request.noProtectionTabs = std::any_of(kNoProtectionTabPrefixes.begin(), kNoProtectionTabPrefixes.end(),
                                           [this](std::string_view f) { return contains(m_strChipName, f); });
    // The password place from the device file, kept inside the option block.
    const size_t blockSize = sizeof m_options->bytes;
    request.passwordAddr = m_flashScAddress < blockSize ? m_flashScAddress : 0;
    request.passwordBytes = m_flashScAddress < blockSize
                                ? u8(static_cast<int>(std::min<size_t>({m_flashScSize, 8, blockSize - m_flashScAddress})))
                                : 0;
    request.protectSectorSize = m_protectSectorSize;
    // Copy of the config before the sheet, used below to tell whether the serial or id starts
    // changed.
    const FlashChipConfig before = *m_config;
    SettingsDialogs* dialogs = settingsDialogs();
    // Without a dialog service, or when the sheet is not confirmed, nothing is refreshed and the
    // result is still true.
    if (!dialogs || dialogs->RunSheet(kBurnerFlash, request) != kDialogOk) return true;
    // The sheet's pages may have changed the page selection.
    if (Mode() == 0) ReloadEraseConfig();
    // The numbers go on counting unless their start changed.
    const FlashChipConfig& c = *m_config;
    // Only a change to the initial values or sizes resets the working numbers and stores them.
    if (!std::equal(c.snInitial, c.snInitial + 8, before.snInitial) ||
        !std::equal(c.idInitial, c.idInitial + 8, before.idInitial) || c.snSize != before.snSize ||
        c.idSize != before.idSize) {
        RefreshWorkingIds();
        StoreWorkingIds();
    }
    RefreshView();
    // Series 3 chips other than Special602 show no option information.
    if (m_series == 3 && !m_special602) return true;
    ShowInfo();
    // Logs option bytes 0x30 to 0x3F as hex pairs after the info.
    std::string line = "OPTION[0x0030~0x003F]:\r\n";
    for (size_t i = 48; i < 64; ++i) line += format("%02X ", (*m_options)[i]);
    CLogOutput::Instance().PrintText(1, line);
    return true;
}

// Clears the log pane and prints the option CRCs over bytes 48-63 and 128-255, then the EEPROM CRC
// for chips with a data area.
void CFlashBurner::ShowInfo() {
    CLogOutput& log = CLogOutput::Instance();
    const std::span<const uint8_t> options(m_options->bytes);
    log.Clear();
    // Series 3 chips other than Special602 skip the option CRCs.
    if (!(m_series == 3 && !m_special602)) {
        log.Print(1, "OPTION0 CRC: 0x%.4X\r\n", crc(options.subspan(48, 16)));
        log.Print(1, "OPTION1 CRC: 0x%.4X\r\n", crc(options.subspan(128, 128)));
    }
    if (m_config->DataAreaUsed()) log.Print(1, "EEPROM  CRC: 0x%.4X\r\n", crc(m_eeprom));
    // The pane was just emptied: why the chip cannot be used stays in view.
    if (!m_deviceFailure.empty()) log.PrintText(1, m_deviceFailure);
}

// 0 when the clear step is off, 2 when it also clears ISP, 1 for password only.
int CFlashBurner::GetClearState() const {
    if (!(m_config->stepMask & kStepClearMark)) return 0;
    return (m_config->cpuFlags & kCpuClearIsp) ? 2 : 1;
}

// Read-only snapshot of chip facts and flags that the menu uses to enable its items.
BurnerMenuFacts CFlashBurner::MenuFacts() const {
    BurnerMenuFacts facts;
    facts.ispAllowed = m_ispAllowed;
    facts.chipSeries = m_series;
    facts.hasDataEeprom = m_hasDataArea;
    // The offline ISP firmware mark comes from the step mask; the clear ISP mark comes from the
    // CPU flags.
    facts.offlineIspMarked = (m_config->stepMask & kStepOfflineIspFirmware) != 0;
    facts.clearIspMarked = (m_config->cpuFlags & kCpuClearIsp) != 0;
    facts.clearPasswordAllowed =
        m_special602 || ((m_config->stepMask & kStepErase) && (m_config->modeFlags & kModeWholeChipErase));
    facts.clearState = GetClearState();
    facts.deviceReady = m_deviceLoaded;
    return facts;
}

// One-shot: after a read saw ICP read protection the notice is returned once and then the flag is
// cleared.
std::string CFlashBurner::TakeOperationNotice() {
    if (!m_icpReadProtectSeen) return {};
    m_icpReadProtectSeen = false;
    return "ICP读保护已使能";
}

// Flips the offline ISP firmware step and refreshes so the checksums cover the change.
void CFlashBurner::ToggleOfflineIspFirmware() {
    m_config->stepMask ^= kStepOfflineIspFirmware;
    RefreshView();
}

void CFlashBurner::ToggleClearPassword() {
    // From state 1 the step bit is cleared; from 0 or 2 it is set, and CPU flag bit 0 is always
    // cleared, so the result is password-only or off.
    setBit(m_config->stepMask, 6, GetClearState() != 1);
    setBit(m_config->cpuFlags, 0, false);
    RefreshView();
}

// From state 2 both bits are cleared; from 0 or 1 both are set.
void CFlashBurner::ToggleClearIsp() {
    const bool on = GetClearState() != 2;
    setBit(m_config->stepMask, 6, on);
    setBit(m_config->cpuFlags, 0, on);
    RefreshView();
}

// Only the ROM part of the code image is offered for editing; the rest of the buffer is left
// untouched.
void CFlashBurner::EditCode(int wordBits) {
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return;
    // Limits the ROM size to the buffer so the copy and the view never run past m_code.
    const uint32_t romSize = std::min<uint32_t>(RomSize(), kFlashCodeBufferSize);
    std::vector<uint8_t> data(m_code.begin(), m_code.begin() + romSize);
    if (dialogs->EditData(wordBits, data) != kDialogOk) return;
    // A longer result is cut at the ROM size; a shorter one changes only its own bytes.
    std::copy_n(data.begin(), std::min<size_t>(data.size(), romSize), m_code.begin());
    RebuildDataPageMask();
    ShowCode(m_code.data(), romSize);
    RefreshView();
}

// Edits the whole EEPROM image as 16-bit words; the result is copied back up to the image size.
void CFlashBurner::EditEeprom() {
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return;
    std::vector<uint8_t> data = m_eeprom;
    if (dialogs->EditData(16, data) != kDialogOk) return;
    std::copy_n(data.begin(), std::min(data.size(), m_eeprom.size()), m_eeprom.begin());
    RefreshView();
    // The memory pane then shows the EEPROM image instead of the code, and ShowInfo prints its new
    // CRC.
    ShowCode(m_eeprom.data(), m_eeprom.size());
    ShowInfo();
}

// With no dialog service the answer is false; any dialog result other than kDialogFailed counts as
// an answer.
bool CFlashBurner::AskFilePassword(std::array<uint8_t, 4>& password) {
    SettingsDialogs* dialogs = settingsDialogs();
    return dialogs && dialogs->PromptFlashPassword(password) != kDialogFailed;
}

// Files without a password pass at once; a refused prompt or a wrong password gives false, and
// only a wrong one shows a message.
bool CFlashBurner::CheckFilePassword() {
    if (!m_limit.HasPassword()) return true;
    std::array<uint8_t, 4> typed{};
    if (!AskFilePassword(typed)) return false;
    // All four password bytes must match.
    if (typed == m_limit.filePassword) return true;
    if (m_pMainWnd) m_pMainWnd->MessageBox(Text(IDS_PASSWORD_WRONG), {}, 0);
    return false;
}

}  // namespace quenlor

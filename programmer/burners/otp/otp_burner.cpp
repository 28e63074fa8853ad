/*
 * Registers the OTP burner family and implements its local work. That work covers the transfer
 * steps, which return true without touching the chip, plus mode and menu state, loading the device
 * file into the records, the calibration model, the CIF block, resolving the chip name from the
 * head and the settings sheet. LoadConfig opens the device file through OpenDeviceFile and lets
 * RefuseDeviceFile veto it, putting the old folder back on any failure; only then does
 * LoadDeviceRecords fill the records. ResetConfig wraps that load between BeginReset and EndReset.
 * ShowSettings hands the sheet copies of every record and writes them back only when the sheet
 * returns OK.
 */
#include "programmer/burners/otp/otp_burner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/file_io.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/text_encoding.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/burners/otp/otp_sheet_request.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

// Handed to the settings sheet as request.maxCodeSize; nothing else in this file reads it.
constexpr uint32_t kMaxSheetCodeSize = 8192;

}  // namespace

void registerOtpBurner() {
    RegisterFamilyFiles(kBurnerOtp, kOtpFamilyFiles);
    // Each time the factory runs for kBurnerOtp it builds a new COtpBurner bound to the profile it
    // is given.
    RegisterBurnerFamily(kBurnerOtp, [](ProfileStore& profile) -> std::unique_ptr<CBurner> {
        return std::make_unique<COtpBurner>(profile);
    });
}

// The read-back image starts as kOtpCodeWords zero words, and the burner starts in mode 0 without
// writing that mode to the profile.
COtpBurner::COtpBurner(ProfileStore& profile) : CBurner(profile), m_readBack(kOtpCodeWords, 0) {
    m_pLink = std::make_unique<COtpUsbPack>();
    m_family = kBurnerOtp;
    SetModeValue(0);
}

COtpBurner::~COtpBurner() = default;

// The downcast holds only while m_pLink is the COtpUsbPack that the constructor installs.
COtpUsbPack& COtpBurner::Link() { return static_cast<COtpUsbPack&>(*m_pLink); }

std::string COtpBurner::Text(int id) const { return programmerTexts().text(id, m_language); }

void COtpBurner::LogLine(const std::string& text) const { CLogOutput::Instance().PrintText(1, text); }

std::string COtpBurner::DeviceFilePath() const { return OtpDeviceFilePath(m_deviceFolder, m_family, m_strChipName); }

// For chip "X" this gives <device folder>/<family folder>/CIF/X.cif, joined with the device
// folder.
std::string COtpBurner::CifPath() const {
    return joinPath(m_deviceFolder, OtpFamilyFolder(m_family) + "/CIF/" + m_strChipName + ".cif");
}

// ---- the steps: the programmer burns the chip from a downloaded job

bool COtpBurner::Erase() { return true; }
// These steps return true at once, with no link traffic and no change to the records.
bool COtpBurner::BlankCheck() { return true; }
bool COtpBurner::Program() { return true; }
bool COtpBurner::Verify() { return true; }

// The flag is ignored. The result is 1 after a reload and view refresh, and 0 when LoadConfig
// fails. In that case the call returns right after BeginReset.
int COtpBurner::ResetConfig(int) {
    BeginReset();
    if (!LoadConfig(m_deviceFolder, true)) return 0;
    EndReset();
    RefreshView();
    return 1;
}

void COtpBurner::EditCode(int wordBits) {
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return;
    // Clamped to the image, so a head code size of 5000 over a 4096-word image edits 4096 words.
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    std::vector<uint8_t> data = WordBytes({m_code.data(), words});
    if (dialogs->EditData(wordBits, data) != kDialogOk) return;
    // Each word is rebuilt from two little-endian bytes, so 0x34, 0x12 gives 0x1234. The loop also
    // stops when the editor returns fewer bytes, which leaves the later words unchanged.
    for (size_t i = 0; i < words && 2 * i + 1 < data.size(); ++i)
        m_code[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
    // The whole read-back image is replaced by the code image, so both views show the edit.
    m_readBack = m_code;
    RefreshView();
}

bool COtpBurner::SetMode(int mode, int) {
    // Any mode other than these three returns false with nothing changed. An accepted mode is also
    // stored under Settings/Mode.
    if (mode != kModeRnd && mode != kModeService && mode != kModeProduction) return false;
    SetModeValue(mode);
    m_profile.writeInt("Settings", "Mode", mode);
    return true;
}

// XOR flips the flag, so two calls restore it.
void COtpBurner::ToggleClearPassword() { m_head.head.flags ^= kOtpFlagClearPassword; }

BurnerMenuFacts COtpBurner::MenuFacts() const {
    BurnerMenuFacts facts;
    // Any width other than 16, including an unset one, is reported as 14.
    facts.wordBits = m_bitWidth == 16 ? 16 : 14;
    facts.clearPasswordMarked = (m_head.head.flags & kOtpFlagClearPassword) != 0;
    facts.deviceReady = m_deviceLoaded;
    return facts;
}

// ---- device file

std::optional<CIniFile> COtpBurner::OpenDeviceFile() const {
    // The chip name becomes a file name; anything else names no device file.
    CIniFile ini;
    // Both the name check and the open failing lead to the same log line.
    if (isPlainFileName(m_strChipName) && ini.OpenInPlace(DeviceFilePath())) return ini;
    LogLine(Text(IDS_CONFIG_FILE_MISSING));
    return std::nullopt;
}

void COtpBurner::LogModelNotes(const std::vector<std::string>& notes) const {
    if (notes.empty()) return;
    std::string list;
    // Joins the notes with "; ", so {"a", "b"} becomes "a; b".
    for (size_t i = 0; i < notes.size(); ++i) list += (i ? "; " : "") + notes[i];
    LogLine(ownText(IDS_OTP_DEVICE_FILE_IGNORED, m_language, {list}));
}

bool COtpBurner::LoadConfig(const std::string& deviceFolder, bool reset) {
    // `deviceFolder` may be the member itself (a reset reloads from it).
    std::string oldFolder = m_deviceFolder;
    // The folder is set before OpenDeviceFile because DeviceFilePath builds the path from the
    // member.
    m_deviceFolder = std::string(deviceFolder);
    const std::optional<CIniFile> ini = OpenDeviceFile();
    // A non-empty refusal means the file exists but is rejected; it is logged and then handled
    // like a missing file.
    const std::string refusal = ini ? RefuseDeviceFile(*ini, m_language) : std::string();
    if (!refusal.empty()) LogLine(refusal);
    if (!ini || !refusal.empty()) {
        m_deviceFolder = std::move(oldFolder);
        m_deviceLoaded = false;
        return false;
    }
    // MenuFacts reports this flag as deviceReady.
    m_deviceLoaded = true;
    std::vector<std::string> notes;
    LoadDeviceRecords(*ini, m_strChipName, m_deviceFolder, reset, notes);
    LogModelNotes(notes);
    return true;
}

bool COtpBurner::ReloadOptionModel() {
    const std::optional<CIniFile> ini = OpenDeviceFile();
    if (!ini) return false;
    ReloadOptionModelFrom(*ini, OtpOptionSpace{});
    return true;
}

void COtpBurner::ReloadOptionModelFrom(const CCustomIniFile& ini, OtpOptionSpace space) {
    // A missing BitWidth key gives 14.
    m_bitWidth = static_cast<uint8_t>(deviceInt(ini, "ROM", "BitWidth", 14));
    OtpBurnFileTrailer& t = m_head.trailer;
    t.optionMaskLow = 0xFF;
    t.optionMaskHigh = 0x03;
    t.sizeCheck.set(0);
    // Copies the head's code size into the trailer, so the head must already hold the wanted size.
    t.programSize.set(m_head.head.codeSize.get());
    ReadChipIds(ini);

    const OtpDeviceModel model = ReadOtpDeviceModel(ini, BlankWord(), space);
    LogModelNotes(model.notes);
    m_caliBrate.clear();
    // Every item is reset to "NA" with empty data first, so items past the model's count keep
    // nothing from an earlier device.
    for (auto& item : m_calibrate) {
        item.byData.clear();
        item.name = "NA";
    }
    m_optionWordCount = static_cast<uint32_t>(model.options.size());
    size_t k = 0;
    for (const OtpOptionItem* item : model.CalibrationItems()) {
        CalibrateInfo& info = m_calibrate[k];
        // In service mode every item is enabled; otherwise only items whose calibreType is 0 are.
        // For example, in production mode an item at k=2 with type 1 sets bit 2 of typeMask and
        // leaves enableMask bit 2 clear.
        if (Mode() == kModeService || item->calibreType == 0) CaliBrate::SetBit(m_caliBrate.enableMask, k, true);
        if (item->calibreType != 0) CaliBrate::SetBit(m_caliBrate.typeMask, k, true);
        if (item->calibreVoltage != 0) CaliBrate::SetBit(m_caliBrate.voltageMask, k, true);
        info.name = item->name;
        info.byData.rul.set(item->rul);
        info.byData.min.set(item->min);
        info.byData.max.set(item->max);
        info.byData.lowerMin = static_cast<uint8_t>(item->lowerMin);
        info.byData.lowerMax = static_cast<uint8_t>(item->lowerMax);
        info.byData.upperMin = static_cast<uint8_t>(item->upperMin);
        info.byData.upperMax = static_cast<uint8_t>(item->upperMax);
        ++k;
    }
    // The count is the number of items copied from the model.
    m_caliBrate.count = static_cast<uint8_t>(k);
    m_openShort.pins.set(model.openShortPins);
    std::memcpy(m_openShort.values, model.defaultPackage, sizeof m_openShort.values);
    m_rolCode.reset();
    ClearLimits();
}

bool COtpBurner::LoadCif() {
    if (!isPlainFileName(m_strChipName)) return false;
    const std::optional<std::string> bytes = readFile(CifPath());
    // A missing file or one shorter than kOtpCifSize is refused. From a longer file only the first
    // kOtpCifSize bytes are taken.
    if (!bytes || bytes->size() < kOtpCifSize) return false;
    std::memcpy(m_cif.data(), bytes->data(), kOtpCifSize);
    return true;
}

std::string COtpBurner::ResolveChipName() const {
    const auto* raw = reinterpret_cast<const char*>(m_head.head.chipCode);
    // strnlen keeps the read inside the field when the chip code fills it with no terminator.
    const std::string_view bytes(raw, strnlen(raw, kOtpChipCodeSize));
    std::string code;
    // Tries the decodings in order: valid UTF-8 as it is, then a GBK conversion, then decodeText's
    // guess.
    if (isValidUtf8(bytes)) code = std::string(bytes);
    else if (auto text = gbkToUtf8(bytes)) code = *text;
    else code = decodeText(bytes).utf8;
    // Without a main window FindChipByCode gets an empty chip list.
    return FindChipByCode(code, m_pMainWnd ? m_pMainWnd->ListChips(m_family) : std::vector<std::string>{});
}

void COtpBurner::SetChipNameFromFile() { m_strChipName = ResolveChipName(); }

int COtpBurner::SetUiLanguage() {
    setThreadUiLanguage(m_language);
    return m_language;
}

// ---- settings

bool COtpBurner::ShowSettings() {
    // The language is read again from the profile on each call, with Chinese as the default.
    m_language = static_cast<uint16_t>(m_profile.getInt("Settings", "LANGID", kLangChinese));
    SettingsDialogs* dialogs = settingsDialogs();
    // Without a dialog service nothing is shown and the records stay as they are.
    if (!dialogs) return true;
    // The sheet works on copies, so nothing but its OK reaches the records.
    OtpHeadBlock head = m_head;
    RolCode rolCode = m_rolCode;
    CaliBrate caliBrate = m_caliBrate;
    std::array<CalibrateInfo, kOtpCalibrationMax> items = m_calibrate;
    OpenShort openShort = m_openShort;
    uint8_t downloadLimit = m_downloadLimit;
    std::array<uint8_t, 4> password = m_filePassword;
    BoundIdList boundIds = m_boundIds;
    uint32_t currentTime = m_currentTime;

    OtpSheetRequest request;
    request.head = &head;
    request.rolCode = &rolCode;
    request.caliBrate = &caliBrate;
    request.calibrateItems = items.data();
    request.devicePath = DeviceFilePath();
    request.openShort = &openShort;
    request.blankWord = BlankWord();
    request.downloadLimit = &downloadLimit;
    request.filePassword = &password;
    request.boundIds = &boundIds;
    request.currentTime = &currentTime;
    request.langId = m_language;
    request.linkDevice = m_device.IsLink();
    request.maxCodeSize = kMaxSheetCodeSize;
    request.mode = Mode();
    // A cancelled sheet also returns true; every path through this method returns true.
    if (dialogs->RunSheet(kBurnerOtp, request) != kDialogOk) return true;

    // Only after OK are the edited copies written back, followed by one view refresh.
    m_head = head;
    m_rolCode = rolCode;
    m_caliBrate = caliBrate;
    m_calibrate = std::move(items);
    m_openShort = openShort;
    m_downloadLimit = downloadLimit;
    m_filePassword = password;
    m_boundIds = boundIds;
    m_currentTime = currentTime;
    RefreshView();
    return true;
}

}  // namespace quenlor

/*
 * Turns a chip's device file into the records of an OTP job and those records into a burn file. A
 * load runs in a fixed order: chip parameters first, so the word width fixes the blank word, then
 * chip ids and the option model. With `reset`, a new project's head, option words, trailer, code
 * blanks, calibration masks, open/short block and rolling code follow, and any limits are cleared.
 * GatherBurnFile copies the records into an OtpBurnFileImage. ComposeBurnFile builds the bytes
 * from that image and takes back only the trailer, and WriteBurnFile writes the result to disk
 * whole or not at all.
 */
#include "programmer/burnfiles/otp_burn_records.h"

#include <algorithm>
#include <cstring>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

// Defaults for device files that lack these keys. A version of 16 is not above 31, so such a head
// has no trailer (HasTrailer).
constexpr uint16_t kDefaultFileVersion = 16;
constexpr uint32_t kDefaultChipId = 255;
constexpr uint32_t kDefaultChipIdAddress = 0x200B;

}  // namespace

std::string OtpFamilyFolder(BurnerType family) { return family == kBurnerMtp ? "MTP" : "OTP"; }

std::string OtpDeviceFilePath(const std::string& deviceFolder, BurnerType family, const std::string& chip) {
    return joinPath(deviceFolder, OtpFamilyFolder(family) + "/CH_DEV/" + chip + ".dev");
}

// The code image always holds kOtpCodeWords words; code sizes larger than that are clamped
// wherever the image is read.
COtpBurnRecords::COtpBurnRecords() : m_code(kOtpCodeWords, 0) {
    m_head.clear();
    m_caliBrate.clear();
    m_openShort.clear();
    std::memset(m_rolCode.bytes, 0, sizeof m_rolCode.bytes);
}

COtpBurnRecords::~COtpBurnRecords() = default;

// The base class accepts every device file.
std::string COtpBurnRecords::RefuseDeviceFile(const CCustomIniFile&, int) const { return {}; }

void COtpBurnRecords::ReadChipIds(const CCustomIniFile& ini) {
    OtpBurnFileTrailer& t = m_head.trailer;
    // The first id and its address also serve as the defaults of the second pair, so a file that
    // names only ChipID gets the same id twice. Ids keep their low 8 bits (0x1FF becomes 0xFF) and
    // addresses their low 16.
    const uint32_t chipId = deviceInt(ini, "General", "ChipID", kDefaultChipId);
    const uint32_t chipIdAddress = deviceInt(ini, "General", "ChipID_Addr", kDefaultChipIdAddress);
    t.chipId = static_cast<uint8_t>(chipId);
    t.chipIdAddress.set(static_cast<uint16_t>(chipIdAddress));
    t.chipId2 = static_cast<uint8_t>(deviceInt(ini, "General", "ChipID2", chipId));
    t.chipId2Address.set(static_cast<uint16_t>(deviceInt(ini, "General", "ChipID2_Addr", chipIdAddress)));
}

void COtpBurnRecords::WriteChipCode(const std::string& chip) {
    uint8_t* chipCode = m_head.head.chipCode;
    // Zeroing first pads short names; a name of kOtpChipCodeSize bytes or more fills the field
    // with no terminator.
    std::memset(chipCode, 0, kOtpChipCodeSize);
    const std::string code = encodeText(RemoveBrandWords(chip), TextEncoding::Gbk);
    std::memcpy(chipCode, code.data(), std::min(code.size(), kOtpChipCodeSize));
}

void COtpBurnRecords::ClearLimits() {
    // A zero ProgramLimit is what makes HasLimits false in a gathered image.
    m_head.head.programLimit.set(0);
    m_currentTime = 0;
    m_filePassword.fill(0);
    m_boundIds.Clear();
    m_downloadLimit = 0;
}

uint32_t COtpBurnRecords::ReadChipParameters(const CCustomIniFile& ini) {
    m_bitWidth = static_cast<uint8_t>(deviceInt(ini, "ROM", "BitWidth", 14));
    for (int i = 0; i < 5; ++i)
        m_passWord[static_cast<size_t>(i)] =
            static_cast<uint8_t>(deviceInt(ini, "General", DeviceKey("PassWord%d", i), 0));
    const uint32_t size = deviceInt(ini, "ROM", "Size", 0);
    m_head.head.codeSize.set(size);
    m_checkFmVer = deviceInt(ini, "General", "CheckFmVer", 0) != 0;
    return size;
}

// Only the head's first eight bytes are zeroed here; the version keeps the low 8 bits of
// FileVersion.
void COtpBurnRecords::ResetHead(const CCustomIniFile& ini, const std::string& chip, uint32_t size) {
    OtpBurnFileHead& h = m_head.head;
    std::memset(&h, 0, 8);
    h.flags = kOtpFlagsAfterReset;
    h.version = static_cast<uint8_t>(deviceInt(ini, "General", "FileVersion", kDefaultFileVersion));
    h.codeSize.set(size);
    WriteChipCode(chip);
}

void COtpBurnRecords::ReblankCode(uint32_t size, uint16_t blank) {
    // Only the low 16 bits of `size` count, clamped to the image: a size of 0x10800 reblanks 0x800
    // words. Other words are left as they are.
    const size_t words = std::min<size_t>(size & 0xFFFF, m_code.size());
    for (size_t i = 0; i < words; ++i)
        if (m_code[i] == kOtpBlank14 || m_code[i] == kOtpBlank16) m_code[i] = blank;
}

void COtpBurnRecords::ResetOpenShort(const OtpDeviceModel& model) {
    m_openShort.pins.set(model.openShortPins);
    std::memcpy(m_openShort.values, model.defaultPackage, sizeof m_openShort.values);
}

void COtpBurnRecords::LoadDeviceRecords(const CCustomIniFile& ini, const std::string& chip, const std::string&,
                                        bool reset, std::vector<std::string>& notes) {
    const uint32_t size = ReadChipParameters(ini);
    ReadChipIds(ini);

    // Needs m_bitWidth from ReadChipParameters for its blank word. Item definitions are loaded
    // even without `reset`.
    const OtpDeviceModel model = ReadOtpDeviceModel(ini, BlankWord());
    notes = model.notes;
    LoadOptionModel(model, false);
    if (!reset) return;

    ResetHead(ini, chip, size);
    const uint16_t blank = BlankWord();
    // Every option word starts blank, so words the model leaves out stay blank while the model's
    // own initial values overwrite theirs later.
    for (uint32_t a = kOtpOptionBase; a < kOtpOptionBase + kOtpOptionWordCount; ++a) m_head.SetOptionWord(a, blank);
    std::memset(reinterpret_cast<uint8_t*>(&m_head.trailer) + 16, 0, 16);
    m_head.trailer.programSize.set(size);
    // Ids are written again after the trailer bytes are cleared, so they are set whatever that
    // range covers.
    ReadChipIds(ini);
    ReblankCode(size, blank);

    // Runs after the option words were blanked, so the model's initial words and masks win.
    LoadOptionModel(model, true);
    ResetOpenShort(model);
    m_rolCode.reset();
    ClearLimits();
}

void COtpBurnRecords::LoadOptionModel(const OtpDeviceModel& model, bool reset) {
    if (reset) m_caliBrate.clear();
    // Every record is reset to "NA" with empty data, so a slot that no calibration item fills
    // stays empty.
    for (auto& item : m_calibrate) {
        item.byData.clear();
        item.name = "NA";
    }
    m_caliBrate.count = 0;
    m_optionWordCount = static_cast<uint32_t>(model.options.size());
    for (size_t n = 0; n < model.options.size(); ++n) {
        const OtpOptionDef& option = model.options[n];
        // Addresses and initial words change only on reset; an option with no address stores 0.
        if (reset) {
            m_optionAddress[n] = option.address.value_or(0);
            if (option.address) {
                m_head.MarkOptionUsed(*option.address);
                m_head.SetOptionWord(*option.address, option.initValue);
            }
        }
        for (const OtpOptionItem& item : option.items) {
            if (item.type != kOtpItemCalibration) continue;
            const size_t k = m_caliBrate.count;
            if (k >= m_calibrate.size()) break;  // the model holds no more than the records
            CalibrateInfo& info = m_calibrate[k];
            // The first calibration item is always enabled, whatever the file says.
            info.calibreEnable = k == 0 ? 1 : item.calibreEnable;
            if (reset) CaliBrate::SetBit(m_caliBrate.enableMask, k, info.calibreEnable != 0);
            uint8_t& type2 = m_head.trailer.calibrationType2;
            // Bit 1 of the type goes to the trailer's second type mask and bit 0 to the type mask,
            // even without reset: type 2 sets the first and clears the second. Types above 3 leave
            // both bits as they were.
            if (item.calibreType <= 3) {
                CaliBrate::SetBit(type2, k, (item.calibreType & 2) != 0);
                CaliBrate::SetBit(m_caliBrate.typeMask, k, (item.calibreType & 1) != 0);
            }
            if (reset) CaliBrate::SetBit(m_caliBrate.voltageMask, k, item.calibreVoltage != 0);
            info.name = item.name;
            info.byData.rul.set(item.rul);
            info.byData.min.set(item.min);
            info.byData.max.set(item.max);
            info.byData.lowerMin = static_cast<uint8_t>(item.lowerMin);
            info.byData.lowerMax = static_cast<uint8_t>(item.lowerMax);
            info.byData.upperMin = static_cast<uint8_t>(item.upperMin);
            info.byData.upperMax = static_cast<uint8_t>(item.upperMax);
            ++m_caliBrate.count;
        }
    }
}

void COtpBurnRecords::BeginReset() { std::fill(m_code.begin(), m_code.end(), uint16_t{0}); }

void COtpBurnRecords::EndReset() {
    // Unlike ReblankCode, the head's full code size is used here, clamped to the image.
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    std::fill_n(m_code.begin(), words, BlankWord());
}

OtpBurnFileImage COtpBurnRecords::GatherBurnFile() const {
    OtpBurnFileImage image;
    image.block = m_head;
    const size_t words = m_head.head.codeSize.get();
    // A head size larger than the image yields fewer code words than the head claims, and
    // BuildOtpBurnFile then returns nullopt.
    image.code.assign(m_code.begin(), m_code.begin() + static_cast<ptrdiff_t>(std::min(words, m_code.size())));
    image.caliBrate = m_caliBrate;
    for (size_t k = 0; k < kOtpCalibrationMax; ++k) image.byData[k] = m_calibrate[k].byData;
    image.openShort = m_openShort;
    image.rolCode = m_rolCode;
    image.currentTime = m_currentTime;
    image.filePassword = m_filePassword;
    image.boundIds = m_boundIds;
    image.downloadLimit = m_downloadLimit;
    return image;
}

std::optional<std::string> COtpBurnRecords::ComposeBurnFile(bool withLimits) {
    OtpBurnFileImage image = GatherBurnFile();
    std::optional<std::string> bytes = BuildOtpBurnFile(image, withLimits);
    // Building may change the image's head block; only its trailer goes back into the records, and
    // only when bytes were produced.
    if (bytes) m_head.trailer = image.block.trailer;
    return bytes;
}

bool COtpBurnRecords::WriteBurnFile(const std::string& path) {
    const std::optional<std::string> bytes = ComposeBurnFile(false);
    // The limit block is never written here, and nothing is written when composing fails.
    return bytes && writeFileAtomically(path, *bytes);
}

}  // namespace quenlor

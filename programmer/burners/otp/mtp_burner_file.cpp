// The MTP burner's files: burn files plain and scrambled, code and EEPROM
// images; every write whole or not at all.
#include <algorithm>
#include <cstring>

#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/language.h"
#include "programmer/core/image_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/settings_dialogs.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {

// Gives a view of the string's bytes without copying, valid only while the string lives.
std::span<const uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// 64 pages of 1024 words at two bytes a word fill exactly these 131072 bytes.
constexpr size_t kLoadBufferBytes = 128 * 1024;
constexpr size_t kPageWords = 1024;
constexpr size_t kPageEntries = 64;

}  // namespace

uint16_t CMtpBurner::CalcCodeCrc() {
    MtpBurnFileImage image = GatherMtpBurnFile();
    const uint16_t crc = MtpCodeCrc(image);
    // Gathering fills in the trailer, so each call also brings the gathered trailer into the head.
    m_head.trailer = image.otp.block.trailer;
    return crc;
}

uint16_t CMtpBurner::CalcFileCrc() {
    MtpBurnFileImage image = GatherMtpBurnFile();
    // Only the scratch image is changed: bytes past the EEPROM length are zeroed so they do not
    // enter the CRC, and min keeps the fill inside the array if the length is larger.
    std::fill(image.eeprom.begin() + static_cast<ptrdiff_t>(std::min(image.EepromLength(), image.eeprom.size())),
              image.eeprom.end(), uint8_t{0});
    const uint16_t crc = MtpFileCrc(image);
    m_head.trailer = image.otp.block.trailer;
    return crc;
}

uint16_t CMtpBurner::CalcOptionCodeCrc() {
    MtpBurnFileImage image = GatherMtpBurnFile();
    const uint16_t crc = MtpOptionCodeCrc(image);
    // This one brings the first 16 option-area bytes back from the gathered image instead of the
    // trailer.
    std::copy_n(image.optionArea.Bytes().begin(), 16, m_optionArea.Bytes().begin());
    return crc;
}

uint16_t CMtpBurner::CalcJobCrc() {
    MtpBurnFileImage image = GatherMtpBurnFile();
    const uint16_t crc = MtpJobCrc(image);
    m_head.trailer = image.otp.block.trailer;
    return crc;
}

bool CMtpBurner::ReadsAsBurnFile(std::span<const uint8_t> bytes) const {
    MtpBurnFileImage scratch;
    // The scratch image gets the burner's own mask, width and signature, so the check judges bytes
    // as ParseBurnFile would, without changing any record.
    scratch.optionMask = m_optionMask;
    scratch.bitWidth = m_bitWidth;
    scratch.signature = m_signature;
    return ParseMtpBurnFile(bytes, m_language, scratch).ok;
}

bool CMtpBurner::SaveProject(const std::string& path) {
    const std::string target = BurnFileTarget(path);
    // A nonzero program limit saves the scrambled form; zero saves the plain file.
    const bool ok = m_head.head.programLimit.get() != 0 ? SaveScrambledBurnFile(target) : WriteBurnFile(target);
    if (!ok && m_pMainWnd) m_pMainWnd->MessageBox(Text(IDS_BF_SAVE_FAILED), {}, 0);
    return ok;
}

bool CMtpBurner::ReadBurnFileHead(const std::string& path) {
    const OtpBurnFileTrailer trailer = m_head.trailer;
    const bool ok = COtpBurner::ReadBurnFileHead(path);
    // Whatever the base read did to the trailer is undone, whether it succeeded or not.
    m_head.trailer = trailer;
    return ok;
}

bool CMtpBurner::ParseBurnFile(const std::string& path) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) {
        LogLine(programmerText(IDS_BF_OPEN_FAILED, m_language, {path}));
        return false;
    }
    MtpBurnFileImage image;
    image.optionMask = m_optionMask;
    image.bitWidth = m_bitWidth;
    image.signature = m_signature;
    const OtpBurnFileRead read = ParseMtpBurnFile(asBytes(*bytes), m_language, image);
    // The old-version notice is logged even if the parse then fails.
    if (read.oldLayout) LogLine(Text(IDS_BF_OLD_VERSION));
    if (!read.ok) {
        LogLine(read.error);
        return false;
    }

    ClearLimits();
    const OtpBurnFileImage& otp = image.otp;
    m_head.head = otp.block.head;
    // A file without a trailer leaves the current trailer in place.
    if (otp.HasTrailer()) m_head.trailer = otp.block.trailer;
    std::copy(otp.code.begin(), otp.code.end(), m_code.begin());
    m_caliBrate = otp.caliBrate;
    // Only each calibration entry's data byte comes from the file.
    for (size_t k = 0; k < kOtpCalibrationMax; ++k) m_calibrate[k].byData = otp.byData[k];
    m_openShort = otp.openShort;
    // The file holds the rolling code's first bytes; the rest is the chip's.
    if (otp.HasRolCode()) std::memcpy(m_rolCode.bytes, otp.rolCode.bytes, 11);
    m_currentTime = otp.currentTime;
    m_filePassword = otp.filePassword;
    m_boundIds = otp.boundIds;
    m_downloadLimit = otp.downloadLimit;

    // Taken from the parsed image, so the device-file load below cannot change it.
    const uint16_t fileEeprom = image.eepromBlock.eepromSize.get();
    if (read.oldLayout) {
        // Old-layout files carry no EEPROM block, so the option model comes from the device file.
        if (!ReloadOptionModel()) return false;
        SetChipNameFromFile();
        if (!LoadConfig(m_deviceFolder, false)) return false;
    } else {
        m_eepromBlock = image.eepromBlock;
        m_rolCode.bytes[14] = m_eepromBlock.rolCodeAddress[0];
        m_rolCode.bytes[15] = m_eepromBlock.rolCodeAddress[1];
        if (image.OlderLayout()) {
            // Option words whose bit is set in mask byte 0 are rebuilt from the head's option
            // words; for a mask byte of 0x05, words 0 and 2 are rebuilt.
            for (uint32_t i = 0; i < 8; ++i)
                if ((m_optionMask.bytes[0] >> i) & 1) m_optionArea.SetWord(i, *m_head.OptionWord(kOtpOptionBase + i));
            m_optionArea.Bytes()[22] = m_head.Bytes()[32 + 6];
        }
        // The trailer's program size follows the head's code size.
        m_head.trailer.programSize.set(m_head.head.codeSize.get());
        m_eeprom = image.eeprom;
        if (image.OptionAreaLayout()) m_optionArea = image.optionArea;
        SetChipNameFromFile();
        if (!LoadConfig(m_deviceFolder, false)) return false;
    }
    // For special chips in newer files, the file's EEPROM size overrides the size the device file
    // just set.
    if (m_specialChip && !read.oldLayout) {
        m_eepromSize = fileEeprom;
        m_eepromBlock.eepromSize.set(fileEeprom);
    }
    ZeroEepromPastSize();
    ApplyFileBurnMode();
    // Mode 0 shows both code and EEPROM.
    m_viewMode = 0;
    RefreshView();
    return true;
}

// ---- code and EEPROM images

LoadResult CMtpBurner::LoadCode(const std::string& path) {
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    if (!file) {
        LogLine(programmerText(IDS_BF_OPEN_FAILED, m_language, {path}));
        return LoadResult::Failed;
    }
    std::vector<uint8_t> buffer(kLoadBufferBytes, 0);
    const auto read = [&]() -> std::optional<size_t> {
        const size_t size = file->Read(buffer, path, false, 0);
        // A zero-byte read counts as failure only when the file reports an error; otherwise it is
        // an empty file of size 0.
        if (size == 0 && !file->LastError().message.empty()) {
            LogLine(file->LastError().describe());
            return std::nullopt;
        }
        return size;
    };

    const std::string& fragment = m_keys.modelFragment;
    const bool codeOnly = m_eepromSize == 0 || (!fragment.empty() && m_strChipName.find(fragment) != std::string::npos);
    if (!codeOnly) {
        SettingsDialogs* dialogs = settingsDialogs();
        if (!dialogs) return LoadResult::Failed;
        int choice = kDataTypeCode;
        const int result = dialogs->ChooseDataType(m_language, choice);
        // Closing the dialog reports Cancelled only when the choice came back as none; any other
        // non-OK result fails.
        if (result != kDialogOk) return choice == kDataTypeNone ? LoadResult::Cancelled : LoadResult::Failed;
        if (choice == kDataTypeEeprom) {
            const std::optional<size_t> size = read();
            if (!size) return LoadResult::Failed;
            if (*size > m_eepromSize) {
                CLogOutput::Instance().PrintTimedLine("文件超出EEPROM大小");
                return LoadResult::Failed;
            }
            // The whole EEPROM size is copied from the zero-filled buffer, so a 100-byte file into
            // a 256-byte EEPROM leaves bytes 100 to 255 zero.
            std::copy_n(buffer.begin(), m_eepromSize, m_eeprom.begin());
            m_viewMode = 1;
            return LoadResult::Loaded;
        }
        // A choice that is neither code nor EEPROM returns Loaded without reading the file.
        if (choice != kDataTypeCode) return LoadResult::Loaded;
    }

    const std::optional<size_t> size = read();
    if (!size) return LoadResult::Failed;
    m_viewMode = 2;
    // No page past the code image is offered.
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    m_codeSize = static_cast<int>(words);
    std::array<uint8_t, kPageEntries> pages{};
    // A page is offered if it starts below the code size: with 3000 words, pages 0 to 2 are
    // offered, and page 3, starting at 3072, is not.
    for (size_t p = 0; p < pages.size(); ++p) pages[p] = p * kPageWords < words ? 1 : 0;
    if (!SelectPages(pages.data(), pages.size(), pickText(m_language, "加载代码", "Load CODE"), kPageWords, 1))
        return LoadResult::Cancelled;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (!pages[p] || p * kPageWords >= m_code.size()) continue;
        for (size_t i = p * kPageWords; i < std::min((p + 1) * kPageWords, words); ++i)
            m_code[i] = static_cast<uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
    }
    // No page past the chip's words was offered: the rest of the file stayed out.
    if (*size > words * 2) m_loadNotice = ReportImageCut(*size, words * 2, path);
    // Loading code clears the rolling-code flag in the head.
    if (m_head.head.flags & kOtpFlagRolCode) {
        m_head.head.flags = static_cast<uint8_t>(m_head.head.flags & ~kOtpFlagRolCode);
        if (m_pMainWnd) m_pMainWnd->MessageBox("滚码下载标志取消，如需下载滚码，请重新设置", {}, 0);
    }
    return LoadResult::Loaded;
}

bool CMtpBurner::SaveCode(const std::string& path, int) {
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    const uint16_t blank = MtpBlankWord();
    // The upper address is set to zero before the data records.
    std::string text = intel_hex::formatRecord(intel_hex::RecordType::ExtendedLinearAddress, 0, std::string(2, '\0'));
    text += '\n';
    for (size_t row = 0; row < words / 8; ++row) {
        const auto first = m_code.begin() + static_cast<ptrdiff_t>(row * 8);
        // A row of 8 words that are all blank is not written.
        if (std::all_of(first, first + 8, [blank](uint16_t w) { return w == blank; })) continue;
        std::string data;
        for (auto w = first; w != first + 8; ++w) {
            data += static_cast<char>(*w & 0xFF);
            data += static_cast<char>(*w >> 8);
        }
        // The record address is the row's byte offset: row 3 starts at 0x30.
        text += intel_hex::formatRecord(intel_hex::RecordType::Data, static_cast<uint16_t>(row * 16), data);
        text += '\n';
    }
    text += intel_hex::formatRecord(intel_hex::RecordType::EndOfFile, 0, {});
    text += '\n';
    // The file is either written whole or left as it was.
    return writeFileAtomically(path, text);
}

bool CMtpBurner::SaveRawWords(const std::string& path) {
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    // Only words up to the head's code size, and never more than the code image holds, are saved.
    const std::vector<uint8_t> bytes = WordBytes({m_code.data(), words});
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quenlor

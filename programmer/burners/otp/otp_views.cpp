// The OTP burner's views: the memory view of the code image, the summary in
// the log pane with the checksum list, the code-size check, the memory
// view's own writer, and the code image saved as Intel HEX.
#include "programmer/burners/otp/otp_views.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/profile_store.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

const TextTable& otpViewTexts() {
    // Built once on first use; each id carries an English and a Chinese pattern, chosen by
    // language when formatted.
    static const TextTable table{
        {IDS_OTP_CIF_MISSING, "Failed to read CIF file!", "读取CIF文件失败！"},
        {IDS_OTP_SEND_FEATURE_FAILED, "Failed to SendCmd(m_byFeature)!", "SendCmd(m_byFeature) 失败！"},
        {IDS_OTP_POWER_ON_FAILED, "Failed to PowerOn!", "PowerOn 失败！"},
        {IDS_OTP_STATUS_FAILED, "Failed to GetStatus!", "GetStatus 失败！"},
        {IDS_OTP_POWER_OFF_FAILED, "Failed to PowerOff!", "PowerOff 失败！"},
        {IDS_OTP_READ_CODE_CHECKSUM, "Code checksum: 0x%06X", "代码校验和：0x%04X"},
        {IDS_OTP_READ_CHIP_SIGNATURE, "Chip signature: 0x%06X", "芯片特征码：0x%04X"},
        {IDS_OTP_READ_FT_SIGNATURE, "FT signature: 0x%06X", "FT特征码：0x%04X"},
        {IDS_OTP_READ_CP_SIGNATURE, "CP signature: 0x%06X", "CP特征码：0x%04X"},
        {IDS_OTP_FIRMWARE_VERSION, "Read firmware version: %s.", "读取固件版本：%s。"},
        {IDS_OTP_ROLLING_ADDRESS, "Rolling code %d Address: 0x%04X.", "滚码 %d 地址：0x%04X。"},
        {IDS_OTP_ROLLING_DATA, "Rolling code %d Data: 0x%04X.", "滚码 %d 数据：0x%04X。"},
        {IDS_OTP_PROGRAM_LIMIT, "Program limit: 0x%04X.", "烧录限制：0x%04X。"},
        {IDS_OTP_ACCESS_PROMPT, "Please input a password.", "请输入密码。"},
        {IDS_OTP_ACCESS_WRONG, "Wrong password!", "密码错误！"},
        {IDS_OTP_INFO_WIDTH, "Width: %d ", "位宽：%d   "},
        {IDS_OTP_INFO_CAPACITY, "Capacity: %dK", "容量：%dK"},
        {IDS_OTP_INFO_CODE_SIZE, "Code size: 0x%04X", "代码大小：0x%04X"},
        {IDS_OTP_INFO_CODE_CRC, "Code CRC: 0x%04X", "代码校验和：0x%04X"},
        {IDS_OTP_INFO_CHIP_SIGNATURE, "Chip signature: 0x%04X", "芯片特征码：0x%04X"},
        {IDS_OTP_INFO_FILE_CRC, "File CRC: 0x%04X", "文件自检码：0x%04X"},
    };
    return table;
}

namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Output longer than 127 characters is cut off by snprintf.
    char text[128];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The CRC runs over the words' little-endian bytes.
uint16_t codeCrc(std::span<const uint16_t> words) { return crc16Xmodem(WordBytes(words)); }

// Rows of 8 words; a short last row keeps the words there are.
std::string wordRows(std::span<const uint16_t> words, const char* address, const char* word) {
    std::string text;
    // Reserves about 56 characters for each full row of 8 words.
    text.reserve(words.size() / 8 * 56);
    for (size_t row = 0; row < words.size(); row += 8) {
        // Each row is labelled with the index of its first word: 20 words give rows 0, 8 and 16,
        // and the last row holds 4 words.
        text += format(address, static_cast<unsigned>(row));
        for (size_t i = row; i < std::min(row + 8, words.size()); ++i) text += format(word, unsigned{words[i]});
        text += "\r\n";
    }
    return text;
}

// The calibration items the summary names, and how.
constexpr std::array<std::string_view, 5> kShownCalibrations = {"IRC校准", "1.7M校准", "2.4M校准", "3.0M校准",
                                                               "3.3M校准"};
// Replaced by " caliBrate" when the summary is not in Chinese.
constexpr std::string_view kCalibrationWord = "校准";

}  // namespace

std::vector<uint8_t> WordBytes(std::span<const uint16_t> words) {
    std::vector<uint8_t> bytes(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) {
        // Low byte first: 0x1234 becomes 34 12.
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return bytes;
}

std::vector<uint16_t> BytesAsWords(std::span<const uint8_t> bytes) {
    // An odd trailing byte is dropped, so 3 bytes give 1 word.
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

std::string OtpViewHeader() {
    // Labels columns 00 to 07 above the rows of FormatWordRows.
    return format("0x%04x%5.2X%6.2X%6.2X%6.2X%6.2X%6.2X%6.2X%6.2X", 0, 0, 1, 2, 3, 4, 5, 6, 7);
}

std::string FormatWordRows(std::span<const uint16_t> words) { return wordRows(words, "0x%04x", "%6.4X"); }

std::string FormatReadRows(std::span<const uint16_t> words) { return wordRows(words, "0x%04x ", "%.4X  "); }

std::string FormatOptionLine(uint32_t address, uint16_t word) {
    return format("%04X: 0x%04X\r\n", address, unsigned{word});
}

std::string FormatReadReport(std::span<const uint16_t, 16> options, std::span<const uint16_t> code, int langId) {
    std::string text = "OPTION:\r\n";
    for (size_t n = 0; n < options.size(); ++n) text += FormatOptionLine(static_cast<uint32_t>(0x2000 + n), options[n]);
    text += "\r\n";
    text += formatOtpText(IDS_OTP_READ_CODE_CHECKSUM, langId, unsigned{codeCrc(code)}) + "\r\n";
    // Built from the low bytes of options 9 and 8: 0x3F12 and 0x3F34 give 0x1234.
    const unsigned signature = (options[9] & 0xFFu) * 256 + (options[8] & 0xFFu);
    text += formatOtpText(IDS_OTP_READ_CHIP_SIGNATURE, langId, signature) + "\r\n";
    text += formatOtpText(IDS_OTP_READ_FT_SIGNATURE, langId, unsigned{options[14]}) + "\r\n";
    text += formatOtpText(IDS_OTP_READ_CP_SIGNATURE, langId, unsigned{options[15]});
    text += "\r\n\r\n\r\n\r\nCODE:\r\n";
    text += FormatReadRows(code);
    return text;
}

// ---- the burner's views

size_t COtpBurner::CodeWords() const { return std::min<size_t>(m_head.head.codeSize.get(), m_code.size()); }

void COtpBurner::InitMainView() {
    if (m_pMainWnd) {
        // An OTP read takes no address, size or width.
        m_pMainWnd->SetAddressItems({}, "");
        m_pMainWnd->SetSizeText("");
        m_pMainWnd->SetReadFieldsEnabled(false);
    }
    // Read as an int from the profile and kept in 16 bits.
    m_language = static_cast<uint16_t>(m_profile.getInt("Settings", "LANGID", kLangChinese));
    // A file opened after a failure shows its chip again, not the old FAIL.
    if (m_pMainWnd) m_pMainWnd->SetResultState(kResultChip);
}

void COtpBurner::RefreshView() {
    // Only the first CodeWords words are shown: the smaller of the header's code size and the
    // image's length.
    ShowBuffer(std::span<const uint16_t>(m_code.data(), CodeWords()), 0);
    ShowInfo();
    if (!m_pMainWnd) return;
    m_pMainWnd->SetStatusPane(2, "");
    m_pMainWnd->SetStatusPane(3, "");
}

// The second argument is ignored.
void COtpBurner::ShowBuffer(std::span<const uint16_t> words, int) {
    if (!m_pMainWnd) return;
    m_pMainWnd->SetMemoryHeading(OtpViewHeader());
    m_pMainWnd->SetMemoryText(FormatWordRows(words));
    m_pMainWnd->ResetTitle();
}

void COtpBurner::ShowInfo() {
    const size_t words = CodeWords();
    const std::span<const uint16_t> code(m_code.data(), words);
    const uint16_t blank = BlankWord();
    const auto last = std::find_if(code.rbegin(), code.rend(), [blank](uint16_t w) { return w != blank; });
    // The used size is one past the last word that differs from the blank word. If the last such
    // word is at index 41, the size is 42; an all-blank image gives 0.
    m_usedCodeSize = static_cast<uint32_t>(code.rend() - last);

    const int lang = m_language;
    const unsigned plainCrc = codeCrc(code);
    const unsigned chipCrc = CalcCodeCrc();
    const unsigned fileCrc = CalcFileCrc();
    std::string text = formatOtpText(IDS_OTP_INFO_WIDTH, lang, int{m_bitWidth}) +
                       formatOtpText(IDS_OTP_INFO_CAPACITY, lang, static_cast<int>(words / 1024)) + "\r\n";
    text += formatOtpText(IDS_OTP_INFO_CODE_SIZE, lang, m_usedCodeSize) + "\r\n";
    text += formatOtpText(IDS_OTP_INFO_CODE_CRC, lang, plainCrc) + "\r\n";
    text += formatOtpText(IDS_OTP_INFO_CHIP_SIGNATURE, lang, chipCrc) + "\r\n";
    text += formatOtpText(IDS_OTP_INFO_FILE_CRC, lang, fileCrc) + "\r\n";

    // The checksum list repeats the three CRCs and the word count shown in the text.
    ShowChecksumRows(kOtpFamilyFiles.checksumCaptions, plainCrc, chipCrc, fileCrc, static_cast<unsigned>(words));

    for (uint32_t a = kOtpOptionBase; a < kOtpOptionBase + kOtpOptionWordCount; ++a)
        if (m_head.OptionUsed(a)) text += format("OPTION[0x%04X]: 0x%04X\r\n", a, unsigned{*m_head.OptionWord(a)});

    // Bounded by both the stored count and the loaded items, so a count larger than the list never
    // indexes past it.
    const size_t items = std::min<size_t>(m_caliBrate.count, m_calibrate.size());
    for (size_t k = 0; k < items; ++k) {
        const std::string& name = m_calibrate[k].name;
        // An item is shown only when its enable bit is set and its name is one of the five listed.
        if (!CaliBrate::Bit(m_caliBrate.enableMask, k) ||
            std::find(kShownCalibrations.begin(), kShownCalibrations.end(), name) == kShownCalibrations.end())
            continue;
        std::string shown = name;
        // Every listed name contains the calibration word, so find succeeds: "1.7M校准" becomes
        // "1.7M caliBrate".
        if (!isChinese(lang)) shown.replace(shown.find(kCalibrationWord), kCalibrationWord.size(), " caliBrate");
        text += shown + format(":   %dV\r\n", CaliBrate::Bit(m_caliBrate.voltageMask, k) ? 3 : 5);
    }

    if (m_head.head.flags & kOtpFlagRolCode) {
        const uint8_t* r = m_rolCode.bytes;
        // The low 3 bits of byte 0 plus one give 1 to 8 entries. The n data words come first, then
        // the n address words, each low byte first; for n=2, data is at bytes 1-4 and addresses at
        // bytes 5-8.
        const size_t n = (r[0] & 7u) + 1;
        for (size_t k = 0; k < n; ++k) {
            const unsigned data = r[1 + 2 * k] | r[2 + 2 * k] << 8;
            const unsigned address = r[2 * n + 1 + 2 * k] | r[2 * n + 2 + 2 * k] << 8;
            text += formatOtpText(IDS_OTP_ROLLING_ADDRESS, lang, static_cast<int>(k), address);
            text += formatOtpText(IDS_OTP_ROLLING_DATA, lang, static_cast<int>(k), data);
        }
        // Runs after m_usedCodeSize is set above, since the overflow check reads it.
        CheckCodeSize();
    }
    if (const uint32_t limit = m_head.head.programLimit.get(); limit != 0)
        text += formatOtpText(IDS_OTP_PROGRAM_LIMIT, lang, limit);

    CLogOutput::Instance().ReplaceText(text);
    // The notice is printed after ReplaceText so that replacing the text does not wipe it.
    ShowLoadNotice();
    ShowResult(kResultChip);
}

void COtpBurner::ShowLoadNotice() {
    // exchange empties the notice, so it is printed only once.
    if (!m_loadNotice.empty()) CLogOutput::Instance().PrintText(1, std::exchange(m_loadNotice, {}));
}

void COtpBurner::ShowChecksumRows(const std::array<std::string_view, 4>& captions, unsigned plainCrc,
                                  unsigned chipCrc, unsigned fileCrc, unsigned words) {
    BurnerViews* views = Views();
    if (!views) return;
    views->ClearChecksums();
    views->AddChecksumRow(std::string(captions[0]), format("0x%04X", plainCrc));
    views->AddChecksumRow(std::string(captions[1]), format("0x%04X", chipCrc));
    views->AddChecksumRow(std::string(captions[2]), format("0x%04X", fileCrc));
    views->AddChecksumRow(std::string(captions[3]), format("0x%04x", words));
}

void COtpBurner::CheckCodeSize() {
    OtpBurnFileTrailer& t = m_head.trailer;
    // Selection is bits 4-5 of byte 10 of the trailer options; byte 0x25 gives 2. Selection 0 sets
    // the limit to 512 and the size check to 512. Selection 1 or 3 sets the limit to the code's
    // words with no size check. Selection 2 sets the limit to 512 with no size check.
    const uint8_t selection = (reinterpret_cast<const uint8_t*>(t.options)[10] >> 4) & 3;
    const uint32_t words = static_cast<uint32_t>(CodeWords());
    const uint32_t limit = selection == 1 || selection == 3 ? words : 512;
    // The trailer is updated even when there is no window to warn in.
    t.sizeCheck.set(selection == 0 ? 512 : 0);
    t.programSize.set(static_cast<uint16_t>(limit));
    if (m_usedCodeSize > limit && m_pMainWnd)
        m_pMainWnd->MessageBox(format("程序代码溢出, 大小为0x%04X 字节！", m_usedCodeSize), {}, 0);
}

void COtpBurner::AppendLog(bool stamp, std::string_view raw) {
    BurnerViews* views = Views();
    if (!views) return;
    // The log's own reading of an entry, shown in the memory view instead.
    const LogEntry entry = CLogOutput::Entry(stamp, raw);
    // A Clear entry empties the memory view; any other entry appends its stamp and text.
    if (entry.kind == LogEntry::Kind::Clear) views->SetMemoryText("");
    else views->AppendMemoryText(entry.stamp + entry.text);
}

bool COtpBurner::SaveCode(const std::string& path, int) {
    // Saves the read-back words rather than the loaded image, limited by the header's code size,
    // and passes the blank word to the writer; the second parameter is ignored.
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_readBack.size());
    return CHexFile().Write16(WordBytes(std::span<const uint16_t>(m_readBack.data(), words)), path,
                              HexBlank::Word(BlankWord()));
}

}  // namespace quenlor

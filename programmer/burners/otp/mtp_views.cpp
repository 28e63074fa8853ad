// What the MTP burner shows: a chip read back through the programmer, the
// summary in the log pane with the checksum list, and the memory view of
// the code words and EEPROM bytes.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/language.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_job_texts.h"
#include "programmer/burners/otp/otp_usb_pack.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

// One piece is 32 bytes, which is 16 code words, so the code and option loops step word addresses
// by 16 and buffer offsets by 32.
constexpr uint32_t kPiece = 32;
constexpr uint32_t kTimeoutMs = 1000;
constexpr uint8_t kCmdGetChipId = 0xEE;
constexpr int kChipIdTries = 4;
constexpr unsigned kChipIdMismatch = 12;
// The read keeps 64 option words; an ordinary chip lists 32 of them, a
// special chip reads 48 and lists 40.
constexpr size_t kReadOptionWords = 64;
// A special chip's EEPROM is read as 256 words, in 16 pieces of 16 words.
constexpr size_t kSpecialEepromRead = 512;

// The OTP views' texts, and the MTP read's own.
enum : int {
    kCifMissing = IDS_OTP_CIF_MISSING,
    kFeatureFailed = IDS_OTP_SEND_FEATURE_FAILED,
    kPowerOnFailed = IDS_OTP_POWER_ON_FAILED,
    kPowerOffFailed = IDS_OTP_POWER_OFF_FAILED,
    kCodeChecksum = IDS_OTP_READ_CODE_CHECKSUM,
    kChipSignature = IDS_OTP_READ_CHIP_SIGNATURE,
    kWidth = IDS_OTP_INFO_WIDTH,
    kCapacity = IDS_OTP_INFO_CAPACITY,
    kCodeSize = IDS_OTP_INFO_CODE_SIZE,
    kCodeCrc = IDS_OTP_INFO_CODE_CRC,
    kSignature = IDS_OTP_INFO_CHIP_SIGNATURE,
    kFileCrc = IDS_OTP_INFO_FILE_CRC,
    kCodeReadFailed = 168,
    kOptionReadFailed = 169,
    kProgramLimit = 181,  // without the OTP text's full stop
    kEepromReadFailed = 197,
    kChipIdFailed = 423,
};

const TextTable& mtpViewTexts() {
    static const TextTable table{
        {kCodeReadFailed, "Failed to read CODE!", "读取CODE失败！"},
        {kOptionReadFailed, "Failed to read OPTION!", "读取OPTION失败！"},
        {kProgramLimit, "Program limit: 0x%04X", "烧录限制：0x%04X"},
        {kEepromReadFailed, "Failed to read EEPROM!", "读取EEPROM失败！"},
        {kChipIdFailed, "SendCmd(CMD_GET_CHIPID) fail!", "SendCmd(CMD_GET_CHIPID) 失败！"},
    };
    return table;
}

// The read's own ids resolve in the MTP table first; every other id falls back to the OTP views'
// table.
std::string viewText(int id, int langId) {
    const TextTable& own = mtpViewTexts();
    return own.contains(id) ? own.text(id, langId) : otpViewTexts().text(id, langId);
}

// Formats with the program's own format texts only.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 255 characters is cut by vsnprintf, not overflowed.
std::string format(const char* f, ...) {
    va_list args;
    va_start(args, f);
    char text[256];
    std::vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

// The format comes from a text table at run time, so it must take exactly one unsigned value;
// formatTwo below must take two.
std::string formatNumber(const std::string& f, unsigned value) {
    char text[256];
    std::snprintf(text, sizeof text, f.c_str(), value);
    return text;
}

std::string formatTwo(const std::string& f, unsigned a, unsigned b) {
    char text[256];
    std::snprintf(text, sizeof text, f.c_str(), a, b);
    return text;
}

}  // namespace

// ---- text formats

std::string CMtpBurner::FormatWords(std::span<const uint16_t> words) { return FormatWordRows(words); }

// Rows hold 16 bytes. When swapped, each pair shows high byte first and the row address counts
// words. For example, bytes 12 34 56 give "0x0000:3412 56 ", and the second row is labelled 0x0008
// instead of 0x0010.
std::string CMtpBurner::FormatBytes(std::span<const uint8_t> bytes, bool swapped) {
    std::string text;
    for (size_t row = 0; row < bytes.size(); row += 16) {
        // Rows are separated, not ended, by CRLF, so the text ends without one.
        if (row) text += "\r\n";
        text += format("0x%.4zX:", swapped ? row / 2 : row);
        const size_t end = std::min(row + 16, bytes.size());
        for (size_t i = row; i < end; i += swapped ? 2 : 1) {
            // A lone last byte of a word shows as it is.
            if (swapped && i + 1 < end) text += format("%.2X%.2X ", unsigned{bytes[i + 1]}, unsigned{bytes[i]});
            else text += format("%.2X ", unsigned{bytes[i]});
        }
    }
    return text;
}

// ---- the views

uint32_t CMtpBurner::ViewWords() const {
    // The head's code size is clamped to the loaded buffer, so a head claiming more words than
    // were loaded never reads past m_code.
    return std::min<uint32_t>(m_head.head.codeSize.get(), static_cast<uint32_t>(m_code.size()));
}

std::span<const uint8_t> CMtpBurner::EepromInUse() const {
    // Same clamp for the EEPROM: m_eepromSize never exposes bytes beyond the buffer.
    return std::span<const uint8_t>(m_eeprom).first(std::min<size_t>(m_eepromSize, m_eeprom.size()));
}

// The second argument is ignored.
void CMtpBurner::ShowBuffer(std::span<const uint16_t> words, int) {
    if (!m_pMainWnd) return;
    m_pMainWnd->SetMemoryHeading(OtpViewHeader());
    m_pMainWnd->SetMemoryText(FormatReadRows(words));
}

// View mode 1 shows the EEPROM alone, mode 2 the read rows, and mode 0 the code words plus the
// EEPROM when its size is nonzero; other modes leave the memory pane as it is. The summary and the
// two cleared status panes follow in every mode.
void CMtpBurner::RefreshView() {
    const std::span<const uint16_t> code(m_code.data(), ViewWords());
    if (m_pMainWnd) {
        switch (m_viewMode) {
        case 1: m_pMainWnd->SetMemoryText(FormatBytes(EepromInUse(), m_specialChip)); break;
        case 2: ShowBuffer(code, 1); break;
        case 0: {
            m_pMainWnd->SetMemoryHeading(OtpViewHeader());
            std::string text = FormatWords(code);
            if (m_eepromSize != 0) text += "EEPROM:\r\n" + FormatBytes(EepromInUse(), m_specialChip);
            m_pMainWnd->SetMemoryText(text);
            break;
        }
        default: break;
        }
    }
    ShowInfo();
    if (m_pMainWnd) {
        m_pMainWnd->SetStatusPane(2, "");
        m_pMainWnd->SetStatusPane(3, "");
    }
}

std::string CMtpBurner::FormatInfoText() {
    const auto text = [this](int id) { return viewText(id, m_language); };
    // The CRC word first, so that every value shown is the one a save writes.
    StoreCrcWord();
    const uint32_t words = ViewWords();
    const uint16_t blank = MtpBlankWord();
    m_usedCodeSize = 0;
    // Scans back from the end for the last word that differs from the blank word. The used size
    // counts up to and including it. For example, with 100 words and the last non-blank word at
    // index 41, the result is 42; an all-blank buffer gives 0.
    for (uint32_t i = words; i > 0; --i) {
        if (m_code[i - 1] != blank) {
            m_usedCodeSize = i;
            break;
        }
    }
    const std::vector<uint8_t> code = WordBytes({m_code.data(), words});
    // Only with the option area in use (A 0, B 1) and a rolling code is the code CRC masked at the
    // rolling-code address; otherwise it is a plain XMODEM CRC over the code bytes.
    const bool optionArea = m_eepromBlock.optionFlagA == 0 && m_eepromBlock.optionFlagB == 1;
    const uint16_t displayCrc = optionArea && (m_head.head.flags & kOtpFlagRolCode)
                                    ? CrcCcitt16Masked(code, m_eepromBlock.RolCodeAddress(), m_bitWidth, 0)
                                    : crc16Xmodem(code);

    std::string out = formatNumber(text(kWidth), m_bitWidth);
    // Capacity is the code size in units of 1024 words, rounded down: 1536 words show as 1.
    out += "\r\n" + formatNumber(text(kCapacity), m_head.head.codeSize.get() / 1024);
    out += "\r\n" + formatNumber(text(kCodeSize), m_usedCodeSize);
    out += "\r\n" + formatNumber(text(kCodeCrc), displayCrc);
    out += "\r\n" + formatNumber(text(kSignature), CalcCodeCrc());
    out += "\r\n" + formatNumber(text(kFileCrc), CalcFileCrc()) + "\r\n";

    const uint32_t base = OptionBase();
    for (uint32_t i = 0; i < kOtpOptionWordCount; ++i) {
        // Words 0 to 7 are chosen by the low mask and the rest by the high mask, at bit i % 8. For
        // example, word 10 is listed when bit 2 of the high mask is set.
        const uint8_t mask = i < 8 ? m_head.trailer.optionMaskLow : m_head.trailer.optionMaskHigh;
        if ((mask >> (i % 8)) & 1)
            out += format("OPTION[0x%04X]: 0x%04X\r\n", base + i, unsigned{*m_head.OptionWord(kOtpOptionBase + i)});
    }
    // Bounded by both the record's count and the loaded table, so a count larger than the table
    // never indexes past it.
    const size_t items = std::min<size_t>(m_caliBrate.count, m_calibrate.size());
    for (size_t k = 0; k < items; ++k) {
        if (!CaliBrate::Bit(m_caliBrate.enableMask, k)) continue;
        out += m_calibrate[k].name + format(":   %dV\r\n", CaliBrate::Bit(m_caliBrate.voltageMask, k) ? 3 : 5);
    }
    if (m_head.head.flags & kOtpFlagRolCode) {
        const uint8_t* r = m_rolCode.bytes;
        // The step is little-endian in bytes 9 and 10. The initial value is printed from bytes 1
        // to 8 for a 16-bit width, and from bytes 1 to 4 otherwise.
        out += format("滚码步长: %06d\r\n", r[9] | r[10] << 8);
        out += format("滚码初始值: 0x%02X", unsigned{r[1]});
        for (int i = 2; i <= (m_bitWidth == 16 ? 8 : 4); ++i) out += format("%02X", unsigned{r[i]});
        out += format("\r\n滚码初始地址: 0x%02X%02X", unsigned{m_eepromBlock.rolCodeAddress[0]},
                      unsigned{m_eepromBlock.rolCodeAddress[1]});
    }
    if (const uint32_t limit = m_head.head.programLimit.get(); limit != 0) {
        // The rolling-code lines end without CRLF, so one is added to keep the limit on its own
        // line.
        if (!out.ends_with("\r\n")) out += "\r\n";
        out += formatNumber(text(kProgramLimit), limit);
    }
    return out;
}

void CMtpBurner::ShowInfo() {
    const std::string summary = FormatInfoText();
    // The pane takes the summary line by line, so no entry is cut.
    CLogOutput& log = CLogOutput::Instance();
    log.Clear();
    // Each piece keeps its own CRLF; a last piece without one is taken whole, so no text is
    // dropped.
    for (size_t from = 0; from < summary.size();) {
        const size_t end = summary.find("\r\n", from);
        const size_t next = end == std::string::npos ? summary.size() : end + 2;
        log.PrintText(0, std::string_view(summary).substr(from, next - from));
        from = next;
    }
    ShowLoadNotice();
    // The summary shows in the middle of a read too: through the run then.
    if (!Views()) return;
    // The three rows are a plain XMODEM CRC over the viewed code, the chip signature and the file
    // CRC.
    const unsigned plainCrc = crc16Xmodem(WordBytes({m_code.data(), ViewWords()}));
    const unsigned chipCrc = CalcCodeCrc();
    const unsigned fileCrc = CalcFileCrc();
    ShowChecksumRows(kMtpFamilyFiles.checksumCaptions, plainCrc, chipCrc, fileCrc, m_head.head.codeSize.get());
    ShowResult(kResultChip);
}

// ---- the chip read back

bool CMtpBurner::ReadChip() {
    const auto text = [this](int id) { return viewText(id, m_language); };
    SetUiLanguage();
    ShowResult(kResultWait);
    // Clamped to kOtpCodeWords, so the fixed-size code buffer below is never written past by the
    // piece reads.
    const uint32_t words = std::min<uint32_t>(m_head.head.codeSize.get(), static_cast<uint32_t>(kOtpCodeWords));
    std::vector<uint8_t> code(kOtpCodeWords * 2, 0);
    std::vector<uint8_t> eeprom(64 * 1024, 0);
    std::array<uint8_t, kReadOptionWords * 2> options{};
    std::array<uint8_t, 32> programmerHead{};
    // The file's summary is shown before the read starts; ShowInfo itself skips the checksum rows
    // when there are no views.
    ShowInfo();

    // The special chip's EEPROM is read as 512 bytes of words; the burner's
    // own size stays as it is, so nothing outside the read sees another.
    const uint32_t eepromSize = m_specialChip ? static_cast<uint32_t>(kSpecialEepromRead) : m_eepromSize;
    // A request the programmer did not carry out, and where when it read.
    const auto fail = [this](const std::string& line, std::optional<uint32_t> address = std::nullopt,
                             std::optional<StepCause> cause = std::nullopt) {
        // Every failed request logs its step and returns FailJob's result, so each early return
        // below ends the job the same way.
        FailStep("read", line, address, cause);
        return FailJob();
    };
    // The CIF must be loaded first, because its 32 bytes are the first block sent to the
    // programmer.
    if (!LoadCif()) {
        LogLine(text(kCifMissing));
        return FailJob();
    }

    COtpUsbPack& link = Link();
    if (!link.WriteBlock32(m_cif.data())) return fail(text(kFeatureFailed));
    // The record is bytes 2 to 6 of the EEPROM block: scValue, the rolling-code address and
    // optionFlagA. Chip id and model go as the two value bytes; the MTP pack sends both.
    if (!link.SendFeature(m_eepromBlock.Bytes().subspan(2, 5).data(), m_head.trailer.chipId, m_eepromBlock.model))
        return fail(text(kPowerOnFailed), std::nullopt, ChipCause());
    processClock().sleepFor(std::chrono::milliseconds(200));
    // The chip-id check runs only through a LINK device; otherwise the read goes straight on after
    // the second pause.
    if (m_device.IsLink()) {
        const std::string mismatch(BurnerErrorText(kChipIdMismatch));
        if (!link.SendCmd(kCmdGetChipId)) {
            LogLine(text(kChipIdFailed));
            return fail(mismatch);
        }
        // The programmer answers for the chip: its silence is its own, told
        // after the chip's line.
        std::array<uint8_t, 32> id{};
        if (!link.ReadAck(id.data(), static_cast<uint32_t>(id.size()), kChipIdTries))
            return fail(mismatch, std::nullopt, ChipCause());
        // Only the first reply byte is compared, against chipId2.
        if (id[0] != m_head.trailer.chipId2) return fail(mismatch, std::nullopt, StepCause::Mismatch);
    }
    processClock().sleepFor(std::chrono::milliseconds(200));
    // The 32-byte programmer head at flash 0 is kept; its bytes 4 and 5 later give the
    // rolling-code address.
    if (!link.ReadFlash(0, programmerHead.data(), static_cast<uint32_t>(programmerHead.size()), kTimeoutMs))
        return fail(formatTwo(JobText(otp_job_text::kReadFailed), 0, static_cast<unsigned>(programmerHead.size())), 0);

    // The progress range counts 16-word pieces, and k counts them from 1. For example, 4096 words
    // give a range of 256.
    ProgressRange(static_cast<int>(words / 16));
    for (uint32_t w = 0, k = 1; w < words; w += 16, ++k) {
        if (!link.ReadCode(w, 0, &code[2 * w], kPiece, kTimeoutMs)) return fail(text(kCodeReadFailed), w);
        ProgressPos(static_cast<int>(k));
    }
    const uint32_t base = OptionBase();
    const size_t optionPieces = m_specialChip ? 3 : 2;
    for (size_t k = 0; k < optionPieces; ++k)
        if (!link.ReadCode(static_cast<uint32_t>(base + 16 * k), 0, &options[kPiece * k], kPiece, kTimeoutMs))
            return fail(text(kOptionReadFailed), static_cast<uint32_t>(base + 16 * k));
    if (m_specialChip) {
        // A special chip's EEPROM is addressed in words: w steps 16 words, stored at byte 2w. An
        // ordinary chip's EEPROM is addressed in bytes, in steps of 32.
        for (uint32_t w = 0; w < eepromSize / 2; w += 16)
            if (!link.ReadBlockAck(w, &eeprom[2 * w], kPiece, kTimeoutMs)) return fail(text(kEepromReadFailed), w);
    } else {
        for (uint32_t b = 0; b < eepromSize; b += kPiece)
            if (!link.ReadBlockAck(b, &eeprom[b], kPiece, kTimeoutMs)) return fail(text(kEepromReadFailed), b);
    }
    processClock().sleepFor(std::chrono::milliseconds(100));
    if (!link.PowerOff()) return fail(text(kPowerOffFailed));

    const std::vector<uint16_t> optionWords = BytesAsWords(options);
    // In the older layout (A 0, B 0) the options live in the head only, so each of the first eight
    // read words selected in mask byte 0 is written back into the head's option words.
    const bool older = m_eepromBlock.optionFlagA == 0 && m_eepromBlock.optionFlagB == 0;
    if (older)
        for (uint32_t i = 0; i < 8; ++i)
            if ((m_optionMask.bytes[0] >> i) & 1) m_head.SetOptionWord(kOtpOptionBase + i, optionWords[i]);

    std::string view = "OPTION:\r\n";
    const size_t listed = m_specialChip ? 40 : 32;
    for (size_t i = 0; i < listed; ++i) view += FormatOptionLine(static_cast<uint32_t>(base + i), optionWords[i]);
    view += "\r\n";

    const std::span<const uint8_t> readCode(code.data(), words * 2u);
    // The address is taken big-endian from the programmer's head, not from the file. Masking
    // applies only when it is nonzero and the head has the rolling-code flag.
    const uint16_t rolAddress = static_cast<uint16_t>(programmerHead[4] << 8 | programmerHead[5]);
    const bool masked = rolAddress != 0 && (m_head.head.flags & kOtpFlagRolCode);
    // The code CRC is seeded with the given value, so the option or head CRC chains into it.
    const auto overCode = [&](uint16_t crc) {
        return masked ? CrcCcitt16Masked(readCode, rolAddress, m_bitWidth, crc) : crc16Xmodem(readCode, crc);
    };
    view += formatNumber(text(kCodeChecksum), overCode(0)) + "\r\n";

    const std::span<const uint8_t> readEeprom(eeprom.data(), eepromSize);
    uint16_t signature = 0;
    std::optional<uint16_t> halfEeprom;
    if (m_eepromBlock.optionFlagA == 0 && m_eepromBlock.optionFlagB == 1) {
        // Option words the read does not reach count as 0.
        MtpOptionArea area{};
        area.clear();
        for (size_t i = 0; i < kReadOptionWords; ++i) area.SetWord(i, optionWords[i]);
        signature = overCode(CrcSelectedWords(area, m_optionMask));
        if (m_head.head.flags & kOtpFlagEeprom) {
            const uint16_t afterCode = signature;
            signature = crc16Xmodem(readEeprom, afterCode);
            halfEeprom = crc16Xmodem(readEeprom.first(readEeprom.size() / 2), afterCode);
        }
    } else {
        // The option words a burn file's signature starts from.
        signature = overCode(crc16Xmodem(m_head.Bytes().subspan(16, 16)));
    }
    view += formatNumber(text(kChipSignature), signature);
    // The half-EEPROM signature is listed only for a special chip, whose 512-byte read has 256
    // bytes in each half.
    if (halfEeprom && m_specialChip) view += "\r\n" + format("芯片特征码(256Byte EEPROM)：0x%04X", unsigned{*halfEeprom});
    view += "\r\n\r\nCODE:\r\n" + FormatWords(BytesAsWords(readCode));
    const std::string& fragment = m_keys.modelFragment;
    // The EEPROM is listed unless the chip name contains the model fragment. An empty fragment
    // always lists it when the size is nonzero.
    if (eepromSize != 0 && (fragment.empty() || m_strChipName.find(fragment) == std::string::npos))
        view += "\r\nEEPROM:\r\n" + FormatBytes(readEeprom, m_specialChip);
    // Without views the read result is not shown, but the read still counts as successful.
    if (BurnerViews* views = Views()) views->SetMemoryText(view);
    return true;
}

}  // namespace quenlor

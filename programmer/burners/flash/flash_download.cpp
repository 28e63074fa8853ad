// Download of the whole Flash project into the stand-alone programmer's own
// memory, and the check that the programmer still holds the current one.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/language.h"
#include "programmer/burners/flash/flash_block_memory.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/flash/flash_commands.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/usb_package.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

namespace {

using std::chrono::milliseconds;

// Areas of the programmer's own memory used by the 24-bit block commands, shifted by m_bankOffset.
// Every path here sets m_bankOffset to 0 before use.
constexpr uint32_t kConfigAddress = 0x18000;
constexpr uint32_t kEepromImageAddress = 0x1A000;
constexpr uint32_t kOptionAddress = 0x1E000;
constexpr uint32_t kCodeAddress = 0x20000;
// Where the mark sits inside the config copy in programmer memory; CheckProgrammerData reads it
// back from there.
constexpr uint32_t kMarkAddress = kConfigAddress + offsetof(FlashChipConfig, projectMark);
// Code is written and read back in blocks of this size, each of which the commands split again
// into 32-byte pieces.
constexpr uint32_t kCodeBlock = 4096;
// Fail text used by DownloadConfig when the bound-UID check rejects the programmer.
constexpr const char* kUidNotBound = "当前烧录文件不包括此U_ID，请重新配置烧录文件！";

void pause(int ms) { processClock().sleepFor(milliseconds(ms)); }

// A report of the programmer's own (not of the command set): report id 0,
// then the bytes given.
bool sendRaw(LinkSession& session, std::initializer_list<uint8_t> bytes) {
    // Byte 0 stays the report id 0 and every byte after those given is zero.
    std::array<uint8_t, 65> report{};
    std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
    return session.SendReport(report.data(), 1000);
}

}  // namespace

uint16_t CFlashBurner::DownloadMark() const {
    // The mark field and the programmer UID are zeroed in a copy, so the mark does not depend on
    // itself or on which programmer gets the download.
    FlashChipConfig config = *m_config;
    config.projectMark.set(0);
    std::fill(std::begin(config.programmerUid), std::end(config.programmerUid), uint8_t{0});
    uint16_t crc = crc16Xmodem(config.bytes());
    crc = crc16Xmodem(std::span<const uint8_t>(m_options->bytes, sizeof m_options->bytes), crc);
    // CRC16-XMODEM is chained over config, options, code and EEPROM in that order. Only the
    // ROM-sized part of the code and at most kFlashEepromSize EEPROM bytes count, so bytes past
    // those never change the mark.
    crc = crc16Xmodem(std::span<const uint8_t>(m_code.data(), std::min<size_t>(RomSize(), m_code.size())), crc);
    return crc16Xmodem(std::span<const uint8_t>(m_eeprom.data(), std::min(kFlashEepromSize, m_eeprom.size())), crc);
}

bool CFlashBurner::DownloadToProgrammer() {
    // ConfirmIapEwp can end the download before anything is shown or sent.
    if (!ConfirmIapEwp()) return false;
    ForgetStepFailure();
    CLogOutput& log = CLogOutput::Instance();
    ShowResult(kResultWait);
    ShowInfo();
    log.PrintText(1, m_language == kLangChinese ? "开始下载..." : "Start downloading...");
    bool ok = false;
    // lastCodeAddr is inclusive, so the end is one past it: a last address of 0xFFFF needs a ROM
    // of at least 0x10000 bytes.
    const uint32_t codeEnd = m_config->lastCodeAddr.get() + 1;
    if (RomSize() < codeEnd) {
        char text[160];
        std::snprintf(text, sizeof text, Text(IDS_CODE_EXCEEDS_ROM).c_str(), codeEnd);
        Fail(text, std::nullopt, StepCause::Mismatch);
    } else {
        ok = IsTq() ? DownloadTq() : DownloadLink();
    }
    // The failing part has already called Fail with its own text; this only names the step and
    // shows the fail result.
    if (!ok) {
        FailedStep("Download");
        ShowResult(kResultFail);
        return false;
    }
    log.PrintText(1, m_language == kLangChinese ? "下载完成" : "Download finished");
    ShowResult(kResultPass);
    return true;
}

bool CFlashBurner::DownloadTq() {
    try {
        pause(100);
        // The online-mode result is ignored; the download goes on after 100 ms pauses on either
        // side.
        Commands().FlashCmdSetOnlineMode();
        pause(100);
        m_bankOffset = 0;
        // The area logs its own failure; the download's end tells the rest.
        if (!CheckDownloadLimit()) return false;
        // Config, options, code, EEPROM data, the limit area, then the programmer info; the first
        // failure stops the rest.
        if (!DownloadConfig() || !DownloadOption() || !DownloadCode() || !DownloadData() || !WriteLimitArea() ||
            !DownloadProgrammerInfo())
            return false;
        // Sent only after every area verified; its outcome does not change the result.
        SendStartCommand();
        return true;
    } catch (const std::exception& e) {
        FailWithException(e.what());
        return false;
    }
}

bool CFlashBurner::DownloadLink() {
    try {
        m_bankOffset = 0;
        if (!CheckDownloadLimit()) return false;
        if (!DownloadConfig() || !DownloadOption()) return false;
        // Whole 4 KB blocks, then the rest: the compare covers the whole ROM.
        if (!DownloadCode()) return false;
        // LINK writes the EEPROM image with the code texts and has no programmer-info step.
        if (!TransferRegion(kEepromImageAddress, m_eeprom.data(), kFlashEepromSize, IDS_WRITE_CODE_FAILED,
                            IDS_READ_CODE_FAILED, IDS_VERIFY_CODE_FAILED))
            return false;
        if (!WriteLimitArea()) return false;
        // A raw 0x35 report ends the LINK download; its send result is ignored.
        sendRaw(Session(), {0x35});
        return true;
    } catch (const std::exception& e) {
        FailWithException(e.what());
        return false;
    }
}

bool CFlashBurner::CheckDownloadLimit() {
    // A fresh area is made per download and kept, so WriteLimitArea can later write back what this
    // check charged.
    m_limitArea = std::make_unique<ProgrammerLimitArea>(kFlashLimitRules, m_language, m_bankOffset);
    FlashBlockMemory memory(Commands());
    // The check reads programmer memory through the block commands wrapped by FlashBlockMemory.
    const bool ok = m_limitArea->CheckDownloadLimit(memory, {m_limit.downloadLimit, m_limit.limitStamp});
    if (!ok) {
        Fail(m_limitArea->message());
        return false;
    }
    // A passing check may still carry a notice, which is logged.
    if (!m_limitArea->message().empty()) CLogOutput::Instance().PrintTimedLine(m_limitArea->message());
    return true;
}

bool CFlashBurner::WriteLimitArea() {
    // Without a prior limit check there is nothing to write back, and that counts as success.
    if (!m_limitArea) return true;
    FlashBlockMemory memory(Commands());
    // The programmer's memory was not erased: only what this download
    // charged goes back.
    if (m_limitArea->WriteLimitChanges(memory)) return true;
    Fail(m_limitArea->message());
    return false;
}

bool CFlashBurner::CheckBoundUid() {
    ProgrammerLimitArea area(kFlashLimitRules, m_language);
    ProgrammerUid programmer{};
    std::copy_n(m_config->programmerUid, programmer.size(), programmer.begin());
    // The bound list is passed as the raw bytes of the whole array, together with the count the
    // file gives.
    const auto* ids = reinterpret_cast<const uint8_t*>(m_limit.boundUids.data());
    const bool ok =
        area.CheckBoundUid(std::span<const uint8_t>(ids, sizeof m_limit.boundUids), m_limit.boundUidCount, programmer);
    // A list longer than the file holds says so; a plain mismatch has its
    // caller's text.
    if (!ok && !area.message().empty()) CLogOutput::Instance().PrintTimedLine(area.message());
    return ok;
}

bool CFlashBurner::TransferRegion(uint32_t address, const uint8_t* data, uint32_t length, int writeText,
                                  int readText, int verifyText, bool eeprom) {
    return TransferRegion(address, data, length, Text(writeText), Text(readText), Text(verifyText), eeprom);
}

bool CFlashBurner::TransferRegion(uint32_t address, const uint8_t* data, uint32_t length,
                                  const std::string& writeText, const std::string& readText,
                                  const std::string& verifyText, bool eeprom) {
    // EEPROM addresses go unshifted to the 16-bit commands; programmer-memory addresses get the
    // bank offset and the 24-bit commands.
    const uint32_t at = eeprom ? address : m_bankOffset + address;
    pause(5);
    if (!(eeprom ? Commands().FlashCmdWriteBlock16(data, at, length)
                 : Commands().FlashCmdWriteBlock24(data, at, length))) {
        Fail(writeText);
        return false;
    }
    // The read-back goes into its own buffer, so the compare checks what the programmer holds.
    std::vector<uint8_t> back(length);
    pause(5);
    if (!(eeprom ? Commands().FlashCmdReadBlock16(back.data(), at, length)
                 : Commands().FlashCmdReadBlock24(back.data(), at, length))) {
        Fail(readText);
        return false;
    }
    if (const auto differs = std::mismatch(back.begin(), back.end(), data).first; differs != back.end()) {
        // The reported address is that of the first differing byte; at 0x18000 with a mismatch at
        // index 10, this gives 0x1800A.
        Fail(verifyText, at + static_cast<uint32_t>(differs - back.begin()), StepCause::Mismatch);
        return false;
    }
    return true;
}

bool CFlashBurner::DownloadConfig() {
    if (m_pLink) {
        bool disagreed = false;
        // With a link open, the UID is read from the programmer; no reply and a disagreeing answer
        // get different texts.
        const std::optional<ProgrammerUid> uid = readProgrammerUid(*m_pLink, &disagreed);
        if (!uid) {
            Fail(Text(disagreed ? IDS_PROGRAMMER_UID_UNRELIABLE : IDS_PROGRAMMER_UID_NO_REPLY));
            return false;
        }
        // Stored into the config itself, so both the bound-UID check and the downloaded copy carry
        // it.
        std::copy(uid->begin(), uid->end(), m_config->programmerUid);
    }
    if (!CheckBoundUid()) {
        Fail(kUidNotBound, std::nullopt, StepCause::Mismatch);
        return false;
    }
    // The programmer's copy carries the mark of the whole project.
    FlashChipConfig copy = *m_config;
    // Only the copy gets the mark; m_config keeps its own mark field unchanged.
    copy.projectMark.set(DownloadMark());
    return TransferRegion(kConfigAddress, copy.bytes().data(), sizeof copy, IDS_WRITE_INFO_FAILED,
                          IDS_READ_INFO_FAILED, IDS_VERIFY_INFO_FAILED);
}

bool CFlashBurner::DownloadOption() {
    return TransferRegion(kOptionAddress, m_options->bytes, sizeof m_options->bytes, IDS_WRITE_OPTION_FAILED,
                          IDS_READ_OPTION_FAILED, IDS_VERIFY_OPTION_FAILED);
}

bool CFlashBurner::DownloadCode() {
    // Code past RomSize is never sent, and a code buffer shorter than the ROM limits it instead.
    const uint32_t rom = std::min<uint32_t>(RomSize(), static_cast<uint32_t>(m_code.size()));
    // For rom = 10000, this gives 2 whole blocks and a rest of 1808 bytes.
    const uint32_t blocks = rom / kCodeBlock;
    const uint32_t rest = rom % kCodeBlock;
    // Progress counts each whole block twice, once written and once read; the rest adds no step.
    ProgressRange(static_cast<int>(2 * blocks));
    const uint32_t base = m_bankOffset + kCodeAddress;
    for (uint32_t i = 0; i < blocks; ++i) {
        ProgressPos(static_cast<int>(i));
        pause(5);
        if (!Commands().FlashCmdWriteBlock24(m_code.data() + i * kCodeBlock, base + i * kCodeBlock, kCodeBlock)) {
            Fail(Text(IDS_WRITE_CODE_FAILED));
            return false;
        }
    }
    if (rest &&
        !Commands().FlashCmdWriteBlock24(m_code.data() + blocks * kCodeBlock, base + blocks * kCodeBlock, rest)) {
        Fail(Text(IDS_WRITE_CODE_FAILED));
        return false;
    }
    // All code is written before any is read back, and the whole range is then compared once.
    std::vector<uint8_t> back(rom);
    for (uint32_t j = 0; j < blocks; ++j) {
        pause(5);
        if (!Commands().FlashCmdReadBlock24(back.data() + j * kCodeBlock, base + j * kCodeBlock, kCodeBlock)) {
            Fail(Text(IDS_READ_CODE_FAILED));
            return false;
        }
        ProgressPos(static_cast<int>(blocks + j + 1));
    }
    if (rest && !Commands().FlashCmdReadBlock24(back.data() + blocks * kCodeBlock, base + blocks * kCodeBlock, rest)) {
        Fail(Text(IDS_READ_CODE_FAILED));
        return false;
    }
    if (const auto differs = std::mismatch(back.begin(), back.end(), m_code.begin()).first; differs != back.end()) {
        // The address is in programmer memory; base 0x20000 with index 0x1234 gives 0x21234.
        Fail(Text(IDS_VERIFY_CODE_FAILED), base + static_cast<uint32_t>(differs - back.begin()), StepCause::Mismatch);
        return false;
    }
    return true;
}

bool CFlashBurner::DownloadData() {
    // Same EEPROM image region as in DownloadLink, with its own fail texts.
    return TransferRegion(kEepromImageAddress, m_eeprom.data(), kFlashEepromSize, "写DATA失败！", "读DATA失败！",
                          "校验DATA失败！");
}

bool CFlashBurner::DownloadProgrammerInfo() {
    const uint8_t* config = m_config->bytes().data();
    // Three parts of the programmer's EEPROM via the 16-bit commands: 16 config bytes from offset
    // 440 to address 0, 32 bytes of m_senior to address 96, and the 4 lastCodeAddr bytes to
    // address 243.
    return TransferRegion(0, config + 440, 16, IDS_WRITE_EEPROM_FAILED, IDS_READ_EEPROM_FAILED,
                          IDS_VERIFY_EEPROM_FAILED, true) &&
           TransferRegion(96, m_senior.bytes + 96, 32, IDS_WRITE_EEPROM_FAILED, IDS_READ_EEPROM_FAILED,
                          IDS_VERIFY_EEPROM_FAILED, true) &&
           TransferRegion(243, config + offsetof(FlashChipConfig, lastCodeAddr), 4, IDS_WRITE_EEPROM_FAILED,
                          IDS_READ_EEPROM_FAILED, IDS_VERIFY_EEPROM_FAILED, true);
}

void CFlashBurner::SendStartCommand() {
    pause(5);
    // When the send fails, nothing is awaited.
    if (!sendRaw(Session(), {0x01, 0x42})) return;
    uint8_t reply = 0;
    // Up to four 2-second waits for one reply byte. Its value is not checked, and no reply at all
    // is not a failure.
    for (int i = 0; i < 4; ++i)
        if (Session().AwaitReply(&reply, 1, ReplyWait::once(2000))) return;
}

bool CFlashBurner::CheckProgrammerData() {
    m_bankOffset = 0;
    std::array<uint8_t, 4> held{};
    // Reads 4 bytes at the mark's place, but only the first two take part in the compare.
    if (!Commands().FlashCmdReadBlock24(held.data(), kMarkAddress, static_cast<uint32_t>(held.size()))) {
        // The worker gives up without a line of its own.
        Fail(Text(IDS_READ_INFO_FAILED));
        return FailedStep("CheckProgrammerData");
    }
    const uint16_t mark = DownloadMark();
    // Low byte first, as the mark was stored. A different mark starts a full download, and only
    // that download's failure fails the check.
    if ((held[0] | held[1] << 8) != mark && !DownloadToProgrammer()) return false;
    // The pause follows both a matching mark and a finished download.
    pause(100);
    return true;
}

}  // namespace quenlor

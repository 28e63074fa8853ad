// Reading a Flash chip back: code, option area and EEPROM, shown as a dump
// with the code and chip checksums.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/flash/flash_commands.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "protocol/flash_protocol.h"

namespace quenlor {

using namespace flash;

namespace {

// Each read- or write-channel record carries 32 bytes, so channel reads, option write-back and the
// refresh length all step in this unit.
constexpr uint32_t kChunk = 32;
// The option page's write-back: on TQ the series in the read's course (or
// after its failure) and one more when that one fails; through the probe at
// most two after a failure. Each has time of its own whatever the read left.
// A series is at most 31 requests (some 20 through the probe, its reconnect
// included): a live programmer does it in well under a second, one 1.2 s
// late with every reply in under 40 s; one that answers each only after a
// read's time-out (2 s) does not. So the write-back ends within 80 s, and a
// read or verify within its own budget and those.
constexpr int kOptionWriteBacks = 2;
// Each write-back series runs under its own deadline of this length, independent of whatever the
// read's budget has left.
constexpr std::chrono::seconds kOptionWriteBackTime{40};
// Mode arguments for FlashCmdSetReadMode. TqReadChannel passes kReadModeRead before reading a
// record, and RestoreOptionPageTq passes kReadModeWrite before writing one.
constexpr uint8_t kReadModeRead = 4;
constexpr uint8_t kReadModeWrite = 2;
constexpr uint8_t kRegEepromAddress = 0x94;
constexpr uint8_t kRegEepromData = 0x95;

// Bit `index` of a bit array that starts at byte `first`, least significant bit first. For
// example, first 137 with index 10 tests bit 2 of byte 138.
bool bit(const uint8_t* bytes, size_t first, size_t index) {
    return bytes[first + index / 8] & (1u << (index % 8));
}

// snprintf bounds the output to the 64-byte buffer, so longer text is truncated.
std::string formatted(const char* format, unsigned value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Series 3 reads 128 bytes with m_special602 and 64 without. Every other series reads the whole
// m_readOption buffer.
uint32_t CFlashBurner::OptionReadLength() const {
    if (m_series == 3) return m_special602 ? 128 : 64;
    return static_cast<uint32_t>(m_readOption.size());
}

// Protection flags are tested only for the blocks or pages the ROM covers. For example, rom 20000
// gives 3 blocks of 8 KiB and 5 pages of 4 KiB. Series 0 then checks bytes 160, 162 and 164 for
// non-zero values. Series 1 checks bits 0-3 of byte 137 and bit 0 of byte 141. Series 3 and
// unknown series never report protection.
bool CFlashBurner::IsReadProtected(const unsigned char* o) const {
    const uint32_t rom = RomSize();
    const size_t blocks = (rom + 8191) / 8192;
    const size_t pages = (rom + 4095) / 4096;
    switch (m_series) {
    case 0:
        for (size_t i = 0; i < blocks && 160 + 2 * i < m_readOption.size(); ++i)
            if (o[160 + 2 * i]) return true;
        return false;
    case 1:
        for (size_t i = 0; i < pages && i < 8; ++i)
            if (i < 4 ? bit(o, 137, i) : bit(o, 141, i - 4)) return true;
        return false;
    case 2:
        // The alternative-layout chips are not in this chip list.
        for (size_t i = 0; i < pages && i < 8; ++i)
            if (bit(o, 130, i)) return true;
        return false;
    case 4:
        for (size_t i = 0; i < pages && i < 16; ++i)
            if (i < 8 ? bit(o, 130, i) : bit(o, 134, i - 8)) return true;
        return false;
    default:
        return false;
    }
}

// The result is only the connect's. The 100 ms pause separates the disconnect from the new
// connection.
bool CFlashBurner::Reconnect() {
    DisconnectTarget();
    processClock().sleepFor(std::chrono::milliseconds(100));
    return ConnectTarget();
}

bool CFlashBurner::TqEepromSetup() {
    // The six bytes are run on the target before EEPROM channel reads. The returned status is not
    // checked; only the command's success counts.
    const std::array<uint8_t, 6> program = {m_config->sfrAddr[10], kRegEepromAddress, kMovDirect,
                                            m_config->sfrData[10], kRegEepromData,    kMovDirect};
    uint8_t status = 0;
    if (Commands().FlashCmdRunInstruction(program, status)) return true;
    Fail("MCU运行独立指令失败!");
    return false;
}

bool CFlashBurner::TqReadChannel(uint16_t address, uint8_t* out, uint32_t length, const std::string& modeText,
                                 const std::string& readText) {
    // Length 70 gives records at address, address+32 and address+64, copying 32, 32 and 6 bytes.
    // The address is truncated to 16 bits.
    for (uint32_t done = 0; done < length; done += kChunk) {
        uint8_t status = 0;
        if (!Commands().FlashCmdSetReadMode(static_cast<uint16_t>(address + done), kReadModeRead, status)) {
            Fail(modeText);
            return false;
        }
        std::array<uint8_t, 32> record{};
        uint8_t byte = 0;
        if (!Commands().FlashCmdReadChannel(record, 0, byte)) {
            Fail(readText);
            return false;
        }
        std::copy_n(record.begin(), std::min(kChunk, length - done), out + done);
    }
    return true;
}

bool CFlashBurner::ReadOptionArea(uint32_t length) {
    if (IsTq()) {
        return TqAreaSetup(true) && TqReadChannel(0, m_readOption.data(), length, "FlashReadModeSet Fail!",
                                                  Text(IDS_READ_OPTION_FAILED));
    }
    // The probe's chip has an option area of its own size.
    const uint32_t optionRead = std::min(length, kOptionAreaSize);
    for (uint32_t at = 0; at < optionRead; at += 16) {
        if (!Commands().FlashCmdMemRead(m_readOption.data() + at, kFlashOptionArea, kOptionAreaKey,
                                       static_cast<uint16_t>(at), std::min(16u, optionRead - at))) {
            Fail(Text(IDS_READ_OPTION_FAILED));
            return false;
        }
    }
    return true;
}

uint32_t CFlashBurner::OptionRefreshLength() const {
    const FlashChipConfig& c = *m_config;
    // A sector count of 0 counts as 1. The product is clamped to 128 up to the saved buffer's
    // size, then rounded up to 32. For example, a 200-byte sector gives 224, and 100 gives 128.
    const uint32_t sector = c.ebSectorSize[3].get() * std::max<uint32_t>(c.ebSectorNum[3], 1);
    const uint32_t length = std::clamp<uint32_t>(sector, 128, static_cast<uint32_t>(m_savedOption.size()));
    return (length + kChunk - 1) / kChunk * kChunk;
}

// The saved bytes are what the erase takes (the option sector), not only page
// 0: a sector larger than the page would otherwise lose the rest on every read.
bool CFlashBurner::SaveOptionPageTq() {
    // Cleared first, so a failure before the erase never leads to writing back bytes from an
    // earlier read.
    m_optionSaved = false;
    m_optionWriteBacks = 0;
    if (!TqAreaSetup(true)) return false;
    std::array<uint8_t, 2> flag{};
    std::array<uint8_t, 32> record{};
    uint8_t status = 0, byte = 0;
    if (!Commands().FlashCmdSetReadMode(FlashOptionBlock::kRvcfg0, kReadModeRead, status)) {
        Fail("FlashReadModeSet Fail!");
        return false;
    }
    if (!Commands().FlashCmdReadChannel(record, 0, byte)) {
        Fail(Text(IDS_READ_OPTION_FAILED));
        return false;
    }
    std::copy_n(record.begin(), flag.size(), flag.begin());
    // A zero first byte at kRvcfg0 means nothing is saved or erased. The refresh is skipped and
    // m_optionSaved stays false, so the later write-back is skipped too.
    if (flag[0] == 0) return Reconnect();
    if (!TqReadChannel(0, m_savedOption.data(), OptionRefreshLength(), "FlashReadModeSet Fail!",
                       Text(IDS_READ_OPTION_FAILED)))
        return false;
    // The saved copy is taken under one connection and the erase runs under a fresh one.
    if (!Reconnect() || !TqAreaSetup(true)) return false;
    const FlashChipConfig& c = *m_config;
    m_optionSaved = true;  // whatever the erase answers, the page may be gone
    // Two SFR byte pairs form 16-bit values, low byte first. For example, sfrAddr[6]=0x34 and
    // sfrAddr[7]=0x12 give 0x1234. Size, count and time come from erase block 3.
    if (!Commands().FlashCmdTqErase({1, 0, 0, 0, 0, 0, 0, 0}, static_cast<uint16_t>(c.sfrAddr[6] | c.sfrAddr[7] << 8),
                         static_cast<uint16_t>(c.sfrData[6] | c.sfrData[7] << 8), c.ebSectorSize[3].get(),
                         c.ebSectorNum[3], c.eraseTime[3], 32, status)) {
        Fail("Erase OPTION Fail!");
        return false;
    }
    // The finish command's result is not checked; the reconnect decides success.
    Commands().FlashCmdTqFinish();
    return Reconnect();
}

bool CFlashBurner::RestoreOptionPageTq() {
    if (!Reconnect() || !TqAreaSetup(true)) return false;
    for (uint32_t i = 0; i < OptionRefreshLength() / kChunk; ++i) {
        uint8_t status = 0;
        if (!Commands().FlashCmdSetReadMode(static_cast<uint16_t>(i * kChunk), kReadModeWrite, status)) {
            Fail("FlashReadModeSet Fail!");
            return false;
        }
        if (!Commands().FlashCmdWriteChannel(m_savedOption.data() + i * kChunk, status)) {
            Fail(Text(IDS_READ_OPTION_FAILED));
            return false;
        }
    }
    // Cleared only after every record is written, so a partial write-back leaves the page marked
    // for another attempt.
    m_optionSaved = false;
    return true;
}

bool CFlashBurner::WriteOptionPageBackTq() {
    // The attempt is counted before it runs, so a failing series still uses one of the
    // kOptionWriteBacks.
    ++m_optionWriteBacks;
    const ScopedOperationDeadline own(Session(), kOptionWriteBackTime, ScopedOperationDeadline::OfItsOwn{});
    return RestoreOptionPageTq();
}

bool CFlashBurner::OptionPageBackAfterFailureTq() {
    // With nothing saved, it returns false at once and leaves the recorded failure for the caller.
    if (!m_optionSaved) return false;
    // Taken before the retries, so a write-back's own failure does not replace the original
    // reason.
    std::optional<StepResult> reason = TakeStepFailure();
    // Stops once the page is back, after two series in all (one that already ran during the read
    // counts), or when the device is gone. For example, a failed write-back during the read leaves
    // the count at 1, so one more series runs.
    while (m_optionSaved && m_optionWriteBacks < kOptionWriteBacks && LinkCause() != StepCause::DeviceGone)
        WriteOptionPageBackTq();
    const bool back = !m_optionSaved;
    m_optionSaved = false;
    return FailedWithOptionPage(std::move(reason), back);
}

// The probe variant: up to two series, each with its own deadline. It stops at the first success
// or when the device is gone.
bool CFlashBurner::OptionPage0BackAfterFailureLink(const std::array<uint8_t, 128>& saved) {
    std::optional<StepResult> reason = TakeStepFailure();
    bool back = false;
    for (int series = 0; !back && series < kOptionWriteBacks && LinkCause() != StepCause::DeviceGone; ++series) {
        const ScopedOperationDeadline own(Session(), kOptionWriteBackTime, ScopedOperationDeadline::OfItsOwn{});
        back = WriteOptionPage0BackLink(saved);
    }
    return FailedWithOptionPage(std::move(reason), back);
}

bool CFlashBurner::FailedWithOptionPage(std::optional<StepResult> reason, bool back) {
    // If the caller had no reason, any failure recorded by the write-back becomes the reason.
    if (!reason) reason = TakeStepFailure();
    ForgetStepFailure();
    // With the page restored, the original failure is reported. If there was none, the result is a
    // plain false.
    if (back) return reason ? StepFailed(std::move(*reason)) : false;
    // The failure stays the reason; the user learns after it and its cause
    // that the page is not back.
    return StepFailedLeaving(std::move(reason), "Write OPTION0 Fail!");
}

bool CFlashBurner::ReadChipContents() {
    const FlashChipConfig& c = *m_config;
    // Sized for the ROM the configuration names, up to the largest it allows.
    const uint32_t rom = std::min<uint32_t>(RomSize(), static_cast<uint32_t>(kFlashCodeBufferSize));
    m_readCode.assign(rom, 0);
    m_readOption.fill(0);
    m_readEeprom.fill(0);
    if (!ConnectTarget()) return false;
    // The EEPROM is read when the data area appears in either the erase/blank mask or the
    // program/verify mask.
    const bool eepromUsed = ((c.eraseBlankAreas | c.programVerifyAreas) & kDataAreaBits) != 0;
    std::string text;
    if (!(IsTq() ? ReadChipTq(rom, eepromUsed, text) : ReadChipLink(rom, eepromUsed, text))) return false;
    LogReadChecksums(eepromUsed, text);
    return true;
}

// The programmer's read channel: code, the option area, then the EEPROM.
bool CFlashBurner::ReadChipTq(uint32_t rom, bool eepromUsed, std::string& text) {
    const uint32_t optionLength = OptionReadLength();
    const int chunks = static_cast<int>(rom / kChunk);
    // Only series 0 and 1 without m_rvcfg save and erase the option page before the code read and
    // write it back afterwards.
    const bool refresh = (m_series == 0 || m_series == 1) && !m_rvcfg;
    if (refresh && !SaveOptionPageTq()) return OptionPageBackAfterFailureTq();
    ProgressRange(chunks);
    for (int i = 0; i * kChunk < rom; ++i) {
        if (!TqReadChannel(static_cast<uint16_t>(i * kChunk), m_readCode.data() + i * kChunk,
                           std::min(kChunk, rom - i * kChunk), "FlashReadModeSet Fail!",
                           Text(IDS_READ_CODE_FAILED)))
            return refresh ? OptionPageBackAfterFailureTq() : false;
        ProgressPos(i + 1);
    }
    // Runs only if SaveOptionPageTq actually saved the page. Its failure goes through the retry
    // path, which may try once more.
    if (refresh && m_optionSaved && !WriteOptionPageBackTq()) return OptionPageBackAfterFailureTq();
    // Reconnects after the write-back's reconnects before the option area is read.
    if (!ConnectTarget() || !ReadOptionArea(optionLength)) return false;
    text = "OPTION:" + FormatHexDump(m_readOption.data(), optionLength) + "\r\nCODE:" +
           FormatHexDump(m_readCode.data(), rom);
    // Records read protection from the option bytes just read, using the per-series rules in
    // IsReadProtected.
    m_icpReadProtectSeen = IsReadProtected(m_readOption.data());
    if (!ConnectTarget()) return false;
    if (eepromUsed) {
        if (!TqEepromSetup() ||
            !TqReadChannel(0, m_readEeprom.data(), kFlashEepromSize, "目标IC读写模式设置失败!", "读EEPROM失败!"))
            return false;
        // Without m_hasDataArea the EEPROM is still read and still feeds the chip checksum, but it
        // is not shown.
        if (m_hasDataArea) text += "\r\nEEPROM:" + FormatHexDump(m_readEeprom.data(), kFlashEepromSize);
    }
    return true;
}

// Through the probe: code, the option area, then the EEPROM.
bool CFlashBurner::ReadChipLink(uint32_t rom, bool eepromUsed, std::string& text) {
    const FlashChipConfig& c = *m_config;
    const uint32_t optionLength = OptionReadLength();
    const int chunks = static_cast<int>(rom / kChunk);
    // On series 0 and 1 the probe path runs ProgramOptionLink before powering the target. If it
    // fails, nothing is read.
    if ((m_series == 0 || m_series == 1) && !ProgramOptionLink()) return false;
    if (!Commands().FlashCmdPowerOnTarget(0, c.porTime, c.dackMaxCount.get(), kRepower[0], kRepower[1], kRepower[2],
                                          kRepower[3])) {
        Fail("Power on failed.");
        return false;
    }
    ProgressRange(chunks);
    for (int i = 0; i * kChunk < rom; ++i) {
        const uint32_t n = std::min(kChunk, rom - i * kChunk);
        if (!Commands().FlashCmdMemRead(m_readCode.data() + i * kChunk, 0, 0, static_cast<uint16_t>(i * kChunk),
                                       n)) {
            Fail(Text(IDS_READ_CODE_FAILED));
            return false;
        }
        ProgressPos(i + 1);
    }
    text = "CODE:" + FormatHexDump(m_readCode.data(), rom);
    if (!ReadOptionArea(optionLength)) return false;
    text += "\r\nOPTION:" + FormatHexDump(m_readOption.data(), optionLength);
    m_icpReadProtectSeen = IsReadProtected(m_readOption.data());
    if (eepromUsed) {
        // EEPROM reads go 4 bytes at a time when the configuration's second program/verify sector
        // is under 16 bytes, and 16 bytes at a time otherwise.
        const uint32_t chunk = c.pvSectorSize[1].get() < 16 ? 4 : 16;
        for (uint32_t at = 0; at < kFlashEepromSize; at += chunk) {
            if (!Commands().FlashCmdMemRead(m_readEeprom.data() + at, c.sfrAddr[10], c.sfrData[10],
                                 static_cast<uint16_t>(at), chunk)) {
                Fail("读EEPROM失败!");
                return false;
            }
        }
        if (m_hasDataArea) text += "\r\nEEPROM:" + FormatHexDump(m_readEeprom.data(), kFlashEepromSize);
    }
    return true;
}

// The view shows what was read; the log its code and chip checksums.
void CFlashBurner::LogReadChecksums(bool eepromUsed, const std::string& text) {
    CLogOutput& log = CLogOutput::Instance();
    // The chip CRC continues from the code CRC, adding option bytes and then the EEPROM. Both use
    // the XMODEM variant of CRC-16.
    const uint16_t codeCrc = crc16Xmodem(m_readCode);
    log.Print(1, "%s", formatted("CODE   CRC: 0x%04X", codeCrc).c_str());
    ShowReadText(text);

    uint16_t chipCrc = codeCrc;
    // Series 3 hashes the first 64 option bytes. Without m_special602 it zeroes bytes 4-27 and
    // hashes only the first 32. Other series hash option bytes 18-255 (238 bytes).
    if (m_series == 3) {
        std::array<uint8_t, 64> head{};
        std::copy_n(m_readOption.begin(), head.size(), head.begin());
        size_t length = 64;
        if (!m_special602) {
            std::fill(head.begin() + 4, head.begin() + 28, uint8_t{0});
            length = 32;
        }
        chipCrc = crc16Xmodem(std::span<const uint8_t>(head.data(), length), chipCrc);
    } else {
        chipCrc = crc16Xmodem(std::span<const uint8_t>(m_readOption.data() + 18, 238), chipCrc);
    }
    if (eepromUsed) chipCrc = crc16Xmodem(m_readEeprom, chipCrc);
    log.Print(1, "%s", formatted("MCU    CRC: 0x%04X", chipCrc).c_str());
}

bool CFlashBurner::ReadEepromCrc() {
    FlashChipConfig& c = *m_config;
    // The EEPROM wants a slower clock while connecting.
    const uint8_t savedTck = c.tckTime;
    // For example, tckTime 5 with swdEepromTck 10 gives 15, or 12 on TQ with m_special602. Values
    // are capped at 255.
    unsigned tck = savedTck + c.swdEepromTck;
    if (IsTq() && m_special602 && tck > 2) tck -= 3;
    c.tckTime = static_cast<uint8_t>(std::min(tck, 255u));
    const bool connected = ConnectTarget();
    // Restored before the connect result is checked, so a failed connect does not leave the slower
    // clock in the configuration.
    c.tckTime = savedTck;
    if (!connected) return false;
    m_readEeprom.fill(0);
    if (IsTq()) {
        if (!TqEepromSetup()) return false;
        const int pieces = static_cast<int>(kFlashEepromSize / kChunk);
        ProgressRange(pieces);
        for (int i = 0; i < pieces; ++i) {
            if (!TqReadChannel(static_cast<uint16_t>(i * kChunk), m_readEeprom.data() + i * kChunk, kChunk,
                               "目标IC读写模式设置失败!", "读EEPROM失败!"))
                return false;
            ProgressPos(i + 1);
        }
    } else {
        const uint32_t chunk = c.pvSectorSize[1].get() < 16 ? 4 : 16;
        ProgressRange(static_cast<int>(kFlashEepromSize / chunk));
        for (uint32_t at = 0; at < kFlashEepromSize; at += chunk) {
            if (!Commands().FlashCmdMemRead(m_readEeprom.data() + at, c.sfrAddr[10], c.sfrData[10],
                                           static_cast<uint16_t>(at), chunk)) {
                Fail("读EEPROM失败!");
                return false;
            }
            ProgressPos(static_cast<int>((at + chunk) / chunk));
        }
    }
    // The CRC is logged only after the whole EEPROM has been read.
    CLogOutput::Instance().PrintTimedLine(formatted("CRC16 = 0x%04X", crc16Xmodem(m_readEeprom)));
    return true;
}

bool CFlashBurner::Read(uint32_t, uint8_t*, size_t, int) {
    ForgetStepFailure();
    try {
        // The deadline covers the whole read. On TQ, the option write-back series then add their
        // own deadlines.
        const ScopedOperationDeadline deadline(Session(), ReadVerifyBudget());
        if (ReadChipContents()) return true;
    } catch (const std::exception& e) {
        FailWithException(e.what());
        // After an exception on TQ, a saved option page is written back. This returns false at
        // once if nothing is saved.
        if (IsTq()) OptionPageBackAfterFailureTq();
    }
    return FailedStep("Read");
}

bool CFlashBurner::ReadIdData(std::string& text) {
    const FlashChipConfig& c = *m_config;
    m_readOption.fill(0);
    if (!ConnectTarget()) return false;
    const uint32_t length = OptionReadLength();
    if (!ReadOptionArea(length)) return false;
    // Eight bytes from `address`, kept inside the buffer.
    const auto bytesAt = [&](uint32_t address, bool descending) {
        std::string line;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t at = address + (descending ? 7 - i : i);
            line += formatted("%02X", at < m_readOption.size() ? m_readOption[at] : 0);
        }
        return line;
    };
    CLogOutput& log = CLogOutput::Instance();
    log.PrintTimedLine("SN_DATA[HEX]:" + bytesAt(c.snAddress.get(), true));
    log.PrintTimedLine("ID_DATA[HEX]:" + bytesAt(c.idAddress.get(), true));
    // A zero m_chipIdAddress falls back to 256. The chip ID prints in ascending order.
    log.PrintTimedLine("CHIP_ID[HEX]:" + bytesAt(m_chipIdAddress ? m_chipIdAddress : 256, false));
    if (m_series != 3) {
        // The code CRC stored at option bytes 16-17, low byte first.
        log.PrintTimedLine(formatted("CODE    CRC: 0x%.4X", m_readOption[16] | m_readOption[17] << 8));
        if (m_readOption[295] == 10) log.PrintTimedLine("芯片ISP使能已打开。");
    }
    // Only the length that ReadOptionArea filled is shown.
    text = FormatHexDump(m_readOption.data(), length);
    return true;
}

bool CFlashBurner::ReadOption(uint32_t, uint8_t*, size_t, int) {
    ForgetStepFailure();
    std::string text;
    bool ok = false;
    try {
        const ScopedOperationDeadline deadline(Session(), ReadVerifyBudget());
        ok = ReadIdData(text);
    } catch (const std::exception& e) {
        FailWithException(e.what());
    }
    // Runs even on failure. ReadIdData fills `text` only at its end, so a failed read shows empty
    // text.
    ShowReadText(text);
    return ok || FailedStep("ReadOption");
}

void CFlashBurner::ShowReadText(const std::string& text) {
    BurnerViews* views = Views();
    // Without views, the text is dropped.
    if (!views) return;
    views->SetMemoryText(text);
    views->ResetTitle();
}

}  // namespace quenlor

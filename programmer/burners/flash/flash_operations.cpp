// The Flash burner's work with the chip: target connection and power, the
// LINK bodies of erase, blank check, program and verify, the single steps,
// the automatic sequence and the end of an operation.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/clock.h"
#include "platform/message_box_styles.h"
#include "platform/own_texts.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/flash/flash_commands.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/resource_texts.h"
#include "protocol/flash_protocol.h"

namespace quenlor {

using namespace flash;

namespace {

// Chips that take their code through the fast-write report on SWD (name fragments).
constexpr std::array<std::string_view, 6> kFastWriteChipList = {"VX8F20", "VX8F21", "VX8F22",
                                                                "VX8F23", "VX8F24", "VX8F60"};


// Transfer unit in bytes for code and option reads and writes, and one progress step per piece;
// for example, a selected sector advances the bar by kCodeSector / kPiece steps.
constexpr uint32_t kPiece = 32;

// Formats into a 256-byte stack buffer, so longer results are cut off by snprintf and still end in
// a terminator.
std::string formatText(const char* fmt, auto... values) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, values...);
    return buf;
}

// Counts the selected sectors in a sector bitmap of `blocks` bytes, one bit per sector; for
// example, {0x03, 0x80} gives 3.
int setBits(const uint8_t* map, size_t blocks) {
    int n = 0;
    for (size_t i = 0; i < blocks; ++i) n += std::popcount(static_cast<unsigned>(map[i]));
    return n;
}

// Blank here means every byte is zero; n == 0 yields true because all_of on an empty range is
// true.
bool allZero(const uint8_t* bytes, size_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// Target mode byte of the chip-id command: supply group, plus the reset level.
uint8_t targetModeByte(uint8_t powerMode) {
    // Indexed directly by the configured power mode; any mode past the 14 entries falls back to
    // 0x00 rather than reading out of range.
    static constexpr std::array<uint8_t, 14> kModes = {0x00, 0x01, 0x02, 0x00, 0xC1, 0xC2, 0xC0, 0xC1,
                                                       0xC2, 0x81, 0x82, 0x80, 0x81, 0x82};
    return powerMode < kModes.size() ? kModes[powerMode] : 0x00;
}

// 1 for the modes the programmer supplies with 3.3 V, 2 for 5.0 V, 0 for external.
uint8_t supplyGroup(uint8_t powerMode) {
    // Only SetTargetPower's power-off path uses this, adding the group to the idle state; for
    // example, mode 7 gives 1 and mode 13 gives 2.
    switch (powerMode) {
    case 1: case 4: case 7: case 9: case 12:
        return 1;
    case 2: case 5: case 8: case 10: case 13:
        return 2;
    default:
        return 0;
    }
}

// Little-endian: byte 0 is least significant because the loop shifts in from byte 7 down; for
// example, {0x34, 0x12, 0, …} gives 0x1234.
uint64_t le64(const std::array<uint8_t, 8>& bytes) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[static_cast<size_t>(i)];
    return v;
}

// Inverse of le64: byte i takes bits 8i to 8i+7, so le64 of the result returns v.
void setLe64(std::array<uint8_t, 8>& bytes, uint64_t v) {
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The option area from address 0 in 32-byte reads (the fixed command and key).
bool readOptionArea(FlashCommands session, uint8_t* out, uint32_t length) {
    // Stops at the first failed read, so `out` may be partly filled when false is returned;
    // callers pass kOptionAreaSize or kOptionPage as the length.
    for (uint32_t at = 0; at < length; at += kPiece)
        if (!session.FlashCmdMemRead(out + at, kFlashOptionArea, kOptionAreaKey, static_cast<uint16_t>(at), kPiece))
            return false;
    return true;
}

// A 16-bit target address, or nothing when the walk left the address field.
bool address16(uint32_t address, uint32_t count) { return address <= 0xFFFF && count <= 0x10000 - address; }

}  // namespace


// ---------------------------------------------------------------- progress

void CFlashBurner::StartProgress(const uint8_t* sectorMap) {
    // The range is selected sectors × kPiece; for example, three selected sectors give 96.
    // ReadCodeSector and ProgramLink then step the position from 0 up, once per piece.
    ProgressRange(setBits(sectorMap, CodeBlocks()) * static_cast<int>(kPiece));
}

void CFlashBurner::StepProgress(int position) { ProgressPos(position); }

// A blank-check mismatch: the bar at its end.
bool CFlashBurner::FillProgress() {
    // Always returns false, so the mismatch paths can end with `return FillProgress();` and still
    // report failure. The maximum is taken from pageMask whichever map started the bar.
    ProgressPos(setBits(m_config->pageMask, CodeBlocks()) * static_cast<int>(kPiece));
    return false;
}

// ---------------------------------------------------------------- connection

bool CFlashBurner::RunCpuModeProgram(uint8_t value) {
    // The result is only the acknowledge of the instruction-execution command; cpuModeProgram
    // builds the sequence from the mode value.
    return Commands().FlashCmdExecInstructions(cpuModeProgram(value));
}

// Has two paths. The IsTq() path switches to online mode, sends the timing parameters and lets the
// programmer connect. The other path selects SWD or JTAG, powers the target per powerMode, sends
// the chip id and optionally runs the CPU-mode program. Every failure is reported through Fail
// before false is returned.
bool CFlashBurner::ConnectTarget() {
    const FlashChipConfig& c = *m_config;
    // Points into the raw configuration bytes at the jtagChipId field, so the chip id is sent
    // exactly as it is stored in the config.
    const uint8_t* chipId = c.bytes().data() + offsetof(FlashChipConfig, jtagChipId);
    if (IsTq()) {
        if (!Commands().FlashCmdSetOnlineMode()) {
            Fail("SetOnlineMode Fail!");
            return false;
        }
        // The parameter command is sent three times in a row; any one failure aborts the connect.
        for (int i = 0; i < 3; ++i) {
            if (!Commands().FlashCmdTqSetParameter(c.tckTime, c.porTime, c.dackMaxCount.get())) {
                Fail("SetParameterForOnLine Fail!");
                return false;
            }
        }
        std::array<uint8_t, 3> reply{};
        // `reply` is filled by the connect command; a nonzero third byte selects the message that
        // names the chip.
        if (Commands().FlashCmdTqConnect(chipId, c.powerMode, c.resetDuration, reply)) return true;
        if (reply[2] != 0)
            Fail(formatText(Text(IDS_CONNECT_NAMED_CHIP_FAILED).c_str(), m_strChipName.c_str()), std::nullopt,
                 ChipCause());
        else Fail(Text(IDS_CONNECT_CHIP_FAILED), std::nullopt, ChipCause());
        return false;
    }
    // commType 1 is SWD and any other value is reported as JTAG.
    if (!Commands().FlashCmdSetCommType(c.commType)) {
        Fail(formatText("%s set fail!", c.commType == 1 ? "SWD" : "JTAG"));
        return false;
    }
    // The target is powered before the chip-id command, and a power failure has already been
    // reported by the power helpers.
    if (!SetTargetPower(true)) return false;
    // Mode 3, which waits for external power in SetTargetPower, sends a reset duration of 0
    // instead of the configured one.
    const uint8_t reset = c.powerMode == 3 ? 0 : c.resetDuration;
    const bool answered = Commands().FlashCmdConnectChip(chipId, targetModeByte(c.powerMode), reset);
    // The CPU-mode program below runs whatever the answer: why the chip did
    // not answer is the chip-id command's.
    const StepCause connectCause = ChipCause();
    // Bits 3–4 of cpuFlags choose the CPU mode: 0x08 is normal and 0x10 is fast, while 0x00 and
    // 0x18 run no program.
    const uint8_t cpu = c.cpuFlags & 0x18;
    if (cpu == 0x08 || cpu == 0x10) {
        if (!RunCpuModeProgram(cpu == 0x08 ? kCpuModeNormal : kCpuModeFast)) {
            Fail("MCU RunInstruct Fail!");
            return false;
        }
    }
    // A missing answer is reported only after the CPU-mode program, so a failing program reports
    // its own message instead.
    if (answered) return true;
    Fail(Text(IDS_CONNECT_CHIP_FAILED), std::nullopt, connectCause);
    return false;
}

// Switching off sends the off state, waits 100 ms, then sends a final state. That state is
// "failed" after a failed operation, so EndOperation must set m_operationResult first. Otherwise
// it is idle, plus the supply group when an automatic run should keep the target running; for
// example, mode 10 with m_runAfterDownload gives kPowerStateIdle + 2.
bool CFlashBurner::SetTargetPower(bool on) {
    const FlashChipConfig& c = *m_config;
    if (!on) {
        Commands().FlashCmdSetPowerState(kPowerStateOff);
        processClock().sleepFor(std::chrono::milliseconds(100));
        if (!m_operationResult) {
            Commands().FlashCmdSetPowerState(kPowerStateFailed);
            return true;
        }
        const bool keepRunning = RunningOperation() == kOpAutomatic && m_runAfterDownload;
        Commands().FlashCmdSetPowerState(
            static_cast<uint8_t>(kPowerStateIdle + (keepRunning ? supplyGroup(c.powerMode) : 0)));
        return true;
    }
    // Its acknowledge is not needed.
    const auto powerOn = [this, &c](const std::array<uint8_t, 4>& mode) {
        PowerOnTarget(c.tckTime, mode);
        return true;
    };
    // Modes 1–2 power-cycle with up to 100 retries, and mode 3 waits up to 300 tries for external
    // power. Modes 6 and 11 wait up to 10 tries and then power on with the reset line set. Mode 0
    // and modes above 13 do nothing and return true.
    switch (c.powerMode) {
    case 1: case 2:
        return PowerDownTarget(100);
    case 3:
        return PowerUpTarget(300);
    case 4: case 5: case 7: case 8:
        return powerOn(kResetHigh);
    case 6:
        return PowerUpTarget(10) && powerOn(kResetHigh);
    case 9: case 10: case 12: case 13:
        return powerOn(kResetLow);
    case 11:
        return PowerUpTarget(10) && powerOn(kResetLow);
    default:
        return true;
    }
}

namespace {
// Retrying is worth it only while the programmer answers: a silent or
// departed programmer would hold the worker for every retry.
bool programmerAnswers(const LinkSession& session) {
    // Refused still counts as answering: the programmer is present and only declined the command.
    const LinkOutcome o = session.LastOutcome();
    return o == LinkOutcome::Refused || o == LinkOutcome::Acknowledged;
}
}  // namespace

// porTime and the dack count always come from the config, while the tck value comes from the
// caller; VerifyLink passes 0 or an increased tck.
bool CFlashBurner::PowerOnTarget(uint16_t tck, const std::array<uint8_t, 4>& m) {
    const FlashChipConfig& c = *m_config;
    return Commands().FlashCmdPowerOnTarget(tck, c.porTime, c.dackMaxCount.get(), m[0], m[1], m[2], m[3]);
}

// One first attempt with kPowerCycle, then at most `retries` attempts with kPowerCycleRetry. With
// retries = 100 that is at most 101 commands. The message is printed only when the first attempt
// fails.
bool CFlashBurner::PowerDownTarget(unsigned retries) {
    const uint8_t tck = m_config->tckTime;
    if (PowerOnTarget(tck, kPowerCycle)) return true;
    CLogOutput::Instance().PrintTimedLine("Power downing, please wait...");
    // programmerAnswers is checked before each retry, so a silent programmer ends the loop before
    // any retry is sent.
    for (unsigned i = 0; i < retries && programmerAnswers(Session()); ++i)
        if (PowerOnTarget(tck, kPowerCycleRetry)) return true;
    Fail("Power down failed.");
    return false;
}

// The prompt asks the user to supply power, then polls. The loop breaks as soon as a failed
// attempt leaves the programmer silent. With retries = 0 it fails without sending anything.
bool CFlashBurner::PowerUpTarget(unsigned retries) {
    CLogOutput& log = CLogOutput::Instance();
    log.PrintTimedLine("Power on please...");
    for (unsigned i = 0; i < retries; ++i) {
        if (PowerOnTarget(m_config->tckTime, kAwaitExternalPower)) return true;
        if (!programmerAnswers(Session())) break;
    }
    Fail("Power on failed.");
    return false;
}

// Always returns true. Off the IsTq() path, a download operation leaves the target power as it is.
bool CFlashBurner::DisconnectTarget() {
    if (IsTq()) Commands().FlashCmdSetOfflineMode();
    else if (RunningOperation() != kOpDownload) SetTargetPower(false);
    return true;
}

// ---------------------------------------------------------------- helpers of the bodies

void CFlashBurner::CopyPvFlagValues() {
    // Overwrites the first 8 bytes of dataPageMask with the four 16-bit values, low byte first;
    // for example, 0x1234 gives 0x34, 0x12. This changes the sectors ProgramLink and VerifyLink
    // visit.
    for (size_t i = 0; i < 4; ++i) {
        m_config->dataPageMask[2 * i] = static_cast<uint8_t>(m_pvFlagValues[i]);
        m_config->dataPageMask[2 * i + 1] = static_cast<uint8_t>(m_pvFlagValues[i] >> 8);
    }
}

// Bit b of byte i selects sector i*8 + b, and `visit` receives that sector's base address; for
// example, byte 1 bit 2 is sector 10 at 10 * kCodeSector. The walk stops at the first visit that
// returns false.
template <typename Visit>
bool CFlashBurner::ForEachSector(const uint8_t* sectorMap, Visit visit) {
    for (size_t block = 0; block < CodeBlocks(); ++block)
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if (!(sectorMap[block] & (1u << bit))) continue;
            if (!visit((static_cast<uint32_t>(block) * 8 + bit) * kCodeSector)) return false;
        }
    return true;
}

// Reads one code sector with command 0 and key 0 in kPiece reads. The position advances per piece
// for the progress bar, and the address is cut to 16 bits by the cast.
bool CFlashBurner::ReadCodeSector(uint32_t base, uint8_t* sector, int& position) {
    for (uint32_t k = 0; k < kCodeSector / kPiece; ++k) {
        if (!Commands().FlashCmdMemRead(sector + k * kPiece, 0, 0, static_cast<uint16_t>(base + k * kPiece), kPiece)) {
            Fail(Text(IDS_READ_CODE_FAILED));
            return false;
        }
        StepProgress(++position);
    }
    return true;
}

// The failure message shows the register as four hex digits and the value as two.
bool CFlashBurner::WriteRegister(uint8_t value, uint8_t reg) {
    if (Commands().FlashCmdMemoryWriteByte(value, reg)) return true;
    Fail(formatText("MemoryWriteData[0x%04x:0x%02x] Fail!", reg, value));
    return false;
}

// The command is written before the key; the key is not written when the command write fails.
bool CFlashBurner::SetFlashController(uint8_t command, uint8_t key) {
    return WriteRegister(command, kRegFlashCommand) && WriteRegister(key, kRegFlashKey);
}

// The running EEPROM address walks the EEPROM image and stops at its end.
template <typename Visit>
bool CFlashBurner::WalkEeprom(Visit visit) {
    // Walks the data area: for each set bit of pvDboFlag[0], every data sector in chunks of 4
    // bytes (sector size under 16) or 16 bytes. The address is a running offset into m_eeprom, so
    // the image packs the enabled blocks back to back. For example, a sector size of 64 gives four
    // 16-byte chunks per sector.
    const FlashChipConfig& c = *m_config;
    const uint32_t sectorSize = c.pvSectorSize[kAreaData].get();
    const uint32_t chunk = sectorSize < 16 ? 4 : 16;
    uint32_t address = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(c.pvDboFlag[0] & (1u << bit))) continue;
        for (uint32_t sector = 0; sector < c.pvSectorNum[kAreaData]; ++sector)
            for (uint32_t k = 0; k < sectorSize / chunk; ++k, address += chunk) {
                // Reaching the end of the image is a normal end and counts as success, even when
                // enabled sectors remain.
                if (address + chunk > m_eeprom.size()) return true;
                if (!visit(address, chunk)) return false;
            }
    }
    return true;
}

// Option chunks outside the 256-byte option area are not visited.
template <typename Visit>
bool CFlashBurner::WalkOption(Visit visit) {
    // Unlike WalkEeprom, the address follows from the bit position: sectorSize × (bit × perBlock +
    // sector) + k × chunk. For example, size 32, perBlock 2, bit 1, sector 1, k 1 gives 112. It is
    // computed in 64 bits so the area check cannot overflow, and a chunk past the area is skipped
    // while the walk continues.
    const FlashChipConfig& c = *m_config;
    const uint32_t sectorSize = c.pvSectorSize[kAreaOption].get();
    const uint32_t perBlock = c.pvSectorNum[kAreaOption];
    const uint32_t chunk = sectorSize < 16 ? 4 : 16;
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (!(c.pvDboFlag[2] & (1u << bit))) continue;
        for (uint32_t sector = 0; sector < perBlock; ++sector)
            for (uint32_t k = 0; k < sectorSize / chunk; ++k) {
                const uint64_t address = uint64_t{sectorSize} * (bit * perBlock + sector) + k * chunk;
                if (address + chunk > kOptionAreaSize) continue;
                if (!visit(static_cast<uint16_t>(address), chunk)) return false;
            }
    }
    return true;
}

// ---------------------------------------------------------------- LINK bodies

bool CFlashBurner::EraseLink() {
    // Erases code either as a whole chip or per selected sector. It then erases the data and
    // option areas when eraseBlankAreas asks for them, by writing a trigger byte with the
    // controller set to sector erase.
    const FlashChipConfig& c = *m_config;
    if (c.modeFlags & kModeWholeChipErase) {
        if (!Commands().FlashCmdLinkEraseCode(kFlashChipErase, kChipEraseKey, 0)) {
            Fail("Erase CODE Fail!");
            return false;
        }
    } else {
        const bool erased = ForEachSector(c.pageMask, [&](uint32_t base) {
            // Each selected sector is erased page by page in kCodeErasePage steps. A failure names
            // the sector index and reports the page address.
            for (uint32_t page = base; page < base + kCodeSector; page += kCodeErasePage) {
                const auto at = static_cast<uint16_t>(page);
                if (!Commands().FlashCmdLinkEraseCode(kFlashSectorErase, kSectorEraseKey, at)) {
                    Fail(formatText("Erase CODE%d Fail!", static_cast<int>(base / kCodeSector)), page);
                    return false;
                }
            }
            return true;
        });
        if (!erased) return false;
    }
    const bool data = c.eraseBlankAreas & kDataBit;
    const bool option = c.eraseBlankAreas & kOptionBit;
    if (!data && !option) return true;
    // The controller is set up once for both the data and the option erase.
    if (!SetFlashController(kFlashSectorErase, kSectorEraseKey)) return false;
    const uint8_t trigger = kEraseTrigger;
    if (data) {
        // One trigger per data erase sector, at i × ebSectorSize. An address above 0xFFFF is
        // reported as a failed erase of that sector without sending a command.
        for (uint32_t i = 0; i < c.ebSectorNum[kAreaData]; ++i) {
            const uint32_t address = i * c.ebSectorSize[kAreaData].get();
            if (!address16(address, 1) || !Commands().FlashCmdMemWrite(&trigger, c.sfrAddr[10], c.sfrData[10],
                                                                      static_cast<uint16_t>(address), 1)) {
                Fail(formatText("Erase EEPROM%d Fail!", static_cast<int>(i)), address);
                return false;
            }
        }
    }
    if (option) {
        // The option area is erased as two pages, at offset 0 and at kOptionPage.
        if (!Commands().FlashCmdMemWrite(&trigger, kFlashOptionArea, kOptionAreaKey, 0, 1)) {
            Fail("Erase OPTION0 Fail!");
            return false;
        }
        if (!Commands().FlashCmdMemWrite(&trigger, kFlashOptionArea, kOptionAreaKey, kOptionPage, 1)) {
            Fail("Erase OPTION1 Fail!");
            return false;
        }
    }
    // Clears the key, leaving the command at sector erase; failures above return before reaching
    // this line.
    return SetFlashController(kFlashSectorErase, 0);
}

// Blank means every byte reads zero. The code sectors are checked first, then the EEPROM and
// option areas if the check bits (the erase bits shifted by kCheckShift) are set. A mismatch fills
// the bar and fails with StepCause::Mismatch.
bool CFlashBurner::BlankCheckLink() {
    const FlashChipConfig& c = *m_config;
    StartProgress(c.pageMask);
    int position = 0;
    std::array<uint8_t, kCodeSector> sectorBytes{};
    // Set only on a mismatch, so an unset value after a failed walk means a read failure that
    // ReadCodeSector has already reported.
    std::optional<uint32_t> written;
    if (!ForEachSector(c.pageMask, [&](uint32_t base) {
            if (!ReadCodeSector(base, sectorBytes.data(), position)) return false;
            const auto at = std::find_if(sectorBytes.begin(), sectorBytes.end(), [](uint8_t b) { return b != 0; });
            if (at == sectorBytes.end()) return true;
            // Address of the first nonzero byte; for example, base 0x400 with index 5 gives 0x405.
            written = base + static_cast<uint32_t>(at - sectorBytes.begin());
            return false;
        })) {
        if (!written) return false;
        Fail("CODE BlankCheck Fail!", written, StepCause::Mismatch);
        return FillProgress();
    }
    bool blank = true;
    if (c.eraseBlankAreas & (kDataBit << kCheckShift)) {
        std::array<uint8_t, 16> chunk{};
        const bool read = WalkEeprom([&](uint32_t address, uint32_t n) {
            if (!Commands().FlashCmdMemRead(chunk.data(), c.sfrAddr[10], c.sfrData[10], static_cast<uint16_t>(address),
                                           n))
                return false;
            // A nonzero chunk makes the visitor return false, which also makes `read` false. So
            // `blank` is tested first to report a mismatch rather than a read failure.
            blank = blank && allZero(chunk.data(), n);
            return blank;
        });
        if (!blank) {
            Fail("EEPROM BlankCheck Fail!", std::nullopt, StepCause::Mismatch);
            return FillProgress();
        }
        if (!read) {
            Fail("读EEPROM失败!");
            return false;
        }
    }
    if (c.eraseBlankAreas & (kOptionBit << kCheckShift)) {
        // The whole option area is read from address 0, in 32-byte pieces.
        std::array<uint8_t, kOptionAreaSize> option{};
        if (!readOptionArea(Commands(), option.data(), kOptionAreaSize)) {
            Fail(Text(IDS_READ_OPTION_FAILED));
            return false;
        }
        if (!allZero(option.data(), option.size())) {
            Fail("OPTION BlankCheck Fail!", std::nullopt, StepCause::Mismatch);
            return FillProgress();
        }
    }
    return true;
}

// Order: series 3 first copies the flag values into dataPageMask. Then it writes zeros to the
// option chunks, the code, the EEPROM, and the options except enabled SN/ID chunks.
// ProgramSerialId runs last. The first failure ends the method.
bool CFlashBurner::ProgramLink() {
    FlashChipConfig& c = *m_config;
    if (m_series == 3) CopyPvFlagValues();
    StartProgress(c.dataPageMask);
    // Fast writes apply only on SWD (commType 1), when either m_fastDownload is set or the chip
    // name contains one of the listed fragments.
    const bool fast = c.commType == 1 &&
                      (m_fastDownload || std::any_of(kFastWriteChipList.begin(), kFastWriteChipList.end(),
                                                     [this](std::string_view f) {
                                                         return m_strChipName.find(f) != std::string::npos;
                                                     }));
    // The fast CPU mode is set before any write uses the fast-write command.
    if (fast && !RunCpuModeProgram(kCpuModeFast)) return false;
    // Option writes use the command and key in SFR slot 14; EEPROM access uses slot 10.
    const uint8_t optionCommand = c.sfrAddr[14];
    const uint8_t optionKey = c.sfrData[14];
    const bool code = c.programVerifyAreas & kCodeBit;
    // On series 3, every option chunk is written with zeros before code programming, but only when
    // code is selected.
    if (m_series == 3 && code) {
        static constexpr std::array<uint8_t, 16> kZeros{};
        if (!WalkOption([&](uint16_t address, uint32_t n) {
                return Commands().FlashCmdMemWrite(kZeros.data(), optionCommand, optionKey, address, n);
            })) {
            Fail(Text(IDS_WRITE_OPTION_FAILED));
            return false;
        }
    }
    int position = 0;
    if (code && !ForEachSector(c.dataPageMask, [&](uint32_t base) {
            for (uint32_t address = base; address < base + kCodeSector; address += kPiece) {
                // m_code is indexed by target address, so the image must reach the end of every
                // selected sector.
                const uint8_t* data = m_code.data() + address;
                const bool ok = fast ? Commands().FlashCmdFastWrite(data, static_cast<uint16_t>(address))
                                     : Commands().FlashCmdMemWrite(data, 0, 0, static_cast<uint16_t>(address), kPiece);
                if (!ok) {
                    Fail(Text(IDS_WRITE_CODE_FAILED), address);
                    return false;
                }
                StepProgress(++position);
            }
            return true;
        }))
        return false;
    if (c.programVerifyAreas & kDataBit) {
        if (!WalkEeprom([&](uint32_t address, uint32_t n) {
                return Commands().FlashCmdMemWrite(m_eeprom.data() + address, c.sfrAddr[10], c.sfrData[10],
                                        static_cast<uint16_t>(address), n);
            })) {
            Fail("写EEPROM失败!");
            return false;
        }
    }
    if (!(c.programVerifyAreas & kOptionBit)) return true;
    // The chunk of an enabled serial number or id takes the number, written
    // once by ProgramSerialId; the verify skips it.
    const bool snOn = c.modeFlags & kModeSerialNumber;
    const bool idOn = c.modeFlags & kModeIdNumber;
    // Only a chunk whose start address equals snAddress or idAddress is skipped, and only while
    // that number is enabled.
    if (!WalkOption([&](uint16_t address, uint32_t n) {
            if ((snOn && address == c.snAddress.get()) || (idOn && address == c.idAddress.get())) return true;
            return Commands().FlashCmdMemWrite(m_options->bytes + address, optionCommand, optionKey, address, n);
        })) {
        Fail(Text(IDS_WRITE_OPTION_FAILED));
        return false;
    }
    // Serial numbers and ids are written only when option programming is selected.
    return ProgramSerialId();
}

// Series 0/1 first runs ProgramOptionLink, then every series re-powers with kRepower and tck 0.
// Code is compared sector by sector against m_code. Series 3 with m_special602 re-powers with tck
// + swdEepromTck before the EEPROM reads. EEPROM and options are then compared chunk by chunk.
bool CFlashBurner::VerifyLink() {
    FlashChipConfig& c = *m_config;
    if (m_series == 3) CopyPvFlagValues();
    if ((m_series == 0 || m_series == 1) && !ProgramOptionLink()) return false;
    if (!PowerOnTarget(0, kRepower)) return false;
    StartProgress(c.dataPageMask);
    int position = 0;
    std::array<uint8_t, kCodeSector> sectorBytes{};
    if (!ForEachSector(c.dataPageMask, [&](uint32_t base) {
            if (!ReadCodeSector(base, sectorBytes.data(), position)) return false;
            // Compares a whole sector against m_code from the same base; the first differing byte
            // gives the reported address.
            const auto differs = std::mismatch(sectorBytes.begin(), sectorBytes.end(), m_code.begin() + base).first;
            if (differs == sectorBytes.end()) return true;
            Fail("CODE Verify Fail!", base + static_cast<uint32_t>(differs - sectorBytes.begin()), StepCause::Mismatch);
            return false;
        }))
        return false;
    if (m_series == 3 && m_special602 && !PowerOnTarget(static_cast<uint16_t>(c.tckTime + c.swdEepromTck), kRepower)) {
        Fail("Power on failed.");
        return false;
    }
    if (c.programVerifyAreas & (kDataBit << kCheckShift)) {
        std::array<uint8_t, 16> chunk{};
        bool same = true;
        // As in BlankCheckLink, a mismatch stops the walk and makes `read` false too, so `same` is
        // checked first.
        const bool read = WalkEeprom([&](uint32_t address, uint32_t n) {
            if (!Commands().FlashCmdMemRead(chunk.data(), c.sfrAddr[10], c.sfrData[10], static_cast<uint16_t>(address),
                                           n))
                return false;
            for (uint32_t i = 0; i < n; ++i) {
                if (chunk[i] == m_eeprom[address + i]) continue;
                Fail(formatText("EEPROM校验失败，地址0x%04X, 写数据0x%02X, 读数据0x%02X", address + i,
                                m_eeprom[address + i], chunk[i]),
                     address + i, StepCause::Mismatch);
                same = false;
                return false;
            }
            return true;
        });
        if (!same) return false;
        if (!read) {
            Fail("读EEPROM失败!");
            return false;
        }
    }
    if (c.programVerifyAreas & (kOptionBit << kCheckShift)) {
        std::array<uint8_t, 16> chunk{};
        bool same = true;
        const bool read = WalkOption([&](uint16_t address, uint32_t n) {
            if (!Commands().FlashCmdMemRead(chunk.data(), c.sfrAddr[14], c.sfrData[14], address, n)) return false;
            // Serial numbers and ids are the chip's own.
            if (address == c.snAddress.get() || address == c.idAddress.get()) return true;
            if (std::equal(chunk.begin(), chunk.begin() + n, m_options->bytes + address)) return true;
            Fail(formatText("Verify OPTION fail, Address = 0x%04X.", address), address, StepCause::Mismatch);
            same = false;
            return false;
        });
        if (!same) return false;
        if (!read) {
            Fail("Read OPTION fail.");
            return false;
        }
    }
    return true;
}

// Does nothing when the first byte at kRvcfg0 reads zero. Otherwise it saves option page 0, erases
// it, reconnects, and writes the saved bytes back in kPiece pieces. Every failure after the erase
// returns the result of OptionPage0BackAfterFailureLink with the saved copy.
bool CFlashBurner::ProgramOptionLink() {
    uint8_t flag[2] = {};
    if (!Commands().FlashCmdMemRead(flag, kFlashOptionArea, kOptionAreaKey, FlashOptionBlock::kRvcfg0, 2)) {
        Fail(Text(IDS_READ_OPTION_FAILED));
        return false;
    }
    if (flag[0] == 0) return true;
    std::array<uint8_t, kOptionPage> saved{};
    if (!readOptionArea(Commands(), saved.data(), kOptionPage)) {
        Fail(Text(IDS_READ_OPTION_FAILED));
        return false;
    }
    if (!SetFlashController(kFlashSectorErase, kSectorEraseKey)) return false;
    // From here page 0 may be erased: every way out puts it back.
    const auto failed = [&] { return OptionPage0BackAfterFailureLink(saved); };
    const uint8_t trigger = kEraseTrigger;
    if (!Commands().FlashCmdMemWrite(&trigger, kFlashOptionArea, kOptionAreaKey, 0, 1)) {
        Fail("Erase OPTION0 Fail!");
        return failed();
    }
    if (!SetFlashController(kFlashSectorErase, 0)) return failed();
    // Disconnects, waits 100 ms and connects again between the erase and the rewrite; a failed
    // reconnect also goes through the restore path.
    DisconnectTarget();
    processClock().sleepFor(std::chrono::milliseconds(100));
    if (!ConnectTarget()) return failed();
    for (uint32_t k = 0; k < kOptionPage / kPiece; ++k) {
        if (!Commands().FlashCmdMemWrite(&saved[k * kPiece], kFlashOptionArea, kOptionAreaKey,
                                        static_cast<uint16_t>(k * kPiece), kPiece)) {
            Fail("Write OPTION0 Fail!");
            return failed();
        }
    }
    return true;
}

// Reconnects when needed and writes back the pieces of page 0 that do not
// read as saved.
bool CFlashBurner::WriteOptionPage0BackLink(const std::array<uint8_t, 128>& saved) {
    // Reads page 0 and retries once after a reconnect, unless the programmer has gone. It then
    // clears the controller key and writes only the 32-byte pieces that differ from `saved`. The
    // first failure skips everything after it.
    std::array<uint8_t, kOptionPage> now{};
    const auto readPage = [&] { return readOptionArea(Commands(), now.data(), kOptionPage); };
    bool ok = readPage();
    // With the device gone no reconnect is tried; `ok` stays false, so the rest is skipped and
    // false is returned.
    if (!ok && Session().LastOutcome() != LinkOutcome::DeviceGone) {
        DisconnectTarget();
        processClock().sleepFor(std::chrono::milliseconds(100));
        ok = ConnectTarget() && readPage();
    }
    ok = ok && SetFlashController(kFlashSectorErase, 0);
    for (uint32_t k = 0; ok && k < kOptionPage / kPiece; ++k) {
        const uint8_t* want = &saved[k * kPiece];
        if (std::equal(want, want + kPiece, &now[k * kPiece])) continue;
        ok = Commands().FlashCmdMemWrite(want, kFlashOptionArea, kOptionAreaKey, static_cast<uint16_t>(k * kPiece),
                                        kPiece);
    }
    return ok;
}

// Off the IsTq() path, every enabled number is written first, then each is read back and compared;
// the size is capped at 8 bytes. On the IsTq() path, the programmer is asked to program and then
// to verify. After success, both numbers are stepped and stored, even one that is disabled.
bool CFlashBurner::ProgramSerialId() {
    const FlashChipConfig& c = *m_config;
    if (!IsTq()) {
        struct Item {
            bool enabled;
            const std::array<uint8_t, 8>& data;
            uint16_t address;
            uint8_t size;
            const char* name;
        };
        // A disabled number is not written: its address holds option bytes.
        const std::array<Item, 2> items = {{{(c.modeFlags & kModeSerialNumber) != 0, m_snData, c.snAddress.get(),
                                             std::min<uint8_t>(c.snSize, 8), "SN_DATA"},
                                            {(c.modeFlags & kModeIdNumber) != 0, m_idData, c.idAddress.get(),
                                             std::min<uint8_t>(c.idSize, 8), "ID_DATA"}}};
        for (const Item& item : items) {
            if (item.enabled && !Commands().FlashCmdMemWrite(item.data.data(), kFlashOptionArea, kOptionAreaKey,
                                                            item.address, item.size)) {
                Fail(ownText(IDS_FLASH_NUMBER_WRITE_FAILED, m_language, {item.name}));
                return false;
            }
        }
        for (const Item& item : items) {
            if (!item.enabled) continue;
            std::array<uint8_t, 8> back{};
            if (!Commands().FlashCmdMemRead(back.data(), kFlashOptionArea, kOptionAreaKey, item.address, item.size)) {
                Fail(ownText(IDS_FLASH_NUMBER_READ_FAILED, m_language, {item.name}));
                return false;
            }
            // Only the first `size` bytes are compared; for example, snSize 4 checks bytes 0 to 3
            // of m_snData.
            if (!std::equal(back.begin(), back.begin() + item.size, item.data.begin())) {
                Fail(ownText(IDS_FLASH_NUMBER_VERIFY_FAILED, m_language, {item.name}), item.address, StepCause::Mismatch);
                return false;
            }
        }
    } else {
        // The programmer writes and checks the numbers itself; a clear status
        // bit is a failure as much as an unanswered command.
        const uint8_t flags = c.modeFlags & kModeSerialFlags;
        uint8_t status = 0;
        if (!Commands().FlashCmdTqProgramSnId(flags | 0x10, m_snData, c.snStep.get(), m_idData, c.idStep.get(),
                                             status) ||
            !(status & 1)) {
            Fail("Program SN/ID Fail!");
            return false;
        }
        if (!Commands().FlashCmdTqProgramSnId(flags | 0x20, m_snData, c.snStep.get(), m_idData, c.idStep.get(),
                                             status) ||
            !(status & 1)) {
            Fail("Verify SN/ID Fail!");
            return false;
        }
    }
    // Stepping wraps modulo 2^64; for example, 100 with step 5 gives 105 when counting up and 95
    // when counting down, and 0 stepped down by 1 gives 2^64 − 1.
    const uint64_t sn = le64(m_snData);
    const uint64_t id = le64(m_idData);
    setLe64(m_snData, (c.modeFlags & kModeSerialUp) ? sn + c.snStep.get() : sn - c.snStep.get());
    setLe64(m_idData, (c.modeFlags & kModeIdUp) ? id + c.idStep.get() : id - c.idStep.get());
    StoreWorkingIds();
    return true;
}

// ---------------------------------------------------------------- entry points

bool CFlashBurner::RunSingleStep(const char* step, bool (CFlashBurner::*tqBody)(), bool (CFlashBurner::*linkBody)()) {
    ForgetStepFailure();
    try {
        // A verify reads the chip back: it has a deadline of its own.
        std::optional<ScopedOperationDeadline> deadline;
        // Verify is recognized by its IsTq() body pointer. The deadline lives until the try block
        // ends, so it also covers the connect and the finish command.
        if (tqBody == &CFlashBurner::VerifyTq) deadline.emplace(Session(), ReadVerifyBudget());
        const bool ok = ConnectTarget() && (IsTq() ? (this->*tqBody)() : (this->*linkBody)());
        // The step's own reason, before the worker's end line.
        if (!ok) return FailedStep(step);
        // The finish command is sent only on the IsTq() path and only after success.
        if (IsTq()) Commands().FlashCmdTqFinish();
        return true;
    } catch (const std::exception& e) {
        FailWithException(e.what());
        return FailedStep(step);
    }
}

// Each single step connects on its own through RunSingleStep; these four differ only in the name
// and the two bodies.
bool CFlashBurner::Erase() { return RunSingleStep("Erase", &CFlashBurner::EraseTq, &CFlashBurner::EraseLink); }

bool CFlashBurner::BlankCheck() {
    return RunSingleStep("BlankCheck", &CFlashBurner::BlankCheckTq, &CFlashBurner::BlankCheckLink);
}

bool CFlashBurner::Program() { return RunSingleStep("Program", &CFlashBurner::ProgramTq, &CFlashBurner::ProgramLink); }

bool CFlashBurner::Verify() { return RunSingleStep("Verify", &CFlashBurner::VerifyTq, &CFlashBurner::VerifyLink); }

// Unlike RunSingleStep, this does not clear an earlier failure or catch exceptions. Only the
// IsTq() path sends the finish command.
bool CFlashBurner::ConnectAndProgram() {
    if (!ConnectTarget()) return false;
    if (!IsTq()) return ProgramLink();
    if (!ProgramTq()) return false;
    Commands().FlashCmdTqFinish();
    return true;
}

// Asks only when IAP_EWP is chosen, with an OK/Cancel warning; only OK continues.
bool CFlashBurner::ConfirmIapEwp() {
    if (!IapEwpChosen()) return true;
    return AskUser("已勾选IAP_EWP（影响IAP擦写功能）\r\n"
                   "               请确认是否继续",
                   "提示", MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

// A user cancel returns false without FailedStep. AutoSequence catches its own exceptions, so this
// catch covers ConfirmIapEwp.
bool CFlashBurner::AutoProgram() {
    ForgetStepFailure();
    try {
        // The user backed out: nothing failed that needs a line.
        if (!ConfirmIapEwp()) return false;
        if (AutoSequence()) return true;
    } catch (const std::exception& e) {
        FailWithException(e.what());
    }
    return FailedStep("AutoProgram");
}

// Runs erase, blank check, program and verify in that order, each only if its bit is set in
// stepMask, and logs the start and success of each. On the IsTq() path the target is reconnected
// after erase and after program. The first failing step ends the sequence.
bool CFlashBurner::AutoSequence() {
    try {
        const uint8_t mask = m_config->stepMask;
        CLogOutput& log = CLogOutput::Instance();
        const std::string start = Text(IDS_OP_START);
        const std::string success = Text(IDS_OP_SUCCESS);
        const auto step = [&](uint8_t bit, int nameId, bool (CFlashBurner::*tqBody)(), bool (CFlashBurner::*linkBody)()) {
            if (!(mask & bit)) return true;
            const std::string name = Text(nameId);
            log.PrintText(1, start + name + "...");
            // The body is chosen at call time, so the IsTq() and LINK bodies are never mixed
            // within one step.
            if (!(this->*(IsTq() ? tqBody : linkBody))()) return false;
            log.PrintText(1, name + success);
            return true;
        };
        const auto reconnect = [&] {
            if (!IsTq()) return true;
            DisconnectTarget();
            processClock().sleepFor(std::chrono::milliseconds(100));
            return ConnectTarget();
        };
        // A single connect serves the whole sequence on the LINK path, because reconnect does
        // nothing there.
        if (!ConnectTarget()) return false;
        if (!step(kStepErase, IDS_OP_ERASE, &CFlashBurner::EraseTq, &CFlashBurner::EraseLink)) return false;
        if (!reconnect()) return false;
        if (!step(kStepBlank, IDS_OP_BLANK, &CFlashBurner::BlankCheckTq, &CFlashBurner::BlankCheckLink)) return false;
        if (!step(kStepProgram, IDS_OP_PROGRAM, &CFlashBurner::ProgramTq, &CFlashBurner::ProgramLink)) return false;
        if (!reconnect()) return false;
        // Created after the program step, so the read deadline covers only verify and the finish
        // command.
        const ScopedOperationDeadline deadline(Session(), ReadVerifyBudget());
        if (!step(kStepVerify, IDS_OP_VERIFY, &CFlashBurner::VerifyTq, &CFlashBurner::VerifyLink)) return false;
        if (IsTq()) Commands().FlashCmdTqFinish();
        return true;
    } catch (const std::exception& e) {
        // Never silent: the step that threw is the operation's failure.
        FailWithException(e.what());
        return false;
    }
}

// True only for erase, blank check, program, verify and automatic; every other operation code
// gives false.
bool CFlashBurner::RechecksProgrammer(uint8_t opCode) const {
    switch (opCode) {
    case kOpErase:
    case kOpBlank:
    case kOpProgram:
    case kOpVerify:
    case kOpAutomatic: return true;
    default: return false;
    }
}

// The result is recorded first because SetTargetPower(false) reads it to pick the final power
// state. On the IsTq() path the programmer only goes offline, and a download leaves the target
// untouched. An automatic run is ended before the power goes off.
void CFlashBurner::EndOperation(bool ok, bool automatic) {
    m_operationResult = ok ? 1 : 0;
    if (IsTq()) {
        Commands().FlashCmdSetOfflineMode();
        return;
    }
    if (RunningOperation() == kOpDownload) return;
    if (automatic) Commands().FlashCmdEndAutomatic();
    SetTargetPower(false);
}

}  // namespace quenlor

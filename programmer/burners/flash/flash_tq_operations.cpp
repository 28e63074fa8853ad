// The step bodies of the TQ stand-alone programmer: it holds its own copy of
// the project and runs each area itself, answering with a status byte whose
// bit 0 says whether the area passed.
#include <algorithm>

#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/flash/flash_commands.h"

namespace quenlor {

namespace {

// Area codes of the area commands.
constexpr uint8_t kEraseCode = 12, kEraseData = 13, kEepromAndOption = 32;
// The program and verify area codes carry the same values as kCodeBit, kDataBit and kOptionBit;
// the erase and blank-check area codes are separate numbers.
constexpr uint8_t kProgramCode = 1, kProgramData = 2, kProgramOption = 8;
// Indexes into the erase/blank sector tables.
constexpr int kCodeArea = 0, kDataArea = 1, kOptionArea = 3;

// Only bit 0 of the status byte decides, so a status of 0x5A, for example, counts as a failed
// area.
bool passed(uint8_t status) { return status & 1; }

}  // namespace

// Whole-chip erase sends {1, 0, ...}. Otherwise the first RomSize()/8192 pageMask bytes (at most
// 8) overwrite the leading bytes, so only whole 8 KB blocks are sent. With 20 KB, bytes 0-1 are
// copied and the partial third block's byte stays 0. Under 8 KB nothing is copied and the leading
// 1 remains.
std::array<uint8_t, 8> CFlashBurner::TqEraseBlock() const {
    std::array<uint8_t, 8> block{1, 0, 0, 0, 0, 0, 0, 0};
    if (m_config->modeFlags & kModeWholeChipErase) return block;
    const size_t blocks = std::min<size_t>(RomSize() / 8192, block.size());
    std::copy_n(m_config->pageMask, blocks, block.begin());
    return block;
}

// Makes the same whole-block copy of pageMask as the erase block, but it starts from all zeros and
// has no whole-chip case.
std::array<uint8_t, 8> CFlashBurner::TqBlankBlock() const {
    std::array<uint8_t, 8> block{};
    std::copy_n(m_config->pageMask, std::min<size_t>(RomSize() / 8192, block.size()), block.begin());
    return block;
}

// Only byte 0 carries the ebDboFlag entry and the rest are zero; the callers pass 0 for DATA and 2
// for OPTION.
std::array<uint8_t, 8> CFlashBurner::TqAreaBlock(int entry) const { return {m_config->ebDboFlag[entry]}; }

// Bytes 0-7 hold dataPageMask for the whole 8 KB blocks and bytes 8-10 hold the three pvDboFlag
// bytes; program and verify send this same block.
std::array<uint8_t, 11> CFlashBurner::TqProgramBlock() const {
    std::array<uint8_t, 11> block{};
    std::copy_n(m_config->dataPageMask, std::min<size_t>(RomSize() / 8192, 8), block.begin());
    std::copy_n(m_config->pvDboFlag, 3, block.begin() + 8);
    return block;
}

// Runs a six-byte instruction block before a DATA or OPTION area. It holds sfrAddr1's low and high
// bytes, kMovDirect, a value, sfrData1's high byte and kMovDirect again. The value is sfrData1's
// low byte for OPTION and sfrData[10] for DATA. Only the command's success counts; the returned
// status is not examined.
bool CFlashBurner::TqAreaSetup(bool option) {
    const FlashChipConfig& c = *m_config;
    const uint16_t addr1 = c.sfrAddr1.get();
    const uint16_t data1 = c.sfrData1.get();
    const uint8_t value = option ? static_cast<uint8_t>(data1) : c.sfrData[10];
    const std::array<uint8_t, 6> program = {static_cast<uint8_t>(addr1), static_cast<uint8_t>(addr1 >> 8), kMovDirect,
                                            value, static_cast<uint8_t>(data1 >> 8), kMovDirect};
    uint8_t status = 0;
    if (Commands().FlashCmdRunInstruction(program, status)) return true;
    Fail("MCU RunInstruct Fail!");
    return false;
}

namespace {
// Reads a little-endian word from two adjacent table bytes, so {0x34, 0x12} gives 0x1234. Callers
// use entries 0, 6, 8 and 14 of the 16-byte SFR tables, which keeps entry + 1 inside them.
uint16_t pairWord(const uint8_t* table, int entry) {
    return static_cast<uint16_t>(table[entry] | table[entry + 1] << 8);
}
}  // namespace

// CODE is always erased. DATA and OPTION follow only when selected, each after TqAreaSetup, and
// both use SFR pair 6. The first failure reports its area and ends the step.
bool CFlashBurner::EraseTq() {
    const FlashChipConfig& c = *m_config;
    uint8_t status = 0;
    if (!Commands().FlashCmdTqErase(TqEraseBlock(), pairWord(c.sfrAddr, 0), pairWord(c.sfrData, 0),
                         c.ebSectorSize[kCodeArea].get(), c.ebSectorNum[kCodeArea], c.eraseTime[0], kEraseCode,
                         status) ||
        !passed(status)) {
        Fail("Erase CODE Fail!");
        return false;
    }
    // This is the low-half bit, meaning DATA erase rather than DATA blank check.
    if (c.eraseBlankAreas & kDataBit) {
        if (!TqAreaSetup(false)) return false;
        if (!Commands().FlashCmdTqErase(TqAreaBlock(0), pairWord(c.sfrAddr, 6), pairWord(c.sfrData, 6),
                             c.ebSectorSize[kDataArea].get(), c.ebSectorNum[kDataArea], c.eraseTime[1], kEraseData,
                             status) ||
            !passed(status)) {
            Fail("Erase EEPROM Fail!");
            return false;
        }
    }
    if (c.eraseBlankAreas & kOptionBit) {
        if (!TqAreaSetup(true)) return false;
        if (!Commands().FlashCmdTqErase(TqAreaBlock(2), pairWord(c.sfrAddr, 6), pairWord(c.sfrData, 6),
                             c.ebSectorSize[kOptionArea].get(), c.ebSectorNum[kOptionArea], c.eraseTime[3],
                             kEepromAndOption, status) ||
            !passed(status)) {
            Fail("Erase OPTION Fail!");
            return false;
        }
    }
    return true;
}

// CODE is always checked against blankValue[0] with SFR pair 8; DATA and OPTION checks follow only
// when their upper-half bits are set.
bool CFlashBurner::BlankCheckTq() {
    const FlashChipConfig& c = *m_config;
    uint8_t status = 0;
    if (!Commands().FlashCmdTqBlankCheck(TqBlankBlock(), pairWord(c.sfrAddr, 8), pairWord(c.sfrData, 8),
                              c.ebSectorSize[kCodeArea].get(), c.ebSectorNum[kCodeArea], c.blankValue[0], kEraseCode,
                              status) ||
        !passed(status)) {
        Fail("CODE BlankCheck Fail!");
        return false;
    }
    // The EEPROM and option checks share the option area's parameters.
    const auto check = [&](int entry, const char* failure) {
        if (!Commands().FlashCmdTqBlankCheck(TqAreaBlock(entry), pairWord(c.sfrAddr, 14), pairWord(c.sfrData, 14),
                                  c.ebSectorSize[kOptionArea].get(), c.ebSectorNum[kOptionArea], c.blankValue[3],
                                  kEepromAndOption, status) ||
            !passed(status)) {
            Fail(failure);
            return false;
        }
        return true;
    };
    // DATA is checked before OPTION, and a DATA failure skips the OPTION check.
    if ((c.eraseBlankAreas & (kDataBit << kCheckShift)) && !check(0, "EEPROM BlankCheck Fail!")) return false;
    if (c.eraseBlankAreas & (kOptionBit << kCheckShift)) return check(2, "OPTION BlankCheck Fail!");
    return true;
}

// Program and verify read the status byte: a programmer that acknowledges a
// failed area has not programmed the chip.
bool CFlashBurner::ProgramTq() {
    const FlashChipConfig& c = *m_config;
    // The block is built once and sent with every area code; status is shared by all calls, so
    // afterwards it holds the last area's reply.
    const auto block = TqProgramBlock();
    uint8_t status = 0;
    const auto area = [&](uint8_t code, const char* failure) {
        if (Commands().FlashCmdTqProgram(block, code, status) && passed(status)) return true;
        Fail(failure);
        return false;
    };
    if (!area(kProgramCode, "CODE program fail!")) return false;
    if ((c.programVerifyAreas & kDataBit) && !area(kProgramData, "EEPROM program fail!")) return false;
    // The serial number and id are programmed only when OPTION is selected and its programming
    // passed.
    if (!(c.programVerifyAreas & kOptionBit)) return true;
    if (!area(kProgramOption, "OPTION program fail!")) return false;
    return ProgramSerialId();
}

// Mirrors ProgramTq but selects areas with the upper-half verify bits, and nothing follows the
// OPTION verify.
bool CFlashBurner::VerifyTq() {
    const FlashChipConfig& c = *m_config;
    const auto block = TqProgramBlock();
    uint8_t status = 0;
    const auto area = [&](uint8_t code, const char* failure) {
        if (Commands().FlashCmdTqVerify(block, code, status) && passed(status)) return true;
        Fail(failure);
        return false;
    };
    if (!area(kProgramCode, "CODE verify fail!")) return false;
    if ((c.programVerifyAreas & (kDataBit << kCheckShift)) && !area(kProgramData, "EEPROM verify fail!")) return false;
    if ((c.programVerifyAreas & (kOptionBit << kCheckShift)) && !area(kProgramOption, "OPTION verify fail!"))
        return false;
    return true;
}

}  // namespace quenlor

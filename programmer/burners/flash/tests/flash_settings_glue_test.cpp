// What the Flash burner hands its settings sheet and does after it: the
// erase set-up that follows the page selection, and the sheet's inputs that
// the burner works out from the device file and the chip's name.
#include <gtest/gtest.h>

#include "programmer/burners/flash/flash_sheet_request.h"
#include "programmer/burners/flash/tests/flash_test_support.h"

using namespace quenlor;
using namespace quenlor::testing_flash;

namespace {

// Builds an unenciphered device file for a given series and ROM size. It holds both the whole-chip
// ("ForAllBlock") register pair and erase time and the per-block ones, and the extra text adds
// further sections at the end.
std::string deviceFile(int series, uint32_t romSize, const std::string& extra = {}) {
    return "[MCU]\r\nSERIES=" + std::to_string(series) + "\r\n[ROM]\r\nSIZE=" + std::to_string(romSize) +
           "\r\n[IND_SFRADDR0]\r\nIND_SFRADDR0[0]ForAllBlock=0xF8\r\nIND_SFRDATA0[0]ForAllBlock=0xA5\r\n"
           "IND_SFRADDR0[0]=0xF1\r\nIND_SFRDATA0[0]=0x5A\r\n"
           "[EraseSelect]\r\nCodeEraseTimeForAllBlock=40\r\nCodeEraseTime=10\r\n" +
           extra;
}

}  // namespace

// A 16 KB chip has 16 one-KB pages, so 0xFF 0xFF selects all of them. The 12 KB chip's 12 pages
// are covered by 0xFF 0x0F, so bits past its ROM do not matter. 0x07 leaves out page 11, so the
// burner must take the per-block set-up.
TEST_F(FlashBurnerTest, TheEraseSetUpFollowsThePagesTheChipHas) {
    const struct {
        const char* name;
        int series;
        uint32_t romSize;
        std::array<uint8_t, 8> pages;
        bool whole;
    } cases[] = {
        {"16 KB, every page", 0, 0x4000, {0xFF, 0xFF}, true},
        {"16 KB, one page left out", 0, 0x4000, {0xFF, 0x7F}, false},
        {"12 KB, every page it has", 0, 0x3000, {0xFF, 0x0F}, true},
        {"12 KB, one page left out", 0, 0x3000, {0xFF, 0x07}, false},
        {"series 3, one page", 3, 0x4000, {0x01}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sealDevice("VX8T0100", deviceFile(c.series, c.romSize));
        auto burner = makeBurner("VX8T0100");
        FlashChipConfig& config = burner->Config();
        std::copy(c.pages.begin(), c.pages.end(), config.pageMask);
        // The clear mark is set before the reload to show that the reload drops it whenever only
        // part of the chip is selected.
        config.stepMask |= kStepClearMark;
        burner->ReloadEraseConfig();
        EXPECT_EQ(config.sfrAddr[0], c.whole ? 0xF8 : 0xF1);
        EXPECT_EQ(config.sfrData[0], c.whole ? 0xA5 : 0x5A);
        EXPECT_EQ(config.eraseTime[kAreaCode], c.whole ? 40 : 10);
        // Bits 0x88 of the blank-check and program-verify area masks are expected only together
        // with a whole-chip erase.
        EXPECT_EQ(config.eraseBlankAreas & 0x88, c.whole ? 0x88 : 0);
        EXPECT_EQ(config.programVerifyAreas & 0x88, c.whole ? 0x88 : 0);
        EXPECT_EQ((config.modeFlags & kModeWholeChipErase) != 0, c.whole);
        EXPECT_EQ((config.stepMask & kStepClearMark) != 0, c.whole) << "clearing the password needs a whole chip";
    }
}

// The expected values trace what the burner derives. ADDR=252 with SIZE=8 gives 4 bytes, ending at
// the block's 256th byte. ADDR=300 lies past the block, so both password values become 0.
// SectorSize=0 is passed on as 0. A file without [CodeProtect] gives 1024.
TEST_F(FlashBurnerTest, TheSheetGetsTheProtectionInputsWithinTheOptionBlock) {
    const struct {
        const char* chip;
        const char* extra;
        bool named;
        uint16_t passwordAddr;
        uint8_t passwordBytes;
        uint32_t sectorSize;
    } cases[] = {
        {"VX8F2516", "", true, 32, 4, 1024},
        {"VX8T0101", "[FLASH_SC]\r\nADDR=64\r\nSIZE=12\r\n[CodeProtect]\r\nSectorSize=512\r\n", false, 64, 8, 512},
        {"VX8T0102", "[FLASH_SC]\r\nADDR=252\r\nSIZE=8\r\n[CodeProtect]\r\nSectorSize=0\r\n", false, 252, 4, 0},
        {"VX8T0103", "[FLASH_SC]\r\nADDR=300\r\nSIZE=4\r\n", false, 0, 0, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        sealDevice(c.chip, deviceFile(2, 0x4000, c.extra));
        auto burner = makeBurner(c.chip);
        FlashSheetRequest r;
        // The fake sheet copies the request and returns Cancel, so the test sees the inputs
        // without the burner acting on a confirmed sheet.
        dialogs_.fake.onSheet<FlashSheetRequest>(kBurnerFlash, [&r](FlashSheetRequest& given) {
            r = given;
            return kDialogCancel;
        });
        // ShowSettings returns true even when the sheet is cancelled.
        EXPECT_TRUE(burner->ShowSettings());
        EXPECT_EQ(r.namedModel, c.named);
        EXPECT_FALSE(r.noProtectionTabs);
        EXPECT_EQ(r.passwordAddr, c.passwordAddr);
        EXPECT_EQ(r.passwordBytes, c.passwordBytes);
        EXPECT_EQ(r.protectSectorSize, c.sectorSize);
    }
}

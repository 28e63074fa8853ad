/*
 * Tests for the Flash burner's chip configuration. They check that each field of the configuration
 * record lands at its fixed byte offset, and that a chip's device file fills the record, the
 * option image and the burner's flags. They cover reloads that keep user choices, missing or
 * unreadable device files, values too large for the buffers, aliases and series differences, and
 * the switch into and out of ISP mode. Most cases build a burner with the fixture's makeBurner
 * after sealDevice has written a device file for the chip name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/language.h"
#include "programmer/burners/flash/flash_usb_pack.h"
#include "programmer/burners/flash/tests/flash_test_support.h"

using namespace quenlor;
using namespace quenlor::testing_flash;

// Each case clears the record, sets one field and checks the serialized bytes at its offset,
// lowest byte first: burnLimit 0x01020304 at 52 must read 4, 3, 2, 1.
TEST(FlashRecords, FieldsSitAtTheirWireOffsets) {
    FlashChipConfig c{};
    struct Case {
        const char* field;
        std::function<void(FlashChipConfig&)> set;
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"commType", [](auto& c) { c.commType = 1; }, 1, {1}},
        {"chipName", [](auto& c) { c.chipName[0] = 'V'; }, 4, {'V'}},
        {"burnLimit", [](auto& c) { c.burnLimit.set(0x01020304); }, 52, {4, 3, 2, 1}},
        {"stepMask", [](auto& c) { c.stepMask = 0x6D; }, 56, {0x6D}},
        {"romSize", [](auto& c) { c.romSize.set(0x12345678); }, 64, {0x78, 0x56, 0x34, 0x12}},
        {"optionStartAddr", [](auto& c) { c.optionStartAddr.set(0xBEEF); }, 134, {0xEF, 0xBE}},
        {"pageMask", [](auto& c) { c.pageMask[7] = 0x80; }, 175, {0x80}},
        {"pvSectorSize[3]", [](auto& c) { c.pvSectorSize[3].set(0x0140); }, 216, {0x40, 0x01}},
        {"pageCrc[63]", [](auto& c) { c.pageCrc[63].set(0xA1B2); }, 348, {0xB2, 0xA1}},
        {"eepromCrc", [](auto& c) { c.eepromCrc.set(0x1357); }, 350, {0x57, 0x13}},
        {"optionGroupCrc[7]", [](auto& c) { c.optionGroupCrc[7].set(0x2468); }, 396, {0x68, 0x24}},
        {"idInitial[7]", [](auto& c) { c.idInitial[7] = 0x99; }, 429, {0x99}},
        {"projectMark", [](auto& c) { c.projectMark.set(0xCAFE); }, 434, {0xFE, 0xCA}},
        {"downloadMode", [](auto& c) { c.downloadMode = 2; }, 442, {2}},
        {"infoSum", [](auto& c) { c.infoSum.set(0x01EC); }, 454, {0xEC, 0x01}},
        {"mcuIdMark", [](auto& c) { c.mcuIdMark = 0x11; }, 489, {0x11}},
        {"programmerUid[11]", [](auto& c) { c.programmerUid[11] = 0x5C; }, 501, {0x5C}},
        {"vrefCalBase", [](auto& c) { c.vrefCalBase.set(0x04B0); }, 503, {0xB0, 0x04}},
        {"cpuFlags", [](auto& c) { c.cpuFlags = 0x41; }, 510, {0x41}},
    };
    for (const auto& k : cases) {
        // Clearing between cases keeps an earlier case's field out of the nonzero count below.
        c.clear();
        k.set(c);
        const auto bytes = c.bytes();
        for (size_t i = 0; i < k.bytes.size(); ++i) EXPECT_EQ(bytes[k.offset + i], k.bytes[i]) << k.field;
        size_t nonzero = 0;
        for (uint8_t b : bytes) nonzero += b != 0;
        // The whole record must hold exactly as many nonzero bytes as the case wrote, so a field
        // that spills into a neighbour or sits at two offsets fails; romSize 0x12345678 allows
        // four.
        EXPECT_EQ(nonzero, std::count_if(k.bytes.begin(), k.bytes.end(), [](uint8_t b) { return b != 0; })) << k.field;
    }
    FlashOptionBlock o{};
    // The code CRC is stored low byte first at option bytes 16 and 17, so 0xABCD reads 0xCD then
    // 0xAB.
    o.SetCodeCrc(0xABCD);
    EXPECT_EQ(o.bytes[16], 0xCD);
    EXPECT_EQ(o.bytes[17], 0xAB);
}

TEST_F(FlashBurnerTest, DeviceFileFillsTheConfiguration) {
    auto burner = std::make_unique<CFlashBurner>(*profile_);
    burner->m_pMainWnd = &window_;
    burner->m_strChipName = kSmallChip;
    // The id of the programmer that got the last download survives a load.
    std::memset(burner->Config().programmerUid, 0x5C, 12);
    burner->LoadConfig({}, true);
    const FlashChipConfig& c = burner->Config();

    EXPECT_EQ(burner->DevicePath(), bin_ + "/DEV/FLASH/VX8T0008.dev");
    EXPECT_EQ(c.romSize.get(), 0x2000u);
    EXPECT_EQ(burner->GetCodeSize(), 0x2000);
    EXPECT_EQ(c.pageMask[0], 0xFF);
    EXPECT_EQ(c.pageMask[1], 0x00);
    EXPECT_EQ(c.commType, 1) << "reset to INIT_VALUE";
    EXPECT_EQ(c.tckTime, 3) << "SWD clock for SWD";
    EXPECT_EQ(c.cpuFlags, 0x3C) << "Cpu bits 3-4, 11CEN bit 5, fast download bit 2";
    EXPECT_EQ(c.modeFlags, 0x70) << "ReadAck, whole-chip and option erase";
    EXPECT_EQ(c.eraseBlankAreas, 0x9B);
    EXPECT_EQ(c.programVerifyAreas, 0x9B);
    EXPECT_EQ(c.stepMask, 0x0D);
    EXPECT_EQ(c.sfrAddr[0], 0xF8) << "whole-chip erase pair";
    EXPECT_EQ(c.sfrData[0], 0xA5);
    EXPECT_EQ(c.sfrAddr[15], 0xEE);
    EXPECT_EQ(c.eraseTime[kAreaCode], 40);
    EXPECT_EQ(c.codeStartAddr.get(), 0x0100);
    EXPECT_EQ(c.snSize, 8) << "clamped to the 8-byte field";
    EXPECT_EQ(c.idSize, 4);
    EXPECT_EQ(c.snStep.get(), 2);
    EXPECT_EQ(c.ispSeries.get(), 2);
    EXPECT_EQ(c.ircCalBase.get(), 16000);
    EXPECT_EQ(c.ircCalPrecision, 8);
    EXPECT_EQ(c.powerMode, 5);
    EXPECT_EQ(c.resetDuration, 4);
    EXPECT_EQ(c.loadMark, 1);
    EXPECT_EQ(c.dackMaxCount.get(), 1000);
    // The terms sum to 492, which is 0x01EC; the 0xE8 and 0x03 terms are the low and high bytes of
    // dackMaxCount 1000.
    EXPECT_EQ(c.infoSum.get(), 3 + 244 + 0xE8 + 0x03 + 1 + 0 + 5 + 4);
    EXPECT_EQ(c.chipNameLength, 8);
    // The name fills its length and the rest of the 32-byte field is padded with 0xFF, while
    // pmChipName below is padded with 0.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.chipName), 8), kSmallChip);
    EXPECT_EQ(c.chipName[8], 0xFF);
    EXPECT_EQ(c.chipName[31], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.mcuId), 10), "VX8T0008-L");
    EXPECT_EQ(c.mcuIdMark, 0x11);
    for (uint8_t b : c.programmerUid) EXPECT_EQ(b, 0x5C);
    EXPECT_EQ(c.pmChipNameLength, 8);
    EXPECT_EQ(c.pmChipName[8], 0);
    // Option bytes come from the device file; byte 1 has no value there and stays 0.
    EXPECT_EQ(burner->Options()[0], 0xA5);
    EXPECT_EQ(burner->Options()[0x3F], 0x12);
    EXPECT_EQ(burner->Options()[0xFF], 0x77);
    EXPECT_EQ(burner->Options()[1], 0x00);
    EXPECT_TRUE(burner->m_hasDataArea);
    EXPECT_TRUE(burner->m_ispAllowed);
}

// A page mask of 0x0F selects only part of the chip, so the reload must switch from the whole-chip
// erase pair (0xF8, 0xA5, time 40) to the page pair (0xF1, 0x5A, time 10).
TEST_F(FlashBurnerTest, ReloadKeepsAPartialPageSelectionAndItsErasePair) {
    auto burner = makeBurner();
    FlashChipConfig& c = burner->Config();
    c.pageMask[0] = 0x0F;
    c.stepMask |= kStepClearMark;
    burner->LoadConfig({}, false);
    EXPECT_EQ(c.pageMask[0], 0x0F);
    EXPECT_EQ(c.sfrAddr[0], 0xF1) << "page erase pair";
    EXPECT_EQ(c.sfrData[0], 0x5A);
    EXPECT_EQ(c.eraseTime[kAreaCode], 10);
    // Bits 0x88 of both area masks are cleared with the whole-chip erase.
    EXPECT_EQ(c.eraseBlankAreas & 0x88, 0);
    EXPECT_EQ(c.programVerifyAreas & 0x88, 0);
    EXPECT_EQ(c.modeFlags & kModeWholeChipErase, 0);
    EXPECT_EQ(c.stepMask & kStepClearMark, 0) << "no password clearing without a whole-chip erase";
}

// One name has no device file and two hold path separators; all must fall back to the same
// defaults, with a ROM of 0x4000 marked by two full mask bytes.
TEST_F(FlashBurnerTest, MissingDeviceFileAndOddNamesGiveDefaults) {
    for (const char* chip : {"VX8NONE", "../FLASH/VX8T0008", "VX8T0008/x"}) {
        auto burner = makeBurner(chip);
        const FlashChipConfig& c = burner->Config();
        EXPECT_EQ(c.romSize.get(), 0x4000u) << chip;
        EXPECT_EQ(c.pageMask[0], 0xFF) << chip;
        EXPECT_EQ(c.pageMask[1], 0xFF) << chip;
        EXPECT_EQ(c.pageMask[2], 0x00) << chip;
        EXPECT_EQ(c.commType, 0) << chip;
        EXPECT_EQ(c.powerMode, 2) << chip;
        const auto* id = reinterpret_cast<const char*>(c.mcuId);
        // mcuId may be unterminated, so strnlen bounds it by the field; the id is the name cut to
        // 10 bytes, so "../FLASH/VX8T0008" gives "../FLASH/V".
        EXPECT_EQ(std::string(id, strnlen(id, sizeof c.mcuId)), std::string(chip).substr(0, 10)) << chip;
    }
    EXPECT_TRUE(makeBurner("../FLASH/VX8T0008")->DevicePath().empty()) << "a path never reaches the device folder";
}

// A device file that is there but cannot be deciphered leaves the chip
// unusable: one log line naming the chip, and the window is told to keep
// every operation off until a device file loads.
TEST_F(FlashBurnerTest, AnUnreadableDeviceFileMakesTheChipUnusable) {
    // The fixture's own sealed device file loads as usable, so the cases below start from a ready
    // chip.
    EXPECT_TRUE(makeBurner()->MenuFacts().deviceReady);
    struct Case {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"not enciphered with the key",
         [&] {
             // Plain text overwrites the sealed file, so it still exists but cannot be deciphered.
             ASSERT_TRUE(writeFileAtomically(bin_ + "/DEV/FLASH/" + kSmallChip + ".dll", "[ROM]\nSIZE=0x100\n"));
         }},
        {"key missing", [&] { std::remove((bin_ + "/DEV.key").c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resealing and rewriting the key on every pass undoes the previous case's spoiling.
        sealDevice(kSmallChip, kSmallDeviceFile);
        ASSERT_TRUE(writeFileAtomically(bin_ + "/DEV.key", std::string(64, 'b') + "\n"));
        c.spoil();
        // Clearing the log makes the count below cover this case's loads only.
        log_.content.clear();
        auto burner = std::make_unique<CFlashBurner>(*profile_);
        burner->m_pMainWnd = &window_;
        burner->m_language = quenlor::kLangEnglish;
        burner->m_strChipName = kSmallChip;
        burner->LoadConfig({}, true);
        EXPECT_FALSE(burner->MenuFacts().deviceReady);
        burner->ResetConfig(1);  // reloads: the reason stays in view, once
        burner->LoadConfig({}, false);
        const std::string line = "The device file of " + std::string(kSmallChip) + " cannot be read";
        size_t count = 0;
        // Searching again from one past each hit counts every occurrence; after the reset and the
        // second load the line must still appear once.
        for (size_t at = log_.content.find(line); at != std::string::npos; at = log_.content.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << log_.content;
        EXPECT_NE(log_.content.find("every operation stays disabled"), std::string::npos);

        // The device file back: the chip is usable again.
        sealDevice(kSmallChip, kSmallDeviceFile);
        ASSERT_TRUE(writeFileAtomically(bin_ + "/DEV.key", std::string(64, 'b') + "\n"));
        burner->LoadConfig({}, true);
        EXPECT_TRUE(burner->MenuFacts().deviceReady);
    }
}

TEST_F(FlashBurnerTest, OutOfRangeDeviceValuesStayInsideTheBuffers) {
    // Each value exceeds its buffer: a ROM of 0x7FFFFFFF, 40 IAP tabs, 99 entries and a 26-letter
    // MCU id.
    sealDevice("VX8HUGE", "[ROM]\r\nSIZE=0x7FFFFFFF\r\n[IAP]\r\nTabCount=40\r\n[IAP0]\r\nCOUNT=99\r\n"
                          "[ISP]\r\nMCU_ID=ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
    auto burner = makeBurner("VX8HUGE");
    // The ROM size is clamped to the code buffer and the tab and entry counts to their maxima.
    EXPECT_EQ(burner->RomSize(), kFlashCodeBufferSize);
    EXPECT_EQ(burner->m_iapTabCount, kMaxIapTabs);
    EXPECT_EQ(burner->m_iapTabs[0].Count, kMaxIapEntries);
    for (uint8_t b : burner->Config().pageMask) EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(burner->Config().mcuIdMark, 0x11);
    // Checksums run over the clamped size; reaching SUCCEED shows the refresh stayed within the
    // buffers.
    burner->RefreshView();  // checksums over the whole buffer
    SUCCEED();
}

// A series-3 chip drops the erase step from stepMask and sets its series bit in cpuFlags.
TEST_F(FlashBurnerTest, SeriesThreeHasNoEraseStepAndAnAliasUsesItsTwinsFile) {
    sealDevice("VX8S3", "[MCU]\r\nSERIES=3\r\n[ROM]\r\nSIZE=0x1000\r\n");
    auto burner = makeBurner("VX8S3");
    EXPECT_EQ(burner->Config().stepMask & kStepErase, 0);
    EXPECT_EQ(burner->Config().cpuFlags & kCpuSeries3, kCpuSeries3);

    sealDevice("VX8F1016", "[ROM]\r\nSIZE=0x1400\r\n");
    // "VX8F1016B" has no file of its own, so it loads VX8F1016's and takes that name.
    auto alias = makeBurner("VX8F1016B");
    EXPECT_EQ(alias->m_strChipName, "VX8F1016");
    EXPECT_EQ(alias->RomSize(), 0x1400u);
    // In these tests each mask bit stands for 0x400 bytes: 0x1400 is five pages, bits 0 to 4,
    // giving 0x1F.
    EXPECT_EQ(alias->Config().pageMask[0], 0x1F);
}

// A communication type the device file lists survives a reload with its own clock; one with no
// item falls back to 1.
TEST_F(FlashBurnerTest, CommunicationTypeSurvivesWhenAnItemHasIt) {
    auto burner = makeBurner();
    burner->Config().commType = 0;  // JTAG, item 1
    burner->LoadConfig({}, false);
    EXPECT_EQ(burner->Config().commType, 0);
    EXPECT_EQ(burner->Config().tckTime, 9) << "JTAG clock";
    burner->Config().commType = 7;  // no item
    burner->LoadConfig({}, false);
    EXPECT_EQ(burner->Config().commType, 1);
}

// ISP mode shrinks the ROM to 0x1800, six 0x400 pages and so a mask of 0x3F, and writes series
// protection into the option image.
TEST_F(FlashBurnerTest, IspModeUsesTheIspSizeAndTheSeriesProtection) {
    auto burner = makeBurner();
    std::memset(burner->Code(), 0x3C, 0x2000);
    burner->Limit().filePassword = {1, 2, 3, 4};
    burner->Limit().downloadLimit = 9;
    ASSERT_TRUE(burner->SetMode(2, true));
    EXPECT_EQ(burner->Mode(), 2);
    // The default of -5 cannot be a mode, so 2 proves the mode was written to the profile.
    EXPECT_EQ(profile_->getInt("Settings", "Mode", -5), 2);
    const FlashChipConfig& c = burner->Config();
    EXPECT_EQ(c.downloadMode, 2);
    EXPECT_EQ(c.romSize.get(), 0x1800u);
    EXPECT_EQ(c.pageMask[0], 0x3F);
    // Series 0, ISP area 0x2800: one 8 KB block.
    EXPECT_EQ(burner->Options()[160], 0xFF);
    EXPECT_EQ(burner->Options()[161], 0x00);
    EXPECT_EQ(burner->Options()[176], 0xFF);
    EXPECT_EQ(burner->Options()[162], 0x00);
    // The user's image, password and limit survive the switch.
    EXPECT_EQ(burner->Code()[0x17FF], 0x3C);
    EXPECT_EQ(burner->Limit().filePassword, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(burner->Limit().downloadLimit, 9);

    // Again in ISP: no reset.
    burner->Options()[200] = 0x42;
    ASSERT_TRUE(burner->SetMode(2, true));
    EXPECT_EQ(burner->Options()[200], 0x42);
    ASSERT_TRUE(burner->SetMode(0, true));
    EXPECT_EQ(burner->Config().romSize.get(), 0x2000u);
    EXPECT_EQ(burner->Config().downloadMode, 0);
    // Modes outside the accepted range are refused, and the burner stays in mode 0.
    EXPECT_FALSE(burner->SetMode(4, true));
    EXPECT_FALSE(burner->SetMode(-2, true));
    EXPECT_EQ(burner->Mode(), 0);
}

// Each series writes its protection for the same 0x1000 ISP area into different option bytes.
TEST_F(FlashBurnerTest, SeriesProtectionDefaults) {
    struct Case {
        const char* chip;
        const char* file;
        std::vector<std::pair<size_t, uint8_t>> bytes;
    } cases[] = {
        // ISP area 0x2000: two 4 KB sectors.
        {"VX8P1", "[MCU]\r\nSERIES=1\r\n[ROM]\r\nSIZE=0x2000\r\n[ISP]\r\nROM=0x1000\r\n", {{137, 0x33}}},
        {"VX8P2", "[MCU]\r\nSERIES=2\r\n[ROM]\r\nSIZE=0x2000\r\n[ISP]\r\nROM=0x1000\r\n", {{130, 0x03}, {131, 0x03}}},
        {"VX8F2501", "[MCU]\r\nSERIES=2\r\n[ROM]\r\nSIZE=0x2000\r\n[ISP]\r\nROM=0x1000\r\n"
                     "[OPTION_INIT_VALUE]\r\n0x0088=0xFF\r\n0x008C=0xFF\r\n",
         {{136, 0xFC}, {140, 0xFC}}},
        {"VX8P4", "[MCU]\r\nSERIES=4\r\n[ROM]\r\nSIZE=0x2000\r\n[ISP]\r\nROM=0x1000\r\n"
                  "[OPTION_INIT_VALUE]\r\n0x0082=0xFF\r\n0x0083=0xFF\r\n",
         {{130, 0xFC}, {131, 0xFC}}},
    };
    for (const auto& k : cases) {
        sealDevice(k.chip, k.file);
        auto burner = makeBurner(k.chip);
        ASSERT_TRUE(burner->SetMode(2, true)) << k.chip;
        for (const auto& [at, value] : k.bytes) EXPECT_EQ(burner->Options()[at], value) << k.chip << " byte " << at;
    }
}

TEST_F(FlashBurnerTest, FactoryMakesTheFlashBurner) {
    registerFlashBurner();
    std::string failure;
    // The factory builds the burner by family, filling failure with the reason when it cannot.
    auto burner = CreateBurner(kBurnerFlash, *profile_, &failure);
    ASSERT_NE(burner, nullptr) << failure;
    auto* flash = dynamic_cast<CFlashBurner*>(burner.get());
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(burner->m_family, kBurnerFlash);
    EXPECT_EQ(burner->Mode(), 0);
    EXPECT_EQ(burner->RowWidth(), 16);
    EXPECT_NE(dynamic_cast<CFlashUsbPack*>(burner->m_pLink.get()), nullptr);
    log_.content.clear();
    // With no programmer answering, erase fails, and the step's failure must reach the log.
    EXPECT_FALSE(burner->Erase());
    EXPECT_FALSE(log_.content.empty()) << "the step's failure is logged";
    // After the test an empty registration is put back for the family.
    RegisterBurnerFamily(kBurnerFlash, {});
}

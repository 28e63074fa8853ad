/*
 * Drives the Flash burner's view side through the fixture's recording window, fake dialogs and log
 * pane. Covered here are the checksums, the limit stamp, the memory view, the clear marks, code
 * and EEPROM editing, the file password and the settings sheet. The FlashShippedTree tests instead
 * load the real enciphered device files from the build's program folder. One of them checks every
 * catalogued chip against the area and option layout rules, and another round-trips a HEX image
 * through a saved project.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <tuple>

#include "programmer/burners/flash/flash_sheet_request.h"
#include "programmer/burners/flash/tests/flash_test_support.h"
#include "programmer/core/image_file.h"
#include "programmer/core/shared_texts.h"
#include "programmer/ui/chip_catalog.h"

using namespace quenlor;
using namespace quenlor::testing_flash;

namespace {

// Formats a value as four upper-case hex digits, the form that follows "0x" in the window's
// checksum texts.
std::string hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

}  // namespace

TEST_F(FlashBurnerTest, ChecksumsFollowTheCrcDefinition) {
    auto burner = makeBurner();
    uint8_t* code = burner->Code();
    const char known[] = "123456789";
    std::memcpy(code, known, 9);
    // Bytes 5120 to 5419 all lie in 1 KB page 5, so only that page's CRC differs from an all-zero
    // page.
    for (size_t i = 0; i < 300; ++i) code[5 * 1024 + i] = static_cast<uint8_t>(i * 13);
    // This is the highest non-zero code byte inside the ROM, so lastCodeAddr is expected to come
    // out as 0x1FF0.
    code[0x1FF0] = 0x01;
    code[0x3000] = 0x77;  // beyond the 8 KB chip: no part of the code CRC
    for (size_t i = 0; i < kFlashEepromSize; ++i) burner->Eeprom()[i] = static_cast<uint8_t>(255 - i);
    FlashOptionBlock& o = burner->Options();
    // Each option byte gets i*3+1. Byte 62 is then zeroed so the pair rule has something to act
    // on.
    for (size_t i = 0; i < 256; ++i) o[i] = static_cast<uint8_t>(i * 3 + 1);
    o[62] = 0;  // the option pair rule clears byte 63

    burner->RefreshView();
    const FlashChipConfig& c = burner->Config();
    // The nine ASCII digits are the usual check input for CRC-16/XMODEM, so referenceCrc is pinned
    // down before its results are used to judge the burner.
    EXPECT_EQ(referenceCrc(reinterpret_cast<const uint8_t*>(known), 9), 0x31C3) << "the reference itself";
    // Only the first 0x2000 bytes count, so the 0x77 at 0x3000 must leave this value unchanged.
    const uint16_t codeCrc = referenceCrc(code, 0x2000);
    // After RefreshView, the burner's code CRC can be read back from the option block.
    EXPECT_EQ(o.CodeCrc(), codeCrc);
    EXPECT_EQ(o[63], 0);
    // The MCU checksum chains code, then option bytes 18 to 255, then the EEPROM. Starting at 18
    // leaves out bytes 16 and 17, where the code CRC itself is kept.
    uint16_t mcu = referenceCrc(code, 0x2000);
    mcu = referenceCrc(o.bytes + 18, 256 - 18, mcu);
    mcu = referenceCrc(burner->Eeprom(), kFlashEepromSize, mcu);
    EXPECT_EQ(c.mcuCrc.get(), mcu);
    EXPECT_EQ(c.eepromCrc.get(), referenceCrc(burner->Eeprom(), kFlashEepromSize));
    // Page CRCs cover 1 KB each, so page 5 starts at code + 5120.
    EXPECT_EQ(c.pageCrc[5].get(), referenceCrc(code + 5 * 1024, 1024));
    const std::vector<uint8_t> zeros(1024, 0);
    // Page 12 starts at 12 KB, which is past this chip's 8 KB of ROM.
    EXPECT_EQ(c.pageCrc[12].get(), referenceCrc(zeros.data(), 1024)) << "a page beyond the ROM counts as zeros";
    // Option groups 0 and 1, two 64-byte sectors each: the last sector's CRC.
    EXPECT_EQ(c.optionGroupCrc[0].get(), referenceCrc(o.bytes + 64, 64));
    // Group g spans bytes g*128 to g*128+127. Only its second sector is summed, so group 1 is
    // bytes 192 to 255. Group 2 would begin at 256, past the block, and reads 0.
    EXPECT_EQ(c.optionGroupCrc[1].get(), referenceCrc(o.bytes + 192, 64));
    EXPECT_EQ(c.optionGroupCrc[2].get(), 0);
    EXPECT_EQ(c.lastCodeAddr.get(), 0x1FF0u);
    // The project mark is the CRC of the first 434 bytes of the configuration record.
    EXPECT_EQ(c.projectMark.get(), referenceCrc(c.bytes().data(), 434));

    // RefreshView hands the main window four items in a fixed order: the code CRC, the MCU CRC,
    // the project CRC and the flash size.
    ASSERT_EQ(window_.checksums.size(), 4u);
    EXPECT_EQ(window_.checksums[0], std::make_pair(std::string("CODE CRC"), "0x" + hex4(codeCrc)));
    EXPECT_EQ(window_.checksums[1].second, "0x" + hex4(mcu));
    EXPECT_EQ(window_.checksums[2], std::make_pair(std::string("QCF CRC"), "0x" + hex4(c.projectMark.get())));
    EXPECT_EQ(window_.checksums[3], std::make_pair(std::string("FLASH SIZE"), std::string("0x2000")));
    // COMMU_TYPE INIT_VALUE=1 matches ITEM0_VALUE, so the status pane names SWD.
    EXPECT_EQ(window_.statusPanes[2], "通讯方式:SWD");
    // The device file's PowerSelect Value=5 shows as entry 4 of g_strPowerModeCn.
    EXPECT_EQ(window_.statusPanes[3], g_strPowerModeCn[4]);
    EXPECT_EQ(window_.resultStates.back(), kResultChip);

    log_.content.clear();
    burner->ShowInfo();
    // ShowInfo's option lines cover other spans than the group CRCs. OPTION0 is the 16 bytes from
    // 48, and OPTION1 is the 128 bytes from 128.
    const std::string expected[] = {
        "OPTION0 CRC: 0x" + hex4(referenceCrc(o.bytes + 48, 16)),
        "OPTION1 CRC: 0x" + hex4(referenceCrc(o.bytes + 128, 128)),
        "EEPROM  CRC: 0x" + hex4(referenceCrc(burner->Eeprom(), kFlashEepromSize)),
    };
    size_t at = 0;
    for (const auto& line : expected) {
        // Each search starts where the last line was found, so the lines must also appear in this
        // order.
        at = log_.content.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " in " << log_.content;
    }
}

// With a download limit set, RefreshView stamps the limit from the process clock. The stamp moves
// only when the project's content changes, not when time passes.
TEST_F(FlashBurnerTest, AChangedProjectRenewsTheLimitStamp) {
    auto burner = makeBurner();
    burner->Limit().downloadLimit = 2;
    burner->RefreshView();
    const uint32_t first = burner->Limit().limitStamp;
    // The expected stamp is the seconds value that SetUp gave the manual clock.
    EXPECT_EQ(first, 1797235509u);
    clock_.advance(std::chrono::seconds(30));
    burner->RefreshView();
    EXPECT_EQ(burner->Limit().limitStamp, first) << "same project";
    // Changing snStep changes the project, so the next refresh takes the clock's time, which is
    // now 30 seconds later.
    burner->Config().snStep.set(7);
    burner->RefreshView();
    EXPECT_EQ(burner->Limit().limitStamp, first + 30);
}

TEST_F(FlashBurnerTest, SeriesThreeChecksumsAndInfoLines) {
    sealDevice("VX8S3", "[MCU]\r\nSERIES=3\r\n[ROM]\r\nSIZE=0x1000\r\n[PM51_MODE0]\r\nDATA_B=1\r\n");
    auto burner = makeBurner("VX8S3");
    burner->Code()[0] = 0x42;
    burner->Options().SetCodeCrc(0xBEEF);
    burner->RefreshView();
    // For series 3 the burner leaves option bytes 16 and 17 as they were set, instead of writing
    // the code CRC there.
    EXPECT_EQ(burner->Options().CodeCrc(), 0xBEEF) << "series 3 keeps option bytes 16-17";
    EXPECT_EQ(window_.checksums[0].second, "0x" + hex4(referenceCrc(burner->Code(), 0x1000)));
    // Here lastCodeAddr is the ROM's last address, 0xFFF, although only byte 0 is non-zero.
    EXPECT_EQ(burner->Config().lastCodeAddr.get(), 0xFFFu);
    log_.content.clear();
    burner->ShowInfo();
    // A series 3 chip logs no OPTION lines but still logs its EEPROM CRC.
    EXPECT_EQ(log_.content.find("OPTION"), std::string::npos);
    EXPECT_NE(log_.content.find("EEPROM  CRC: 0x"), std::string::npos);
}

TEST_F(FlashBurnerTest, MemoryViewRows) {
    auto burner = makeBurner();
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    // Rows hold 16 bytes by default, with a six-digit address and upper-case bytes. Rows are
    // joined by CRLF with none after the last row, and the heading repeats the first row in lower
    // case.
    burner->ShowCode(bytes.data(), bytes.size());
    EXPECT_EQ(window_.memoryText,
              "000000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n000010: 10 11 12 13");
    EXPECT_EQ(window_.memoryHeading, "000000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
    EXPECT_EQ(window_.titleResets, 1);  // the view ends with the window's own title
    // FormatHexDump starts with a CRLF, which memoryText does not.
    EXPECT_EQ(burner->FormatHexDump(bytes.data(), 5), "\r\n000000: 00 01 02 03 04");
    // A row width of 4 changes both the row length and the address step.
    burner->SetRowWidth(4);
    burner->ShowCode(bytes.data(), 6);
    EXPECT_EQ(window_.memoryText, "000000: 00 01 02 03\r\n000004: 04 05");
    EXPECT_EQ(window_.memoryHeading, "000000: 00 01 02 03");
}

TEST_F(FlashBurnerTest, ClearMarksAndOfflineFirmware) {
    auto burner = makeBurner();
    // The states are 0 for no mark, 2 for clear ISP and 1 for clear password, and only one mark is
    // held at a time.
    EXPECT_EQ(burner->GetClearState(), 0);
    burner->ToggleClearIsp();
    EXPECT_EQ(burner->GetClearState(), 2);
    burner->ToggleClearIsp();
    EXPECT_EQ(burner->GetClearState(), 0);
    burner->ToggleClearIsp();
    // This call goes through a CBurner reference, and the state still moves straight from clear
    // ISP to clear password.
    static_cast<CBurner&>(*burner).ToggleClearPassword();
    EXPECT_EQ(burner->GetClearState(), 1) << "from clear ISP to clear password";
    burner->ToggleClearPassword();
    EXPECT_EQ(burner->GetClearState(), 0);
    burner->ToggleOfflineIspFirmware();
    EXPECT_EQ(burner->Config().stepMask & kStepOfflineIspFirmware, kStepOfflineIspFirmware);
    burner->ToggleOfflineIspFirmware();
    EXPECT_EQ(burner->Config().stepMask & kStepOfflineIspFirmware, 0);
}

TEST_F(FlashBurnerTest, EditingCodeAndEeprom) {
    auto burner = makeBurner();
    std::memset(burner->Code(), 0xAB, 0x2000);
    // EditCode gives the dialog the whole 8 KB code area. On OK the edited bytes replace the code
    // and dataPageMask is worked out again.
    dialogs_.fake.editData = [](std::vector<uint8_t>& data) {
        ASSERT_EQ(data.size(), 0x2000u);
        std::fill(data.begin(), data.end(), 0);
        data[10] = 1;           // page 0
        data[2 * 1024 + 5] = 2;  // page 2; page 1 stays zero
    };
    burner->EditCode(16);
    EXPECT_EQ(dialogs_.fake.editWordWidth, 16);
    EXPECT_EQ(burner->Code()[10], 1);
    EXPECT_EQ(burner->Code()[11], 0);
    // 0x05 sets bits 0 and 2 for pages 0 and 2. Page 1 and pages 3 to 7 are all zeros and stay
    // clear.
    EXPECT_EQ(burner->Config().dataPageMask[0], 0x05) << "an all-zero page is neither programmed nor verified";

    dialogs_.fake.result = kDialogCancel;
    // The callback still writes 0x66 into the dialog's copy on Cancel, so the unchanged code and
    // EEPROM show that the copy is thrown away.
    dialogs_.fake.editData = [](std::vector<uint8_t>& data) { std::fill(data.begin(), data.end(), 0x66); };
    burner->EditCode(16);
    burner->EditEeprom();
    EXPECT_EQ(burner->Code()[10], 1) << "Cancel changes nothing";
    EXPECT_EQ(burner->Eeprom()[0], 0);

    dialogs_.fake.result = kDialogOk;
    log_.content.clear();
    burner->EditEeprom();
    // The EEPROM dialog receives 128 bytes, the whole EEPROM.
    EXPECT_EQ(dialogs_.fake.calls.back(), "EditData:128");
    EXPECT_EQ(burner->Eeprom()[127], 0x66);
    // An accepted EEPROM edit logs the new EEPROM CRC and shows the EEPROM in the memory view.
    EXPECT_NE(log_.content.find("EEPROM  CRC: 0x" + hex4(referenceCrc(burner->Eeprom(), 128))), std::string::npos);
    EXPECT_EQ(window_.memoryText.substr(0, 11), "000000: 66 ");
}

TEST_F(FlashBurnerTest, FilePasswordCheck) {
    auto burner = makeBurner();
    // An empty file password passes without opening any prompt.
    EXPECT_TRUE(burner->CheckFilePassword());
    EXPECT_TRUE(dialogs_.fake.calls.empty()) << "no password, no prompt";

    burner->Limit().filePassword = {0xDE, 0xAD, 0xBE, 0xEF};
    dialogs_.fake.flashPassword = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_TRUE(burner->CheckFilePassword());
    dialogs_.fake.flashPassword = {0xDE, 0xAD, 0xBE, 0xEE};
    // One byte that differs is enough to fail and show the error message.
    EXPECT_FALSE(burner->CheckFilePassword());
    ASSERT_FALSE(window_.messages.empty());
    EXPECT_EQ(window_.messages.back().text, "密码错误！");
    dialogs_.fake.result = kDialogCancel;
    dialogs_.fake.flashPassword = {0xDE, 0xAD, 0xBE, 0xEF};
    // Cancel fails even though the entered bytes match.
    EXPECT_FALSE(burner->CheckFilePassword()) << "a cancelled prompt is a wrong password";
    ASSERT_EQ(window_.messages.size(), 2u);
    EXPECT_EQ(window_.messages[1].text, "密码错误！");
}

TEST_F(FlashBurnerTest, SettingsSheetGetsTheRecordsAndRefreshesOnConfirm) {
    auto burner = makeBurner();
    burner->Config().pageMask[0] = 0xFF;
    // The request carries pointers to the burner's live records, so the sheet edits them in place.
    dialogs_.fake.onSheet<FlashSheetRequest>(kBurnerFlash, [&](FlashSheetRequest& request) {
        EXPECT_EQ(request.config, &burner->Config());
        EXPECT_EQ(request.limit, &burner->Limit());
        EXPECT_EQ(request.chipName, kSmallChip);
        EXPECT_EQ(request.devicePath, burner->DevicePath());
        EXPECT_EQ(request.swdTckTime, 3);
        EXPECT_EQ(request.jtagTckTime, 9);
        EXPECT_TRUE(request.hasDataArea);
        request.config->pageMask[0] = 0x03;  // the program page deselects pages
        request.config->snInitial[0] = 0x55;
        request.options->bytes[48] = 0xC3;
        return kDialogOk;
    });
    log_.content.clear();
    EXPECT_TRUE(burner->ShowSettings());
    // pageMask[0]=0x03 is a partial selection, so the per-block register 0xF1 replaces the
    // whole-chip 0xF8.
    EXPECT_EQ(burner->Config().sfrAddr[0], 0xF1) << "erase parameters follow the new page selection";
    // On OK, snInitial from the edited configuration is copied into m_snData.
    EXPECT_EQ(burner->m_snData[0], 0x55);
    // The option byte the sheet set at 48 (0x30) heads the logged OPTION line.
    EXPECT_NE(log_.content.find("OPTION[0x0030~0x003F]:\r\nC3 00 "), std::string::npos) << log_.content;

    dialogs_.fake.onSheet<FlashSheetRequest>(kBurnerFlash, [](FlashSheetRequest& request) {
        request.config->snInitial[0] = 0x77;  // a sheet that wrote on Cancel
        return kDialogCancel;
    });
    EXPECT_TRUE(burner->ShowSettings());
    // m_snData keeps 0x55 because the copy from the configuration happens only after OK.
    EXPECT_EQ(burner->m_snData[0], 0x55) << "nothing refreshed on Cancel";
}

namespace {

// The shipped program folder of the build for one scope.
struct ShippedTree {
    // QUENLOR_BIN_DIR is the build's program folder. The executable folder points there for this
    // object's lifetime and is cleared when it is destroyed.
    ShippedTree() { setExecutableDirForTesting(QUENLOR_BIN_DIR); }
    ~ShippedTree() { setExecutableDirForTesting(""); }
};

}  // namespace

TEST(FlashShippedTree, TheShippedChipLoadsFromItsEncipheredFile) {
    ShippedTree tree;
    ScopedTempDir config;
    ProfileStore profile(kCompanyKey, "vx-programmer", config.path());
    FakeMainWindowServices window;
    CFlashBurner burner(profile);
    burner.m_pMainWnd = &window;
    burner.m_strChipName = "VX8F1016";
    burner.ResetConfig(1);
    const FlashChipConfig& c = burner.Config();
    EXPECT_EQ(c.romSize.get(), 0x4000u);
    EXPECT_EQ(c.commType, 1);
    EXPECT_EQ(c.tckTime, 3);
    EXPECT_EQ(c.ispName.get(), 0x1016);
    // The first eight bytes of mcuId hold the chip name as text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.mcuId), 8), "VX8F1016");
    EXPECT_EQ(c.jtagChipId[2], 0x8F);
    EXPECT_EQ(burner.m_iapTabCount, 1);
    EXPECT_EQ(burner.m_iapTabs[0].Name, "IAP area");
    EXPECT_EQ(burner.m_iapTabs[0].BitFlag[1], 0x0F);
    EXPECT_TRUE(burner.m_ispAllowed);
    EXPECT_EQ(burner.Options()[0], 0xFF);
    EXPECT_EQ(window.checksums.size(), 4u);
}

// Every shipped Flash chip, as the burner loads it, keeps the rules its
// operations rely on: the serial number and id inside the option area, each
// in an option chunk of its own (the one the verify skips), and sector tables
// that cover the code, EEPROM and option areas without reaching past them.
TEST(FlashShippedTree, EveryShippedDeviceFileKeepsTheBurnersRules) {
    ShippedTree tree;
    ScopedTempDir config;
    ProfileStore profile(kCompanyKey, "vx-programmer", config.path());
    CChipCatalog catalog;
    LoadChipCatalog(std::string(QUENLOR_BIN_DIR) + "/DEV/Mcu.ini", catalog);
    const std::vector<std::string> chips = catalog.ListChips(kBurnerFlash);
    ASSERT_FALSE(chips.empty());
    constexpr uint32_t kOptionArea = sizeof(FlashOptionBlock{}.bytes);
    for (const std::string& chip : chips) {
        SCOPED_TRACE(chip);
        FakeMainWindowServices window;
        CFlashBurner burner(profile);
        burner.m_pMainWnd = &window;
        burner.m_strChipName = chip;
        burner.ResetConfig(1);
        const FlashChipConfig& c = burner.Config();

        const uint32_t rom = c.romSize.get();
        EXPECT_GT(rom, 0u);
        EXPECT_EQ(rom % 1024, 0u) << "whole 1 KB sectors";
        EXPECT_LE(rom, 0x10000u) << "16-bit code addresses";
        // One byte of the sector maps per 8 KB block, one bit per 1 KB sector.
        EXPECT_EQ(c.ebSectorSize[kAreaCode].get() * c.ebSectorNum[kAreaCode], 8192u);
        EXPECT_EQ(c.pvSectorSize[kAreaCode].get() * c.pvSectorNum[kAreaCode], 8192u);
        // Sixty-four 1 KB sectors cover the whole 16-bit range. For a 0x4000 ROM, sectors 16 to 63
        // must be clear in both maps.
        for (uint32_t sector = 0; sector < 64; ++sector) {
            if (sector * 1024 < rom) continue;
            EXPECT_FALSE(c.pageMask[sector / 8] & (1u << (sector % 8))) << "erase map past the ROM: " << sector;
            EXPECT_FALSE(c.dataPageMask[sector / 8] & (1u << (sector % 8))) << "program map past the ROM: " << sector;
        }
        // Every block a table selects lies inside its area.
        const auto blocksFit = [](uint8_t blocks, uint32_t sectorSize, uint32_t perBlock, uint32_t area) {
            for (uint32_t bit = 0; bit < 8; ++bit)
                if ((blocks & (1u << bit)) && sectorSize * perBlock * (bit + 1) > area) return false;
            return true;
        };
        EXPECT_TRUE(blocksFit(c.ebDboFlag[0], c.ebSectorSize[kAreaData].get(), c.ebSectorNum[kAreaData],
                              kFlashEepromSize));
        EXPECT_TRUE(blocksFit(c.pvDboFlag[0], c.pvSectorSize[kAreaData].get(), c.pvSectorNum[kAreaData],
                              kFlashEepromSize));
        EXPECT_TRUE(blocksFit(c.ebDboFlag[2], c.ebSectorSize[kAreaOption].get(), c.ebSectorNum[kAreaOption],
                              kOptionArea));
        EXPECT_TRUE(blocksFit(c.pvDboFlag[2], c.pvSectorSize[kAreaOption].get(), c.pvSectorNum[kAreaOption],
                              kOptionArea));

        // Option chunks are 4 bytes when option sectors are smaller than 16 bytes, and 16 bytes
        // otherwise.
        const uint32_t chunk = c.pvSectorSize[kAreaOption].get() < 16 ? 4 : 16;
        for (const auto& [name, address, size] : {std::tuple{"SN", c.snAddress.get(), uint32_t{c.snSize}},
                                                   std::tuple{"ID", c.idAddress.get(), uint32_t{c.idSize}}}) {
            SCOPED_TRACE(name);
            EXPECT_LE(address + size, kOptionArea) << "inside the option area";
            EXPECT_EQ(address % chunk, 0u) << "starts an option chunk";
            EXPECT_LE(size, chunk) << "within its chunk";
        }
        // Dividing by the chunk size gives each item's chunk index, and the two indexes must
        // differ.
        EXPECT_NE(c.snAddress.get() / chunk, c.idAddress.get() / chunk) << "SN and ID share no chunk";
    }
}

TEST(FlashShippedTree, AHexImageThroughAProjectKeepsImageConfigurationAndChecksums) {
    ShippedTree tree;
    ScopedTempDir dir;
    ProfileStore profile(kCompanyKey, "vx-programmer", dir.path() + "/config");
    ScopedFakeSettingsDialogs dialogs;
    FakeMainWindowServices window;
    // The page dialog accepts without any user input.
    window.pageDialog = [](PageDialogRequest&) { return true; };
    // After this call, CreateBurner(kBurnerFlash) makes a CFlashBurner. The last line registers an
    // empty family to undo it.
    registerFlashBurner();
    const auto chooseChip = [&] {
        auto burner = CreateBurner(kBurnerFlash, profile);
        auto* flash = dynamic_cast<CFlashBurner*>(burner.get());
        EXPECT_NE(flash, nullptr);
        burner->m_pMainWnd = &window;
        burner->m_strChipName = "VX8F1016";
        burner->LoadConfig(std::string(QUENLOR_BIN_DIR) + "/DEV", true);
        burner->InitMainView();
        // Ownership moves from the base pointer to a CFlashBurner pointer for the same object that
        // dynamic_cast found.
        burner.release();
        return std::unique_ptr<CFlashBurner>(flash);
    };
    // Both fields are preset so the test can see InitMainView clear them.
    window.readFieldsEnabled = true;
    window.sizeText = "0x100";
    auto burner = chooseChip();
    EXPECT_FALSE(window.readFieldsEnabled);
    EXPECT_EQ(window.sizeText, "");
    std::vector<uint8_t> image(0x4000, 0);
    // The first 0x2345 bytes hold a pattern and the rest of the 16 KB stays zero.
    for (size_t i = 0; i < 0x2345; ++i) image[i] = static_cast<uint8_t>(i * 31 + 7);
    CHexFile hex;
    ASSERT_TRUE(hex.Write(image, dir.path() + "/fw.hex", false, 0, uint8_t{0}));
    ASSERT_EQ(burner->LoadCode(dir.path() + "/fw.hex"), LoadResult::Loaded);
    ASSERT_TRUE(burner->SaveProject(dir.path() + "/fw.qcf"));
    const auto checksums = window.checksums;
    const auto config = std::vector<uint8_t>(burner->Config().bytes().begin(), burner->Config().bytes().end());

    auto reopened = chooseChip();
    std::string why;
    // The reopened project must give back the same code, configuration and checksums as the one
    // that was saved.
    ASSERT_TRUE(reopened->OpenProject(dir.path() + "/fw.qcf", &why)) << why;
    EXPECT_EQ(std::memcmp(reopened->Code(), image.data(), image.size()), 0);
    EXPECT_EQ(std::vector<uint8_t>(reopened->Config().bytes().begin(), reopened->Config().bytes().end()), config);
    EXPECT_EQ(window.checksums, checksums);
    EXPECT_EQ(checksums[0].second, "0x" + hex4(referenceCrc(image.data(), image.size())));
    // Undoes registerFlashBurner so later tests do not get a Flash burner from CreateBurner.
    RegisterBurnerFamily(kBurnerFlash, {});
}

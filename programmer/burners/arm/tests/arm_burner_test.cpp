/*
 * Tests the ARM burner against device-file text, a fake link, fake dialogs and a log pane supplied
 * by the ArmBurnerTest fixture, plus one run over a simulated LINK with an ARM target. device()
 * gives a chip name its device-file text and load() reads it into the burner's records, so most
 * tests write a file, load it, then check the config, device-info and option records or the calls
 * and bytes the link received. The option-byte tests pin the mapping between the chip's eight raw
 * register bytes, the burner's option image and the sixteen-byte block that is written back. The
 * read-option tests follow one order: connect, read, disconnect, dialog, then write only on
 * confirm.
 */
#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/burners/arm/tests/arm_test_fixture.h"
#include "programmer/core/log_output.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/simulated_backend.h"

namespace quenlor {
namespace {

// Each case gives one device file and the record values a load leaves. The expected defaults come
// from the "no keys" case: sector 1024, code start 0x08000000, option start 0x1FFFF800, WritePro3
// 255 and area flags 0x25.
TEST_F(ArmBurnerTest, DeviceFileKeysAndDefaults) {
    struct Case {
        const char* name;
        const char* text;
        bool reset;
        uint32_t codeSize;
        uint32_t sector;
        uint32_t codeStart;
        uint32_t optionStart;
        uint8_t algorithm;
        uint8_t enable0;     // ReadProtection enabled
        uint8_t enable38;    // "Boot from(H)"
        uint8_t option0;
        uint8_t option40;
        uint8_t writePro3;
        uint8_t raw1;        // option data byte 1
        uint8_t areaFlags;
    };
    // In the third case the size 065536 is read as decimal 65536, not octal, and 536868864 is
    // 0x1FFFF800 in decimal. The case without reset shows the OPTION_INIT value 0xA5 and the area
    // flags are applied only on a reset load. Selection 1 takes raw bytes by offset from
    // OPTION_INIT_VALUE. Selection 2 leaves the option data at zero, WritePro3 included.
    const Case cases[] = {
        {"no keys", "", true, 0, 1024, 0x08000000, 0x1FFFF800, 0, 0, 0, 0, 0, 255, 0, 0x25},
        {"blank key, hex", "[ROM]\nSIZE =0x10000\nCodeStartAddr=0x08001000\n[MCU]\nSerial=7\n", true, 0x10000, 1024,
         0x08001000, 0x1FFFF800, 7, 0, 0, 0, 0, 255, 0, 0x25},
        {"lower case, leading zero, decimal",
         "[rom]\nsize=065536\nOptionStartAddr=536868864\n[size]\nsector=2048\n", true, 65536, 2048, 0x08000000,
         536868864, 0, 0, 0, 0, 0, 255, 0, 0x25},
        {"selection 0 with reset",
         "[OPTION_EN]\nReadProtection=1\nBoot from(H)=1\n[OPTION_INIT]\nReadProtection=0xA5\nBoot from(H)=3\n"
         "WritePro3=0x0F\n",
         true, 0, 1024, 0x08000000, 0x1FFFF800, 0, 1, 1, 0xA5, 3, 0x0F, 0, 0x25},
        {"selection 0 without reset", "[OPTION_EN]\nReadProtection=1\n[OPTION_INIT]\nReadProtection=0xA5\n", false, 0,
         1024, 0x08000000, 0x1FFFF800, 0, 1, 0, 0, 0, 0, 0, 0},
        {"selection 1 raw values",
         "[MCU]\nRegionAlgorithmSelection=1\n[OPTION_EN]\nReadProtection=1\n[OPTION_INIT_VALUE]\n0x0000=0xAA\n"
         "0x0001=0x55\n",
         true, 0, 1024, 0x08000000, 0x1FFFF800, 0, 0, 0, 0xAA, 0, 0, 0x55, 0x25},
        {"selection 2 reads no option data",
         "[MCU]\nRegionAlgorithmSelection=2\n[OPTION_INIT]\nReadProtection=0xA5\n", true, 0, 1024, 0x08000000,
         0x1FFFF800, 0, 0, 0, 0, 0, 0, 0, 0x25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBurner();  // the option-enable flags outlive a load that does not read them
        device("TZ32TEST", c.text);
        ASSERT_TRUE(load("TZ32TEST", c.reset));
        const ArmChipConfig& cfg = burner_->Config();
        const ArmDeviceInfo& info = burner_->DeviceInfo();
        EXPECT_EQ(cfg.codeSize.get(), c.codeSize);
        EXPECT_EQ(burner_->GetCodeSize(), static_cast<int>(c.codeSize));
        EXPECT_EQ(info.sectorSize.get(), c.sector);
        EXPECT_EQ(burner_->SectorSize(), c.sector);
        EXPECT_EQ(info.codeStartAddr.get(), c.codeStart);
        EXPECT_EQ(info.optionStartAddr.get(), c.optionStart);
        EXPECT_EQ(cfg.algorithm, c.algorithm);
        EXPECT_EQ(burner_->OptionEnable()[0], c.enable0);
        // "Boot from(H)" sets two enable flags, 38 and 40, so both are checked against the same
        // expected value.
        EXPECT_EQ(burner_->OptionEnable()[38], c.enable38);
        EXPECT_EQ(burner_->OptionEnable()[40], c.enable38);
        EXPECT_EQ(burner_->OptionData()[0], c.option0);
        EXPECT_EQ(burner_->OptionData()[1], c.raw1);
        EXPECT_EQ(burner_->OptionData()[40], c.option40);
        EXPECT_EQ(burner_->OptionData()[46], c.writePro3);
        EXPECT_EQ(cfg.areaFlags, c.areaFlags);
        // Byte 96 of the programmer info follows the reset flag: 2 after a reset load, 0
        // otherwise.
        EXPECT_EQ(burner_->ProgrammerInfo()[96], c.reset ? 2 : 0);
        // These values hold in every case; 8 is the length of "TZ32TEST".
        EXPECT_EQ(cfg.chipNameLength, 8);
        EXPECT_EQ(cfg.layoutMark, 2);
        EXPECT_EQ(cfg.runAfterProgram, 3);
        EXPECT_EQ(cfg.supply, 1);
        EXPECT_EQ(cfg.codeEraseMode, 2);
        EXPECT_EQ(burner_->GetChipName(), "TZ32TEST");
    }
}

// 0x10000 bytes in 1024-byte sectors makes 64 sectors, one bit each, so ResetConfig(1) fills eight
// bitmap bytes with 0xFF and leaves byte 8 clear. After the load alone the bitmap is still empty.
TEST_F(ArmBurnerTest, SectorMapIsCompleteAfterTheSecondLoad) {
    device("TZ32F030C8", "[ROM]\nSIZE =0x10000\n[SIZE]\nSECTOR=1024\n");
    ASSERT_TRUE(load("TZ32F030C8"));
    EXPECT_EQ(burner_->Config().sectorSelect[0], 0);
    ASSERT_EQ(burner_->ResetConfig(1), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(burner_->Config().sectorSelect[i], 0xFF) << i;
    EXPECT_EQ(burner_->Config().sectorSelect[8], 0);
}

// A good load followed by ResetConfig(1) fixes the records that each refused file must then leave
// unchanged.
TEST_F(ArmBurnerTest, RefusedDeviceFilesLeaveTheRecordsUnchanged) {
    device("TZ32GOOD", "[ROM]\nSIZE =0x8000\n[MCU]\nSerial=5\n");
    ASSERT_TRUE(load("TZ32GOOD"));
    ASSERT_EQ(burner_->ResetConfig(1), 1);
    const ArmChipConfig before = burner_->Config();
    const std::vector<uint8_t> optionBefore(burner_->OptionData().begin(), burner_->OptionData().end());
    struct Case {
        const char* chip;
        const char* text;  // null: no file
    };
    // Refused, in order: 0x100001 is one byte over 1 MB; 0x80400 / 1024 = 513 sectors, one over
    // 512; a sector of 0 with a nonzero size; no file at all; and a name of 19 characters.
    const Case cases[] = {
        {"TZ32BIG", "[ROM]\nSIZE =0x100001\n"},
        {"TZ32MANY", "[ROM]\nSIZE =0x80400\n[SIZE]\nSECTOR=1024\n"},
        {"TZ32ZERO", "[ROM]\nSIZE =0x1000\n[SIZE]\nSECTOR=0\n"},
        {"TZ32MISSING", nullptr},
        {"TZ32F0123456789ABCD", "[ROM]\nSIZE =0x1000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        if (c.text) device(c.chip, c.text);
        log_.content.clear();
        EXPECT_FALSE(load(c.chip));
        EXPECT_NE(log_.content, "");
        EXPECT_FALSE(burner_->MenuFacts().deviceReady);
        // The window loads twice per choice; the refusal is told once.
        const std::string once = log_.content;
        // After a refusal, ResetConfig(1) returns 0 and adds nothing to the log.
        EXPECT_EQ(burner_->ResetConfig(1), 0);
        EXPECT_EQ(log_.content, once);
        // The config is compared byte by byte, padding included, against the copy taken before the
        // loop.
        EXPECT_EQ(std::memcmp(&burner_->Config(), &before, sizeof before), 0);
        EXPECT_TRUE(std::equal(optionBefore.begin(), optionBefore.end(), burner_->OptionData().begin()));
        // The chip name stays the last one that loaded.
        EXPECT_EQ(burner_->GetChipName(), "TZ32GOOD");
    }
    // The edges that fit: 512 sectors, 1 MB, code size 0 with sector 0.
    for (const char* text : {"[ROM]\nSIZE =0x80000\n", "[ROM]\nSIZE =0x100000\n[SIZE]\nSECTOR=2048\n",
                             "[ROM]\nSIZE =0\n[SIZE]\nSECTOR=0\n"}) {
        // The edges are 0x80000 / 1024 = 512 sectors, 0x100000 / 2048 = 512 sectors, and size 0
        // with sector 0.
        SCOPED_TRACE(text);
        device("TZ32EDGE", text);
        EXPECT_TRUE(load("TZ32EDGE"));
        EXPECT_EQ(burner_->ResetConfig(1), 1);
        EXPECT_TRUE(burner_->MenuFacts().deviceReady);
    }
}

// Eighteen characters is the longest accepted name. SetChipName refuses a nineteenth and keeps the
// old name.
TEST_F(ArmBurnerTest, ChipNameOfEighteenCharacters) {
    const std::string name = "TZ32F0123456789ABC";
    ASSERT_EQ(name.size(), 18u);
    device(name, "");
    ASSERT_TRUE(load(name));
    EXPECT_EQ(burner_->GetChipName(), name);
    EXPECT_EQ(burner_->Config().chipNameLength, 18);
    EXPECT_FALSE(burner_->SetChipName(name + "D"));
    EXPECT_EQ(burner_->GetChipName(), name);
}

// The chip name is set directly, so LoadConfig reads the shipped device file from QUENLOR_DEV_DIR
// rather than a file written by the test.
TEST_F(ArmBurnerTest, ShippedDeviceFileLoads) {
    burner_->m_strChipName = "TZ32F030C8";
    ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true));
    EXPECT_EQ(burner_->GetCodeSize(), 0x10000);
    EXPECT_EQ(burner_->DeviceInfo().optionStartAddr.get(), 0x1FFFF800u);
    EXPECT_EQ(burner_->OptionData()[0], 0xA5);
    EXPECT_EQ(burner_->OptionEnable()[41], 1);
}

// ISP mode is refused: the profile keeps 7 and Mode() stays 0. Production is stored as -1 and R&D
// as 0, which the default of 7 in the last getInt shows was written.
TEST_F(ArmBurnerTest, SetModeTakesDevelopmentAndProductionOnly) {
    profile_->writeInt("Settings", "Mode", 7);
    EXPECT_FALSE(burner_->SetMode(kModeIsp, 0));
    EXPECT_EQ(profile_->getInt("Settings", "Mode", 0), 7);
    EXPECT_EQ(burner_->Mode(), 0);
    EXPECT_TRUE(burner_->SetMode(kModeProduction, 0));
    EXPECT_EQ(profile_->getInt("Settings", "Mode", 0), -1);
    EXPECT_EQ(burner_->Mode(), -1);
    EXPECT_TRUE(burner_->SetMode(kModeRnd, 0));
    EXPECT_EQ(profile_->getInt("Settings", "Mode", 7), 0);
}

// Verify has nothing to do on these chips.
TEST_F(ArmBurnerTest, VerifyPassesWithoutTheChip) {
    EXPECT_TRUE(burner_->Verify());
    EXPECT_FALSE(burner_->TakeStepFailure());
    EXPECT_TRUE(link_->calls.empty());
}

// Get and Set address a record by byte offset and length. With the flag set, the byte at the
// offset is the most significant. The code size lies at 19..22 with 0x00 at 19 and 0x45 at 22,
// while serialAddress at 57 reads back with the flag clear, so each field keeps its own byte
// order.
TEST_F(ArmBurnerTest, RecordFieldsByOffsetInBothByteOrders) {
    ArmChipConfig& c = burner_->Config();
    burner_->SetCodeSize(0x00012345);
    EXPECT_EQ(c.Get(19, 4, true), 0x00012345u);
    EXPECT_EQ(c.Get(19, 1, false), 0x00u);
    EXPECT_EQ(c.Get(22, 1, false), 0x45u);
    c.serialAddress.set(0x0800FFF0);
    EXPECT_EQ(c.Get(57, 4, false), 0x0800FFF0u);
    EXPECT_TRUE(c.Set(73, 4, true, 0xA1B2C3D4));
    EXPECT_EQ(c.burnLimit.get(), 0xA1B2C3D4u);
    EXPECT_EQ(c.Get(73, 1, false), 0xA1u);
    ArmDeviceInfo& info = burner_->DeviceInfo();
    EXPECT_TRUE(info.Set(3592, 4, false, 0x1FFFF800));
    EXPECT_EQ(info.optionStartAddr.get(), 0x1FFFF800u);
    EXPECT_EQ(info.Get(4094, 2, false), 0u);
    // Out of range: nothing read, nothing written.
    EXPECT_FALSE(c.Get(3069, 4, false));
    EXPECT_FALSE(c.Set(3072, 1, false, 1));
    EXPECT_FALSE(info.Get(4095, 2, true));
    EXPECT_FALSE(info.Get(0, 0, false));
    EXPECT_FALSE(info.Get(static_cast<size_t>(-1), 2, false));
    EXPECT_FALSE(burner_->OptionImage().Get(46, 2, false));
}

// The block holds eight values, each followed by its complement. Read protection goes in 0/1, the
// user byte in 2/3, the two data bytes in 4..7 and the four write-protect bytes in 8..15. The user
// byte keeps its top five bits set and adds bit 0 for the watchdog, bit 1 for stop and bit 2 for
// standby, for example 0xF8 | 1 = 0xF9.
TEST(ArmOptionBytes, BlockFromImage) {
    struct Case {
        const char* name;
        uint8_t rdp, stop, wdg, stdby, d0, d1, wp;
        std::array<uint8_t, 16> block;
    };
    const Case cases[] = {
        {"all set", 0xA5, 1, 1, 1, 0x12, 0x34, 0xFF,
         {0xA5, 0x5A, 0xFF, 0x00, 0x12, 0xED, 0x34, 0xCB, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}},
        {"all clear, protected", 0x00, 0, 0, 0, 0x00, 0xFF, 0x0F,
         {0x00, 0xFF, 0xF8, 0x07, 0x00, 0xFF, 0xFF, 0x00, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0}},
        {"watchdog only", 0xA5, 0, 1, 0, 0, 0, 0,
         {0xA5, 0x5A, 0xF9, 0x06, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
        {"stop and standby", 0xA5, 1, 0, 1, 0, 0, 0,
         {0xA5, 0x5A, 0xFE, 0x01, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Image positions: 0 read protection, 27 stop, 29 watchdog, 30 standby, 41 and 42 data,
        // 43..46 write protection.
        std::array<uint8_t, kArmOptionImageSize> image{};
        image[0] = c.rdp;
        image[27] = c.stop;
        image[29] = c.wdg;
        image[30] = c.stdby;
        image[41] = c.d0;
        image[42] = c.d1;
        for (int i = 0; i < 4; ++i) image[43 + static_cast<size_t>(i)] = c.wp;
        EXPECT_EQ(BuildArmOptionBlock(image), c.block);
    }
}

// In the raw word, bit 1 is protection, bit 2 the watchdog, bit 3 stop, bit 4 standby, data 0
// starts at bit 10 and data 1 at bit 18. Bytes 4..7 are the write-protect bytes.
TEST(ArmOptionBytes, DecodeThenBuildKeepsTheChipAsItWas) {
    // Protected, WDG_SW, nRST_STDBY, data 0x5A and 0xC3, write protection 0xF0 0x0F 0xFF 0x00.
    const uint32_t w = 0x2u | 0x4u | 0x10u | (0x5Au << 10) | (0xC3u << 18);
    // The word is split low byte first.
    std::array<uint8_t, 8> raw = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24),
                                  0xF0, 0x0F, 0xFF, 0x00};
    std::array<uint8_t, kArmOptionImageSize> image{};
    image[5] = 0x77;  // not decoded: stays
    DecodeArmOptionRegisters(raw, image);
    EXPECT_EQ(image[0], kArmReadProtected);
    EXPECT_EQ(image[29], 1);
    EXPECT_EQ(image[27], 0);
    EXPECT_EQ(image[30], 1);
    EXPECT_EQ(image[41], 0x5A);
    EXPECT_EQ(image[42], 0xC3);
    EXPECT_EQ(image[5], 0x77);
    // A decoded protected chip builds to 0x55, not to the 0x00 an edit would write. The user byte
    // is 0xF8 | 1 | 4 = 0xFD, and the write-protect bytes pass through to 8, 10, 12 and 14 with
    // complements.
    const auto block = BuildArmOptionBlock(image);
    EXPECT_EQ(block[0], 0x55);  // still protected
    EXPECT_EQ(block[2], 0xFD);
    EXPECT_EQ(block[8], 0xF0);
    EXPECT_EQ(block[14], 0x00);
    EXPECT_EQ(block[15], 0xFF);
    raw[0] = 0;
    DecodeArmOptionRegisters(raw, image);
    EXPECT_EQ(image[0], kArmReadUnprotected);
}

// The fake link returns a raw word with protection, stop and data 0x12 and 0x34, and its first
// write-protect byte is 0xFE. Confirming unchanged writes 0x55/0xAA, user byte 0xF8 | 2 = 0xFA
// with 0x05, and the data and write-protect bytes with their complements.
TEST_F(ArmBurnerTest, ReadOptionDecodesAndWritesBackOnConfirm) {
    device("TZ32F030C8", "[MCU]\nSerial=4\n[ROM]\nSIZE =0x10000\nOptionStartAddr=0x1FFFF800\n");
    ASSERT_TRUE(load("TZ32F030C8"));
    const uint32_t w = 0x2u | 0x8u | (0x12u << 10) | (0x34u << 18);
    link_->registers[0] = uint8_t(w);
    link_->registers[1] = uint8_t(w >> 8);
    link_->registers[2] = uint8_t(w >> 16);
    link_->registers[3] = uint8_t(w >> 24);
    link_->registers[4] = 0xFE;
    link_->registers[5] = link_->registers[6] = link_->registers[7] = 0xFF;
    // The dialog decodes the raw bytes into the image itself and confirms without edits.
    dialogs_.fake.optionByteDialog = [](ArmOptionByteRequest& r) {
        DecodeArmOptionRegisters(std::span<const uint8_t, 8>(r.raw, 8),
                                 std::span<uint8_t, kArmOptionImageSize>(r.image, kArmOptionImageSize));
        return kDialogOk;
    };
    std::vector<uint8_t> buffer(kReadBufferSize);
    ASSERT_TRUE(burner_->ReadOption(kArmOptionAddress, buffer.data(), buffer.size(), 0));
    // Serial=4 selects algorithm 4. The 64-byte read comes third and UnInit fourth, so the link is
    // released before the dialog and the 16-byte write is the last call, at the device file's
    // option start address.
    EXPECT_EQ(link_->calls.front(), "Algorithm:4/1");
    EXPECT_EQ(link_->calls[2], "Read:" + std::to_string(kArmOptionAddress) + ":0:64");
    EXPECT_EQ(link_->calls[3], "UnInit");
    EXPECT_EQ(link_->calls.back(), "WriteOption:16");
    EXPECT_EQ(link_->writtenAt, 0x1FFFF800u);
    const std::vector<uint8_t> expected = {0x55, 0xAA, 0xFA, 0x05, 0x12, 0xED, 0x34, 0xCB,
                                           0xFE, 0x01, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    EXPECT_EQ(link_->written, expected);
    EXPECT_NE(log_.content.find("Read OPTION End"), std::string::npos);
    EXPECT_NE(log_.content.find("OPTION was successfully downloaded."), std::string::npos);
}

TEST_F(ArmBurnerTest, ReadOptionFailuresAndRefusals) {
    device("TZ32F030C8", "[ROM]\nSIZE =0x10000\n");
    ASSERT_TRUE(load("TZ32F030C8"));
    std::vector<uint8_t> buffer(kReadBufferSize);
    struct Case {
        const char* name;
        bool initOk, readOk, writeOk;
        int dialog;
        bool result;
        const char* logged;
        bool dialogShown;
        bool written;
    };
    // Cancel and a failed dialog both end the read normally, returning true with nothing written.
    // A refused write returns false after the dialog, and the fake link still records the bytes it
    // was sent.
    const Case cases[] = {
        {"InitMCU fails", false, true, true, kDialogOk, false,
         "Failed to connect chip! Please check whether the chip is connected properly.", false, false},
        {"ReadCode fails", true, false, true, kDialogOk, false, "Failed to read OPTION!", false, false},
        {"Cancel", true, true, true, kDialogCancel, true, "Read OPTION End", true, false},
        {"dialog failed", true, true, true, kDialogFailed, true, "Read OPTION End", true, false},
        {"write fails", true, true, false, kDialogOk, false, "Failed to write OPTION!", true, true},
    };
    // The link flags, call lists, dialog result and log are reset for each case so that no case
    // sees another's state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link_->initOk = c.initOk;
        link_->readOk = c.readOk;
        link_->writeOk = c.writeOk;
        link_->calls.clear();
        link_->written.clear();
        dialogs_.fake.calls.clear();
        dialogs_.fake.result = c.dialog;
        log_.content.clear();
        EXPECT_EQ(burner_->ReadOption(kArmOptionAddress, buffer.data(), buffer.size(), 0), c.result);
        EXPECT_NE(log_.content.find(c.logged), std::string::npos) << log_.content;
        // A failed read says why before its end line.
        if (!c.initOk || !c.readOk) {
            EXPECT_LT(log_.content.find(c.logged), log_.content.find("Read OPTION Failed")) << log_.content;
        }
        // The dialog opens only after both connect and read succeed.
        EXPECT_EQ(!dialogs_.fake.calls.empty(), c.dialogShown);
        EXPECT_EQ(!link_->written.empty(), c.written);
    }
}

// With region algorithm 1, WriteOption ignores the image passed in and sends bytes 0..3 of the
// option data. Byte 2 has no key, so it is 0.
TEST_F(ArmBurnerTest, RawOptionWriteSendsFourBytesOfTheOptionData) {
    device("TZ32RAW",
           "[MCU]\nRegionAlgorithmSelection=1\n[OPTION_INIT_VALUE]\n0x0000=0xAA\n0x0001=0x55\n0x0003=0x11\n");
    ASSERT_TRUE(load("TZ32RAW"));
    std::array<uint8_t, kArmOptionImageSize> other{};
    ASSERT_TRUE(burner_->WriteOption(other.data(), burner_->RegionAlgorithm()));
    EXPECT_EQ(link_->written, (std::vector<uint8_t>{0xAA, 0x55, 0x00, 0x11}));
    EXPECT_EQ(link_->calls.back(), "WriteOption:4");
    // When the connect fails, nothing reaches the write.
    link_->initOk = false;
    link_->written.clear();
    EXPECT_FALSE(burner_->WriteOption(other.data(), 1));
    EXPECT_TRUE(link_->written.empty());
}

TEST_F(ArmBurnerTest, VddAndSettingsSheet) {
    // With the default supply of 1, ConfigureVdd sends Vdd:1.
    ASSERT_TRUE(burner_->ConfigureVdd());
    EXPECT_EQ(link_->calls.back(), "Vdd:1");
    device("TZ32F030C8", "[MCU]\nDeviceType=3\n[ROM]\nWriteProBlock=16\n");
    ASSERT_TRUE(load("TZ32F030C8"));
    // The device name "LINK" is what sets linkDevice in the sheet request.
    burner_->m_device.name = "LINK";
    // The sheet gets DeviceType and WriteProBlock from the device file and language 1033. It edits
    // the config through its pointer, and on OK that edit remains.
    dialogs_.fake.onSheet<ArmSheetRequest>(kBurnerArm, [](ArmSheetRequest& r) {
        EXPECT_EQ(r.deviceType, 3);
        EXPECT_EQ(r.writeProtectBlock, 16);
        EXPECT_TRUE(r.linkDevice);
        EXPECT_EQ(r.langId, 1033);
        r.config->supply = 0;
        return kDialogOk;
    });
    EXPECT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(burner_->Config().supply, 0);
}

// The burner's real link against the simulated LINK and its ARM chip.
TEST_F(ArmBurnerTest, OptionBytesRoundTripThroughTheSimulatedLink) {
    // The ArmTarget handles the chip side of the simulated programmer, and the scoped backend
    // routes the corvix link to it until the test ends.
    auto device = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "SIMARM");
    auto target = std::make_shared<sim::ArmTarget>();
    device->addHandler(target);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(device)};
    // The fake link is replaced by a real CArmUsbPack, so these reads and writes cross the
    // simulated USB protocol.
    burner_->m_pLink = std::make_unique<CArmUsbPack>();
    burner_->m_strChipName = "TZ32F030C8";
    ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true));
    ASSERT_TRUE(burner_->m_pLink->Open(corvix::protocol::kLinkVendorId, corvix::protocol::kProductId, "", 1000));

    // A fresh chip reads unprotected; confirming an edit writes the block.
    uint8_t seen0 = 0;
    // A fresh chip decodes as unprotected. The edit asks for protection with 0x00, data 0x42 and a
    // first write-protect byte of 0xF0, and the chip then holds 0x00 and its complement 0xFF at
    // the option start.
    dialogs_.fake.optionByteDialog = [&seen0](ArmOptionByteRequest& r) {
        DecodeArmOptionRegisters(std::span<const uint8_t, 8>(r.raw, 8),
                                 std::span<uint8_t, kArmOptionImageSize>(r.image, kArmOptionImageSize));
        seen0 = r.image[0];
        r.image[0] = 0x00;  // protect
        r.image[41] = 0x42;
        r.image[43] = 0xF0;
        return kDialogOk;
    };
    std::vector<uint8_t> buffer(kReadBufferSize);
    ASSERT_TRUE(burner_->ReadOption(kArmOptionAddress, buffer.data(), buffer.size(), 0));
    EXPECT_EQ(seen0, kArmReadUnprotected);
    EXPECT_EQ(target->optionWrites(), 1);
    EXPECT_EQ(device->chip().memory.at(0x1FFFF800), 0x00);
    EXPECT_EQ(device->chip().memory.at(0x1FFFF801), 0xFF);

    // Read again and confirm unchanged: the chip stays protected.
    dialogs_.fake.optionByteDialog = [&seen0](ArmOptionByteRequest& r) {
        DecodeArmOptionRegisters(std::span<const uint8_t, 8>(r.raw, 8),
                                 std::span<uint8_t, kArmOptionImageSize>(r.image, kArmOptionImageSize));
        seen0 = r.image[0];
        EXPECT_EQ(r.image[41], 0x42);
        EXPECT_EQ(r.image[43], 0xF0);
        return kDialogOk;
    };
    // The edits survive a second read. The chip decodes as protected, so confirming unchanged
    // writes the protected value with complement 0xAA over the 0x00 written first.
    ASSERT_TRUE(burner_->ReadOption(kArmOptionAddress, buffer.data(), buffer.size(), 0));
    EXPECT_EQ(seen0, kArmReadProtected);
    EXPECT_EQ(device->chip().memory.at(0x1FFFF800), kArmReadProtected);
    EXPECT_EQ(device->chip().memory.at(0x1FFFF801), 0xAA);

    // A chip that does not answer InitMCU: Failed, no dialog.
    device->chip().present = false;
    dialogs_.fake.calls.clear();
    log_.content.clear();
    EXPECT_FALSE(burner_->ReadOption(kArmOptionAddress, buffer.data(), buffer.size(), 0));
    EXPECT_NE(log_.content.find("Read OPTION Failed"), std::string::npos);
    EXPECT_TRUE(dialogs_.fake.calls.empty());
    // The link opened before the first read is closed here, after the failed read.
    burner_->m_pLink->Close();
}

}  // namespace
}  // namespace quenlor

/*
 * Checks how CMtpBurner turns a DEV tree of setting.ini and per-chip .dev files into its head
 * block, EEPROM block, option area, option mask and rolling code, and what it shows, edits and
 * saves from them. The fixture builds the tree in a temporary folder, points the log output at a
 * text pane whose history the tests count lines in, and makes an English burner against a profile
 * kept in the same folder. Each test writes a device file, calls load (LoadConfig with or without
 * a reset), then reads the burner's accessors and raw head bytes. Failed loads and reloads are
 * checked for leaving every byte as it was. Dialogs are replaced by a fake whose result and
 * callbacks a test sets before calling the burner.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/mtp_usb_pack.h"
#include "programmer/burners/otp/otp_sheet_request.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the head block's byte view into a vector, so a snapshot taken before a call can be
// compared with one taken after it, as the refusal tests do.
Bytes headBytes(const COtpBurner& b) {
    const auto bytes = b.Head().Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// Counts occurrences of `word` in `text`. Each search restarts one character past the last hit, so
// overlapping hits count: "aaa" holds "aa" twice. The tests use it to require that a log line
// appears exactly once.
size_t count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// What our installation names in [MTP]: the device files below use these.
constexpr const char* kKeys = "[MTP]\nSpecialChipKey=SPECIAL\nModelFlagKey=MODEL\nModelFragment=M99\n";

// Each test gets a fresh temporary folder holding DEV/MTP/CH_DEV for device files and DEV/MTP/CIF
// for CIF files, a setting.ini with kKeys, a profile under config with LANGID 1033, and a burner
// that writes English text.
class MtpBurnerTest : public ::testing::Test {
protected:
    // An ASSERT here ends the test before any member is used, so a missing temporary folder or a
    // failed write never shows up later as a confusing expectation failure.
    void SetUp() override {
        ASSERT_TRUE(dir_.valid());
        dev_ = dir_.path() + "/DEV";
        ASSERT_TRUE(makeDirectories(dev_ + "/MTP/CH_DEV"));
        ASSERT_TRUE(makeDirectories(dev_ + "/MTP/CIF"));
        settings(kKeys);
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        profile_->writeInt("Settings", "LANGID", 1033);
        // The sink goes in before the burner is made, so anything the burner logs from
        // construction onwards lands in log_.history.
        CLogOutput::Instance().SetSink(&log_.sink);
        burner_ = std::make_unique<CMtpBurner>(*profile_);
        burner_->m_language = 1033;
    }
    // CLogOutput is reached through Instance() and outlives the fixture, while log_ dies with it;
    // clearing the sink keeps later output away from a destroyed pane.
    void TearDown() override { CLogOutput::Instance().SetSink(nullptr); }

    // setting.ini sits at the DEV root and device files under MTP/CH_DEV as <chip>.dev. Writing
    // atomically replaces the whole file, so a test can rewrite one chip's file between loads.
    void settings(const std::string& text) { ASSERT_TRUE(writeFileAtomically(dev_ + "/setting.ini", text)); }
    void device(const std::string& chip, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(dev_ + "/MTP/CH_DEV/" + chip + ".dev", text));
    }
    // The chip name is set first because LoadConfig finds the device file by it: a name with no
    // file, such as VX18M9999, makes the load fail. `reset` defaults to true, the full reset load
    // most tests want.
    bool load(const std::string& chip, bool reset = true) {
        burner_->m_strChipName = chip;
        return burner_->LoadConfig(dev_, reset);
    }

    // Holds the DEV tree and the profile's config folder; it is removed when the fixture goes.
    ScopedTempDir dir_;
    std::string dev_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    // Built in SetUp after the profile, since the burner's constructor takes the profile by
    // reference.
    std::unique_ptr<CMtpBurner> burner_;
    // Keeps the fake dialogs in place for the whole test; tests reach them as dialogs_.fake.
    ScopedFakeSettingsDialogs dialogs_;
};

// A reset load of the chips our device files describe, option words and
// masks included. Addresses outside the option space never reach a record.
TEST_F(MtpBurnerTest, ResetLoadFromTheDeviceFile) {
    // One chip description and what a reset load must make of it. The masks carry one bit per
    // image word 0x2000 to 0x200F holding an option, SC or CRC word. In the first case the options
    // at 0x2003 and the SC word at 0x2005 set bits 3 and 5 of the low byte (0x28), and the CRC
    // word 0x200A sets bit 2 of the high byte (0x04). The blank is the bit width's all-ones value
    // shifted right by the deviation: 16 bits with deviation 2 gives 0xFFFF >> 2 = 0x3FFF, and 14
    // bits with deviation 2 gives 0x0FFF.
    struct Case {
        const char* name;
        std::string text;
        uint8_t bitWidth, deviation;
        uint16_t blank;       // with the deviation
        uint16_t imageBlank;  // the OTP image's option words, without it
        bool special, modelFlag;
        uint8_t maskLow, maskHigh;
        std::map<uint32_t, uint16_t> image;  // OTP image words that are not blank
        std::map<size_t, uint16_t> area;     // option area words that are not 0
        const char* logged;                  // one line holds each of these
    };
    // Options without OptInitVal take the blank with the deviation; SC words read 0 in the image.
    // On a special chip the 0x4000-based addresses land in the image relative to the base, so
    // 0x4003 shows at 0x2003 and the CRC word 0x4008 sets bit 0 of the high mask byte. An absent
    // OptAddr is reported as 0x2000. Every address a load ignores is joined with "; " into a
    // single log line.
    const std::vector<Case> cases = {
        {"ordinary, 14-bit, SC and CRC word in the image",
         "[ROM]\nBitWidth=14\nSize=8\n[SC]\narr=0x2005\n[CRC]\ncode=0x200A\n"
         "[OTPOption]\nOptionWords=2\nOptAddr0=0x2003\nOptInitVal0=0x1234\nOptAddr1=0x2020\n",
         14, 0, 0x3FFF, 0x3FFF, false, false, 0x28, 0x04, {{0x2003, 0x1234}, {0x2005, 0}},
         {{3, 0x1234}, {0x20, 0x3FFF}}, nullptr},
        {"ordinary, 16-bit, deviation 2, model flag hides the CRC word",
         "[ROM]\nBitWidth=16\nDeviation=2\nSize=8\n[McuFlag]\nMODEL=1\n[CRC]\ncode=0x200A\n"
         "[OTPOption]\nOptionWords=1\nOptAddr0=0x200F\n",
         16, 2, 0x3FFF, 0xFFFF, false, true, 0, 0x80, {{0x200F, 0x3FFF}}, {{15, 0x3FFF}}, nullptr},
        {"ordinary, 16-bit, deviation 0",
         "[ROM]\nBitWidth=16\nSize=8\n[OTPOption]\nOptionWords=1\nOptAddr0=0x2001\n", 16, 0, 0xFFFF, 0xFFFF, false,
         false, 0x02, 0, {}, {{1, 0xFFFF}}, nullptr},
        {"special chip from 0x4000, an option without OptAddr left out",
         "[ROM]\nBitWidth=16\nSize=8\n[SpecialChips]\nSPECIAL=1\n[SC]\narr=0x400A\n[CRC]\ncode=0x4008\n"
         "[OTPOption]\nOptionWords=2\nOptAddr0=0x4003\nOptInitVal0=0x0ABC\nOptInitVal1=0x1111\n",
         16, 0, 0xFFFF, 0xFFFF, true, false, 0x08, 0x05, {{0x2003, 0x0ABC}, {0x200A, 0}}, {{3, 0x0ABC}},
         "OptAddr1=0x2000 lies outside 0x4000-0x40FF"},
        {"special chip, every address below or beyond its space",
         "[ROM]\nBitWidth=14\nSize=8\n[SpecialChips]\nSPECIAL=1\n[SC]\narr=0x2003\n[CRC]\ncode=0x4100\n"
         "[OTPOption]\nOptionWords=1\nOptAddr0=0x4100\nOptInitVal0=0\n",
         14, 0, 0x3FFF, 0x3FFF, true, false, 0, 0, {}, {},
         "OptAddr0=0x4100 lies outside 0x4000-0x40FF; [SC] arr=0x2003 lies outside 0x4000-0x40FF; "
         "[CRC] code=0x4100 lies outside"},
        {"ordinary, 14-bit, deviation 2, SC in the option area only, CRC word below it",
         "[ROM]\nBitWidth=14\nDeviation=2\nSize=8\n[SC]\narr=0x20FF\n[CRC]\ncode=0x1FFF\n"
         "[OTPOption]\nOptionWords=1\nOptAddr0=0x2002\n",
         14, 2, 0x0FFF, 0x3FFF, false, false, 0x04, 0, {{0x2002, 0x0FFF}}, {{2, 0x0FFF}},
         "[CRC] code=0x1FFF lies outside 0x2000-0x20FF"},
    };
    // Every case rewrites the same chip's file, so one case's sections cannot leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device("VX18M1620", c.text);
        // Clearing the history means the log checks below see only this case's load.
        log_.history.clear();
        // A reset load writes the option area's defined words only.
        burner_->OptionArea().clear();
        ASSERT_TRUE(load("VX18M1620"));
        EXPECT_EQ(burner_->BitWidth(), c.bitWidth);
        EXPECT_EQ(burner_->Deviation(), c.deviation);
        EXPECT_EQ(burner_->MtpBlankWord(), c.blank);
        EXPECT_EQ(burner_->SpecialChip(), c.special);
        EXPECT_EQ(burner_->ModelFlag(), c.modelFlag);
        // The option base and the choice family both follow the special flag: 0x4000 and 5 for a
        // special chip, 0x2000 and 3 otherwise.
        EXPECT_EQ(burner_->OptionBase(), c.special ? 0x4000u : 0x2000u);
        EXPECT_EQ(burner_->ChoiceFamily(), c.special ? 5 : 3);
        const OtpHeadBlock& h = burner_->Head();
        EXPECT_EQ(h.trailer.optionMaskLow, c.maskLow);
        EXPECT_EQ(h.trailer.optionMaskHigh, c.maskHigh);
        // Only the image's sixteen option words are checked, so an area address such as 0x2020 in
        // the first case reaches the option area but not the image.
        for (uint32_t a = 0x2000; a <= 0x200F; ++a) {
            const auto it = c.image.find(a);
            EXPECT_EQ(h.OptionWord(a), it == c.image.end() ? c.imageBlank : it->second) << std::hex << a;
        }
        // Every word of the option area is checked, not just the defined ones, so a stray write
        // anywhere fails.
        for (size_t i = 0; i < kMtpOptionAreaWords; ++i) {
            const auto it = c.area.find(i);
            EXPECT_EQ(burner_->OptionArea().Word(i), it == c.area.end() ? 0 : it->second) << i;
        }
        // When a case expects a warning, all the ignored addresses of the load must share one
        // "Ignored in the device file" line; otherwise the load must log nothing.
        if (c.logged) {
            EXPECT_EQ(count(log_.history, "Ignored in the device file"), 1u) << log_.history;
            EXPECT_EQ(count(log_.history, c.logged), 1u) << log_.history;
        } else {
            EXPECT_TRUE(log_.history.empty()) << log_.history;
        }
        // Every reset load, whatever the chip.
        EXPECT_EQ(h.head.flags, kOtpFlagsAfterReset);
        // No case sets [General], so these are the values a reset load uses by default: version
        // 16, chip id 255 and chip id 2 at 0x200B. The program size is the [ROM] Size of 8 that
        // every case gives.
        EXPECT_EQ(h.head.version, 16);
        EXPECT_EQ(burner_->EepromBlock().optionFlagA, 0);
        EXPECT_EQ(burner_->EepromBlock().optionFlagB, 1);
        EXPECT_EQ(h.trailer.programSize.get(), 8);
        EXPECT_EQ(h.trailer.chipId, 255);
        EXPECT_EQ(h.trailer.chipId2Address.get(), 0x200B);
    }
}

// One device file fills every section a reset load reads. A ChipID value goes into both chipId and
// chipId2, PassWord2 becomes power-on byte 2, [SN] Len and Arr become rolling-code bytes 0 and 11,
// each optionConfigurationN becomes mask byte N, and [Package] fills the open/short block.
TEST_F(MtpBurnerTest, ChipFlagsEepromSerialNumberAndOptionMask) {
    device("VX18M1620",
           "[ROM]\nBitWidth=14\nSize=0x10\n[General]\nFileVersion=32\nModel=7\nSignatureCode=0\nCheckFmVer=1\n"
           "PassWord2=0x18\nChipID=0x62\nChipID2_Addr=0x200C\n[EEPROM]\nsize=256\n[SC]\narr=0x2004\n"
           "[SN]\nLen=8\nArr=3\nenableJudge=1\n"
           "[CheckConfiguration]\noptionConfiguration0=0xFF\noptionConfiguration1=0x07\noptionConfiguration31=0x80\n"
           "[Package]\nOpenShortPINS=16\nItem0_Val7=16\n");
    // These values are set before the load to show what a reset load clears (the SC value and
    // rolling-code byte 20) and what it keeps on an ordinary chip (the run argument).
    burner_->EepromBlock().scValue.set(0x1234);
    burner_->EepromBlock().runArgument = 4;
    burner_->RollingCode().bytes[20] = 0x55;
    ASSERT_TRUE(load("VX18M1620"));
    const MtpEepromBlock& block = burner_->EepromBlock();
    EXPECT_EQ(burner_->EepromSize(), 256u);
    EXPECT_EQ(block.eepromSize.get(), 256);
    EXPECT_EQ(block.model, 7);
    EXPECT_EQ(block.scValue.get(), 0);
    EXPECT_EQ(block.runArgument, 4);  // cleared for special chips only
    EXPECT_FALSE(burner_->SignatureFlag());
    EXPECT_TRUE(burner_->CheckFmVer());
    EXPECT_EQ(burner_->PowerOnBytes()[2], 0x18);
    EXPECT_EQ(burner_->ScAddress(), 0x2004u);
    EXPECT_EQ(burner_->Head().head.version, 32);
    EXPECT_EQ(burner_->Head().trailer.chipId, 0x62);
    EXPECT_EQ(burner_->Head().trailer.chipId2, 0x62);
    EXPECT_EQ(burner_->Head().trailer.chipId2Address.get(), 0x200C);
    // The whole rolling code is compared, so the 0x55 placed at byte 20 must be gone and only the
    // length 8 and the Arr value 3 remain.
    Bytes rol(kOtpRolCodeSize, 0);
    rol[0] = 8;
    rol[11] = 3;
    EXPECT_EQ(Bytes(burner_->RollingCode().bytes, burner_->RollingCode().bytes + kOtpRolCodeSize), rol);
    EXPECT_TRUE(burner_->JudgeFlag());
    Bytes mask(32, 0);
    mask[0] = 0xFF;
    mask[1] = 0x07;
    mask[31] = 0x80;
    EXPECT_EQ(Bytes(burner_->OptionMask().bytes, burner_->OptionMask().bytes + 32), mask);
    // With 32 mask bytes, options 0 to 255 are selectable. 255 is bit 7 of byte 31, which the 0x80
    // sets; 256 lies past the mask and reads as not selected.
    EXPECT_TRUE(burner_->OptionMask().Selected(255));
    EXPECT_FALSE(burner_->OptionMask().Selected(256));
    EXPECT_EQ(burner_->OpenShortBlock().pins.get(), 16);
    EXPECT_EQ(burner_->OpenShortBlock().values[7], 16);

    // A special chip's run argument goes with a reset.
    device("VX18M1620", "[ROM]\nBitWidth=14\n[SpecialChips]\nSPECIAL=1\n");
    burner_->EepromBlock().runArgument = 4;
    ASSERT_TRUE(load("VX18M1620"));
    EXPECT_EQ(burner_->EepromBlock().runArgument, 0);
}

// A load without a reset takes the new file's width, code size and chip id, but keeps the flags,
// rolling code and option mask that were set after the first load.
TEST_F(MtpBurnerTest, LoadWithoutResetKeepsTheFilesChoices) {
    device("VX18M1620", "[ROM]\nBitWidth=14\nSize=8\n[General]\nFileVersion=32\n[CheckConfiguration]\n"
                        "optionConfiguration0=0x0F\n[SN]\nLen=8\n");
    ASSERT_TRUE(load("VX18M1620"));
    OtpHeadBlock& h = burner_->Head();
    h.head.flags = 0xA4;
    burner_->RollingCode().bytes[3] = 0x77;
    burner_->OptionMask().bytes[0] = 0x01;
    h.trailer.sizeCheck.set(512);
    h.trailer.programSize.set(5);

    device("VX18M1620", "[ROM]\nBitWidth=16\nSize=0x20\n[General]\nChipID=0x44\n[CheckConfiguration]\n"
                        "optionConfiguration0=0xFF\n[SN]\nLen=4\n");
    ASSERT_TRUE(load("VX18M1620", false));
    EXPECT_EQ(h.head.flags, 0xA4);
    EXPECT_EQ(burner_->RollingCode().bytes[3], 0x77);
    // The rolling code's length byte stays 8 even though the new file gives Len=4, so [SN] is not
    // applied without a reset.
    EXPECT_EQ(burner_->RollingCode().bytes[0], 8);
    EXPECT_EQ(burner_->OptionMask().bytes[0], 0x01);
    EXPECT_EQ(burner_->BitWidth(), 16);
    EXPECT_EQ(h.head.codeSize.get(), 0x20);
    EXPECT_EQ(h.trailer.chipId, 0x44);
    // A layout of version 32 keeps its size check; an older one loses it.
    EXPECT_EQ(h.trailer.sizeCheck.get(), 512);
    EXPECT_EQ(h.trailer.programSize.get(), 5);
    // The version is changed in the head by hand. The next load then treats the layout as older:
    // it drops the size check and sets the program size to the file's code size, 0x20.
    h.head.version = 16;
    ASSERT_TRUE(load("VX18M1620", false));
    EXPECT_EQ(h.trailer.sizeCheck.get(), 0);
    EXPECT_EQ(h.trailer.programSize.get(), 0x20);
}

// A first load with a 2048-byte EEPROM succeeds, which makes 2048 the largest accepted size. The
// password and option word set next are markers that a refused load must leave alone.
TEST_F(MtpBurnerTest, AChipWithoutUsableDeviceFileIsRefusedAndNothingChanges) {
    device("VX18M1620", "[ROM]\nBitWidth=16\nSize=0x40\n[EEPROM]\nsize=2048\n");
    ASSERT_TRUE(load("VX18M1620"));
    EXPECT_EQ(burner_->EepromSize(), 2048u);  // the whole image is allowed
    burner_->FilePassword() = {1, 2, 3, 4};
    burner_->OptionArea().SetWord(0, 0x4242);
    struct Case {
        const char* chip;
        const char* text;  // null: no file
        const char* logged;
    };
    // A missing device file and an EEPROM one byte over the limit each fail with one log line.
    // They leave the head bytes, EEPROM size, width, password, option area and device folder as
    // the previous good load left them, while MenuFacts then reports the device as not ready.
    for (const Case c : {Case{"VX18M9999", nullptr, "The configuration file does not exist"},
                         Case{"VX18M2049", "[ROM]\nBitWidth=14\nSize=8\n[EEPROM]\nsize=2049\n",
                              "The device file gives an EEPROM of 2049 bytes, more than 2048"}}) {
        SCOPED_TRACE(c.chip);
        // A null text writes no file, so VX18M9999 has no device file at all.
        if (c.text) device(c.chip, c.text);
        const Bytes before = headBytes(*burner_);
        log_.history.clear();
        EXPECT_FALSE(load(c.chip));
        EXPECT_EQ(count(log_.history, c.logged), 1u) << log_.history;
        EXPECT_EQ(headBytes(*burner_), before);
        EXPECT_EQ(burner_->EepromSize(), 2048u);
        EXPECT_EQ(burner_->BitWidth(), 16);
        EXPECT_EQ(burner_->FilePassword(), (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(burner_->OptionArea().Word(0), 0x4242);
        EXPECT_EQ(burner_->DeviceFolder(), dev_);
        EXPECT_FALSE(burner_->MenuFacts().deviceReady);
    }
}

// ResetConfig(1) returns 1, zeroes every code word, clears the option area apart from its defined
// words (0x30 gets its initial value 0x77 again), and zeroes the rolling-code and CRC-word
// addresses.
TEST_F(MtpBurnerTest, ResetConfigLeavesCodeWordsZero) {
    device("VX18M1620", "[ROM]\nBitWidth=14\nSize=4\n[OTPOption]\nOptionWords=1\nOptAddr0=0x2030\nOptInitVal0=0x77\n");
    ASSERT_TRUE(load("VX18M1620"));
    // The first words are set to the 14-bit blank and the last word to another value. Checking the
    // whole image then shows that blank words at the start and a set word at the end both become
    // 0.
    std::fill_n(burner_->CodeImage().begin(), 6, uint16_t{0x3FFF});
    burner_->CodeImage().back() = 0x1234;
    burner_->OptionArea().SetWord(5, 0x5555);
    burner_->EepromBlock().SetRolCodeAddress(0x0123);
    burner_->EepromBlock().crcWordAddress.set(0x200A);
    EXPECT_EQ(burner_->ResetConfig(1), 1);
    const auto& code = burner_->CodeImage();
    EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](uint16_t w) { return w == 0; }));
    EXPECT_EQ(burner_->OptionArea().Word(5), 0);
    EXPECT_EQ(burner_->OptionArea().Word(0x30), 0x77);
    EXPECT_EQ(burner_->EepromBlock().RolCodeAddress(), 0);
    EXPECT_EQ(burner_->EepromBlock().crcWordAddress.get(), 0);
}

TEST_F(MtpBurnerTest, ResetConvertsBlankWordsToTheNarrowedBlank) {
    // 16-bit with deviation 2: both blanks become 0x3FFF within the code size.
    device("VX18M1620", "[ROM]\nBitWidth=16\nDeviation=2\nSize=3\n");
    // The image is filled before the load because the reset load converts it. With Size=3, words 0
    // to 2 lie inside the code: both blanks become 0x3FFF and 0x1234 stays. Word 3 lies outside
    // the code size and keeps 0xFFFF.
    const std::vector<uint16_t> before = {0xFFFF, 0x3FFF, 0x1234, 0xFFFF};
    std::copy(before.begin(), before.end(), burner_->CodeImage().begin());
    ASSERT_TRUE(load("VX18M1620"));
    EXPECT_EQ(std::vector<uint16_t>(burner_->CodeImage().begin(), burner_->CodeImage().begin() + 4),
              (std::vector<uint16_t>{0x3FFF, 0x3FFF, 0x1234, 0xFFFF}));
    // Option words in the image still use the 16-bit blank without the deviation.
    EXPECT_EQ(burner_->Head().OptionWord(0x2000), 0xFFFF);
}

// ReloadOptionModel reads the definitions again (deviation, calibration items, [SN] rolling code,
// judge flag) and clears the file password. It keeps the option area's words, the option mask and
// the code size set in the head.
TEST_F(MtpBurnerTest, ReloadOptionModelRereadsDefinitionsNotWords) {
    device("VX18M1620",
           "[ROM]\nBitWidth=16\nDeviation=2\nSize=8\n[SpecialChips]\nSPECIAL=1\n[SN]\nLen=8\nArr=2\nenableJudge=1\n"
           "[CheckConfiguration]\noptionConfiguration0=0x03\n[OTPOption]\nOptionWords=1\nOptAddr0=0x4008\n"
           "OptItems0=1\n[OTPOption0_Item0]\nItemType=3\nCalibreType=1\nName=V\n");
    ASSERT_TRUE(load("VX18M1620"));
    // Everything set here is changed away from what the file gives, so the checks after the reload
    // can tell which values it rereads and which it keeps.
    burner_->OptionArea().SetWord(8, 0x0042);
    burner_->OptionMask().bytes[0] = 0x80;
    burner_->RollingCode().bytes[5] = 9;
    burner_->Head().head.codeSize.set(0x0123);
    burner_->FilePassword() = {9, 9, 9, 9};
    log_.history.clear();

    ASSERT_TRUE(burner_->ReloadOptionModel());
    // The log stays empty because 0x4008 lies inside a special chip's space of 0x4000 to 0x40FF.
    EXPECT_TRUE(log_.history.empty()) << log_.history;  // 0x4008 is in a special chip's space
    const Bytes bytes = headBytes(*burner_);
    // Head bytes 52 and 53 read 0x23, 0x01: the code size of 0x0123 set above, low byte first, so
    // the reload left it.
    EXPECT_EQ(Bytes(bytes.begin() + 48, bytes.begin() + 54), (Bytes{0xFF, 0x03, 0, 0, 0x23, 0x01}));
    EXPECT_EQ(burner_->Deviation(), 2);
    EXPECT_EQ(burner_->Calibration().count, 1);
    EXPECT_EQ(burner_->Calibration().typeMask, 0x01);
    EXPECT_EQ(burner_->CalibrationItem(0)->name, "V");
    // Byte 5's 9 is gone: the rolling code is rebuilt from Len=8 and Arr=2 alone.
    Bytes rol(kOtpRolCodeSize, 0);
    rol[0] = 8;
    rol[11] = 2;
    EXPECT_EQ(Bytes(burner_->RollingCode().bytes, burner_->RollingCode().bytes + kOtpRolCodeSize), rol);
    EXPECT_TRUE(burner_->JudgeFlag());
    EXPECT_EQ(burner_->OptionArea().Word(8), 0x0042);
    EXPECT_EQ(burner_->OptionMask().bytes[0], 0x80);
    EXPECT_EQ(burner_->FilePassword(), (std::array<uint8_t, 4>{}));

    // With the device file deleted the reload must fail. Language 2052 makes the failure text
    // appear in Chinese, and the enable mask set by hand must survive, just as the head bytes
    // must.
    ASSERT_EQ(std::remove((dev_ + "/MTP/CH_DEV/VX18M1620.dev").c_str()), 0);
    burner_->m_language = 2052;
    burner_->Calibration().enableMask = 0x0F;
    const Bytes before = headBytes(*burner_);
    EXPECT_FALSE(burner_->ReloadOptionModel());
    EXPECT_EQ(count(log_.history, "配置文件不存在"), 1u) << log_.history;
    EXPECT_EQ(burner_->Calibration().enableMask, 0x0F);
    EXPECT_EQ(headBytes(*burner_), before);
}

// setting.ini's [MTP] section names which [SpecialChips] key marks a special chip, which [McuFlag]
// key sets the model flag, and a fragment of the chip name. With kKeys, a chip whose name holds
// M99 reports no data EEPROM although its file gives size=16.
TEST_F(MtpBurnerTest, InstallationKeysNameTheSpecialChipTheModelAndTheFragment) {
    const std::string chipFile = "[ROM]\nBitWidth=14\n[EEPROM]\nsize=16\n[SpecialChips]\nSPECIAL=1\nOTHER=1\n"
                                 "[McuFlag]\nMODEL=1\n";
    struct Case {
        const char* name;
        const char* settings;  // null: no setting.ini
        const char* chip;
        bool special, modelFlag, eeprom;
    };
    // Keys that are empty or missing, a setting.ini without [MTP], or no setting.ini at all, leave
    // both flags off and the EEPROM shown, whatever the device file sets.
    const Case cases[] = {
        {"our keys", kKeys, "VX18M1620", true, true, true},
        {"the fragment in the name", kKeys, "VX18M9901", true, true, false},
        {"another key", "[MTP]\nSpecialChipKey=OTHER\n", "VX18M9901", true, false, true},
        {"a key the file does not set", "[MTP]\nSpecialChipKey=NONE\nModelFlagKey=NONE\n", "VX18M1620", false, false,
         true},
        {"empty keys name nothing", "[MTP]\nSpecialChipKey=\nModelFlagKey=\nModelFragment=\n", "VX18M9901", false,
         false, true},
        {"no section", "[SET]\nName=x\n", "VX18M1620", false, false, true},
        {"no setting.ini", nullptr, "VX18M9901", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.settings) {
            settings(c.settings);
        } else {
            // The remove must succeed, which holds because the case before this last one wrote
            // setting.ini.
            ASSERT_EQ(std::remove((dev_ + "/setting.ini").c_str()), 0);
        }
        device(c.chip, chipFile);
        ASSERT_TRUE(load(c.chip));
        EXPECT_EQ(burner_->SpecialChip(), c.special);
        EXPECT_EQ(burner_->ChoiceFamily(), c.special ? 5 : 3);
        EXPECT_EQ(burner_->ModelFlag(), c.modelFlag);
        EXPECT_EQ(burner_->MenuFacts().hasDataEeprom, c.eeprom);
    }
    // Reading the keys from a folder that does not exist gives three empty keys rather than an
    // error.
    const MtpChipKeys keys = ReadMtpChipKeys(dev_ + "/nowhere");
    EXPECT_TRUE(keys.specialChipKey.empty() && keys.modelFlagKey.empty() && keys.modelFragment.empty());
}

// hasDataEeprom follows a non-zero [EEPROM] size; a missing section counts the same as size=0.
// wordBits is the [ROM] BitWidth.
TEST_F(MtpBurnerTest, MenuFacts) {
    struct Case {
        const char* text;
        bool eeprom;
        int wordBits;
    };
    for (const Case c : {Case{"[ROM]\nBitWidth=14\n[EEPROM]\nsize=256\n", true, 14},
                         Case{"[ROM]\nBitWidth=16\n[EEPROM]\nsize=0\n", false, 16},
                         Case{"[ROM]\nBitWidth=16\n", false, 16}}) {
        SCOPED_TRACE(c.text);
        device("VX18M1620", c.text);
        ASSERT_TRUE(load("VX18M1620"));
        const BurnerMenuFacts facts = burner_->MenuFacts();
        EXPECT_EQ(facts.hasDataEeprom, c.eeprom);
        EXPECT_EQ(facts.wordBits, c.wordBits);
        EXPECT_TRUE(facts.deviceReady);
        EXPECT_FALSE(facts.clearPasswordMarked);
    }
    // Two toggles bring the head flags back to their value after a reset, so the clear-password
    // mark lives in a head flag bit that the toggle flips.
    burner_->ToggleClearPassword();
    EXPECT_TRUE(burner_->MenuFacts().clearPasswordMarked);
    burner_->ToggleClearPassword();
    EXPECT_EQ(burner_->Head().head.flags, kOtpFlagsAfterReset);
}

// The sheet gets the chip's facts and pointers it may write through. Cancel must leave the burner
// unchanged although the handler writes through every pointer, so the pointers address copies, and
// only OK brings them back.
TEST_F(MtpBurnerTest, SettingsSheetWorksOnCopiesAndOkFillsTheImage) {
    device("VX18M1620", "[ROM]\nBitWidth=16\nDeviation=2\nSize=0x40\n[SC]\narr=0x2004\n[SN]\nenableJudge=1\n"
                        "[CheckConfiguration]\noptionConfiguration0=0x03\noptionConfiguration1=0x02\n");
    ASSERT_TRUE(load("VX18M1620"));
    burner_->m_device.name = "TQ";
    MtpSheetRequest seen;
    // The handler copies the request for the checks below, then writes through each pointer and
    // returns whatever result the test sets before each call.
    dialogs_.fake.onSheet<MtpSheetRequest>(kBurnerMtp, [&](MtpSheetRequest& r) {
        seen = r;
        for (size_t i = 0; i < 16; ++i) r.optionArea->SetWord(i, static_cast<uint16_t>(0x1000 + i));
        r.optionArea->SetWord(11, 0x105A);
        r.eepromBlock->SetRolCodeAddress(0x0321);
        r.rolCode->bytes[1] = 0x99;
        r.head->head.flags |= kOtpFlagRolCode;
        (*r.code)[0] = 0x0ABC;
        *r.runEmulator = true;
        *r.downloadLimit = 4;
        return dialogs_.fake.result;
    });
    const Bytes before = headBytes(*burner_);
    // Cancel comes first, so the head snapshot taken just before is of the loaded state.
    dialogs_.fake.result = kDialogCancel;
    EXPECT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(headBytes(*burner_), before);
    EXPECT_EQ(burner_->OptionArea().Word(0), 0);
    EXPECT_EQ(burner_->EepromBlock().RolCodeAddress(), 0);
    EXPECT_FALSE(burner_->RunEmulator());
    EXPECT_EQ(burner_->CodeImage()[0], 0);
    EXPECT_EQ(seen.blankWord, 0xFFFF);  // without the deviation
    EXPECT_EQ(seen.bitWidth, 16);
    EXPECT_EQ(seen.codeSize, 0x40u);
    EXPECT_EQ(seen.optionBase, 0x2000u);
    EXPECT_FALSE(seen.specialChip);
    // The file gives an SC word and the chip is not special, which sets scOnOrdinaryChip; [SN]
    // enableJudge sets judge.
    EXPECT_TRUE(seen.scOnOrdinaryChip);
    EXPECT_TRUE(seen.judge);
    EXPECT_FALSE(seen.linkDevice);
    EXPECT_EQ(seen.devicePath, dev_ + "/MTP/CH_DEV/VX18M1620.dev");
    // Exactly one dialog call is recorded, and it names the MTP sheet.
    EXPECT_EQ(dialogs_.fake.calls, std::vector<std::string>{"Sheet:" + std::to_string(kBurnerMtp)});

    dialogs_.fake.result = kDialogOk;
    EXPECT_TRUE(burner_->ShowSettings());
    const OtpHeadBlock& h = burner_->Head();
    // Words 0, 1 and 9 are selected; the rest of the image stays.
    EXPECT_EQ(h.OptionWord(0x2000), 0x1000);
    EXPECT_EQ(h.OptionWord(0x2001), 0x1001);
    EXPECT_EQ(h.OptionWord(0x2002), 0xFFFF);
    // optionConfiguration0=0x03 selects words 0 and 1, and optionConfiguration1=0x02 selects word
    // 9 (bit 1 of byte 1). Unselected word 2 keeps its blank 0xFFFF, and the SC word 4 is 0.
    EXPECT_EQ(h.OptionWord(0x2004), 0x0000);  // the SC word
    // The refresh after OK puts the signature's high byte into word 9's low byte.
    EXPECT_EQ(h.OptionWord(0x2009), 0x1000 | burner_->CalcCodeCrc() >> 8);
    // Trailer byte 6 takes the option area's byte 22 alone.
    EXPECT_EQ(h.OptionWord(0x200B), 0xFF5A);
    EXPECT_EQ(h.head.flags & kOtpFlagRolCode, kOtpFlagRolCode);
    EXPECT_EQ(burner_->OptionArea().Word(11), 0x105A);
    EXPECT_EQ(burner_->EepromBlock().RolCodeAddress(), 0x0321);
    EXPECT_EQ(burner_->RollingCode().bytes[1], 0x99);
    EXPECT_EQ(burner_->CodeImage()[0], 0x0ABC);
    EXPECT_TRUE(burner_->RunEmulator());
    EXPECT_EQ(burner_->DownloadLimit(), 4);
}

// The editor is given EepromSize bytes, here 4 of the 5 set, at a word width of 16. Cancel leaves
// the image alone; OK copies the 4 edited bytes back and leaves byte 4 (0x55) untouched.
TEST_F(MtpBurnerTest, EditEepromTakesTheEditOnlyOnOk) {
    device("VX18M1620", "[ROM]\nBitWidth=14\n[EEPROM]\nsize=4\n");
    ASSERT_TRUE(load("VX18M1620"));
    auto& eeprom = burner_->EepromImage();
    const Bytes start = {0x11, 0x22, 0x33, 0x44, 0x55};
    std::copy(start.begin(), start.end(), eeprom.begin());
    Bytes shown;
    dialogs_.fake.editData = [&](std::vector<uint8_t>& data) {
        shown = data;
        data[0] = 0xA0;
        data[3] = 0xA3;
    };
    dialogs_.fake.result = kDialogCancel;
    burner_->EditEeprom();
    EXPECT_EQ(shown, (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(dialogs_.fake.editWordWidth, 16);
    EXPECT_EQ(Bytes(eeprom.begin(), eeprom.begin() + 5), start);

    dialogs_.fake.result = kDialogOk;
    burner_->EditEeprom();
    EXPECT_EQ(Bytes(eeprom.begin(), eeprom.begin() + 5), (Bytes{0xA0, 0x22, 0x33, 0xA3, 0x55}));
}

// The profile key is written before the factory builds its burner. That burner reports RunEmulator
// true, while burner_, built in SetUp before the key existed, still reports false.
TEST_F(MtpBurnerTest, FactoryLinkFamilyCifAndChipName) {
    profile_->writeInt("Settings", "emulatorRunAfterProgram", 1);
    registerMtpBurner();
    std::unique_ptr<CBurner> made = CreateBurner(kBurnerMtp, *profile_);
    RegisterBurnerFamily(kBurnerMtp, {});
    auto* mtp = dynamic_cast<CMtpBurner*>(made.get());
    ASSERT_NE(mtp, nullptr);
    EXPECT_NE(dynamic_cast<COtpMtpUsbPack*>(made->m_pLink.get()), nullptr);
    EXPECT_EQ(made->m_family, kBurnerMtp);
    EXPECT_EQ(made->Mode(), 0);
    EXPECT_TRUE(mtp->RunEmulator());
    EXPECT_FALSE(burner_->RunEmulator());
    // The four single operations all report success for this burner.
    EXPECT_TRUE(made->Erase() && made->BlankCheck() && made->Program() && made->Verify());

    device("VX18M1620", "[ROM]\nBitWidth=14\n");
    ASSERT_TRUE(load("VX18M1620"));
    // Before the CIF file exists LoadCif fails; afterwards it must bring in all 2048 bytes
    // unchanged.
    EXPECT_FALSE(burner_->LoadCif());
    std::string cif(2048, '\0');
    // Byte i holds i × 3 (wrapping), so a shifted or partly read file fails the memcmp.
    for (size_t i = 0; i < cif.size(); ++i) cif[i] = static_cast<char>(i * 3);
    ASSERT_TRUE(writeFileAtomically(dev_ + "/MTP/CIF/VX18M1620.cif", cif));
    ASSERT_TRUE(burner_->LoadCif());
    EXPECT_EQ(std::memcmp(burner_->Cif().data(), cif.data(), cif.size()), 0);

    // The head's chip code is looked up among the MTP chips only.
    FakeMainWindowServices window;
    window.chips[kBurnerOtp] = {"VX18M1620OTP"};
    window.chips[kBurnerMtp] = {"VX18M1620"};
    burner_->m_pMainWnd = &window;
    // The head's chip code holds the name without its first two letters, padded with 0 to 8 bytes.
    EXPECT_EQ(Bytes(burner_->Head().head.chipCode, burner_->Head().head.chipCode + 8),
              (Bytes{'1', '8', 'M', '1', '6', '2', '0', 0}));
    EXPECT_EQ(burner_->ResolveChipName(), "VX18M1620");
}

// The shipped chips load with the values their files give.
TEST_F(MtpBurnerTest, ShippedDeviceFiles) {
    // The files read here are the shipped ones under QUENLOR_DEV_DIR, and each must load with an
    // empty log and a CIF present.
    struct Case {
        const char* chip;
        uint8_t width;
        uint16_t size, blank;
        bool special;
        uint8_t maskLow, maskHigh;
        bool eeprom;
    };
    // VX18M3208 is special and reports no data EEPROM, although both chips load a 256-byte EEPROM.
    for (const Case c : {Case{"VX18M1620", 14, 0x1000, 0x3FFF, false, 0x80, 0x05, true},
                         Case{"VX18M3208", 16, 0x2000, 0x3FFF, true, 0x01, 0x11, false}}) {
        SCOPED_TRACE(c.chip);
        burner_->m_strChipName = c.chip;
        log_.history.clear();
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true));
        EXPECT_TRUE(log_.history.empty()) << log_.history;
        EXPECT_EQ(burner_->BitWidth(), c.width);
        EXPECT_EQ(burner_->Head().head.codeSize.get(), c.size);
        EXPECT_EQ(burner_->MtpBlankWord(), c.blank);
        EXPECT_EQ(burner_->SpecialChip(), c.special);
        EXPECT_EQ(burner_->Head().trailer.optionMaskLow, c.maskLow);
        EXPECT_EQ(burner_->Head().trailer.optionMaskHigh, c.maskHigh);
        EXPECT_EQ(burner_->EepromSize(), 256u);
        EXPECT_EQ(burner_->MenuFacts().hasDataEeprom, c.eeprom);
        EXPECT_EQ(burner_->Calibration().count, 1);
        EXPECT_TRUE(burner_->LoadCif());
    }
}

// A file saved after a chip with a larger EEPROM opens in a fresh burner
// that had a larger EEPROM too: bytes past the size are never counted.
// Failed saves and unreadable files say so and change nothing.
TEST_F(MtpBurnerTest, BurnFilesAndImagesOnDisk) {
    // The common text ends with "size=", so each chip appends its EEPROM size to complete its
    // [EEPROM] line.
    const std::string chip = "[ROM]\nBitWidth=16\nSize=16\n[General]\nFileVersion=32\n[EEPROM]\nsize=";
    device("VX18M2001", chip + "256\n");
    device("VX18M2002", chip + "4\n");
    FakeMainWindowServices window;
    window.chips[kBurnerMtp] = {"VX18M2001", "VX18M2002"};
    burner_->m_pMainWnd = &window;
    // Loading the 256-byte chip and filling its EEPROM with 0xA5, then loading the 4-byte chip,
    // shows that byte 4 is cleared, so no 0xA5 can reach the saved file.
    ASSERT_TRUE(load("VX18M2001"));
    std::fill(burner_->EepromImage().begin(), burner_->EepromImage().end(), uint8_t{0xA5});
    ASSERT_TRUE(load("VX18M2002"));
    EXPECT_EQ(burner_->EepromImage()[4], 0);
    burner_->EepromImage()[3] = 0x33;
    std::fill_n(burner_->CodeImage().begin(), 16, uint16_t{0xFFFF});
    burner_->CodeImage()[9] = 0x1234;
    burner_->Head().head.flags |= kOtpFlagEeprom;
    // SaveProject adds ".vx" to the name it is given.
    ASSERT_TRUE(burner_->SaveProject(dir_.path() + "/small"));
    const std::string path = dir_.path() + "/small.vx";
    const std::string saved = *readFile(path);

    // A second burner, loaded as the 256-byte chip with its EEPROM filled with 0x5A, must take the
    // chip from the file's head, drop to 4 bytes, and keep byte 4 at 0.
    auto fresh = std::make_unique<CMtpBurner>(*profile_);
    fresh->m_language = 1033;
    fresh->m_pMainWnd = &window;
    fresh->m_strChipName = "VX18M2001";
    ASSERT_TRUE(fresh->LoadConfig(dev_, true));
    std::fill(fresh->EepromImage().begin(), fresh->EepromImage().end(), uint8_t{0x5A});
    ASSERT_TRUE(fresh->OpenProject(path)) << log_.history;
    EXPECT_EQ(fresh->m_strChipName, "VX18M2002");
    EXPECT_EQ(fresh->EepromSize(), 4u);
    EXPECT_EQ(fresh->EepromImage()[3], 0x33);
    EXPECT_EQ(fresh->EepromImage()[4], 0);
    EXPECT_EQ(fresh->CodeImage()[9], 0x1234);
    EXPECT_EQ(fresh->CalcCodeCrc(), burner_->CalcCodeCrc());
    // Only small.vx is left in the folder, so saving leaves no temporary files behind.
    EXPECT_EQ(listDirectorySorted(dir_.path()), (std::vector<std::string>{"small.vx"}));

    // A file too short to be scrambled ends the open before its head names a chip.
    ASSERT_TRUE(writeFileAtomically(dir_.path() + "/short.vx", std::string(10, 'x')));
    log_.history.clear();
    // A 10-byte file fails with one format message, and the burner keeps its chip name.
    EXPECT_FALSE(fresh->OpenProject(dir_.path() + "/short.vx"));
    EXPECT_EQ(fresh->m_strChipName, "VX18M2002");
    EXPECT_EQ(count(log_.history, "The file format is incorrect"), 1u) << log_.history;

    // Only the rows that are not blank, then the end record.
    ASSERT_TRUE(burner_->SaveCode(dir_.path() + "/code.hex", 0));
    EXPECT_EQ(*readFile(dir_.path() + "/code.hex"),
              ":020000040000FA\n:10001000FFFF3412FFFFFFFFFFFFFFFFFFFFFFFFA8\n:00000001FF\n");
    ASSERT_TRUE(burner_->SaveRawWords(dir_.path() + "/code.bin"));
    // The raw file holds the 16 code words at 2 bytes each, 32 bytes.
    EXPECT_EQ(readFile(dir_.path() + "/code.bin")->size(), 32u);

    // A path whose folders do not exist makes every save fail. The project save reports it once in
    // a message box and leaves the earlier small.vx as it was.
    const std::string missing = dir_.path() + "/no/such/folder/x";
    EXPECT_FALSE(burner_->SaveRawWords(missing + ".bin"));
    EXPECT_FALSE(burner_->SaveCode(missing + ".hex", 0));
    window.messages.clear();
    EXPECT_FALSE(burner_->SaveProject(missing));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Failed to save file!");
    EXPECT_EQ(*readFile(path), saved);
}

}  // namespace
}  // namespace quenlor

/*
 * Tests how COtpBurner loads OTP device files and the state that results: the 64-byte head block
 * with its option words and trailer, the calibration and open-short models, the code image, CIF
 * data, the settings sheet, chip-name resolution, UI language and modes. Each test writes `.dev`
 * text into a fresh temporary DEV/OTP/CH_DEV folder through device(). It then calls load(), which
 * sets the chip name before LoadConfig so the burner finds that file. Log output goes into a text
 * pane, so tests can require a message to appear exactly once, or a load to log nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/language.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/otp_sheet_request.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the head block's bytes into a vector, so it can be compared with EXPECT_EQ and kept as a
// snapshot that later edits to the burner do not change.
Bytes headBytes(const COtpBurner& b) {
    const auto bytes = b.Head().Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// Counts overlapping matches too, because each search restarts one character past the last hit:
// "aaa" holds "aa" twice. Tests use it to require that a log message appears exactly once.
size_t count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class OtpBurnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.valid());
        // CH_DEV holds the `.dev` files that device() writes and LoadConfig reads; CIF holds the
        // `.cif` files that LoadCif reads.
        dev_ = dir_.path() + "/DEV";
        ASSERT_TRUE(makeDirectories(dev_ + "/OTP/CH_DEV"));
        ASSERT_TRUE(makeDirectories(dev_ + "/OTP/CIF"));
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        profile_->writeInt("Settings", "LANGID", 1033);
        // The sink is installed before the burner is built, so anything the burner logs from its
        // constructor onwards lands in log_.history.
        CLogOutput::Instance().SetSink(&log_.sink);
        burner_ = std::make_unique<COtpBurner>(*profile_);
        burner_->m_language = 1033;
    }
    // CLogOutput is a single shared instance while log_ dies with the fixture, so the sink is
    // detached here to keep later writes away from a destroyed pane.
    void TearDown() override { CLogOutput::Instance().SetSink(nullptr); }

    // Replaces any earlier file of the same name, so one test can load several contents under one
    // chip name. An ASSERT_TRUE inside this void helper only leaves the helper; the calling test
    // goes on.
    void device(const std::string& chip, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(dev_ + "/OTP/CH_DEV/" + chip + ".dev", text));
    }
    // reset defaults to true, the load that rebuilds the head and models from the file; false
    // keeps the user's choices, as LoadWithoutResetKeepsTheUsersChoices shows.
    bool load(const std::string& chip, bool reset = true) {
        burner_->m_strChipName = chip;
        return burner_->LoadConfig(dev_, reset);
    }

    ScopedTempDir dir_;
    std::string dev_;
    // profile_ is declared before burner_ and so is destroyed after it; the burner is built from
    // *profile_.
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    std::unique_ptr<COtpBurner> burner_;
    // dialogs_.fake supplies the sheet handler, the edit callback and the dialog result that
    // ShowSettings and EditCode see.
    ScopedFakeSettingsDialogs dialogs_;
};

// The head and trailer after a reset, byte for byte.
TEST_F(OtpBurnerTest, ResetFillsHeadAndTrailerFromTheDeviceFile) {
    // Each case gives a device file and the full 64-byte block expected after a reset load: 16
    // head bytes, then the sixteen option words for 0x2000 to 0x200F as little-endian pairs, then
    // 16 trailer bytes.
    struct Case {
        const char* name;
        const char* chip;
        const char* text;
        Bytes expected;  // 64 bytes
        uint8_t bitWidth;
    };
    // In the narrow case Size=0x100 appears little-endian as 0x00,0x01 in head bytes 2-3 and again
    // in trailer bytes 52-53, and FileVersion=32 in head byte 1; the chip code is "16P508" padded
    // with zeros to eight bytes.
    Bytes narrow(64, 0);
    {
        // 14-bit, ChipID2 absent: the second id repeats the first.
        const uint8_t head[16] = {0xC3, 32, 0x00, 0x01, 0, 0, 0, 0, '1', '6', 'P', '5', '0', '8', 0, 0};
        std::memcpy(narrow.data(), head, 16);
        // Every option word starts as the 14-bit blank 0x3FFF, stored as 0xFF,0x3F.
        for (int w = 0; w < 16; ++w) {
            narrow[16 + 2 * w] = 0xFF;
            narrow[17 + 2 * w] = 0x3F;
        }
        narrow[16 + 14] = 0x34;  // 0x2007
        narrow[16 + 15] = 0x12;
        // The triples at bytes 58 and 61 both hold 0x58 and its address 0x200B little-endian.
        const uint8_t tail[16] = {0x80, 0x00, 0, 0, 0x00, 0x01, 0x00, 0, 0, 0, 0x58, 0x0B, 0x20, 0x58, 0x0B, 0x20};
        std::memcpy(narrow.data() + 48, tail, 16);
    }
    Bytes wide(64, 0);
    {
        // 16-bit, the brand words removed and the code cut to eight bytes,
        // FileVersion and ChipID at their defaults.
        const uint8_t head[16] = {0xC3, 16, 0x20, 0x00, 0, 0, 0, 0, '1', '6', '1', '2', '3', '4', '5', '6'};
        std::memcpy(wide.data(), head, 16);
        std::fill(wide.begin() + 16, wide.begin() + 48, uint8_t{0xFF});
        // Here the triple at byte 58 carries ChipID2's 0x65 at 0x200C and the one at byte 61 the
        // default first id, 0xFF at 0x200B. Size=32 gives 0x20,0x00 at bytes 52-53, matching head
        // bytes 2-3.
        const uint8_t tail[16] = {0x00, 0x00, 0, 0, 0x20, 0x00, 0x00, 0, 0, 0, 0x65, 0x0C, 0x20, 0xFF, 0x0B, 0x20};
        std::memcpy(wide.data() + 48, tail, 16);
    }
    // The second name, "VX16VX12345678RW", must end up as the eight code bytes "16123456".
    const std::vector<Case> cases = {
        {"14-bit", "VX16P508",
         "[ROM]\nBitWidth=14\nSize=0x100\n[General]\nFileVersion=32\nChipID=0x58\nChipID_Addr=0x200B\n"
         "[OTPOption]\nOptionWords=1\nOptAddr0=0x2007\nOptInitVal0=0x1234\n",
         narrow, 14},
        {"16-bit, long name", "VX16VX12345678RW",
         "[ROM]\nBitWidth=16\nSize=32\n[General]\nChipID2=0x65\nChipID2_Addr=0x200C\n", wide, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device(c.chip, c.text);
        ASSERT_TRUE(load(c.chip));
        EXPECT_EQ(headBytes(*burner_), c.expected);
        EXPECT_EQ(burner_->BitWidth(), c.bitWidth);
        EXPECT_EQ(burner_->MenuFacts().wordBits, c.bitWidth);
        // Both resets leave the same six rolling-code bytes, whatever the file says.
        const uint8_t rol[6] = {0, 0, 1, 0, 0, 1};
        EXPECT_EQ(std::memcmp(burner_->RollingCode().bytes, rol, 6), 0);
    }
}

TEST_F(OtpBurnerTest, AlwaysReadKeysAndTheResetOnlyOnes) {
    device("VX16P508",
           "[ROM]\nBitWidth=14\nSize=0x40\n[General]\nPassWord0=1\nPassWord4=0x105\nCheckFmVer=1\n"
           "FileVersion=32\n[Package]\nOpenShortPINS=0x0108\nItem0_Val0=9\nItem0_Val7=0x1FF\n");
    ASSERT_TRUE(load("VX16P508"));
    // PassWord1 to PassWord3 are absent and read as 0, and PassWord4=0x105 keeps only its low
    // byte, giving {1,0,0,0,5}.
    EXPECT_EQ(burner_->PowerOnBytes(), (std::array<uint8_t, 5>{1, 0, 0, 0, 5}));
    EXPECT_TRUE(burner_->CheckFmVer());
    // The open-short block is read as ten raw bytes: the pin word 0x0108 little-endian, then one
    // byte per value. Item0_Val7=0x1FF is cut to 0xFF, and values with no key stay 0.
    const Bytes openShort(reinterpret_cast<const uint8_t*>(&burner_->OpenShortBlock()),
                          reinterpret_cast<const uint8_t*>(&burner_->OpenShortBlock()) + 10);
    EXPECT_EQ(openShort, (Bytes{0x08, 0x01, 9, 0, 0, 0, 0, 0, 0, 0xFF}));

    // Without reset: the head's size follows the file, the head's other
    // bytes and the package stay.
    burner_->Head().head.flags = 0x55;
    burner_->Head().head.programLimit.set(7);
    burner_->OpenShortBlock().values[0] = 42;
    device("VX16P508", "[ROM]\nBitWidth=16\nSize=0x80\n[General]\nFileVersion=16\n");
    ASSERT_TRUE(load("VX16P508", false));
    EXPECT_EQ(burner_->Head().head.flags, 0x55);
    EXPECT_EQ(burner_->Head().head.version, 32);
    EXPECT_EQ(burner_->Head().head.programLimit.get(), 7u);
    // codeSize follows the new Size=0x80, while version stays 32 although the file now says
    // FileVersion=16.
    EXPECT_EQ(burner_->Head().head.codeSize.get(), 0x80);
    EXPECT_EQ(burner_->OpenShortBlock().values[0], 42);
    EXPECT_EQ(burner_->BitWidth(), 16);
}

// The last check uses a name whose path would reach the existing VX16P508.dev through
// CH_DEV/../CH_DEV, so its failure comes from the name itself, not from a missing file.
TEST_F(OtpBurnerTest, MissingDeviceFileFailsOnceAndChangesNothing) {
    device("VX16P508", "[ROM]\nBitWidth=16\nSize=0x40\n");
    ASSERT_TRUE(load("VX16P508"));
    burner_->FilePassword() = {1, 2, 3, 4};
    const Bytes before = headBytes(*burner_);
    // Clearing the history lets the count below see only what the failed load logs.
    log_.history.clear();

    EXPECT_FALSE(load("VX16P999"));
    EXPECT_EQ(count(log_.history, "The configuration file does not exist"), 1u);
    EXPECT_EQ(headBytes(*burner_), before);
    EXPECT_EQ(burner_->FilePassword(), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(burner_->BitWidth(), 16);
    // DeviceFolder still names the folder of the earlier successful load.
    EXPECT_EQ(burner_->DeviceFolder(), dev_);
    EXPECT_FALSE(burner_->MenuFacts().deviceReady);
    // A chip name that is no plain file name names no device file.
    EXPECT_FALSE(load("../CH_DEV/VX16P508"));
}

// Within Size=4 words, a reset converts the other width's blank into this width's blank: 16-bit
// turns 0x3FFF into 0xFFFF, 14-bit turns 0xFFFF into 0x3FFF. Other values stay, and word 4, past
// the size, keeps its old value.
TEST_F(OtpBurnerTest, ResetConvertsBlankWordsWithinTheCodeSizeOnly) {
    struct Case {
        int width;
        std::vector<uint16_t> before;
        std::vector<uint16_t> after;
    };
    const std::vector<Case> cases = {
        {16, {0x3FFF, 0xFFFF, 0x1234, 0x3FFF, 0x3FFF}, {0xFFFF, 0xFFFF, 0x1234, 0xFFFF, 0x3FFF}},
        {14, {0xFFFF, 0x3FFF, 0x0000, 0xFFFF, 0xFFFF}, {0x3FFF, 0x3FFF, 0x0000, 0x3FFF, 0xFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        device("VX16P508", "[ROM]\nSize=4\nBitWidth=" + std::to_string(c.width) + "\n");
        // The image is filled before the load, so the conversion acts on what the burner already
        // holds.
        std::copy(c.before.begin(), c.before.end(), burner_->CodeImage().begin());
        ASSERT_TRUE(load("VX16P508"));
        EXPECT_EQ(std::vector<uint16_t>(burner_->CodeImage().begin(), burner_->CodeImage().begin() + 5), c.after);
    }
    // A size beyond the image converts the image, no further.
    device("VX16P508", "[ROM]\nSize=0xFFFF\nBitWidth=16\n");
    // Size=0xFFFF exceeds the image, so the last word, set to the 14-bit blank, must be converted
    // without writing past the end or resizing the image.
    burner_->CodeImage().back() = 0x3FFF;
    ASSERT_TRUE(load("VX16P508"));
    EXPECT_EQ(burner_->CodeImage().back(), 0xFFFF);
    EXPECT_EQ(burner_->ResetConfig(1), 1);
    EXPECT_EQ(burner_->CodeImage().size(), kOtpCodeWords);
}

// Builds one option word at 0x2008 whose OptItems0 equals the number of bodies, then one
// [OTPOption0_Item<i>] section with ItemType=3 per body; two bodies give OptItems0=2 and sections
// Item0 and Item1.
std::string calibrationItems(const std::vector<std::string>& bodies) {
    std::string text = "[OTPOption]\nOptionWords=1\nOptAddr0=0x2008\nOptItems0=" + std::to_string(bodies.size()) + "\n";
    for (size_t i = 0; i < bodies.size(); ++i)
        text += "[OTPOption0_Item" + std::to_string(i) + "]\nItemType=3\n" + bodies[i] + "\n";
    return text;
}

// Trace of "CalibreType 0 to 4": typeMask 0x0A holds the bits of items 1 and 3, and
// calibrationType2 0x0C those of items 2 and 3, while items 0 and 4 set neither.
TEST_F(OtpBurnerTest, OptionModelAfterReset) {
    struct Case {
        const char* name;
        std::string text;
        uint8_t maskLow, maskHigh;
        std::map<uint32_t, uint16_t> words;  // beyond these, every word is blank
        uint8_t calCount, enable, type, voltage, type2;
        const char* logged;  // once, or nothing
    };
    // Nine items, all enabled with a voltage; the expected count stops at 8 with masks of 0xFF,
    // and the ninth item is logged.
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i) nine.push_back("Name=C" + std::to_string(i) + "\nCalibreEnable=1\nCalibreVoltage=1");
    // "OptAddr missing" puts the word at 0x2000, mask bit 0x01. Two options at 0x2003 leave one
    // mask bit, 0x08, and the later value 0x2222. An option without OptInitVal sets the high-mask
    // bit for 0x200F but leaves the word blank. In "first calibration enabled against its key",
    // item 0 is enabled although CalibreEnable=0, so enable 0x05 is items 0 and 2, and
    // CalibreVoltage=2 on item 2 gives voltage 0x04.
    const std::vector<Case> cases = {
        {"OptAddr missing", "[OTPOption]\nOptionWords=1\nOptInitVal0=0x0ABC\n", 0x01, 0, {{0x2000, 0x0ABC}}, 0, 0, 0,
         0, 0, nullptr},
        {"two options at one address",
         "[OTPOption]\nOptionWords=2\nOptAddr0=0x2003\nOptInitVal0=0x1111\nOptAddr1=0x2003\nOptInitVal1=0x2222\n",
         0x08, 0, {{0x2003, 0x2222}}, 0, 0, 0, 0, 0, nullptr},
        {"no initial value", "[OTPOption]\nOptionWords=1\nOptAddr0=0x200F\n", 0, 0x80, {}, 0, 0, 0, 0, 0, nullptr},
        {"first calibration enabled against its key",
         calibrationItems({"CalibreEnable=0", "CalibreEnable=0", "CalibreEnable=1\nCalibreVoltage=2"}), 0, 0x01, {}, 3,
         0x05, 0, 0x04, 0, nullptr},
        {"CalibreType 0 to 4",
         calibrationItems({"CalibreType=0", "CalibreType=1", "CalibreType=2", "CalibreType=3", "CalibreType=4"}), 0,
         0x01, {}, 5, 0x01, 0x0A, 0, 0x0C, nullptr},
        {"address outside the option words",
         "[OTPOption]\nOptionWords=2\nOptAddr0=0x2010\nOptInitVal0=0x1111\nOptAddr1=0x2001\nOptInitVal1=0\n", 0x02, 0,
         {{0x2001, 0}}, 0, 0, 0, 0, 0, "OptAddr0=0x2010"},
        {"a ninth calibration item", calibrationItems(nine), 0, 0x01, {}, 8, 0xFF, 0, 0xFF, 0,
         "OTPOption0_Item8"},
        {"seventeen options", "[OTPOption]\nOptionWords=17\n", 0x01, 0, {}, 0, 0, 0, 0, 0, "OptionWords=17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // BitWidth=16 makes the blank word 0xFFFF, the value the loop below expects at every
        // address a case does not list.
        device("VX16P508", "[ROM]\nBitWidth=16\nSize=8\n" + c.text);
        log_.history.clear();
        ASSERT_TRUE(load("VX16P508"));
        const OtpHeadBlock& h = burner_->Head();
        EXPECT_EQ(h.trailer.optionMaskLow, c.maskLow);
        EXPECT_EQ(h.trailer.optionMaskHigh, c.maskHigh);
        for (uint32_t a = 0x2000; a <= 0x200F; ++a) {
            const auto it = c.words.find(a);
            EXPECT_EQ(h.OptionWord(a), it == c.words.end() ? 0xFFFF : it->second) << std::hex << a;
        }
        const CaliBrate& cal = burner_->Calibration();
        EXPECT_EQ(cal.count, c.calCount);
        EXPECT_EQ(cal.enableMask, c.enable);
        EXPECT_EQ(cal.typeMask, c.type);
        EXPECT_EQ(cal.voltageMask, c.voltage);
        EXPECT_EQ(h.trailer.calibrationType2, c.type2);
        // A case with a logged text must log it exactly once; every other case must log nothing at
        // all.
        if (c.logged) {
            EXPECT_EQ(count(log_.history, c.logged), 1u);
        } else {
            EXPECT_TRUE(log_.history.empty()) << log_.history;
        }
        // Eight items is the most the model holds, so index 8 never yields an item.
        EXPECT_EQ(burner_->CalibrationItem(8), nullptr);
    }
    EXPECT_EQ(burner_->OptionWordCount(), 16u);
}

TEST_F(OtpBurnerTest, LoadWithoutResetKeepsTheUsersChoices) {
    device("VX16P508", "[ROM]\nBitWidth=14\nSize=8\n" +
                           calibrationItems({"Name=IRC校准\nRul=4000000\nMax=0x1FF\nUpperMax=0x114\nCalibreVoltage=1",
                                             "Name=B\nCalibreEnable=1\nCalibreType=1"}));
    ASSERT_TRUE(load("VX16P508"));
    CaliBrate& cal = burner_->Calibration();
    // Item 0 is enabled without a CalibreEnable key and item 1 by its key, giving 0x03; only item
    // 0 has a voltage, giving 0x01.
    EXPECT_EQ(cal.enableMask, 0x03);
    EXPECT_EQ(cal.voltageMask, 0x01);
    const CalibrateData& first = burner_->CalibrationItem(0)->byData;
    EXPECT_EQ(first.rul.get(), 4000000u);
    EXPECT_EQ(first.max.get(), 0x1FF);
    EXPECT_EQ(first.upperMax, 0x14);  // cut to its byte
    EXPECT_EQ(burner_->CalibrationItem(0)->name, "IRC校准");

    // The user's choices, as a burn file or the settings would leave them.
    cal.enableMask = 0x02;
    cal.voltageMask = 0x02;
    cal.typeMask = 0;
    burner_->Head().SetOptionWord(0x2008, 0x0042);
    burner_->CalibrationItem(1)->name = "edited";
    burner_->CalibrationItem(1)->byData.rul.set(9);

    // This load keeps the enable and voltage masks and the option word set above, but rereads the
    // type mask, the item names and the item data from the file.
    ASSERT_TRUE(load("VX16P508", false));
    EXPECT_EQ(cal.enableMask, 0x02);
    EXPECT_EQ(cal.voltageMask, 0x02);
    EXPECT_EQ(cal.typeMask, 0x02);  // the definitions come from the file again
    EXPECT_EQ(cal.count, 2);
    EXPECT_EQ(burner_->Head().OptionWord(0x2008), 0x0042);
    // The edited name and rul go back to "B" and 0, because the file gives item 1 no Rul.
    EXPECT_EQ(burner_->CalibrationItem(1)->name, "B");
    EXPECT_EQ(burner_->CalibrationItem(1)->byData.rul.get(), 0u);
}

// ReloadOptionModel rereads the file for option, chip id, calibration and package data, keeps the
// code size and calibrationType2, and clears program limit, file password, bound ids, download
// limit and current time. The rebuilt enable mask depends on the mode: R&D enables item 0 only,
// service enables both items.
TEST_F(OtpBurnerTest, ReloadOptionModelForOldFiles) {
    device("VX16P508", "[ROM]\nBitWidth=16\nSize=8\n[General]\nChipID=0x11\n" +
                           calibrationItems({"CalibreType=0", "CalibreType=2\nCalibreVoltage=1\nName=V"}) +
                           "[Package]\nOpenShortPINS=3\nItem0_Val1=7\n");
    struct Case {
        int mode;
        uint8_t enable;
    };
    // Each pass begins with a reset load, so the previous pass's edits do not carry over.
    for (const Case c : {Case{kModeRnd, 0x01}, Case{kModeService, 0x03}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(load("VX16P508"));
        burner_->SetModeValue(c.mode);
        burner_->Head().head.codeSize.set(0x0123);
        burner_->Head().head.programLimit.set(5);
        burner_->FilePassword() = {9, 9, 9, 9};
        const std::array<uint8_t, kOtpIdSize> id{1};
        ASSERT_TRUE(burner_->BoundIds().Append(id));
        burner_->DownloadLimit() = 3;
        burner_->CurrentTime() = 77;
        burner_->Calibration().enableMask = 0;
        burner_->Head().trailer.calibrationType2 = 0x40;

        ASSERT_TRUE(burner_->ReloadOptionModel());
        const auto trailer = headBytes(*burner_);
        // Trailer bytes 52-53 hold 0x23,0x01, the code size set above, so the code size survives
        // the reload.
        EXPECT_EQ(Bytes(trailer.begin() + 48, trailer.begin() + 54), (Bytes{0xFF, 0x03, 0, 0, 0x23, 0x01}));
        EXPECT_EQ(burner_->Head().trailer.chipId, 0x11);
        EXPECT_EQ(burner_->Head().trailer.calibrationType2, 0x40);
        const CaliBrate& cal = burner_->Calibration();
        EXPECT_EQ(cal.count, 2);
        EXPECT_EQ(cal.enableMask, c.enable);
        EXPECT_EQ(cal.typeMask, 0x02);
        EXPECT_EQ(cal.voltageMask, 0x02);
        EXPECT_EQ(burner_->CalibrationItem(1)->name, "V");
        EXPECT_EQ(burner_->OpenShortBlock().pins.get(), 3);
        EXPECT_EQ(burner_->OpenShortBlock().values[1], 7);
        EXPECT_EQ(burner_->Head().head.programLimit.get(), 0u);
        EXPECT_EQ(burner_->FilePassword(), (std::array<uint8_t, 4>{}));
        EXPECT_EQ(burner_->BoundIds().Count(), 0);
        EXPECT_EQ(burner_->DownloadLimit(), 0);
        EXPECT_EQ(burner_->CurrentTime(), 0u);
    }

    // With the device file gone, the reload must fail, log exactly once, and leave the enable mask
    // at 0x0F.
    ASSERT_EQ(std::remove((dev_ + "/OTP/CH_DEV/VX16P508.dev").c_str()), 0);
    log_.history.clear();
    burner_->Calibration().enableMask = 0x0F;
    EXPECT_FALSE(burner_->ReloadOptionModel());
    EXPECT_EQ(count(log_.history, "The configuration file does not exist"), 1u);
    EXPECT_EQ(burner_->Calibration().enableMask, 0x0F);
}

// Even an empty device file loads. LoadCif reads OTP/CIF/<chip>.cif: files under 2048 bytes fail,
// and longer ones are compared over their first kOtpCifSize bytes.
TEST_F(OtpBurnerTest, CifTakesTheFirst2048Bytes) {
    device("VX16P508", "");
    ASSERT_TRUE(load("VX16P508"));
    const std::string cif = dev_ + "/OTP/CIF/VX16P508.cif";
    EXPECT_FALSE(burner_->LoadCif());  // missing
    struct Case {
        size_t size;
        bool ok;
    };
    for (const Case c : {Case{2047, false}, Case{2048, true}, Case{2049, true}}) {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, '\0');
        // The fill depends on the size, so each pass writes different bytes, and a Cif left over
        // from the previous pass would not match.
        for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + c.size);
        ASSERT_TRUE(writeFileAtomically(cif, bytes));
        EXPECT_EQ(burner_->LoadCif(), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::memcmp(burner_->Cif().data(), bytes.data(), kOtpCifSize), 0);
        }
    }
}

// The handler writes through every pointer in the request. After Cancel the burner keeps its old
// head, limits, ids and names, so those pointers lead to copies that ShowSettings applies only
// when the result is OK. ShowSettings returns true either way.
TEST_F(OtpBurnerTest, SettingsSheetChangesTheRecordsOnlyOnOk) {
    device("VX16P508", "[ROM]\nBitWidth=14\nSize=8\n");
    ASSERT_TRUE(load("VX16P508"));
    // With the device name "LINK", the request is expected to report linkDevice.
    burner_->m_device.name = "LINK";
    OtpSheetRequest seen;
    bool refused101st = false;
    dialogs_.fake.onSheet<OtpSheetRequest>(kBurnerOtp, [&](OtpSheetRequest& r) {
        // The request is copied before the handler edits it, so seen holds what ShowSettings
        // offered.
        seen = r;
        r.head->head.flags |= kOtpFlagRolCode;
        r.rolCode->bytes[0] = 0x81;
        r.caliBrate->enableMask = 0xAA;
        r.calibrateItems[7].name = "seventh";
        r.openShort->values[2] = 0x33;
        *r.downloadLimit = 9;
        (*r.filePassword)[0] = 0x12;
        *r.currentTime = 1234;
        const std::array<uint8_t, kOtpIdSize> id{0xAB};
        // A hundred appends fill the list; the next append returns false, which the OK pass checks
        // through refused101st.
        for (int i = 0; i < 100; ++i) r.boundIds->Append(id);
        refused101st = !r.boundIds->Append(id);
        return dialogs_.fake.result;
    });
    const Bytes before = headBytes(*burner_);
    dialogs_.fake.result = kDialogCancel;
    EXPECT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(headBytes(*burner_), before);
    EXPECT_EQ(burner_->DownloadLimit(), 0);
    EXPECT_EQ(burner_->BoundIds().Count(), 0);
    // Items the file does not define are named "NA".
    EXPECT_EQ(burner_->CalibrationItem(7)->name, "NA");
    EXPECT_EQ(seen.blankWord, 0x3FFF);
    EXPECT_EQ(seen.maxCodeSize, 8192u);
    EXPECT_TRUE(seen.linkDevice);
    EXPECT_EQ(seen.devicePath, dev_ + "/OTP/CH_DEV/VX16P508.dev");

    dialogs_.fake.result = kDialogOk;
    EXPECT_TRUE(burner_->ShowSettings());
    EXPECT_TRUE(refused101st);
    EXPECT_EQ(burner_->Head().head.flags & kOtpFlagRolCode, kOtpFlagRolCode);
    EXPECT_EQ(burner_->RollingCode().bytes[0], 0x81);
    EXPECT_EQ(burner_->Calibration().enableMask, 0xAA);
    EXPECT_EQ(burner_->CalibrationItem(7)->name, "seventh");
    EXPECT_EQ(burner_->OpenShortBlock().values[2], 0x33);
    EXPECT_EQ(burner_->DownloadLimit(), 9);
    EXPECT_EQ(burner_->FilePassword()[0], 0x12);
    EXPECT_EQ(burner_->CurrentTime(), 1234u);
    // Only the hundred accepted ids reach the burner, and Id(100) lies past the end.
    EXPECT_EQ(burner_->BoundIds().Count(), 100);
    EXPECT_EQ(burner_->BoundIds().Id(99).value()[0], 0xAB);
    EXPECT_FALSE(burner_->BoundIds().Id(100).has_value());
}

// ResolveChipName matches the head's chip code against the chips the window lists for the OTP
// burner. "RW77" is not listed, so the bare code "77" comes back. m_strChipName is cleared before
// SetChipNameFromFile so that check cannot pass on the old value.
TEST_F(OtpBurnerTest, ChipNameComesBackFromTheHeadsCode) {
    FakeMainWindowServices window;
    window.chips[kBurnerOtp] = {"VX16P508", "VX1612345678", "VX16测试"};
    burner_->m_pMainWnd = &window;
    struct Case {
        const char* chip;
        const char* resolved;
    };
    for (const Case c : {Case{"VX1612345678", "VX1612345678"}, Case{"VX16P508", "VX16P508"},
                         Case{"VX16测试", "VX16测试"}, Case{"RW77", "77"}}) {
        SCOPED_TRACE(c.chip);
        device(c.chip, "[ROM]\nBitWidth=14\n");
        ASSERT_TRUE(load(c.chip));
        EXPECT_EQ(burner_->ResolveChipName(), c.resolved);
        burner_->m_strChipName.clear();
        burner_->SetChipNameFromFile();
        EXPECT_EQ(burner_->m_strChipName, c.resolved);
    }
    // The Chinese name sits in the head in the Chinese code page.
    device("VX16测试", "");
    ASSERT_TRUE(load("VX16测试"));
    EXPECT_EQ(Bytes(burner_->Head().head.chipCode, burner_->Head().head.chipCode + 8),
              (Bytes{'1', '6', 0xB2, 0xE2, 0xCA, 0xD4, 0, 0}));
}

TEST_F(OtpBurnerTest, StepsLanguageAndModes) {
    ProfileStore& profile = *profile_;
    // A burner made through the registry is a COtpBurner with a COtpUsbPack link, family 1 and
    // mode 0.
    registerOtpBurner();
    std::unique_ptr<CBurner> made = CreateBurner(kBurnerOtp, profile);
    ASSERT_NE(dynamic_cast<COtpBurner*>(made.get()), nullptr);
    EXPECT_NE(dynamic_cast<COtpUsbPack*>(made->m_pLink.get()), nullptr);
    EXPECT_EQ(made->ChoiceFamily(), 1);
    EXPECT_EQ(made->Mode(), 0);
    // The programmer burns the chip from the job; these steps have nothing to do.
    EXPECT_TRUE(made->Erase() && made->BlankCheck() && made->Program() && made->Verify());

    // SetUiLanguage returns the burner's language and sets the thread's UI language; it is set
    // back to 1033 because the thread's language outlasts this test.
    burner_->m_language = 2052;
    EXPECT_EQ(burner_->SetUiLanguage(), 2052);
    EXPECT_EQ(threadUiLanguage(), 2052);
    burner_->m_language = 1033;
    burner_->SetUiLanguage();
    EXPECT_EQ(threadUiLanguage(), 1033);

    // Each accepted mode is written to Settings/Mode; the default of 99 tells a missing key from a
    // written one.
    for (int mode : {kModeService, kModeProduction, kModeRnd}) {
        EXPECT_TRUE(burner_->SetMode(mode, 0));
        EXPECT_EQ(profile.getInt("Settings", "Mode", 99), mode);
    }
    EXPECT_FALSE(burner_->SetMode(kModeIsp, 0));
    const uint8_t flags = burner_->Head().head.flags;
    // ToggleClearPassword flips only the menu mark: two calls return it to unmarked, and the head
    // flags stay the same.
    burner_->ToggleClearPassword();
    EXPECT_TRUE(burner_->MenuFacts().clearPasswordMarked);
    burner_->ToggleClearPassword();
    EXPECT_FALSE(burner_->MenuFacts().clearPasswordMarked);
    EXPECT_EQ(burner_->Head().head.flags, flags);
}

// Size=2 shows four bytes, low byte first: 0x1234 and 0x0005 become 0x34,0x12,0x05,0x00. The edit
// sets byte 1 to 0x3A and byte 2 to 0x06, so after OK word 0 is 0x3A34 and word 1 is 0x0006, while
// word 2, past the size, keeps 0x0777.
TEST_F(OtpBurnerTest, EditCodeTakesTheEditOnlyOnOk) {
    device("VX16P508", "[ROM]\nBitWidth=14\nSize=2\n");
    ASSERT_TRUE(load("VX16P508"));
    burner_->CodeImage()[0] = 0x1234;
    burner_->CodeImage()[1] = 0x0005;
    burner_->CodeImage()[2] = 0x0777;  // beyond the code size
    Bytes shown;
    dialogs_.fake.editData = [&](std::vector<uint8_t>& data) {
        shown = data;
        data[1] = 0x3A;
        data[2] = 0x06;
    };
    dialogs_.fake.result = kDialogCancel;
    burner_->EditCode(14);
    EXPECT_EQ(shown, (Bytes{0x34, 0x12, 0x05, 0x00}));
    EXPECT_EQ(dialogs_.fake.editWordWidth, 14);
    EXPECT_EQ(burner_->CodeImage()[0], 0x1234);

    dialogs_.fake.result = kDialogOk;
    burner_->EditCode(14);
    EXPECT_EQ(burner_->CodeImage()[0], 0x3A34);
    EXPECT_EQ(burner_->CodeImage()[1], 0x0006);
    EXPECT_EQ(burner_->CodeImage()[2], 0x0777);
    // After an accepted edit, the read-back image equals the code image.
    EXPECT_EQ(burner_->ReadBackImage(), burner_->CodeImage());
}

// The shipped chips load with the values their files give.
TEST_F(OtpBurnerTest, ShippedDeviceFiles) {
    // Uses the chip files under QUENLOR_DEV_DIR instead of the temporary folder. Each must load
    // without a log line, give its width, size, calibration count and option masks, and have a CIF
    // file that LoadCif accepts.
    struct Case {
        const char* chip;
        uint8_t width;
        uint16_t size;
        uint8_t calibrations;
        uint8_t maskLow, maskHigh;
    };
    for (const Case c : {Case{"VX16P508", 14, 0x800, 1, 0x80, 0x01}, Case{"VX16P1604", 16, 0x1000, 2, 0x03, 0x01}}) {
        SCOPED_TRACE(c.chip);
        burner_->m_strChipName = c.chip;
        log_.history.clear();
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true));
        EXPECT_TRUE(log_.history.empty()) << log_.history;
        EXPECT_EQ(burner_->BitWidth(), c.width);
        EXPECT_EQ(burner_->Head().head.codeSize.get(), c.size);
        EXPECT_EQ(burner_->Calibration().count, c.calibrations);
        EXPECT_EQ(burner_->Head().trailer.optionMaskLow, c.maskLow);
        EXPECT_EQ(burner_->Head().trailer.optionMaskHigh, c.maskHigh);
        EXPECT_TRUE(burner_->LoadCif());
    }
}

}  // namespace
}  // namespace quenlor

// What the ARM and RISC-V burners hand their settings sheets and do after
// them, with the fake sheet; and the record fields the pages reach by name
// and by offset.
#include <gtest/gtest.h>

#include <filesystem>

#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/arm/tests/arm_test_fixture.h"

namespace quenlor {
namespace {

// Counts RefreshView calls while still running the burner's own refresh; the inherited
// constructors keep construction unchanged.
template <typename B>
struct Counting : B {
    using B::B;
    int refreshes = 0;
    void RefreshView() override {
        ++refreshes;
        B::RefreshView();
    }
};

TEST(ArmChipConfigFields, NamedFieldsSitAtTheirOffsetsInTheirByteOrder) {
    ArmChipConfig c;
    c.clear();
    c.offlineFlags = kArmOfflineBurning;
    c.codeSize.set(0x00012345);
    c.burnLimit.set(0xA1B2C3D4);
    c.serialNumber.set(0x0102030405060708ull);
    c.serialStep.set(0xBEEF);
    c.boundIds[kArmMaxBoundIds - 1][kArmIdSize - 1] = 0x77;
    EXPECT_EQ(c.Get(50, 1, false), 0x80u);
    // codeSize starts at byte 19, high byte first, so 0x00012345 puts 0x00 there.
    EXPECT_EQ(c.Get(19, 1, false), 0x00u);  // big-endian: the high byte first
    EXPECT_EQ(c.Get(73, 1, false), 0xA1u);
    EXPECT_EQ(c.Get(61, 1, false), 0x08u);  // byte 68 the most significant
    EXPECT_EQ(c.Get(68, 1, false), 0x01u);
    EXPECT_EQ(c.Get(69, 2, false), 0xBEEFu);
    EXPECT_EQ(c.Get(1484, 1, false), 0x77u);
    // The RISC-V fields by offset, little-endian.
    EXPECT_TRUE(c.Set(kRsicvEraseBlocks, 2, false, 0x1234));
    EXPECT_EQ(c.Get(81, 1, false), 0x34u);
    EXPECT_EQ(c.Get(82, 1, false), 0x12u);
    EXPECT_TRUE(c.Set(kRsicvStartupAddress, 4, false, 0x10000100));
    // Byte 98 holds the high byte 0x10, so the four-byte startup address spans bytes 95 to 98.
    EXPECT_EQ(c.Get(98, 1, false), 0x10u);
    EXPECT_TRUE(c.Set(kRsicvLoaderChoice, 1, false, 2));
    EXPECT_EQ(c.Get(120, 1, false), 2u);
    // Outside the record nothing is read or written.
    EXPECT_FALSE(c.Get(3071, 2, false));
    EXPECT_FALSE(c.Set(3072, 1, false, 1));
}

class ArmSheetGlueTest : public ArmBurnerTest {};

// LANGID is written after LoadConfig, yet the sheet sees 2052, so the language is read when the
// sheet opens.
TEST_F(ArmSheetGlueTest, TheSheetGetsTheRecordsAndTheViewRefreshesWhateverItsAnswer) {
    device("TZ32F10",
           "[MCU]\nDeviceType=1\nRegionAlgorithmSelection=1\n[ROM]\nSIZE =0x8000\nWriteProBlock=4\n"
           "[SIZE]\nSECTOR=2048\n");
    auto burner = std::make_unique<Counting<CArmBurner>>(*profile_);
    burner->m_pLink = std::make_unique<ScriptedArmLink>();
    burner->m_strChipName = "TZ32F10";
    ASSERT_TRUE(burner->LoadConfig(dev_, true));
    profile_->writeInt("Settings", "LANGID", 2052);
    const struct {
        const char* device;
        int answer;
    } cases[] = {{"LINK", kDialogOk}, {"TQ", kDialogCancel}, {"LINK", kDialogFailed}};
    int refreshes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.answer));
        burner->m_device.name = c.device;
        ArmSheetRequest seen;
        // The handler is replaced on each pass and copies the request it receives, so the checks
        // below see this pass's values.
        dialogs_.fake.onSheet<ArmSheetRequest>(kBurnerArm, [&](ArmSheetRequest& r) {
            seen = r;
            return c.answer;
        });
        ASSERT_TRUE(burner->ShowSettings());
        EXPECT_EQ(burner->refreshes, ++refreshes);
        EXPECT_EQ(seen.config, &burner->Config());
        EXPECT_EQ(seen.optionData, burner->OptionData().data());
        EXPECT_EQ(seen.optionEnable, burner->OptionEnable().data());
        EXPECT_EQ(seen.deviceType, 1);
        EXPECT_EQ(seen.writeProtectBlock, 4);
        EXPECT_EQ(seen.codeSize, 0x8000u);
        EXPECT_EQ(seen.langId, 2052);
        // Only the device named LINK is reported as a link device.
        EXPECT_EQ(seen.linkDevice, std::string(c.device) == "LINK");
        EXPECT_EQ(seen.devicePath, dev_ + "/ARM/TZ32F10.ini");
        EXPECT_EQ(seen.regionAlgorithm, 1);
        EXPECT_EQ(seen.sectorSize, 2048u);
    }
}

class RsicvSheetGlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev_ = dir_.path() + "/DEV";
        // Only the burn files are copied; the chip's ini is written here with OTP invalid to check
        // that the flags pass through.
        std::filesystem::create_directories(dev_ + "/RSICV");
        std::filesystem::copy(std::string(QUENLOR_DEV_DIR) + "/RSICV/Burnfiles", dev_ + "/RSICV/Burnfiles",
                              std::filesystem::copy_options::recursive);
        ASSERT_TRUE(writeFileAtomically(dev_ + "/RSICV/TZRTEST.ini",
                                        "[FLASH]\nARR=0x10000000\nValid=1\n[OTP]\nARR=0x1F800000\nValid=0\n"
                                        "[RAM]\nARR=0x20000000\nValid=1\n"));
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        profile_->writeInt("Settings", "LANGID", 1033);
        CLogOutput::Instance().SetSink(&log_.sink);
        burner_ = std::make_unique<Counting<CRsicvBurner>>(*profile_);
        burner_->m_language = 1033;
        burner_->m_strChipName = "TZRTEST";
        ASSERT_TRUE(burner_->LoadConfig(dev_, true));
        // Resetting the count after LoadConfig means only refreshes caused by ShowSettings are
        // counted.
        burner_->refreshes = 0;
    }
    void TearDown() override {
        // Waits for the view to go idle so nothing logs after the sink is removed.
        burner_->WaitViewIdle();
        CLogOutput::Instance().SetSink(nullptr);
    }
    std::string logText() const { return log_.history; }

    ScopedTempDir dir_;
    std::string dev_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    ScopedFakeSettingsDialogs dialogs_;
    std::unique_ptr<Counting<CRsicvBurner>> burner_;
};

TEST_F(RsicvSheetGlueTest, TheSheetGetsTheListAndTheAreasAndTheViewRefreshesEveryTime) {
    int refreshes = 0;
    for (const char* device : {"LINK", "TQ"}) {
        for (const int answer : {kDialogOk, kDialogCancel}) {
            SCOPED_TRACE(std::string(device) + " " + std::to_string(answer));
            burner_->m_device.name = device;
            RsicvSheetRequest seen;
            dialogs_.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [&](RsicvSheetRequest& r) {
                seen = r;
                return answer;
            });
            ASSERT_TRUE(burner_->ShowSettings());
            EXPECT_EQ(burner_->refreshes, ++refreshes);
            EXPECT_EQ(seen.config, &burner_->Config());
            EXPECT_EQ(seen.burnFiles, &burner_->BurnFiles());
            EXPECT_EQ(seen.optionData, burner_->OptionData().data());
            EXPECT_TRUE(seen.flashValid);
            EXPECT_FALSE(seen.otpValid);
            EXPECT_TRUE(seen.ramValid);
            EXPECT_EQ(seen.linkDevice, std::string(device) == "LINK");
            EXPECT_EQ(seen.langId, 1033);
        }
    }
}

TEST_F(RsicvSheetGlueTest, OnlyOkLoadsTheListThenTheBootLoader) {
    const std::string loader = dev_ + "/RSICV/Burnfiles/flash/Flash_bootloader.bin";
    // With the boot loader removed, any attempt to load it shows up in the log by file name.
    std::filesystem::remove(loader);
    const std::string listed = dir_.path() + "/missing.bin";
    dialogs_.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [&](RsicvSheetRequest& r) {
        *r.burnFiles = {{listed, "10000000"}};
        r.config->Set(kRsicvLoaderChoice, 1, false, 1);
        // The result is read at call time, so one handler serves both the cancel pass and the OK
        // pass.
        return dialogs_.fake.result;
    });
    dialogs_.fake.result = kDialogCancel;
    ASSERT_TRUE(burner_->ShowSettings());
    EXPECT_EQ(logText().find("missing.bin"), std::string::npos) << logText();
    EXPECT_EQ(logText().find("Flash_bootloader.bin"), std::string::npos) << logText();

    dialogs_.fake.result = kDialogOk;
    ASSERT_TRUE(burner_->ShowSettings());
    const std::string text = logText();
    const size_t list = text.find("missing.bin");
    const size_t boot = text.find("Flash_bootloader.bin");
    ASSERT_NE(list, std::string::npos) << text;
    ASSERT_NE(boot, std::string::npos) << text;
    // After OK the listed file is loaded first and the boot loader second; after Cancel neither is
    // named in the log.
    EXPECT_LT(list, boot) << text;
}

}  // namespace
}  // namespace quenlor

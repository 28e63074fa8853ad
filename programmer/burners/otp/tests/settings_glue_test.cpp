// What the OTP and MTP burners hand their settings sheets and do after them,
// with the fake sheet: the inputs per programmer and chip kind, and that only
// an OK reaches the records and the view.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/otp_sheet_request.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {
namespace {

// Wraps a burner, counting RefreshView calls while still running the real view refresh, and keeps
// the burner's constructors.
template <typename B>
struct Counting : B {
    using B::B;
    int refreshes = 0;
    void RefreshView() override {
        ++refreshes;
        B::RefreshView();
    }
};

// Builds a device tree of its own in the temp folder for both families. setting.ini names the key
// SPECIAL that the extended MTP chip's [SpecialChips] section uses.
class SheetGlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev_ = dir_.path() + "/DEV";
        for (const char* d : {"/OTP/CH_DEV", "/OTP/CIF", "/MTP/CH_DEV", "/MTP/CIF"})
            ASSERT_TRUE(makeDirectories(dev_ + d));
        ASSERT_TRUE(writeFileAtomically(dev_ + "/setting.ini", "[MTP]\nSpecialChipKey=SPECIAL\n"));
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        profile_->writeInt("Settings", "LANGID", 1033);
        CLogOutput::Instance().SetSink(&log_.sink);
    }
    void TearDown() override { CLogOutput::Instance().SetSink(nullptr); }

    template <typename B>
    std::unique_ptr<Counting<B>> burner(const char* family, const std::string& chip, const std::string& text,
                                        const char* device) {
        EXPECT_TRUE(writeFileAtomically(dev_ + "/" + family + "/CH_DEV/" + chip + ".dev", text));
        auto b = std::make_unique<Counting<B>>(*profile_);
        b->m_language = 1033;
        b->m_strChipName = chip;
        b->m_device.name = device;
        EXPECT_TRUE(b->LoadConfig(dev_, true));
        // Reset after LoadConfig so any refresh done while loading does not count against the
        // sheet.
        b->refreshes = 0;
        return b;
    }

    ScopedTempDir dir_;
    std::string dev_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    ScopedFakeSettingsDialogs dialogs_;
};

TEST_F(SheetGlueTest, OtpInputsAndTheRefreshOnlyOnOk) {
    for (const char* device : {"LINK", "TQ"}) {
        SCOPED_TRACE(device);
        auto b = burner<COtpBurner>("OTP", "VX16P508", "[ROM]\nBitWidth=14\nSize=8\n", device);
        b->SetModeValue(3);
        // Written after the burner was built, so langId 2052 below shows the sheet reads the
        // profile when it opens, not m_language.
        profile_->writeInt("Settings", "LANGID", 2052);
        OtpSheetRequest seen;
        dialogs_.fake.onSheet<OtpSheetRequest>(kBurnerOtp, [&](OtpSheetRequest& r) {
            seen = r;
            return dialogs_.fake.result;
        });
        dialogs_.fake.result = kDialogCancel;
        ASSERT_TRUE(b->ShowSettings());
        EXPECT_EQ(b->refreshes, 0);
        EXPECT_EQ(seen.linkDevice, std::string(device) == "LINK");
        EXPECT_EQ(seen.langId, 2052);
        EXPECT_EQ(seen.mode, 3);
        // Size=8 in the chip file becomes 8 × 1024 = 8192.
        EXPECT_EQ(seen.maxCodeSize, 8192u);
        EXPECT_EQ(seen.devicePath, dev_ + "/OTP/CH_DEV/VX16P508.dev");
        EXPECT_EQ(seen.blankWord, 0x3FFF);
        EXPECT_TRUE(seen.head && seen.rolCode && seen.caliBrate && seen.calibrateItems && seen.openShort &&
                    seen.downloadLimit && seen.filePassword && seen.boundIds && seen.currentTime);
        dialogs_.fake.result = kDialogOk;
        ASSERT_TRUE(b->ShowSettings());
        EXPECT_EQ(b->refreshes, 1);
        // Puts the language back so the next device starts from 1033.
        profile_->writeInt("Settings", "LANGID", 1033);
    }
}

TEST_F(SheetGlueTest, MtpInputsFollowTheExtendedChipAndOkAppliesTheOptionWords) {
    const struct {
        const char* name;
        const char* text;
        const char* device;
        bool special;
        uint32_t maxCodeSize;
    } cases[] = {
        {"ordinary chip, LINK", "[ROM]\nBitWidth=14\nSize=8\n", "LINK", false, 8192},
        {"extended chip, TQ", "[ROM]\nBitWidth=16\nSize=8\n[SpecialChips]\nSPECIAL=1\n", "TQ", true, 0x4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = burner<CMtpBurner>("MTP", "VX18M1620", c.text, c.device);
        MtpSheetRequest seen;
        const std::array<uint8_t, 12> id{0x5A};
        bool refused101st = false;
        dialogs_.fake.onSheet<MtpSheetRequest>(kBurnerMtp, [&](MtpSheetRequest& r) {
            seen = r;
            // The sheet writes into the request's areas on every run, so the Cancel checks below
            // show those writes do not reach the burner.
            for (size_t i = 0; i < 16; ++i) r.optionArea->SetWord(i, static_cast<uint16_t>(0x0100 + i));
            for (int i = 0; i < 100; ++i) r.boundIds->Append(id);
            // 100 appends are accepted and the 101st is refused.
            refused101st = !r.boundIds->Append(id);
            return dialogs_.fake.result;
        });
        // A byte copy taken before the sheet opens, compared with memcmp after Cancel.
        const auto head = b->Head();
        dialogs_.fake.result = kDialogCancel;
        ASSERT_TRUE(b->ShowSettings());
        EXPECT_EQ(seen.maxCodeSize, c.maxCodeSize);
        EXPECT_EQ(seen.specialChip, c.special);  // the supply choice goes with it
        EXPECT_EQ(seen.linkDevice, std::string(c.device) == "LINK");
        EXPECT_EQ(b->refreshes, 0);
        EXPECT_EQ(std::memcmp(&head, &b->Head(), sizeof head), 0);
        EXPECT_EQ(b->BoundIds().Count(), 0);
        // The sheet wrote 0x0100 to word 0, but the burner keeps its own value after Cancel.
        EXPECT_NE(b->OptionArea().Word(0), 0x0100);

        dialogs_.fake.result = kDialogOk;
        ASSERT_TRUE(b->ShowSettings());
        EXPECT_EQ(b->refreshes, 1);
        EXPECT_TRUE(refused101st);
        EXPECT_EQ(b->BoundIds().Count(), 100);
        EXPECT_EQ(b->BoundIds().Id(99)->at(0), 0x5A);
        EXPECT_EQ(b->OptionArea().Word(0), 0x0100);
    }
}

}  // namespace
}  // namespace quenlor

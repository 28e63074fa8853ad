// The operation fuzz target's heads name the family and the operation by
// name: every stored seed still reads as the road its file is named for, and
// a family joining changes none of them while its own names, captions and
// place in Open's order come from its registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/core/burner.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/shared_texts.h"
#include "programmer/fuzz/operation_harness.h"

namespace quenlor::operation_fuzz {
namespace {

namespace fs = std::filesystem;

struct Seed {
    std::string file;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> storedSeeds() {
    std::vector<Seed> seeds;
    for (const auto& entry : fs::directory_iterator(QUENLOR_OPERATION_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.push_back({entry.path().filename().string(),
                         {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.file < b.file; });
    return seeds;
}

// What each seed runs as: "rsicv_erase_link_zh" and the like; empty when its
// head names no road.
std::vector<std::string> roadsOf(const std::vector<Seed>& seeds) {
    std::vector<std::string> roads;
    for (const Seed& seed : seeds) {
        const auto head = readHead(seed.bytes.data(), seed.bytes.size());
        roads.push_back(head ? nameOf(head->choice) : std::string());
    }
    return roads;
}

class OperationHead : public ::testing::Test {
protected:
    void SetUp() override { registerFamilies(); }
};

// A seed's file is named for its road ("otp_read_link_pass"); its head must
// name the same family and operation, and read back as it is written.
TEST_F(OperationHead, EveryStoredSeedNamesTheRoadItIsFiledUnder) {
    const std::vector<Seed> seeds = storedSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.file);
        const auto head = readHead(seed.bytes.data(), seed.bytes.size());
        ASSERT_TRUE(head.has_value());
        const std::string road = nameOf(head->choice);  // family_operation_link|tq_en|zh
        const std::string filed = road.substr(0, road.rfind('_') + 1);
        EXPECT_TRUE(seed.file.starts_with(filed)) << road;
        std::vector<uint8_t> written = headOf(head->choice);
        written.back() |= head->refuse ? 8 : 0;
        EXPECT_TRUE(std::equal(written.begin(), written.end(), seed.bytes.begin(), seed.bytes.begin() + head->size));
    }
}

TEST_F(OperationHead, AHeadThatNamesNoRoadIsNone) {
    const std::string_view cases[] = {
        "",                   // nothing
        "otp program",        // no line's end
        "otp program\n",      // no flags
        "otp\n\x04",          // no operation
        "otp burn\n\x04",     // an operation of no name
        "OTP program\n\x04",  // names are what the family registered
        "sixth program\n\x04",
        "otp  program\n\x04",
    };
    for (const std::string_view text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_FALSE(readHead(reinterpret_cast<const uint8_t*>(text.data()), text.size()).has_value());
    }
    const std::string_view mtp = "mtp auto\n\x0D";
    const auto head = readHead(reinterpret_cast<const uint8_t*>(mtp.data()), mtp.size());
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->choice.family, kBurnerMtp);
    EXPECT_EQ(head->choice.op, kOpAutomatic);
    EXPECT_TRUE(head->choice.tq && head->choice.service && head->refuse && !head->choice.chinese);
    EXPECT_EQ(head->size, mtp.size());
}

// The shipped families' captions are the shared tables the design gives each:
// OTP and MTP share theirs.
TEST_F(OperationHead, EachShippedFamilyRegistersItsNameAndCaptions) {
    const struct {
        int family;
        std::string_view fuzzName;
        const std::array<std::string_view, 4>& captions;
    } cases[] = {
        {kBurnerFlash, "flash", g_strFlashChecksumItem}, {kBurnerOtp, "otp", g_strOtpChecksumItem},
        {kBurnerArm, "arm", g_strArmChecksumItem},       {kBurnerMtp, "mtp", g_strOtpChecksumItem},
        {kBurnerRsicv, "rsicv", g_strRiscvChecksumItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fuzzName);
        const auto files = FamilyFiles(c.family);
        ASSERT_TRUE(files.has_value());
        EXPECT_EQ(files->fuzzName, c.fuzzName);
        EXPECT_EQ(files->checksumCaptions, c.captions);
        EXPECT_EQ(FamilyByFuzzName(c.fuzzName), c.family);
    }
}

// A sixth family registers itself; every stored seed still runs the road it
// ran before, and the new family's fuzz name, checksum captions and place in
// Open's order are the ones it registered.
TEST_F(OperationHead, ASixthFamilyChangesNoSeedAndBringsItsOwnEntries) {
    const std::vector<Seed> seeds = storedSeeds();
    const std::vector<std::string> before = roadsOf(seeds);

    constexpr int kSixth = kBurnerFamilyCount;
    constexpr std::array<std::string_view, 4> kSixthCaptions = {"CODE CRC", "MCU CRC", "NVF CRC", "FLASH SIZE"};
    const auto registerSixth = [&](int openOrder) {
        RegisterFamilyFiles(kSixth, {.deviceFile = "NOVA/%s.ini",
                                     .suffixKey = "Suffix_Nova",
                                     .suffixDefault = "nvf",
                                     .openOrder = openOrder,
                                     .checksumCaptions = kSixthCaptions,
                                     .fuzzName = "nova"});
    };
    registerSixth(5);

    EXPECT_EQ(roadsOf(seeds), before);
    const std::string_view text = "nova erase\n\x02";
    const auto head = readHead(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->choice.family, kSixth);
    EXPECT_EQ(nameOf(head->choice), "nova_erase_link_zh");
    const std::vector<uint8_t> written = headOf(head->choice);
    EXPECT_EQ(std::string(written.begin(), written.end()), text);
    EXPECT_EQ(FamilyFiles(kSixth)->checksumCaptions, kSixthCaptions);
    EXPECT_EQ(FamiliesInOpenOrder(), (std::vector<int>{kBurnerFlash, kBurnerArm, kBurnerOtp, kBurnerRsicv,
                                                       kBurnerMtp, kSixth}));
    // Its rank alone places it; the rank it shares with OTP goes to the lower code.
    registerSixth(2);
    EXPECT_EQ(FamiliesInOpenOrder(), (std::vector<int>{kBurnerFlash, kBurnerArm, kBurnerOtp, kSixth,
                                                       kBurnerRsicv, kBurnerMtp}));

    UnregisterFamilyFiles(kSixth);
    EXPECT_FALSE(readHead(reinterpret_cast<const uint8_t*>(text.data()), text.size()).has_value());
    EXPECT_EQ(roadsOf(seeds), before);
}

}  // namespace
}  // namespace quenlor::operation_fuzz

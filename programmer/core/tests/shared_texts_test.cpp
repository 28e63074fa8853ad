#include <gtest/gtest.h>

#include "platform/language.h"
#include "programmer/core/shared_texts.h"

using namespace quenlor;

TEST(SharedTexts, ErrorCodesAreRangeChecked) {
    EXPECT_EQ(BurnerErrorText(0, kLangChinese), "Err.0, 自检错误，没有下载程序，或者电路自检失败。");
    EXPECT_EQ(BurnerErrorText(15, kLangEnglish), "Err.F, 烧录限制错误，超过烧录限制次数。");
    for (unsigned code : {10u, 11u, 13u, 14u}) {
        EXPECT_EQ(BurnerErrorText(code, kLangEnglish).size(), 5u) << code;  // "Err.A" and the like, alone
    }
    EXPECT_EQ(BurnerErrorText(16, kLangEnglish), "unknown error");
    EXPECT_EQ(BurnerErrorText(255, kLangChinese), "未知错误");
    EXPECT_EQ(ResultText(9), "设备不匹配");
    EXPECT_EQ(ResultText(10), "");
}

TEST(SharedTexts, FlashModeAndLineTextsFollowTheLanguage) {
    struct Case {
        unsigned code;
        int lang;
        const char* power;
    } powers[] = {
        {1, kLangEnglish, "POR, TQ/LINK 3.3V PoE"},
        {13, kLangEnglish, "ERST LOW LEV, LINK PoE independent, Target Board 5.0V External PoE independent"},
        {2, kLangChinese, "上电复位，TQ/LINK 5.0V供电"},
        {0, kLangEnglish, ""},
        {14, kLangChinese, ""},
    };
    for (const auto& c : powers) EXPECT_EQ(PowerModeText(c.code, c.lang), c.power) << c.code;
    EXPECT_EQ(CommLineText(2, kLangEnglish), "DoubleLine 250000");
    EXPECT_EQ(CommLineText(7, kLangChinese), "单线 115200");
    EXPECT_EQ(CommLineText(1, kLangEnglish), "");
    EXPECT_EQ(CommLineText(8, kLangEnglish), "");
    EXPECT_EQ(PowerModeTexts(1033).size(), 13u);
    EXPECT_EQ(&CommLineTexts(2052), &g_strCommLineCn);
}

TEST(SharedTexts, FamilyAndAreaTables) {
    EXPECT_EQ(ChecksumItems(0)[2], "QCF CRC");
    EXPECT_EQ(ChecksumItems(1)[2], "VX CRC");
    EXPECT_EQ(ChecksumItems(2)[2], "QPF CRC");
    EXPECT_EQ(ChecksumItems(3)[2], "VX CRC");
    EXPECT_EQ(ChecksumItems(4)[2], "QVF CRC");
    EXPECT_EQ(MemoryTypeText(2), "OTP");
    EXPECT_EQ(MemoryTypeText(3), "");
    EXPECT_EQ(RiscvAreaAddrText(2), "1f800000");
    EXPECT_EQ(g_strArmOptionByte[38], g_strArmOptionByte[40]);
    EXPECT_EQ(g_strArmOptionByte[42], "Data 1(H)");
    EXPECT_EQ(g_strProtectOption[0], "IAP_RP");
}

TEST(SharedTexts, BrandWordsAndChipLookup) {
    EXPECT_EQ(RemoveBrandWords("VX1234"), "1234");
    EXPECT_EQ(RemoveBrandWords("RW56VX78"), "5678");
    EXPECT_EQ(RemoveBrandWords("ABC123"), "ABC123") << "a name without brand words stays";
    EXPECT_EQ(RemoveBrandWords(""), "");

    const std::vector<std::string> chips = {"VX1234", "VX181234", "VX18F12345678", "RW99"};
    struct Case {
        const char* code;
        const char* chip;
    } cases[] = {
        {"1234", "VX1234"},
        {"99", "RW99"},
        {"F1234567", "VX18F12345678"},
        {"777", "777"},
    };
    for (const auto& c : cases) EXPECT_EQ(FindChipByCode(c.code, chips), c.chip) << c.code;
    // A containing name is taken only when no prefix gives an exact one:
    // "VX12" lies inside VX1234, but VX1812 is the chip.
    EXPECT_EQ(FindChipByCode("12", {"VX1234", "VX1812"}), "VX1812");
    EXPECT_EQ(FindChipByCode("12", {"VX1234"}), "VX1234");
}

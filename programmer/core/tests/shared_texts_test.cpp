#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/language.h"
#include "programmer/core/burner.h"
#include "programmer/core/shared_texts.h"

using namespace quenlor;

namespace {

bool ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// The error and result texts exist in Chinese only: a code names its own
// entry ("Err.<hex code>"), and a code past the table has none.
TEST(SharedTexts, AnErrorCodeNamesItsOwnText) {
    const char hex[] = "0123456789ABCDEF";
    for (unsigned code = 0; code < 16; ++code) {
        SCOPED_TRACE(code);
        const std::string_view text = BurnerErrorText(code);
        EXPECT_TRUE(text.starts_with(std::string("Err.") + hex[code])) << text;
    }
    EXPECT_EQ(BurnerErrorText(16), "");
    EXPECT_EQ(BurnerErrorText(255), "");
    EXPECT_EQ(ResultText(2), "MCU连接失败");
    EXPECT_EQ(ResultText(10), "");
}

// Power modes count from 1 and lines from 2; codes outside give no text, and
// the language picks the table: English texts are plain ASCII, every Chinese
// one differs from its English entry.
TEST(SharedTexts, ModeAndLineCodesMapOntoTheLanguagesTable) {
    struct Case {
        const char* what;
        std::string_view (*text)(unsigned, int);
        unsigned first, count;
    } cases[] = {
        {"power", PowerModeText, 1, static_cast<unsigned>(PowerModeTexts(kLangEnglish).size())},
        {"line", CommLineText, 2, static_cast<unsigned>(CommLineTexts(kLangEnglish).size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int lang : {kLangEnglish, kLangChinese}) {
            EXPECT_EQ(c.text(c.first - 1, lang), "");
            EXPECT_EQ(c.text(c.first + c.count, lang), "");
        }
        for (unsigned code = c.first; code < c.first + c.count; ++code) {
            const std::string_view english = c.text(code, kLangEnglish);
            EXPECT_FALSE(english.empty()) << code;
            EXPECT_TRUE(ascii(english)) << code << ": " << english;
            EXPECT_NE(c.text(code, kLangChinese), english) << code;
        }
    }
}

// The third checksum caption names the family's file format, so no two
// tables agree on it.
TEST(SharedTexts, EachChecksumTableNamesItsOwnFile) {
    const std::set<std::string_view> thirds = {g_strFlashChecksumItem[2], g_strOtpChecksumItem[2],
                                               g_strArmChecksumItem[2], g_strRiscvChecksumItem[2]};
    EXPECT_EQ(thirds.size(), 4u);
    EXPECT_EQ(MemoryTypeText(3), "");
    EXPECT_EQ(RiscvAreaAddrText(3), "");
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

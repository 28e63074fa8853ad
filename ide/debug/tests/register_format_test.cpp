// The SFR and stack windows' texts and the values SFR edits stand for.
#include <gtest/gtest.h>

#include "ide/debug/register_format.h"

namespace quenlor::ide {
namespace {

TEST(RegisterTexts, AddressHexAndBitsOfARegister) {
    EXPECT_EQ(SfrAddressText(0x1F83), "  0F83  ");
    EXPECT_EQ(SfrAddressText(0x5), "  0005  ");
    struct Case {
        uint8_t width;
        uint8_t bits;
        uint32_t value;
        const char* hex;
        const char* bin;
    };
    const Case cases[] = {
        {2, 8, 0xA5, "A5", "10100101"},
        {2, 5, 0x15, "15", "10101"},
        {2, 5, 0xF5, "15", "10101"},   // bits above the count are not shown
        {4, 13, 0x123, "0123", "0000100100011"},
        {4, 16, 0x8002, "8002", "1000000000000010"},
    };
    for (const Case& c : cases) {
        SfrInfo r;
        r.width = c.width;
        r.bitCount = c.bits;
        r.value = c.value;
        EXPECT_EQ(SfrHexText(r), c.hex);
        EXPECT_EQ(SfrBitsText(c.value, c.bits), c.bin);
    }
    EXPECT_EQ(SfrFillHexText(0x1234), "34");
}

TEST(RegisterTexts, EditedTextsGiveAValueOrNothing) {
    struct Case {
        const char* text;
        bool bin;
        int width;
        std::optional<uint32_t> value;
    };
    const Case cases[] = {
        {"101", true, 2, 0x05},   // 5, padded to 05
        {"11111111", true, 2, 0xFF},
        {"1010101010101010", true, 4, 0xAAAA},
        {"1F", false, 2, 0x1F},
        {"1f", false, 2, 0x1F},
        {"0123", false, 4, 0x123},
        {"1", false, 2, std::nullopt},
        {"123", false, 2, std::nullopt},
        {"0x1F", false, 2, std::nullopt},
        {"1G", false, 2, std::nullopt},
        {"1F", false, 1, std::nullopt},   // a register narrower than 2 digits
        {"10x1", true, 2, std::nullopt},   // not hexadecimal as typed
        {"101", true, 1, std::nullopt},    // one digit after the conversion
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSfrEdit(c.text, c.bin, c.width), c.value) << c.text;
}

TEST(StackTexts, LevelsAndReturnAddresses) {
    EXPECT_EQ(StackWindowLevels(6), 6);
    EXPECT_EQ(StackWindowLevels(8), 8);
    EXPECT_EQ(StackWindowLevels(16), 8);   // at most eight, whatever the device says
    EXPECT_EQ(StackLevelText(3), "  3  ");
    EXPECT_EQ(StackReturnText(0), "0000");
    EXPECT_EQ(StackReturnText(0x1A2), "01A2");
}

}  // namespace
}  // namespace quenlor::ide

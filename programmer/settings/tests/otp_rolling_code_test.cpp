// The rolling code as the advanced pages read and write it: the OTP layout
// for every length and both instruction kinds, the duplicate-address rule,
// and the MTP SN, step and rolling-area test on 14- and 16-bit code.
#include <gtest/gtest.h>

#include <vector>

#include "programmer/settings/otp_rolling_code.h"

namespace quenlor {
namespace {

TEST(OtpRollingCodeTest, EachLengthAndKindComesBackAsWritten) {
    for (int length = 1; length <= 4; ++length) {
        for (uint8_t kind : {kRollKindMovlw, kRollKindRetlw}) {
            SCOPED_TRACE(length * 10 + kind);
            OtpRollingCode code;
            code.enabled = true;
            code.keepBit7 = kind == kRollKindRetlw;
            code.length = length;
            code.span = 0x5A;
            code.kind = kind;
            for (int i = 0; i < 4; ++i) {
                code.addresses[static_cast<size_t>(i)] = static_cast<uint16_t>(0x1230 + i);
                code.data[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
            }
            RolCode block{};
            block.bytes[0] = 0x78;  // bits 3-6 are not the pages'
            uint8_t flags = 0x81;
            code.Write(flags, block);
            EXPECT_EQ(flags, 0xA1);
            EXPECT_EQ(block.bytes[0] & 0x78, 0x78);
            EXPECT_EQ(block.bytes[4 * length + 1], 0x5A);
            const OtpRollingCode back = OtpRollingCode::Read(flags, block);
            EXPECT_TRUE(back.enabled);
            EXPECT_EQ(back.keepBit7, code.keepBit7);
            EXPECT_EQ(back.length, length);
            EXPECT_EQ(back.span, 0x5A);
            EXPECT_EQ(back.kind, kind);
            for (int i = 0; i < length; ++i) {
                EXPECT_EQ(back.addresses[static_cast<size_t>(i)], 0x1230 + i);
                EXPECT_EQ(back.data[static_cast<size_t>(i)], 0xA0 + i);
            }
        }
    }
    // Two bytes, as the programmer reads them.
    OtpRollingCode two;
    two.length = 2;
    two.span = 3;
    two.kind = kRollKindRetlw;
    two.addresses = {0x0102, 0x0304, 0, 0};
    two.data = {0x11, 0x22, 0, 0};
    RolCode block{};
    uint8_t flags = kOtpFlagRolCode;
    two.Write(flags, block);
    EXPECT_EQ(flags, 0);
    const std::vector<uint8_t> layout(block.bytes, block.bytes + 10);
    EXPECT_EQ(layout, (std::vector<uint8_t>{0x01, 0x11, 0x01, 0x22, 0x01, 0x02, 0x01, 0x04, 0x03, 0x03}));
}

TEST(OtpRollingCodeTest, ALengthAboveFourReadsAsFour) {
    RolCode block{};
    block.bytes[0] = 0x07;  // eight codes
    block.bytes[17] = 0x44;  // the span of four
    block.bytes[33] = 0x99;  // the span of eight
    const OtpRollingCode code = OtpRollingCode::Read(0, block);
    EXPECT_EQ(code.length, 4);
    EXPECT_EQ(code.span, 0x44);
}

TEST(OtpRollingCodeTest, OnlyEnabledBytesMayShareAnAddress) {
    OtpRollingCode code;
    code.enabled = true;
    code.length = 3;
    code.addresses = {0x10, 0x20, 0x30, 0x20};
    // Byte 3 lies beyond the length.
    EXPECT_EQ(FindDuplicateRollAddress(code), std::nullopt);
    code.length = 4;
    const auto same = FindDuplicateRollAddress(code);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->first, 1);
    EXPECT_EQ(same->second, 3);
    EXPECT_EQ(same->address, 0x20);
    code.enabled = false;
    EXPECT_EQ(FindDuplicateRollAddress(code), std::nullopt);
}

TEST(MtpRollingCodeTest, SnStepAndSignThroughTheBlock) {
    RolCode block{};
    block.bytes[0] = 8;
    for (int i = 1; i <= 8; ++i) block.bytes[i] = static_cast<uint8_t>(0x10 * i);
    block.bytes[9] = 0x34;
    block.bytes[10] = 0x12;
    block.bytes[13] = 1;
    EXPECT_EQ(MtpSnText(block, 14), "10203040");
    EXPECT_EQ(MtpSnText(block, 16), "1020304050607080");
    EXPECT_EQ(MtpSnTextLength(block, 14), 8);
    EXPECT_EQ(MtpSnTextLength(block, 16), 16);
    EXPECT_EQ(MtpStep(block), -0x1234);

    // The sign goes to byte 12; byte 13 is only read.
    struct Case {
        int step;
        uint8_t low, high, sign;
    };
    for (const Case c : {Case{-5, 5, 0, 1}, Case{0, 0, 0, 1}, Case{65535, 0xFF, 0xFF, 0}}) {
        SCOPED_TRACE(c.step);
        WriteMtpRolling(block, "AB", c.step);
        EXPECT_EQ(block.bytes[9], c.low);
        EXPECT_EQ(block.bytes[10], c.high);
        EXPECT_EQ(block.bytes[12], c.sign);
        EXPECT_EQ(block.bytes[13], 1);
        EXPECT_EQ(block.bytes[1], 0xAB);
        EXPECT_EQ(block.bytes[2], 0);  // a missing pair gives 0
    }

    // A length from a file is held to the eight SN bytes: the step stays.
    block.bytes[0] = 12;
    WriteMtpRolling(block, "0102030405060708090A0B0C", 7);
    EXPECT_EQ(block.bytes[8], 0x08);
    EXPECT_EQ(block.bytes[9], 7);
    EXPECT_EQ(block.bytes[10], 0);
    EXPECT_EQ(MtpSnText(block, 16).size(), 16u);
}

TEST(MtpRollingCodeTest, TheRollingAreaIsBlankByTheChipsWordWidth) {
    std::vector<uint16_t> code(16, 0);
    code[4] = 0x3F00;  // a 14-bit chip looks at the low byte only
    struct Case {
        int width;
        uint32_t address;
        size_t count;
        bool blank;
    };
    for (const Case c : {Case{14, 2, 16, true}, Case{16, 2, 16, false}, Case{16, 5, 16, true}, Case{14, 12, 16, true},
                         Case{14, 13, 16, false}, Case{14, 12, 15, false}, Case{16, 0, 40, true}}) {
        SCOPED_TRACE(c.width * 1000 + c.address);
        // A count beyond the image is held to the image.
        EXPECT_EQ(MtpRollingAreaBlank(code, c.count, c.address, c.width), c.blank);
    }
    code[13] = 0x0001;
    EXPECT_FALSE(MtpRollingAreaBlank(code, 16, 12, 14));
}

TEST(MtpRollingCodeTest, ChipPasswordsAreFourUpperCaseHexDigits) {
    EXPECT_EQ(ParseChipPassword("1FFF"), 0x1FFF);
    EXPECT_EQ(ParseChipPassword("2000"), 0x2000);
    EXPECT_EQ(ParseChipPassword("12"), 0x1200);
    EXPECT_EQ(ParseChipPassword(""), 0);
    EXPECT_EQ(ParseChipPassword("12G4"), std::nullopt);
    EXPECT_EQ(ParseChipPassword("1ffF"), std::nullopt);
    EXPECT_EQ(ParseChipPassword("12345"), std::nullopt);
}

}  // namespace
}  // namespace quenlor

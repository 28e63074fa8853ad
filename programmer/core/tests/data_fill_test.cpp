/*
 * Tests BuildFillImage, which turns a fill button, an image size, a word width and a seed into a
 * byte image of exactly that size. Fixed patterns repeat from the first byte, and random fills
 * depend only on the seed. The diagonal fills draw an X in each block of sixteen 16-byte rows, and
 * width 14 lowers the odd bytes.
 */
#include <gtest/gtest.h>

#include "programmer/core/data_fill.h"

using namespace quenlor;

TEST(DataFill, PatternsByButtonAndWordWidth) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        int button;
        int width;
        Bytes firstBytes;
    } cases[] = {
        {kFill00, 16, {0, 0, 0, 0}},
        {kFillFF, 16, {0xFF, 0xFF, 0xFF, 0xFF}},
        {kFillFF, 14, {0xFF, 0x3F, 0xFF, 0x3F}},
        {kFill55, 16, {0x55, 0x55, 0x55, 0x55}},
        {kFill55, 14, {0x55, 0x35, 0x55, 0x35}},
        {kFillAA, 14, {0xAA, 0x3A, 0xAA, 0x3A}},
        {kFill55AA, 16, {0x55, 0xAA, 0x55, 0xAA}},
        {kFillAA55, 16, {0xAA, 0x55, 0xAA, 0x55}},
        {kFill020000, 16, {0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02}},
    };
    for (const auto& k : cases) {
        // 37 is an odd size that cuts the last pattern unit short. The 3-byte 02 00 00 pattern
        // still starts again at byte 36, since 36 is a multiple of 3.
        const Bytes image = BuildFillImage(k.button, 37, k.width, 1);
        ASSERT_EQ(image.size(), 37u);
        EXPECT_EQ(Bytes(image.begin(), image.begin() + static_cast<ptrdiff_t>(k.firstBytes.size())), k.firstBytes)
            << k.button << "/" << k.width;
    }
    EXPECT_EQ(BuildFillImage(kFill020000, 37, 16, 1)[36], 0x02);
}

// With either width, every odd byte of a random image stays at or below 0x3F, while some even byte
// goes above it. Equal seeds give equal images, and seeds 7 and 8 give different ones.
TEST(DataFill, RandomFillMasksEveryOddByte) {
    for (int width : {16, 14}) {
        const auto image = BuildFillImage(kFillRandom, 4096, width, 1797235509);
        bool oddHigh = false, evenHigh = false;
        for (size_t i = 0; i < image.size(); ++i) {
            if (i % 2) oddHigh |= image[i] > 0x3F;
            else evenHigh |= image[i] > 0x3F;
        }
        EXPECT_FALSE(oddHigh) << width;
        EXPECT_TRUE(evenHigh) << "even bytes keep all eight bits";
    }
    EXPECT_EQ(BuildFillImage(kFillRandom, 64, 16, 7), BuildFillImage(kFillRandom, 64, 16, 7));
    EXPECT_NE(BuildFillImage(kFillRandom, 64, 16, 7), BuildFillImage(kFillRandom, 64, 16, 8));
}

TEST(DataFill, DiagonalsCrossEachBlockOfSixteenRows) {
    // 17 rows of 16 bytes plus 5 bytes. Row 16 starts a new block, so it marks cells 0 and 15 like
    // row 0, and the last 5 bytes are not a full row and stay zero.
    const size_t size = 16 * 17 + 5;
    const auto image = BuildFillImage(kFillDiagonalAA, size, 16, 0);
    for (size_t row = 0; row < 17; ++row)
        for (size_t col = 0; col < 16; ++col) {
            const bool onX = col == row % 16 || col == 15 - row % 16;
            EXPECT_EQ(image[row * 16 + col], onX ? 0xAA : 0x00) << row << "," << col;
        }
    for (size_t i = 16 * 17; i < size; ++i) EXPECT_EQ(image[i], 0) << "the part row stays zero";
    // With width 14 the odd bytes on the 0x55 diagonal read 0x15. Bytes 15 and 17 are odd
    // positions on the X in rows 0 and 1.
    const auto words = BuildFillImage(kFillDiagonal55, 32, 14, 0);
    EXPECT_EQ(words[0], 0x55);
    EXPECT_EQ(words[15], 0x15) << "odd byte masked";
    EXPECT_EQ(words[17], 0x15);
}

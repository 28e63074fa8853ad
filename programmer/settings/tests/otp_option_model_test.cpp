// The option model from device-file fixtures: rows, selections and the
// words OK saves, with both word widths, fields written in either order,
// complements, items the words cannot hold, and packages.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "programmer/settings/otp_option_model.h"

namespace quenlor {
namespace {

class OtpOptionModelTest : public ::testing::Test {
protected:
    // Writes the text as chip.dev and loads it with the option base address and the number of
    // words the store holds. The defaults give 16 words from 0x2000.
    OtpOptionModel load(const std::string& text, uint32_t base = 0x2000, size_t words = 16) {
        const std::string path = joinPath(dir.path(), "chip.dev");
        EXPECT_TRUE(writeFileAtomically(path, text));
        return OtpOptionModel::Load(path, base, words);
    }
    ScopedTempDir dir;
};

TEST_F(OtpOptionModelTest, SelectionsFollowTheWordWidthAndFieldsInEitherOrder) {
    // Bits 12 to 15: a 14-bit chip sees only 12 and 13.
    const char* file = R"([OTPOption]
OptionWords=1
OptAddr0=0x2000
OptItems0=2
[OTPOption0_Item0]
ItemType=0
Name=High
BitStart=15
BitEnd=12
ItemCount=2
Item0_Name=Low two
Item0_Val=0x3000
Item1_Name=All
Item1_Val=0xF000
[OTPOption0_Item1]
ItemType=0
Name=Low
BitStart=0
BitEnd=2
ItemCount=2
Item0_Name=Five
Item0_Val=5
Item1_Name=Two
Item1_Val=2
)";
    const OtpOptionModel model = load(file);
    ASSERT_EQ(model.rows.size(), 2u);
    // BitStart above or below BitEnd gives the same mask: bits 12-15 become 0xF000 and bits 0-2
    // become 0x0007.
    EXPECT_EQ(model.rows[0].Mask(), 0xF000);
    EXPECT_EQ(model.rows[1].Mask(), 0x0007);
    struct Case {
        uint16_t word;
        uint16_t wordMask;
        std::optional<size_t> high;
        std::optional<size_t> low;
    };
    // At mask 0x3FFF only bits 12-13 of 0xF005 are seen. That is 0x3000, which the first item
    // matches. At full width 0xF000 matches All, and low bits 5 match Five. In 0x7002, 0x7000
    // matches no High value and 2 is Two. In 0x0003, neither field matches.
    for (const Case c : {Case{0xF005, 0x3FFF, 0, 0}, Case{0xF005, 0xFFFF, 1, 0}, Case{0x7002, 0xFFFF, std::nullopt, 1},
                         Case{0x0003, 0xFFFF, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(model.rows[0].Selection(c.word, c.wordMask), c.high);
        EXPECT_EQ(model.rows[1].Selection(c.word, c.wordMask), c.low);
    }
    // Saving a choice replaces the item's bits only.
    EXPECT_EQ(model.rows[1].Apply(0xABC8, 0), 0xABCD);
    // Choice 0 of the High row clears bits 12-15 and sets 0x3000, so 0x0FFF becomes 0x3FFF.
    EXPECT_EQ(model.rows[0].Apply(0x0FFF, 0), 0x3FFF);
}

TEST_F(OtpOptionModelTest, ComplementTargetsCountFromTheFieldsLowestBit) {
    for (const char* field : {"BitStart=15\nBitEnd=12\n", "BitStart=12\nBitEnd=15\n"}) {
        SCOPED_TRACE(field);
        const OtpOptionModel model = load(std::string(R"([OTPOption]
OptionWords=2
OptAddr0=0x2000
OptItems0=0
OptAddr1=0x2003
OptItems1=1
[OTPOption1_Item0]
ItemType=2
Item0_Val=0
)") + field);
        // The complement is the only item of word 3 (0x2003) and adds no row.
        ASSERT_EQ(model.complements.size(), 1u);
        EXPECT_TRUE(model.rows.empty());
        // Source bits 8 to 11 are 1, 0, 1, 0 from bit 8; the reverse bits
        // default to 8 to 11.
        std::vector<uint16_t> words(16, 0);
        words[0] = 0x0500;
        words[3] = 0x0FFF;
        // Bits 8-11 of 0x0500 read 1, 0, 1, 0. Their complement 0, 1, 0, 1 goes into bits 12-15 as
        // 0xA000, so 0x0FFF becomes 0xAFFF in both field orders.
        model.ApplyComplements(words);
        EXPECT_EQ(words[3], 0xAFFF);
        // The source word is only read.
        EXPECT_EQ(words[0], 0x0500);
    }
}

TEST_F(OtpOptionModelTest, ItemsTheWordsCannotHoldAreLeftOut) {
    const char* file = R"([OTPOption]
OptionWords=3
OptAddr0=0x2000
OptItems0=6
OptAddr1=0x2010
OptItems1=1
OptAddr2=0x1FFF
OptItems2=1
[OTPOption0_Item0]
ItemType=1
Name=Sixteen
BitCount=2
Bit0=3
Bit1=16
[OTPOption0_Item1]
ItemType=0
Name=Wide
BitStart=16
BitEnd=14
[OTPOption0_Item2]
ItemType=2
BitStart=14
BitEnd=14
Item0_ReverseBitStart=0
Item0_ReverseBitEnd=3
[OTPOption0_Item3]
ItemType=2
BitStart=4
BitEnd=4
Item0_Val=16
[OTPOption0_Item4]
ItemType=1
BitCount=1
Bit0=15
[OTPOption0_Item5]
ItemType=3
Name=IRC校准
[OTPOption1_Item0]
ItemType=0
Name=Beyond
[OTPOption2_Item0]
ItemType=0
Name=Below
)";
    // With 16 words from 0x2000, bit 16 lies past a 16-bit word, and word 0x2010 and source word
    // 16 lie past the store. 0x1FFF lies below the base. The calibration entry makes no row.
    const OtpOptionModel held = load(file);
    // Only the bit list on bit 15 fits; it has no name of its own.
    ASSERT_EQ(held.rows.size(), 1u);
    EXPECT_EQ(held.rows[0].name, kUnnamedItem);
    EXPECT_EQ(held.rows[0].bits, std::vector<int>{15});
    EXPECT_TRUE(held.complements.empty());

    // A store of 256 words holds the word at 0x2010 and the source word 16.
    const OtpOptionModel area = load(file, 0x2000, 256);
    ASSERT_EQ(area.rows.size(), 2u);
    EXPECT_EQ(area.rows[1].name, "Beyond");
    EXPECT_EQ(area.rows[1].wordIndex, 16u);
    ASSERT_EQ(area.complements.size(), 1u);
    EXPECT_EQ(area.complements[0].sourceWord, 16u);
}

TEST_F(OtpOptionModelTest, PackagesMatchByTheirEightBytes) {
    // Val entries left out, such as Val1 to Val6, read as 0, as the match below shows.
    const OtpOptionModel model = load(R"([Package]
PackageCount=2
OpenShortPINS=16
Item0_Name=SOP8
Item0_Val0=1
Item0_Val7=8
Item1_Name=SOP16
Item1_Val0=1
Item1_Val7=16
)");
    ASSERT_EQ(model.packages.size(), 2u);
    EXPECT_EQ(model.openShortPins, 16);
    // Matching compares all eight bytes. A last byte of 16 is SOP16 at index 1, and a last byte of
    // 9 matches neither package.
    EXPECT_EQ(model.MatchPackage(std::array<uint8_t, 8>{1, 0, 0, 0, 0, 0, 0, 16}), 1u);
    EXPECT_EQ(model.MatchPackage(std::array<uint8_t, 8>{1, 0, 0, 0, 0, 0, 0, 9}), std::nullopt);
    // 2052 gives the Chinese row name; 1033 and 1041 both give Package.
    EXPECT_STREQ(PackageRowName(2052), "封装");
    EXPECT_STREQ(PackageRowName(1033), "Package");
    EXPECT_STREQ(PackageRowName(1041), "Package");
}

TEST_F(OtpOptionModelTest, AMissingDeviceFileGivesAnEmptyModel) {
    // A missing path yields an empty model rather than a failure.
    const OtpOptionModel model = OtpOptionModel::Load(joinPath(dir.path(), "none.dev"), 0x2000, 16);
    EXPECT_TRUE(model.rows.empty());
    EXPECT_TRUE(model.packages.empty());
}

}  // namespace
}  // namespace quenlor

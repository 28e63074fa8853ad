/*
 * Each test writes an INI text to a temporary Mcu.ini, loads it with LoadChipCatalog and checks
 * the families, series and chip lists the catalogue builds from it. Family codes come from the
 * position in the [SERIES] list, and each family section names its series, whose MCU keys give the
 * chips. FindType and ListChips read that result back. The last test starts from a missing file
 * and fills the catalogue by hand through AddType, AddSeries and AddChip.
 */
#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "programmer/ui/chip_catalog.h"

using namespace quenlor;

namespace {

// EXPECT is used rather than ASSERT because gtest's fatal assertions only compile in functions
// returning void. The file only has to exist while LoadChipCatalog reads it, and the catalogue
// goes back by value.
CChipCatalog loadFrom(const std::string& text) {
    ScopedTempDir dir;
    EXPECT_TRUE(dir.valid());
    const std::string path = dir.path() + "/Mcu.ini";
    EXPECT_TRUE(writeFileAtomically(path, text));
    CChipCatalog catalog;
    LoadChipCatalog(path, catalog);
    return catalog;
}

std::vector<std::string> seriesNames(const ChipFamily& f) {
    std::vector<std::string> names;
    for (const auto& s : f.series) names.push_back(s.name);
    return names;
}

}  // namespace

// [SERIES] gives FLASH code 0, OTP 1, ARM 2, MTP 3 and RISC-V 4. VX8051 is listed under FLASH and
// under OTP, and FindType answers 0 for it.
TEST(ChipCatalog, FamilyCodeIsThePositionInTheFile) {
    const auto catalog = loadFrom(
        "[SERIES]\nSERIES0=FLASH\nSERIES1=OTP\nSERIES2=ARM\nSERIES3=MTP\nSERIES4=RISC-V\n"
        "[FLASH]\nSERIES0=F_A\nSERIES1=F_B\n"
        "[F_A]\nTYPE=0x101\nMCU0=VX8051\nMCU1=VX8052\n"
        "[F_B]\nTYPE=1\nMCU0=VX8053\nMCU1=VX8051\n"  // same TYPE (low 8 bits): joins F_A
        "[OTP]\nSERIES0=O_A\n[O_A]\nTYPE=3\nMCU0=VX1234\nMCU1=VX8051\n"
        "[ARM]\nSERIES0=A_A\n[A_A]\nTYPE=0\nMCU0=vx8051\nMCU1=QA32F103\nMCU2=\nMCU3=Late\n"
        "[MTP]\n"
        "[RISC-V]\nSERIES0=R_A\n[R_A]\nMCU0=QR100\n");
    ASSERT_EQ(catalog.Families().size(), 5u);
    EXPECT_EQ(catalog.Families()[3].name, "MTP");
    EXPECT_TRUE(catalog.Families()[3].series.empty()) << "a family without series stays";
    const auto& flash = catalog.Families()[0];
    EXPECT_EQ(seriesNames(flash), (std::vector<std::string>{"F_A"}));
    // TYPE=0x101 keeps its low 8 bits, which gives 1. F_B's TYPE=1 therefore merges into F_A, and
    // the second VX8051 is not added again, so the list is VX8051, VX8052, VX8053.
    EXPECT_EQ(flash.series[0].code, 1);
    EXPECT_EQ(flash.series[0].chips, (std::vector<std::string>{"VX8051", "VX8052", "VX8053"}));

    EXPECT_EQ(catalog.FindType("VX8051"), 0) << "the earlier family wins";
    EXPECT_EQ(catalog.FindType("vx8051"), 2) << "names are compared exactly";
    EXPECT_EQ(catalog.FindType("QR100"), 4);
    // MCU2 is empty, so reading stops there and MCU3 is never reached.
    EXPECT_EQ(catalog.FindType("Late"), kNoChipFamily) << "a gap ends the series";
    EXPECT_EQ(catalog.FindType("nothing"), kNoChipFamily);
    EXPECT_EQ(catalog.ListChips(1), (std::vector<std::string>{"VX1234", "VX8051"}));
    EXPECT_TRUE(catalog.ListChips(3).empty());
    EXPECT_TRUE(catalog.ListChips(9).empty());
}

// The second FLASH entry is dropped and ARM keeps its position code 2, which leaves code 1 without
// a family.
TEST(ChipCatalog, AFamilyNamedTwiceIsAddedOnceUnderItsFirstIndex) {
    const auto catalog = loadFrom(
        "[SERIES]\nSERIES0=FLASH\nSERIES1=FLASH\nSERIES2=ARM\n"
        "[FLASH]\nSERIES0=F_A\n[F_A]\nMCU0=A1\n"
        "[ARM]\nSERIES0=A_A\n[A_A]\nMCU0=B1\n");
    ASSERT_EQ(catalog.Families().size(), 2u);
    EXPECT_EQ(catalog.Families()[0].code, 0);
    EXPECT_EQ(catalog.Families()[1].code, 2);
    EXPECT_EQ(catalog.ListChips(0), (std::vector<std::string>{"A1"}));
    EXPECT_TRUE(catalog.ListChips(1).empty()) << "no family has code 1";
    EXPECT_EQ(catalog.FindType("B1"), 2);
}

// The file has MCU0 to MCU300, yet only keys 0 to 255 are read. The negative keys prove the index
// does not wrap past 255.
TEST(ChipCatalog, ListsStopAtIndex255WithoutWrapping) {
    std::string text = "[SERIES]\nSERIES0=F\n[F]\nSERIES0=S\n[S]\nTYPE=0\n";
    for (int i = 0; i <= 300; ++i) text += "MCU" + std::to_string(i) + "=C" + std::to_string(i) + "\n";
    // Keys that a wrapped 8-bit counter would reach.
    text += "MCU-128=Wrapped\nMCU-1=Wrapped2\n";
    const auto catalog = loadFrom(text);
    const auto chips = catalog.ListChips(0);
    ASSERT_EQ(chips.size(), 256u);
    EXPECT_EQ(chips.front(), "C0");
    EXPECT_EQ(chips.back(), "C255");
    EXPECT_EQ(catalog.FindType("C256"), kNoChipFamily);
    EXPECT_EQ(catalog.FindType("Wrapped"), kNoChipFamily);
}

// AddSeries needs an existing family code. A second series with the same code 1 is refused even
// under another name, and AddChip to the absent series code 2 fails.
TEST(ChipCatalog, MissingFileGivesAnEmptyCatalogue) {
    CChipCatalog catalog;
    LoadChipCatalog("/nonexistent/Mcu.ini", catalog);
    EXPECT_TRUE(catalog.IsEmpty());
    EXPECT_EQ(catalog.FindType("A"), kNoChipFamily);
    EXPECT_FALSE(catalog.AddSeries(0, "S", 1)) << "no family with that code";
    EXPECT_TRUE(catalog.AddType("F", 0));
    EXPECT_TRUE(catalog.AddSeries(0, "S", 1));
    EXPECT_TRUE(catalog.AddSeries(0, "S2", 1));
    EXPECT_EQ(catalog.Families()[0].series.size(), 1u);
    EXPECT_FALSE(catalog.AddChip(0, 2, "X"));
}

// The Flash pages' values without widgets: the protection bit tables, the
// option list of a device file and the burn, advanced and basic values.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "programmer/core/ini_file.h"
#include "programmer/settings/flash_settings_model.h"

namespace quenlor {
namespace {

// "byte=value" of every byte that is not zero, e.g. "128=0F 129=F0".
std::string nonZero(const FlashOptionBlock& o) {
    std::ostringstream out;
    for (size_t i = 0; i < sizeof o.bytes; ++i) {
        if (!o[i]) continue;
        char cell[16];
        // tellp() is 0 until the first cell is written, so every cell but the first gets a leading
        // space; the index prints in decimal and the byte as two upper-case hex digits.
        std::snprintf(cell, sizeof cell, "%s%zu=%02X", out.tellp() > 0 ? " " : "", i, o[i]);
        out << cell;
    }
    return out.str();
}

// Ticks every row, row 0 included, so saving it protects everything a tab covers.
ProtectionTicks allTicked() {
    ProtectionTicks t;
    t.fill(true);
    return t;
}

// Tab names in order, so a whole tab layout compares in one assertion.
std::vector<std::string> names(const std::vector<ProtectionTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& t : tabs) out.push_back(t.name);
    return out;
}

// Every row of every tab ticked, saved into an empty block.
std::string allProtected(const std::vector<ProtectionTab>& tabs) {
    // Starting from an all-zero block means the result lists exactly the bytes the tabs write;
    // tabs that share a byte show up merged into one value.
    FlashOptionBlock o{};
    for (const auto& tab : tabs) SaveProtectionTicks(tab, allTicked(), o);
    return nonZero(o);
}

// Each case pins, for one series and code size, the rows of the four tabs and the bytes they set.
// Series 0 writes each byte followed by its complement, e.g. 4 KB IAP_RP is 01 at 128 and FE at
// 129; from 8 KB the bytes are FF and their complements 00, so only the even bytes remain. At
// series 1 the tabs share bytes 136 and 137, giving 11 in each when every tab has one row.
TEST(FlashProtection, FourTabBitsBySeriesAndCodeSize) {
    const struct {
        int series;
        bool named;
        uint32_t kb;
        std::vector<int> rows;  // IAP_RP, IAP_EWP, ICP_RP, ICP_EWP
        const char* bytes;
    } cases[] = {
        {0, false, 4, {1, 4, 4, 4}, "128=01 129=FE 144=0F 145=F0 160=0F 161=F0 176=0F 177=F0"},
        {0, false, 8, {2, 8, 8, 8}, "128=03 129=FC 144=FF 160=FF 176=FF"},
        {0, false, 16, {4, 16, 16, 16}, "128=0F 129=F0 144=FF 146=FF 160=FF 162=FF 176=FF 178=FF"},
        {0, false, 64, {16, 64, 64, 64},
         "128=FF 130=FF 144=FF 146=FF 148=FF 150=FF 152=FF 154=FF 156=FF 158=FF 160=FF 162=FF 164=FF 166=FF "
         "168=FF 170=FF 172=FF 174=FF 176=FF 178=FF 180=FF 182=FF 184=FF 186=FF 188=FF 190=FF"},
        {1, false, 4, {1, 1, 1, 1}, "136=11 137=11"},
        {1, false, 8, {2, 2, 2, 2}, "136=33 137=33"},
        {1, false, 16, {4, 4, 4, 4}, "136=FF 137=FF"},
        {1, false, 64, {16, 16, 16, 16}, "136=FF 137=FF 140=FF 141=FF"},  // eight rows have bits
        {2, false, 4, {1, 1, 1, 1}, "128=01 129=01 130=01 131=01"},
        {2, false, 16, {4, 4, 4, 4}, "128=0F 129=0F 130=0F 131=0F"},
        {2, false, 64, {16, 16, 16, 16}, "128=FF 129=FF 130=FF 131=FF"},
        {2, true, 8, {2, 2, 2, 2}, "128=03 132=03 136=03 140=03"},
        {2, true, 64, {16, 16, 16, 16}, "128=FF 129=FF 132=FF 133=FF 136=FF 137=FF 140=FF 141=FF"},
        {3, false, 16, {4, 4, 4, 4}, ""},
        {4, false, 4, {1, 1, 1, 1}, "128=01 129=01 130=01 131=01"},
        {4, false, 8, {2, 2, 2, 2}, "128=03 129=03 130=03 131=03"},
        {4, false, 64, {16, 16, 16, 16}, "128=FF 129=FF 130=FF 131=FF 132=FF 133=FF 134=FF 135=FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("series " + std::to_string(c.series) + (c.named ? " named " : " ") + std::to_string(c.kb) + " KB");
        FlashProtectionInputs in;
        in.series = c.series;
        in.namedModel = c.named;
        // codeSize is in bytes while the table is in KB.
        in.codeSize = c.kb * 1024;
        const auto tabs = FlashProtectionTabs(in);
        // ASSERT ends the case early, since the row and byte expectations below assume these four
        // tabs in this order.
        ASSERT_EQ(names(tabs), (std::vector<std::string>{"IAP_RP", "IAP_EWP", "ICP_RP", "ICP_EWP"}));
        std::vector<int> rows;
        for (const auto& t : tabs) rows.push_back(t.RowCount());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(allProtected(tabs), c.bytes);

        // What was saved loads back ticked, row 0 included.
        FlashOptionBlock o{};
        for (const auto& tab : tabs) SaveProtectionTicks(tab, allTicked(), o);
        for (const auto& tab : tabs) {
            // Row 0 stands for the whole tab, so it loads ticked only when every row was saved as
            // a set bit.
            const ProtectionTicks t = LoadProtectionTicks(tab, o);
            // Rows without a bit never load ticked.
            EXPECT_EQ(t[0], static_cast<int>(tab.bits.size()) == tab.RowCount()) << tab.name;
        }
    }
}

// Series 0 at 16 KB: IAP_EWP has 16 rows over bytes 144 and 146, each followed by its complement
// byte.
TEST(FlashProtection, SaversKeepOtherBitsAndWriteComplements) {
    FlashProtectionInputs in;
    in.series = 0;
    in.codeSize = 16 * 1024;
    const auto tabs = FlashProtectionTabs(in);
    const ProtectionTab& ewp = tabs[1];
    FlashOptionBlock o{};
    ProtectionTicks t{};
    t[1] = t[2] = true;
    // Rows 1 and 2 are bits 0 and 1 of byte 144, giving 03 there and FC in the complement byte
    // 145.
    SaveProtectionTicks(ewp, t, o);
    EXPECT_EQ(nonZero(o), "144=03 145=FC");
    SaveProtectionTicks(ewp, ProtectionTicks{}, o);
    EXPECT_EQ(nonZero(o), "") << "the complement of 0 is 0";
    EXPECT_FALSE(LoadProtectionTicks(ewp, o)[0]);

    // Series 2: rows 1-4 of byte 128; bits 4-7 are not the tab's.
    in.series = 2;
    const auto s2 = FlashProtectionTabs(in);
    // 0xF5 sets bits 0 and 2, rows 1 and 3, and also the high nibble that belongs to other tabs.
    o[128] = 0xF5;
    const ProtectionTicks loaded = LoadProtectionTicks(s2[0], o);
    EXPECT_TRUE(loaded[1] && !loaded[2] && loaded[3] && !loaded[4] && !loaded[0]);
    // Saving no ticks clears only the tab's own low nibble, so F5 becomes F0.
    SaveProtectionTicks(s2[0], ProtectionTicks{}, o);
    EXPECT_EQ(o[128], 0xF0);
    // A sector size of 0 gives no rows.
    in.sectorSize = 0;
    // in still holds series 2 and 16 KB here, so only the sector size differs.
    for (const auto& tab : FlashProtectionTabs(in)) EXPECT_EQ(tab.RowCount(), 0);
}

// Mode 0 offers all four tabs, mode 2 only IAP_EWP unless iapRpTabAlways adds IAP_RP, and mode -1
// offers the two IAP tabs.
TEST(FlashProtection, TheModeChoosesTheTabs) {
    const struct {
        int mode;
        bool iapRpAlways;
        std::vector<std::string> tabs;
    } cases[] = {
        {0, false, {"IAP_RP", "IAP_EWP", "ICP_RP", "ICP_EWP"}},
        {2, false, {"IAP_EWP"}},
        {2, true, {"IAP_RP", "IAP_EWP"}},
        {-1, false, {"IAP_RP", "IAP_EWP"}},
    };
    for (const auto& c : cases) {
        FlashProtectionInputs in;
        in.mode = c.mode;
        in.iapRpTabAlways = c.iapRpAlways;
        in.codeSize = 8192;
        EXPECT_EQ(names(FlashProtectionTabs(in)), c.tabs) << c.mode;
    }
}

// Series 3 with special602 has seven tabs; IAP_RP's rows follow the code size while ICP_RP and
// EIAP_RP stay at 4.
TEST(FlashProtection, SevenTabsOfSeries3WithSpecial602) {
    FlashProtectionInputs in;
    in.series = 3;
    in.special602 = true;
    for (const auto& [kb, rows, bytes] : {std::tuple{16u, 4, "16=FF 17=0F 18=FF 19=FF"},
                                          std::tuple{64u, 8, "16=FF 17=FF 18=FF 19=FF"}}) {
        in.codeSize = kb * 1024;
        const auto tabs = FlashProtectionTabs(in);
        ASSERT_EQ(names(tabs), (std::vector<std::string>{"IAP_RP", "ICP_RP", "ICP_EWP", "EIAP_RP", "EIAP_EWP",
                                                         "EICP_RP", "EICP_EWP"}));
        EXPECT_EQ(tabs[0].RowCount(), rows);
        EXPECT_EQ(tabs[1].RowCount(), 4) << "the ICP tabs share byte 16";
        EXPECT_EQ(tabs[3].RowCount(), 4);
        EXPECT_TRUE(tabs[3].eeprom);
        // Only byte 17 differs between 16 KB (0F) and 64 KB (FF), and IAP_RP is the only checked
        // tab whose rows change.
        EXPECT_EQ(allProtected(tabs), bytes);
    }
    // One tab alone: EICP_EWP is the high nibble of byte 18.
    const auto tabs = FlashProtectionTabs(in);
    FlashOptionBlock o{};
    SaveProtectionTicks(tabs[6], allTicked(), o);
    EXPECT_EQ(nonZero(o), "18=F0");
}

// BitSize divides the code size into rows: 16 KB gives 2 rows at 8, 16 rows at 1 and none at 0.
// Row bits come from the Arr bytes, one entry per Count, and each entry's BitFlag allows bits in
// reverse order, flag bit 7 being data bit 0.
TEST(FlashProtection, IapTabsFromTheDescriptor) {
    std::array<IapTab, 3> iap{};
    iap[0].Name = "IAP area";
    iap[0].BitSize = 8;
    iap[0].Count = 2;
    iap[0].Arr = {0x80, 0x81};
    iap[0].BitFlag = {0xFF, 0x0F};
    iap[1].Name = "Pages";
    iap[1].BitSize = 1;
    iap[1].Count = 2;
    iap[1].Arr = {0x90, 0x91};
    iap[1].BitFlag = {0xFF, 0xF0};
    iap[2].Name = "None";
    iap[2].BitSize = 0;
    iap[2].Count = 1;
    iap[2].Arr = {0xA0};
    iap[2].BitFlag = {0xFF};
    const auto tabs = FlashIapProtectionTabs(iap.data(), iap.size(), 16 * 1024);
    ASSERT_EQ(names(tabs), (std::vector<std::string>{"IAP area", "Pages", "None"}));
    EXPECT_EQ(tabs[0].RowCount(), 2);
    EXPECT_EQ(tabs[1].RowCount(), 16);
    EXPECT_EQ(tabs[2].RowCount(), 0);
    // IAP area's two rows fit in entry 0 at 0x80, giving 03; Pages' flags FF and F0 allow 8 and 4
    // bits, so 0x90 becomes FF and 0x91 0F, and only 12 of its 16 rows can be saved.
    EXPECT_EQ(allProtected(tabs), "128=03 144=FF 145=0F");

    // Flag bit 7 is row 1 from bit 0; entry 1 starts at row 9.
    FlashOptionBlock o{};
    o[0x90] = 0x01;
    o[0x91] = 0x08;
    const ProtectionTicks t = LoadProtectionTicks(tabs[1], o);
    EXPECT_TRUE(t[1]);
    EXPECT_FALSE(t[2]);
    // 0x08 is data bit 3 of entry 1, which starts at row 9, so it is row 12; the matching flag bit
    // 4 is set in F0.
    EXPECT_TRUE(t[12]);
    EXPECT_FALSE(t[13]) << "flag bit 3 of entry 1 is clear";
    // No entry past Count is read.
    iap[0].Count = 0;
    // Arr still holds two bytes, but a Count of 0 reads none of them.
    EXPECT_TRUE(FlashIapProtectionTabs(iap.data(), 1, 16 * 1024)[0].bits.empty());
}

// Writes a device file into a temporary directory and opens it in place, so each test reads the
// option text it supplies.
class FlashOptionListTest : public ::testing::Test {
protected:
    void open(const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(file.path() + "/chip.dev-plain", text));
        ASSERT_TRUE(device.OpenInPlace(file.path() + "/chip.dev-plain"));
    }
    ScopedTempDir file;
    CIniFile device;
};

// Sections 0-2 and 5 are plain entries; FAR with address 300, WIDE with bits 4-9 and BAD_C with
// complement address 999 are left out of the list. OPTION6 mirrors the byte at 0x30 in complement,
// and OPTION9, after the empty-named OPTION8, never appears.
constexpr const char* kOptions =
    "[RVCFG]\nSpeical=1\n"
    "[OPTION0]\nEN_NAME=WDT\nADDR=0x30\nBIT_START=0\nBIT_END=1\n"
    "ITEM0_NAME=OFF\nITEM0_VALUE=0\nITEM1_NAME=ON\nITEM1_VALUE=1\nITEM2_NAME=AUTO\nITEM2_VALUE=3\n"
    "[OPTION1]\nEN_NAME=BORVS\nADDR=0x31\nBIT_START=4\nBIT_END=5\n"
    "ITEM0_NAME=1.8V\nITEM0_VALUE=0\nITEM1_NAME=2.6V\nITEM1_VALUE=1\nITEM2_NAME=3.0V\nITEM2_VALUE=2\n"
    "ITEM3_NAME=3.6V\nITEM3_VALUE=3\n"
    "[OPTION2]\nEN_NAME=CLK\nADDR=0x32\nBIT_START=0\nBIT_END=2\nITEM0_NAME=A\nITEM0_VALUE=0\nITEM1_NAME=B\n"
    "ITEM1_VALUE=1\n"
    "[OPTION3]\nEN_NAME=FAR\nADDR=300\nBIT_START=0\nBIT_END=0\nITEM0_NAME=X\n"
    "[OPTION4]\nEN_NAME=WIDE\nADDR=0x33\nBIT_START=4\nBIT_END=9\nITEM0_NAME=X\n"
    "[OPTION5]\nEN_NAME=RVCFG\nADDR=0x33\nBIT_START=0\nBIT_END=0\nITEM0_NAME=N\nITEM0_VALUE=0\nITEM1_NAME=Y\n"
    "ITEM1_VALUE=1\n"
    "[OPTION99]\nADDR=0x34\nBIT_START=7\nBIT_END=7\nITEM0_NAME=N\nITEM0_VALUE=0\nITEM1_NAME=Y\nITEM1_VALUE=1\n"
    "[OPTION6]\nEN_NAME=WDT_C\nADDR=0x35\nCOMPLEMENT=1\nCOMPLEMENT_ADDR=0x30\n"
    "[OPTION7]\nEN_NAME=BAD_C\nADDR=0x36\nCOMPLEMENT=1\nCOMPLEMENT_ADDR=999\n"
    "[OPTION8]\nEN_NAME=\n"
    "[OPTION9]\nEN_NAME=AFTER_THE_END\nADDR=0x37\n";

TEST_F(FlashOptionListTest, EntriesChoicesAndTheirBytes) {
    open(kOptions);
    FlashOptionBlock o{};
    // Bits 0-1 of 0xA1 are 01, the value of ON.
    o[0x30] = 0xA1;  // WDT ON
    // 0x20 holds 2 in bits 4-5; with 2.6V dropped for this value, 3.0V is item 1.
    o[0x31] = 0x20;  // BORVS field 2
    // Bits 0-2 of 0xF5 are 5, which no CLK item has, so nothing is selected.
    o[0x32] = 0xF5;  // CLK field 5: no choice
    // 0x5E is the bitwise complement of 0xA1, matching WDT_C.
    o[0x35] = 0x5E;
    // The third argument is ISP mode and the fourth turns on the BORVS rule checked below.
    const auto items = ReadFlashOptionList(device, o, false, true);
    std::vector<std::string> shown;
    for (const auto& i : items) shown.push_back(i.name);
    EXPECT_EQ(shown, (std::vector<std::string>{"WDT", "BORVS", "CLK", "RVCFG", "WDT_C"}));
    EXPECT_EQ(items[0].selected, 1);
    EXPECT_EQ(items[1].itemNames, (std::vector<std::string>{"1.8V", "3.0V", "3.6V"}));
    EXPECT_EQ(items[1].itemValues, (std::vector<uint8_t>{0, 2, 3}));
    EXPECT_EQ(items[1].selected, 1);
    EXPECT_EQ(items[2].selected, -1);
    EXPECT_EQ(items[3].addr, 0x33) << "OPTION99 only in ISP mode";
    EXPECT_TRUE(items[4].complement);

    // An unchanged OK changes nothing but the complement of its source.
    FlashOptionBlock stored = o;
    StoreFlashOptions(items, stored);
    FlashOptionBlock expected = o;
    // 0x5E already equals the complement of 0xA1, so expected is o unchanged.
    expected[0x35] = 0x5E;
    EXPECT_EQ(nonZero(stored), nonZero(expected));

    // A new choice changes its field alone, and the complement follows.
    auto changed = items;
    changed[0].selected = 2;
    changed[1].selected = 2;
    StoreFlashOptions(changed, stored);
    // WDT item 2 is AUTO, value 3, written into bits 0-1: A1 becomes A3.
    EXPECT_EQ(stored[0x30], 0xA3);
    // BORVS item 2 of the shortened list is 3.6V, value 3, written into bits 4-5: 20 becomes 30.
    EXPECT_EQ(stored[0x31], 0x30);
    // CLK stays at -1, so its byte keeps F5.
    EXPECT_EQ(stored[0x32], 0xF5);
    // The complement of the new A3 is 5C.
    EXPECT_EQ(stored[0x35], 0x5C);

    // BORVS at 3 keeps "2.6V"; without the rule it is always there.
    o[0x31] = 0x30;
    EXPECT_EQ(ReadFlashOptionList(device, o, false, true)[1].itemNames.size(), 4u);
    o[0x31] = 0x00;
    EXPECT_EQ(ReadFlashOptionList(device, o, false, false)[1].itemNames.size(), 4u);

    // ISP mode reads the RVCFG entry from OPTION99.
    o[0x34] = 0x80;
    const auto isp = ReadFlashOptionList(device, o, true, true);
    EXPECT_EQ(isp[3].addr, 0x34);
    EXPECT_EQ(isp[3].bitStart, 7);
    // Bit 7 of 0x80 is 1, the value of Y, so item 1 is selected.
    EXPECT_EQ(isp[3].selected, 1);
}

// A file that fails to open yields empty option and communication lists rather than an error.
TEST_F(FlashOptionListTest, AMissingDeviceFileHasNoOptions) {
    CIniFile missing;
    EXPECT_FALSE(missing.OpenInPlace(file.path() + "/none"));
    EXPECT_TRUE(ReadFlashOptionList(missing, FlashOptionBlock{}, false, false).empty());
    EXPECT_TRUE(ReadFlashCommList(missing).empty());
}

TEST(FlashBasicValues, PowerRowsByProgrammerAndSeries) {
    EXPECT_EQ(FlashPowerModeRows(false, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(FlashPowerModeRows(true, 0).size(), 13u);
    EXPECT_EQ(FlashPowerModeRows(true, 2), (std::vector<int>{0, 1, 2, 8, 9, 10, 11, 12}));
}

TEST(FlashBasicValues, AnEmptyCommunicationListKeepsTheLine) {
    FlashChipConfig c{};
    c.commType = 7;
    c.tckTime = 9;
    c.powerMode = 5;
    const std::vector<int> rows = FlashPowerModeRows(false, 0);
    FlashBasicValues v = LoadFlashBasic(c, {}, rows);
    EXPECT_EQ(v.commIndex, -1);
    EXPECT_EQ(v.powerRow, 0) << "mode 5 is not offered by the TQ";
    StoreFlashBasic(v, {}, rows, FlashBasicContext{2, 3, 7, false}, c);
    // commIndex -1 leaves commType and tckTime as they were.
    EXPECT_EQ(c.commType, 7);
    EXPECT_EQ(c.tckTime, 9);
    // Row 0's entry 0 stores mode 1: the stored mode is the row's entry plus one, which is why
    // mode 5 found no row among {0, 1}.
    EXPECT_EQ(c.powerMode, 1);
    EXPECT_EQ(c.downloadMode, 2) << "ISP baud entry 0 outside mode 0";
    EXPECT_EQ(c.infoSum.get(), 9 + 1 + 2) << "timing, power mode, reset duration";
}

// snInitial prints from index 7 down to 0 as hex, so AB leads and 01 ends the string; idStep 7
// reads back as -7 from the down flag, and bytes 98-100 give the address 1234 and size 05.
TEST(FlashSeniorValues, StepsReachTheModeFlags) {
    FlashChipConfig c{};
    FlashSeniorBlock senior{};
    c.snInitial[0] = 0x01;
    c.snInitial[7] = 0xAB;
    c.modeFlags = 0x30 | 0x04;  // ID enabled, counting down
    c.idStep.set(7);
    senior.bytes[98] = 0x12;
    senior.bytes[99] = 0x34;
    senior.bytes[100] = 0x05;
    FlashSeniorValues v = LoadFlashSenior(c, senior, false);
    EXPECT_EQ(v.sn, "AB00000000000001");
    EXPECT_EQ(v.snStep, 0);
    EXPECT_EQ(v.idStep, -7);
    EXPECT_EQ(v.address, "1234");
    EXPECT_EQ(v.size, "05");

    v.snStep = -5;
    v.idStep = 0;
    v.address = "7";
    v.sn = "0102";
    // A negative SN step is stored as its magnitude with flag 0x02 clear, while a positive one
    // sets it; an ID step of 0 drops flag 0x04. The short SN 0102 fills from index 7 downward and
    // index 0 is cleared, and address 7 lands right-aligned as 00 07.
    StoreFlashSenior(v, false, c, senior);
    EXPECT_EQ(c.snStep.get(), 5);
    EXPECT_EQ(c.modeFlags, 0x30 | 0x01) << "SN on and down; ID off";
    EXPECT_EQ(c.snInitial[7], 0x01);
    EXPECT_EQ(c.snInitial[6], 0x02);
    EXPECT_EQ(c.snInitial[0], 0x00);
    EXPECT_EQ(senior.bytes[98], 0x00);
    EXPECT_EQ(senior.bytes[99], 0x07);
    v.snStep = 3;
    StoreFlashSenior(v, false, c, senior);
    EXPECT_EQ(c.modeFlags, 0x30 | 0x03);

    // ISP mode: the barcode edits are empty and the bytes stay.
    senior.bytes[98] = 0x55;
    const FlashSeniorValues isp = LoadFlashSenior(c, senior, true);
    EXPECT_TRUE(isp.address.empty());
    StoreFlashSenior(isp, true, c, senior);
    EXPECT_EQ(senior.bytes[98], 0x55);
}

// The page mask holds one bit per erase page, set meaning ticked; 12 KB gives 12 pages, so byte 1
// keeps only bits 0-3.
TEST(FlashEraseValues, PagesOfAChipThatIsNoMultipleOf8Kb) {
    FlashChipConfig c{};
    c.romSize.set(12 * 1024);
    std::fill(std::begin(c.pageMask), std::end(c.pageMask), 0xFF);
    EXPECT_EQ(FlashErasePageCount(c.romSize.get()), 12);
    EXPECT_EQ(LoadEraseTicks(c), std::vector<bool>(12, true));
    std::vector<bool> pages(12, true);
    pages[3] = false;
    StoreEraseTicks(pages, c);
    // Page 3 unticked clears bit 3: FF becomes F7.
    EXPECT_EQ(c.pageMask[0], 0xF7);
    EXPECT_EQ(c.pageMask[1], 0x0F) << "pages 12-15 do not exist";
    EXPECT_EQ(c.pageMask[2], 0xFF) << "beyond the chip: untouched";
    EXPECT_FALSE(WholeChipSelected(c));
    pages[3] = true;
    StoreEraseTicks(pages, c);
    // The 0F in byte 1 and the untouched byte 2 do not stop the whole chip counting as selected
    // once all 12 pages are ticked.
    EXPECT_TRUE(WholeChipSelected(c));
    // 256 KB gives 64 pages, not 256, so the count is not one page per KB.
    EXPECT_EQ(FlashErasePageCount(256 * 1024), 64);
}

TEST(FlashLimitValues, UidRows) {
    std::array<uint8_t, kUidSize> uid{};
    for (size_t i = 0; i < uid.size(); ++i) uid[i] = static_cast<uint8_t>(0xA0 + i);
    const std::string row = UidRowText(uid);
    // Each byte prints as two upper-case hex digits followed by a space, the last one included.
    EXPECT_EQ(row, "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB ");
    // Empty and blank rows are skipped, and a row of 24 hex digits without spaces or in lower case
    // still parses.
    const auto parsed = ParseUidRows({"", row, "  ", "000102030405060708090a0b"});
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0], uid);
    EXPECT_EQ((*parsed)[1][11], 0x0B);
    // A row of fewer than 12 bytes or with a non-hex digit fails the whole list.
    EXPECT_FALSE(ParseUidRows({"12AB"}).has_value());
    EXPECT_FALSE(ParseUidRows({"GG0102030405060708090A0B"}).has_value());
    // 100 rows, the row count of the sheet's UID list, all parse.
    EXPECT_EQ(ParseUidRows(std::vector<std::string>(100, row))->size(), 100u);
}

}  // namespace
}  // namespace quenlor

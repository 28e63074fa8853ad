/*
 * Tests CDeviceInfo reading device files from the temporary install tree of the InstallTree
 * fixture, and the option-word helpers on records filled by hand. The ReadDeviceFile tests cover
 * defaults for missing keys, parsed keys, CRLF input, MTP chip information blocks, failures that
 * leave the record untouched, per-user plug-in copies and odd or extreme counts.
 * DeriveMtpOptionBits, FillOptionWordBlock and TakeOptionWordBlock are table-tested. One test
 * reads the devices shipped with the IDE from the folder named by QUENLOR_TEST_DATA.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>

#include "ide/model/device_info.h"
#include "ide/model/model_host.h"
#include "ide/model/tests/test_support.h"
#include "platform/ini_document.h"

namespace quenlor::ide::test {
namespace {

// This host keeps each message text so tests can check that a failure reports nothing, or exactly
// which message. Title and icon are ignored.
struct MessageLog : ModelHost {
    void showMessage(const std::string& text, const std::string&, MessageIcon) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class DeviceInfoTest : public InstallTree {};

// These are the register groups of the fixture's FX14A file. They are checked after normal, CRLF
// and failed reads, so a change to that file must be mirrored here.
void expectFx14aRegisters(const CDeviceInfo& d) {
    ASSERT_EQ(d.registerGroupCount, 2u);
    ASSERT_EQ(d.registerGroups.size(), 2u);
    const auto& core = d.registerGroups[0];
    EXPECT_EQ(core.name, "Core");
    ASSERT_EQ(core.registers.size(), 4u);
    EXPECT_EQ(core.registers[0].name, "INDF");   // tab-separated fields
    EXPECT_EQ(core.registers[1].name, "STATUS");
    EXPECT_EQ(core.registers[1].address, 3u);
    EXPECT_EQ(core.registers[1].flag, 1);
    EXPECT_EQ(core.registers[1].value, 24u);
    EXPECT_EQ(core.registers[2].address, 4u);   // hexadecimal without "0x"
    EXPECT_EQ(core.registers[3].name, "PORTA");
    EXPECT_EQ(core.registers[3].bitCount, 6);
    EXPECT_EQ(core.registers[3].value, 63u);

    const auto& timer = d.registerGroups[1];
    EXPECT_EQ(timer.name, "Timer");
    ASSERT_EQ(timer.registers.size(), 2u);
    EXPECT_EQ(timer.registers[0].name, "TMR0");
    // A line with too few fields is passed over; a long name is cut to 15.
    EXPECT_EQ(timer.registers[1].name, "OPTION_REG_WITH");
    EXPECT_EQ(timer.registers[1].bank, 1);
    EXPECT_EQ(timer.registers[1].address, 0x81u);
    EXPECT_EQ(timer.registers[1].value, 255u);
}

// The same record first holds FX14A and then reads MIN. Each row proves that a key MIN leaves out
// is reset to its default rather than kept from FX14A.
TEST_F(DeviceInfoTest, KeysLeftOutTakeTheDefaultsOfTheRecord) {
    // Read over a record that held another chip: nothing of it may survive.
    writeText(deviceFile("MIN"), "[General]\nFlag=IDE\nDevice=MIN\n[EEPROM]\nsize=0\n[MTP]\nisMTP=0\n");
    CDeviceInfo d;
    ASSERT_TRUE(d.ReadDeviceFile("FX14A", folders));
    ASSERT_TRUE(d.ReadDeviceFile("MIN", folders));
    // The values are widened to uint32_t so one table covers fields of several types. The signed
    // addressMask is compared through uint16_t.
    struct Row {
        const char* key;
        uint32_t actual;
        uint32_t expected;
    };
    const Row rows[] = {
        {"ROM Start", d.romStart, 0},         {"ROM Size", d.romSize, 1024},
        {"RAM Start", d.ramStart, 0x8000},    {"RAM Size", d.ramSize, 80},
        {"STACK Start", d.stackStart, 0x9030}, {"STACK Size", d.stackSize, 8},
        {"CpuBit", d.cpuBits, 14},            {"ByteWidth", d.byteWidth, 2},
        {"maxNum", d.breakpointLimit, 32},    {"EEPROM size given as 0", d.eepromSize, 0},
        {"ChipType", uint32_t(d.chipType), 0}, {"BANK1 End", d.bankEnd[1], 0},
        {"CRC code", d.crcAddress, 0},        {"MaskOfAddr", uint16_t(d.addressMask), 0xF000},
        {"register groups", d.registerGroupCount, 1},
    };
    for (const Row& row : rows) EXPECT_EQ(row.actual, row.expected) << row.key;
    EXPECT_EQ(d.deviceName, "MIN");
    EXPECT_FALSE(d.hasPassword);

    // Without an EEPROM section the chip has the default EEPROM.
    writeText(deviceFile("MIN"), "[General]\nFlag=IDE\nDevice=MIN\n");
    ASSERT_TRUE(d.ReadDeviceFile("MIN", folders));
    EXPECT_EQ(d.eepromSize, 128u);
}

// Every expected value comes from the fixture's FX14A file.
TEST_F(DeviceInfoTest, ReadsKeysOptionWordsAndRegisterGroups) {
    CDeviceInfo d;
    ASSERT_TRUE(d.ReadDeviceFile("FX14A", folders));
    EXPECT_EQ(d.deviceName, "FX14A");
    EXPECT_EQ(d.cpuBits, 14);
    EXPECT_EQ(d.byteWidth, 2);
    EXPECT_EQ(d.chipType, 0x1402);
    EXPECT_EQ(d.model, 3);
    EXPECT_EQ(d.romSize, 2048u);
    EXPECT_EQ(d.ramStart, 0x8000u);
    EXPECT_EQ(d.ramSize, 128u);
    EXPECT_EQ(d.stackSize, 6u);
    EXPECT_EQ(d.bankEnd[1], 255u);
    EXPECT_EQ(d.crcAddress, 2046u);
    EXPECT_EQ(d.compilerRam, 4u);
    EXPECT_EQ(d.eepromSize, 64u);
    EXPECT_TRUE(d.hasPassword);
    EXPECT_EQ(d.passwordAddress, 0x7FE);
    EXPECT_EQ(d.breakpointLimit, 8);
    EXPECT_EQ(d.breakpointType, 16);
    EXPECT_EQ(d.fsrFlag, 1u);
    EXPECT_FALSE(d.isMtp);
    EXPECT_TRUE(d.init);
    EXPECT_FALSE(d.clear);
    EXPECT_EQ(d.projectInit, 1);
    EXPECT_EQ(d.projectClear, 0);
    EXPECT_EQ(d.series, 1);
    EXPECT_EQ(d.interrupt, 2);
    EXPECT_EQ(d.asmInstructionSet, 1);
    EXPECT_EQ(d.addressMask, 0x0FFF);

    ASSERT_EQ(d.optionWordCount, 3);
    EXPECT_EQ(d.optionAddresses[0], 0x2007);   // with "0x"
    EXPECT_EQ(d.optionAddresses[1], 0x2008);   // without
    EXPECT_EQ(d.optionAddresses[2], 0x2009);   // with "0X"
    EXPECT_EQ(d.optionValues[0], 16383);
    EXPECT_EQ(d.optionValues[1], 255);
    EXPECT_EQ(d.optionValues[2], 0);   // empty value

    expectFx14aRegisters(d);
}

// Each '\n' becomes "\r\n". The reread must give the same option words and registers, so no field
// may keep a stray '\r'.
TEST_F(DeviceInfoTest, ReadsAFileWithCrLfLineEnds) {
    std::string text = readText(deviceFile("FX14A"));
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeText(deviceFile("FX14A"), crlf);

    CDeviceInfo d;
    ASSERT_TRUE(d.ReadDeviceFile("FX14A", folders));
    EXPECT_EQ(d.optionWordCount, 3);
    expectFx14aRegisters(d);
}

TEST_F(DeviceInfoTest, MtpDeviceCarriesTheChipInformationBlock) {
    CDeviceInfo d;
    ASSERT_TRUE(d.ReadDeviceFile("FX16M", folders));
    EXPECT_TRUE(d.isMtp);
    EXPECT_TRUE(d.erase);
    EXPECT_TRUE(d.setIceVersion);
    EXPECT_EQ(d.mtpType, 4);
    EXPECT_EQ(d.compileMtp, 1);
    EXPECT_EQ(d.cpuBits, 16);
    EXPECT_EQ(d.drift, -4);
    EXPECT_EQ(d.offer, 0xF0);
    const std::string expected = chipInfoPattern(kChipInfoSize);
    // The whole chip information block must match, byte for byte, the pattern the fixture wrote
    // for FX16M.
    EXPECT_EQ(std::memcmp(d.chipInfo.data(), expected.data(), kChipInfoSize), 0);
}

TEST_F(DeviceInfoTest, FailedReadLeavesTheRecordAsItWas) {
    CDeviceInfo d;
    ASSERT_TRUE(d.ReadDeviceFile("FX14A", folders));
    // A field that ReadDeviceFile sets is changed first, so the final check shows that failed
    // reads never reset it.
    d.oldPassword = "1111";
    const CDeviceInfo before = d;
    auto unchanged = [&] {
        EXPECT_EQ(d.deviceName, before.deviceName);
        EXPECT_EQ(d.cpuBits, before.cpuBits);
        EXPECT_EQ(d.optionWordCount, before.optionWordCount);
        EXPECT_EQ(d.registerGroups.size(), before.registerGroups.size());
        expectFx14aRegisters(d);
    };

    MessageLog log;
    // Missing file, not an IDE device file, names that would leave the tree.
    for (const char* chip : {"NOPE", "FXOTHER", "../Device/FX14A", "FX14A/..", "..", "", "a\\b"}) {
        SCOPED_TRACE(chip);
        EXPECT_FALSE(d.ReadDeviceFile(chip, folders, &log));
        unchanged();
    }
    EXPECT_TRUE(log.messages.empty());

    // An MTP device without its block, and with a short one: the error, and
    // nothing of the half-read device.
    ASSERT_TRUE(removeTree(joinPath(folders.installDir, "CIF/FX16M.cif")));
    EXPECT_FALSE(d.ReadDeviceFile("FX16M", folders, &log));
    unchanged();
    writeText(joinPath(folders.installDir, "CIF/FX16M.cif"), chipInfoPattern(100));
    EXPECT_FALSE(d.ReadDeviceFile("FX16M", folders, &log));
    unchanged();
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Error read cif file", "Error read cif file"}));
    EXPECT_EQ(d.oldPassword, "1111");
}

// The first read writes an adjusted copy into userDeviceDir: Ombrel0_Item1 gets ItemCount 2,
// Ombrel0_Item0 has none, and the register block text stays.
TEST_F(DeviceInfoTest, OptionPluginGetsAPerUserCopyAndTheInstallTreeStaysUntouched) {
    const std::string original = readText(deviceFile("FX14A"));
    const std::string copy = joinPath(folders.userDeviceDir, "FX14A.dev");

    CDeviceInfo d;
    ASSERT_TRUE(d.ReadDeviceFile("FX14A", folders));
    EXPECT_EQ(d.optionPluginFile(), copy);
    auto copied = IniDocument::load(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->string("Ombrel0_Item1", "ItemCount", ""), "2");
    EXPECT_EQ(copied->string("Ombrel0_Item0", "ItemCount", "none"), "none");
    EXPECT_NE(readText(copy).find("$REGISTER_GROUP1"), std::string::npos);

    // With hasCFiles set before the read, the flag survives it and the copy's ItemCount becomes 1.
    // The shipped file stays byte for byte the same.
    d.hasCFiles = true;
    ASSERT_TRUE(d.ReadDeviceFile("FX14A", folders));
    EXPECT_TRUE(d.hasCFiles);
    EXPECT_EQ(IniDocument::load(copy)->string("Ombrel0_Item1", "ItemCount", ""), "1");
    EXPECT_EQ(readText(deviceFile("FX14A")), original);

    // A stack of 8 levels or more: the plug-in reads the shipped file.
    ASSERT_TRUE(d.ReadDeviceFile("FX16M", folders));
    EXPECT_EQ(d.optionPluginFile(), deviceFile("FX16M"));
    EXPECT_FALSE(fileExists(joinPath(folders.userDeviceDir, "FX16M.dev")));
}

// Each case appends its body to a minimal IDE device file named ODD and reads it into a fresh
// record.
TEST_F(DeviceInfoTest, OddDeviceFiles) {
    struct Case {
        const char* name;
        const char* body;
        std::function<void(const CDeviceInfo&)> check;
    };
    const std::vector<Case> cases = {
        {"no register groups section", "",
         [](const CDeviceInfo& d) {
             ASSERT_EQ(d.registerGroups.size(), 1u);
             EXPECT_EQ(d.registerGroups[0].name, "");
             ASSERT_EQ(d.registerGroups[0].registers.size(), 17u);
             EXPECT_EQ(d.registerGroups[0].registers[16].name, "");
             EXPECT_EQ(d.addressMask, static_cast<int16_t>(0xF000));
         }},
        {"blocks in the order 1, 0",
         "[RegisterGroups]\nCount=2\nCount0=1\nCount1=1\n$REGISTER_GROUP1\nB 0 1 8 2 0 0\n#REGISTER_GROUP1\n"
         "$REGISTER_GROUP0\nA 0 1 8 1 0 0\n#REGISTER_GROUP0\n",
         [](const CDeviceInfo& d) {
             EXPECT_EQ(d.registerGroups[0].registers[0].name, "A");
             EXPECT_EQ(d.registerGroups[1].registers[0].name, "");
         }},
        {"more lines than the count", "[RegisterGroups]\nCount0=1\n$REGISTER_GROUP0\nA 0 1 8 1 0 0\nB 0 1 8 2 0 0\n"
                                      "#REGISTER_GROUP0\n",
         [](const CDeviceInfo& d) {
             ASSERT_EQ(d.registerGroups[0].registers.size(), 1u);
             EXPECT_EQ(d.registerGroups[0].registers[0].name, "A");
         }},
        {"compile for MTP on a chip that is not MTP", "[Compile]\nMTP=1\n[MTP]\nisMTP=0\n",
         [](const CDeviceInfo& d) { EXPECT_EQ(d.compileMtp, 0); }},
        {"huge counts are capped", "[RegisterGroups]\nCount=100000\nCount0=99999999\n[Ombrel]\nOptionWords=40\n",
         [](const CDeviceInfo& d) {
             EXPECT_EQ(d.registerGroups.size(), static_cast<size_t>(kMaxRegisterGroups));
             EXPECT_EQ(d.registerGroups[0].registers.size(), static_cast<size_t>(kMaxRegistersPerGroup));
             EXPECT_EQ(d.registerGroups[1].registers.size(), 17u);
             EXPECT_EQ(d.optionWordCount, kMaxOptionWords);
         }},
        {"negative counts are refused", "[RegisterGroups]\nCount=2\nCount0=-5\n[Ombrel]\nOptionWords=-1\n",
         [](const CDeviceInfo& d) {
             EXPECT_TRUE(d.registerGroups[0].registers.empty());
             EXPECT_EQ(d.optionWordCount, 0);
         }},
        {"negative group count", "[RegisterGroups]\nCount=-2\n",
         [](const CDeviceInfo& d) { EXPECT_TRUE(d.registerGroups.empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(deviceFile("ODD"), std::string("[General]\nFlag=IDE\nDevice=ODD\n") + c.body);
        CDeviceInfo d;
        ASSERT_TRUE(d.ReadDeviceFile("ODD", folders));
        c.check(d);
    }
}

TEST_F(DeviceInfoTest, ScanListsOnlyIdeDeviceFiles) {
    // FXOTHER is left out because it is not an IDE device file.
    EXPECT_EQ(ScanDeviceNames(folders.installDir), (std::vector<std::string>{"FX14A", "FX16M"}));
}

// The devices shipped with the IDE read completely: every register block
// fills its group exactly.
TEST(ShippedInstallTree, DevicesReadCompletely) {
    // The shipped tree is the "install" folder beside the data root. Per-user copies go to a
    // temporary folder, so the shipped files are never written.
    const char* root = std::getenv("QUENLOR_TEST_DATA");
    ASSERT_NE(root, nullptr);
    ScopedTempDir tmp;
    const DeviceFolders folders{joinPath(parentPath(root), "install"), joinPath(tmp.path(), "Device")};
    const auto names = ScanDeviceNames(folders.installDir);
    EXPECT_EQ(names, (std::vector<std::string>{"QN14F02", "QN16M08"}));
    // The default chip name must be one of the shipped devices.
    EXPECT_NE(std::find(names.begin(), names.end(), kDefaultChipName), names.end());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        CDeviceInfo d;
        MessageLog log;
        ASSERT_TRUE(d.ReadDeviceFile(name, folders, &log));
        EXPECT_TRUE(log.messages.empty());
        EXPECT_EQ(d.deviceName, name);
        EXPECT_EQ(d.registerGroups.size(), 2u);
        for (const auto& group : d.registerGroups) {
            EXPECT_FALSE(group.name.empty());
            for (const auto& reg : group.registers) EXPECT_FALSE(reg.name.empty()) << group.name;
        }
        EXPECT_GT(d.optionWordCount, 0);
        EXPECT_EQ(d.cpuBits, d.isMtp ? 16 : 14);
        if (d.isMtp) {
            EXPECT_EQ(std::string(d.chipInfo.begin(), d.chipInfo.begin() + 4), "QCIF");
        }
    }
}

// Each case holds the record fields, the option words as address and value pairs in order, and the
// values expected afterwards.
struct MtpCase {
    const char* name;
    int32_t arr1, arr2, drift, offer;
    std::vector<std::pair<uint16_t, uint16_t>> words;   // address, value
    std::vector<uint16_t> expected;                     // values afterwards
};

// The expectations follow one rule. Each arr2 word's offer bits are replaced by those of the
// inverted last arr1 value, shifted left by drift (right when negative) and cut to 16 bits. For
// example, ~0x0A00 is 0xF5FF, shifted right by 4 is 0x0F5F, and masked with 0x00F0 is 0x0050, so
// 0x12FF becomes 0x125F. Shifts of 16 or more either way set all offer bits, no word at arr1
// clears them, and an arr1 of 0 changes nothing.
TEST(DeriveMtpOptionBits, Table) {
    const MtpCase cases[] = {
        {"shift right", 0x10, 0x11, -4, 0x00F0, {{0x10, 0x0A00}, {0x11, 0x12FF}}, {0x0A00, 0x125F}},
        {"shift left", 0x10, 0x11, 4, 0x0F00, {{0x10, 0x0050}, {0x11, 0x0000}}, {0x0050, 0x0A00}},
        {"no shift", 0x10, 0x11, 0, 0x000F, {{0x11, 0xFFF0}, {0x10, 0x0005}}, {0xFFFA, 0x0005}},
        {"left past the word is cut to 16 bits", 0x10, 0x11, 12, 0xF000, {{0x10, 0x00A5}, {0x11, 0x0FFF}},
         {0x00A5, 0xAFFF}},
        {"shift of 16 left gives all offer bits", 0x10, 0x11, 16, 0x00FF, {{0x10, 0xFFFF}, {0x11, 0x1200}},
         {0xFFFF, 0x12FF}},
        {"shift of 16 right", 0x10, 0x11, -16, 0x00FF, {{0x10, 0xFFFF}, {0x11, 0x1200}}, {0xFFFF, 0x12FF}},
        {"lowest drift", 0x10, 0x11, INT32_MIN, 0x00FF, {{0x10, 0xFFFF}, {0x11, 0x1200}}, {0xFFFF, 0x12FF}},
        {"highest drift", 0x10, 0x11, INT32_MAX, 0x00FF, {{0x10, 0xFFFF}, {0x11, 0x1200}}, {0xFFFF, 0x12FF}},
        {"no word at arr1 clears the offer bits", 0x10, 0x11, 0, 0x00F0, {{0x12, 0x0000}, {0x11, 0x12FF}},
         {0x0000, 0x120F}},
        {"arr1 of 0 changes nothing", 0, 0x11, 0, 0x00F0, {{0x00, 0x0000}, {0x11, 0x0000}}, {0x0000, 0x0000}},
        {"the last word at arr1 counts; every word at arr2 changes", 0x10, 0x11, 0, 0x000F,
         {{0x10, 0x0000}, {0x11, 0x0000}, {0x10, 0x0003}, {0x11, 0xFFFF}}, {0x0000, 0x000C, 0x0003, 0xFFFC}},
        {"word past the count stays", 0x10, 0x11, 0, 0x000F, {{0x10, 0x0000}}, {0x0000}},
    };
    for (const MtpCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceInfo d;
        d.arr1 = c.arr1;
        d.arr2 = c.arr2;
        d.drift = c.drift;
        d.offer = c.offer;
        d.optionWordCount = static_cast<uint8_t>(c.words.size());
        for (size_t i = 0; i < c.words.size(); ++i) {
            d.optionAddresses[i] = c.words[i].first;
            d.optionValues[i] = c.words[i].second;
        }
        // A word at arr2 beyond the count must not be touched.
        d.optionAddresses[c.words.size()] = static_cast<uint16_t>(c.arr2);
        d.optionValues[c.words.size()] = 0x5555;
        DeriveMtpOptionBits(d);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(d.optionValues[i], c.expected[i]) << "word " << i;
        EXPECT_EQ(d.optionValues[c.words.size()], 0x5555);
    }
}

TEST(OptionWordBlock, BytesAsThePluginReadsThem) {
    CDeviceInfo d;
    d.optionWordCount = 2;
    d.optionAddresses[0] = 0x8000;
    d.optionValues[0] = 0x1234;
    d.optionAddresses[1] = 0x8001;
    d.optionValues[1] = 0xABCD;
    d.optionValues[2] = 0x7777;   // beyond the count
    OptionWordBlock block;
    // The block is filled with 0xFF first. Comparing 36 bytes then shows the count as 16 bits,
    // each address and value low byte first, and zeros in every unused byte.
    std::memset(&block, 0xFF, sizeof block);
    ASSERT_TRUE(FillOptionWordBlock(d, block));
    uint8_t bytes[36];
    std::memcpy(bytes, &block, sizeof bytes);
    const uint8_t expected[36] = {2, 0, 0x00, 0x80, 0x34, 0x12, 0x01, 0x80, 0xCD, 0xAB};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 36), std::vector<uint8_t>(expected, expected + 36));

    // Nine words are refused and eight are accepted.
    d.optionWordCount = 9;
    EXPECT_FALSE(FillOptionWordBlock(d, block));
    d.optionWordCount = 8;
    EXPECT_TRUE(FillOptionWordBlock(d, block));
    EXPECT_EQ(block.count, 8);
}

TEST(OptionWordBlock, TakingBackWhatThePluginLeft) {
    struct Case {
        const char* name;
        uint16_t countLeft;
        int result;
        uint8_t count;
        std::array<uint16_t, 3> values;
    };
    // With result 1, min(count left, passed) words are copied back, except that a count above the
    // one passed leaves the values as they were. With result 0, only the count is taken. Addresses
    // are never taken.
    const Case cases[] = {
        {"accepted", 3, 1, 3, {0xA1, 0xA2, 0xA3}},
        {"accepted with fewer words", 2, 1, 2, {0xA1, 0xA2, 0x13}},
        {"not accepted: only the count", 1, 0, 1, {0x11, 0x12, 0x13}},
        {"accepted with no words", 0, 1, 0, {0x11, 0x12, 0x13}},
        {"a count above the one passed is ignored", 4, 1, 3, {0x11, 0x12, 0x13}},
        {"far above", 0xFFFF, 1, 3, {0x11, 0x12, 0x13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceInfo d;
        d.optionWordCount = 3;
        d.optionValues = {0x11, 0x12, 0x13};
        d.optionAddresses = {0x20, 0x21, 0x22};
        OptionWordBlock block{};
        block.count = c.countLeft;
        // Each block word has address 0 and value 0xA1 + i, so any copied value is recognisable
        // and a copied address would show as 0.
        for (uint16_t i = 0; i < kOmbrelMaxWords; ++i) block.words[i] = {0, static_cast<uint16_t>(0xA1 + i)};
        TakeOptionWordBlock(d, block, 3, c.result);
        EXPECT_EQ(d.optionWordCount, c.count);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.optionValues[i], c.values[i]) << i;
        EXPECT_EQ(d.optionAddresses[1], 0x21) << "addresses stay";
    }
}

}  // namespace
}  // namespace quenlor::ide::test

// Instruction texts of every table row, the order-dependent rows, the
// default text and the erased-memory word; the memory pages' and the
// disassembly window's reads, the locations a read may span and the
// requests that gather reads; the output pages' links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/debug/debug_view_reads.h"
#include "ide/debug/disassembler.h"
#include "isa/opcode_table.h"

namespace quenlor::ide::test {
namespace {

// Builds a fresh disassembler for each word, so no state carries from one case to the next; the
// expectation fails the calling test if the word is refused, and whatever text was produced is
// still returned.
std::string text(uint16_t word) {
    std::string out;
    EXPECT_TRUE(CDisassembler().DisassembleWord(word, out));
    return out;
}

// The texts are matched in full: the mnemonic, two spaces, then hex operands, and "DW 0x.." for a
// word no row claims, as 0x0064 and 0x0612 show. 0x0000, 0x0020 and 0x0060 all decode as NOP.
// 0x4000 reads as NOP and 0xFFFF gives the same text as 0x3FFF, so bits above the low fourteen
// play no part. The last case is the erased-memory word.
TEST(Disassembler, WordsGiveTheirInstructionTexts) {
    const struct {
        uint16_t word;
        const char* text;
    } cases[] = {
        {0x0000, "NOP"},           {0x0020, "NOP"},           {0x0060, "NOP"},
        {0x0005, "DAW"},           {0x0004, "CLKWDT"},        {0x0064, "DW 0x64"},
        {0x0001, "RETFIE"},        {0x0002, "RETURN"},        {0x0003, "SLEEP"},
        {0x2ABC, "CALL  0x2BC"},   {0x2123, "GOTO  0x123"},   {0x1E85, "ADDWF  0x5, 0x80"},
        {0x1C05, "ANDWF  0x5, 0x0"}, {0x1885, "CLRF  0x5"},   {0x1805, "CLRW"},
        {0x1985, "MOVWF  0x5, 0x80"}, {0x3985, "BSF  0x5, 0x180"}, {0x3C05, "BCF  0x5, 0x0"},
        {0x3405, "BTFSC  0x5, 0x0"}, {0x3005, "BTFSS  0x5, 0x0"}, {0x3FFF, "BCF  0xFF, 0x7"},
        {0x0412, "MOVLW  0x12"},   {0x0612, "DW 0x612"},      {0x0100, "RETLW  0x0"},
        {0x0D7F, "XORLW  0x7F"},   {0x4000, "NOP"},           {0xFFFF, "BCF  0xFF, 0x7"},
    };
    // std::hex makes a failure print the word in hex, as it is written in the table.
    for (const auto& c : cases) EXPECT_EQ(text(c.word), c.text) << std::hex << c.word;
}

// Decodes each opcode table row's own value and checks that the text's first word is that row's
// mnemonic.
TEST(Disassembler, EveryRowDecodesItsOwnPatternByName) {
    for (size_t row = 0; row < isa::kOpcodeCount; ++row) {
        const isa::OpcodeRow& op = isa::OpcodeTable[row];
        // The text is produced before the shadow check, so every row's value must disassemble
        // without error even when another row wins it.
        const std::string out = text(op.value);
        // Rows shadowed by an earlier row with the same value cannot come first.
        if (isa::FindOpcode(op.value) != static_cast<int>(row)) continue;
        // For an instruction with no operands, find returns npos and substr keeps the whole text,
        // which is then the bare mnemonic.
        EXPECT_EQ(out.substr(0, out.find(' ')), op.mnemonic) << row;
    }
}

// A row is the address as four hex digits, two spaces, the word as four hex digits, two spaces,
// and the instruction text.
TEST(Disassembler, RowTextHasAddressWordAndInstruction) {
    EXPECT_EQ(DisassemblyRowText(CDisassembler(), 5, 0x2805), "0005  2805  CALL  0x5");
}

// ROM covers locations 0 to 0x7FF and RAM covers 0x40 to 0xBF. Only the width of a location
// changes between callers.
CDeviceInfo device(uint8_t byteWidth) {
    CDeviceInfo d;
    d.byteWidth = byteWidth;
    d.romStart = 0;
    d.romSize = 0x800;
    d.ramStart = 0x40;
    d.ramSize = 0x80;
    return d;
}

// On one-byte locations the whole ROM of 0x800 words is 4096 byte reads, whatever the top cell is,
// each masked to a byte. Bytes 0x83 and 0xF1 join low byte first into 0xF183, and the word comes
// back as 0x3183, so the two top bits are dropped.
TEST(DebugViewReads, CodePageReadsTheRomOnceFromTheTopCell) {
    const CDeviceInfo bytes = device(1);
    const auto all = CodePageRead(bytes, 0).value();
    EXPECT_EQ(all.to - all.from + 1, 4096u);
    EXPECT_EQ(all.mask, 0xFFu);
    std::vector<uint32_t> values(4096, 0);
    values[0] = 0x83;
    values[1] = 0xF1;
    EXPECT_EQ(CodeWordsFromRead(bytes, values).at(0), 0x3183u);

    // On two-byte locations the read runs from the top cell to the ROM's last word, with a full
    // 16-bit mask. A top cell equal to romSize (0x800) yields no read.
    const auto words = CodePageRead(device(2), 0x10).value();
    EXPECT_EQ(words.from, 0x10u);
    EXPECT_EQ(words.to, 0x7FFu);
    EXPECT_EQ(words.mask, 0xFFFFu);
    EXPECT_FALSE(CodePageRead(device(2), 0x800));
}

// The top cell counts from ramStart: 0x40 + 0x10 = 0x50, and 32 cells end at 0x6F. From 0x70 the
// read would end at 0xCF, but it is cut at the RAM's last location, 0xBF. A top cell at ramSize
// gives nothing.
TEST(DebugViewReads, DataPageReadsOnlyTheShownCellsInsideRam) {
    const auto shown = DataPageRead(device(2), 0x10, 32, 0x80).value();
    EXPECT_EQ(shown.from, 0x50u);
    EXPECT_EQ(shown.to, 0x6Fu);
    const auto tail = DataPageRead(device(2), 0x70, 32, 0x80).value();
    EXPECT_EQ(tail.to, 0x40u + 0x7F);
    EXPECT_FALSE(DataPageRead(device(2), 0x80, 32, 0x80));
}

// On two-byte devices, rows 4 to 6 read locations 4 to 6, one word a row. The erased value 0xFFFF
// comes back as 0x3FFF, and an index past the values read yields nothing.
TEST(DebugViewReads, DisassemblyRowsReadOneWordEachOnTwoByteDevices) {
    const CDeviceInfo words = device(2);
    const auto read = DisassemblyRead(words, 4, 3).value();
    EXPECT_EQ(read.from, 4u);
    EXPECT_EQ(read.to, 6u);
    const std::vector<uint32_t> values = {0x2805, 0xFFFF};
    EXPECT_EQ(DisassemblyWord(words, values, 0).value(), 0x2805);
    EXPECT_EQ(DisassemblyWord(words, values, 1).value(), 0x3FFF);
    EXPECT_FALSE(DisassemblyWord(words, values, 2));

    // On one-byte devices each row takes two bytes: rows 4 to 6 are bytes 8 to 13. A word joins
    // its two bytes low byte first, and a row with only one byte read yields nothing.
    const CDeviceInfo bytes = device(1);
    const auto byteRead = DisassemblyRead(bytes, 4, 3).value();
    EXPECT_EQ(byteRead.from, 8u);
    EXPECT_EQ(byteRead.to, 13u);
    EXPECT_EQ(DisassemblyWord(bytes, {0x05, 0x28}, 0).value(), 0x2805);
    EXPECT_FALSE(DisassemblyWord(bytes, {0x05}, 0));
}

// RAM from 0x8000, general purpose from 0x20 (bank 0; bank 1 lies past the
// RAM), registers in two groups, one in the block behind the mask area, and a
// stack of three levels.
CDeviceInfo registerDevice() {
    CDeviceInfo d;
    d.byteWidth = 2;
    d.ramStart = 0x8000;
    d.ramSize = 0x80;
    d.bankStart = {0x20, 0xA0, 0, 0};
    d.bankEnd = {0x7F, 0xBF, 0, 0};
    d.stackStart = 0x9030;
    d.stackSize = 3;
    // With mask 0xF000, the register BLOCKED at 0xF010 lies in the block behind the mask area.
    d.addressMask = static_cast<int16_t>(0xF000);
    // Each register here is built from a name, a width, eight shown bits and an address, with the
    // other fields zero. The cases below show that width 8 covers two two-byte locations or four
    // one-byte ones.
    auto reg = [](const char* name, uint8_t width, uint32_t address) { return SfrInfo{name, 0, width, 8, address, 0, 0}; };
    // Each group's count (3 and 2) matches the number of registers listed in it.
    d.registerGroups = {{"SFR", 3, {reg("PC", 4, 0x8002), reg("STATUS", 2, 0x8003), reg("BLOCKED", 2, 0xF010)}},
                        {"More", 2, {reg("RCREG", 2, 0x8050), reg("WIDE", 8, 0x8060)}}};
    d.registerGroupCount = 2;
    return d;
}

// Bank bounds are offsets from ramStart, so bank 0 is 0x8020 to 0x807F. 0x8062 is the first
// location past WIDE. 0x0020 lies below the RAM, and 0xF011 lies in the mask area.
TEST(DebugViewReads, OnlyPlainRamOutsideEveryRegisterAndTheStackIsGeneralPurpose) {
    CDeviceInfo d = registerDevice();
    struct Case {
        uint32_t location;
        bool ram;
    };
    const Case cases[] = {
        {0x8020, true},  {0x807F, true},  {0x8062, true},
        {0x801F, false},   // below bank 0
        {0x8080, false},   // past the RAM (bank 1 is not inside it)
        {0x80A0, false},  {0x8050, false},   // a register of the second group
        {0x8060, false},  {0x8061, false},   // both locations of a four-byte register
        {0x9030, false},  {0x0020, false},  {0xF011, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsGeneralPurposeRam(d, c.location), c.ram) << std::hex << c.location;
    // Without banks the whole RAM is, but for its registers; a stack inside it is not.
    d.bankEnd = {0, 0, 0, 0};
    // With stackStart 0x8070, three levels of two bytes each take 0x8070 to 0x8072, so 0x8073 is
    // plain RAM again.
    d.stackStart = 0x8070;
    EXPECT_TRUE(IsGeneralPurposeRam(d, 0x8000));
    EXPECT_FALSE(IsGeneralPurposeRam(d, 0x8002));
    EXPECT_FALSE(IsGeneralPurposeRam(d, 0x8072));
    EXPECT_TRUE(IsGeneralPurposeRam(d, 0x8073));
    // One-byte locations: a four-byte register takes four of them.
    d.byteWidth = 1;
    EXPECT_FALSE(IsGeneralPurposeRam(d, 0x8063));
    EXPECT_TRUE(IsGeneralPurposeRam(d, 0x8064));
}

// CoalesceReads joins wanted ranges into requests of at most 24 locations, and it bridges a gap
// only when every location in it is general-purpose RAM. In "too far", 0x8020 to 0x8038 would be
// 25 locations. In "longer", 0x8020 to 0x8037 and 0x8038 to 0x804F are 24 each, and RCREG at
// 0x8050 stands alone. In "the rest", the leftover 0x8038 to 0x8040 then bridges RAM to 0x8045.
TEST(DebugViewReads, ReadsShareARequestOnlyOverGeneralPurposeRam) {
    const CDeviceInfo d = registerDevice();
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char* what;
        Ranges wanted;
        Ranges requests;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one location", {{0x8020, 0x8020}}, {{0x8020, 0x8020}}},
        {"over RAM", {{0x8020, 0x8020}, {0x8030, 0x8031}}, {{0x8020, 0x8031}}},
        {"too far for one request", {{0x8020, 0x8020}, {0x8038, 0x8038}}, {{0x8020, 0x8020}, {0x8038, 0x8038}}},
        {"over a register", {{0x804E, 0x804F}, {0x8051, 0x8051}}, {{0x804E, 0x804F}, {0x8051, 0x8051}}},
        {"asked registers join", {{0x804E, 0x804F}, {0x8050, 0x8050}, {0x8051, 0x8051}}, {{0x804E, 0x8051}}},
        {"below bank 0", {{0x8003, 0x8003}, {0x8020, 0x8020}}, {{0x8003, 0x8003}, {0x8020, 0x8020}}},
        {"overlapping", {{0x8023, 0x8027}, {0x8020, 0x8025}}, {{0x8020, 0x8027}}},
        {"longer than a request", {{0x8020, 0x8050}}, {{0x8020, 0x8037}, {0x8038, 0x804F}, {0x8050, 0x8050}}},
        {"the rest goes on over RAM", {{0x8020, 0x8040}, {0x8045, 0x8045}}, {{0x8020, 0x8037}, {0x8038, 0x8045}}},
        {"code memory", {{0x0000, 0x0003}, {0x0010, 0x0010}}, {{0x0000, 0x0003}, {0x0010, 0x0010}}},
        {"the stack", {{0x9030, 0x9032}, {0x9034, 0x9034}}, {{0x9030, 0x9032}, {0x9034, 0x9034}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LocationRead> wanted;
        // Every range is asked for with mask 0xFF. The requests come back with 0xFFFF on this
        // two-byte device.
        for (const auto& [from, to] : c.wanted) wanted.push_back({from, to, 0xFF});
        Ranges got;
        for (const LocationRead& r : CoalesceReads(wanted, 24, d)) {
            got.emplace_back(r.from, r.to);
            EXPECT_EQ(r.mask, 0xFFFFu);
        }
        EXPECT_EQ(got, c.requests);
    }
}

TEST(DebugViewReads, RegistersAreTheirBytesOrTheirPlaceInTheMaskBlock) {
    CDeviceInfo d = registerDevice();
    // Group 0: PC and STATUS their own locations, the block from MaskOfAddr to BLOCKED.
    const std::vector<LocationRead> reads = SfrReads(d, d.registerGroups[0]);
    // There are two own-location reads, for PC and STATUS, plus one read for the mask block.
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(std::make_pair(reads[2].from, reads[2].to), std::make_pair(0xF000u, 0xF010u));
    ReadValues values;
    // One read supplies PC (0x8002) and STATUS (0x8003). With eight bits shown, 0x1234 becomes
    // 0x34.
    values.Add({{0x8002, 0x8003, 0xFFFF}, {0x1234, 0x00FF}});
    RegisterGroup group = d.registerGroups[0];
    EXPECT_FALSE(TakeSfrValues(d, group, values));   // the block is missing
    // The block 0xF000 to 0xF010 is 17 locations, and its last one, index 16, belongs to BLOCKED.
    std::vector<uint32_t> block(17, 0);
    block[16] = 0xABCD;
    values.Add({{0xF000, 0xF010, 0xFFFF}, block});
    ASSERT_TRUE(TakeSfrValues(d, group, values));
    EXPECT_EQ(group.registers[0].value, 0x34u);   // eight bits shown
    EXPECT_EQ(group.registers[1].value, 0xFFu);
    EXPECT_EQ(group.registers[2].value, 0xABCDu);   // the whole location
    // The stack: two bytes a level, little-endian.
    EXPECT_EQ(StackRead(d, 0x9030, 3)->to, 0x9032u);
    // A read of zero levels yields no request.
    EXPECT_FALSE(StackRead(d, 0x9030, 0));
    EXPECT_EQ(StackLevelsFromRead(d, {0x1234, 0x0001, 0xFFFF}, 3), (std::vector<uint32_t>{0x1234, 0x0001, 0xFFFF}));
    d.byteWidth = 1;
    // Twelve levels are capped at eight. On one-byte locations that is 16 bytes, 0x9030 to 0x903F.
    EXPECT_EQ(StackRead(d, 0x9030, 12)->to, 0x903Fu);
    // The second level has only its low byte, 0x01, and comes out as 0x0001.
    EXPECT_EQ(StackLevelsFromRead(d, {0x34, 0x12, 0x01}, 2), (std::vector<uint32_t>{0x1234, 0x0001}));
}

// A build line gives the text before the first colon as its file and the number after it as its
// line. Lines without that leading "file:number:" shape give no link.
TEST(OutputLinks, BuildAndFindInFilesLines) {
    const auto build = ParseBuildLink("main.c:12: error: x undeclared");
    ASSERT_TRUE(build);
    EXPECT_EQ(build->file, "main.c");
    EXPECT_EQ(build->line, 12);
    EXPECT_FALSE(ParseBuildLink("Build started"));
    EXPECT_FALSE(ParseBuildLink("note: nothing:here"));

    // A find-in-files line keeps the full path up to ":7:". The "c:3:" inside the matched text
    // does not become the link.
    const auto found = ParseFindInFilesLink("/home/u/src/util.c:7:  x = a / b; // c:3: d");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file, "/home/u/src/util.c");
    EXPECT_EQ(found->line, 7);
    EXPECT_FALSE(ParseFindInFilesLink("Searching in files for \"x\"."));
    EXPECT_FALSE(ParseFindInFilesLink("3 occurrence(s) have been found"));
}

}  // namespace
}  // namespace quenlor::ide::test

// Instruction texts of every table row, the order-dependent rows, the
// default text and the erased-memory word; the memory pages' and the
// disassembly window's reads; the output pages' links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/debug/debug_view_reads.h"
#include "ide/debug/disassembler.h"
#include "isa/opcode_table.h"

namespace quenlor::ide::test {
namespace {

std::string text(uint16_t word) {
    std::string out;
    EXPECT_TRUE(CDisassembler().DisassembleWord(word, out));
    return out;
}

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
    for (const auto& c : cases) EXPECT_EQ(text(c.word), c.text) << std::hex << c.word;
}

TEST(Disassembler, EveryRowDecodesItsOwnPatternByName) {
    for (size_t row = 0; row < isa::kOpcodeCount; ++row) {
        const isa::OpcodeRow& op = isa::OpcodeTable[row];
        const std::string out = text(op.value);
        // Rows shadowed by an earlier row with the same value cannot come first.
        if (isa::FindOpcode(op.value) != static_cast<int>(row)) continue;
        EXPECT_EQ(out.substr(0, out.find(' ')), op.mnemonic) << row;
    }
}

TEST(Disassembler, RowTextHasAddressWordAndInstruction) {
    EXPECT_EQ(DisassemblyRowText(CDisassembler(), 5, 0x2805), "0005  2805  CALL  0x5");
}

CDeviceInfo device(uint8_t byteWidth) {
    CDeviceInfo d;
    d.byteWidth = byteWidth;
    d.romStart = 0;
    d.romSize = 0x800;
    d.ramStart = 0x40;
    d.ramSize = 0x80;
    return d;
}

TEST(DebugViewReads, CodePageReadsTheRomOnceFromTheTopCell) {
    const CDeviceInfo bytes = device(1);
    const auto all = CodePageRead(bytes, 0).value();
    EXPECT_EQ(all.to - all.from + 1, 4096u);
    EXPECT_EQ(all.mask, 0xFFu);
    std::vector<uint32_t> values(4096, 0);
    values[0] = 0x83;
    values[1] = 0xF1;
    EXPECT_EQ(CodeWordsFromRead(bytes, values).at(0), 0x3183u);

    const auto words = CodePageRead(device(2), 0x10).value();
    EXPECT_EQ(words.from, 0x10u);
    EXPECT_EQ(words.to, 0x7FFu);
    EXPECT_EQ(words.mask, 0xFFFFu);
    EXPECT_FALSE(CodePageRead(device(2), 0x800));
}

TEST(DebugViewReads, DataPageReadsOnlyTheShownCellsInsideRam) {
    const auto shown = DataPageRead(device(2), 0x10, 32, 0x80).value();
    EXPECT_EQ(shown.from, 0x50u);
    EXPECT_EQ(shown.to, 0x6Fu);
    const auto tail = DataPageRead(device(2), 0x70, 32, 0x80).value();
    EXPECT_EQ(tail.to, 0x40u + 0x7F);
    EXPECT_FALSE(DataPageRead(device(2), 0x80, 32, 0x80));
}

TEST(DebugViewReads, DisassemblyRowsReadOneWordEachOnTwoByteDevices) {
    const CDeviceInfo words = device(2);
    const auto read = DisassemblyRead(words, 4, 3).value();
    EXPECT_EQ(read.from, 4u);
    EXPECT_EQ(read.to, 6u);
    const std::vector<uint32_t> values = {0x2805, 0xFFFF};
    EXPECT_EQ(DisassemblyWord(words, values, 0).value(), 0x2805);
    EXPECT_EQ(DisassemblyWord(words, values, 1).value(), 0x3FFF);
    EXPECT_FALSE(DisassemblyWord(words, values, 2));

    const CDeviceInfo bytes = device(1);
    const auto byteRead = DisassemblyRead(bytes, 4, 3).value();
    EXPECT_EQ(byteRead.from, 8u);
    EXPECT_EQ(byteRead.to, 13u);
    EXPECT_EQ(DisassemblyWord(bytes, {0x05, 0x28}, 0).value(), 0x2805);
    EXPECT_FALSE(DisassemblyWord(bytes, {0x05}, 0));
}

TEST(OutputLinks, BuildAndFindInFilesLines) {
    const auto build = ParseBuildLink("main.c:12: error: x undeclared");
    ASSERT_TRUE(build);
    EXPECT_EQ(build->file, "main.c");
    EXPECT_EQ(build->line, 12);
    EXPECT_FALSE(ParseBuildLink("Build started"));
    EXPECT_FALSE(ParseBuildLink("note: nothing:here"));

    const auto found = ParseFindInFilesLink("/home/u/src/util.c:7:  x = a / b; // c:3: d");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file, "/home/u/src/util.c");
    EXPECT_EQ(found->line, 7);
    EXPECT_FALSE(ParseFindInFilesLink("Searching in files for \"x\"."));
    EXPECT_FALSE(ParseFindInFilesLink("3 occurrence(s) have been found"));
}

}  // namespace
}  // namespace quenlor::ide::test

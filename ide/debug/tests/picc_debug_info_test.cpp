// The C debug-information readers on small fixtures, and the loader over the
// files a C build leaves in the project folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ide/toolchain/library_container.h"
#include "ide/debug/picc_debug_info.h"
#include "ide/model/project.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::ide::test {
namespace {

// Keeps each reported message text and its icon in two parallel vectors, in the order they arrive,
// and drops the title, so tests can compare the exact list of reports.
class RecordingHost final : public ModelHost {
public:
    void showMessage(const std::string& text, const std::string&, MessageIcon icon) override {
        messages.push_back(text);
        icons.push_back(icon);
    }
    std::vector<std::string> messages;
    std::vector<MessageIcon> icons;
};

class PiccDebugInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.valid()); }
    // Creates any missing parent folders (as "sub/old.lst" needs) and returns the full path. A
    // later put of the same name replaces the text, which the hex tests rely on to reuse p.hex.
    std::string put(const std::string& name, const std::string& text) {
        const std::string path = joinPath(dir.path(), name);
        EXPECT_TRUE(makeDirectories(parentPath(path)));
        EXPECT_TRUE(writeFileAtomically(path, text));
        return path;
    }
    // The order of the source list fixes the file indexes the listing test expects: src/main.c is
    // 0, src/myutil.c is 1 and lib/UTIL.C is 2. The hex path is always p.hex, and every reader
    // reports to the same host, so messages from several readers accumulate in one list.
    CPiccDebugInfo reader(int cpuBits = 14) {
        return CPiccDebugInfo({joinPath(dir.path(), "src/main.c"), joinPath(dir.path(), "src/myutil.c"),
                               joinPath(dir.path(), "lib/UTIL.C")},
                              joinPath(dir.path(), "p.hex"), cpuBits, &host);
    }

    ScopedTempDir dir;
    RecordingHost host;
};

// Each character moves the total up four bits, and letters are not stopped at f. In "00g0" the g
// adds 16 at the 16s place, so 16*16 gives 0x100. In "0-1" the minus adds nothing, and an empty
// text gives 0.
TEST(HexTextTest, DigitsAndLettersCountFourBitsEach) {
    const std::pair<const char*, int> cases[] = {{"0000", 0}, {"01A0", 0x1A0}, {"ffff", 0xFFFF}, {"00g0", 0x100},
                                                 {"0-1", 1},  {"", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(HexTextToInt(text), value) << text;
}

// The low bits give the kind: c=1, s=2, i=3, l=4, f=5, d=6, b=7, S=8. Bit 0x80 marks signed and is
// cleared by a leading "u". Bit 0x40 comes with a pointer, so "*.4i" is 0x80|0x40|0x03 = 0xC3. A
// lone "x" keeps only the sign bit, and a lone "u" gives 0.
TEST(HexTextTest, TypeLettersGiveTypeSignAndPointer) {
    const std::pair<const char*, uint8_t> cases[] = {
        {"uc", 0x01}, {"c", 0x81}, {"*.4i", 0xC3}, {"ui", 0x03}, {"s", 0x82}, {"ul", 0x04},
        {"f", 0x85},  {"d", 0x86}, {"ub", 0x07},   {"S", 0x88},  {"x", 0x80}, {"u", 0x00},
    };
    for (const auto& [letters, code] : cases) EXPECT_EQ(TypeLettersToCode(letters), code) << letters;
}

TEST_F(PiccDebugInfoTest, ListingMarkersGiveTheFirstCodeAddressAfterThem) {
    const std::string listing = put("p.lst",
                                    "header line\n"
                                    "      1         ;src/main.c: 3: void main(void)\n"
                                    "      2         ;src/main.c: 5:     ticks++;\n"   // replaced by the next marker
                                    "      3 0010  0AA\n"                              // 17 characters: too short
                                    "      4 00G0  0AA0    INCF _ticks,F\n"            // address not hexadecimal
                                    "      5 001A  0AA0    INCF _ticks,F\n"
                                    "      6 001B  0AA1    INCF _ticks,F\n"            // no marker pending
                                    "      7         ;util.c: 12: x = 1;\n"            // lib/UTIL.C, not myutil.c
                                    "      8 0020  3001    MOVLW 1\n"
                                    "      9         ;other.c:40: y = 2;\n"           // not a project file
                                    "     10 0030  3002    MOVLW 2\r\n"
                                    "     11         ;src/myutil.c: 7: z();\n"
                                    "     12 0031  2005    CALL _z\n");
    std::vector<LineAddrInfo> lines;
    CPiccDebugInfo info = reader();
    // A marker stays pending until the first later line that has a hexadecimal address and is long
    // enough. That line takes the marker's file and C line, and the marker is then used up.
    ASSERT_TRUE(info.ReadListing(listing, lines));
    struct Expected {
        uint32_t address;
        int32_t file;
        uint32_t line;
    };
    const Expected expected[] = {{0x1A, 0, 5}, {0x20, 2, 12}, {0x30, -1, 40}, {0x31, 1, 7}};
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].address, expected[i].address);
        // The assembly line field holds the code address in every row.
        EXPECT_EQ(lines[i].asmLine, expected[i].address);
        EXPECT_EQ(lines[i].fileIndex, expected[i].file);
        EXPECT_EQ(lines[i].cLine, expected[i].line);
    }
    // Matching ignores case ("MAIN.C" finds src/main.c) but needs the whole file name, so the tail
    // "ain.c" does not match.
    EXPECT_EQ(info.FindSourceIndex("MAIN.C"), 0);
    EXPECT_EQ(info.FindSourceIndex("ain.c"), -1);
    // Malformed or unmatched listing lines are skipped without any report.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PiccDebugInfoTest, SymbolsTakeTheirTypesFromTheSdbFile) {
    const std::string sdb = put("p.sdb",
                                "[v _ticks 0 uc 0 0 0 1 0 ]\n"
                                "[v _total 0 i 0 0 0 2 0 ]\n"
                                "[v _flag 0 b 0 0 0 1 0 ]\n"
                                "[v _table 0 c 0 0 0 80 0 ]\n"
                                "[f _main 0 v 0 0 0 0 0 ]\n");
    const std::string map = put("p.map",
                                "_early BANK0 0020\n"
                                "Symbol Table\n"
                                "_ticks                  BANK0        0021\n"
                                "_total  bssCOMMON  0070\n"
                                "_flag   nvBANK1    123\n"
                                "_table  cstackCOMMON 0030\n"
                                "plain   BANK0      0040\n"
                                "_abs    (abs)      0003\n"
                                "   indented BANK0 0050\n");
    CPiccDebugInfo info = reader();
    // The types are read from the .sdb file before the map is read; each map symbol then takes the
    // type and size of the .sdb entry with its name.
    ASSERT_TRUE(info.ReadSdb(sdb));
    std::vector<SymbolInfo> symbols;
    ASSERT_TRUE(info.ReadMapSymbols(map, symbols));
    struct Expected {
        const char* name;
        uint32_t address, bit, size;
        uint8_t type;
    };
    // Only lines after "Symbol Table" count, so _early is skipped, as are the "(abs)" line and the
    // indented line. The leading underscore is stripped from names. A bit symbol's map value
    // counts bits: 0x123 is 291, and 291/8 gives byte 0x24 with bit 3. "plain" has no .sdb entry,
    // so its type and size stay 0.
    const Expected expected[] = {{"ticks", 0x21, 0, 1, 0x01},  {"total", 0x70, 0, 2, 0x83}, {"flag", 0x24, 3, 1, 0x87},
                                 {"table", 0x30, 0, 50, 0x81}, {"plain", 0x40, 0, 0, 0x00}};
    ASSERT_EQ(symbols.size(), std::size(expected));
    for (size_t i = 0; i < symbols.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(symbols[i].name, expected[i].name);
        EXPECT_EQ(symbols[i].address, expected[i].address);
        EXPECT_EQ(symbols[i].bit, expected[i].bit);
        EXPECT_EQ(symbols[i].size, expected[i].size);
        EXPECT_EQ(symbols[i].typeCode, expected[i].type);
        EXPECT_EQ(symbols[i].memoryClass, 2);
    }
}

// With 14-bit words, each odd address holds a word's high byte and is masked to 0x3F, so bytes 1
// and 3 become 0x3F. With 16 bits they keep 0xFF. The return value, 4, is the number of bytes
// stored.
TEST_F(PiccDebugInfoTest, HexImageMasksTheHighByteOfFourteenBitWords) {
    // Bytes at 0x0001..0x0004, under an extended base of zero.
    put("p.hex", ":020000040000FA\n:04000100FFFFFFFFFF\n:00000001FF\n");
    for (const int bits : {14, 16}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> image(8, 0);
        CPiccDebugInfo info = reader(bits);
        EXPECT_EQ(info.ReadHex(image), 4);
        const uint8_t high = bits == 14 ? 0x3F : 0xFF;
        EXPECT_EQ(image, (std::vector<uint8_t>{0, high, 0xFF, high, 0xFF, 0, 0, 0}));
    }
}

TEST_F(PiccDebugInfoTest, HexForAnotherAddressRangeIsRefusedWhole) {
    const std::string data = ":0100000011EE\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"linear base 0x10000", data + ":020000040001F9\n" + data + ":00000001FF\n"},
        {"segment base 0x100", data + ":020000020010EC\n" + data + ":00000001FF\n"},
        {"base without data after it", data + ":020000040001F9\n:00000001FF\n"},
        {"data past the image", data + ":01000800FFF8\n:00000001FF\n"},
        {"record across the image's end", data + ":02000700FFFFF9\n:00000001FF\n"},
    };
    const std::string hex = joinPath(dir.path(), "p.hex");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("p.hex", c.text);
        host.messages.clear();
        // The 0x55 fill shows whether any byte was written before the refusal.
        std::vector<uint8_t> image(8, 0x55);
        CPiccDebugInfo info = reader();
        EXPECT_EQ(info.ReadHex(image), 0);
        EXPECT_EQ(host.messages, std::vector<std::string>{hex + " File Format Error."});
        // Nothing of the file is stored, not even the records before the fault.
        EXPECT_EQ(image, std::vector<uint8_t>(8, 0x55));
    }
}

TEST_F(PiccDebugInfoTest, ReadersReportTheirFileOnce) {
    std::vector<uint8_t> image(8, 0);
    CPiccDebugInfo info = reader();
    // A missing file returns -1. A file with only the end record returns 0 and reports nothing,
    // which is why three zero results produce only two format errors.
    EXPECT_EQ(info.ReadHex(image), -1);
    put("p.hex", ":00000001FF\n");
    EXPECT_EQ(info.ReadHex(image), 0);   // nothing stored: the load fails
    put("p.hex", ":0100000011EE\nnot a record\n:00000001FF\n");
    EXPECT_EQ(info.ReadHex(image), 0);
    put("p.hex", ":0100000011EF\n");   // bad checksum
    EXPECT_EQ(info.ReadHex(image), 0);
    std::vector<LineAddrInfo> lines;
    std::vector<SymbolInfo> symbols;
    EXPECT_FALSE(info.ReadListing(joinPath(dir.path(), "none.lst"), lines));
    EXPECT_FALSE(info.ReadSdb(joinPath(dir.path(), "none.sdb")));
    EXPECT_FALSE(info.ReadMapSymbols(joinPath(dir.path(), "none.map"), symbols));
    const std::string hex = joinPath(dir.path(), "p.hex");
    // Each report names the full path of its file once. The missing .lst, .sdb and .map files fail
    // to open without writing anything.
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 hex + " Open Failed.", hex + " File Format Error.", hex + " File Format Error.",
                                 joinPath(dir.path(), "none.lst") + " Open Failed.",
                                 joinPath(dir.path(), "none.sdb") + " Open Failed.",
                                 joinPath(dir.path(), "none.map") + " Open Failed."}));
    for (MessageIcon icon : host.icons) EXPECT_EQ(icon, MessageIcon::Error);
}

class LoadPiccDebugInfoTest : public PiccDebugInfoTest {
protected:
    // The listing is enciphered with the key file and the plain copy is removed, so the loader has
    // to decipher it again. The missing-file test shows that the enciphered copy is read from
    // p.aslib.
    void SetUp() override {
        PiccDebugInfoTest::SetUp();
        const std::string keyFile = put("library.key", "00112233445566778899AABBCCDDEEFF\n");
        keys = std::make_unique<LibraryKeyService>(keyFile);
        ASSERT_TRUE(keys->ok());
        project.projectPath = joinPath(dir.path(), "p.tzp");
        project.projectFolder = dir.path();
        // The code image is twice romSize, so 16 gives the 32 bytes checked below.
        project.device.romSize = 16;
        project.device.cpuBits = 14;
        project.AddFile(put("main.c", "void main(void) {}\n"));
        // One record of four bytes at address 0; 0x30 and 0x28 are below 0x3F, so 14-bit masking
        // leaves them as written.
        put("p.hex", ":0400000001300A2899\n:00000001FF\n");
        put("p.map", "Symbol Table\n_ticks BANK0 0021\n");
        put("p.sdb", "[v _ticks 0 uc 0 0 0 1 0 ]\n");
        const std::string listing = put("p.lst", "      1         ;main.c: 1: void main(void) {}\n"
                                                 "      2 0000  3001    MOVLW 1\n");
        ASSERT_TRUE(EncipherListing(listing, nullptr, *keys));
        std::filesystem::remove(listing);
        // Listings of other runs and the tools' temporaries stay where they are.
        put("sub/old.lst", "kept\n");
        put("lib.as", "kept\n");
    }

    std::unique_ptr<LibraryKeyService> keys;
    CProject project;
};

TEST_F(LoadPiccDebugInfoTest, FillsTheTablesAndDeletesOnlyTheListingItDeciphered) {
    // ClearDebugInfo runs before each load so the tables of the first series don't add to the
    // second. The second load succeeds too, so each load deciphers p.lst afresh.
    for (const int series : {1, 0}) {
        SCOPED_TRACE(series);
        project.device.series = static_cast<uint8_t>(series);
        project.ClearDebugInfo();
        ASSERT_TRUE(LoadPiccDebugInfo(project, &host, *keys));
        ASSERT_EQ(project.lines.size(), 1u);
        EXPECT_EQ(project.lines[0].fileIndex, 0);
        EXPECT_EQ(project.lines[0].cLine, 1u);
        ASSERT_EQ(project.symbols.size(), 1u);
        // Every series takes the types of the compiler's symbol-type file.
        EXPECT_EQ(project.symbols[0].typeCode, 0x01);
        EXPECT_EQ(project.symbols[0].size, 1u);
        ASSERT_EQ(project.codeImage.size(), 32u);
        // Byte 4 lies past the hex record and stays 0.
        EXPECT_EQ(std::vector<uint8_t>(project.codeImage.begin(), project.codeImage.begin() + 5),
                  (std::vector<uint8_t>{0x01, 0x30, 0x0A, 0x28, 0x00}));
        EXPECT_FALSE(fileExists(joinPath(dir.path(), "p.lst")));
        EXPECT_TRUE(fileExists(joinPath(dir.path(), "sub/old.lst")));
        EXPECT_TRUE(fileExists(joinPath(dir.path(), "lib.as")));
    }
    EXPECT_EQ(project.symbolTypeFile, joinPath(dir.path(), "p.sdb"));
    EXPECT_TRUE(host.messages.empty());
}

// A build of a series-0 chip that left no symbol-type file debugs without
// types; a series-1 build without one fails, naming it.
TEST_F(LoadPiccDebugInfoTest, WithoutASymbolTypeFileOnlySeriesOneFails) {
    std::filesystem::remove(joinPath(dir.path(), "p.sdb"));
    project.device.series = 0;
    ASSERT_TRUE(LoadPiccDebugInfo(project, &host, *keys));
    ASSERT_EQ(project.symbols.size(), 1u);
    // With no .sdb file, series 0 still loads the map symbols, but their type and size stay 0.
    EXPECT_EQ(project.symbols[0].typeCode, 0x00);
    EXPECT_EQ(project.symbols[0].size, 0u);
    EXPECT_TRUE(host.messages.empty());

    project.device.series = 1;
    // The tables are cleared before the series-1 attempt so the earlier symbols can't be mistaken
    // for its result.
    project.ClearDebugInfo();
    EXPECT_FALSE(LoadPiccDebugInfo(project, &host, *keys));
    EXPECT_EQ(host.messages, std::vector<std::string>{joinPath(dir.path(), "p.sdb") + " Open Failed."});
}

TEST_F(LoadPiccDebugInfoTest, AMissingFileFailsTheLoadWithItsMessage) {
    project.device.series = 1;
    std::filesystem::remove(joinPath(dir.path(), "p.map"));
    EXPECT_FALSE(LoadPiccDebugInfo(project, &host, *keys));
    EXPECT_EQ(host.messages, std::vector<std::string>{joinPath(dir.path(), "p.map") + " Open Failed."});
    // The listing from p.aslib is gone after the load, even though the load failed on the map.
    EXPECT_FALSE(fileExists(joinPath(dir.path(), "p.lst")));

    host.messages.clear();
    std::filesystem::remove(joinPath(dir.path(), "p.aslib"));
    // A stale plain listing is written while p.aslib is missing, so the load fails before anything
    // is deciphered.
    put("p.lst", "      1         ;main.c: 1: stale\n      2 0000  3001    MOVLW 1\n");
    EXPECT_FALSE(LoadPiccDebugInfo(project, &host, *keys));
    EXPECT_EQ(host.messages, std::vector<std::string>{joinPath(dir.path(), "p.aslib") + " Open Failed."});
    // A listing the loader did not write is not its to delete.
    EXPECT_TRUE(fileExists(joinPath(dir.path(), "p.lst")));
}

}  // namespace
}  // namespace quenlor::ide::test

// The assembler debug-information reader on small dumps, maps and listings,
// and the loader over the files an assembler build leaves in the project
// folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/debug/cof_debug_info.h"
#include "ide/model/project.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::ide::test {
namespace {

// Keeps only the message text, so a test can compare the messages shown with an expected list.
class RecordingHost final : public ModelHost {
public:
    void showMessage(const std::string& text, const std::string&, MessageIcon) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Section lines give name, kind, address and memory; the code_main address 0x000100 is the code
// base added to a line entry's address, so entry 0001 becomes 0x101. The symbol lines give data
// addresses, such as 0x22 for _count.
constexpr const char* kMap =
    "vxlink map\n"
    "                code_main       code   0x000100    program   0x000004\n"
    "                xcode_main       code   0x000300    program   0x000004\n"
    "                udata_count       udata   0x000020       data   0x000002\n"
    "  _counter   0x000030   data   main.asm\n"
    "  _count   0x000022   data   main.asm\n"
    "  _table   0x000040   data   main.asm\n"
    "  _pair   0x000050   data   main.asm\n"
    "  _shape   0x000058   data   main.asm\n";

// Each reserve is followed by its ICODE type line; _table and _pair are db blocks ended by an
// empty line, and their rows give the element sizes.
constexpr const char* kListing =
    "; main.asm\n"
    "_counter res 4\n"
    "; ICODE long-int _counter\n"
    "_count res 6\n"
    "; ICODE int _count\n"
    "_table\n"
    "db 1, 2, 3\n"
    "db 4, 5\n"
    "\n"
    "_pair\n"
    "db 1, 2\n"
    "db 3, 4\n"
    "\n"
    "_shape res 4\n"
    "; ICODE struct _shape\n";

class CofDebugInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.valid());
        // The order sets the file index: main.asm 0, util.asm 1, gen.c 2.
        reader.SetFiles({path("main.asm"), path("util.asm"), path("gen.c")});
        reader.SetCofvPath(path("p.cofv"));
        reader.SetHexPath(path("p.hex"));
        reader.SetHost(&host);
    }
    std::string path(const std::string& name) const { return joinPath(dir.path(), name); }
    // Creates parent folders first, so names like "My Src/x.asm" work.
    void put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(makeDirectories(parentPath(path(name))));
        ASSERT_TRUE(writeFileAtomically(path(name), text));
    }
    bool read(std::vector<SymbolInfo>& symbols, std::vector<LineAddrInfo>& lines) {
        return reader.ReadCofv(symbols, lines);
    }
    // A symbol table row with value 0 in D_udata; the tests expect its address to come from the
    // map.
    static std::string dataSymbol(const std::string& name) {
        return " _" + name + " 0x00000000 T_NULL   DT_NON       C_EXT     0 D_udata\n";
    }
    static std::string section(const std::string& name, int length) {
        return "Section Header\nName                    " + name + "\nlength                 = " +
               std::to_string(length) + "\n";
    }

    ScopedTempDir dir;
    RecordingHost host;
    CDebuggerFormat reader;
};

TEST_F(CofDebugInfoTest, LineEntries) {
    struct Case {
        const char* text;
        bool kept;
        uint32_t address, asmLine;
        int file;
    };
    // Address 001A plus the code base 0x100 gives 0x11A; FFFFF keeps only its low 16 bits, 0xFFFF,
    // before the base is added.
    const Case cases[] = {
        {"12 001A main.asm", true, 0x11A, 12, 0},
        {"12\t001A\tutil.asm", true, 0x11A, 12, 1},
        {"7 FFFFF UTIL.ASM", true, 0x100 + 0xFFFF, 7, 1},   // 16 bits of address, letter case aside
        {"3 0002 other.asm", false, 0, 0, -1},               // not in the project
        {"3 0002", false, 0, 0, -1},                         // no file
        {"", false, 0, 0, -1},
    };
    // A map and dump are read first, so the reader has code base 0x100 before any entry is parsed.
    put("p.map", "map\n                code_main       code   0x000100    program   0x000004\n");
    put("p.cofv", "COFF\n" + section("code_main", 4));
    std::vector<SymbolInfo> symbols;
    std::vector<LineAddrInfo> lines;
    ASSERT_TRUE(read(symbols, lines));
    ASSERT_EQ(reader.codeBase(), 0x100u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<LineAddrInfo> record = reader.ParseLineEntry(c.text);
        ASSERT_EQ(record.has_value(), c.kept);
        if (!record) continue;
        EXPECT_EQ(record->address, c.address);
        EXPECT_EQ(record->asmLine, c.asmLine);
        EXPECT_EQ(record->fileIndex, c.file);
        // Assembler entries carry no C line.
        EXPECT_EQ(record->cLine, 0u);
    }
    // A full path is taken as it stands, also with a blank in it.
    put("My Src/x.asm", "");
    reader.SetFiles({path("My Src/x.asm")});
    const std::optional<LineAddrInfo> full = reader.ParseLineEntry("5 0003 " + path("My Src/x.asm"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->fileIndex, 0);
}

TEST_F(CofDebugInfoTest, SymbolEntries) {
    // The memory class follows the section: 0 for code_main, 2 for .idata; the address reads as
    // hexadecimal with or without 0x.
    const std::optional<SymbolInfo> code = reader.ParseSymbolEntry("main code_main 0x0010");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->name, "main");
    EXPECT_EQ(code->memoryClass, 0);
    EXPECT_EQ(code->address, 0x10u);
    const std::optional<SymbolInfo> data = reader.ParseSymbolEntry("buf\t.idata\t2A");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->memoryClass, 2);
    EXPECT_EQ(data->address, 0x2Au);
    EXPECT_EQ(data->size, 0u);
    // A leading blank or a missing address gives no symbol; a name longer than 63 characters is
    // cut to 63.
    EXPECT_FALSE(reader.ParseSymbolEntry(" main code_main 0x0010"));
    EXPECT_FALSE(reader.ParseSymbolEntry("main code_main"));
    EXPECT_EQ(reader.ParseSymbolEntry(std::string(80, 'n') + " s 1")->name, std::string(63, 'n'));
}

TEST_F(CofDebugInfoTest, CodeBasesFromTheSectionNameAndTheMap) {
    struct Case {
        const char* name;
        std::string map;
        std::string dump;
        bool ok;
        uint32_t base;
    };
    const std::string entry = "Line Number Table\nLine Address File\n4 0001 main.asm\n\n";
    // Entry 0001: a c_ section, or a beta map with a c_ section first, gives 0x001; the map's
    // code_main base gives 0x101; a missing map or a dump not starting with COFF fails.
    const Case cases[] = {
        {"c_ section: no map needed", "", "COFF\n" + section("c_main_0200", 3) + entry, true, 0x001},
        {"from the map, whole name", kMap, "COFF\n" + section("code_main", 4) + entry, true, 0x101},
        {"beta map keeps the base", "beta map\n" + std::string(kMap),
         "COFF\n" + section("c_x", 1) + section("code_main", 4) + entry, true, 0x001},
        {"missing map fails the load", "", "COFF\n" + section("code_main", 4) + entry, false, 0},
        {"not a dump", kMap, "CORE\n" + section("code_main", 4) + entry, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case so no case reads the previous case's map.
        std::remove(path("p.map").c_str());
        if (!c.map.empty()) put("p.map", c.map);
        put("p.cofv", c.dump);
        host.messages.clear();
        std::vector<SymbolInfo> symbols;
        std::vector<LineAddrInfo> lines;
        EXPECT_EQ(read(symbols, lines), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(lines.empty());
            // Only a dump that begins with COFF gets as far as the map, so only it reports that
            // the map could not be opened.
            const std::vector<std::string> expected =
                c.dump.rfind("COFF", 0) == 0 ? std::vector<std::string>{path("p.map") + " Open Failed."}
                                             : std::vector<std::string>{};
            EXPECT_EQ(host.messages, expected);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].address, c.base);
    }
}

TEST_F(CofDebugInfoTest, DataSymbolsTakeAddressFromTheMapAndSizesFromTheListing) {
    put("p.map", kMap);
    put("p.lst", kListing);
    // Three sections with symbol tables; the empty line after "nowhere" ends its table, so
    // "ignored" is skipped until the next "Symbol Table" header, which holds the code symbol main.
    put("p.cofv", "COFF dump\n" + section("udata_count", 6) + "\nSymbol Table\nName Value\n" + dataSymbol("count") +
                      "\n" + section("udata_counter", 4) + "Symbol Table\nhead\n" + dataSymbol("counter") + "\n" +
                      section("idata_table", 5) + "Symbol Table\nhead\n" + dataSymbol("table") + dataSymbol("pair") +
                      dataSymbol("shape") + dataSymbol("nowhere") + "\n" + dataSymbol("ignored") +
                      "Symbol Table\nhead\nmain code_main 0x0003\n\n");
    std::vector<SymbolInfo> symbols;
    std::vector<LineAddrInfo> lines;
    ASSERT_TRUE(read(symbols, lines));
    // count, counter, table, pair, shape, nowhere and main, in the order of the dump.
    ASSERT_EQ(symbols.size(), 7u);
    auto sizes = [](const SymbolInfo& s, size_t n) {
        return std::vector<uint32_t>(s.elementSizes.begin(), s.elementSizes.begin() + std::ptrdiff_t(n));
    };
    // count: 6 bytes of int, never the line of _counter.
    EXPECT_EQ(symbols[0].name, "count");
    EXPECT_EQ(symbols[0].address, 0x22u);
    EXPECT_EQ(symbols[0].memoryClass, 1);
    EXPECT_EQ(symbols[0].size, 6u);
    EXPECT_EQ(sizes(symbols[0], 4), (std::vector<uint32_t>{2, 2, 2, 0}));
    EXPECT_EQ(symbols[1].address, 0x30u);
    // counter is a long-int reserve of 4 bytes: one element of 4.
    EXPECT_EQ(sizes(symbols[1], 2), (std::vector<uint32_t>{4, 0}));
    // The reserve's type word is the symbol's type; a data block has none.
    EXPECT_EQ(symbols[0].typeCode, 0x83);
    EXPECT_EQ(symbols[1].typeCode, 0x84);
    EXPECT_EQ(symbols[2].typeCode, 0x00);
    EXPECT_EQ(symbols[4].typeCode, 0x88);
    // Data blocks: rows of three and two values, then rows of equal length.
    EXPECT_EQ(symbols[2].address, 0x40u);
    EXPECT_EQ(symbols[2].size, 5u);
    // _table's rows "db 1, 2, 3" and "db 4, 5" give sizes 3 and 2 and a total of 5; unequal rows
    // set irregular, while _pair's two rows of 2 do not.
    EXPECT_EQ(sizes(symbols[2], 3), (std::vector<uint32_t>{3, 2, 0}));
    EXPECT_EQ(symbols[2].irregular, 1u);
    EXPECT_EQ(sizes(symbols[3], 3), (std::vector<uint32_t>{2, 2, 0}));
    EXPECT_EQ(symbols[3].irregular, 0u);
    EXPECT_EQ(symbols[4].irregular, 1u);   // a structure
    // Not in the map: address and class stay 0.
    EXPECT_EQ(symbols[5].name, "nowhere");
    EXPECT_EQ(symbols[5].memoryClass, 0);
    EXPECT_EQ(symbols[5].address, 0u);
    // The empty line ended that table; the next one is read again.
    EXPECT_EQ(symbols[6].name, "main");
    EXPECT_EQ(symbols[6].address, 3u);
}

TEST_F(CofDebugInfoTest, CLinesFromTheGeneratedAssemblerFile) {
    put("gen.c", "int x;\nvoid f(void)\n{\n  x = 1;\n  x = 2;\n}\n");
    put("gen.asm",
        "; gen.c:2:  _entry f\n"        // 1
        "\t.line\t4; gen.c x = 1;\n"    // 2
        "  movlw 1\n"                   // 3
        "  movwf _x\n"                  // 4
        "\t.line\t5; gen.c x = 2;\n"    // 5
        "  movlw 2\n");                 // 6
    put("p.cofv", "COFF\n" + section("c_gen", 4) + "Line Number Table\nhead\n3 0000 gen.asm\n6 0002 gen.asm\n\n");
    std::vector<SymbolInfo> symbols;
    std::vector<LineAddrInfo> lines;
    ASSERT_TRUE(read(symbols, lines));
    ASSERT_EQ(lines.size(), 2u);
    // The entries name gen.asm yet carry gen.c's file index 2.
    EXPECT_EQ(lines[0].fileIndex, 2);
    EXPECT_EQ(lines[0].cLine, 4u);
    EXPECT_EQ(lines[1].cLine, 5u);
    // A missing generated file drops the entry.
    std::remove(path("gen.asm").c_str());
    EXPECT_FALSE(reader.ParseLineEntry("3 0000 gen.asm"));
    // The C file's line holding a text, after the last one found.
    EXPECT_EQ(reader.FindLineInFile("x=\t2;"), 0u);   // line 5 lies before the last C line
    // A fresh reader starts with no C line found yet.
    CDebuggerFormat fresh;
    fresh.SetFiles({path("gen.c")});
    put("gen.asm", "\tinline x=2;\n  nop\n");
    fresh.SetCofvPath(path("p.cofv"));
    const std::optional<LineAddrInfo> inlined = fresh.ParseLineEntry("2 0000 gen.asm");
    ASSERT_TRUE(inlined);
    EXPECT_EQ(inlined->cLine, 0u);   // the remembered line is not in the C file
    EXPECT_EQ(fresh.FindLineInFile("x=2;"), 0u);
    CDebuggerFormat other;
    other.SetFiles({path("gen.c")});
    other.SetCofvPath(path("p.cofv"));
    put("gen.asm", "x=2;inline\n  nop\n");
    put("gen.c", "int y;\nx=2;inline\n");
    EXPECT_EQ(other.ParseLineEntry("2 0000 gen.asm")->cLine, 2u);
}

// romSize 16 and cpuBits 14 give a 32-byte code image, two bytes per word, and the test expects
// the pump callback 16 times, as many as romSize.
TEST_F(CofDebugInfoTest, LoaderReadsTheBuildsFilesIntoTheProject) {
    CProject project;
    project.projectFolder = dir.path();
    project.projectPath = path("p.tzp");
    project.projectName = "p";
    project.device.romSize = 16;
    project.device.cpuBits = 14;
    put("main.asm", "");
    project.AddFile(path("main.asm"));
    put("p.map", kMap);
    put("p.lst", kListing);
    put("p.cofv", "COFF\n" + section("code_main", 2) +
                      "Line Number Table\nhead\n2 0000 main.asm\n3 0001 main.asm\n\n" + section("udata_count", 6) +
                      "Symbol Table\nhead\n" + dataSymbol("count") + "\n");
    // One Intel HEX data record of four bytes, 05 04 20 28, at address 0, then the end record.
    put("p.hex", ":0400000005042028AB\n:00000001FF\n");
    int pumped = 0;
    ASSERT_TRUE(LoadCofDebugInfo(project, reader, &host, [&] { ++pumped; }));
    EXPECT_EQ(pumped, 16);
    ASSERT_EQ(project.lines.size(), 2u);
    // Entry 0001 plus the map's code_main base 0x100.
    EXPECT_EQ(project.lines[1].address, 0x101u);
    ASSERT_EQ(project.symbols.size(), 1u);
    // count's address 0x22 comes from the map's _count line.
    EXPECT_EQ(project.symbols[0].address, 0x22u);
    ASSERT_EQ(project.codeImage.size(), 32u);
    EXPECT_EQ(project.codeImage[0], 0x05);
    EXPECT_EQ(project.codeImage[3], 0x28);
    EXPECT_TRUE(host.messages.empty());
    // An image without data fails the load.
    put("p.hex", ":00000001FF\n");
    project.symbols.clear();
    EXPECT_FALSE(LoadCofDebugInfo(project, reader, &host));
    std::remove(path("p.cofv").c_str());
    // Without the dump the load fails, and the host is told the dump could not be opened.
    EXPECT_FALSE(LoadCofDebugInfo(project, reader, &host));
    EXPECT_EQ(host.messages.back(), path("p.cofv") + " Open Failed.");
}

}  // namespace
}  // namespace quenlor::ide::test

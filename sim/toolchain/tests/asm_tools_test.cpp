/*
 * Exercises the assembler, linker and COFF dump tools end to end: each test writes sources and a
 * chip description into a fresh temporary folder, runs the tools there as child processes and
 * checks the HEX image, map, listing and console text they leave. The fixture copies one program
 * under the three tool names into bin/, so every run goes through the dispatch by start-up name. A
 * run's console output lands in the file "console", which a test reads right after the run it
 * checks. hexWords turns the HEX image into code words that are compared with encodings built from
 * the opcode table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "isa/opcode_table.h"
#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"
#include "sim/toolchain/tests/hex_words.h"

namespace quenlor::sim::toolchain {
namespace {

// A 14-bit chip with data from 0x20 to 0x7F; the linker places data from Start, which is why count
// lands at 0x20 in the first test.
constexpr const char* kDescription = "[Chip]\nName=QN14F02\nCpuBit=14\nCodeWords=2048\n[Data]\nStart=0x20\nEnd=0x7F\n";

// Two modules: main calls a routine of util across the link; data of both.
constexpr const char* kMain =
    "; main module\n"
    "count   res 2 int\n"
    "        org 0\n"
    "start:  call setup\n"
    "loop\n"
    "        incf count, f\n"
    "        goto loop\n";
// Has no org, so its code is relocatable and follows main's absolute words; flags and the five db
// bytes of table become data sections of their own.
constexpr const char* kUtil =
    "flags   res 1\n"
    "table\n"
    "    db 1, 2, 3\n"
    "    db 4, 5\n"
    "\n"
    "setup:  movlw 5\n"
    "        movwf flags\n"
    "        bsf flags, 3\n"
    "        return\n";

class AsmToolsTest : public ::testing::Test {
protected:
    // Every test starts with the three tool copies and the default sources; a test that needs
    // another chip or source overwrites just that file.
    void SetUp() override {
        ASSERT_TRUE(dir.valid());
        ASSERT_TRUE(makeDirectories(joinPath(dir.path(), "bin")));
        for (const char* tool : {"vxasm", "vxlink", "vxvo"})
            std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(dir.path(), std::string("bin/") + tool));
        write("device.ini", kDescription);
        write("main.asm", kMain);
        write("util.asm", kUtil);
    }
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(joinPath(dir.path(), name), text));
    }
    // A missing file reads as "<missing>", so a comparison fails with a visible value instead of
    // crashing the test.
    std::string read(const std::string& name) { return readFile(joinPath(dir.path(), name)).value_or("<missing>"); }
    bool exists(const std::string& name) { return fileExists(joinPath(dir.path(), name)); }
    // The test folder is the working folder, so relative names such as main.asm and device.ini
    // resolve there.
    ProcessResult run(const std::string& tool, std::vector<std::string> arguments) {
        ProcessRequest request;
        request.program = joinPath(dir.path(), "bin/" + tool);
        request.arguments = std::move(arguments);
        request.workingDir = dir.path();
        request.outputPath = joinPath(dir.path(), "console");
        return runProcess(request);
    }
    // Matches whole lines only, so the leading spaces of map rows must be given exactly.
    bool has(const std::string& name, const std::string& line) {
        for (const std::string& l : splitLines(read(name)))
            if (l == line) return true;
        return false;
    }
    std::vector<uint16_t> image(const std::string& name) {
        return test::hexWords(read(name));
    }
    // ASSERT_* inside this helper only leaves the helper, so a caller goes on after a failed step;
    // the output name is given without extension.
    void assembleAndLink(const std::string& output = "prog") {
        ASSERT_TRUE(run("vxasm", {"-c", "main.asm"}).succeeded()) << read("console");
        ASSERT_TRUE(run("vxasm", {"-c", "util.asm"}).succeeded()) << read("console");
        EXPECT_EQ(read("console"), "");
        ASSERT_TRUE(run("vxlink", {"-s", "device.ini", "-m", "-c", "main.o", "util.o", "-o", output}).succeeded())
            << read("console");
        EXPECT_EQ(read("console"), "");
    }

    ScopedTempDir dir;
};

TEST_F(AsmToolsTest, AssemblesLinksAndDumpsTwoModules) {
    assembleAndLink();
    // main is absolute at 0 (3 words), util's relocatable code follows it.
    using namespace isa;
    // Traced: main sits at 0 with three words (call, incf, goto), so util's code starts at 3 and
    // the call targets 3, and the goto goes back to loop at 1.
    EXPECT_EQ(image("prog.hex"),
              (std::vector<uint16_t>{callWord(14, 3), fileWord(INCF, 0x20), gotoWord(14, 1),
                                     literalWord(MOVLW, 5), fileWord(MOVWF, 0x22), bitWord(BSF, 0x22, 3),
                                     kReturnWord}));
    // Map: code bases, data sections and symbols, the code size.
    EXPECT_TRUE(has("prog.map", "                c_main_0000       code   0x000000    program   0x000003"));
    EXPECT_TRUE(has("prog.map", "                code_util       code   0x000003    program   0x000004"));
    // Data is laid out from Start: count's two bytes at 0x20-0x21, flags at 0x22, then table's
    // five bytes from 0x23.
    EXPECT_TRUE(has("prog.map", "                udata_count       udata   0x000020       data   0x000002"));
    EXPECT_TRUE(has("prog.map", "                idata_table       idata   0x000023       data   0x000005"));
    EXPECT_TRUE(has("prog.map", "  _flags   0x000022   data   util.asm"));
    // Seven is main's three words plus util's four.
    EXPECT_TRUE(has("prog.map", "7 program addresses used"));
    // Listing: reserve with its type, data block rows ended by an empty line.
    EXPECT_TRUE(has("prog.lst", "_count res 2"));
    EXPECT_TRUE(has("prog.lst", "; ICODE int _count"));
    EXPECT_NE(read("prog.lst").find("_table\ndb 1, 2, 3\ndb 4, 5\n\n"), std::string::npos) << read("prog.lst");
    EXPECT_TRUE(has("prog.lst", "     6  0001 13A0   incf count, f"));

    // vxvo prints its dump to the console, so the dump is read back from that file.
    ASSERT_TRUE(run("vxvo", {"prog.cof"}).succeeded());
    const std::string dump = read("console");
    EXPECT_EQ(dump.rfind("COFF", 0), 0u) << dump;
    EXPECT_NE(dump.find("Name                    code_util\n"), std::string::npos);
    EXPECT_NE(dump.find("Line Number Table\nLine     Address  File\n4        0000     main.asm\n"
                        "6        0001     main.asm\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("6        0000     util.asm\n"), std::string::npos);   // relative to its section
    EXPECT_NE(dump.find(" _count 0x00000000 T_NULL   DT_NON       C_EXT     0 D_udata\n"), std::string::npos);
    EXPECT_NE(dump.find("length                 = 5\n"), std::string::npos);
}

TEST_F(AsmToolsTest, OutputNamesDropTheLastExtensionOfTheName) {
    // "my.proj" loses only ".proj", so every output is my.<ext> and none keeps the project suffix.
    assembleAndLink("my.proj");
    for (const char* ext : {".hex", ".lst", ".map", ".cod", ".cof"}) {
        EXPECT_TRUE(exists(std::string("my") + ext)) << ext;
        EXPECT_FALSE(exists(std::string("my.proj") + ext)) << ext;
    }
}

// A register of bank 1 is written by its address, as the chip's data sheet
// names it: on the 14-bit form the word keeps the low seven bits and STATUS
// selects the bank. The 16-bit core has no bank select, so there the same
// operand is refused rather than landing on a register of bank 0.
TEST_F(AsmToolsTest, RegisterOperandsFollowTheChipsForm) {
    // Same data range as the 14-bit chip, but the 16-bit form accepts only register operands up to
    // 0x7F.
    constexpr const char* k16 = "[Chip]\nName=QN16M08\nCpuBit=16\nCodeWords=8192\n[Data]\nStart=0x20\nEnd=0x7F\n";
    using namespace isa;
    struct Case {
        const char* description;
        const char* instruction;
        uint16_t word;       // when it links
        const char* error;   // else the linker's line
    };
    // On the 14-bit form the linker keeps the low seven bits: TRISA (0x85) gives 0x05, 0x81 gives
    // 0x01, 0xFF gives 0x7F; 0x100 lies past both banks and is refused.
    const Case cases[] = {
        {kDescription, "movwf TRISA", fileWord(MOVWF, 0x05), nullptr},
        {kDescription, "clrf 0x81", fileWord(CLRF, 0x01), nullptr},
        {kDescription, "bcf 0xFF, 7", bitWord(BCF, 0x7F, 7), nullptr},
        {kDescription, "movf 0x86, w", fileWord(MOVF, 0x06, false), nullptr},
        {kDescription, "movwf 0x100", 0, "register out of range"},
        {kDescription, "bsf 0x100, 1", 0, "register or bit out of range"},
        {k16, "movwf 0x7F", fileWord(MOVWF, 0x7F), nullptr},
        {k16, "bsf 0x7F, 7", bitWord(BSF, 0x7F, 7), nullptr},
        {k16, "movwf TRISA", 0, "register out of range"},
        {k16, "clrf 0x80", 0, "register out of range"},
        {k16, "movf 0xFF, w", 0, "register out of range"},
        {k16, "bcf 0x81, 0", 0, "register or bit out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description == k16 ? "16-bit: " : "14-bit: ") + c.instruction);
        write("device.ini", c.description);
        write("x.asm", std::string("TRISA   equ 0x85\n        org 0\n        ") + c.instruction + "\n");
        // The previous case's image is removed, so exists and image see only this case's result.
        std::filesystem::remove(joinPath(dir.path(), "x.hex"));
        ASSERT_TRUE(run("vxasm", {"-c", "x.asm"}).succeeded()) << read("console");
        const ProcessResult linked = run("vxlink", {"-s", "device.ini", "-m", "-c", "x.o", "-o", "x"});
        // Operand range is checked when linking: the assembler must succeed for every case, even
        // those the linker refuses.
        if (c.error) {
            EXPECT_EQ(read("console"), std::string("x.asm:3: ERROR ") + c.error + "\n");
            EXPECT_FALSE(linked.succeeded());
            EXPECT_FALSE(exists("x.hex"));
            continue;
        }
        EXPECT_EQ(read("console"), "");
        ASSERT_TRUE(linked.succeeded());
        EXPECT_EQ(image("x.hex"), std::vector<uint16_t>{c.word});
    }
}

TEST_F(AsmToolsTest, FailuresNameTheirCause) {
    struct Case {
        const char* name;
        std::string source;
        const char* tool;  // where it fails
        const char* text;
    };
    // tool names where the run must stop; an empty tool means neither step fails, so the warning
    // alone still leaves an image.
    const std::vector<Case> cases = {
        {"unknown instruction", "  frob 3\n", "vxasm", "x.asm:1: ERROR unknown instruction \"frob\""},
        {"error marker", "  nop ; vxasm: error broken\n", "vxasm", "x.asm:1: ERROR broken"},
        {"undefined symbol", "  call nowhere\n", "vxlink", "x.asm:1: ERROR undefined symbol \"nowhere\""},
        {"link marker", "  nop ; vxlink: error late\n", "vxlink", "x.asm:1: ERROR late"},
        {"warning only", "  nop ; vxlink: warning mild\n", "", "x.asm:1: WARNING mild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("x.asm", c.source);
        std::filesystem::remove(joinPath(dir.path(), "x.hex"));
        const ProcessResult assembled = run("vxasm", {"-c", "x.asm"});
        if (std::string(c.tool) == "vxasm") {
            // An assembler error stops with exit code 1 and the case never reaches the linker.
            EXPECT_EQ(assembled.exitCode, 1);
            EXPECT_EQ(read("console"), std::string(c.text) + "\n");
            continue;
        }
        ASSERT_TRUE(assembled.succeeded()) << read("console");
        const ProcessResult linked = run("vxlink", {"-s", "device.ini", "-m", "-c", "x.o", "-o", "x"});
        EXPECT_EQ(read("console"), std::string(c.text) + "\n");
        // Linking succeeds and writes x.hex only in the warning case, whose tool is empty.
        EXPECT_EQ(linked.succeeded(), std::string(c.tool).empty());
        EXPECT_EQ(exists("x.hex"), std::string(c.tool).empty());
    }
    // The linker requires the chip's description.
    ASSERT_TRUE(run("vxasm", {"-c", "main.asm"}).succeeded());
    std::filesystem::remove(joinPath(dir.path(), "device.ini"));
    EXPECT_EQ(run("vxlink", {"-s", "device.ini", "-m", "-c", "main.o", "-o", "p"}).exitCode, 1);
    // Without the chip description the message carries no file and line prefix.
    EXPECT_EQ(read("console"), "ERROR cannot open the chip description device.ini\n");
    // The dump tool reads only the linker's COFF files.
    write("fake.cof", "not coff\n");
    // A file that is not the linker's COFF output is refused with exit code 1.
    EXPECT_EQ(run("vxvo", {"fake.cof"}).exitCode, 1);
    EXPECT_EQ(read("console"), "ERROR fake.cof is not a COFF file\n");
}

}  // namespace
}  // namespace quenlor::sim::toolchain

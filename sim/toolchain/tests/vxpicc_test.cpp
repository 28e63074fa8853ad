/*
 * Runs the C compiler as a child process on small sources in a fresh temporary folder and checks
 * its image, listing, map, symbol file, error file x.err and the journal it appends. Each run sets
 * QUENLOR_TOOL_JOURNAL to the folder's journal file, so a test can compare what the tool received
 * with what it passed. Markers in source comments steer a run: warnings and errors reach x.err,
 * no-image suppresses the HEX, crash ends the run by a signal and sleep holds it past a timeout.
 */
#include <gtest/gtest.h>

#include <map>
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
#include "sim/toolchain/tool_journal.h"

namespace quenlor::sim::toolchain {
namespace {

class VxpiccTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.valid()); }
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(joinPath(dir.path(), name), text));
    }
    std::string read(const std::string& name) { return readFile(joinPath(dir.path(), name)).value_or("<missing>"); }
    bool exists(const std::string& name) { return fileExists(joinPath(dir.path(), name)); }
    ProcessResult run(std::vector<std::string> arguments) {
        ProcessRequest request;
        request.program = VXPICC_STAND_IN;
        request.arguments = std::move(arguments);
        request.workingDir = dir.path();
        // Gives every run the same journal file inside the test folder, so entries from several
        // runs accumulate there.
        request.environment[kToolJournalVariable] = joinPath(dir.path(), "journal");
        request.outputPath = joinPath(dir.path(), "console");
        return runProcess(request);
    }
    // Code words by address from the HEX image.
    std::vector<uint16_t> image(const std::string& name) {
        return test::hexWords(read(name));
    }

    ScopedTempDir dir;
};

// count has an initial value and is char-sized, wide is an int without one, so with RUNTIME=init
// only count gets start-up code; tick is only declared here and lives in tick.c.
constexpr const char* kMain =
    "#include <chip.h>\n"
    "unsigned char count = 7;\n"
    "int wide;\n"
    "void tick(void);\n"
    "void main(void)\n"
    "{\n"
    "    wide = 0x1234;\n"
    "    while (1) {\n"
    "        tick();\n"
    "        count++;\n"
    "    }\n"
    "}\n";
// wide is extern here, so both files use the same two bytes at 0x21-0x22.
constexpr const char* kTick = "extern int wide;\nvoid tick(void) { ++wide; return; }\n";

// The words of a small program, decoded through the table's masks, are the
// instructions the source asked for, in both forms; a success prints nothing.
TEST_F(VxpiccTest, WordsDecodeToWhatTheSourceMeant) {
    write("main.c", kMain);
    write("tick.c", kTick);
    for (const unsigned bits : {14u, 16u}) {
        SCOPED_TRACE(bits);
        const ProcessResult r =
            run({"--output=demo.hex", "--model=" + std::to_string(bits), "--size=1024", "--chip=66f123", "--fsr=0",
                 "--bank=1", "--mtp=0", "--series=1", "--interrupt=0", "--RUNTIME=init", "main.c", "tick.c"});
        ASSERT_TRUE(r.succeeded()) << r.describe() << read("console");
        EXPECT_EQ(read("console"), "");
        EXPECT_EQ(read("x.err"), "");
        const std::vector<uint16_t> w = image("demo.hex");
        std::vector<isa::Instruction> in;
        for (const uint16_t word : w) in.push_back(isa::decode(word, bits));
        // 17 words: four of start-up, eight for main (a load and store for each byte of wide, the
        // call, incf, goto and return), and the remaining five for tick.
        ASSERT_EQ(in.size(), 17u);
        // Start-up: count = 7 (RUNTIME=init), call main, halt loop.
        EXPECT_EQ(in[0].row, isa::MOVLW);
        EXPECT_EQ(in[0].literal, 7);
        EXPECT_EQ(in[1].row, isa::MOVWF);
        EXPECT_EQ(in[1].file, 0x20);
        EXPECT_EQ(in[2].row, isa::CALL);
        EXPECT_EQ(in[2].target, 4);
        EXPECT_EQ(in[3].row, isa::GOTO);
        // The halt loop at 3 jumps to itself once main returns.
        EXPECT_EQ(in[3].target, 3);
        // main: wide = 0x1234 (low byte first at 0x21), the loop, return.
        EXPECT_EQ(in[4].literal, 0x34);
        EXPECT_EQ(in[5].file, 0x21);
        EXPECT_EQ(in[6].literal, 0x12);
        EXPECT_EQ(in[7].file, 0x22);
        EXPECT_EQ(in[8].row, isa::CALL);
        // tick starts at 12, right after main's return at 11.
        EXPECT_EQ(in[8].target, 12);
        EXPECT_EQ(in[9].row, isa::INCF);
        EXPECT_EQ(in[9].file, 0x20);
        EXPECT_TRUE(in[9].toFile);
        EXPECT_EQ(in[10].row, isa::GOTO);
        // The loop's goto leads back to the call at 8, so the return at 11 is never reached from
        // the loop.
        EXPECT_EQ(in[10].target, 8);
        EXPECT_EQ(w[11], isa::kReturnWord);
        // tick: ++ on an int carries into its high byte.
        EXPECT_EQ(in[12].row, isa::INCF);
        // Skip if Zero is clear: the high byte at 0x22 is incremented only when the low byte
        // wrapped round to zero.
        EXPECT_EQ(in[13].row, isa::BTFSC);
        EXPECT_EQ(in[13].file, isa::kStatusRegister);
        EXPECT_EQ(in[13].bit, isa::kZeroBit);
        EXPECT_EQ(in[14].file, 0x22);
        EXPECT_EQ(w[15], isa::kReturnWord);
        EXPECT_TRUE(isa::isCallWord(bits, w[2]));
    }
    EXPECT_NE(read("demo.map").find("__main       code   0x000000"), std::string::npos);
    const std::string map = read("demo.map");
    const size_t symbols = map.find("Symbol Table\n");
    ASSERT_NE(symbols, std::string::npos);
    // The first row after the Symbol Table header is count, at 0x20 in bank 0.
    EXPECT_EQ(splitLines(map.substr(symbols))[1], "_count                   BANK0        0020");
    EXPECT_NE(read("demo.sdb").find("[v _count 0 uc 0 0 0 1 0 ]"), std::string::npos);
}

// Each source marker is followed by the code line of its first word, with
// the address in columns 8-11 and the word in 14-17.
TEST_F(VxpiccTest, ListingMarksEachLineWithItsFirstWord) {
    write("main.c", kMain);
    write("tick.c", kTick);
    ASSERT_TRUE(run({"--output=demo.hex", "--model=14", "--size=1024", "main.c", "tick.c"}).succeeded());
    const std::vector<uint16_t> w = image("demo.hex");
    std::map<std::string, std::string> firstWord;  // "file:line" -> "address word"
    const std::vector<std::string> lines = splitLines(read("demo.lst"));
    // Source marker lines name a .c file; the line after each one gives the address and word,
    // keyed by file:line, and emplace keeps the first hit if a key repeats.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const size_t at = lines[i].find(".c:");
        if (at == std::string::npos) continue;
        const std::string marker = trim(lines[i]);
        const std::string name = marker.substr(marker.find(';') + 1, marker.find(".c:") - marker.find(';') + 1);
        const std::string line = trim(
            marker.substr(marker.find(".c:") + 3, marker.find(':', marker.find(".c:") + 3) - marker.find(".c:") - 3));
        ASSERT_GE(lines[i + 1].size(), 18u);
        firstWord.emplace(name + ":" + line, lines[i + 1].substr(8, 4) + " " + lines[i + 1].substr(14, 4));
    }
    const std::map<std::string, std::string> expected = {
        {"main.c:7", "0002 0434"}, {"main.c:9", "0006 280A"},  {"main.c:10", "0007 13A0"},
        {"main.c:8", "0008 2006"}, {"main.c:12", "0009 0002"}, {"tick.c:2", "000A 13A1"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(firstWord[key], value) << key;
    // Checks the listing's word at address 6 against the image itself.
    EXPECT_EQ(w[6], 0x280A);
}

TEST_F(VxpiccTest, JournalKeepsTheArgumentVectorAndMarkersSteerTheRun) {
    // The file and output names hold a quote and a space, to show each one reaches the tool as a
    // single argument.
    write("it's main.c", "void main(void) { } // vxpicc: warning careful\n");
    const std::vector<std::string> args = {"--output=a b.hex", "--model=14", "--size=64", "it's main.c"};
    ASSERT_TRUE(run(args).succeeded());
    const std::vector<JournalEntry> journal = readToolJournal(joinPath(dir.path(), "journal"));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].tool, "vxpicc");
    EXPECT_EQ(journal[0].arguments, args);
    EXPECT_EQ(journal[0].workingDir, dir.path());
    // A warning alone still succeeds and writes the image; the message goes to x.err with the file
    // name as given.
    EXPECT_EQ(read("x.err"), "it's main.c:1: (WARNING) careful\n");
    EXPECT_TRUE(exists("a b.hex"));

    struct Case {
        const char* source;
        bool succeeded;
        bool hex;
        const char* errText;
    };
    // A null errText marks the crash case, which is checked by the way the run ended instead of by
    // x.err; no-image succeeds yet leaves no HEX.
    for (const Case c : {Case{"void main(void) { } /* vxpicc: error broken */\n", false, false, "(ERROR) broken"},
                         Case{"void main(void) { } // vxpicc: no-image\n", true, false, ""},
                         Case{"void main(void) { x = 1; }\n", false, false, "(ERROR) undefined identifier \"x\""},
                         Case{"void main(void) { while (0) { } }\n", false, false, "only endless loops"},
                         Case{"void helper(void) { }\n", false, false, "undefined function \"main\""},
                         Case{"void main(void) { } // vxpicc: crash\n", false, false, nullptr}}) {
        SCOPED_TRACE(c.source);
        write("one.c", c.source);
        // Both outputs of the previous case are removed, so each check sees only this run.
        std::remove(joinPath(dir.path(), "one.hex").c_str());
        std::remove(joinPath(dir.path(), "x.err").c_str());
        const ProcessResult r = run({"--output=one.hex", "--model=14", "--size=64", "one.c"});
        EXPECT_EQ(r.succeeded(), c.succeeded) << r.describe();
        EXPECT_EQ(exists("one.hex"), c.hex);
        if (c.errText) {
            EXPECT_NE(read("x.err").find(c.errText), std::string::npos) << read("x.err");
        } else {
            EXPECT_EQ(r.end, ProcessResult::End::Signalled);
        }
        if (c.succeeded) {
            EXPECT_EQ(read("console"), "");
        }
    }
}

TEST_F(VxpiccTest, SleepMarkerHoldsTheRunAndUpperCaseNamesAreListedInLowerCase) {
    write("Main.C", "void main(void) { } // vxpicc: sleep 3000\n");
    ProcessRequest request;
    request.program = VXPICC_STAND_IN;
    request.arguments = {"--output=demo.hex", "--model=14", "--size=64", "Main.C"};
    request.workingDir = dir.path();
    // The run is killed after 300 ms while the 3000 ms sleep marker still holds it, and no image
    // may exist by then.
    request.timeout = std::chrono::milliseconds(300);
    EXPECT_EQ(runProcess(request).end, ProcessResult::End::TimedOut);
    EXPECT_FALSE(exists("demo.hex"));

    write("Main.C", "void main(void) { }\n");
    ASSERT_TRUE(run({"--output=demo.hex", "--model=14", "--size=64", "Main.C"}).succeeded());
    // The listing marker names Main.C in lower case.
    EXPECT_NE(read("demo.lst").find(";main.c: 1: void main(void) { }"), std::string::npos);
}

TEST_F(VxpiccTest, LibrariesAreReadBesideTheirContainerAndLeaveTemporaries) {
    ASSERT_TRUE(makeDirectories(joinPath(dir.path(), "lib")));
    write("main.c", "void uart(void);\nvoid main(void) { uart(); }\n");
    write("lib/uart.c", "char sent;\nvoid uart(void) { sent = 1; }\n");
    // A .vxlib argument makes the compiler read the .c beside it, leave the intermediates in lib/
    // and list the library source under its relative path.
    ASSERT_TRUE(run({"--output=demo.hex", "--model=14", "--size=64", "main.c", "lib/uart.vxlib"}).succeeded());
    for (const char* ext : {".as", ".lst", ".pre", ".p1"}) EXPECT_TRUE(exists(std::string("lib/uart") + ext)) << ext;
    EXPECT_NE(read("demo.lst").find(";lib/uart.c: 2:"), std::string::npos);
}

}  // namespace
}  // namespace quenlor::sim::toolchain

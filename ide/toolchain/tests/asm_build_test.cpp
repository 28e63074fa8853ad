#include "ide/toolchain/asm_build.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "ide/toolchain/c_build.h"
#include "ide/toolchain/code_crc.h"
#include "ide/toolchain/library_container.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_data.h"
#include "sim/toolchain/tool_journal.h"

namespace quenlor::ide::test {
namespace {

using sim::toolchain::JournalEntry;
using sim::toolchain::readToolJournal;

std::string fixturePath(const std::string& name) { return testDataPath("tests/data/containers/" + name); }

// Chip description written to the install's Device folder under the name in
// project.device.deviceName; the missing-description test deletes this exact file.
constexpr const char* kDescription = "[Chip]\nName=QN14F02\nCpuBit=14\nCodeWords=2048\n[Data]\nStart=0x20\nEnd=0x7F\n";
// main.asm reserves one byte and calls setup, which only util.asm defines, so the link needs both
// objects.
constexpr const char* kMain =
    "count res 1\n        org 0\nloop:   call setup\n        incf count, f\n        goto loop\n";
constexpr const char* kUtil = "setup:  movlw 3\n        movwf count\n        return\n";

// Read only after the builder's Wait, which orders the worker's writes before.
class FakeAsmFrame final : public BuildHost {
public:
    void PrintBuildLine(const std::string& text) override { lines.push_back(text); }
    void ShowBuildMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
    // Every build must end as an assembler build. crc and routines keep the last value any build
    // carried, and the thread id shows where the end was reported.
    void OnBuildDone(const BuildResult& result) override {
        EXPECT_EQ(result.kind, BuildKind::Assembler);
        if (result.codeCrc) crc = result.codeCrc;
        if (result.runtimeRoutines) routines = result.runtimeRoutines;
        doneThread = std::this_thread::get_id();
        done.push_back(result.result);
    }
    bool printed(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::vector<std::string> lines, messages;
    std::optional<uint16_t> crc;
    std::optional<RuntimeRoutines> routines;
    std::vector<int> done;
    std::thread::id doneThread;
};

class AsmBuildTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        install = joinPath(tmp.path(), "install");
        folder = joinPath(tmp.path(), "My Prj");
        const std::string tools = joinPath(install, "simulation/compiler_asm_14");
        ASSERT_TRUE(makeDirectories(tools));
        ASSERT_TRUE(makeDirectories(folder));
        for (const char* tool : {"vxasm", "vxlink", "vxvo"})
            std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(tools, tool));
        ASSERT_TRUE(makeDirectories(joinPath(install, "Device")));
        ASSERT_TRUE(writeFileAtomically(joinPath(install, "Device/QN14F02.ini"), kDescription));
        // keys is read from the fixtures' test.key; without it the library tests cannot make
        // containers.
        ASSERT_TRUE(keys.ok()) << keys.error();
        project.projectFolder = folder;
        project.projectPath = joinPath(folder, "demo.tzp");
        project.projectName = "demo";
        project.device.deviceName = "QN14F02";
        project.device.cpuBits = 14;
        project.device.romSize = 1024;
        // BANK0 spans 0x20..0x7F and BANK1 0xA0..0xBF; BANK2 and BANK3 have equal bounds.
        project.device.bankStart = {0x20, 0xA0, 0, 0};
        project.device.bankEnd = {0x7F, 0xBF, 0, 0};
        put("main.asm", kMain);
        put("util.asm", kUtil);
        project.AddFile(path("main.asm"));
        project.AddFile(path("util.asm"));
        builder.SetToolNames(MakeBuildToolSettings(install));
    }
    std::string path(const std::string& name) const { return joinPath(folder, name); }
    void put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(makeDirectories(parentPath(path(name))));
        ASSERT_TRUE(writeFileAtomically(path(name), text));
    }
    bool exists(const std::string& name) const { return fileExists(path(name)); }
    std::vector<JournalEntry> journal() const { return readToolJournal(journalPath); }
    std::vector<std::string> tools() const {
        std::vector<std::string> out;
        for (const JournalEntry& e : journal()) out.push_back(e.tool);
        return out;
    }
    static bool holds(const std::vector<std::string>& files, const std::string& name) {
        return std::find(files.begin(), files.end(), name) != files.end();
    }
    // Through the worker, as the frame builds; the result is the one its end carried.
    int build() {
        // Counting the ends before the build checks that there is exactly one OnBuildDone per
        // Build; -100 marks a fixture that never saw one.
        const size_t ends = frame.done.size();
        builder.Build(project, frame);
        builder.Wait();
        EXPECT_EQ(frame.done.size(), ends + 1);
        return frame.done.empty() ? -100 : frame.done.back();
    }

    ScopedTempDir tmp;
    // journalPath reads tmp.path(), so tmp must be declared above it, because members are
    // initialised in declaration order.
    std::string journalPath = joinPath(tmp.path(), "journal");
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv journalVariable{sim::toolchain::kToolJournalVariable, journalPath};
    // builder keeps a reference to keys, so keys is declared before builder.
    LibraryKeyService keys{fixturePath("test.key")};
    std::string install, folder;
    CProject project;
    FakeAsmFrame frame;
    CSdccProjectBuilder builder{keys};
};

TEST_F(AsmBuildTest, ToolsRunInOrderWithTheirArgumentVectorsAndCleanUp) {
    // Saved to show that the build leaves the process's own working folder and PATH alone while
    // the tools get their own.
    const std::string savedCwd = std::filesystem::current_path().string();
    const std::string savedPath = std::getenv("PATH");
    ASSERT_EQ(build(), 0) << testing::PrintToString(frame.lines);
    const std::vector<JournalEntry> runs = journal();
    // One vxasm per project source in project order, then the link, then the dump of demo.cof.
    ASSERT_EQ(tools(), (std::vector<std::string>{"vxasm", "vxasm", "vxlink", "vxvo"}));
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"-c", "main.asm"}));
    EXPECT_EQ(runs[1].arguments, (std::vector<std::string>{"-c", "util.asm"}));
    EXPECT_EQ(runs[2].arguments,
              (std::vector<std::string>{"-s", "device.ini", "-m", "-c", "main.o", "util.o", "-o", "demo"}));
    EXPECT_EQ(runs[3].arguments, (std::vector<std::string>{"demo.cof"}));
    for (const JournalEntry& e : runs) {
        EXPECT_EQ(e.workingDir, folder);
        // Each tool sees a PATH of the compiler folder ahead of /usr/bin:/bin, whatever the IDE's
        // own PATH is.
        EXPECT_EQ(e.path, joinPath(install, "simulation/compiler_asm_14") + ":/usr/bin:/bin");
        EXPECT_TRUE(holds(e.files, "device.ini")) << e.tool;
        EXPECT_TRUE(holds(e.files, "build.bat")) << e.tool;
    }
    EXPECT_TRUE(holds(runs[2].files, "main.o") && holds(runs[2].files, "util.o"));
    // The IDE's own folder and PATH never change.
    EXPECT_EQ(std::filesystem::current_path().string(), savedCwd);
    EXPECT_EQ(std::getenv("PATH"), savedPath);

    EXPECT_EQ(frame.lines.front(), std::string(kSimulatedToolChainLine) + joinPath(install, "simulation"));
    EXPECT_TRUE(frame.printed("---------------- Project: demo ----------------"));
    EXPECT_TRUE(frame.printed("Compiling..."));
    EXPECT_TRUE(frame.printed("Linking..."));
    EXPECT_TRUE(frame.printed("Dump file from 'DEMO'..."));
    // udata 1 matches count's one reserved byte, and code 6 matches the six instructions in
    // main.asm and util.asm.
    EXPECT_TRUE(frame.printed("Program Size: data = 1(idata:0 udata:1) code = 6 CODE_CRC: 0x"));
    EXPECT_EQ(frame.lines.back(), "\"DEMO\" - 0 Error(s)");
    // OnBuildDone must have run on the worker, not on the test thread.
    EXPECT_NE(frame.doneThread, std::this_thread::get_id());
    // The map's runtime routines come in the end: this program calls none.
    ASSERT_TRUE(frame.routines);
    EXPECT_TRUE(frame.routines->helpers.empty());
    // The CRC carried by the build's end must equal one computed afresh from demo.hex for a
    // 14-bit, 1024-word chip.
    const std::optional<uint16_t> crc = ComputeHexCrc(path("demo.hex"), 14, 1024, frame);
    ASSERT_TRUE(crc);
    EXPECT_EQ(frame.crc, crc);
    EXPECT_EQ(builder.codeCrc(), *crc);
    for (const char* kept : {"demo.hex", "demo.lst", "demo.map", "demo.cof", "demo.cofv"}) EXPECT_TRUE(exists(kept));
    for (const char* gone : {"build.bat", "device.ini", "build.out"}) EXPECT_FALSE(exists(gone)) << gone;

    // build.show keeps the script and the other temporaries and prints the PATH first.
    put("build.show", "");
    frame.lines.clear();
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(frame.lines.front(), "PATH=" + joinPath(install, "simulation/compiler_asm_14"));
    for (const char* kept : {"build.bat", "device.ini", "build.out"}) EXPECT_TRUE(exists(kept)) << kept;
    // The kept script quotes each argument and sends both the dump's output and its errors to
    // demo.cofv.
    EXPECT_NE(readFile(path("build.bat")).value_or("").find("'vxvo' 'demo.cof' >'demo.cofv' 2>&1"),
              std::string::npos);
}

TEST_F(AsmBuildTest, ProjectNamesWithADotKeepItInTheOutputNames) {
    // Outputs take the whole dotted name as their base: demo.v2 gives demo.v2.hex, never demo.hex.
    project.projectName = "demo.v2";
    ASSERT_EQ(build(), 0) << testing::PrintToString(frame.lines);
    EXPECT_EQ(journal()[2].arguments.back(), "demo.v2");
    for (const char* ext : {".hex", ".lst", ".map", ".cod", ".cof"}) {
        EXPECT_TRUE(exists(std::string("demo.v2") + ext)) << ext;
        EXPECT_FALSE(exists(std::string("demo") + ext)) << ext;
    }
    EXPECT_TRUE(exists("demo.v2.cofv"));
    // The dump line prints the name in capitals, dot included.
    EXPECT_TRUE(frame.printed("Dump file from 'DEMO.V2'..."));
}

TEST_F(AsmBuildTest, LibrariesAreAssembledFromAPlainCopyThatNeverReplacesAUsersFile) {
    for (const char* source : {"lib/uart.asm", "spi.asm"}) {
        // lib/uart.asm defines send and spi.asm defines clock. Each is wrapped as a .vxlib and its
        // plain source removed, so only the containers remain.
        put(source, std::string(source).starts_with("lib") ? "send:   movlw 1\n        return\n" : "clock:  nop\n");
        ASSERT_TRUE(GenerateLibrary(path(source), nullptr, keys));
        ASSERT_EQ(::unlink(path(source).c_str()), 0);
    }
    // A user's file of a library's object name elsewhere stays.
    put("old/uart.o", "mine");
    // Entries are split on runs of spaces. "-x" is not a container, and it reaches the linker
    // unchanged.
    project.library = "lib/uart.vxlib spi.vxlib  -x";
    put("main.asm", std::string(kMain) + "        call send\n        call clock\n");
    EXPECT_NE(build(), 0);   // the stand-in linker does not know -x
    std::vector<JournalEntry> runs = journal();
    // The two sources, then the two libraries, then the failed link; no dump follows a failed
    // link.
    ASSERT_EQ(tools(), (std::vector<std::string>{"vxasm", "vxasm", "vxasm", "vxasm", "vxlink"}));
    // Last library first; one in the project folder by its name, another by its path.
    EXPECT_EQ(runs[2].arguments, (std::vector<std::string>{"-c", "spi.asm"}));
    EXPECT_TRUE(holds(runs[2].files, "spi.asm"));
    EXPECT_EQ(runs[3].arguments, (std::vector<std::string>{"-c", path("lib/uart.asm")}));
    // spi's plain copy is already gone when uart is assembled, so each copy is removed after its
    // own run.
    EXPECT_FALSE(holds(runs[3].files, "spi.asm"));
    // The linker gets each entry as written and in order, with -x kept; the double space yields no
    // empty argument.
    EXPECT_EQ(runs[4].arguments, (std::vector<std::string>{"-s", "device.ini", "-m", "-c", "main.o", "util.o",
                                                           "lib/uart.vxlib", "spi.vxlib", "-x", "-o", "demo"}));
    EXPECT_TRUE(holds(runs[4].files, "uart.o") && holds(runs[4].files, "spi.o"));
    // Even after a failed link, every plain copy, object and error file the libraries produced is
    // removed.
    for (const char* gone : {"lib/uart.asm", "spi.asm", "uart.o", "spi.o", "uart.err", "spi.err"})
        EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_EQ(readFile(path("old/uart.o")).value_or(""), "mine");

    // Clears the journal so the next build's runs are not mixed with these.
    std::remove(journalPath.c_str());
    project.library = "lib/uart.vxlib spi.vxlib";
    ASSERT_EQ(build(), 0) << testing::PrintToString(frame.lines);
    EXPECT_FALSE(exists("lib/uart.asm"));
    EXPECT_FALSE(exists("uart.o"));

    // A different file where the plain copy would go stops the build and stays.
    put("lib/uart.asm", "; my own\n");
    frame.lines.clear();
    EXPECT_NE(build(), 0);
    // The build refuses, rather than overwrite a user's lib/uart.asm whose text differs from the
    // library.
    EXPECT_TRUE(frame.printed("exists and differs from the library"));
    EXPECT_EQ(readFile(path("lib/uart.asm")).value_or(""), "; my own\n");
}

TEST_F(AsmBuildTest, FailuresStopWhereTheyHappen) {
    struct Case {
        const char* name;
        std::string main;
        int errors;
        std::vector<std::string> tools;
        const char* line;
    };
    // Each case gives main.asm, the expected error count, the tools run before the stop, and a
    // line the build must print with the source line number.
    const std::vector<Case> cases = {
        {"assembler error", "  frob 1\n", 1, {"vxasm", "vxasm"}, "main.asm:1: ERROR unknown instruction \"frob\""},
        {"link error", "count res 1\n  call nowhere\n", 1, {"vxasm", "vxasm", "vxlink"},
         "main.asm:2: ERROR undefined symbol \"nowhere\""},
        {"link warning", std::string(kMain) + "  nop ; vxlink: warning mild\n", 0,
         {"vxasm", "vxasm", "vxlink", "vxvo"}, "main.asm:6: WARNING mild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal and demo.hex are removed each round, so an earlier case's runs or image
        // cannot satisfy this one.
        std::remove(journalPath.c_str());
        std::filesystem::remove(path("demo.hex"));
        frame.lines.clear();
        frame.crc.reset();
        put("main.asm", c.main);
        const int result = build();
        EXPECT_EQ(result == 0, c.errors == 0);
        // lastErrors counts errors only: the warning case counts 0 and still reaches the dump.
        EXPECT_EQ(builder.lastErrors(), c.errors);
        EXPECT_EQ(tools(), c.tools);
        EXPECT_TRUE(frame.printed(c.line)) << testing::PrintToString(frame.lines);
        EXPECT_EQ(frame.lines.back(), "\"DEMO\" - " + std::to_string(c.errors) + " Error(s)");
        // Warnings only: the image this link wrote has its CRC shown.
        if (c.errors == 0) EXPECT_EQ(frame.crc, ComputeHexCrc(path("demo.hex"), 14, 1024, frame));
        else if (std::string(c.name) == "link error") EXPECT_EQ(frame.crc, std::optional<uint16_t>(0));
        else EXPECT_FALSE(frame.crc);
    }
}

TEST_F(AsmBuildTest, MissingToolOrChipDescriptionBuildsNothing) {
    ::unlink(joinPath(install, "simulation/compiler_asm_14/vxasm").c_str());
    // Without vxasm nothing runs at all: the journal stays empty and one error is counted.
    EXPECT_NE(build(), 0);
    EXPECT_TRUE(frame.printed("Tool " + joinPath(install, "simulation/compiler_asm_14/vxasm") +
                              " not found; nothing was built."));
    EXPECT_EQ(builder.lastErrors(), 1);
    EXPECT_TRUE(journal().empty());

    // The tool is restored so that only the missing description is tested next.
    std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(install, "simulation/compiler_asm_14/vxasm"));
    ::unlink(joinPath(install, "Device/QN14F02.ini").c_str());
    frame.lines.clear();
    EXPECT_NE(build(), 0);
    EXPECT_TRUE(frame.printed("The chip's assembler description " + joinPath(install, "Device/QN14F02.ini") +
                              " is missing; nothing was built."));
    EXPECT_EQ(frame.lines.back(), "\"DEMO\" - 1 Error(s)");
    EXPECT_TRUE(journal().empty());
    // A missing description also keeps device.ini from being written into the project folder.
    EXPECT_FALSE(exists("device.ini"));
}

// The limit covers starting the dump tool up to its first log line on a busy
// machine; the tool would sleep far longer.
TEST_F(AsmBuildTest, DumpTimeOutEndsTheWholeProcessGroupAndOnlySkipsTheSummary) {
    put("main.asm", std::string(kMain) + "; vxvo: sleep 600000\n");
    builder.SetDumpTimeLimit(std::chrono::seconds(5));
    const auto start = std::chrono::steady_clock::now();
    // A timed-out dump still leaves the build at result 0; only the Dump line and the summary are
    // missing.
    ASSERT_EQ(build(), 0) << testing::PrintToString(frame.lines);
    // Sixty seconds leaves room for a busy machine; waiting out the sleep would take far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the dump was waited out";
    EXPECT_TRUE(frame.printed("took longer than 5 s"));
    EXPECT_FALSE(frame.printed("Dump file from"));
    const std::vector<JournalEntry> runs = journal();
    ASSERT_EQ(runs.size(), 4u);
    // The dump ran in a process group of its own: neither group 1 nor the test's group.
    const int group = runs[3].processGroup;
    ASSERT_GT(group, 1);
    EXPECT_NE(group, ::getpgrp());
    // Nothing of the dump's group is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::kill(-group, 0) == 0 && std::chrono::steady_clock::now() < deadline) ::usleep(10000);
    // Signal 0 only probes for the group's existence. After up to 30 s of polling every 10 ms, no
    // member of the group may remain.
    EXPECT_EQ(::kill(-group, 0), -1);
}

}  // namespace
}  // namespace quenlor::ide::test

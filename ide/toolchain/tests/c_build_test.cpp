/*
 * Drives the C project build end to end against the compiler program from VXPICC_STAND_IN, copied
 * into a temporary install tree as vxpicc. QUENLOR_SIMULATE makes the build look for tools under
 * the simulation folder. Each tool run leaves a journal entry (arguments, working folder, PATH) in
 * the file named by the journal variable, which the tests read back to see exactly what ran.
 * FakeFrame takes the host's place and collects printed lines, message boxes and the finished
 * result. Most tests call build(), which runs the build body on the test thread; the last two
 * drive the threaded Build and Wait.
 */
#include "ide/toolchain/c_build.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ide/toolchain/code_crc.h"
#include "ide/toolchain/library_container.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/temp_files.h"
#include "ide/toolchain/tests/recording_output.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_data.h"
#include "sim/toolchain/tool_journal.h"

namespace quenlor::ide::test {
namespace {

using sim::toolchain::JournalEntry;
using sim::toolchain::readToolJournal;

std::string fixturePath(const std::string& name) { return testDataPath("tests/data/containers/" + name); }

// Records everything the builder hands to the host. PrintBuildLine takes the mutex because lines
// can arrive from the worker thread.
class FakeFrame final : public BuildHost {
public:
    void PrintBuildLine(const std::string& text) override {
        std::lock_guard lock(mutex);
        lines.push_back(text);
    }
    void ShowBuildMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
    // Keeps the CRC and symbol-type file of the finished build. It also records the calling
    // thread's id and stack size, so the worker test can check where the end was delivered.
    // pthread_getattr_np is a glibc call; if it fails, the stack size stays 0.
    void OnBuildDone(const BuildResult& result) override {
        EXPECT_EQ(result.kind, BuildKind::C);
        crc = result.codeCrc;
        symbolTypeFile = result.symbolTypeFile;
        pthread_attr_t attributes;
        size_t stack = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
        }
        doneStack = stack;
        doneThread = std::this_thread::get_id();
        done.push_back(result.result);
    }
    // True when any printed line contains the text anywhere, not only as a whole line.
    bool printed(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::mutex mutex;
    std::vector<std::string> lines, messages;
    // The failure test expects this to be set exactly when the build ended with no errors.
    std::optional<uint16_t> crc;
    std::string symbolTypeFile;
    // Gets one entry per OnBuildDone, so a one-element vector shows the end was reported exactly
    // once.
    std::vector<int> done;
    size_t doneStack = 0;
    std::thread::id doneThread;
};

class CBuildTest : public ::testing::Test {
public:
    // Lays out install/simulation/picc_compiler/bin with the compiler copied in. It also creates a
    // project folder whose name contains a space, and a one-file project for a 14-bit device with
    // 1024 ROM words.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        install = joinPath(tmp.path(), "install");
        folder = joinPath(tmp.path(), "My Prj");
        ASSERT_TRUE(makeDirectories(joinPath(install, "simulation/picc_compiler/bin")));
        ASSERT_TRUE(makeDirectories(folder));
        // copy_file throws when vxpicc already exists, so reset removes the install tree before
        // calling SetUp again.
        std::filesystem::copy_file(VXPICC_STAND_IN, standIn());
        ASSERT_TRUE(keys.ok()) << keys.error();
        // The builder reads library keys through this pointer. TearDown clears it because keys is
        // destroyed with the fixture.
        setLibraryKeysForTesting(&keys);
        project.projectFolder = folder;
        project.projectPath = joinPath(folder, "demo.tzp");
        project.projectName = "demo";
        project.device.deviceName = "TZ66F123";
        project.device.cpuBits = 14;
        project.device.romSize = 1024;
        put("main.c", "char ticks;\nvoid main(void)\n{\n    while (1) {\n        ticks++;\n    }\n}\n");
        project.AddFile(joinPath(folder, "main.c"));
    }
    void TearDown() override { setLibraryKeysForTesting(nullptr); }
    // A fresh project folder, install tree, journal and frame.
    void reset() {
        removeTree(folder);
        removeTree(install);
        // Removing the journal lets each case count only its own tool runs.
        std::remove(journalPath.c_str());
        frame.lines.clear(), frame.messages.clear(), frame.done.clear(), frame.crc.reset();
        // Clears every project field before SetUp fills them in again.
        project = CProject{};
        SetUp();
    }

    std::string standIn() const { return joinPath(install, "simulation/picc_compiler/bin/vxpicc"); }
    std::string path(const std::string& name) const { return joinPath(folder, name); }
    void put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(makeDirectories(parentPath(path(name))));
        ASSERT_TRUE(writeFileAtomically(path(name), text));
    }
    std::string read(const std::string& name) const { return readFile(path(name)).value_or("<missing>"); }
    bool exists(const std::string& name) const { return fileExists(path(name)); }
    // The worker's body on this thread; its result goes to the frame as the worker hands it over.
    int build() {
        CPiccProjectBuilder builder;
        // Takes a snapshot of the project as it is now and runs the build synchronously. build()
        // then passes the result to the frame itself, and returns the result field, which the
        // tests treat as the error count.
        const BuildResult result =
            builder.BuildCProject(CBuildSnapshot::Take(project), MakeBuildToolSettings(install), frame);
        frame.OnBuildDone(result);
        return result.result;
    }
    std::vector<JournalEntry> journal() const { return readToolJournal(journalPath); }
    // Makes lib/<name>.vxlib from a source and removes the source.
    void makeLibrary(const std::string& name, const std::string& text) {
        put("lib/" + name + ".c", text);
        // Builds the .vxlib container with the test keys. Removing the source afterwards means a
        // build can get at the code only by deciphering the container.
        ASSERT_TRUE(GenerateLibrary(path("lib/" + name + ".c"), nullptr, keys));
        ASSERT_EQ(::unlink(path("lib/" + name + ".c").c_str()), 0);
    }

    ScopedTempDir tmp;
    // Initialised from tmp, which is declared just above and so is constructed first. Moving this
    // member above tmp would read an unconstructed temporary folder.
    std::string journalPath = joinPath(tmp.path(), "journal");
    // Simulation is on for every test unless a test overrides it with its own ScopedEnv.
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv journalVariable{sim::toolchain::kToolJournalVariable, journalPath};
    LibraryKeyService keys{fixturePath("test.key")};
    std::string install, folder;
    CProject project;
    FakeFrame frame;
};

// The script carries every word to the compiler unchanged: the stand-in's
// journal holds exactly the argument vector.
TEST_F(CBuildTest, CompilerLineReachesTheToolAsItsArgumentVector) {
    // The expected words are only checked for presence anywhere in the argument vector. The
    // journal comparison is what checks their order.
    struct Case {
        const char* label;
        unsigned cpuBits;
        const char* device;
        bool init, initEnabled, clear, clearEnabled;
        std::vector<std::string> files;     // relative to the folder
        std::vector<std::string> expected;  // words that must be there (in order at the end: the files)
        std::vector<std::string> absent;
    };
    // The chip word drops every "tz" regardless of case and lower-cases the rest: TZ66F123 gives
    // 66f123, and tz8tz1 gives 81. Headers and text files are left out. A runtime word needs both
    // its switch and its enable flag. File names containing spaces, quotes and shell characters
    // must pass through as single unchanged words.
    const std::vector<Case> cases = {
        {"14-bit, tz removed",
         14,
         "TZ66F123",
         false,
         false,
         false,
         false,
         {"Main.C", "util.h", "notes.txt"},
         {"--model=14", "--chip=66f123", "--size=1024", "Main.C"},
         {"util.h", "notes.txt", "--RUNTIME=init"}},
        {"16-bit, both runtimes",
         16,
         "tz8tz1",
         true,
         true,
         true,
         true,
         {"a.c"},
         {"--model=16", "--chip=81", "--RUNTIME=init", "--RUNTIME=clear", "a.c"},
         {}},
        {"switch without enable",
         14,
         "QN14F02",
         true,
         false,
         true,
         true,
         {"a.c"},
         {"--RUNTIME=clear", "a.c"},
         {"--RUNTIME=init"}},
        {"awkward names",
         14,
         "QN14F02",
         false,
         false,
         false,
         false,
         {"my file.c", "it's.c", "$(touch pwned).c", "a;b.c", "`id`.c", "sub dir/x.c", "lib/Uart.vxlib"},
         {"my file.c", "it's.c", "$(touch pwned).c", "a;b.c", "`id`.c", "sub dir/x.c", "lib/Uart.vxlib"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CProject p;
        p.projectFolder = folder;
        p.projectPath = path("demo.tzp");
        p.projectName = "demo";
        p.device.deviceName = c.device;
        p.device.cpuBits = static_cast<uint8_t>(c.cpuBits);
        p.device.romSize = 1024;
        p.device.projectInit = c.init, p.device.initEnabled = c.initEnabled;
        p.device.projectClear = c.clear, p.device.clearEnabled = c.clearEnabled;
        for (const std::string& f : c.files) p.AddFile(path(f));
        const CBuildSnapshot snapshot = CBuildSnapshot::Take(p);
        // The vector starts with the program name and then the output option; the tool's journal
        // leaves out that first element.
        const std::vector<std::string> args = CompilerArguments(snapshot, CompilerFiles(snapshot));
        put(kBuildScriptName, CompilerScript(snapshot, args));

        // Cleared so the run that follows leaves exactly one entry.
        std::remove(journalPath.c_str());
        ProcessRequest run;
        run.program = "/bin/sh";
        run.arguments = {path(kBuildScriptName)};
        run.workingDir = tmp.path();  // the script's own cd must take it to the project
        // The bin folder comes first so that sh finds vxpicc there.
        run.environment["PATH"] = parentPath(standIn()) + ":/usr/bin:/bin";
        // Only a failure to start is checked here. The journal is the evidence of what the tool
        // received.
        ASSERT_NE(runProcess(run).end, ProcessResult::End::NotStarted);
        const std::vector<JournalEntry> entries = journal();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].workingDir, folder);
        // Drops args[0], the program name, which is not part of the journal's argument list.
        EXPECT_EQ(entries[0].arguments, std::vector<std::string>(args.begin() + 1, args.end()));
        for (const std::string& word : c.expected)
            EXPECT_NE(std::find(args.begin(), args.end(), word), args.end()) << word;
        for (const std::string& word : c.absent)
            EXPECT_EQ(std::find(args.begin(), args.end(), word), args.end()) << word;
        EXPECT_EQ(args[1], "--output=demo.hex");
        // No file named pwned appeared, so the $(...) name was never run by the shell.
        EXPECT_FALSE(exists("pwned"));
    }
}

TEST_F(CBuildTest, GoodBuildKeepsTheListingEncipheredAndReportsTheCrc) {
    // A listing left from earlier work, which a good build must not delete.
    put("old.lst", "an older listing");
    // Saved before the build so the test can confirm that the build leaves the process-wide PATH
    // and working folder as they were.
    const std::string pathBefore = std::getenv("PATH") ? std::getenv("PATH") : "";
    const auto folderBefore = std::filesystem::current_path();
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(frame.done, std::vector<int>{0});
    EXPECT_EQ(std::getenv("PATH") ? std::getenv("PATH") : "", pathBefore);
    EXPECT_EQ(std::filesystem::current_path(), folderBefore);
    const std::vector<std::string> head = {kSimulatedToolChainLine + joinPath(install, "simulation"),
                                           "---------------- Project: demo ----------------", "Building........."};
    ASSERT_GE(frame.lines.size(), 4u);
    // The first three lines name the simulated tool root, the project banner and the building
    // line, in that order.
    EXPECT_EQ(std::vector<std::string>(frame.lines.begin(), frame.lines.begin() + 3), head);
    EXPECT_EQ(frame.lines.back(), "\"demo\" - 0 Error(s), 0 Warning(s).");
    EXPECT_TRUE(frame.messages.empty());

    RecordingOutput messages;
    ASSERT_TRUE(frame.crc);
    // The reported CRC must equal one computed from demo.hex with the fixture device's 14 bits and
    // 1024 ROM words.
    EXPECT_EQ(frame.crc, ComputeHexCrc(path("demo.hex"), 14, 1024, messages));
    EXPECT_EQ(frame.symbolTypeFile, path("main.c"));

    std::string container = path("demo.aslib");
    const std::string listing = read("demo.lst");
    // Deciphers demo.aslib in place. Its plain text must equal demo.lst, which was read just
    // before.
    ASSERT_TRUE(DecipherLibrary(container, nullptr, keys));
    EXPECT_EQ(readFile(container).value_or(""), listing);
    EXPECT_NE(listing.find(";main.c: 5: ticks++;"), std::string::npos);
    // The build script and the tool output files are gone after a normal build.
    for (const char* gone : {"build.bat", "sdcc.out", "gplink.out"}) EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(exists("old.lst"));

    const std::vector<JournalEntry> entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    // The tool saw the simulation compiler's bin folder ahead of /usr/bin and /bin.
    EXPECT_EQ(entries[0].path, joinPath(install, "simulation/picc_compiler/bin") + ":/usr/bin:/bin");
    EXPECT_EQ(entries[0].workingDir, folder);
}

TEST_F(CBuildTest, LibrariesAreDecipheredForTheRunAndOnlyTheRunsFilesCleanedUp) {
    makeLibrary("uart", "char sent;\nvoid uart(void) { sent = 1; }\n");
    put("main.c", "void uart(void);\nvoid main(void) { uart(); }\n");
    put("old.lst", "an older listing");
    put("keep.as", "older assembler");
    // Backdated an hour so it predates the build, although the build writes .lst files of its own.
    std::filesystem::last_write_time(path("old.lst"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Library paths are relative to the project folder.
    project.library = "lib/uart.vxlib";
    EXPECT_EQ(build(), 0) << ::testing::PrintToString(frame.lines);

    const std::vector<JournalEntry> entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_GE(entries[0].arguments.size(), 2u);
    // The library comes after the C sources at the end of the tool's arguments.
    EXPECT_EQ(std::vector<std::string>(entries[0].arguments.end() - 2, entries[0].arguments.end()),
              (std::vector<std::string>{"main.c", "lib/uart.vxlib"}));
    // No library code left in the clear; older files untouched.
    for (const char* gone : {"lib/uart.c", "lib/uart.as", "lib/uart.lst", "lib/uart.pre", "lib/uart.p1", "demo.lst"})
        EXPECT_FALSE(exists(gone)) << gone;
    // Files the build did not create survive, and so do the library container and the build's kept
    // outputs.
    for (const char* kept : {"old.lst", "keep.as", "lib/uart.vxlib", "demo.aslib", "demo.hex"})
        EXPECT_TRUE(exists(kept)) << kept;
    EXPECT_EQ(frame.symbolTypeFile, path("main.c"));
}

TEST_F(CBuildTest, AUsersFileBesideALibraryIsUsedOnlyWhenItHoldsTheLibrary) {
    const std::string source = "char sent;\nvoid uart(void) { sent = 1; }\n";
    makeLibrary("uart", source);
    put("main.c", "void uart(void);\nvoid main(void) { uart(); }\n");
    project.library = "lib/uart.vxlib";

    // Same contents as the library's source: the build proceeds and leaves the user's file in
    // place.
    put("lib/uart.c", source);
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(read("lib/uart.c"), source);  // the user's file stays

    // Different contents: the build fails with one error before any tool runs, and the file keeps
    // the user's text.
    put("lib/uart.c", "char mine;\n");
    frame.done.clear();
    EXPECT_EQ(build(), 1);
    EXPECT_EQ(read("lib/uart.c"), "char mine;\n");
    EXPECT_TRUE(frame.printed(path("lib/uart.c") + " exists and differs"));
    EXPECT_EQ(frame.done, std::vector<int>{1});
    // The only journal entry is the first build's run.
    EXPECT_EQ(journal().size(), 1u);  // the second build ran no tool
}

TEST_F(CBuildTest, FailuresCountAnErrorAndSayWhy) {
    struct Case {
        const char* label;
        std::string source;  // main.c; empty: leave it
        std::string library;
        std::function<void(CBuildTest&)> prepare;
        int errors;
        const char* line;
        int toolRuns;
    };
    // A "// vxpicc:" note in main.c makes the tool report an error or warning, write no image, or
    // crash. The remaining cases fail before any tool runs: a missing compiler, a library token
    // that is absolute or climbs out of the folder, or a library that cannot be read. The
    // two-token case shows one bad token is enough to fail.
    const std::vector<Case> cases = {
        {"compiler error", "void main(void) { } // vxpicc: error broken here\n", "", {}, 1, "(ERROR) broken here", 1},
        {"warning only", "void main(void) { } // vxpicc: warning look\n", "", {}, 0, "(WARNING) look", 1},
        {"no image", "void main(void) { } // vxpicc: no-image\n", "", {}, 1, "wrote no demo.hex", 1},
        {"crash", "void main(void) { } // vxpicc: crash\n", "", {}, 1, "wrote no demo.hex", 1},
        {"missing tool", "", "", [](CBuildTest& t) { ::unlink(t.standIn().c_str()); }, 1, "not found", 0},
        {"token leaving the folder", "", "../other/uart.vxlib lib/a.vxlib", {}, 1, "outside the project folder", 0},
        {"absolute token", "", "/tmp/uart.vxlib", {}, 1, "outside the project folder", 0},
        {"missing library", "", "lib/none.vxlib", {}, 1, "cannot be read", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh folder, install tree, journal and frame.
        reset();
        if (!c.source.empty()) put("main.c", c.source);
        // After a tool run with errors this file must be gone, so the failed build leaves no older
        // image behind.
        put("demo.hex", ":00000001FF\n");  // a stale image from an earlier build
        project.library = c.library;
        if (c.prepare) c.prepare(*this);
        EXPECT_EQ(build(), c.errors) << ::testing::PrintToString(frame.lines);
        EXPECT_EQ(frame.done, std::vector<int>{c.errors});
        EXPECT_TRUE(frame.printed(c.line)) << ::testing::PrintToString(frame.lines);
        EXPECT_EQ(frame.crc.has_value(), c.errors == 0);
        if (c.errors) {
            // On failure the summary never claims 0 errors.
            EXPECT_FALSE(frame.printed("0 Error(s)"));
        }
        EXPECT_EQ(journal().size(), size_t(c.toolRuns));
        // Only cases that reached the tool and failed are expected to have removed the stale
        // image.
        if (c.toolRuns && c.errors) {
            EXPECT_FALSE(exists("demo.hex"));
        }
        EXPECT_FALSE(exists("build.bat"));
    }
}

TEST_F(CBuildTest, BuildShowKeepsTheScriptAndPrintsThePath) {
    // The presence of this file, even empty, makes the build keep its script and outputs and print
    // PATH first.
    put(kBuildShowName, "");
    // 16-bit devices use the compiler_c_16_32 tools, whose bin and usr/local/bin folders both go
    // on PATH.
    project.device.cpuBits = 16;
    EXPECT_EQ(build(), 0) << ::testing::PrintToString(frame.lines);
    ASSERT_FALSE(frame.lines.empty());
    EXPECT_EQ(frame.lines[0], "PATH=" + joinPath(install, "simulation/compiler_c_16_32/bin") + ":" +
                                  joinPath(install, "simulation/compiler_c_16_32/usr/local/bin"));
    for (const char* kept : {"build.bat", "sdcc.out", "gplink.out"}) EXPECT_TRUE(exists(kept)) << kept;
    // Each argument is written into the script single-quoted.
    EXPECT_NE(read("build.bat").find("'--model=16'"), std::string::npos);
}

// A script that cannot be written (here a folder holds its name, which stops
// root as well as anyone) runs no tool.
TEST_F(CBuildTest, AScriptThatCannotBeWrittenFailsWithTheBox) {
    // A folder under the script's name stops the script from being written.
    ASSERT_TRUE(makeDirectories(path(kBuildScriptName)));
    EXPECT_EQ(build(), 1);
    EXPECT_TRUE(isDirectory(path(kBuildScriptName)));
    ASSERT_EQ(frame.messages.size(), 1u);
    // The box names the path of the script that could not be written.
    EXPECT_EQ(frame.messages[0], "Build project error! " + path("build.bat"));
    EXPECT_EQ(frame.done, std::vector<int>{1});
    EXPECT_TRUE(journal().empty());
}

// Without the switch the simulation folder is never used, not even when no
// real tool is installed.
TEST_F(CBuildTest, TheSimulationFolderIsUsedOnlyUnderTheSwitch) {
    // nullptr unsets the variable. Neither "0" nor "yes" turns simulation on.
    for (const char* value : {static_cast<const char*>(nullptr), "0", "yes"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        ScopedEnv off("QUENLOR_SIMULATE", value);
        const BuildToolSettings tools = MakeBuildToolSettings(install);
        EXPECT_FALSE(tools.simulated);
        // With simulation off, the tools are looked up directly under the install folder, where
        // there is no compiler.
        EXPECT_EQ(tools.root(), install);
        frame.lines.clear(), frame.done.clear();
        EXPECT_EQ(build(), 1);
        // The compiler is sought outside the simulation folder, is missing, and the build fails
        // with one error.
        EXPECT_TRUE(frame.printed("Compiler " + joinPath(install, "picc_compiler/bin/vxpicc") + " not found"));
        EXPECT_FALSE(frame.printed(kSimulatedToolChainLine));
    }
    // No tool ran under any of the values.
    EXPECT_TRUE(journal().empty());
}

// Build returns the previous build's error count at once; each build's own
// count comes in its end, handed over on the worker's thread.
TEST_F(CBuildTest, WorkerBuildsOnItsOwnThreadWithATwoMegabyteStack) {
    // The same builder serves both builds, so the count of the first carries into the second.
    CPiccProjectBuilder builder;
    const struct {
        const char* source;
        int previous, errors;
    } builds[] = {
        {"char ticks;\nvoid main(void)\n{\n    ticks++; // vxpicc: error broken\n}\n", 0, 1},
        {"char ticks;\nvoid main(void)\n{\n    ticks++;\n}\n", 1, 0},
    };
    for (const auto& b : builds) {
        SCOPED_TRACE(b.source);
        put("main.c", b.source);
        frame.done.clear();
        // Build returns the previous build's count: 0 for the first build, then 1 after the broken
        // one.
        EXPECT_EQ(builder.Build(project, MakeBuildToolSettings(install), frame), b.previous);
        // Wait blocks until the worker is done, so the frame's fields are read only after the end
        // has been reported.
        builder.Wait();
        EXPECT_EQ(frame.done, std::vector<int>{b.errors});
        EXPECT_NE(frame.doneThread, std::this_thread::get_id());
        // The end is reported on a thread with at least 2 MiB of stack.
        EXPECT_GE(frame.doneStack, size_t(2 * 1024 * 1024));
        EXPECT_EQ(builder.lastErrors(), b.errors);
    }
    // After the good build, the builder's CRC matches the one handed to the frame.
    EXPECT_EQ(builder.codeCrc(), frame.crc.value_or(0));
}

// The frame's handler of the finished build may start the next one: the
// worker has let go of the first build when it reports, and runs the second
// after it.
TEST_F(CBuildTest, ABuildStartedFromTheFinishedHandlerRuns) {
    class ChainingFrame final : public BuildHost {
    public:
        ChainingFrame(CPiccProjectBuilder& b, CProject& p, BuildToolSettings t)
            : builder(b), project(p), tools(std::move(t)) {}
        void PrintBuildLine(const std::string&) override {}
        void ShowBuildMessage(const std::string&, MessageIcon) override {}
        // Records the result and whether the builder still reports itself running, then starts a
        // second build from inside the first build's end.
        void OnBuildDone(const BuildResult& result) override {
            results.push_back(result.result);
            runningAtEnd.push_back(builder.Running());
            if (results.size() == 1) builder.Build(project, tools, *this);
        }
        CPiccProjectBuilder& builder;
        CProject& project;
        BuildToolSettings tools;
        std::vector<int> results;
        std::vector<bool> runningAtEnd;
    };
    CPiccProjectBuilder builder;
    ChainingFrame chaining(builder, project, MakeBuildToolSettings(install));
    builder.Build(project, chaining.tools, chaining);
    // Both results are expected after this single Wait, so it also covers the build started from
    // the handler.
    builder.Wait();
    EXPECT_EQ(chaining.results, (std::vector<int>{0, 0}));
    // Running is false at each end, so the worker has released each build before reporting it.
    EXPECT_EQ(chaining.runningAtEnd, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace quenlor::ide::test

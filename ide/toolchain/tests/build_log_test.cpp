/*
 * Checks the two build-log parsers and the summary lines. Each case writes a log text to a file in
 * a temporary folder and passes the path to ParseCompilerOutput or ParseToolOutput, together with
 * a RecordingOutput and a BuildCounts. It then compares the printed lines and the error and
 * warning counts. Compiler logs run twice, quiet and verbose, because verbose mode prints lines
 * that quiet mode drops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/toolchain/build_log.h"
#include "ide/toolchain/tests/recording_output.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::ide::test {
namespace {

using Lines = std::vector<std::string>;

class BuildLogTest : public ::testing::Test {
protected:
    // Writes the text to the same log.txt on every call, replacing the previous log, and returns
    // its path. A failed write is recorded as a test failure, but the path is still returned.
    std::string log(const std::string& text) {
        const std::string path = joinPath(dir.path(), "log.txt");
        EXPECT_TRUE(writeFileAtomically(path, text));
        return path;
    }
    ScopedTempDir dir;
};

TEST_F(BuildLogTest, CompilerLogPrintsAndCountsByMode) {
    // One log text with what each mode must print and what both modes must count. The counts do
    // not depend on the verbose flag.
    struct Case {
        const char* name;
        std::string text;
        Lines quiet;    // printed with verbose off
        Lines verbose;  // printed with verbose on
        int errors;
        int warnings;
    };
    // Quiet mode prints only error lines. A match needs a parenthesised word in either case, or
    // ERROR-, so the bare words in "1 error, 2 warnings" count nothing. A Memory Summary line ends
    // reading only once an error has been seen. For data space, 40 minus RamDev 16 gives 24, and a
    // hex figure 28h (40) is also shown as decimal 24. Lines with no figure in parentheses pass
    // unchanged.
    const Case cases[] = {
        {"error in parentheses", "main.c:3: (error) undefined x\n", {"main.c:3: (error) undefined x"},
         {"main.c:3: (error) undefined x"}, 1, 0},
        {"error with a dash", "ERROR-12 bad\r\n", {"ERROR-12 bad"}, {"ERROR-12 bad"}, 1, 0},
        {"warning in lower case", "main.c:4: (warning) unused\n", {}, {"main.c:4: (warning) unused"}, 0, 1},
        {"the bare word counts nothing", "1 error, 2 warnings\n", {}, {"1 error, 2 warnings"}, 0, 0},
        {"summary after an error stops", "a (ERROR) x\nMemory Summary:\nb (warning)\nc (error)\n",
         {"a (ERROR) x"}, {"a (ERROR) x"}, 1, 0},
        {"summary before any error does not", "Memory Summary:\nb (warning)\nc (error)\n", {"c (error)"},
         {"Memory Summary:", "b (warning)", "c (error)"}, 1, 1},
        // RamDev 16: both figures shown relative to it, other numbers untouched.
        {"data space", "Data space used 40 ( 40) of 140 bytes\n", {}, {"Data space used 24 ( 24) of 140 bytes"}, 0, 0},
        {"data space in hex after used", "Data space used 28h (40) of 40h\n", {}, {"Data space used 24 (24) of 40h"},
         0, 0},
        {"data space without parentheses", "Data space used 40 of 140\n", {}, {"Data space used 40 of 140"}, 0, 0},
        {"data space without a figure", "Data space used 40 (n/a)\n", {}, {"Data space used 40 (n/a)"}, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool verbose : {false, true}) {
            // Each case runs twice, so the trace names both the case and the mode.
            SCOPED_TRACE(std::string(c.name) + (verbose ? " verbose" : " quiet"));
            // A fresh recorder and fresh counts per run keep the counts of one run out of the
            // next.
            RecordingOutput out;
            BuildCounts counts;
            // RamDev is 16 here, and that is the amount the data-space cases subtract.
            ParseCompilerOutput(log(c.text), verbose, 16, counts, out);
            EXPECT_EQ(out.lines, verbose ? c.verbose : c.quiet);
            EXPECT_EQ(counts.errors, c.errors);
            EXPECT_EQ(counts.warnings, c.warnings);
        }
    }
}

TEST_F(BuildLogTest, ToolLogPrintsEachErrorAndWarningLine) {
    RecordingOutput out;
    BuildCounts counts;
    ParseToolOutput(log("assembling x.asm\nx.asm:3: Error: bad operand\nx.asm:9: Warning: truncated\n"
                        "x.asm:12: error after warning\n"),
                    counts, out);
    EXPECT_EQ(out.lines, (Lines{"x.asm:3: Error: bad operand", "x.asm:9: Warning: truncated",
                                "x.asm:12: error after warning", "x.asm:12: error after warning"}));
    EXPECT_EQ(counts.errors, 2);
    EXPECT_EQ(counts.warnings, 2);
}

TEST_F(BuildLogTest, LogThatDoesNotOpenIsReportedAndCountsNothing) {
    const std::string missing = joinPath(dir.path(), "x.err");
    RecordingOutput out;
    BuildCounts counts;
    // Nothing is read from a missing file, so neither the verbose flag nor the RamDev of 0 matters
    // here.
    ParseCompilerOutput(missing, true, 0, counts, out);
    ParseToolOutput(missing, counts, out);
    // Each parser reports the failed open once and leaves both counts at zero.
    EXPECT_EQ(out.lines, (Lines{"Open " + missing + " fail!", "Open " + missing + " fail!"}));
    EXPECT_EQ(counts.errors, 0);
    EXPECT_EQ(counts.warnings, 0);
}

TEST(BuildSummary, Lines) {
    // The C summary gives both counts. The assembler summary upper-cases the name, "Demo.v2"
    // becoming "DEMO.V2", and gives errors only.
    EXPECT_EQ(CBuildSummary("demo", {2, 5}), "\"demo\" - 2 Error(s), 5 Warning(s).");
    EXPECT_EQ(AsmBuildSummary("Demo.v2", 1), "\"DEMO.V2\" - 1 Error(s)");
}

}  // namespace
}  // namespace quenlor::ide::test

/*
 * Tests for runProcess, startProcess and shellQuote. Most requests come from the fixture's shell
 * helper, which runs a /bin/sh script and sends its output to a file in a fresh temp folder. Each
 * test then checks the ProcessResult's end kind, exit code or signal against what the script did,
 * and reads back what it printed. The tests cover five things: the child's environment and folder
 * changes stay out of the test process, a failed start is reported as NotStarted with a message, a
 * deadline ends the whole process group, startProcess returns while the child runs and then reaps
 * it, and quoted words arrive unchanged.
 */
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"

namespace quenlor {
namespace {

class ProcessRunnerTest : public ::testing::Test {
protected:
    // Every request points into dir, so a temp folder that could not be made stops the test here
    // rather than in a later, harder to read check.
    void SetUp() override { ASSERT_TRUE(dir.valid()); }
    // The script is passed as the one argument after "-c", and standard output goes to "out" in
    // the temp folder, where output() reads it back.
    ProcessRequest shell(const std::string& script) {
        ProcessRequest r;
        r.program = "/bin/sh";
        r.arguments = {"-c", script};
        r.outputPath = joinPath(dir.path(), "out");
        return r;
    }
    // A missing output file reads as "<missing>", so it fails a comparison visibly instead of
    // passing as an empty string.
    std::string output() { return readFile(joinPath(dir.path(), "out")).value_or("<missing>"); }
    ScopedTempDir dir;
};

TEST_F(ProcessRunnerTest, ChildGetsItsOwnEnvironmentAndFolderAndTheCallersStayAsTheyWere) {
    // All three variables hold "parent" in the test process; the request then keeps one, removes
    // one, overrides one and adds a fourth.
    ScopedEnv kept("RUNNER_TEST_KEPT", "parent");
    ScopedEnv dropped("RUNNER_TEST_DROPPED", "parent");
    ScopedEnv changed("RUNNER_TEST_CHANGED", "parent");
    const auto before = std::filesystem::current_path();
    // "${VAR-unset}" prints "unset" only when the variable is not set at all, so a removed
    // variable is told apart from an empty one; "exit 3" gives an ordinary exit that is Exited but
    // not succeeded.
    ProcessRequest r = shell(
        "pwd; echo \"$RUNNER_TEST_KEPT|${RUNNER_TEST_DROPPED-unset}|$RUNNER_TEST_CHANGED|$RUNNER_TEST_NEW\"; exit 3");
    r.workingDir = dir.path();
    r.environment["RUNNER_TEST_DROPPED"] = std::nullopt;
    r.environment["RUNNER_TEST_CHANGED"] = "child";
    r.environment["RUNNER_TEST_NEW"] = "new";
    const ProcessResult result = runProcess(r);
    EXPECT_EQ(result.end, ProcessResult::End::Exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(output(), dir.path() + "\nparent|unset|child|new\n");
    // Checked after the run: the working folder and variables were changed only for the child, and
    // the caller's are as before.
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_STREQ(std::getenv("RUNNER_TEST_CHANGED"), "parent");
    EXPECT_STREQ(std::getenv("RUNNER_TEST_DROPPED"), "parent");
    EXPECT_EQ(std::getenv("RUNNER_TEST_NEW"), nullptr);
}

TEST_F(ProcessRunnerTest, ReportsSignalsAndProgramsThatCannotStart) {
    EXPECT_TRUE(runProcess(shell("exit 0")).succeeded());
    // The shell signals itself, so it ends by a signal rather than an exit code.
    const ProcessResult killed = runProcess(shell("kill -SEGV $$"));
    EXPECT_EQ(killed.end, ProcessResult::End::Signalled);
    EXPECT_EQ(killed.signal, SIGSEGV);

    // An absent path, an empty program name and an existing file that is not a program each fail
    // at the start rather than as a child's exit status.
    for (const char* program : {"/nonexistent/tool", "", "/etc/hostname"}) {
        SCOPED_TRACE(program);
        ProcessRequest r;
        r.program = program;
        const ProcessResult result = runProcess(r);
        EXPECT_EQ(result.end, ProcessResult::End::NotStarted);
        EXPECT_FALSE(result.error.empty());
        EXPECT_NE(result.describe().find("not started"), std::string::npos);
    }
    ProcessRequest noFolder = shell("true");
    noFolder.workingDir = joinPath(dir.path(), "missing");
    EXPECT_EQ(runProcess(noFolder).end, ProcessResult::End::NotStarted);
}

// At the deadline the whole group goes, including what the child started.
// The deadline leaves the shell time to start its child on a busy machine;
// the child would sleep far longer than the run may take.
TEST_F(ProcessRunnerTest, DeadlineKillsTheProcessGroup) {
    const std::string pidFile = joinPath(dir.path(), "grandchild");
    // The shell starts sleep in the background, writes its pid to a file and waits; if only the
    // shell were ended, the sleep would go on for 600 seconds.
    ProcessRequest r = shell("sleep 600 & echo $! > '" + pidFile + "'; wait");
    r.timeout = std::chrono::seconds(3);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = runProcess(r);
    EXPECT_EQ(result.end, ProcessResult::End::TimedOut);
    // The bound is far below the sleep's length, so the run did not wait for the grandchild.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // A missing pid file becomes 0, which fails the assertion below instead of reaching stoi with
    // no text.
    const pid_t grandchild = std::stoi(readFile(pidFile).value_or("0"));
    ASSERT_GT(grandchild, 0);
    // The orphan is reaped by whoever adopted it; until then it is a zombie.
    bool gone = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !gone && std::chrono::steady_clock::now() < until;) {
        // The process counts as gone once its stat file is empty or unreadable, or once its state
        // after the closing parenthesis of the name is Z; it is polled every 10 ms for up to 30
        // seconds.
        const std::string stat = readFile("/proc/" + std::to_string(grandchild) + "/stat").value_or("");
        gone = stat.empty() || stat.find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);

    // A run that ends before its deadline still reports its own exit code.
    ProcessRequest quick = shell("exit 4");
    quick.timeout = std::chrono::seconds(30);
    EXPECT_EQ(runProcess(quick).exitCode, 4);
}

TEST_F(ProcessRunnerTest, StartReturnsWhileTheProgramRunsInItsFolderAndLeavesNoZombie) {
    const std::string release = joinPath(dir.path(), "release");
    // The loop keeps the child alive until the test writes the release file, so it is known to be
    // running when startProcess returns.
    ProcessRequest r = shell("pwd; while [ ! -e '" + release + "' ]; do sleep 0.01; done");
    r.workingDir = dir.path();
    const ProcessStart started = startProcess(r);
    ASSERT_TRUE(started.started()) << started.error;
    const std::string stat = "/proc/" + std::to_string(started.pid) + "/stat";
    // Still running after the call returned.
    EXPECT_FALSE(readFile(stat).value_or("").empty());
    ASSERT_TRUE(writeFileAtomically(release, ""));
    // Once it ends its status is collected: no zombie stays behind.
    bool gone = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !gone && std::chrono::steady_clock::now() < until;) {
        // Only an empty stat counts here, unlike the deadline test: a zombie still has a stat
        // file, so the child's status must have been collected.
        gone = readFile(stat).value_or("").empty();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(output(), dir.path() + "\n");

    ProcessRequest missing;
    missing.program = joinPath(dir.path(), "absent");
    const ProcessStart refused = startProcess(missing);
    EXPECT_FALSE(refused.started());
    EXPECT_NE(refused.error.find("absent"), std::string::npos) << refused.error;
    EXPECT_FALSE(startProcess(ProcessRequest{}).started());
}

TEST_F(ProcessRunnerTest, QuotedWordsReachTheProgramUnchanged) {
    // The words hold quotes, blanks, a newline, an empty word, a backslash, a glob and command
    // substitutions. printf repeats '<%s>' for each argument, so the expected text has each word
    // wrapped in angle brackets, with "<>" for the empty one.
    const std::vector<std::string> words = {
        "plain", "with blank", "it's", "$(touch pwned)", "a;b", "`id`", "\"q\"", "new\nline", "", "\\", "*", "'"};
    std::string script = "printf '<%s>' ";
    std::string expected;
    for (const std::string& w : words) {
        script += " " + shellQuote(w);
        expected += "<" + w + ">";
    }
    ProcessRequest r = shell(script);
    r.workingDir = dir.path();
    ASSERT_TRUE(runProcess(r).succeeded());
    EXPECT_EQ(output(), expected);
    // With no "pwned" file, "$(touch pwned)" reached printf as text and was never run.
    EXPECT_FALSE(fileExists(joinPath(dir.path(), "pwned")));
}

}  // namespace
}  // namespace quenlor

/*
 * Runs programs through posix_spawn in a process group of their own, with input from /dev/null,
 * output and errors to one file or /dev/null, and the caller's environment with the request's
 * changes. runProcess waits for the end, optionally until a deadline after which the whole group
 * is killed; startProcess returns at once and leaves a detached thread to collect the exit status.
 * Both share spawn and reap, and fromStatus turns a wait status into a result.
 */
#include "platform/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quenlor {
namespace {

std::string errnoText(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// The caller's environment with the request's changes.
std::vector<std::string> childEnvironment(const ProcessRequest& request) {
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t eq = text.find('=');
        const std::string name(text.substr(0, eq));
        // Each name the request mentions is dropped from the inherited set; the ones with a value
        // come back at the end, so a null value removes a variable. An entry without '=' counts
        // whole as its name.
        if (!request.environment.count(name)) result.emplace_back(text);
    }
    for (const auto& [name, value] : request.environment)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

// The pointers point into the strings' buffers, so `texts` must outlive the result unchanged; the
// final null ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

ProcessResult fromStatus(int status) {
    ProcessResult result;
    if (WIFEXITED(status)) {
        result.end = ProcessResult::End::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.end = ProcessResult::End::Signalled;
        // Any status that is not a normal exit is reported as signalled, with signal 0 unless a
        // signal ended it.
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

// Retries when a signal interrupts the wait; false when WNOHANG finds the child still running or
// waitpid fails, leaving errno for the caller.
bool reap(pid_t pid, int& status, int options) {
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, options);
        if (got == pid) return true;
        if (got == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Waits until the child ends or the deadline passes; true when it ended.
// The deadline bounds a real process, so it runs on the real clock.
bool waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    // A pidfd lets poll wake as soon as the child ends; without one the loop polls every 5 ms.
    // Poll waits at most 1000 ms a round, so 2500 ms left takes at least three rounds, and only
    // reap collects the status.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        if (reap(pid, status, WNOHANG)) {
            if (pidfd >= 0) ::close(pidfd);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd fd{pidfd, POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
}

}  // namespace

std::string ProcessResult::describe() const {
    switch (end) {
        case End::Exited:
            return "exit code " + std::to_string(exitCode);
        case End::Signalled:
            return "killed by signal " + std::to_string(signal);
        case End::TimedOut:
            return "stopped after its time limit";
        case End::NotStarted:
            return "not started: " + error;
    }
    return {};
}

namespace {

// Spawns the program in a process group of its own; the pid, or 0 with the reason.
pid_t spawn(const ProcessRequest& request, std::string& error) {
    if (request.program.empty()) {
        error = "no program named";
        return 0;
    }
    // argv[0] is the program path as given.
    std::vector<std::string> argvTexts{request.program};
    argvTexts.insert(argvTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> envTexts = childEnvironment(request);
    std::vector<char*> argv = pointers(argvTexts);
    std::vector<char*> envp = pointers(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    const std::string output = request.outputPath.empty() ? "/dev/null" : request.outputPath;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // fd 1 is opened before the dup2, so errors go to the same truncated file as the output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // File actions run in the order added, so a relative outputPath is opened from the caller's
    // folder before the change of folder.
    if (!request.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.workingDir.c_str());

    // A group of its own, so a time-out ends the program and whatever it
    // started; signals as a fresh program expects them.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Group 0 makes the child's pid its group id, which is what kill(-pid) later reaches.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // posix_spawn returns its error number instead of setting errno.
        error = errnoText(request.program.c_str(), spawned);
        return 0;
    }
    return pid;
}

}  // namespace

ProcessStart startProcess(const ProcessRequest& request) {
    ProcessStart start;
    const pid_t pid = spawn(request, start.error);
    // A pid of 0 means spawn failed and has already filled the error.
    if (pid <= 0) return start;
    start.pid = pid;
    // Nobody waits for the program; this thread collects its exit status so
    // that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        reap(pid, status, 0);
    }).detach();
    return start;
}

ProcessResult runProcess(const ProcessRequest& request) {
    ProcessResult failed;
    const pid_t pid = spawn(request, failed.error);
    if (pid <= 0) return failed;

    int status = 0;
    if (!request.timeout) {
        if (!reap(pid, status, 0)) {
            failed.error = errnoText("waitpid", errno);
            return failed;
        }
        return fromStatus(status);
    }
    if (waitUntil(pid, std::chrono::steady_clock::now() + *request.timeout, status)) return fromStatus(status);
    ::kill(-pid, SIGKILL);
    reap(pid, status, 0);
    ProcessResult timedOut;
    timedOut.end = ProcessResult::End::TimedOut;
    return timedOut;
}

// Wraps the text in single quotes and turns each ' into '\'' (close, escaped quote, reopen): it's
// gives 'it'\''s'.
std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

}  // namespace quenlor

#pragma once
// The one way the programs start another program: an argument vector (never a
// command string), with an environment and a working folder for the child
// only, waited for without limit or to a deadline. The caller's environment
// and current folder never change.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {

struct ProcessRequest {
    // Path of the program; a relative one is taken in `workingDir`. No search
    // along PATH.
    std::string program;
    // argv[1] onwards; argv[0] is `program`.
    std::vector<std::string> arguments;
    // Empty: the caller's current folder.
    std::string workingDir;
    // Changes to the caller's environment, for the child only: a value sets
    // the variable, nullopt removes it.
    std::map<std::string, std::optional<std::string>> environment;
    // None: wait as long as the child runs. On time-out the child's whole
    // process group is killed.
    std::optional<std::chrono::milliseconds> timeout;
    // Where the child's standard output and error go; empty: nowhere. Its
    // standard input is always empty.
    std::string outputPath;
};

struct ProcessResult {
    enum class End { Exited, Signalled, TimedOut, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1;  // End::Exited
    int signal = 0;     // End::Signalled
    std::string error;  // End::NotStarted: why

    bool succeeded() const { return end == End::Exited && exitCode == 0; }
    // One line for a log: "exit code 2", "killed by signal 6", ...
    std::string describe() const;
};

// Starts the program in a process group of its own and waits for it.
ProcessResult runProcess(const ProcessRequest& request);

struct ProcessStart {
    int pid = 0;        // 0: not started
    std::string error;  // why not
    bool started() const { return pid > 0; }
};

// Starts the program in a process group of its own and returns at once; the
// request's timeout does not apply. The child is reaped when it ends.
ProcessStart startProcess(const ProcessRequest& request);

// `text` as one word of a POSIX shell command: in single quotes, with each
// quote inside written as '\''. Whatever the text holds, the shell reads it
// back as that one word and expands nothing in it.
std::string shellQuote(std::string_view text);

}  // namespace quenlor

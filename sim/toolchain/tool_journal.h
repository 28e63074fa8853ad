#pragma once
// The stand-in tools' journal: when QUENLOR_TOOL_JOURNAL names a file, every
// run appends what it was started with, so tests see the argument vector,
// the working folder and the PATH the tool really got.
#include <string>
#include <vector>

namespace quenlor::sim::toolchain {

inline constexpr const char* kToolJournalVariable = "QUENLOR_TOOL_JOURNAL";

struct JournalEntry {
    std::string tool;  // the name the tool was started as
    std::string workingDir;
    std::string path;                    // PATH; "(unset)" when there was none
    std::vector<std::string> arguments;  // argv[1] onwards
    std::vector<std::string> files;      // names in the working folder when the tool started, sorted
    int processGroup = 0;
};

// Appends one entry to the journal file named by the variable; nothing when
// it is unset.
void journalRun(const JournalEntry& entry);
// Every entry of a journal file, oldest first.
std::vector<JournalEntry> readToolJournal(const std::string& path);

}  // namespace quenlor::sim::toolchain

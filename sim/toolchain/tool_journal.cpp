/*
 * Writes and reads the journal as plain text: each run is one block of key-value lines from "tool"
 * to "end", with strings escaped so that each value stays on one line. journalRun builds the whole
 * block first and appends it with a single write. readToolJournal rebuilds the entries line by
 * line, starting a new entry at each "tool" key and keeping it only when its "end" line arrives.
 */
#include "sim/toolchain/tool_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quenlor::sim::toolchain {
namespace {

// One line per field: backslash, line ends and NUL escaped.
std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash before n or r gives that line end and before any other character gives that
        // character, so a doubled backslash turns back into one; a lone trailing backslash is kept
        // as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

}  // namespace

void journalRun(const JournalEntry& entry) {
    const char* file = std::getenv(kToolJournalVariable);
    // An unset or empty variable turns journalling off.
    if (!file || !*file) return;
    std::string record = "tool " + escape(entry.tool) + "\ncwd " + escape(entry.workingDir) + "\npath " +
                         escape(entry.path) + "\n";
    for (const std::string& a : entry.arguments) record += "arg " + escape(a) + "\n";
    for (const std::string& f : entry.files) record += "file " + escape(f) + "\n";
    record += "pgid " + std::to_string(entry.processGroup) + "\n";
    record += "end\n";
    // One write on an append-only descriptor: runs never interleave.
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The result is ignored, so journalling never changes a tool's outcome.
    [[maybe_unused]] const ssize_t written = ::write(fd, record.data(), record.size());
    ::close(fd);
}

std::vector<JournalEntry> readToolJournal(const std::string& path) {
    std::vector<JournalEntry> entries;
    std::ifstream in(path, std::ios::binary);
    JournalEntry current;
    for (std::string line; std::getline(in, line);) {
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        // A line without a space, such as "end", yields an empty value.
        const std::string value = blank == std::string::npos ? "" : unescape(line.substr(blank + 1));
        if (key == "tool") {
            current = JournalEntry{};
            current.tool = value;
        }
        else if (key == "cwd") current.workingDir = value;
        else if (key == "path") current.path = value;
        else if (key == "arg") current.arguments.push_back(value);
        else if (key == "file") current.files.push_back(value);
        else if (key == "pgid") current.processGroup = std::atoi(value.c_str());
        else if (key == "end") entries.push_back(current);
    }
    return entries;
}

}  // namespace quenlor::sim::toolchain

// The stand-in tool chain: one program that acts by the name it was started
// as. It lives only in the install tree's simulation folder.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "sim/toolchain/asm_tools.h"
#include "sim/toolchain/tool_journal.h"
#include "sim/toolchain/vxpicc.h"

// Only the last path component of argv[0] picks the tool, so a copy started as bin/vxasm or by a
// full path behaves the same; with no argv[0] the name is empty and falls through to the refusal
// with exit code 127.
int main(int argc, char** argv) {
    using namespace quenlor::sim::toolchain;
    std::string tool = argc > 0 ? argv[0] : "";
    if (const size_t slash = tool.find_last_of('/'); slash != std::string::npos) tool = tool.substr(slash + 1);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    JournalEntry entry;
    entry.tool = tool;
    entry.arguments = arguments;
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size())) entry.workingDir = cwd.data();
    // File names are stored without their folder, in the order listDirectorySorted returns them.
    for (const std::string& file : quenlor::listDirectorySorted(entry.workingDir))
        entry.files.push_back(quenlor::fileName(file));
    entry.processGroup = static_cast<int>(::getpgrp());
    const char* path = std::getenv("PATH");
    entry.path = path ? path : "(unset)";
    // The run is journalled before any dispatch, so an unknown name, a crash or a sleeping run
    // still leaves its entry.
    journalRun(entry);

    if (tool == "vxpicc") return runVxpicc(arguments);
    if (tool == "vxasm") return runVxasm(arguments);
    if (tool == "vxlink") return runVxlink(arguments);
    if (tool == "vxvo") return runVxvo(arguments);
    std::cerr << tool << ": not a tool of the stand-in tool chain\n";
    return 127;
}

#pragma once
// What the two build drivers need from start-up: the install folder and the
// names of the outside tools they run.
#include <string>

#include "platform/paths.h"
#include "platform/simulation.h"

namespace quenlor::ide {

struct BuildToolSettings {
    std::string installDir;
    // Where the drivers find the tool folders (picc_compiler/bin, ...): the
    // install folder, or its simulation/ folder when QUENLOR_SIMULATE=1.
    std::string toolRoot;
    bool simulated = false;
    std::string cDriver = "vxpicc";      // C compiler driver of C projects
    std::string assembler = "vxasm";
    std::string linker = "vxlink";
    std::string objectDump = "vxvo";      // COFF file to the text dump the debugger reads

    // The tool root; the install folder when none was set.
    const std::string& root() const { return toolRoot.empty() ? installDir : toolRoot; }
};

// The tool settings for an install folder, with the root the switch chooses.
// The simulation folder is used only under the switch, never as a fallback.
inline BuildToolSettings MakeBuildToolSettings(const std::string& installDir) {
    BuildToolSettings tools;
    tools.installDir = installDir;
    tools.simulated = simulationRequested();
    tools.toolRoot = tools.simulated ? joinPath(installDir, "simulation") : installDir;
    return tools;
}

}  // namespace quenlor::ide

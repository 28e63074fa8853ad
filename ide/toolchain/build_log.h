#pragma once
// The outside tools' log files read back onto the "Build" page: the lines
// that matter are printed and the errors and warnings of one build counted.
#include <cstdint>
#include <string>

#include "ide/toolchain/build_output.h"

namespace quenlor::ide {

// Counters of the running build; the driver resets them when a build starts.
struct BuildCounts {
    int32_t errors = 0;
    int32_t warnings = 0;
};

// The C compiler driver's log. Errors are always printed, the other lines
// only when `verbose`. After an error a "Memory Summary:" line ends the
// reading. "Data space" figures are shown relative to `ramDev`, the device's
// RAM start as the compiler counts it.
void ParseCompilerOutput(const std::string& path, bool verbose, uint32_t ramDev, BuildCounts& counts,
                         BuildOutput& out);

// The assembler tools' log: a line naming an error or a warning is printed
// once for each and counted in each.
void ParseToolOutput(const std::string& path, BuildCounts& counts, BuildOutput& out);

// Last lines of a build.
std::string CBuildSummary(const std::string& projectName, const BuildCounts& counts);
std::string AsmBuildSummary(const std::string& projectName, int32_t errors);

}  // namespace quenlor::ide

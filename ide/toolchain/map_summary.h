#pragma once
// The linker's map file after an assembler build: a memory summary on the
// "Build" page, and the start routine and the compiler's runtime routines
// that source-level stepping runs over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ide/toolchain/build_output.h"
#include "ide/model/device_info.h"

namespace quenlor::ide {

inline constexpr size_t kMaxRuntimeHelpers = 1024;

// Kept by the main frame; every assembler build's summary refills it.
struct RuntimeRoutines {
    std::vector<uint16_t> helpers;   // code addresses, at most kMaxRuntimeHelpers
    uint32_t startAddress = 0;       // of __main, in projects with C files
};

// Takes what one map line says about the start routine (projects with C
// files) or a runtime routine.
void ParseMapLine(std::string_view line, bool hasCFiles, RuntimeRoutines& routines);

// Reads "<projectFolder>/<projectName>.map" up to its "program addresses
// used" line and prints the program and chip sizes with the build's code CRC.
// Empties the runtime-routine list first (the start address stays) and
// refills it from the map. Prints nothing when the map file cannot be read.
void PrintMemorySummary(const std::string& projectFolder, const std::string& projectName, const CDeviceInfo& device,
                        uint16_t codeCrc, RuntimeRoutines& routines, BuildOutput& out);

}  // namespace quenlor::ide

#pragma once
// What the two build drivers need from start-up: the install folder and the
// names of the outside tools they run.
#include <string>

namespace quenlor::ide {

struct BuildToolSettings {
    std::string installDir;
    std::string cDriver = "vxpicc";      // C compiler driver of C projects
    std::string assembler = "vxasm";
    std::string linker = "vxlink";
    std::string objectDump = "vxvo";      // COFF file to the text dump the debugger reads
};

}  // namespace quenlor::ide

#pragma once
// The stand-in compiler's C subset (docs/stand-in-tool-chain.md): globals of
// char and int, functions without parameters, calls, returns, endless loops,
// constant assignments and ++ on globals, compiled to the core's instruction
// encoding with a listing in the form the debugger reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenlor::sim::toolchain {

struct SourceFile {
    std::string name;  // as given on the command line; used in messages and the listing
    std::string text;
};

// A "vxpicc: <directive> [argument]" comment: error, warning, no-image,
// crash, sleep <milliseconds>.
struct Marker {
    std::string file;
    int line = 0;
    std::string directive;
    std::string argument;
};

struct Diagnostic {
    std::string file;
    int line = 0;
    bool error = true;
    std::string text;
    // "<file>:<line>: (ERROR) <text>" or "(WARNING)".
    std::string format() const;
};

struct Global {
    std::string name;
    std::string file;
    unsigned size = 1;  // 1 char, 2 int
    bool isUnsigned = false;
    std::optional<int64_t> init;
    uint8_t address = 0;  // data memory, relative to the RAM start
};

struct Function {
    std::string name;
    std::string file;
    uint16_t address = 0;
};

struct CompileOptions {
    unsigned cpuBits = 14;
    uint32_t romWords = 1024;
    bool runtimeInit = false;   // globals get their initial values at start-up
    bool runtimeClear = false;  // globals without one are cleared at start-up
};

// First data address the compiler gives out and the last one it may use.
inline constexpr uint8_t kFirstDataAddress = 0x20;
inline constexpr uint8_t kLastDataAddress = 0x7F;

struct CompileResult {
    std::vector<Diagnostic> diagnostics;
    std::vector<Marker> markers;
    std::vector<uint16_t> code;  // from address 0
    std::vector<Global> globals;
    std::vector<Function> functions;  // "__main" (start-up) first
    std::string listing;

    bool ok() const {
        for (const Diagnostic& d : diagnostics)
            if (d.error) return false;
        return true;
    }
};

CompileResult compileProgram(const std::vector<SourceFile>& sources, const CompileOptions& options);

}  // namespace quenlor::sim::toolchain

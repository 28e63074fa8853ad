#pragma once
// Records shared by the project, the debugger and its windows: stored
// breakpoints, watch expressions and the debug tables read from the build.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quenlor::ide {

// A breakpoint of a project file that is not open in an editor.
struct BreakpointInfo {
    int32_t line = 0;        // 0-based
    int32_t fileIndex = 0;   // index into the project's file list
    uint32_t flags = 0;      // LINE_FLAG_BREAKPOINT or LINE_FLAG_BREAKPOINT_DISABLED (line_flags.h)
    uint32_t origin = 0;     // 1: made by an open document or the disassembly window; 0: by the project file
};

// One expression of a watch page.
struct WatchEntry {
    std::string name;
    int format = 0;          // display format kept in the project file

    bool operator==(const WatchEntry&) const = default;
};

inline constexpr int kWatchListCount = 3;
using WatchLists = std::array<std::vector<WatchEntry>, kWatchListCount>;

// Which code address belongs to which source line.
struct LineAddrInfo {
    uint32_t address = 0;       // code address in words
    uint32_t asmLine = 0;       // 1-based line of an assembler file
    int32_t fileIndex = -1;     // -1: code without source file
    uint32_t cLine = 0;         // 1-based line of a C file (0 for assembler files)
};

inline constexpr size_t kSymbolNameSize = 64;
inline constexpr size_t kSymbolElementCount = 128;

// Where a variable lives and of which type.
struct SymbolInfo {
    std::string name;           // without the tools' leading underscore, at most 63 characters
    uint8_t memoryClass = 0;    // 0 code or other section, 1 data symbol from the map file, 2 data symbol
    uint32_t address = 0;       // data address relative to the RAM start; byte address of a bit variable
    uint32_t bit = 0;           // bit number of a bit variable
    uint32_t size = 0;          // bytes (1 for a bit variable)
    uint32_t irregular = 0;     // 1: structure or rows of different lengths
    std::array<uint32_t, kSymbolElementCount> elementSizes{};
    uint8_t typeCode = 0;       // low 4 bits: type; 0x40 pointer; 0x80 signed
    uint8_t lastRawByte = 0;
};

}  // namespace quenlor::ide

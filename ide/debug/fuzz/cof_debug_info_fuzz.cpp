// The assembler debug-information reader on arbitrary files: the bytes as the
// dump (with and without its marker line), the map and the listing at once,
// and each of their lines as a line entry and a symbol entry.
#include <cstdint>
#include <string>
#include <vector>

#include "ide/debug/cof_debug_info.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"

using namespace quenlor;
using namespace quenlor::ide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScopedTempDir dir;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string base = joinPath(dir.path(), "p");
    for (const char* ext : {".map", ".lst", ".asm", ".c"})
        if (!writeFileAtomically(base + ext, text)) return 0;
    for (const std::string& dump : {text, "COFF\n" + text}) {
        if (!writeFileAtomically(base + ".cofv", dump)) return 0;
        CDebuggerFormat reader;
        reader.SetCofvPath(base + ".cofv");
        reader.SetFiles({base + ".c", base + ".asm", "/elsewhere/x.asm"});
        std::vector<SymbolInfo> symbols;
        std::vector<LineAddrInfo> lines;
        reader.ReadCofv(symbols, lines);
    }
    CDebuggerFormat reader;
    reader.SetCofvPath(base + ".cofv");
    // The C file first: "p.asm" entries map through its generated file.
    reader.SetFiles({base + ".c", base + ".asm"});
    int number = 0;
    for (const std::string& line : splitLines(text)) {
        reader.ParseLineEntry(line);
        reader.ParseSymbolEntry(line);
        reader.ParseLineEntry(std::to_string(++number) + " 0000 p.asm");
    }
    reader.FindLineInFile(text.substr(0, 64));
    return 0;
}

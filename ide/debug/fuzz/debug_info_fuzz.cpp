// The C debug-information readers on arbitrary files: the same bytes as a
// listing, a symbol-type file, a map and an Intel HEX image.
#include <cstdint>
#include <string>
#include <vector>

#include "ide/debug/picc_debug_info.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

using namespace quenlor;
using namespace quenlor::ide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScopedTempDir dir;
    const std::string path = joinPath(dir.path(), "input");
    if (!writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    CPiccDebugInfo info({"/p/main.c", "/p/lib/util.c"}, path, size % 2 ? 14 : 16, nullptr);
    std::vector<LineAddrInfo> lines;
    std::vector<SymbolInfo> symbols;
    info.ReadListing(path, lines);
    info.ReadSdb(path);
    info.ReadMapSymbols(path, symbols);
    std::vector<uint8_t> image(64, 0);
    info.ReadHex(image);
    return 0;
}

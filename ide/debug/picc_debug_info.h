#pragma once
// Debug information of C projects: the build's listing (kept enciphered as
// "<name>.aslib"), symbol-type file (".sdb"), map and Intel HEX image, read
// back into the project's line table, symbol table and program image.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ide/toolchain/library_container.h"
#include "ide/model/debug_records.h"
#include "ide/model/model_host.h"

namespace quenlor::ide {

class CProject;

struct SdbType {
    uint8_t typeCode = 0;
    uint32_t size = 0;
};

// Symbol name (as the tools write it, with its underscore) -> type and size.
class SdbTypeMap {
public:
    void Set(const std::string& name, SdbType type) { types_[name] = type; }
    // An absent name has type 0 and size 0.
    SdbType Lookup(const std::string& name) const;
    size_t size() const { return types_.size(); }

private:
    std::map<std::string, SdbType> types_;
};

// Symbols of the C reader hold at most this many bytes.
inline constexpr uint32_t kMaxCSymbolSize = 50;

// 4 bits per character: '0'-'9' are 0-9, letters of either case count from
// 10 ('a' and 'A' are 10, 'g' is 16), anything else is 0.
int HexTextToInt(std::string_view text);
// The .sdb type letters as a SymbolTypeCode.
uint8_t TypeLettersToCode(std::string_view letters);

class CPiccDebugInfo {
public:
    // `files`: the project's files in list order. `cpuBits` 14 masks the high
    // byte of each code word read from the image.
    CPiccDebugInfo(std::vector<std::string> files, std::string hexPath, int cpuBits, ModelHost* host);

    bool ReadListing(const std::string& path, std::vector<LineAddrInfo>& lines);
    bool ReadSdb(const std::string& path);
    bool ReadMapSymbols(const std::string& path, std::vector<SymbolInfo>& symbols);
    // Data bytes stored into `image`; 0 after a format error, -1 when the
    // file cannot be opened. Bytes beyond the image are dropped.
    int ReadHex(std::vector<uint8_t>& image);
    // The first project file whose path ends with `name` at a folder
    // boundary, letter case aside; -1 when there is none.
    int FindSourceIndex(std::string_view name) const;

    const SdbTypeMap& types() const { return types_; }

private:
    void openFailed(const std::string& path) const;

    std::vector<std::string> files_;
    std::string hexPath_;
    int cpuBits_ = 14;
    ModelHost* host_ = nullptr;
    SdbTypeMap types_;
};

// Fills the project's line and symbol tables and its program image (ROM size
// x 2 bytes) from the last C build; true only when every file was read. The
// deciphered listing is deleted again on every path; nothing else is.
bool LoadPiccDebugInfo(CProject& project, ModelHost* host, const LibraryKeyService& keys = libraryKeys());

}  // namespace quenlor::ide

#pragma once
// Debug information of assembler projects: the linker's COFF file as the
// dump tool prints it ("<name>.cofv"), with the link map, the listing and the
// Intel HEX image, read into the project's line table, symbol table and
// program image.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/model/debug_records.h"
#include "ide/model/model_host.h"

namespace quenlor::ide {

class CProject;

class CDebuggerFormat {
public:
    CDebuggerFormat() = default;

    void SetHexPath(const std::string& path) { hexPath_ = path; }
    // Also names the map ("<base>.map") and the listing ("<base>.lst").
    void SetCofvPath(const std::string& path);
    void SetFiles(std::vector<std::string> files) { files_ = std::move(files); }
    void SetHost(ModelHost* host) { host_ = host; }
    void SetCpuBits(int bits) { cpuBits_ = bits; }
    // Called once for every dump line read, so the window can repaint.
    void SetLineCallback(std::function<void()> callback) { perLine_ = std::move(callback); }

    // The dump, then the HEX image; true only when the dump began with its
    // marker and the image held data.
    bool Load(std::vector<SymbolInfo>& symbols, std::vector<LineAddrInfo>& lines, std::vector<uint8_t>& image);
    bool ReadCofv(std::vector<SymbolInfo>& symbols, std::vector<LineAddrInfo>& lines);
    // Data bytes stored; 0 after a format error, -1 when the file cannot be opened.
    int ReadHex(std::vector<uint8_t>& image);

    // "<assembler line> <hex address> <file>"; none for a file outside the project.
    std::optional<LineAddrInfo> ParseLineEntry(std::string_view text);
    // "<name> <section> <hex address>"; none for a line that begins with a blank.
    std::optional<SymbolInfo> ParseSymbolEntry(std::string_view text) const;
    // The first project file whose path, a C file taken as its ".asm", equals
    // `path` (letter case aside); -1 when none.
    int FindSourceIndex(std::string_view path) const;
    // The 1-based line of the C file being mapped that holds `text` (tabs and
    // blanks aside), after the last one found; 0 when none.
    uint32_t FindLineInFile(std::string_view text);

    uint32_t codeBase() const { return codeBase_; }
    uint32_t sectionLength() const { return sectionLength_; }

private:
    void OpenFailed(const std::string& path) const;
    // Sets the code base from the map for the section named on `nameLine`;
    // false when the map is needed and cannot be read.
    bool ReadCodeBase(std::string_view nameLine);
    SymbolInfo ReadDataSymbol(std::string_view line);
    const std::optional<std::string>& MapText();
    const std::optional<std::string>& ListingText();

    std::string cofvPath_, hexPath_, cofvFolder_, mapPath_, listingPath_;
    std::vector<std::string> files_;
    uint32_t codeBase_ = 0;
    uint32_t sectionLength_ = 0;
    int cLineMode_ = 1;
    std::string rememberedMarker_;
    std::string cFilePath_;
    uint32_t lastCLine_ = 0;
    uint32_t lastScannedLine_ = 0;
    ModelHost* host_ = nullptr;
    int cpuBits_ = 14;
    std::function<void()> perLine_;
    // The map and the listing, read once per dump.
    std::optional<std::optional<std::string>> map_, listing_;
};

// Fills the project's line and symbol tables and its program image (ROM size
// x 2 bytes) from the last assembler build. Paths are taken in the project
// folder; the process's current folder never changes.
bool LoadCofDebugInfo(CProject& project, CDebuggerFormat& reader, ModelHost* host,
                      std::function<void()> perLine = {});

}  // namespace quenlor::ide

/*
 * Reads a COFF dump text (the .cofv file) into symbol and line-address records, then loads the HEX
 * image through CPiccDebugInfo. ReadCofv walks the dump line by line. Each section's name line
 * sets the code base from the .map file, and length lines set the section length. The line-number
 * table gives records whose C line is found through the generated assembler file, and symbol-table
 * rows give plain symbols or data symbols laid out from the map and .lst listing. codeBase_,
 * sectionLength_ and the scan positions carry over between rows, so rows must be read in dump
 * order.
 */
#include "ide/debug/cof_debug_info.h"

#include <algorithm>
#include <cctype>

#include "ide/debug/picc_debug_info.h"
#include "ide/model/project.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/text_encoding.h"

namespace quenlor::ide {
namespace {

// Name lines in the dump begin with this fixed-width label. ReadCodeBase strips it to get the
// section name.
constexpr std::string_view kNamePrefix = "Name                    ";
// This bit is ORed into every type code ReadDataSymbol sets.
constexpr uint8_t kSignedType = 0x80;
// The text that precedes a section's decimal length in the dump.
constexpr std::string_view kLengthText = "length                 =";
// A symbol-table row is read as a data symbol when it contains this column pattern together with
// "D_" and " _".
constexpr std::string_view kDataSymbolText = "0x00000000 T_NULL   DT_NON       C_EXT     0";
// At most this many value rows after a data symbol's label are counted into its elementSizes.
constexpr size_t kMaxBlockRows = 127;

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Where `name` stands in `text` as a whole name (no name character on either
// side), from `from` on; npos when nowhere.
size_t findName(std::string_view text, std::string_view name, size_t from = 0) {
    // A side also counts as a boundary when the name itself starts or ends with a non-name
    // character. For example, in "a_count_b count" the name "count" is found at 10, not at 2,
    // because '_' precedes the first match.
    if (name.empty()) return std::string_view::npos;
    for (size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const bool before = at == 0 || !isNameChar(text[at - 1]) || !isNameChar(name.front());
        const size_t end = at + name.size();
        const bool after = end == text.size() || !isNameChar(text[end]) || !isNameChar(name.back());
        if (before && after) return at;
    }
    return std::string_view::npos;
}

uint32_t readDecimal(std::string_view text) {
    text = trimView(text);
    uint32_t value = 0;
    for (char c : text) {
        // Reading stops at the first non-digit, and an empty text gives 0. The value is checked
        // before each multiply: 0x0FFFFFFF × 10 + 9 still fits in 32 bits, so a long digit run
        // stops early rather than wrapping.
        if (c < '0' || c > '9' || value > 0x0FFFFFFF) break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// The text between the end of `from` and the start of `to` after it.
std::string_view between(std::string_view text, std::string_view from, std::string_view to) {
    // The result is empty when `from` is absent, and runs to the end of the text when `to` is
    // absent. For example, between("x.c:42:  _entry", ".c:", ":  _entry") gives "42".
    const size_t start = text.find(from);
    if (start == std::string_view::npos) return {};
    const size_t end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end == std::string_view::npos ? std::string_view::npos
                                                                          : end - start - from.size());
}

// Splits off at most `count` blank-separated words. The views point into `text`, which
// ParseLineEntry relies on to find where the second word ends.
std::vector<std::string_view> fields(std::string_view text, size_t count) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (out.size() < count) {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        while (end < text.size() && !isBlank(text[end])) ++end;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

std::string withoutChars(std::string_view text, std::string_view chars) {
    std::string out;
    for (char c : text)
        if (chars.find(c) == std::string_view::npos) out += c;
    return out;
}

// The path with a C file's extension taken as ".asm".
std::string asAssembler(const std::string& path) {
    const std::string ext = fileExtension(path);
    // Any other extension, or none, returns the path unchanged. Callers compare the result with
    // the input to tell C files from assembler files.
    if (ext != ".c" && ext != ".C") return path;
    return path.substr(0, path.size() - ext.size()) + ".asm";
}

std::optional<std::string> readText(const std::string& path) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) return std::nullopt;
    // The file's bytes pass through decodeText, and parsing works on the UTF-8 result.
    return decodeText(*bytes).utf8;
}

std::string replaceEnding(const std::string& path, std::string_view from, std::string_view to) {
    if (path.size() >= from.size() && path.compare(path.size() - from.size(), from.size(), from) == 0)
        return path.substr(0, path.size() - from.size()) + std::string(to);
    return path + std::string(to);
}

}  // namespace

void CDebuggerFormat::SetCofvPath(const std::string& path) {
    cofvPath_ = path;
    cofvFolder_ = parentPath(path);
    // The map and listing share the dump's base name. A path not ending in .cofv just has the new
    // ending appended.
    mapPath_ = replaceEnding(path, ".cofv", ".map");
    listingPath_ = replaceEnding(path, ".cofv", ".lst");
}

void CDebuggerFormat::OpenFailed(const std::string& path) const {
    // Without a host the failure produces no message.
    if (host_) host_->showMessage(path + " Open Failed.", "", MessageIcon::Error);
}

const std::optional<std::string>& CDebuggerFormat::MapText() {
    // The result is cached as an optional of an optional, so a missing file is remembered as well
    // and is not read again until ReadCofv drops the cache.
    if (!map_) map_ = readText(mapPath_);
    return *map_;
}

const std::optional<std::string>& CDebuggerFormat::ListingText() {
    if (!listing_) listing_ = readText(listingPath_);
    return *listing_;
}

int CDebuggerFormat::FindSourceIndex(std::string_view path) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (equalsIgnoreCase(asAssembler(files_[i]), path)) return static_cast<int>(i);
    return -1;
}

uint32_t CDebuggerFormat::FindLineInFile(std::string_view text) {
    // The marker has only its tabs removed, while each source line is compared with both blanks
    // and tabs removed.
    const std::string wanted = withoutChars(text, "\t");
    const std::optional<std::string> source = readText(cFilePath_);
    if (!source) return 0;
    size_t pos = 0;
    std::string_view line;
    uint32_t number = 0;
    while (nextLine(*source, pos, line)) {
        ++number;
        // The search resumes after the last C line found. Finding nothing sets lastCLine_ to the
        // file's line count, so later searches start past the end.
        if (number <= lastCLine_) continue;
        if (withoutChars(line, " \t").find(wanted) != std::string::npos) {
            lastCLine_ = number;
            return number;
        }
    }
    lastCLine_ = number;
    return 0;
}

std::optional<LineAddrInfo> CDebuggerFormat::ParseLineEntry(std::string_view text) {
    const std::vector<std::string_view> parts = fields(text, 2);
    if (parts.size() < 2) return std::nullopt;
    // The file is the rest of the line, so a path may hold blanks.
    const size_t fileStart = size_t(parts[1].data() - text.data()) + parts[1].size();
    const std::string file = trim(text.substr(fileStart));
    if (file.empty()) return std::nullopt;

    LineAddrInfo record;
    record.asmLine = readDecimal(parts[0]);
    // The address is the current section's code base plus the low 16 bits of the second column.
    // For example, codeBase_ 0x100 and a column value of 0x20 give 0x120.
    record.address = codeBase_ + (scanHexValue(parts[1]) & 0xFFFF);
    record.cLine = 0;
    // A relative file name is taken from the dump's folder.
    const std::string path = file[0] == '/' ? file : joinPath(cofvFolder_, file);
    record.fileIndex = FindSourceIndex(path);
    // Lines belonging to files outside the project are dropped.
    if (record.fileIndex < 0) return std::nullopt;
    const std::string& projectFile = files_[size_t(record.fileIndex)];
    // A record for an assembler file keeps cLine 0.
    if (asAssembler(projectFile) == projectFile) return record;

    // A C file: its line comes from the markers of the generated assembler file.
    cFilePath_ = projectFile;
    // The generated file is read again for each entry, but lines up to lastScannedLine_ are
    // skipped. Within one table, entries must therefore come in rising assembler-line order.
    const std::optional<std::string> generated = readText(asAssembler(projectFile));
    if (!generated) return std::nullopt;
    size_t pos = 0;
    std::string_view line;
    uint32_t number = 0;
    while (nextLine(*generated, pos, line)) {
        ++number;
        if (number <= lastScannedLine_) continue;
        // An "_entry" line sets lastCLine_ to the number written between ".c:" and ":  _entry".
        if (line.find("_entry") != std::string_view::npos) lastCLine_ = readDecimal(between(line, ".c:", ":  _entry"));
        // The latest marker decides how the C line is found. A ".line\t" marker carries the C line
        // number itself, while an "inline" marker carries text to search for in the C source.
        if (line.find(".line\t") != std::string_view::npos) {
            cLineMode_ = 1;
            rememberedMarker_ = std::string(line);
        } else if (line.find("inline") != std::string_view::npos) {
            cLineMode_ = 2;
            rememberedMarker_ = std::string(line);
        }
        // At the entry's own line the remembered marker is used. In mode 1 the number is read, for
        // example 37 from ".line\t37; x", and the mode is cleared so the marker is not used twice.
        // In mode 2 the C file is searched.
        if (number == record.asmLine) {
            if (cLineMode_ == 1) {
                cLineMode_ = 0;
                record.cLine = readDecimal(between(rememberedMarker_, ".line\t", "; "));
                lastCLine_ = record.cLine;
            } else if (cLineMode_ == 2) {
                record.cLine = FindLineInFile(rememberedMarker_);
            }
            break;
        }
    }
    // If the entry's line was never reached, the whole file counts as scanned and the record keeps
    // cLine 0.
    lastScannedLine_ = number;
    return record;
}

std::optional<SymbolInfo> CDebuggerFormat::ParseSymbolEntry(std::string_view text) const {
    // Empty rows, and rows that begin with a blank, give no symbol.
    if (text.empty() || isBlank(text[0])) return std::nullopt;
    const std::vector<std::string_view> parts = fields(text, 3);
    if (parts.size() < 3) return std::nullopt;
    SymbolInfo symbol;
    symbol.name = std::string(parts[0].substr(0, kSymbolNameSize - 1));
    // The .idata section gives memory class 2 and anything else gives 0; ReadDataSymbol uses 1 for
    // data found in the map.
    symbol.memoryClass = parts[1] == ".idata" ? 2 : 0;
    symbol.address = scanHexValue(parts[2]);
    return symbol;
}

bool CDebuggerFormat::ReadCodeBase(std::string_view nameLine) {
    // A section whose name follows the label as "c_..." has code base 0 and needs no map.
    if (nameLine.find(std::string(kNamePrefix) + "c_") != std::string_view::npos) {
        codeBase_ = 0;
        return true;
    }
    std::string section(nameLine);
    if (const size_t at = section.find(kNamePrefix); at != std::string::npos) section.erase(at, kNamePrefix.size());
    section = trim(section);
    const std::optional<std::string>& map = MapText();
    if (!map) {
        // Without the map every address of the section would be wrong.
        OpenFailed(mapPath_);
        return false;
    }
    size_t pos = 0;
    std::string_view line;
    // An empty map, or one whose first line contains "beta", leaves the code base unchanged and
    // counts as success.
    if (!nextLine(*map, pos, line) || line.find("beta") != std::string_view::npos) return true;
    // The section's map line is found by the section name followed by seven blanks and "code", and
    // the hex value in what remains becomes the code base. With an empty section name, or no
    // matching line, the previous base is kept.
    const std::string key = section + "       code";
    while (nextLine(*map, pos, line)) {
        const size_t at = findName(line, key);
        if (section.empty() || at == std::string_view::npos) continue;
        std::string rest(line);
        rest.erase(at, key.size());
        codeBase_ = scanHexValue(rest);
        return true;
    }
    return true;
}

SymbolInfo CDebuggerFormat::ReadDataSymbol(std::string_view line) {
    SymbolInfo symbol;
    // The symbol's size is the section length read last from the dump.
    symbol.size = sectionLength_;
    // The name runs from just after the first " _" to the next blank. The caller has already
    // checked that " _" is present.
    const size_t start = line.find(" _");
    std::string_view name = line.substr(start + 2);
    name = name.substr(0, name.find_first_of(" \t"));
    symbol.name = std::string(name.substr(0, kSymbolNameSize - 1));
    // The map and listing name the symbol with its leading underscore.
    const std::string tagged = "_" + symbol.name;

    if (const std::optional<std::string>& map = MapText()) {
        size_t pos = 0;
        std::string_view mapLine;
        while (nextLine(*map, pos, mapLine)) {
            // The first map line holding two blanks and the tagged name, followed later by "
            // data", gives the address from the text in between, along with memory class 1.
            const size_t at = findName(mapLine, "  " + tagged);
            if (at == std::string_view::npos) continue;
            const size_t from = at + 2 + tagged.size();
            const size_t data = mapLine.find(" data", from);
            if (data == std::string_view::npos) continue;
            symbol.address = scanHexValue(mapLine.substr(from, data - from));
            symbol.memoryClass = 1;
            break;
        }
    }

    // Without a listing, the symbol keeps its size and address but has no element layout.
    const std::optional<std::string>& listing = ListingText();
    if (!listing) return symbol;
    // A line naming the symbol together with "res" sets this flag, which lets a later "ICODE" line
    // give the symbol's type.
    bool reserve = false;
    size_t pos = 0;
    std::string_view raw;
    while (nextLine(*listing, pos, raw)) {
        const std::string_view text = trimView(raw);
        const bool named = findName(text, tagged) != std::string_view::npos;
        if (named && findName(text, "res") != std::string_view::npos) {
            reserve = true;
            symbol.irregular = 0;
        } else if (named && reserve && text.find("ICODE") != std::string_view::npos) {
            // The reserve's type word is the symbol's type too, so a watch
            // groups its bytes by it; the assembler has no unsigned types.
            uint32_t each = 0;
            // "long-int" is checked before "int" because it contains "int". For example, a size of
            // 8 with "int" gives four 2-byte elements, bounded by kSymbolElementCount.
            if (text.find("long-int") != std::string_view::npos) {
                each = 4;
                symbol.typeCode = kSignedType | 4;
            } else if (text.find("int") != std::string_view::npos) {
                each = 2;
                symbol.typeCode = kSignedType | 3;
            } else if (text.find("short") != std::string_view::npos) {
                each = 2;
                symbol.typeCode = kSignedType | 2;
            } else if (text.find("char") != std::string_view::npos) {
                each = 1;
                symbol.typeCode = kSignedType | 1;
            }
            // A recognised type ends the listing scan.
            if (each) {
                for (uint32_t i = 0; i < symbol.size / each && i < kSymbolElementCount; ++i)
                    symbol.elementSizes[i] = each;
                break;
            }
            // A struct has no single element size, so it is marked irregular with type code 8 in
            // the low bits.
            if (text.find("struct") != std::string_view::npos) {
                symbol.irregular = 1;
                symbol.typeCode = kSignedType | 8;
                break;
            }
        } else if (text == tagged) {
            reserve = false;
            symbol.irregular = 0;
            symbol.elementSizes.fill(0);
            std::string_view row;
            size_t first = 0;
            for (size_t k = 0; k < kMaxBlockRows && nextLine(*listing, pos, row); ++k) {
                const std::string_view values = trimView(row);
                if (values.empty()) break;
                const size_t count = size_t(std::count(values.begin(), values.end(), ',')) + 1;
                symbol.elementSizes[k] = uint32_t(count);
                if (k == 0) first = count;
                else if (count != first) symbol.irregular = 1;
            }
        }
    }
    return symbol;
}

bool CDebuggerFormat::ReadCofv(std::vector<SymbolInfo>& symbols, std::vector<LineAddrInfo>& lines) {
    // The caches are dropped so that each load reads the current map and listing.
    map_.reset();
    listing_.reset();
    const std::optional<std::string> text = readText(cofvPath_);
    if (!text) {
        OpenFailed(cofvPath_);
        return false;
    }
    codeBase_ = 0;
    sectionLength_ = 0;
    size_t pos = 0;
    std::string_view line;
    // Every line is read through this helper, so the callback runs once for each dump line
    // consumed, including table heads and name lines.
    auto next = [&](std::string_view& out) {
        if (!nextLine(*text, pos, out)) return false;
        if (perLine_) perLine_();
        return true;
    };
    // A dump that does not start with "COFF" is rejected without a message, unlike an unreadable
    // file.
    if (!next(line) || line.substr(0, 4) != "COFF") return false;
    while (next(line)) {
        if (line.find("Section Header") != std::string_view::npos) {
            std::string_view nameLine;
            if (!next(nameLine)) break;
            // A section whose map cannot be read makes the whole read fail.
            if (!ReadCodeBase(nameLine)) return false;
        } else if (const size_t at = line.find(kLengthText); at != std::string_view::npos) {
            sectionLength_ = readDecimal(line.substr(at + kLengthText.size()));
        } else if (equalsIgnoreCase(trimView(line), "Line Number Table")) {
            std::string_view entry;
            // Each table runs to the first blank line or the end of the dump. Afterwards
            // lastScannedLine_ is reset, so the next table scans generated files from the top.
            next(entry);   // the column heads
            while (next(entry) && !trimView(entry).empty())
                if (std::optional<LineAddrInfo> record = ParseLineEntry(entry)) lines.push_back(*record);
            lastScannedLine_ = 0;
        } else if (equalsIgnoreCase(trimView(line), "Symbol Table")) {
            std::string_view entry;
            next(entry);
            while (next(entry) && !trimView(entry).empty()) {
                // Rows that match the data-symbol pattern are read with the map and listing; every
                // other row is read as a plain symbol.
                if (entry.find(kDataSymbolText) != std::string_view::npos &&
                    entry.find("D_") != std::string_view::npos && entry.find(" _") != std::string_view::npos)
                    symbols.push_back(ReadDataSymbol(entry));
                else if (std::optional<SymbolInfo> symbol = ParseSymbolEntry(entry))
                    symbols.push_back(std::move(*symbol));
            }
        }
    }
    // The read succeeds even when the dump holds no tables.
    return true;
}

int CDebuggerFormat::ReadHex(std::vector<uint8_t>& image) {
    // HEX reading is passed to CPiccDebugInfo with the same files, HEX path, CPU width and host.
    CPiccDebugInfo reader(files_, hexPath_, cpuBits_, host_);
    return reader.ReadHex(image);
}

bool CDebuggerFormat::Load(std::vector<SymbolInfo>& symbols, std::vector<LineAddrInfo>& lines,
                           std::vector<uint8_t>& image) {
    if (!ReadCofv(symbols, lines)) return false;
    const int stored = ReadHex(image);
    // ReadHex results of 0 and -1 both count as failure; any other value counts as success.
    return stored != 0 && stored != -1;
}

bool LoadCofDebugInfo(CProject& project, CDebuggerFormat& reader, ModelHost* host, std::function<void()> perLine) {
    // The image is cleared to romSize × 2 zero bytes before loading.
    project.codeImage.assign(size_t{project.device.romSize} * 2, 0);
    const std::string& projectPath = project.projectPath;
    // The project path without its extension is the base for both files. For example, /p/demo.prj
    // gives /p/demo.hex and /p/demo.cofv.
    const std::string base = projectPath.substr(0, projectPath.size() - fileExtension(projectPath).size());
    reader.SetHexPath(base + ".hex");
    reader.SetCofvPath(base + ".cofv");
    reader.SetFiles(project.files());
    reader.SetHost(host);
    reader.SetCpuBits(project.device.cpuBits);
    reader.SetLineCallback(std::move(perLine));
    // Old line records are cleared, and ReadCofv appends the new ones.
    project.lines.clear();
    return reader.Load(project.symbols, project.lines, project.codeImage);
}

}  // namespace quenlor::ide

/*
 * Reads a C build's outputs into the project. LoadPiccDebugInfo derives the paths from the project
 * path and deciphers the listing. It then runs ReadListing, ReadSdb (when a type file applies),
 * ReadMapSymbols and ReadHex in that order, stopping at the first failure. The order matters:
 * ReadSdb fills types_, and ReadMapSymbols looks up each symbol's type and size there. A file that
 * cannot be opened is reported through the host's message box and fails its reader.
 */
#include "ide/debug/picc_debug_info.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "ide/model/project.h"
#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/string_util.h"

namespace quenlor::ide {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Reads the decimal digits after leading blanks and stops at the first non-digit: " 42:7" gives
// 42, and text without leading digits gives 0.
uint32_t decimalValue(std::string_view text) {
    uint32_t value = 0;
    for (char c : trimLeft(text)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

bool isFolderSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

SdbType SdbTypeMap::Lookup(const std::string& name) const {
    const auto it = types_.find(name);
    return it == types_.end() ? SdbType{} : it->second;
}

int HexTextToInt(std::string_view text) {
    unsigned value = 0;
    for (char c : text) {
        // A character that is neither digit nor letter still shifts in a 0 digit: "1-2" gives
        // 0x102.
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') digit = static_cast<unsigned>(c - 'A' + 10);
        value = value * 16 + digit;
    }
    return static_cast<int>(value);
}

uint8_t TypeLettersToCode(std::string_view letters) {
    auto has = [&](std::string_view part) { return letters.find(part) != std::string_view::npos; };
    // The first letter found in the order c, i, s, l, f, d, b, S picks the base code; "uc" gives
    // 1, while plain "c" gives 1 | 0x80 = 0x81.
    uint8_t code = has("c")   ? 1
                   : has("i") ? 3
                   : has("s") ? 2
                   : has("l") ? 4
                   : has("f") ? 5
                   : has("d") ? 6
                   : has("b") ? 7
                   : has("S") ? 8
                              : 0;
    if (has("*.4")) code |= 0x40;
    if (!has("u")) code |= 0x80;
    return code;
}

CPiccDebugInfo::CPiccDebugInfo(std::vector<std::string> files, std::string hexPath, int cpuBits, ModelHost* host)
    : files_(std::move(files)), hexPath_(std::move(hexPath)), cpuBits_(cpuBits), host_(host) {}

void CPiccDebugInfo::openFailed(const std::string& path) const {
    if (host_) host_->showMessage(path + " Open Failed.", "", MessageIcon::Error);
}

int CPiccDebugInfo::FindSourceIndex(std::string_view name) const {
    // The name is trimmed and lower-cased before the search, and an empty name matches no file.
    const std::string wanted = toLowerAscii(trimView(name));
    if (wanted.empty()) return -1;
    for (size_t i = 0; i < files_.size(); ++i) {
        const std::string path = toLowerAscii(files_[i]);
        if (path.size() < wanted.size() || path.compare(path.size() - wanted.size(), wanted.size(), wanted) != 0)
            continue;
        // "util.c" names ".../util.c", never ".../myutil.c".
        const size_t start = path.size() - wanted.size();
        // A suffix counts only when it is the whole path, follows a '/' or '\', or the name itself
        // starts with one.
        if (start == 0 || isFolderSeparator(path[start - 1]) || isFolderSeparator(wanted.front()))
            return static_cast<int>(i);
    }
    return -1;
}

bool CPiccDebugInfo::ReadListing(const std::string& path, std::vector<LineAddrInfo>& lines) {
    const std::optional<std::string> text = readFile(path);
    if (!text) {
        openFailed(path);
        return false;
    }
    // `pending` marks a C-line marker whose first code line has not been taken yet; only that
    // first addressed line after each marker becomes an entry.
    bool pending = false;
    int fileIndex = -1;
    uint32_t cLine = 0;
    size_t pos = 0;
    std::string_view line;
    while (nextLine(*text, pos, line)) {
        // Marker lines contain ".c:". For example, "  ;main.c: 12: x=1;" trims to ";main.c: ...".
        // The semicolon before ".c:" starts the name, giving "main.c", and the digits before the
        // next ':' give cLine 12.
        if (const size_t colon = line.find(".c:"); colon != std::string_view::npos) {
            const std::string_view marker = trimLeft(line);
            const size_t end = marker.find(".c:");
            const size_t semicolon = marker.find(';');
            const size_t nameStart = semicolon == std::string_view::npos || semicolon > end ? 0 : semicolon + 1;
            // An unknown file gives index -1, but the marker still becomes pending.
            fileIndex = FindSourceIndex(marker.substr(nameStart, end + 2 - nameStart));
            std::string_view number = trimLeft(marker.substr(end + 3));
            cLine = decimalValue(number.substr(0, number.find(':')));
            pending = true;
            continue;
        }
        // An addressed line needs 18 characters: the address is in columns 8..11 and the code word
        // in columns 14..17.
        if (!pending || line.size() < 18) continue;
        const std::string_view word = line.substr(14, 4), address = line.substr(8, 4);
        // A line whose word is not four alphanumerics, or whose address is not four hex digits, is
        // skipped, and the marker stays pending.
        if (!std::all_of(word.begin(), word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        if (!std::all_of(address.begin(), address.end(), [](char c) { return hexDigitValue(c) >= 0; })) continue;
        LineAddrInfo info;
        // The code address also serves as the line's asmLine.
        info.address = info.asmLine = static_cast<uint32_t>(HexTextToInt(address));
        info.fileIndex = fileIndex;
        info.cLine = cLine;
        lines.push_back(info);
        pending = false;
    }
    return true;
}

bool CPiccDebugInfo::ReadSdb(const std::string& path) {
    const std::optional<std::string> text = readFile(path);
    if (!text) {
        openFailed(path);
        return false;
    }
    size_t pos = 0;
    std::string_view line;
    while (nextLine(*text, pos, line)) {
        // Only lines containing "[v" are type records.
        if (line.find("[v") == std::string_view::npos) continue;
        std::vector<std::string_view> fields;
        std::string_view rest = line;
        // Fields are split at single blanks, up to ten, and only while a ']' remains ahead; text
        // after the last blank is not a field, and double blanks give empty fields.
        while (fields.size() < 10 && rest.find(']') != std::string_view::npos) {
            const size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) break;
            fields.push_back(rest.substr(0, blank));
            rest.remove_prefix(blank + 1);
        }
        // A record needs eight fields: field 1 is the name, field 3 the type letters and field 7
        // the decimal size. A repeated name overwrites the earlier entry.
        if (fields.size() < 8) continue;
        types_.Set(std::string(fields[1]), SdbType{TypeLettersToCode(fields[3]), decimalValue(fields[7])});
    }
    return true;
}

bool CPiccDebugInfo::ReadMapSymbols(const std::string& path, std::vector<SymbolInfo>& symbols) {
    const std::optional<std::string> text = readFile(path);
    if (!text) {
        openFailed(path);
        return false;
    }
    static constexpr std::string_view kDataClasses[] = {"BANK", "bssCOMMON", "cstackCOMMON", "nvCOMMON"};
    bool inTable = false;
    size_t pos = 0;
    std::string_view line;
    while (nextLine(*text, pos, line)) {
        if (!inTable) {
            // Lines up to and including the "Symbol Table" heading are skipped; every later line
            // is a candidate entry.
            inTable = line.find("Symbol Table") != std::string_view::npos;
            continue;
        }
        const size_t blank = line.find_first_of(" \t");
        const std::string_view name = line.substr(0, blank);
        // A line starting with a blank or tab has an empty name and is skipped.
        if (name.empty()) continue;
        std::string_view rest = blank == std::string_view::npos ? std::string_view() : trimView(line.substr(blank));
        const size_t classEnd = rest.find_first_of(" \t");
        const std::string_view memoryClass = rest.substr(0, classEnd);
        const std::string_view addressText =
            classEnd == std::string_view::npos ? std::string_view() : trimView(rest.substr(classEnd));
        // Only symbols whose memory class contains one of the data class names are kept, e.g.
        // "BANK0" matches "BANK".
        if (std::none_of(std::begin(kDataClasses), std::end(kDataClasses),
                         [&](std::string_view c) { return memoryClass.find(c) != std::string_view::npos; }))
            continue;
        SymbolInfo symbol;
        // The type is looked up under the map's name, underscore included; an unknown name gets
        // type 0 and size 0.
        const SdbType type = types_.Lookup(std::string(name));
        symbol.typeCode = type.typeCode;
        symbol.size = type.size;
        // One leading underscore is dropped, then the name is cut to kSymbolNameSize - 1
        // characters.
        const std::string_view bare = name.front() == '_' ? name.substr(1) : name;
        symbol.name = std::string(bare.substr(0, kSymbolNameSize - 1));
        symbol.address = leadingHexValue(addressText);
        // Type 7 ('b') symbols have a bit address in the map: 0x1A3 becomes byte 0x34, bit 3, with
        // size 1.
        if ((symbol.typeCode & 0x0F) == 7) {
            symbol.size = 1;
            symbol.bit = symbol.address & 7;
            symbol.address >>= 3;
        }
        symbol.size = std::min(symbol.size, kMaxCSymbolSize);
        symbol.memoryClass = 2;
        symbols.push_back(std::move(symbol));
    }
    return true;
}

int CPiccDebugInfo::ReadHex(std::vector<uint8_t>& image) {
    const std::optional<std::string> text = readFile(hexPath_);
    if (!text) {
        openFailed(hexPath_);
        return -1;
    }
    int stored = 0;
    // With a 14-bit CPU, bytes at odd addresses are masked to 6 bits.
    const bool maskHighBytes = cpuBits_ == 14;
    // A file for another address range (a non-zero extended base, data past
    // the image) is refused whole rather than loaded as garbage; the image
    // takes the data only once the file has been read to its end.
    std::vector<uint8_t> loaded = image;
    intel_hex::ReaderOptions options;
    options.refuseExtendedBase = true;
    const intel_hex::ReadResult result = intel_hex::read(
        *text,
        [&](uint32_t address, const intel_hex::Record& record, size_t) {
            // A record that does not fit the image ends the read; for example, 8 bytes at 4090 in
            // a 4096-byte image fail because 8 > 6.
            if (address > loaded.size() || record.data.size() > loaded.size() - address) return false;
            for (size_t i = 0; i < record.data.size(); ++i) {
                const size_t at = size_t{address} + i;
                // A 14-bit word's high byte holds 6 bits.
                loaded[at] = maskHighBytes && (at & 1) ? record.data[i] & 0x3F : record.data[i];
                ++stored;
            }
            return true;
        },
        options);
    // These ends, including a stop from the size check, return 0 and leave `image` unchanged.
    if (result.end == intel_hex::ReadEnd::NotARecord || result.end == intel_hex::ReadEnd::BadRecord ||
        result.end == intel_hex::ReadEnd::Stopped) {
        if (host_) host_->showMessage(hexPath_ + " File Format Error.", "", MessageIcon::Error);
        return 0;
    }
    image = std::move(loaded);
    return stored;
}

bool LoadPiccDebugInfo(CProject& project, ModelHost* host, const LibraryKeyService& keys) {
    // The image is zero-filled at two bytes per ROM word before reading, so addresses the HEX file
    // never writes read as 0.
    project.codeImage.assign(size_t{project.device.romSize} * 2, 0);
    const std::string& projectPath = project.projectPath;
    // The last four characters are stripped, e.g. "a/b.prj" gives "a/b"; a path shorter than four
    // characters gives an empty base.
    const std::string base = projectPath.substr(0, projectPath.size() >= 4 ? projectPath.size() - 4 : 0);
    const std::string hexPath = base + ".hex", mapPath = base + ".map";
    std::string listingPath = base + ".aslib";
    // The compiler leaves its symbol-type file for every chip; a series-1 build
    // must have one, a build of another series that left none reads no types.
    const std::string sdbPath = base + ".sdb";
    const bool hasSdb = project.device.series == 1 || fileExists(sdbPath);
    if (hasSdb) project.symbolTypeFile = sdbPath;

    CLibraryContainer container(keys);
    const bool deciphered = container.Decipher(listingPath).has_value();

    CPiccDebugInfo info(project.files(), hexPath, project.device.cpuBits, host);
    project.lines.clear();
    bool ok = false;
    if (!deciphered) {
        if (host) host->showMessage(listingPath + " Open Failed.", "", MessageIcon::Error);
    } else {
        // The && chain stops at the first failing reader, so later files are neither read nor
        // reported. The HEX file must store at least one byte.
        ok = info.ReadListing(listingPath, project.lines) && (!hasSdb || info.ReadSdb(project.symbolTypeFile)) &&
             info.ReadMapSymbols(mapPath, project.symbols) && info.ReadHex(project.codeImage) > 0;
    }
    if (deciphered) {
        std::error_code ec;
        // The deciphered listing is removed whenever deciphering succeeded, whether or not the
        // reads did; a removal error is ignored through `ec`.
        std::filesystem::remove(listingPath, ec);
    }
    return ok;
}

}  // namespace quenlor::ide

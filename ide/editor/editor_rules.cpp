/*
 * Computes editor rules that need no widget: a document's title, the debugger tip for a symbol,
 * and the editor settings kept in the profile. A tip is made in two steps. symbolTipByteCount says
 * how many bytes to read from the target, and buildSymbolTip formats whatever bytes came back.
 */
#include "ide/editor/editor_rules.h"

#include <algorithm>
#include <cstdio>

namespace quenlor::ide {

std::string documentTitle(std::string_view path, std::string_view projectFolder, bool modified,
                          std::string_view untitledName) {
    std::string title;
    if (path.empty()) {
        title = untitledName;
    } else {
        // With folder "/p/" and path "/p/src/a.c" the title is "src/a.c". Path "/pp/a.c" stays
        // whole because the character after "/p" is not a slash. Trailing slashes are trimmed, but
        // a lone "/" stays so the root still counts.
        std::string_view folder = projectFolder;
        while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
        // Inside the folder only when the folder is a whole leading component.
        if (!folder.empty() && path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
            (path[folder.size()] == '/' || folder == "/"))
            title = path.substr(folder == "/" ? 1 : folder.size() + 1);
        else
            title = path;
    }
    if (modified) title += " *";
    return title;
}

namespace {

std::string format(const char* fmt, auto... args) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    // snprintf returns the full length it wanted, so output cut at 63 characters is clipped to
    // what the buffer holds, and an error gives an empty string.
    return std::string(buf, n > 0 ? std::min<size_t>(n, sizeof buf - 1) : 0);
}

}  // namespace

uint32_t symbolTipByteCount(const SymbolInfo& symbol) {
    switch (symbol.memoryClass) {
    // A block larger than kMaxTipBytes is read and shown only in part.
    case 1: return std::min(symbol.size, kMaxTipBytes);
    case 2: return 1;
    default: return 0;
    }
}

SymbolTip buildSymbolTip(std::string_view word, const SymbolInfo* symbol, const std::vector<uint8_t>& bytesRead) {
    SymbolTip tip;
    // With no symbol the tip is empty and has no colour.
    if (!symbol) return tip;
    const SymbolInfo& s = *symbol;
    auto byteAt = [&](uint32_t i) -> uint8_t { return i < bytesRead.size() ? bytesRead[i] : 0; };
    switch (s.memoryClass) {
    case 0:
        // A label shows its address only, not the word.
        tip.text = format(" Label Address: 0x%04X ", s.address);
        break;
    case 2:
        tip.text = std::string(word) + format(" (0x%04X)", s.address) +
                   format(" = 0x%02X ", static_cast<unsigned>(byteAt(0)));
        break;
    case 1: {
        const uint32_t n = symbolTipByteCount(s);
        std::vector<uint8_t> bytes(n);
        for (uint32_t i = 0; i < n; ++i) bytes[i] = byteAt(i);
        // A first element size of 0 shows the block as single bytes, up to kMaxTipValues of them.
        const bool oneByteEach = s.elementSizes[0] == 0;
        tip.text = std::string(word) + format(" (0x%04X)", s.address) + "=";
        size_t offset = 0;
        for (size_t v = 0; v < kMaxTipValues; ++v) {
            uint32_t width = 1;
            if (!oneByteEach) {
                if (s.elementSizes[v] == 0) break;
                width = s.elementSizes[v];
            }
            // Never read past the bytes fetched: a value that does not fit ends the list.
            if (offset + width > bytes.size()) break;
            // A value wider than 8 bytes shows its low 8 bytes, while offset still moves past all
            // of it.
            const uint32_t shown = std::min(width, kMaxTipElementWidth);
            uint64_t value = 0;
            // Bytes are taken low first: 0x34 then 0x12 with width 2 gives "0x1234 ".
            for (uint32_t b = 0; b < shown; ++b) value |= uint64_t(bytes[offset + b]) << (8 * b);
            tip.text += format("0x%0*llx ", static_cast<int>(2 * shown), static_cast<unsigned long long>(value));
            offset += width;
        }
        break;
    }
    default:
        // An unknown memory class returns the empty tip with no colour.
        return tip;
    }
    tip.color = kTipColor;
    return tip;
}

int EditorSettings::clampFontSize(int size) { return std::clamp(size, kMinFontSize, kMaxFontSize); }

int EditorSettings::fontSize() const {
    return clampFontSize(profile_.getInt(kSection, "FontSize", kDefaultFontSize));
}

std::string EditorSettings::faceName() const {
    std::string face = profile_.getString(kSection, "FaceName", "Consolas");
    // An empty stored face name also falls back to Consolas.
    return face.empty() ? std::string("Consolas") : face;
}

int EditorSettings::tabSize() const {
    const int n = profile_.getInt(kSection, "TabSize", kDefaultTabSize);
    // writeTabSize does not check its range, so a stored size outside 1 to 64 reads back as 4.
    return n >= 1 && n <= 64 ? n : kDefaultTabSize;
}

uint32_t EditorSettings::backgroundColor() const {
    // The colour lives in the "Settings" section, not kSection, and only its low 24 bits count.
    return static_cast<uint32_t>(profile_.getInt("Settings", "BkColor", static_cast<int>(kDefaultBackground))) &
           0xFFFFFF;
}

void EditorSettings::writeFontSize(int size) { profile_.writeInt(kSection, "FontSize", clampFontSize(size)); }

void EditorSettings::writeTabSize(int size) { profile_.writeInt(kSection, "TabSize", size); }

void EditorSettings::writeFaceName(const std::string& face) { profile_.writeString(kSection, "FaceName", face); }

void EditorSettings::writeBackgroundColor(uint32_t color) {
    profile_.writeInt("Settings", "BkColor", static_cast<int>(color & 0xFFFFFF));
}

}  // namespace quenlor::ide

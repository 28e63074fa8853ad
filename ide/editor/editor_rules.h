#pragma once
// Toolkit-free rules of the source editor: titles, symbol tips and the editor
// settings kept in the application profile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/model/debug_records.h"
#include "platform/profile_store.h"

namespace quenlor::ide {

// Title of a document: its path relative to the project folder when it lies
// inside it, else the whole path; " *" while modified. Untitled documents
// keep their given name.
std::string documentTitle(std::string_view path, std::string_view projectFolder, bool modified,
                          std::string_view untitledName);

struct SymbolTip {
    std::string text;                 // empty: no tip
    std::optional<uint32_t> color;    // 0x00BBGGRR; unset keeps the tip's colour
};

inline constexpr uint32_t kTipColor = 0xE1FFFF;
inline constexpr size_t kMaxTipValues = kSymbolElementCount;
inline constexpr uint32_t kMaxTipBytes = 1024;     // bytes read from the target for one tip
inline constexpr uint32_t kMaxTipElementWidth = 8;  // bytes shown of one value

// Bytes of the target's data memory a symbol's tip shows, from RAM start +
// its address: one for a data byte (class 2), `size` of a data block
// (class 1) up to kMaxTipBytes, none for a label.
uint32_t symbolTipByteCount(const SymbolInfo& symbol);

// Tip for a symbol (none: no tip) over the bytes read for it from its address;
// a byte missing there (its read failed) shows as 0. A data block's bytes are
// split into values by `elementSizes` (one byte each when the first is 0),
// ending at the first size 0.
SymbolTip buildSymbolTip(std::string_view word, const SymbolInfo* symbol, const std::vector<uint8_t>& bytes);

// Editor font, tab size and background colour in the application profile.
class EditorSettings {
public:
    static constexpr const char* kSection = "CCrystalTextView";
    static constexpr int kDefaultFontSize = 120;  // tenths of a point
    static constexpr int kMinFontSize = 60;
    static constexpr int kMaxFontSize = 720;
    static constexpr int kDefaultTabSize = 4;
    static constexpr uint32_t kDefaultBackground = 0xCCEDC7;

    explicit EditorSettings(quenlor::ProfileStore& profile) : profile_(profile) {}

    static int clampFontSize(int size);

    int fontSize() const;
    std::string faceName() const;
    int tabSize() const;
    uint32_t backgroundColor() const;

    void writeFontSize(int size);  // clamped before it is stored
    void writeTabSize(int size);
    void writeFaceName(const std::string& face);
    void writeBackgroundColor(uint32_t color);

private:
    quenlor::ProfileStore& profile_;
};

}  // namespace quenlor::ide

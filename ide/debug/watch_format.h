#pragma once
// What the watch pages show and write, without a window: the value type of a
// row, the 24-bit float of the C compiler, where an expression's bytes lie,
// their texts, and the bytes an edited text stands for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/model/debug_records.h"

namespace quenlor::ide {

class CProject;

// 24-bit float: the upper three bytes of an IEEE single, in the low 24 bits.
std::string Float24ToText(uint32_t bits);
// Nullopt when the text is not a number.
std::optional<uint32_t> TextToFloat24(std::string_view text);

// The value type of one watch row, chosen by the low four bits of a symbol's
// type code; bit 0x80 says signed.
class CWatchValueType {
public:
    explicit CWatchValueType(uint8_t typeCode = 0);

    uint8_t typeCode() const { return typeCode_; }
    bool isBit() const { return (typeCode_ & 0x0F) == 7; }
    bool isFloat() const { return (typeCode_ & 0x0F) == 5 || (typeCode_ & 0x0F) == 6; }
    bool isSigned() const { return (typeCode_ & 0x80) != 0; }
    // Bytes of one value.
    int Size() const;
    // "unsigned  char", "int", ...
    const std::string& TypeName() const { return name_; }
    // The "DValue" text of one value, ended by a blank.
    std::string Format(uint32_t value) const;
    // One number typed into "DValue"; nullopt when it is not a number of this
    // type or does not fit in Size() bytes. A bit takes 0 or 1, in hexadecimal.
    std::optional<uint32_t> Parse(std::string_view text) const;

private:
    uint8_t typeCode_;
    std::string name_;
};

// Where the bytes of a watch expression lie in data memory, relative to the
// RAM start.
struct WatchTarget {
    enum class Kind { Symbol, Byte };
    Kind kind = Kind::Byte;
    uint32_t address = 0;
    uint32_t count = 1;   // bytes shown and written at most
    uint32_t bit = 0;
    CWatchValueType type;
    SymbolInfo* symbol = nullptr;   // the symbol named, also for a Byte row of one without a size
};

// Nullopt when the expression gets no row: an unknown name without "0x", or
// an element index at or beyond the symbol's element count. A symbol whose
// first element size is 0 gets element sizes of 1.
std::optional<WatchTarget> ResolveWatchExpression(CProject& project, std::string_view text);
// A new expression is taken when it names a data symbol (with an index inside
// it) or holds "0x".
bool AcceptWatchExpression(CProject& project, std::string_view text);
// "0x" followed by hexadecimal digits and nothing else (blanks aside).
bool IsAddressExpression(std::string_view text);

struct WatchTexts {
    std::string xvalue;
    std::string dvalue;
};
// The "XValue" and "DValue" texts of the bytes read for a target.
WatchTexts FormatWatchValue(const WatchTarget& target, const std::vector<uint8_t>& bytes);

// The byte typed into a value cell of an address row: "0x" hexadecimal, else
// decimal, at most 255; nullopt otherwise.
std::optional<uint8_t> ParseAddressRowValue(std::string_view text);

// The bytes a text typed into "XValue" (hexadecimal numbers) or "DValue" (the
// type's numbers) of a symbol row stands for: up to 10 blank-separated
// numbers, each Size() bytes little-endian, no more than the target's count.
// A bit row gives its last raw byte with the bit replaced. Nullopt when a
// number does not parse or does not fit.
std::optional<std::vector<uint8_t>> EncodeWatchEdit(const WatchTarget& target, std::string_view text,
                                                    bool hexColumn);

}  // namespace quenlor::ide

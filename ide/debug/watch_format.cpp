/*
 * Converts between the bytes of watched target memory and the texts of the watch rows.
 * ResolveWatchExpression turns an expression into a WatchTarget, which is an address, a byte count
 * and a value type. FormatWatchValue renders the bytes read for that target as hexadecimal and
 * typed texts. EncodeWatchEdit and ParseAddressRowValue go the other way, from an edited text to
 * the bytes to write. CWatchValueType takes size, sign and float handling from the low four bits
 * and bit 0x80 of a type code, and every number parser rejects values above 32 bits.
 */
#include "ide/debug/watch_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ide/toolchain/type_names.h"
#include "ide/model/project.h"
#include "platform/string_util.h"

namespace quenlor::ide {

namespace {

// Numbers beyond this in one edit text are ignored, as are those beyond the target's element
// count.
constexpr size_t kMaxEditNumbers = 10;

// The format must match the type of `value`; output longer than 63 characters is cut off by
// snprintf.
std::string printf1(const char* format, auto value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The prefix may stand anywhere in the text, not only at its start.
bool containsHexPrefix(std::string_view text) {
    return text.find("0x") != std::string_view::npos || text.find("0X") != std::string_view::npos;
}

bool hasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// All of `digits` in `base` (10 or 16), not empty, below 2^32.
std::optional<uint32_t> parseUnsigned(std::string_view digits, int base) {
    // Ten digits hold 4294967295, so longer input is refused before the loop; leading zeros count
    // as digits.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        // A character that is not a digit of `base` fails the whole parse.
        const int d = base == 16 ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Checked after each digit, so value * 16 never overflows the 64-bit accumulator;
        // "4294967296" fails at its last digit.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// Hexadecimal with an optional "0x".
std::optional<uint32_t> parseHex(std::string_view text) {
    if (hasHexPrefix(text)) text.remove_prefix(2);
    return parseUnsigned(text, 16);
}

// Decimal with an optional sign; a value that fits in `bytes` bytes, signed or
// unsigned, as its two's complement.
std::optional<uint32_t> parseDecimal(std::string_view text, int bytes) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = parseUnsigned(text, 10);
    if (!magnitude) return std::nullopt;
    // One byte gives 0xFF, two give 0xFFFF, three give 0xFFFFFF, four or more give 0xFFFFFFFF.
    const uint64_t limit = bytes >= 4 ? 0xFFFFFFFFull : (uint64_t{1} << (8 * bytes)) - 1;
    // A positive number may use the whole unsigned range whatever the type's sign, so "200" fits
    // one byte.
    if (!negative) {
        if (*magnitude > limit) return std::nullopt;
        return *magnitude;
    }
    // The negative range stops at half of limit + 1, so one byte takes "-128" but not "-129".
    if (uint64_t{*magnitude} > (limit + 1) / 2) return std::nullopt;
    // Negation is masked to the width: "-1" in two bytes gives 0xFFFF, and "-128" in one byte
    // gives 0x80.
    return static_cast<uint32_t>((uint64_t{0} - *magnitude) & limit);
}

bool fits(uint32_t value, int bytes) { return bytes >= 4 || value < (uint32_t{1} << (8 * bytes)); }

// Splits on spaces and tabs and drops empty pieces; the views point into `text`, so `text` must
// outlive them.
std::vector<std::string_view> splitBlanksView(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace

// The layout is 1 sign bit, an 8-bit exponent biased by 127 and a 15-bit fraction. For example,
// 0x3F8000 gives exponent 0 and fraction 0, which prints "1.000 ". An exponent field of 0 is not
// treated specially, so 0 becomes 2^-127 and prints "0.000 ".
std::string Float24ToText(uint32_t bits) {
    const int sign = (bits >> 23) & 1;
    const int exponent = static_cast<int>((bits >> 15) & 0xFF) - 127;
    const double fraction = static_cast<double>(bits & 0x7FFF) / 32768.0;
    const double value = (sign ? -1.0 : 1.0) * std::ldexp(1.0 + fraction, exponent);
    return printf1("%.3f ", value);
}

std::optional<uint32_t> TextToFloat24(std::string_view text) {
    const std::string s = trim(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(value)) return std::nullopt;
    // The low 8 bits of the single are dropped, not rounded: 1.0f is 0x3F800000, which gives
    // 0x3F8000.
    const uint32_t single = std::bit_cast<uint32_t>(static_cast<float>(value));
    return single >> 8;
}

// The name table is built once and shared by every value type. An unsigned type gets a "unsigned
// " prefix, with two blanks.
CWatchValueType::CWatchValueType(uint8_t typeCode) : typeCode_(typeCode) {
    static const CTypeNameTable names;
    name_ = std::string(isSigned() ? "" : "unsigned  ") + std::string(names.Name(typeCode));
}

// Codes 2 and 3 take two bytes, 4 takes four, the float codes 5 and 6 take three, and every other
// code, bit 7 among them, takes one.
int CWatchValueType::Size() const {
    switch (typeCode_ & 0x0F) {
    case 2:
    case 3: return 2;
    case 4: return 4;
    case 5:
    case 6: return 3;
    default: return 1;
    }
}

std::string CWatchValueType::Format(uint32_t value) const {
    if (isFloat()) return Float24ToText(value & 0xFFFFFF);
    switch (Size()) {
    case 2:
        // Signed values are sign-extended through the narrow cast: 0xFF as a one-byte signed type
        // prints "-1 ", and as unsigned it prints "255 ".
        return isSigned() ? printf1("%d ", int{static_cast<int16_t>(value)}) : printf1("%u ", value & 0xFFFFu);
    case 4: return isSigned() ? printf1("%d ", static_cast<int32_t>(value)) : printf1("%u ", value);
    default:
        return isSigned() ? printf1("%d ", int{static_cast<int8_t>(value)}) : printf1("%u ", value & 0xFFu);
    }
}

std::optional<uint32_t> CWatchValueType::Parse(std::string_view text) const {
    if (isFloat()) return TextToFloat24(text);
    // A bit takes hexadecimal only, with or without "0x".
    if (isBit()) {
        const auto v = parseHex(text);
        if (!v || *v > 1) return std::nullopt;
        return v;
    }
    return parseDecimal(text, Size());
}

std::optional<WatchTarget> ResolveWatchExpression(CProject& project, std::string_view text) {
    // The whole text, index included, is looked up. Only a symbol with a size is typed.
    if (SymbolInfo* symbol = project.FindSymbol(text); symbol && symbol->size != 0) {
        WatchTarget t;
        t.kind = WatchTarget::Kind::Symbol;
        t.symbol = symbol;
        t.type = CWatchValueType(symbol->typeCode);
        t.bit = symbol->bit;
        t.address = symbol->address;
        t.count = symbol->size;
        if (const int index = ParseArrayIndex(text); index >= 0) {
            const uint64_t size = static_cast<uint64_t>(t.type.Size());
            // Nothing outside the variable is read or written.
            if ((static_cast<uint64_t>(index) + 1) * size > symbol->size) return std::nullopt;
            t.address = symbol->address + static_cast<uint32_t>(size * static_cast<uint64_t>(index));
            t.count = static_cast<uint32_t>(size);
        }
        // This writes into the project's symbol: up to the symbol's size, its element sizes become
        // 1.
        if (symbol->elementSizes[0] == 0) {
            const size_t n = std::min<size_t>(symbol->size, symbol->elementSizes.size());
            std::fill_n(symbol->elementSizes.begin(), n, 1u);
        }
        return t;
    }
    // A symbol of size 0 becomes a Byte target with a count of 1.
    if (SymbolInfo* symbol = project.FindSymbol(text)) {
        // Without a size (no type information): the one byte at its address.
        WatchTarget t;
        t.address = symbol->address;
        t.symbol = symbol;
        return t;
    }
    if (containsHexPrefix(text)) {
        // As scanf's "%x": leading blanks, an optional "0x", the digits up to the first other character.
        const std::string s(text);
        WatchTarget t;
        // Text after the hexadecimal digits is ignored, and text without any digits gives address
        // 0.
        t.address = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
        return t;
    }
    return std::nullopt;
}

bool AcceptWatchExpression(CProject& project, std::string_view text) {
    // A symbol with memory class 0 is judged only by its "0x", like any other text. An indexed
    // name must also resolve, so an index outside the array is refused.
    if (const SymbolInfo* symbol = project.FindSymbol(text); symbol && symbol->memoryClass != 0)
        return ParseArrayIndex(text) < 0 || ResolveWatchExpression(project, text).has_value();
    return containsHexPrefix(text);
}

bool IsAddressExpression(std::string_view text) {
    text = trimView(text);
    if (!hasHexPrefix(text)) return false;
    // A bare "0x" is refused because there are no digits after it.
    return parseUnsigned(text.substr(2), 16).has_value();
}

WatchTexts FormatWatchValue(const WatchTarget& target, const std::vector<uint8_t>& bytes) {
    WatchTexts out;
    // A Byte row shows its first byte; with no bytes read it shows 0.
    if (target.kind == WatchTarget::Kind::Byte) {
        const unsigned b = bytes.empty() ? 0 : bytes[0];
        return {printf1("0x%02x", b), printf1("%d", static_cast<int>(b))};
    }
    const CWatchValueType& type = target.type;
    if (type.isBit()) {
        const unsigned b = bytes.empty() ? 0 : bytes[0];
        // The hexadecimal text shows the whole byte, and the decimal text shows only bit
        // `target.bit & 7` of it.
        return {printf1("0x%02x ", b), printf1("%d", static_cast<int>((b >> (target.bit & 7)) & 1))};
    }
    const size_t size = static_cast<size_t>(type.Size());
    // Each value is put together little-endian, and a short last chunk uses only the bytes that
    // remain. For example, bytes {0x34, 0x12} of a 2-byte int give 0x1234.
    for (size_t at = 0; at < bytes.size(); at += size) {
        uint32_t value = 0;
        for (size_t k = std::min(size, bytes.size() - at); k-- > 0;) value = value << 8 | bytes[at + k];
        out.xvalue += printf1("0x%02x ", value);
        out.dvalue += type.Format(value);
    }
    return out;
}

std::optional<uint8_t> ParseAddressRowValue(std::string_view text) {
    // Upper-casing lets "0X" pass the prefix check. A sign is not accepted.
    const std::string s = toUpperAscii(trimView(text));
    const auto value = hasHexPrefix(s) ? parseUnsigned(std::string_view(s).substr(2), 16) : parseUnsigned(s, 10);
    // "0x100" parses to 256 and is refused.
    if (!value || *value > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

std::optional<std::vector<uint8_t>> EncodeWatchEdit(const WatchTarget& target, std::string_view text,
                                                    bool hexColumn) {
    const CWatchValueType& type = target.type;
    const std::vector<std::string_view> numbers = splitBlanksView(text);
    if (numbers.empty()) return std::nullopt;
    const size_t size = static_cast<size_t>(type.Size());
    // For example, a count of 6 with 2-byte values takes 3 numbers, and a count of 1 still takes
    // 1.
    const size_t fitting = std::min(kMaxEditNumbers, std::max<size_t>(1, target.count / size));
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < numbers.size() && i < fitting; ++i) {
        // The hexadecimal column takes raw hexadecimal of any type, the bits of a float included.
        std::optional<uint32_t> value = hexColumn ? parseHex(numbers[i]) : type.Parse(numbers[i]);
        if (!value) return std::nullopt;
        // A bit row uses only its first number. The other bits of the byte keep the value of
        // lastRawByte, which the last refresh stored.
        if (type.isBit()) {
            if (*value > 1) return std::nullopt;
            const uint8_t mask = static_cast<uint8_t>(1u << (target.bit & 7));
            const uint8_t raw = target.symbol ? target.symbol->lastRawByte : 0;
            return std::vector<uint8_t>{static_cast<uint8_t>((raw & ~mask) | (*value ? mask : 0))};
        }
        if (!fits(*value, static_cast<int>(size))) return std::nullopt;
        // The low byte comes first.
        for (size_t k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(*value >> (8 * k)));
    }
    // A target smaller than one value keeps only its low bytes, so a count of 1 with a 2-byte type
    // writes one byte.
    if (bytes.size() > target.count) bytes.resize(target.count);
    return bytes;
}

}  // namespace quenlor::ide

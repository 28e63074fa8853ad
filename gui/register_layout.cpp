/*
 * Helpers behind the register view, kept free of widget state: they turn a bit width into masks
 * and sign extension, size and format a value in hex, unsigned or signed decimal, read an edited
 * value back with a scanf-like scan, and place registers on a grid and hit-test points against it.
 * Each width-taking function first passes the width through validBits, so a record with width 0
 * still gets a full 32-bit mask rather than an empty one.
 */
#include "gui/register_layout.h"

#include <algorithm>

#include "gui/memory_layout.h"
#include "platform/string_util.h"

namespace quenlor::gui {

namespace {

// Widths outside 1..32 count as 32, so the shifts below never reach 32 or go negative.
int validBits(int bits) {
    return bits >= 1 && bits <= 32 ? bits : 32;
}

// Digits of the decimal form: 0 gives 1 and 4294967295 gives 10.
int decimalChars(uint64_t value) {
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

}  // namespace

uint32_t bitMask(int bits) {
    bits = validBits(bits);
    // 32 is handled apart because shifting a 32-bit one by 32 is undefined.
    return bits == 32 ? 0xFFFFFFFFu : (uint32_t(1) << bits) - 1;
}

int32_t signExtend(uint32_t value, int bits) {
    bits = validBits(bits);
    // Example: 0x80 with 8 bits has bit 7 set, so the upper 24 bits are filled and the result is
    // -128.
    if (bits < 32 && (value >> (bits - 1)) & 1) value |= ~bitMask(bits);
    return int32_t(value);
}

int registerValueChars(int mode, int digits, int bits) {
    bits = validBits(bits);
    switch (mode) {
    case kRegisterUnsigned: return decimalChars(bitMask(bits));
    // A sign plus the digits of 2^(bits-1): 8 bits gives 1 + 3 = 4, enough for "-128".
    case kRegisterSigned: return 1 + decimalChars(uint64_t(1) << (bits - 1));
    default: return std::max(0, digits);
    }
}

QString registerValueText(uint32_t value, int mode, int digits, int bits) {
    QString text;
    switch (mode) {
    case kRegisterUnsigned: text = QString::number(value); break;
    case kRegisterSigned: text = QString::number(signExtend(value, bits)); break;
    default: text = QString::number(value, 16).toUpper().rightJustified(std::max(0, digits), QLatin1Char('0')); break;
    }
    return text + QLatin1Char(' ');
}

std::optional<uint32_t> parseRegisterValue(const QString& text, int mode, int maxChars, int bits) {
    if (mode != kRegisterUnsigned && mode != kRegisterSigned) {
        const auto v = parseCellValue(text, maxChars);
        return v ? std::optional<uint32_t>(*v & bitMask(bits)) : std::nullopt;
    }
    const std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    // The limit counts from the first non-blank, like a scanf field width, and the sign uses one
    // of its characters.
    const size_t end = std::min(s.size(), i + size_t(std::max(0, maxChars)));
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t value = 0;
    bool any = false;
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = (value * 10 + uint64_t(s[i] - '0')) & 0xFFFFFFFFu;  // wraps like the 32-bit scan
        any = true;
    }
    if (!any) return std::nullopt;
    uint32_t result = uint32_t(value);
    // Negation wraps modulo 2^32: "-1" becomes 0xFFFFFFFF, and an 8-bit mask then leaves 0xFF.
    if (negative) result = 0u - result;
    return result & bitMask(bits);
}

void layoutRegisters(RegisterGrid& g, int clientWidth, int clientHeight, bool autoAdjust) {
    g.charWidth = std::max(1, g.charWidth);
    g.rowHeight = std::max(1, g.rowHeight);
    g.rows = std::max(0, clientHeight / g.rowHeight);
    // Only with autoAdjust does the width decide the cells per row; otherwise the stored perRow is
    // kept but still clamped to 1..5.
    if (autoAdjust) g.perRow = std::clamp(clientWidth / std::max(1, g.CellWidth()), 1, 5);
    g.perRow = std::clamp(g.perRow, 1, 5);
    g.rows = std::min(g.rows, totalRows(g.count, g.perRow));
}

int registerAt(const RegisterGrid& g, int x, int y) {
    if (y < 0 || g.perRow <= 0) return -1;
    const int row = y / std::max(1, g.rowHeight);
    if (row >= g.rows) return -1;
    const int rowLeft = g.leftGap * g.charWidth;
    if (x < rowLeft) return -1;
    const int column = (x - rowLeft) / std::max(1, g.CellWidth());
    if (column >= g.perRow) return -1;
    const int valueLeft = g.ValueLeft(column);
    if (x < valueLeft || x >= valueLeft + g.valueChars * g.charWidth) return -1;
    // Computed in 64 bits so a large top plus row offset cannot overflow before the comparison
    // with count.
    const int64_t index = int64_t(g.top) + int64_t(row) * g.perRow + column;
    return index < g.count ? int(index) : -1;
}

// The search starts one step past `from` and stops at either end of the map without wrapping.
int nextUsableRegister(const std::vector<bool>& reserved, int from, int step) {
    for (int i = from + step; i >= 0 && i < int(reserved.size()); i += step)
        if (!reserved[size_t(i)]) return i;
    return -1;
}

}  // namespace quenlor::gui

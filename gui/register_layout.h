#pragma once
// Texts, widths and geometry of the register view, kept apart from the widget.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/gui_export.h"

namespace quenlor::gui {

enum RegisterDisplayMode : int { kRegisterHex = 0, kRegisterUnsigned = 1, kRegisterSigned = 2 };

// The value sign-extended from `bits` (1..32; anything else counts as 32).
GUI_EXPORT int32_t signExtend(uint32_t value, int bits);
// Mask of a register `bits` wide.
GUI_EXPORT uint32_t bitMask(int bits);
// Characters a value takes in a mode: the hex digits, or enough decimal digits
// (and a sign in the signed mode) for every value of the bit width.
GUI_EXPORT int registerValueChars(int mode, int digits, int bits);
// The value as shown, followed by a blank.
GUI_EXPORT QString registerValueText(uint32_t value, int mode, int digits, int bits);
// The editor's text read in the mode with at most `maxChars` characters (the
// way scanf reads "%<n>X", "%<n>u" or "%<n>d"), masked to the bit width;
// nullopt when no digit was read.
GUI_EXPORT std::optional<uint32_t> parseRegisterValue(const QString& text, int mode, int maxChars, int bits);

struct RegisterGrid {
    int charWidth = 1;
    int rowHeight = 1;
    int leftGap = 1;   // characters before each row
    int nameChars = 0; // widest name
    int nameGap = 1;
    int valueChars = 0;  // widest value
    int valueGap = 2;
    int perRow = 3;
    int rows = 8;
    int top = 0;
    int64_t count = 0;

    int CellChars() const { return nameChars + nameGap + valueChars + valueGap; }
    int CellWidth() const { return CellChars() * charWidth; }
    // Left edge of the value area of the register at `column` of a row.
    int ValueLeft(int column) const { return (leftGap + nameChars + nameGap) * charWidth + column * CellWidth(); }
};

// Registers per row (1..5, following the width when `autoAdjust`) and rows
// (all of them data rows, never more than the registers need).
GUI_EXPORT void layoutRegisters(RegisterGrid& grid, int clientWidth, int clientHeight, bool autoAdjust);
// The register whose value area holds the point, or -1 (names, gaps, the
// margin and past the last register).
GUI_EXPORT int registerAt(const RegisterGrid& grid, int x, int y);
// The nearest register from `from` in steps of `step` (+1 or -1) that is not
// reserved, or -1.
GUI_EXPORT int nextUsableRegister(const std::vector<bool>& reserved, int from, int step);

}  // namespace quenlor::gui

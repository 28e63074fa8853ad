/*
 * Holds the editing state behind the hex widgets: a vector of cells, a caret on one cell with a
 * column and digit, a half-open selection, and the view's top cell. The widget gives it rows
 * through SetGeometry and data through SetCells. It then maps keys onto Move, Home, End, Insert,
 * Delete, Backspace and Type, and maps clicks through HitTest into SetCaret. Moves keep the caret
 * visible through FollowCaret and TopShowing. Erasing overwrites cells with the configured erase
 * value and never removes them.
 */
#include "gui/hex_edit_model.h"

#include <algorithm>
#include <cstdlib>

#include "gui/memory_layout.h"
#include "platform/string_util.h"

namespace quenlor::gui {

HexEditModel::HexEditModel(HexEditConfig config) : m_config(config) {
    // Digits are kept within 1..8 so a cell's nibbles fit in 32 bits.
    m_config.digits = std::clamp(m_config.digits, 1, 8);
}

void HexEditModel::SetCells(std::vector<uint32_t> cells) {
    m_cells = std::move(cells);
    m_caret = 0;
    m_digit = 0;
    m_top = 0;
    ClearSelection();
}

void HexEditModel::SetGeometry(int perRow, int rows) {
    m_perRow = std::max(1, perRow);
    m_rows = std::max(1, rows);
    // The old top is rounded down to a row start under the new width, then clamped. For example,
    // top 13 with 8 per row becomes 8.
    m_top = std::clamp(m_top - m_top % m_perRow, 0, LastPage());
}

void HexEditModel::SetTop(int top) {
    m_top = std::clamp(top - top % m_perRow, 0, LastPage());
}

int HexEditModel::LastPage() const {
    return lastPageTop(Count(), m_perRow, m_rows);
}

int HexEditModel::TopShowing(int index) const {
    const int rowStart = index - index % m_perRow;
    if (index < m_top) return rowStart;
    // Above the view, the caret's row becomes the top row. Below it, the caret's row becomes the
    // bottom row: with 4 rows of 8, index 50 has row start 48, giving top 48 - 24 = 24.
    if (index >= m_top + m_rows * m_perRow) return std::max(0, rowStart - (m_rows - 1) * m_perRow);
    return m_top;
}

void HexEditModel::SetCaret(int index, HexArea area, int digit) {
    m_caret = index;
    m_area = area;
    // The digit is clamped to the cell's digits, but the index only to the cells, so an index past
    // the end lands on the last cell.
    m_digit = std::clamp(digit, 0, m_config.digits - 1);
    ClampCaret();
}

void HexEditModel::ClampCaret() {
    // With no cells the caret stays 0, which is why the edit methods first check HasBuffer.
    m_caret = std::clamp(m_caret, 0, std::max(0, Count() - 1));
}

void HexEditModel::FollowCaret() {
    m_top = TopShowing(m_caret);
}

std::pair<int, int> HexEditModel::Selected() const {
    if (!HasSelection()) return {0, 0};
    // Returns the range low to high on whichever side the anchor lies; (0, 0) means none, so
    // IsSelected is false for every cell.
    return {std::min(m_anchor, m_selEnd), std::max(m_anchor, m_selEnd)};
}

bool HexEditModel::IsSelected(int index) const {
    const auto [first, last] = Selected();
    return index >= first && index < last;
}

void HexEditModel::SetSelection(int anchor, int end) {
    if (anchor < 0 || end < 0) {
        ClearSelection();
        return;
    }
    // A negative side clears the selection. Larger indexes are cut to Count, so a range may end
    // just after the last cell.
    m_anchor = std::min(anchor, Count());
    m_selEnd = std::min(end, Count());
}

void HexEditModel::BeginExtend() {
    // The anchor is only set when none exists, so a run of Shift moves keeps the first anchor.
    if (m_anchor < 0) m_anchor = m_selEnd = m_caret;
}

void HexEditModel::EndExtend() {
    if (m_anchor >= 0) m_selEnd = m_caret;
}

bool HexEditModel::Move(int dx, int dy) {
    if (!HasBuffer()) return false;
    int index = m_caret;
    int digit = m_digit;
    if (m_area == HexArea::Hex) {
        const int digits = m_config.digits;
        const int pos = digit + dx;
        // Floor division: a step left of the first digit reaches the previous cell.
        const int cells = pos >= 0 ? pos / digits : -((digits - 1 - pos) / digits);
        // Example: with 4 digits, digit 0 and dx -1 give pos -1 and cells -((3 + 1) / 4) = -1. The
        // digit becomes -1 + 4 = 3, the last digit of the previous cell.
        index += cells;
        digit = pos - cells * digits;
    } else {
        index += dx;
    }
    index += dy * m_perRow;
    // A move above cell 0 pins the caret there. A leftward move also goes back to digit 0, so Left
    // at cell 0, digit 0 reports no move.
    if (index < 0) {
        index = 0;
        if (dx < 0) digit = 0;
    }
    if (index >= Count()) return false;
    // A change of digit alone counts as a move; the view then follows the caret.
    const bool moved = index != m_caret || digit != m_digit;
    m_caret = index;
    m_digit = digit;
    FollowCaret();
    return moved;
}

void HexEditModel::Home(bool ctrl) {
    if (!HasBuffer()) return;
    if (ctrl) {
        m_caret = 0;
        m_top = 0;
        return;
    }
    m_caret -= m_caret % m_perRow;
    FollowCaret();
}

void HexEditModel::End(bool ctrl) {
    if (!HasBuffer()) return;
    if (ctrl) {
        m_caret = Count() - 1;
        m_top = LastPage();
        return;
    }
    // Goes to the row's last cell, cut to the buffer's last cell. With 8 per row, caret 19 and 21
    // cells: min(23, 20) = 20.
    m_caret = std::min(m_caret - m_caret % m_perRow + m_perRow - 1, Count() - 1);
    FollowCaret();
}

int HexEditModel::Insert() {
    if (!HasBuffer()) return 0;
    // The selection gives only the count. The new cells go in at the caret, wherever the selection
    // lies.
    return InsertAt(m_caret, HasSelection() ? Selected().second - Selected().first : 1);
}

int HexEditModel::InsertAt(int index, int count) {
    count = std::max(0, count);
    index = std::clamp(index, 0, Count());
    // New cells hold 0, not the erase value. The caret index is unchanged, so inserting at the
    // caret leaves it on the first new cell.
    m_cells.insert(m_cells.begin() + index, size_t(count), 0u);
    ClearSelection();
    return count;
}

void HexEditModel::Erase(int first, int last) {
    first = std::clamp(first, 0, Count());
    last = std::clamp(last, first, Count());
    // The cells keep their places, so Count and the view's top are unchanged.
    std::fill(m_cells.begin() + first, m_cells.begin() + last, m_config.erase);
    ClearSelection();
    ClampCaret();
}

bool HexEditModel::Delete() {
    if (!HasBuffer() || HasSelection()) return false;
    Erase(m_caret, m_caret + 1);
    return true;
}

bool HexEditModel::Backspace() {
    // Erases the cell before the caret, then scrolls back if that cell was above the view.
    if (!HasBuffer() || m_caret <= 0) return false;
    --m_caret;
    Erase(m_caret, m_caret + 1);
    FollowCaret();
    return true;
}

bool HexEditModel::Store(uint32_t code) {
    if (!HasBuffer()) return false;
    uint32_t& cell = m_cells[size_t(m_caret)];
    switch (m_area) {
    case HexArea::Hex: {
        // Only ASCII codes reach hexDigitValue, so a wide character cannot be truncated into a
        // digit.
        const int value = code < 0x80 ? hexDigitValue(char(code)) : -1;
        if (value < 0) return false;
        // Digit 0 is the most significant. With 4 digits, digit 1 gives shift 8 and nibble 0xF00;
        // the mask then drops bits beyond the cell's width.
        const int shift = 4 * (m_config.digits - 1 - m_digit);
        const uint32_t nibble = uint32_t(0xF) << shift;
        cell = ((cell & ~nibble) | (uint32_t(value) << shift)) & m_config.mask;
        return true;
    }
    case HexArea::Chars:
        // One byte a character: nothing that does not fit in one.
        if (code > 0xFF) return false;
        // A character is stored without the mask.
        cell = code;
        return true;
    case HexArea::Address: return false;
    }
    return false;
}

bool HexEditModel::Type(uint32_t code) {
    if (!Store(code)) return false;
    // Type still returns true when Move cannot step past the last cell, because the value was
    // stored.
    Move(1, 0);
    return true;
}

std::optional<HexHit> HexEditModel::HitTest(const HexGrid& g, int x, int y) const {
    const int charWidth = std::max(1, g.charWidth);
    const int lineHeight = std::max(1, g.lineHeight);
    if (x < 0 || y < 0) return std::nullopt;
    const int row = y / lineHeight;
    if (row >= g.rows) return std::nullopt;
    const int column = x / charWidth;
    // This is 64-bit, so top plus row times per-row cannot overflow before hit checks the range.
    const int64_t rowFirst = int64_t(m_top) + int64_t(row) * m_perRow;
    auto hit = [&](int64_t index, HexArea area, int digit) -> std::optional<HexHit> {
        if (index < 0 || index >= Count()) return std::nullopt;
        return HexHit{int(index), area, digit};
    };
    // The address column stands for the row's first cell.
    if (g.addressChars > 0 && column < g.addressChars) return hit(rowFirst, HexArea::Address, 0);
    const int cellChars = std::max(1, g.cellChars);
    if (g.showHex && column >= g.hexStart) {
        int rel = column - g.hexStart;
        const int groupEnd = g.groupCells * cellChars;
        bool inGap = false;
        // The gap exists only when the first group is shorter than a row. Columns after the gap
        // shift left by its width.
        if (g.groupCells > 0 && g.groupCells < m_perRow && rel >= groupEnd) {
            // The gap belongs to the cell before it.
            if (rel < groupEnd + g.gapChars)
                inGap = true;
            else
                rel -= g.gapChars;
        }
        // With groupCells 4, cellChars 5 and gapChars 2, rel 20 or 21 falls in the gap and hits
        // cell 3's last digit. Rel 22 becomes 20, which is cell 4.
        if (inGap) return hit(rowFirst + g.groupCells - 1, HexArea::Hex, m_config.digits - 1);
        const int cell = rel / cellChars;
        // A column past the row's cells falls through to the character column test.
        if (cell < m_perRow) {
            // The blank after the digits belongs to the last digit.
            const int digit = std::min(rel % cellChars, m_config.digits - 1);
            return hit(rowFirst + cell, HexArea::Hex, digit);
        }
    }
    // The character column is one character per cell, as wide as a row.
    if (g.charsStart >= 0 && column >= g.charsStart && column - g.charsStart < m_perRow)
        return hit(rowFirst + column - g.charsStart, HexArea::Chars, 0);
    return std::nullopt;
}

}  // namespace quenlor::gui

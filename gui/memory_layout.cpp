/*
 * Pure, stateless arithmetic for the cell grids: layoutMemory fits columns and rows to the client
 * area, GridScroll turns scroll commands into a new first shown cell bounded by lastPageTop, and
 * wheelPosition maps wheel steps onto the scroll bar. cellAt maps a point back to a cell index,
 * and parseCellValue with cellMask reads an edited value. Callers pass the counts, metrics and
 * current top on every call.
 */
#include "gui/memory_layout.h"

#include <algorithm>

#include "platform/string_util.h"

namespace quenlor::gui {

int totalRows(int64_t count, int perRow) {
    if (count <= 0 || perRow <= 0) return 0;
    // Ceiling division: 10 cells at 4 per row need (10 + 3) / 4 = 3 rows.
    return int((count + perRow - 1) / perRow);
}

int lastPageTop(int64_t count, int perRow, int rows) {
    // With 10 cells, 4 per row and 2 shown rows the last page starts at 4 x (3 - 2) = cell 4; when
    // every row fits the result is 0.
    return perRow * std::max(0, totalRows(count, perRow) - rows);
}

MemoryLayout layoutMemory(int clientWidth, int clientHeight, int charWidth, int rowHeight, int cellDigits,
                          int addrDigits, int64_t count) {
    charWidth = std::max(1, charWidth);
    rowHeight = std::max(1, rowHeight);
    MemoryLayout l;
    l.marginLeft = charWidth / 2;
    // The cells start after the address digits plus three character widths of gap: 8-pixel
    // characters and 6 digits give x = 72.
    l.firstCellX = charWidth * (addrDigits + 3);
    // One row of the client height is taken by the header row.
    l.rows = std::max(0, clientHeight / rowHeight - 1);
    // Each cell takes its digits plus one blank: width 400, firstCellX 72, charWidth 8 and 4
    // digits give 328 / 40 = 8 cells, and the result is held to 1..16.
    l.cellsPerRow = std::clamp((clientWidth - l.firstCellX) / (charWidth * (std::max(0, cellDigits) + 1)), 1, 16);
    // No more rows are reported than the cells fill, so a short memory leaves no empty rows.
    l.rows = std::min(l.rows, totalRows(count, l.cellsPerRow));
    return l;
}

int GridScroll::LineUp(int top) const {
    return top > 0 ? std::max(0, top - perRow) : top;
}

int GridScroll::LineDown(int top) const {
    const int last = LastPage();
    return top < last ? std::min(top + perRow, last) : top;
}

int GridScroll::PageUp(int top) const {
    return top > 0 ? std::max(0, top - Page()) : top;
}

int GridScroll::PageDown(int top) const {
    // Nothing moves once the shown page already reaches the last cell; the max keeps a top that
    // lies past LastPage from moving back.
    if (int64_t(top) + Page() >= count) return top;
    return std::max(top, std::min(top + Page(), LastPage()));
}

int GridScroll::AfterResize(int top) const {
    // If fewer than a page of cells remain from `top`, the view jumps to the last page; a view at
    // cell 0 stays put.
    return top != 0 && count - top < Page() ? LastPage() : top;
}

int GridScroll::EnsureVisible(int top, int index) const {
    if (index < 0 || perRow <= 0) return top;
    const int rowStart = index - index % perRow;
    if (index < top) return rowStart;
    // An index below the page puts its row on top, except that the view stops at the last page, so
    // the row may then sit lower down.
    if (int64_t(index) >= int64_t(top) + Page()) return std::min(rowStart, LastPage());
    return top;
}

std::optional<int> wheelPosition(int pos, int limit, int step) {
    int next;
    // Within 3 rows of either end a step snaps to that end, so small wheel steps cannot stop just
    // short of it.
    if (pos <= 3 && step < 0)
        next = 0;
    else if (pos >= limit - 3 && step > 0)
        next = limit;
    else
        next = pos + step;
    if (next < 0 || next > limit) return std::nullopt;
    return next;
}

int cellAt(const CellHit& g, int x, int y) {
    const int rowHeight = std::max(1, g.rowHeight);
    const int pitch = std::max(1, g.charWidth) * (g.cellDigits + 1);
    if (y < 0 || x <= g.firstCellX) return -1;
    const int row = y / rowHeight;
    const int offset = x - g.firstCellX;
    const int column = offset / pitch;
    if (row < 1 || row > g.rows || column >= g.cellsPerRow) return -1;
    // With charWidth 8 and 4 digits the pitch is 40; an offset of 35 gives 35 % 40 = 35 >= 32, the
    // blank, so -1.
    if (offset % pitch >= g.charWidth * g.cellDigits) return -1;  // the blank after the digits
    // Screen row 0 is the header, hence row - 1; the shown cells begin at `top`.
    const int64_t index = int64_t(row - 1) * g.cellsPerRow + g.top + column;
    return index < g.count ? int(index) : -1;
}

uint32_t cellMask(int digits) {
    // Eight or more digits are handled apart because a shift by 32 bits is undefined; 2 digits
    // give 0xFF.
    return digits >= 8 ? 0xFFFFFFFFu : digits <= 0 ? 0u : (uint32_t(1) << (4 * digits)) - 1;
}

std::optional<uint32_t> parseCellValue(const QString& text, int digits) {
    const std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    // The width counts from the first non-blank character, so a sign and a 0x prefix use up
    // digits.
    const size_t end = std::min(s.size(), i + size_t(std::max(0, digits)));
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // A prefix counts against the width like the digits; "0x" alone reads as 0.
    if (i + 1 < end && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        // A "0x" not followed by a hex digit inside the width reads as 0 rather than failing.
        if (i + 2 < end && hexDigitValue(s[i + 2]) >= 0)
            i += 2;
        else
            return 0u;
    }
    uint32_t value = 0;
    bool any = false;
    for (; i < end && hexDigitValue(s[i]) >= 0; ++i) {
        value = value * 16 + uint32_t(hexDigitValue(s[i]));
        any = true;
    }
    if (!any) return std::nullopt;
    // A negative value wraps in 32 bits before the mask: "-1" with 4 digits gives 0xFFFFFFFF &
    // 0xFFFF = 0xFFFF.
    if (negative) value = 0u - value;
    return value & cellMask(digits);
}

}  // namespace quenlor::gui

#pragma once
// Geometry and scrolling of grids of equal cells, shared by the memory and
// register views: rows of `perRow` cells below a header row, the view's
// first shown cell being `top`. The widgets only paint and route; the
// arithmetic lives here.
#include <QString>
#include <cstdint>
#include <optional>

#include "gui/gui_export.h"

namespace quenlor::gui {

// Rows needed for `count` cells, rounded up; 0 for no cells.
GUI_EXPORT int totalRows(int64_t count, int perRow);
// First cell of the last page: `perRow` x (total rows - rows), never below 0.
GUI_EXPORT int lastPageTop(int64_t count, int perRow, int rows);

struct MemoryLayout {
    int marginLeft = 0;   // x of the address column
    int firstCellX = 0;   // x of the first cell column
    int cellsPerRow = 1;  // 1..16
    int rows = 0;         // data rows, the header row not counted
};

// Layout of a memory view of `count` cells, `cellDigits` hex digits each, with
// addresses of `addrDigits` digits, in a client area of the given size.
GUI_EXPORT MemoryLayout layoutMemory(int clientWidth, int clientHeight, int charWidth, int rowHeight, int cellDigits,
                                     int addrDigits, int64_t count);

// The scroll model: each returns the new first shown cell.
struct GUI_EXPORT GridScroll {
    int64_t count = 0;
    int perRow = 1;
    int rows = 0;

    int LastPage() const { return lastPageTop(count, perRow, rows); }
    int Page() const { return rows * perRow; }
    int LineUp(int top) const;
    int LineDown(int top) const;
    int PageUp(int top) const;
    int PageDown(int top) const;
    // After a resize: a view that no longer fills the window goes to the last page.
    int AfterResize(int top) const;
    // The row of `index` becomes the first when it lies above or below the
    // shown rows, but the view never goes past the last page.
    int EnsureVisible(int top, int index) const;
    // Scroll bar: value of the first shown row, and the highest value (0 when
    // everything fits, which disables the bar).
    int BarValue(int top) const { return perRow > 0 ? top / perRow : 0; }
    int BarLimit() const { return LastPage() / (perRow > 0 ? perRow : 1); }
};

// Wheel: the new scroll-bar position for a step of `step` rows from `pos`
// (snapping to 0 within 3 rows of the top and to `limit` within 3 of the end),
// or nullopt when the move leaves 0..limit.
GUI_EXPORT std::optional<int> wheelPosition(int pos, int limit, int step);

// Index of the cell under a point of the client area, or -1: off the data rows
// and columns, on the blank after a cell's digits, or past the last cell.
struct CellHit {
    int rowHeight = 1;
    int charWidth = 1;
    int firstCellX = 0;
    int cellDigits = 1;
    int cellsPerRow = 1;
    int rows = 0;
    int top = 0;
    int64_t count = 0;
};
GUI_EXPORT int cellAt(const CellHit& grid, int x, int y);

// The editor's value: a hexadecimal number of at most `digits` characters, read
// the way "%<digits>X" reads (blanks, a sign, a 0x prefix), masked to the
// cell's digits; nullopt when no digit was read.
GUI_EXPORT std::optional<uint32_t> parseCellValue(const QString& text, int digits);
// Mask of a cell of `digits` hex digits (all 32 bits from 8 digits up).
GUI_EXPORT uint32_t cellMask(int digits);

}  // namespace quenlor::gui

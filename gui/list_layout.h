#pragma once
// Geometry of the report list and its header: the column under a point, the
// rectangle of a cell editor, header text placement and column fitting.
#include <QRect>
#include <vector>

#include "gui/gui_export.h"

namespace quenlor::gui {

// The column whose span [left, left + width] holds x, walking from the row's
// left edge; a point on a border belongs to the column left of it. -1 when
// none does.
GUI_EXPORT int columnAtX(const std::vector<int>& widths, int rowLeft, int x);

// Left edge of a column: the row's left edge plus the widths before it.
GUI_EXPORT int columnLeft(const std::vector<int>& widths, int rowLeft, int column);

// The cell editor: from 4 pixels inside the cell's left edge to 3 short of its
// right edge (never past the client's right edge), over the row.
GUI_EXPORT QRect cellEditorRect(int cellLeft, int columnWidth, int clientRight, const QRect& rowBounds);

// Where a header item's text goes: the item shrunk by two blanks on each side,
// moved 1 right and 2 down while the item is pressed.
GUI_EXPORT QRect headerTextRect(const QRect& item, int blankWidth, bool pressed);

// Column fitting: every column but `excluded` (-1 for none) gets
// available x width / sum of their widths. Unchanged when they already sum
// to `available` or sum to 0.
GUI_EXPORT std::vector<int> autofitWidths(const std::vector<int>& widths, int excluded, int available);

}  // namespace quenlor::gui

namespace quenlor::gui {

// Tree list columns: the column whose span, counted as the running sum of the
// widths, holds x (the first column from x 1 to its width), or -1.
GUI_EXPORT int columnAtRunningSum(const std::vector<int>& widths, int x);

// The tree list's editor over a row: column 0 from x 15 to the first column's
// width; column c from the sum of (width - 1) of the columns before it, as
// wide as the column.
GUI_EXPORT QRect treeEditRect(const std::vector<int>& widths, int column, const QRect& row);

}  // namespace quenlor::gui

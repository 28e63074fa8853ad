#pragma once
// Text search over the lines of the output and disassembly windows. Without
// match case both sides are upper-cased before the comparison.
#include <QString>
#include <vector>

#include "gui/gui_export.h"
#include "gui/output_wnd.h"

namespace quenlor::gui {

// First line from `start` (limited to the lines) to the end, then from line
// 0 up to `start` - 1, that holds `text`; -1 when none or there are no lines.
GUI_EXPORT int findLineWrapping(const std::vector<OutputLine>& lines, const QString& text, bool matchCase, int start);

enum SearchDirection : int { kSearchUp = 0, kSearchDown = 1 };

// The search dialog's walk from `curLine` (limited to the lines) in the given
// direction, wrapping round. A hit leaves `curLine` on the line after it in
// that direction (wrapping at the ends) and returns it; -1 when none, for an
// unknown direction, and when there are no lines.
GUI_EXPORT int searchLines(const std::vector<OutputLine>& lines, const QString& text, int direction, bool matchCase,
                           int& curLine);

}  // namespace quenlor::gui

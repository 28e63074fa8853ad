/*
 * Pixel arithmetic for the report and tree list views: column hit tests, editor rectangles, header
 * text insets and proportional column widths. Each result is computed from a vector of column
 * widths with no stored state.
 */
#include "gui/list_layout.h"

#include <algorithm>
#include <cstdint>

namespace quenlor::gui {

int columnAtX(const std::vector<int>& widths, int rowLeft, int x) {
    int left = rowLeft;
    for (size_t c = 0; c < widths.size(); ++c) {
        if (x >= left && x <= left + widths[c]) return int(c);
        left += widths[c];
    }
    return -1;
}

int columnLeft(const std::vector<int>& widths, int rowLeft, int column) {
    int left = rowLeft;
    for (int c = 0; c < column && c < int(widths.size()); ++c) left += widths[size_t(c)];
    return left;
}

QRect cellEditorRect(int cellLeft, int columnWidth, int clientRight, const QRect& rowBounds) {
    const int left = cellLeft + 4;
    const int right = std::min(cellLeft + columnWidth - 3, clientRight);
    // QRect's corner form includes the bottom-right point, hence the -1. The max keeps the width
    // from going negative in columns narrower than 7 pixels.
    return {QPoint(left, rowBounds.top()), QPoint(std::max(left, right) - 1, rowBounds.bottom())};
}

QRect headerTextRect(const QRect& item, int blankWidth, bool pressed) {
    QRect r = item.adjusted(2 * blankWidth, 0, -2 * blankWidth, 0);
    if (pressed) r.translate(1, 2);
    return r;
}

std::vector<int> autofitWidths(const std::vector<int>& widths, int excluded, int available) {
    int64_t sum = 0;
    for (size_t c = 0; c < widths.size(); ++c)
        if (int(c) != excluded) sum += widths[c];
    // The sum is 64-bit so it cannot overflow. Each share rounds down, so the fitted widths may
    // total slightly less than available. Example: widths 100 and 300 with 200 available give 50
    // and 150.
    if (sum == 0 || sum == available) return widths;
    std::vector<int> fitted = widths;
    for (size_t c = 0; c < widths.size(); ++c)
        if (int(c) != excluded) fitted[c] = int(int64_t(available) * widths[c] / sum);
    return fitted;
}

}  // namespace quenlor::gui

namespace quenlor::gui {

int columnAtRunningSum(const std::vector<int>& widths, int x) {
    int left = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        // The span starts at left + 1, so x on a border belongs to the column left of it, and x 0
        // to none.
        if (x >= left + 1 && x <= left + widths[c]) return int(c);
        left += widths[c];
    }
    return -1;
}

QRect treeEditRect(const std::vector<int>& widths, int column, const QRect& row) {
    if (column < 0 || column >= int(widths.size())) return {};
    if (column == 0) return {QPoint(15, row.top()), QPoint(std::max(15, widths[0]) - 1, row.bottom())};
    int left = 0;
    // Each earlier column adds its width minus 1, so neighbours share a border pixel. Widths 50
    // and 60 put column 2 at 49 + 59 = 108.
    for (int c = 0; c < column; ++c) left += widths[size_t(c)] - 1;
    return {left, row.top(), widths[size_t(column)], row.height()};
}

}  // namespace quenlor::gui

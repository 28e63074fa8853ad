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
    if (sum == 0 || sum == available) return widths;
    std::vector<int> fitted = widths;
    for (size_t c = 0; c < widths.size(); ++c)
        if (int(c) != excluded) fitted[c] = int(int64_t(available) * widths[c] / sum);
    return fitted;
}

}  // namespace quenlor::gui

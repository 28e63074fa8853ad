#include "gui/line_search.h"

#include <algorithm>

namespace quenlor::gui {

namespace {

class Matcher {
public:
    Matcher(const QString& text, bool matchCase) : matchCase_(matchCase), wanted_(matchCase ? text : text.toUpper()) {}
    bool operator()(const OutputLine& line) const {
        const QString s = QString::fromUtf8(line.pszText ? line.pszText : "");
        return (matchCase_ ? s : s.toUpper()).contains(wanted_);
    }

private:
    bool matchCase_;
    QString wanted_;
};

}  // namespace

int findLineWrapping(const std::vector<OutputLine>& lines, const QString& text, bool matchCase, int start) {
    const int count = int(lines.size());
    if (count == 0) return -1;
    start = std::clamp(start, 0, count - 1);
    const Matcher holds(text, matchCase);
    for (int i = start; i < count; ++i)
        if (holds(lines[size_t(i)])) return i;
    for (int i = 0; i < start; ++i)
        if (holds(lines[size_t(i)])) return i;
    return -1;
}

int searchLines(const std::vector<OutputLine>& lines, const QString& text, int direction, bool matchCase,
                int& curLine) {
    const int n = int(lines.size());
    if (n == 0) return -1;
    const int cur = std::clamp(curLine, 0, n - 1);
    const Matcher holds(text, matchCase);
    auto at = [&](int r) { return holds(lines[size_t(r)]); };
    if (direction == kSearchUp) {
        for (int r = cur; r >= 0; --r) {
            if (at(r)) {
                curLine = r == 0 ? n - 1 : r - 1;
                return r;
            }
        }
        for (int r = n - 1; r > cur; --r) {
            if (at(r)) {
                curLine = r - 1;
                return r;
            }
        }
        return -1;
    }
    if (direction == kSearchDown) {
        auto hit = [&](int r) {
            curLine = r == n - 1 ? 0 : r + 1;
            return r;
        };
        for (int r = cur; r < n; ++r)
            if (at(r)) return hit(r);
        for (int r = 0; r < cur; ++r)
            if (at(r)) return hit(r);
    }
    return -1;
}

}  // namespace quenlor::gui

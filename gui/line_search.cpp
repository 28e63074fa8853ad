/*
 * Finds text in output lines. A Matcher built once per search holds the wanted text, upper-cased
 * when case is ignored, and tests each line. findLineWrapping scans forward from a start line and
 * wraps to the top. searchLines walks up or down from the caller's cursor and leaves it just past
 * each hit, so repeated calls step through all matches.
 */
#include "gui/line_search.h"

#include <QByteArray>
#include <algorithm>
#include <string_view>

namespace quenlor::gui {

namespace {

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only a to z change. The wanted text is already upper-cased, so only the line's side needs this.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Lines are mostly ASCII: those are compared byte by byte without building a
// string. A line with other characters goes through QString, whose upper
// case may turn them into ASCII letters.
class Matcher {
public:
    Matcher(const QString& text, bool matchCase)
        : matchCase_(matchCase), wanted_(matchCase ? text : text.toUpper()), wantedUtf8_(wanted_.toUtf8()),
          asciiWanted_(isAscii(wantedUtf8_)) {}

    bool operator()(const OutputLine& line) const {
        // A null text is searched as an empty line.
        const char* text = line.pszText ? line.pszText : "";
        if (asciiWanted_) {
            const std::string_view s(text);
            if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                const std::string_view w(wantedUtf8_.constData(), size_t(wantedUtf8_.size()));
                // An empty wanted text matches every line. With match case, a plain substring
                // search does.
                if (w.empty() || matchCase_) return s.find(w) != std::string_view::npos;
                return std::search(s.begin(), s.end(), w.begin(), w.end(),
                                   [](char a, char b) { return upperAscii(a) == b; }) != s.end();
            }
        }
        // A line or wanted text with non-ASCII bytes is decoded from UTF-8 and compared as a
        // QString.
        const QString s = QString::fromUtf8(text);
        return (matchCase_ ? s : s.toUpper()).contains(wanted_);
    }

private:
    bool matchCase_;
    QString wanted_;
    QByteArray wantedUtf8_;
    bool asciiWanted_;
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
        // The wrap covers only the lines below the cursor; its own line was already tried.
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

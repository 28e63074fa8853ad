#include "programmer/core/log_output.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/clock.h"

namespace quenlor {

CLogOutput& CLogOutput::Instance() {
    // Never destroyed: workers may still log while the process ends.
    static CLogOutput* instance = new CLogOutput();
    return *instance;
}

void CLogOutput::SetPane(LogPane* pane) { pane_.store(pane); }

std::string CLogOutput::LimitEntry(std::string_view text) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        const size_t u = len == 4 ? 2 : 1;
        if (units + u > kMaxEntry || i + len > text.size()) break;
        units += u;
        i += len;
    }
    return std::string(text.substr(0, i));
}

void CLogOutput::Print(uint8_t stamp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        std::vector<char> buf(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), static_cast<size_t>(needed));
    }
    va_end(args);
    PrintText(stamp, text);
}

namespace {
std::string formatNow(const char* format) {
    const std::tm tm = processClock().localTime();
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}
}  // namespace

void CLogOutput::PrintText(uint8_t stamp, std::string_view raw) {
    LogPane* pane = pane_.load();
    if (!pane) return;
    const std::string text = LimitEntry(raw);
    const std::string stampText = stamp ? formatNow("%H:%M:%S ") : std::string();
    pane->perform([&] {
        if (text == "CLEAR") {
            pane->setText("");
            return;
        }
        if (pane->length() >= kPaneLimit) pane->setText("");
        pane->moveSelectionToEnd();
        if (stamp) {
            const std::string current = pane->text();
            const bool needBreak = !current.empty() && !(current.size() >= 2 && current.ends_with("\r\n"));
            pane->replaceSelection(needBreak ? "\r\n" + stampText : stampText);
        }
        pane->replaceSelection(text);
        pane->scrollToLastLine();
    });
}

namespace {
void insertTimedLine(LogPane& pane, std::string_view text, bool clearFirst) {
    // "%X" is the locale's time; the colon is the full-width one.
    const std::string line = formatNow("%X") + "\xEF\xBC\x9A" + std::string(text) + "\r\n";
    pane.perform([&] {
        if (clearFirst) pane.setText("");
        // Always at the end: a user's selection in the pane is never overwritten.
        pane.moveSelectionToEnd();
        // A line of its own, also after an unstamped entry or a stamped one
        // that left its line open.
        const std::string current = pane.text();
        const bool needBreak = !current.empty() && !current.ends_with("\r\n");
        pane.replaceSelection(needBreak ? "\r\n" + line : line);
    });
}
}  // namespace

void CLogOutput::PrintTimedLine(std::string_view text) {
    if (LogPane* pane = pane_.load()) insertTimedLine(*pane, text, false);
}

void CLogOutput::ReplaceText(std::string_view text) {
    LogPane* pane = pane_.load();
    if (!pane) return;
    pane->perform([&] {
        pane->setText(text);
        pane->scrollToLastLine();
    });
}

void CLogOutput::ClearAndPrintLine(std::string_view text) {
    if (LogPane* pane = pane_.load()) insertTimedLine(*pane, text, true);
}

}  // namespace quenlor

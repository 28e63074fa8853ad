#pragma once
// The programmer's one log writer. Burners, workers and the main window write
// through it; it stamps entries, keeps the pane from growing without bound and
// scrolls the newest text into view. Plain C++: the pane is reached through
// LogPane, which the window implements over its edit control.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quenlor {

// The log edit control as the writer sees it. Texts use "\r\n" line ends and
// lengths count UTF-16 units with a line end as two, as the edit control did.
class LogPane {
public:
    virtual ~LogPane() = default;
    // Runs `step` so that no other pane access interleaves with it (the Qt
    // pane runs it on the UI thread and waits).
    virtual void perform(const std::function<void()>& step) = 0;
    virtual size_t length() const = 0;
    virtual std::string text() const = 0;
    virtual void setText(std::string_view text) = 0;
    virtual void moveSelectionToEnd() = 0;
    // Replaces the selection, without undo.
    virtual void replaceSelection(std::string_view text) = 0;
    // Brings the last line into view from its start.
    virtual void scrollToLastLine() = 0;
};

class CLogOutput {
public:
    static constexpr size_t kPaneLimit = 4096;
    static constexpr size_t kMaxEntry = 1023;

    // The process-wide writer, created on first use with no pane.
    static CLogOutput& Instance();

    void SetPane(LogPane* pane);
    LogPane* Pane() const { return pane_.load(); }

    // printf-style; the format must be the program's own text. Outside text
    // goes in as an argument, or through PrintText.
    void Print(uint8_t stamp, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PrintText(uint8_t stamp, std::string_view text);
    void PrintTimedLine(std::string_view text);
    void ClearAndPrintLine(std::string_view text);
    // The pane's whole text, of any length, without a stamp.
    void ReplaceText(std::string_view text);

    // Cuts at kMaxEntry UTF-16 units without splitting a character.
    static std::string LimitEntry(std::string_view text);

private:
    // Set by the UI thread, read by workers.
    std::atomic<LogPane*> pane_{nullptr};
};

}  // namespace quenlor

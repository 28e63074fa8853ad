#pragma once
// The log pane's one sink, owned by the window that shows the pane. Entries
// from any thread are queued in the order they come and applied on the pane's
// thread; a worker never waits for the pane. Plain C++: the pane is reached
// through LogPane, which the window implements over its edit control.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace quenlor {

// The log edit control as the sink sees it. Texts use "\r\n" line ends and
// lengths count UTF-16 units with a line end as two, as the edit control did.
// Every call but post() and onPaneThread() comes on the pane's thread.
class LogPane {
public:
    virtual ~LogPane() = default;
    virtual bool onPaneThread() const = 0;
    // Runs `step` on the pane's thread later; never waits for it.
    virtual void post(std::function<void()> step) = 0;
    virtual size_t length() const = 0;
    virtual std::string text() const = 0;
    virtual void setText(std::string_view text) = 0;
    virtual void moveSelectionToEnd() = 0;
    // Replaces the selection, without undo.
    virtual void replaceSelection(std::string_view text) = 0;
    // Brings the last line into view from its start.
    virtual void scrollToLastLine() = 0;
};

// One entry of the log, as a writer gives it. Stamps are taken when the
// entry is made, not when the pane shows it.
struct LogEntry {
    enum class Kind {
        Text,         // `stamp` (empty: none) and `text`, continuing the pane
        TimedLine,    // one line of its own, with the locale's time
        Clear,        // the pane emptied
        ClearAndLine, // the pane emptied, then a timed line
        Replace,      // the pane's whole text, of any length, unstamped
    };
    Kind kind = Kind::Text;
    std::string text;
    std::string stamp;

    // `text` is taken as it is; the writer cuts it first.
    static LogEntry Stamped(std::string_view text);
    static LogEntry Unstamped(std::string_view text);
    static LogEntry Timed(std::string_view text, bool clearFirst = false);
    static LogEntry Cleared() { return {Kind::Clear, {}, {}}; }
    static LogEntry Replacing(std::string_view text) { return {Kind::Replace, std::string(text), {}}; }
};

class LogSink {
public:
    // Entries stay in the pane at most this long before the next one empties it.
    static constexpr size_t kPaneLimit = 4096;

    explicit LogSink(LogPane& pane) : pane_(pane) {}
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // On the pane's thread the entry (and every one before it) is in the pane
    // when this returns; from another thread it is queued.
    void Post(LogEntry entry);
    void Clear() { Post(LogEntry::Cleared()); }
    // Runs `step` on the pane's thread once every entry posted before it is
    // in the pane: what follows a run's lines (its verdict) goes this way.
    void AfterLines(std::function<void()> step);

private:
    using Item = std::variant<LogEntry, std::function<void()>>;
    void queue(Item item);
    void drain();
    void apply(const LogEntry& entry);

    LogPane& pane_;
    std::mutex mutex_;
    std::deque<Item> items_;
    // A drain is on its way to the pane's thread.
    bool drainPosted_ = false;
    // Touched on the pane's thread only.
    bool draining_ = false;
};

}  // namespace quenlor

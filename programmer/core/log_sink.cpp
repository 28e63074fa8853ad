#include "programmer/core/log_sink.h"

#include <ctime>
#include <utility>

#include "platform/clock.h"

namespace quenlor {

namespace {

std::string formatNow(const char* format) {
    const std::tm tm = processClock().localTime();
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace

LogEntry LogEntry::Stamped(std::string_view text) { return {Kind::Text, std::string(text), formatNow("%H:%M:%S ")}; }

LogEntry LogEntry::Unstamped(std::string_view text) { return {Kind::Text, std::string(text), {}}; }

LogEntry LogEntry::Timed(std::string_view text, bool clearFirst) {
    // "%X" is the locale's time; the colon is the full-width one.
    return {clearFirst ? Kind::ClearAndLine : Kind::TimedLine, std::string(text), formatNow("%X") + "\xEF\xBC\x9A"};
}

void LogSink::Post(LogEntry entry) { queue(std::move(entry)); }

void LogSink::AfterLines(std::function<void()> step) { queue(std::move(step)); }

void LogSink::queue(Item item) {
    bool postDrain = false;
    {
        const std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        if (!pane_.onPaneThread() && !drainPosted_) postDrain = drainPosted_ = true;
    }
    // On the pane's thread everything queued so far goes in now, in order;
    // inside a drain the running one takes it.
    if (pane_.onPaneThread()) {
        if (!draining_) drain();
    } else if (postDrain) {
        pane_.post([this] { drain(); });
    }
}

void LogSink::drain() {
    draining_ = true;
    for (;;) {
        Item item;
        {
            const std::lock_guard lock(mutex_);
            if (items_.empty()) {
                drainPosted_ = false;
                break;
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        if (const auto* entry = std::get_if<LogEntry>(&item)) apply(*entry);
        else std::get<std::function<void()>>(item)();
    }
    draining_ = false;
}

void LogSink::apply(const LogEntry& entry) {
    LogPane& pane = pane_;
    switch (entry.kind) {
    case LogEntry::Kind::Clear: pane.setText(""); return;
    case LogEntry::Kind::Replace:
        pane.setText(entry.text);
        pane.scrollToLastLine();
        return;
    case LogEntry::Kind::Text:
        if (pane.length() >= kPaneLimit) pane.setText("");
        pane.moveSelectionToEnd();
        if (!entry.stamp.empty()) {
            const std::string current = pane.text();
            const bool needBreak = !current.empty() && !(current.size() >= 2 && current.ends_with("\r\n"));
            pane.replaceSelection(needBreak ? "\r\n" + entry.stamp : entry.stamp);
        }
        pane.replaceSelection(entry.text);
        pane.scrollToLastLine();
        return;
    case LogEntry::Kind::TimedLine:
    case LogEntry::Kind::ClearAndLine: {
        if (entry.kind == LogEntry::Kind::ClearAndLine) pane.setText("");
        const std::string line = entry.stamp + entry.text + "\r\n";
        // Always at the end: a user's selection in the pane is never overwritten.
        pane.moveSelectionToEnd();
        // A line of its own, also after an unstamped entry or a stamped one
        // that left its line open.
        const std::string current = pane.text();
        const bool needBreak = !current.empty() && !current.ends_with("\r\n");
        pane.replaceSelection(needBreak ? "\r\n" + line : line);
        return;
    }
    }
}

}  // namespace quenlor

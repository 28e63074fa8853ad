#pragma once
// The programmer's log writer, as burners, workers and the main window name
// it. A thin adapter: it cuts and stamps entries and hands them on, during
// a run to the run's events (see ScopedLogRoute), else to the sink of the
// window that shows the log. The word "CLEAR" is read here and nowhere else.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "programmer/core/log_sink.h"

namespace quenlor {

class CLogOutput {
public:
    static constexpr size_t kPaneLimit = LogSink::kPaneLimit;
    static constexpr size_t kMaxEntry = 1023;

    // The process-wide writer; it owns nothing and writes nowhere until a
    // window gives it its sink.
    static CLogOutput& Instance();

    // Set by the UI thread, read by workers; the sink outlives the setting.
    void SetSink(LogSink* sink);
    LogSink* Sink() const;

    // printf-style; the format must be the program's own text. Outside text
    // goes in as an argument, or through PrintText.
    void Print(uint8_t stamp, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PrintText(uint8_t stamp, std::string_view text);
    void PrintTimedLine(std::string_view text);
    void ClearAndPrintLine(std::string_view text);
    // The pane's whole text, of any length, without a stamp.
    void ReplaceText(std::string_view text);
    void Clear();

    // What an entry of `stamp` and `text` means: "CLEAR" (exactly) empties,
    // anything else is the text cut at kMaxEntry. The OTP memory view's own
    // writer reads the word through this too.
    static LogEntry Entry(uint8_t stamp, std::string_view text);
    // Cuts at kMaxEntry UTF-16 units without splitting a character.
    static std::string LimitEntry(std::string_view text);

private:
    void post(LogEntry entry);
    std::atomic<LogSink*> sink_{nullptr};
};

// While it lives, what this thread writes through CLogOutput goes to `route`
// (the run's events) instead of the window's sink.
class ScopedLogRoute {
public:
    explicit ScopedLogRoute(std::function<void(const LogEntry&)> route);
    ~ScopedLogRoute();
    ScopedLogRoute(const ScopedLogRoute&) = delete;
    ScopedLogRoute& operator=(const ScopedLogRoute&) = delete;

private:
    std::function<void(const LogEntry&)> route_;
    const std::function<void(const LogEntry&)>* previous_;
};

}  // namespace quenlor

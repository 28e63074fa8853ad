/*
 * Writes the program's log. Text is formatted and cut to kMaxEntry UTF-16 units, and an exact
 * "CLEAR" becomes a clear entry. Each entry goes to this thread's innermost ScopedLogRoute when
 * one exists, else to the atomic sink, and is dropped when neither is set.
 */
#include "programmer/core/log_output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace quenlor {

namespace {

// Per thread, so a route set on one worker does not redirect the log of any other thread.
thread_local const std::function<void(const LogEntry&)>* t_route = nullptr;

}  // namespace

CLogOutput& CLogOutput::Instance() {
    // Never destroyed: workers may still log while the process ends.
    static CLogOutput* instance = new CLogOutput();
    return *instance;
}

void CLogOutput::SetSink(LogSink* sink) { sink_.store(sink); }

LogSink* CLogOutput::Sink() const { return sink_.load(); }

std::string CLogOutput::LimitEntry(std::string_view text) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length. A 4-byte character counts as two UTF-16 units,
        // so 1022 ASCII bytes followed by one emoji cut to 1022 bytes.
        const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        const size_t u = len == 4 ? 2 : 1;
        if (units + u > kMaxEntry || i + len > text.size()) break;
        units += u;
        i += len;
    }
    return std::string(text.substr(0, i));
}

LogEntry CLogOutput::Entry(uint8_t stamp, std::string_view raw) {
    const std::string text = LimitEntry(raw);
    // The comparison runs on the cut text.
    if (text == "CLEAR") return LogEntry::Cleared();
    return stamp ? LogEntry::Stamped(text) : LogEntry::Unstamped(text);
}

void CLogOutput::post(LogEntry entry) {
    // The route takes precedence over the sink.
    if (t_route) return (*t_route)(entry);
    if (LogSink* sink = sink_.load()) sink->Post(std::move(entry));
}

void CLogOutput::Print(uint8_t stamp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass uses a copy because measuring consumes the va_list; a negative or zero size
    // still posts empty text.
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

void CLogOutput::PrintText(uint8_t stamp, std::string_view text) { post(Entry(stamp, text)); }

void CLogOutput::PrintTimedLine(std::string_view text) { post(LogEntry::Timed(text)); }

void CLogOutput::ClearAndPrintLine(std::string_view text) { post(LogEntry::Timed(text, true)); }

void CLogOutput::ReplaceText(std::string_view text) { post(LogEntry::Replacing(text)); }

void CLogOutput::Clear() { post(LogEntry::Cleared()); }

ScopedLogRoute::ScopedLogRoute(std::function<void(const LogEntry&)> route)
    : route_(std::move(route)), previous_(t_route) {
    t_route = &route_;
}

ScopedLogRoute::~ScopedLogRoute() { t_route = previous_; }

}  // namespace quenlor

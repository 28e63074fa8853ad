#pragma once
// An events sink for the operation runner in tests: records what a run told
// in order ("log:" the run's own lines, "entry:" what the burner wrote,
// "progress:", "verdict:", "ask:", "controls") and renders it as the window
// would: log entries into the sink CLogOutput writes to, verdicts and message
// boxes onto a fake window.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box_styles.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/operation_runner.h"

namespace quenlor {

class RecordingOperationEvents : public OperationEvents {
public:
    explicit RecordingOperationEvents(MainWindowServices* window = nullptr) : window_(window) {}

    // The answer AskUser gets without a window.
    int answer = IDOK;

    void LogLine(const std::string& text) override {
        add("log:" + text);
        show(CLogOutput::Entry(1, text));
    }
    // Logged as the run's own line; the value is kept for the test.
    void StepFailed(const StepResult& failure) override {
        {
            std::lock_guard lock(mutex_);
            failures_.push_back(failure);
        }
        LogLine(failure.text);
    }
    std::vector<StepResult> failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    void Log(const LogEntry& entry) override {
        add(entry.kind == LogEntry::Kind::Clear ? std::string("entry:CLEAR") : "entry:" + entry.text);
        show(entry);
    }
    void ProgressRange(int steps) override {
        add("range:" + std::to_string(steps));
        if (window_) window_->SetProgressRange(steps);
    }
    void Progress(int position) override {
        add("progress:" + std::to_string(position));
        if (window_ && position != kProgressToEnd) window_->SetProgressPos(position);
    }
    void Verdict(ResultState state) override {
        add("verdict:" + std::string(state == kResultPass   ? "PASS"
                                     : state == kResultFail ? "FAIL"
                                     : state == kResultChip ? "CHIP"
                                                            : "WAIT"));
        if (window_) window_->SetResultState(state);
    }
    int AskUser(const std::string& text, const std::string& caption, unsigned style) override {
        add("ask:" + text);
        return window_ ? window_->MessageBox(text, caption, style) : answer;
    }
    void ControlsBack() override { add("controls"); }
    BurnerViews* Views() override { return window_; }
    MainWindowServices* window() const { return window_; }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
        failures_.clear();
    }

private:
    static void show(const LogEntry& entry) {
        if (LogSink* sink = CLogOutput::Instance().Sink()) sink->Post(entry);
    }
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    MainWindowServices* window_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<StepResult> failures_;
};

}  // namespace quenlor

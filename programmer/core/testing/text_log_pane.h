#pragma once
// A log pane for tests: collects what the log sink writes as plain text. Its
// own thread is every thread, so each entry is in the pane when the write
// returns. Tests hand `sink` to CLogOutput as the window does its own.
#include <functional>
#include <string>
#include <string_view>

#include "programmer/core/log_output.h"
#include "programmer/core/log_sink.h"

namespace quenlor {

class TextLogPane : public LogPane {
public:
    std::string content;
    // Everything ever written, across the pane's clearing.
    std::string history;
    LogSink sink{*this};
    bool onPaneThread() const override { return true; }
    void post(std::function<void()> step) override { step(); }
    size_t length() const override { return content.size(); }
    std::string text() const override { return content; }
    void setText(std::string_view t) override { content = t; }
    void moveSelectionToEnd() override {}
    void replaceSelection(std::string_view t) override {
        content += t;
        history += t;
    }
    void scrollToLastLine() override {}
};

}  // namespace quenlor

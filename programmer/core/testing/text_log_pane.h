#pragma once
// A log pane for tests: collects what the log writer prints as plain text.
#include <functional>
#include <string>
#include <string_view>

#include "programmer/core/log_output.h"

namespace quenlor {

class TextLogPane : public LogPane {
public:
    std::string content;
    // Everything ever written, across the pane's clearing.
    std::string history;
    void perform(const std::function<void()>& step) override { step(); }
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

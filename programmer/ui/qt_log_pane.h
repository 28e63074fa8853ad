#pragma once
// The log pane over a read-only QPlainTextEdit.
#include <QPlainTextEdit>

#include "programmer/core/log_output.h"

namespace quenlor {

class QtLogPane final : public LogPane {
public:
    explicit QtLogPane(QPlainTextEdit* edit);
    void perform(const std::function<void()>& step) override;
    size_t length() const override;
    std::string text() const override;
    void setText(std::string_view text) override;
    void moveSelectionToEnd() override;
    void replaceSelection(std::string_view text) override;
    void scrollToLastLine() override;

private:
    QPlainTextEdit* edit_;
};

}  // namespace quenlor

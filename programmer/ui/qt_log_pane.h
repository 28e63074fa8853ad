#pragma once
// The log pane over a read-only QPlainTextEdit.
#include <QObject>
#include <QPlainTextEdit>

#include "programmer/core/log_sink.h"

namespace quenlor {

class QtLogPane final : public LogPane {
public:
    explicit QtLogPane(QPlainTextEdit* edit);
    bool onPaneThread() const override;
    void post(std::function<void()> step) override;
    size_t length() const override;
    std::string text() const override;
    void setText(std::string_view text) override;
    void moveSelectionToEnd() override;
    void replaceSelection(std::string_view text) override;
    void scrollToLastLine() override;

private:
    QPlainTextEdit* edit_;
    // What is posted goes with the pane: nothing runs after it is gone.
    QObject context_;
};

}  // namespace quenlor

/*
 * Adapts a read-only QPlainTextEdit to the LogPane interface the log sink writes through. Text
 * going in gets '\n' line ends, while text and length coming out count each line end as "\r\n".
 * Steps from other threads are queued onto `context_`, whose thread is the pane's thread.
 */
#include "qt_log_pane.h"

#include <QScrollBar>
#include <QTextCursor>

#include <QThread>

namespace quenlor {

namespace {
// The widget keeps '\n'; the writer sees "\r\n".
QString toWidget(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Runs after the CRLF pass, so "\r\n" becomes one line break and only lone '\r' are left to
    // turn into '\n'.
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
}  // namespace

QtLogPane::QtLogPane(QPlainTextEdit* edit) : edit_(edit) {
    edit_->setReadOnly(true);
    edit_->setUndoRedoEnabled(false);
}

bool QtLogPane::onPaneThread() const { return QThread::currentThread() == context_.thread(); }

void QtLogPane::post(std::function<void()> step) {
    // Always queued, even from the pane thread, so the step runs later from the event loop, never
    // inline.
    QMetaObject::invokeMethod(&context_, std::move(step), Qt::QueuedConnection);
}

size_t QtLogPane::length() const {
    const QString s = edit_->toPlainText();
    // Each '\n' counts twice to match the "\r\n" form text() returns: "a\nb" has 3 characters but
    // length 4.
    return static_cast<size_t>(s.size() + s.count(QLatin1Char('\n')));
}

std::string QtLogPane::text() const {
    QString s = edit_->toPlainText();
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s.toStdString();
}

void QtLogPane::setText(std::string_view text) { edit_->setPlainText(toWidget(text)); }

void QtLogPane::moveSelectionToEnd() { edit_->moveCursor(QTextCursor::End); }

// Inserts at the widget's cursor, replacing any selection; moveSelectionToEnd sets that cursor for
// appends.
void QtLogPane::replaceSelection(std::string_view text) { edit_->textCursor().insertText(toWidget(text)); }

void QtLogPane::scrollToLastLine() {
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
    // Back to the left edge so the start of long lines stays visible.
    edit_->horizontalScrollBar()->setValue(edit_->horizontalScrollBar()->minimum());
}

}  // namespace quenlor

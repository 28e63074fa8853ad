#pragma once
// The "Build" and "Find in Files" pages of the Output bar: one style, a
// double click that opens the file and line an output line names, and the
// Clear/Copy menu routed to the frame.
#include <functional>
#include <string>

#include "gui/output_wnd.h"

class QMenu;

namespace quenlor::ide {

class CIDEOutputWnd : public COutputWnd {
    Q_OBJECT
public:
    // Opens `file` at the 1-based line with the located mark.
    using OpenAtLine = std::function<void(const std::string& file, int line)>;
    // Runs one of the frame's commands.
    using Command = std::function<void(unsigned id)>;

    // The frame's commands the Clear and Copy items of the menu run.
    struct MenuCommands {
        unsigned clear;
        unsigned copy;
    };
    explicit CIDEOutputWnd(MenuCommands commands, QWidget* parent = nullptr);
    ~CIDEOutputWnd() override;

    void SetHandlers(OpenAtLine open, Command command);
    // Arial 15 px, black on `bkColor`.
    void ApplyStyle(uint32_t bkColor);
    // Ten lines of its font and the horizontal scroll bar.
    QSize minimumSizeHint() const override;
    // The page title the double click reads its line after.
    void SetPageTitle(const QString& title) { pageTitle_ = title; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    OpenAtLine open_;
    Command command_;
    QString pageTitle_;
    QMenu* menu_ = nullptr;
};

}  // namespace quenlor::ide

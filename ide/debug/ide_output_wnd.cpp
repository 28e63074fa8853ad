/*
 * Adapts an output page to the frame. The constructor builds a Clear/Copy context menu whose items
 * pass the ids from MenuCommands to command_. A double click reads the selected line, parses it
 * with the parser that matches the page title, and passes the file and line to open_. Both
 * handlers come from SetHandlers; until it is called, the menu items and double clicks do nothing.
 */
#include "ide/debug/ide_output_wnd.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "ide/debug/debug_view_reads.h"

namespace quenlor::ide {

CIDEOutputWnd::CIDEOutputWnd(MenuCommands commands, QWidget* parent) : COutputWnd(parent) {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("154"));
    // The id is captured by value, and the item does nothing while no command handler is set.
    QAction* clear = menu_->addAction(QStringLiteral("Clear"), this, [this, id = commands.clear] {
        if (command_) command_(id);
    });
    // Each action's object name is its command id in decimal.
    clear->setObjectName(QString::number(commands.clear));
    menu_->addSeparator();
    QAction* copy = menu_->addAction(QStringLiteral("Copy"), this, [this, id = commands.copy] {
        if (command_) command_(id);
    });
    copy->setObjectName(QString::number(commands.copy));
}

CIDEOutputWnd::~CIDEOutputWnd() = default;

void CIDEOutputWnd::SetHandlers(OpenAtLine open, Command command) {
    open_ = std::move(open);
    command_ = std::move(command);
}

void CIDEOutputWnd::ApplyStyle(uint32_t bkColor) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    SetTextFont(font);
    SetTextColor(0x000000);
    SetBkColor(bkColor);
    UpdateUI();
    updateGeometry();   // the font sets the minimum height
}

QSize CIDEOutputWnd::minimumSizeHint() const {
    constexpr int kLinesShown = 10;
    const int line = QFontMetrics(m_font).size(Qt::TextSingleLine, QStringLiteral("fg")).height();
    return {COutputWnd::minimumSizeHint().width(),
            kLinesShown * line + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth()};
}

void CIDEOutputWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first; the selection read below is the one it leaves.
    COutputWnd::mouseDoubleClickEvent(event);
    std::string text;
    {
        // The text is copied while the lines are locked, and the lock ends before open_ runs.
        auto lock = LockLines();
        // No visible selection, or a selected index outside the lines, opens nothing.
        if (!m_bSelVisible || m_nSelLine < 0 || m_nSelLine >= int(m_arrLines.size())) return;
        const char* line = m_arrLines[size_t(m_nSelLine)].pszText;
        text = line ? line : "";
    }
    if (!open_) return;
    // The two title checks are independent, so a title containing both strings tries both parsers.
    if (pageTitle_.contains(QLatin1String("Find in Files")))
        if (const auto link = ParseFindInFilesLink(text)) open_(link->file, link->line);
    if (pageTitle_.contains(QLatin1String("Build")))
        if (const auto link = ParseBuildLink(text)) open_(link->file, link->line);
}

void CIDEOutputWnd::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    menu_->popup(event->globalPos());
}

}  // namespace quenlor::ide

/*
 * Keeps a tab strip in step with MDI child windows. m_arrLabels holds each child and its title at
 * the same index as its tab, so every add and delete changes both together. A left-button release
 * or ActiveLabel makes a tab's child the active window, and UpdateLabel renames a tab from a file
 * path. The right-click menu's Close and Save As are reported only as menuCommand ids.
 */
#include "gui/file_tab_ctrl.h"

#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

// The font is a fixed 14-pixel Arial, and tabs keep their text width instead of stretching across
// the bar.
CFileTabCtrl::CFileTabCtrl(QWidget* parent) : QTabBar(parent), m_font(QStringLiteral("Arial")) {
    m_font.setPixelSize(14);
    setFont(m_font);
    setExpanding(false);
    setDrawBase(true);

    m_pMenu = new QMenu(this);
    m_pMenu->setObjectName(QStringLiteral("FILELABEL_POPUP"));
    for (auto [id, text] : {std::pair{kCmdFileClose, "&Close"}, std::pair{kCmdFileSaveAs, "&Save As..."}}) {
        QAction* action = m_pMenu->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::number(id));
        // The lambda captures id = id because C++17 lambdas cannot capture a structured binding
        // directly.
        connect(action, &QAction::triggered, this, [this, id = id] { emit menuCommand(id); });
    }
}

CFileTabCtrl::~CFileTabCtrl() = default;

int CFileTabCtrl::FindLabel(QMdiSubWindow* child) const {
    if (!child) return -1;
    for (size_t i = 0; i < m_arrLabels.size(); ++i)
        if (m_arrLabels[i].pChild == child) return int(i);
    return -1;
}

void CFileTabCtrl::AddLabel(QMdiSubWindow* child) {
    // A null child or one that already has a tab is ignored, so no window gets two tabs.
    if (!child || FindLabel(child) >= 0) return;
    QString title = child->windowTitle();
    // "[*]" is Qt's placeholder for the modified mark in a window title and is dropped from the
    // tab text.
    title.remove(QStringLiteral("[*]"));
    m_arrLabels.push_back({title, child});
    const int index = addTab(title);
    setCurrentIndex(index);
    repaint();
}

QString CFileTabCtrl::GetFileTitle(const QString& path) {
    // Either separator counts, so "C:\src/main.asm" gives "main.asm", and a path with no separator
    // is returned whole.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? path : path.mid(slash + 1);
}

void CFileTabCtrl::UpdateLabel(QMdiSubWindow* child, const QString& path) {
    // Only the tab text changes; the title stored in m_arrLabels keeps its old value.
    if (const int index = FindLabel(child); index >= 0) setTabText(index, GetFileTitle(path));
    update();
}

void CFileTabCtrl::Activate(int index) {
    if (index < 0 || index >= int(m_arrLabels.size())) return;
    QMdiSubWindow* child = m_arrLabels[size_t(index)].pChild;
    if (!child) return;
    // Inside an MDI area the area activates the child; a child outside any area only receives
    // focus.
    if (QMdiArea* area = child->mdiArea())
        area->setActiveSubWindow(child);
    else
        child->setFocus();
}

void CFileTabCtrl::ActiveLabel(QMdiSubWindow* child) {
    const int index = FindLabel(child);
    if (index < 0) return;
    Activate(index);
    setCurrentIndex(index);
}

void CFileTabCtrl::DeleteLabel(QMdiSubWindow* child) {
    if (const int index = FindLabel(child); index >= 0) DeleteLabel(index);
}

void CFileTabCtrl::DeleteLabel(int index) {
    if (index < 0 || index >= int(m_arrLabels.size())) return;
    // Erasing and removing the same index keeps the label list and the tabs aligned.
    m_arrLabels.erase(m_arrLabels.begin() + index);
    removeTab(index);
}

void CFileTabCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTabBar::mouseReleaseEvent(event);
    // The base class has already updated currentIndex for the click, so the window of the tab just
    // clicked is activated.
    if (event->button() == Qt::LeftButton) Activate(currentIndex());
}

void CFileTabCtrl::contextMenuEvent(QContextMenuEvent* event) {
    const int index = tabAt(event->pos());
    // No menu on empty strip space, nor for a tab whose window is gone.
    if (index < 0 || !m_arrLabels[size_t(index)].pChild) return;
    ActiveLabel(m_arrLabels[size_t(index)].pChild);
    // Not exec(): the menu's commands arrive through menuCommand.
    m_pMenu->popup(event->globalPos());
}

#pragma once
// A strip of tabs, one per open document window, to switch documents with one
// click; a right click on a tab offers "&Close" and "&Save As...".
#include <QFont>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <vector>

#include "gui/gui_export.h"

class QMdiSubWindow;
class QMenu;

// Command ids of the tab menu.
enum : unsigned {
    kCmdFileClose = 57602,
    kCmdFileSaveAs = 57604,
};

struct FileLabel {
    QString strText;                 // the label text when the tab was added
    QPointer<QMdiSubWindow> pChild;  // not owned
};

class GUI_EXPORT CFileTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CFileTabCtrl(QWidget* parent = nullptr);
    ~CFileTabCtrl() override;

    // Tab text is the document window's title (without the "[*]" marker).
    void AddLabel(QMdiSubWindow* child);
    // The tab shows the file title of `path`; the stored text stays.
    void UpdateLabel(QMdiSubWindow* child, const QString& path);
    void ActiveLabel(QMdiSubWindow* child);
    void DeleteLabel(QMdiSubWindow* child);
    void DeleteLabel(int index);
    // Text after the last backslash (or slash), or the whole path.
    static QString GetFileTitle(const QString& path);

    int FindLabel(QMdiSubWindow* child) const;

    std::vector<FileLabel> m_arrLabels;
    QFont m_font;

signals:
    // A command chosen from the tab menu, for the main window to carry out
    // on the document just activated.
    void menuCommand(unsigned id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Activate(int index);

    QMenu* m_pMenu = nullptr;
};

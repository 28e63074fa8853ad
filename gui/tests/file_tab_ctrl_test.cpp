/*
 * Tests CFileTabCtrl, a tab strip that keeps one tab per MDI subwindow. The fixture lays the strip
 * out above a QMdiArea in a shown frame, and open() adds titled subwindows to that area. The tests
 * register subwindows with AddLabel and drive the strip with mouse and context-menu events sent
 * straight to it. They then check the tab text, the m_arrLabels entries, which subwindow the area
 * makes active, and the popup menu found by its object name.
 */
#include "gui/file_tab_ctrl.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "qt_app.h"

namespace {

class FileTabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Called before any widget is built, because Qt requires an application object to exist
        // before a QWidget.
        guitest::app();
        // The layout has the frame as its parent, and addWidget reparents the strip and the area
        // to the frame, so destroying the frame member deletes both.
        auto* layout = new QVBoxLayout(&frame);
        tabs = new CFileTabCtrl;
        area = new QMdiArea;
        layout->addWidget(tabs);
        layout->addWidget(area);
        frame.resize(800, 600);
        // The frame must be shown so that tabRect and the strip's width and height hold real
        // laid-out sizes for the clicks below.
        frame.show();
    }
    QMdiSubWindow* open(const QString& title) {
        // The subwindow takes ownership of the blank content widget, and show() is needed before
        // the area can make this window active.
        QMdiSubWindow* child = area->addSubWindow(new QWidget);
        child->setWindowTitle(title);
        child->show();
        return child;
    }
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        // On a release no button is still held, so the buttons state is NoButton while the button
        // that changed stays set. sendEvent delivers the event synchronously, without the
        // windowing system.
        QMouseEvent e(type, QPointF(pos), tabs->mapToGlobal(QPointF(pos)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(tabs, &e);
    }
    void clickTab(int index) {
        const QPoint p = tabs->tabRect(index).center();
        mouse(QEvent::MouseButtonPress, p);
        mouse(QEvent::MouseButtonRelease, p);
    }
    // Returns null if the strip created no child menu with that object name, which is why the menu
    // test asserts non-null first.
    QMenu* menu() const { return tabs->findChild<QMenu*>(QStringLiteral("FILELABEL_POPUP")); }
    void rightClick(QPoint pos) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, tabs->mapToGlobal(pos));
        QCoreApplication::sendEvent(tabs, &e);
    }

    QWidget frame;
    CFileTabCtrl* tabs = nullptr;
    QMdiArea* area = nullptr;
};

// AddLabel on a window that already has a tab adds nothing and does not move the selection. The
// tab title has Qt's "[*]" modified placeholder stripped.
TEST_F(FileTabCtrlTest, OneTabPerDocumentShowingItsTitle) {
    QMdiSubWindow* a = open(QStringLiteral("main.c[*]"));
    QMdiSubWindow* b = open(QStringLiteral("uart.asm"));
    tabs->AddLabel(a);
    tabs->AddLabel(b);
    tabs->AddLabel(a);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("main.c"));
    EXPECT_EQ(tabs->m_arrLabels[0].strText, QStringLiteral("main.c"));
    EXPECT_EQ(tabs->m_arrLabels[1].pChild, b);
    EXPECT_EQ(tabs->currentIndex(), 1);  // a new tab is selected
    EXPECT_EQ(tabs->font().family(), QStringLiteral("Arial"));
}

TEST_F(FileTabCtrlTest, RenamedDocumentShowsOnlyItsFileTitle) {
    QMdiSubWindow* a = open(QStringLiteral("Untitled"));
    tabs->AddLabel(a);
    struct Case {
        const char* path;
        const char* shown;
    };
    // Only the part after the last backslash or slash is shown, so a path ending in a separator
    // gives an empty tab text.
    for (const Case& c : {Case{"D:\\work\\blink\\main.c", "main.c"}, Case{"/home/dev/blink/main.c", "main.c"},
                          Case{"main.c", "main.c"}, Case{"D:\\work\\", ""}}) {
        tabs->UpdateLabel(a, QString::fromLatin1(c.path));
        EXPECT_EQ(tabs->tabText(0), QString::fromLatin1(c.shown)) << c.path;
    }
    // UpdateLabel changes only the shown tab text; the stored strText keeps the title the label
    // was added with.
    EXPECT_EQ(tabs->m_arrLabels[0].strText, QStringLiteral("Untitled"));
    // A window without a tab is ignored.
    QMdiSubWindow* stranger = open(QStringLiteral("x.c"));
    tabs->UpdateLabel(stranger, QStringLiteral("y.c"));
    tabs->ActiveLabel(stranger);
    tabs->DeleteLabel(stranger);
    // Update, activate and delete on a window without a tab leave the single existing tab in
    // place.
    EXPECT_EQ(tabs->count(), 1);
}

TEST_F(FileTabCtrlTest, ClickActivatesTheTabsDocument) {
    QMdiSubWindow* a = open(QStringLiteral("a.c"));
    QMdiSubWindow* b = open(QStringLiteral("b.c"));
    tabs->AddLabel(a);
    tabs->AddLabel(b);
    clickTab(0);
    EXPECT_EQ(area->activeSubWindow(), a);
    clickTab(1);
    EXPECT_EQ(area->activeSubWindow(), b);
    // ActiveLabel works in both directions: it makes the area activate the window and also selects
    // that window's tab.
    tabs->ActiveLabel(a);
    EXPECT_EQ(area->activeSubWindow(), a);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(FileTabCtrlTest, DeletingTheSelectedTabKeepsTheOthersInOrder) {
    QMdiSubWindow* a = open(QStringLiteral("a.c"));
    QMdiSubWindow* b = open(QStringLiteral("b.c"));
    QMdiSubWindow* c = open(QStringLiteral("c.c"));
    for (QMdiSubWindow* w : {a, b, c}) tabs->AddLabel(w);
    tabs->ActiveLabel(b);
    tabs->DeleteLabel(b);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("a.c"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("c.c"));
    // After the middle tab is deleted, clicks show that each remaining tab still maps to its own
    // window and not to a shifted one.
    clickTab(1);
    EXPECT_EQ(area->activeSubWindow(), c);
    clickTab(0);
    EXPECT_EQ(area->activeSubWindow(), a);
}

TEST_F(FileTabCtrlTest, RightClickOnATabActivatesItThenOffersCloseAndSaveAs) {
    QMdiSubWindow* a = open(QStringLiteral("a.c"));
    QMdiSubWindow* b = open(QStringLiteral("b.c"));
    tabs->AddLabel(a);
    tabs->AddLabel(b);
    std::vector<unsigned> commands;
    QObject::connect(tabs, &CFileTabCtrl::menuCommand, [&](unsigned id) { commands.push_back(id); });
    ASSERT_NE(menu(), nullptr);

    // Empty strip space: no menu.
    rightClick(QPoint(tabs->width() - 3, tabs->height() / 2));
    EXPECT_FALSE(menu()->isVisible());

    rightClick(tabs->tabRect(0).center());
    EXPECT_EQ(area->activeSubWindow(), a);
    EXPECT_TRUE(menu()->isVisible());
    const QList<QAction*> actions = menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Close"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Save As..."));
    actions[1]->trigger();
    // The popup is hidden after the trigger so that it does not stay open after the test.
    menu()->hide();
    // Triggering Save As emits menuCommand exactly once, carrying that action's id.
    EXPECT_EQ(commands, (std::vector<unsigned>{57604}));
}

}  // namespace

/*
 * Tests CWorkTabCtrl, a page container that draws a strip of tabs and shows only the active page's
 * widget in the remaining area. A fixture builds the control inside a 400x300 host. It adds child
 * pages, sends synthetic presses and reads each page's visibility. Each test then checks the exact
 * geometry the control computes: the page area per strip position, tab rectangles, label trimming
 * and the animated slide. It also checks how activation, deletion and ownership change which pages
 * exist and which one shows.
 */
#include "gui/work_tab_ctrl.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <memory>

#include "qt_app.h"

namespace {

// Subclass only to reach the protected FitLabel from the tests.
class Tabs : public CWorkTabCtrl {
public:
    using CWorkTabCtrl::FitLabel;
};

class WorkTabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        host.resize(400, 300);
        // The control fills the whole host, so strip and page-area coordinates below are
        // host-sized.
        ASSERT_TRUE(tabs.Create(0x50000002, QRect(0, 0, 400, 300), &host, 100));
        host.show();
    }
    QWidget* addPage(const QString& title) {
        auto* page = new QWidget(&tabs);
        tabs.AddPage(page, title);
        return page;
    }
    void press(QPoint pos) {
        // The press goes straight to the control with a matching global position, so the control's
        // own hit testing decides what was clicked.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), tabs.mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tabs, &e);
    }
    std::vector<bool> shown() const {
        std::vector<bool> v;
        for (int i = 0; i < tabs.GetPageCount(); ++i) v.push_back(tabs.GetPageItem(i)->pWnd->isVisible());
        return v;
    }
    // The rectangle every page is expected to fill: the client area inset by two pixels on each
    // side.
    QRect target() const {
        QRect area;
        tabs.GetClientRect(area);
        return area.adjusted(2, 2, -2, -2);
    }

    QWidget host;
    Tabs tabs;
};

TEST_F(WorkTabCtrlTest, PageAreaLeavesRoomForTheStrip) {
    struct Case {
        unsigned style;
        QRect area;
    };
    // With a 400x300 control, a bottom strip ends the area at y=276 (300-23-1). A top strip starts
    // it at y=23. Both flags together behave like bottom alone, and no flag leaves the full
    // rectangle.
    for (const Case& c : {Case{kTabStyleBottom, QRect(QPoint(2, 2), QPoint(397, 276))},
                          Case{kTabStyleTop | kTabStyleBottom, QRect(QPoint(2, 2), QPoint(397, 276))},
                          Case{kTabStyleTop, QRect(QPoint(2, 23), QPoint(397, 297))},
                          Case{0, QRect(0, 0, 400, 300)}}) {
        tabs.SetStyle(c.style);
        QRect area;
        tabs.GetClientRect(area);
        EXPECT_EQ(area, c.area) << c.style;
    }
}

TEST_F(WorkTabCtrlTest, TabsLineUpAlongTheStripAndPagesFillTheArea) {
    QWidget* a = addPage(QStringLiteral("Build"));
    QWidget* b = addPage(QStringLiteral("Find in Files"));
    tabs.AddPage(new QWidget(&tabs), QStringLiteral("Icon"), QIcon(QPixmap(16, 16)));
    tabs.UpdateAllWindow();
    const QFontMetrics fm(tabs.m_font);
    const QRect r0 = tabs.GetPageItem(0)->rcTab, r1 = tabs.GetPageItem(1)->rcTab, r2 = tabs.GetPageItem(2)->rcTab;
    // The first tab starts 6 pixels in, and the bottom strip spans y=277..298.
    EXPECT_EQ(r0.left(), 6);
    EXPECT_EQ(r0.top(), 300 - 23);
    EXPECT_EQ(r0.bottom(), 300 - 2);
    // A text tab is its label's advance plus 9, less one pixel. The next tab then starts one pixel
    // past the previous one's extent.
    EXPECT_EQ(r0.width(), fm.horizontalAdvance(QStringLiteral("Build")) + 9 - 1);
    EXPECT_EQ(r1.left(), r0.left() + r0.width() + 1);
    // An icon tab takes 27 instead of 9 beyond its text.
    EXPECT_EQ(r2.width(), fm.horizontalAdvance(QStringLiteral("Icon")) + 27 - 1);
    EXPECT_EQ(a->geometry(), target());
    EXPECT_EQ(b->geometry(), target());

    // Mono-space: every tab gets an even share of the strip.
    tabs.SetStyleMonoSpace(true);
    // The strip minus 12 pixels of margin is split evenly. For example, (400-12)/3 = 129, so each
    // tab is 128 wide.
    const int even = (400 - 12) / 3;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.GetPageItem(i)->rcTab.width(), even - 1) << i;
}

TEST_F(WorkTabCtrlTest, LongLabelsShareWhatTheShortOnesLeaveAndEndInDots) {
    addPage(QStringLiteral("Ok"));
    const QString longTitle(60, QLatin1Char('W'));
    addPage(longTitle);
    addPage(longTitle);
    tabs.UpdateAllWindow();
    const QFontMetrics fm(tabs.m_font);
    // The short tab keeps its natural width. The two long ones split what remains of 394 after it,
    // one pixel of gap and 6 of margin.
    const int narrow = fm.horizontalAdvance(QStringLiteral("Ok")) + 9;
    const int wide = (394 - narrow - 1 - 6) / 2;
    EXPECT_EQ(tabs.GetPageItem(0)->rcTab.width(), narrow);
    EXPECT_EQ(tabs.GetPageItem(1)->rcTab.width(), wide);
    EXPECT_EQ(tabs.GetPageItem(2)->rcTab.left(), tabs.GetPageItem(1)->rcTab.right() + 2);
    // Cut two characters at a time, at most ten times, then "...".
    const QString shown = tabs.FitLabel(longTitle, wide - 7);
    // A 60-character title fitted into the long tab's text room comes out as 38 characters
    // followed by three dots.
    EXPECT_EQ(shown, QString(60 - 22, QLatin1Char('W')) + QStringLiteral("..."));
    // A label that already fits is returned unchanged.
    EXPECT_EQ(tabs.FitLabel(QStringLiteral("Ok"), 200), QStringLiteral("Ok"));
}

TEST_F(WorkTabCtrlTest, ClickOnATabSwitchesPagesAndOnlyTheActiveOneShows) {
    for (const char* t : {"Workspace", "Files", "Symbols"}) addPage(QString::fromLatin1(t));
    tabs.UpdateAllWindow();
    // The first added page becomes active on its own, and only its widget shows.
    EXPECT_EQ(tabs.GetActivePage(), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));

    // Pressing the middle of the third tab activates it and swaps which page is visible.
    press(tabs.GetPageItem(2)->rcTab.center());
    EXPECT_EQ(tabs.GetActivePage(), 2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));

    // Outside every tab nothing changes.
    press(QPoint(200, 100));
    EXPECT_EQ(tabs.GetActivePage(), 2);
}

// Pages that asked to be visible while their container was hidden must not all appear on the first
// show.
TEST_F(WorkTabCtrlTest, PagesMadeVisibleBeforeTheFirstShowStayUnderTheActiveOne) {
    // As a frame builds its bars: pages created visible in a container that
    // is not shown yet, one page activated, then the first show.
    QWidget hidden;
    Tabs container;
    ASSERT_TRUE(container.Create(0x50000002, QRect(0, 0, 300, 200), &hidden, 101));
    std::vector<QWidget*> pages;
    for (const char* title : {"Build", "Find in Files", "Third"}) {
        auto* page = new QWidget(&container);
        page->setVisible(true);
        container.AddPage(page, QString::fromLatin1(title));
        pages.push_back(page);
    }
    container.SetActivePage(0);
    hidden.show();
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[1]->isVisible());
    EXPECT_FALSE(pages[2]->isVisible());

    // A page added later to the shown container stays under the active one too.
    auto* late = new QWidget(&container);
    late->show();
    container.AddPage(late, QStringLiteral("Late"));
    // Showing the page before adding it still leaves it hidden behind the active page.
    EXPECT_FALSE(late->isVisible());
    EXPECT_TRUE(pages[0]->isVisible());
}

TEST_F(WorkTabCtrlTest, ActivatingTheActivePageAgainNeitherHidesNorShowsIt) {
    QWidget* page = addPage(QStringLiteral("Watch1"));
    addPage(QStringLiteral("Watch2"));
    tabs.UpdateAllWindow();
    // Counts the show and hide events that reach the first page from here on.
    guitest::EventCounter seen(page);
    tabs.SetActivePage(0);
    EXPECT_EQ(seen[QEvent::Show] + seen[QEvent::Hide], 0);
    // An index that names no page hides the active one and keeps its index.
    tabs.SetActivePage(7);
    EXPECT_EQ(seen[QEvent::Hide], 1);
    EXPECT_EQ(tabs.GetActivePage(), 0);
    EXPECT_EQ(tabs.GetPageItem(7), nullptr);
}

TEST_F(WorkTabCtrlTest, DeletingPagesKeepsTheRightPageActive) {
    QWidget* a = addPage(QStringLiteral("A"));
    QWidget* b = addPage(QStringLiteral("B"));
    QWidget* c = addPage(QStringLiteral("C"));
    tabs.UpdateAllWindow();
    tabs.SetActivePage(2);
    // Removing a page before the active one shifts the active index down, from 2 to 1, so it still
    // names C.
    tabs.DeletePage(a);  // before the active page: C stays active
    EXPECT_EQ(tabs.GetActivePage(), 1);
    EXPECT_EQ(tabs.GetPageItem(1)->pWnd, c);
    // Removing the active page makes page 0 active and shows it.
    tabs.DeletePage(c);  // the active page: the first one takes over
    EXPECT_EQ(tabs.GetActivePage(), 0);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(tabs.GetPageCount(), 1);
    // The removed widgets are expected to still exist after DeletePage, so the test frees them
    // itself.
    delete a;
    delete c;
}

TEST_F(WorkTabCtrlTest, ContainerWithoutPagesIgnoresLayoutAndClicks) {
    tabs.AutoSize();
    tabs.UpdateAllWindow();
    // (20,290) lies where the bottom strip would be, yet with no pages the press must leave the
    // active index at -1.
    press(QPoint(20, 290));
    EXPECT_EQ(tabs.GetActivePage(), -1);
    // Painting an empty control still renders.
    EXPECT_FALSE(tabs.grab().isNull());
}

TEST_F(WorkTabCtrlTest, OwnedPagesGoWithTheContainerAndBorrowedOnesStay) {
    QPointer<QWidget> owned;
    auto borrowed = std::make_unique<QWidget>();
    {
        CWorkTabCtrl inner(&host);
        // The factory receives the container as the parent for the page it builds. A page made
        // this way is marked as owned.
        ASSERT_TRUE(inner.AddPage(
            [&](QWidget* parent) {
                owned = new QWidget(parent);
                return owned.data();
            },
            QStringLiteral("Owned")));
        // A factory that returns null makes AddPage fail and adds no page, so the count stays 2.
        EXPECT_FALSE(inner.AddPage([](QWidget*) { return nullptr; }, QStringLiteral("None")));
        inner.AddPage(borrowed.get(), QStringLiteral("Borrowed"));
        EXPECT_EQ(inner.GetPageCount(), 2);
        EXPECT_TRUE(inner.GetPageItem(0)->bOwned);
        EXPECT_FALSE(inner.GetPageItem(1)->bOwned);
    }
    // Destroying the container deletes the owned page. The borrowed widget survives and ends up
    // with no parent.
    EXPECT_TRUE(owned.isNull());
    EXPECT_EQ(borrowed->parent(), nullptr);
}

TEST_F(WorkTabCtrlTest, AnimatedSwitchSlidesInFromTheLeftAndEndsInThePageArea) {
    addPage(QStringLiteral("One"));
    QWidget* two = addPage(QStringLiteral("Two"));
    tabs.UpdateAllWindow();
    tabs.SetStyleAnimate(true);
    std::vector<int> lefts;
    // Event filter that records the page's x position on every move, to trace the slide.
    struct Moves : QObject {
        std::vector<int>* lefts;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Move) lefts->push_back(static_cast<QWidget*>(o)->x());
            return false;
        }
    } moves;
    moves.lefts = &lefts;
    two->installEventFilter(&moves);

    tabs.SetActivePage(1);
    // With animation on, activation does not show the page at once; the first timer tick does.
    EXPECT_FALSE(two->isVisible());  // the first tick shows it
    // Waits until the slide has finished in the page area after at least ten moves.
    ASSERT_TRUE(guitest::waitFor([&] { return two->isVisible() && two->geometry() == target() && lefts.size() >= 10; }));
    const int w = target().width();
    // The slide starts with the page nearly off the left edge (11 minus its width), moves right on
    // every step and ends at the page area's left edge.
    EXPECT_EQ(lefts.front(), 11 - w);
    for (size_t i = 1; i < lefts.size(); ++i) EXPECT_GT(lefts[i], lefts[i - 1]) << i;
    EXPECT_EQ(lefts.back(), target().left());
    EXPECT_TRUE(tabs.m_bEraseBackground);
}

}  // namespace

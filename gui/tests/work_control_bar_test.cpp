/*
 * Tests dockable work bars on three fronts. A bar's dock position is tracked in a dock-site id and
 * orientation flags. Its horizontal, vertical and floating sizes are written to and read from a
 * profile section named by the profile name, a dash and the bar name. The frame's dock layout is
 * saved and restored alongside those sizes. Frame builds a main window with three bars all docked
 * on the left; its save and load helpers run the per-bar size step first and the frame layout step
 * second. Further tests cover the caption's close button and double-click, a bar without a
 * caption, and a tab container created inside a bar.
 */
#include "gui/work_control_bar.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <memory>

#include "gui/work_tab_ctrl.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "qt_app.h"

namespace {

// A frame with the IDE's way of keeping its bars: sizes per bar, then the
// frame's own dock layout, both under one profile name.
struct Frame {
    QMainWindow window;
    CWorkControlBar workspace, output, watch;

    Frame() {
        window.setCentralWidget(new QWidget);
        window.resize(900, 700);
        // The bar name sets the profile section, so this bar is stored under IDE-Workspace.
        workspace.Create("Workspace", &window, QSize(200, 300), 0xE801);
        output.Create("Output", &window, QSize(600, 150), 0xE802);
        watch.Create("Watch", &window, QSize(220, 160), 0xE803);
        // Every bar starts on the left, so only a restore can put them back.
        window.addDockWidget(Qt::LeftDockWidgetArea, &workspace);
        window.addDockWidget(Qt::LeftDockWidgetArea, &output);
        window.addDockWidget(Qt::LeftDockWidgetArea, &watch);
        window.show();
        settle();
    }
    ~Frame() {
        // The bars are members: take them out of the frame before it goes.
        for (QDockWidget* bar : {static_cast<QDockWidget*>(&workspace), static_cast<QDockWidget*>(&output),
                                 static_cast<QDockWidget*>(&watch)}) {
            window.removeDockWidget(bar);
            bar->setParent(nullptr);
        }
    }
    static void settle() {
        // Five rounds of event processing let docking, floating and resize changes reach the bars
        // before anything is checked.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void save(quenlor::ProfileStore& profile) {
        CWorkControlBar::GlobalSaveState(&window, "IDE", profile);
        // Both helpers assert that the frame layout step succeeds, so a missing layout fails them.
        ASSERT_TRUE(SaveBarState(&window, "IDE", profile));
    }
    void load(quenlor::ProfileStore& profile) {
        CWorkControlBar::GlobalLoadState(&window, "IDE", profile);
        ASSERT_TRUE(LoadBarState(&window, "IDE", profile));
        settle();
    }
};

class WorkControlBarTest : public ::testing::Test {
protected:
    void SetUp() override { guitest::app(); }
    quenlor::ScopedTempDir root;
    // Each test has its own profile in a temporary folder, so sizes and layouts never leak between
    // tests.
    quenlor::ProfileStore profile{quenlor::kCompanyKey, "tz-ide", root.path()};
};

TEST_F(WorkControlBarTest, DockSiteFollowsWhereTheBarIs) {
    Frame f;
    struct Case {
        Qt::DockWidgetArea area;
        unsigned id;
        bool horz, vert;
    };
    for (const Case& c : {Case{Qt::TopDockWidgetArea, kDockBarTop, true, false},
                          Case{Qt::BottomDockWidgetArea, kDockBarBottom, true, false},
                          Case{Qt::LeftDockWidgetArea, kDockBarLeft, false, true},
                          Case{Qt::RightDockWidgetArea, kDockBarRight, false, true}}) {
        // Re-docking the output bar updates its dock-site id and orientation each time: top and
        // bottom count as horizontal, left and right as vertical.
        f.window.addDockWidget(c.area, &f.output);
        Frame::settle();
        EXPECT_EQ(f.output.m_nDockBarId, c.id);
        EXPECT_EQ(f.output.IsHorzDocked(), c.horz);
        EXPECT_EQ(f.output.IsVertDocked(), c.vert);
        EXPECT_FALSE(f.output.IsFloating());
        // Docked along the top or bottom, the caption band runs down the side.
        EXPECT_EQ(bool(f.output.features() & QDockWidget::DockWidgetVerticalTitleBar), c.horz);
    }
    f.output.setFloating(true);
    Frame::settle();
    EXPECT_EQ(f.output.m_nDockBarId, kDockBarFloat);
    EXPECT_TRUE(f.output.IsFloating());
}

TEST_F(WorkControlBarTest, SizesGoToTheProfileUnderProfileAndBarName) {
    CWorkControlBar bar;
    bar.Create("Workspace", nullptr, QSize(10, 20), 0xE801);
    // Each size is written as a CX and CY pair under its sizeHorz, sizeVert or sizeFloat key.
    bar.m_sizeHorz = QSize(500, 120);
    bar.m_sizeVert = QSize(180, 400);
    bar.m_sizeFloat = QSize(250, 200);
    bar.SaveState("IDE", profile);
    EXPECT_EQ(profile.getInt("IDE-Workspace", "sizeHorzCX", 0), 500);
    EXPECT_EQ(profile.getInt("IDE-Workspace", "sizeHorzCY", 0), 120);
    EXPECT_EQ(profile.getInt("IDE-Workspace", "sizeVertCX", 0), 180);
    EXPECT_EQ(profile.getInt("IDE-Workspace", "sizeVertCY", 0), 400);
    EXPECT_EQ(profile.getInt("IDE-Workspace", "sizeFloatCX", 0), 250);
    EXPECT_EQ(profile.getInt("IDE-Workspace", "sizeFloatCY", 0), 200);

    // A renamed bar keeps its sizes in the section of its new name.
    bar.SetBarName("Files");
    bar.SaveState("IDE", profile);
    EXPECT_EQ(profile.getInt("IDE-Files", "sizeVertCX", 0), 180);
}

TEST_F(WorkControlBarTest, GlobalSaveCoversTheFramesOwnBarsOnly) {
    Frame f;
    auto* inner = new QMainWindow;
    f.window.setCentralWidget(inner);
    auto* innerBar = new CWorkControlBar;
    innerBar->Create("Inner", inner, QSize(100, 100), 0xE8F0);
    inner->addDockWidget(Qt::LeftDockWidgetArea, innerBar);
    auto* plain = new QDockWidget(QStringLiteral("Plain"), &f.window);
    plain->setObjectName(QStringLiteral("plain"));
    f.window.addDockWidget(Qt::RightDockWidgetArea, plain);
    // Neither the bar inside the nested main window nor the plain QDockWidget gets a section. Only
    // the frame's own work bars are saved.
    CWorkControlBar::GlobalSaveState(&f.window, "IDE", profile);
    for (const char* section : {"IDE-Workspace", "IDE-Output", "IDE-Watch"})
        EXPECT_FALSE(profile.keyNames(section).empty()) << section;
    EXPECT_TRUE(profile.keyNames("IDE-Inner").empty());
    EXPECT_TRUE(profile.keyNames("IDE-Plain").empty());
}

TEST_F(WorkControlBarTest, LoadRaisesSizesToTheMinimumsAndKeepsMissingOnes) {
    profile.writeInt("IDE-Output", "sizeHorzCY", 5);
    profile.writeInt("IDE-Output", "sizeHorzCX", 700);
    profile.writeInt("IDE-Output", "sizeFloatCX", 1);
    profile.writeInt("IDE-Output", "sizeFloatCY", 1);
    CWorkControlBar bar;
    bar.Create("Output", nullptr, QSize(300, 100), 0xE802);
    bar.LoadState("IDE", profile);
    // A stored horizontal height of 5 is raised to 24 while the width 700 is kept, and a floating
    // size of 1 x 1 is raised to 37 x 32.
    EXPECT_EQ(bar.m_sizeHorz, QSize(700, 24));
    EXPECT_EQ(bar.m_sizeVert, QSize(300, 100));  // no keys: the size it had
    EXPECT_EQ(bar.m_sizeFloat, QSize(37, 32));
}

TEST_F(WorkControlBarTest, DockedFloatingAndSizesComeBackAsSaved) {
    QRect floatGeometry;
    int workspaceWidth = 0, outputHeight = 0;
    {
        Frame f;
        f.window.addDockWidget(Qt::BottomDockWidgetArea, &f.output);
        f.watch.setFloating(true);
        f.watch.setGeometry(300, 200, 250, 180);
        Frame::settle();
        // Sizes changed by resizeDocks must reach m_sizeVert and m_sizeHorz before saving, as the
        // checks below require.
        f.window.resizeDocks({&f.workspace}, {260}, Qt::Horizontal);
        f.window.resizeDocks({&f.output}, {170}, Qt::Vertical);
        Frame::settle();
        workspaceWidth = f.workspace.width();
        outputHeight = f.output.height();
        floatGeometry = f.watch.geometry();
        EXPECT_EQ(f.workspace.m_sizeVert.width(), workspaceWidth);
        EXPECT_EQ(f.output.m_sizeHorz.height(), outputHeight);
        // The floating size equals the 250 x 180 given by setGeometry.
        EXPECT_EQ(f.watch.m_sizeFloat, QSize(250, 180));
        f.save(profile);
    }
    EXPECT_EQ(profile.getInt("IDE-Workspace", "sizeVertCX", 0), workspaceWidth);
    EXPECT_EQ(profile.getInt("IDE-Output", "sizeHorzCY", 0), outputHeight);
    EXPECT_EQ(profile.getInt("IDE-Watch", "sizeFloatCX", 0), 250);

    // Three starts in a row: the floating bar must not creep.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Frame f;
        f.load(profile);
        EXPECT_EQ(f.window.dockWidgetArea(&f.workspace), Qt::LeftDockWidgetArea);
        EXPECT_EQ(f.window.dockWidgetArea(&f.output), Qt::BottomDockWidgetArea);
        EXPECT_TRUE(f.watch.isFloating());
        EXPECT_EQ(f.output.m_nDockBarId, kDockBarBottom);
        EXPECT_EQ(f.watch.m_nDockBarId, kDockBarFloat);
        // Each run loads, checks the areas, floating state, exact floating geometry and sizes,
        // then saves again. A drift introduced by any save shows up in a later run.
        EXPECT_EQ(f.watch.geometry(), floatGeometry);
        EXPECT_EQ(f.workspace.width(), workspaceWidth);
        EXPECT_EQ(f.output.height(), outputHeight);
        EXPECT_EQ(f.watch.m_sizeFloat, QSize(250, 180));
        f.save(profile);
    }
}

TEST_F(WorkControlBarTest, SizesAloneApplyWhenNoLayoutWasSaved) {
    profile.writeInt("IDE-Workspace", "sizeVertCX", 280);
    Frame f;
    CWorkControlBar::GlobalLoadState(&f.window, "IDE", profile);
    // The profile holds only sizes, so the layout load reports failure and the bars stay where
    // Frame docked them. The stored width of 280 still applies to the workspace.
    EXPECT_FALSE(LoadBarState(&f.window, "IDE", profile));
    Frame::settle();
    EXPECT_EQ(f.window.dockWidgetArea(&f.output), Qt::LeftDockWidgetArea);
    EXPECT_EQ(f.workspace.width(), 280);
    EXPECT_EQ(f.workspace.m_sizeVert.width(), 280);
}

// Presses and releases on the caption band.
void click(QWidget* w, QEvent::Type type, QPoint pos) {
    // The release carries no held buttons, while a press or double-click holds the left button.
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event at once, so the checks right after see its effect.
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(WorkControlBarTest, CloseButtonHidesOnReleaseOnlyAndTheFrameShowsItAgain) {
    Frame f;
    QWidget* caption = f.workspace.titleBarWidget();
    ASSERT_NE(caption, nullptr);
    const QRect close = f.workspace.CloseButtonRect();
    ASSERT_FALSE(close.isEmpty());
    // The close button has a non-empty rectangle inside the caption widget.
    ASSERT_TRUE(caption->rect().contains(close));

    click(caption, QEvent::MouseButtonPress, close.center());
    // A press only marks the button as pushed; the bar stays visible until a release.
    EXPECT_TRUE(f.workspace.m_bClosePushed);
    EXPECT_TRUE(f.workspace.isVisible());
    // Released away from the button: nothing happens.
    click(caption, QEvent::MouseButtonRelease, close.center() - QPoint(40, 0));
    EXPECT_FALSE(f.workspace.m_bClosePushed);
    EXPECT_TRUE(f.workspace.isVisible());

    click(caption, QEvent::MouseButtonPress, close.center());
    click(caption, QEvent::MouseButtonRelease, close.center());
    EXPECT_FALSE(f.workspace.isVisible());

    // Calling show brings back a bar that its close button hid.
    f.workspace.show();
    EXPECT_TRUE(f.workspace.isVisible());
    // A close request from outside is refused; only the button closes.
    f.workspace.close();
    EXPECT_TRUE(f.workspace.isVisible());
}

TEST_F(WorkControlBarTest, DoubleClickOnTheCaptionTogglesFloating) {
    Frame f;
    QWidget* caption = f.workspace.titleBarWidget();
    // A point a third of the way across the caption stays clear of the close button.
    const QPoint band(caption->width() / 3, caption->height() / 2);
    ASSERT_FALSE(f.workspace.CloseButtonRect().contains(band));
    click(caption, QEvent::MouseButtonDblClick, band);
    Frame::settle();
    EXPECT_TRUE(f.workspace.isFloating());
    EXPECT_EQ(f.workspace.m_nDockBarId, kDockBarFloat);
    caption = f.workspace.titleBarWidget();
    click(caption, QEvent::MouseButtonDblClick, QPoint(caption->width() / 3, caption->height() / 2));
    Frame::settle();
    EXPECT_FALSE(f.workspace.isFloating());
    // Docking again returns the bar to the left site, its place before floating.
    EXPECT_EQ(f.workspace.m_nDockBarId, kDockBarLeft);
}

TEST_F(WorkControlBarTest, BarWithoutCaptionHasNoCloseButton) {
    QMainWindow window;
    CWorkControlBar bar;
    // Created with a final false, the bar has an empty close rectangle. Clicks at the corner or
    // centre of its title widget leave it visible.
    bar.Create("FileLabel", &window, QSize(400, 30), 0xE804, 0x50000000, false);
    window.addDockWidget(Qt::TopDockWidgetArea, &bar);
    window.show();
    Frame::settle();
    EXPECT_TRUE(bar.CloseButtonRect().isEmpty());
    QWidget* caption = bar.titleBarWidget();
    for (QPoint p : {QPoint(2, 2), QPoint(caption->width() / 2, caption->height() / 2)}) {
        click(caption, QEvent::MouseButtonPress, p);
        click(caption, QEvent::MouseButtonRelease, p);
    }
    EXPECT_TRUE(bar.isVisible());
    window.removeDockWidget(&bar);
    bar.setParent(nullptr);
}

TEST_F(WorkControlBarTest, TabContainerCreatedInTheBarFillsItAndTakesItsFocus) {
    Frame f;
    auto* tabs = new CWorkTabCtrl;
    // Creating the tab container with the bar as parent makes it the bar's widget and focus child.
    // It is also named after its id in decimal and given bottom tabs.
    ASSERT_TRUE(tabs->Create(0x50000002, QRect(), &f.workspace, 0x1234));
    EXPECT_EQ(f.workspace.m_pFocusChild, tabs);
    EXPECT_EQ(f.workspace.widget(), tabs);
    EXPECT_EQ(tabs->objectName(), QString::number(0x1234));
    EXPECT_EQ(tabs->GetStyle(), kTabStyleBottom);
}

}  // namespace

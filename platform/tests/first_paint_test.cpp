// Work held back until a window's first picture: it waits for the paint, runs
// once from the event loop, and never for a window that went before painting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>
#include <memory>

#include "platform/qt/first_paint.h"
#include "platform/qt/testing/wait_until.h"

using namespace quenlor;

namespace {

// Counts the paints a widget gets, so a test can tell "painted" from "not yet".
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(FirstPaintTest, TheWorkRunsOnceAfterTheFirstPaint) {
    QWidget window;
    window.resize(120, 80);
    PaintCounter counter;
    window.installEventFilter(&counter);
    int runs = 0;
    int paintsSeenByTheWork = -1;
    runAfterFirstPaint(&window, [&] {
        ++runs;
        paintsSeenByTheWork = counter.paints;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);  // not shown, not painted

    window.show();
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(waitUntil([&] { return runs > 0; }));
    EXPECT_EQ(paintsSeenByTheWork, 1);

    // Later pictures do not run it again.
    window.repaint();
    window.resize(160, 90);
    ASSERT_TRUE(waitUntil([&] { return counter.paints >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// The work must never reach a window that has gone: neither one that never
// painted nor one that went between its paint and the work's turn.
TEST(FirstPaintTest, AWindowThatGoesFirstRunsNothing) {
    int runs = 0;
    {
        QWidget window;
        runAfterFirstPaint(&window, [&] { ++runs; });
    }
    {
        auto window = std::make_unique<QWidget>();
        runAfterFirstPaint(window.get(), [&] { ++runs; });
        QPaintEvent paint(QRect(0, 0, 10, 10));
        QCoreApplication::sendEvent(window.get(), &paint);  // the work is queued now
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

}  // namespace

/*
 * Exercises the scrolling output window: appending and replacing lines, scrolling by keys and
 * wheel, selection, case-insensitive search, reading line numbers, loading a file, clearing, and
 * lines arriving from a worker thread. SetUp creates the window with a fixed 15-pixel font, shows
 * it and lets pending events run, then records how many lines fit; the scrolling expectations are
 * computed from that count. Input goes through sendEvent to the window or its viewport so each
 * key, click or wheel notch is handled before the next check, and settle() drains queued work such
 * as repaints.
 */
#include "gui/output_wnd.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <atomic>
#include <string>
#include <thread>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "qt_app.h"

namespace {

class OutputWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        // Create gives the window its geometry and, from the last argument, its object name, as
        // the first test checks.
        ASSERT_TRUE(wnd.Create(0x50300000, QRect(0, 0, 400, 300), nullptr, 0xE900));
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(15);
        wnd.SetTextFont(font);
        wnd.show();
        // The visible line count is only known once the show and resize have been processed.
        settle();
        visible = wnd.m_nVisibleLines;
        // The paging and wheel tests need more rows than one three-row wheel step.
        ASSERT_GT(visible, 3);
    }
    static void settle() {
        // Several rounds let events posted while handling earlier ones run too.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void fill(int n, const char* errorAt = nullptr) {
        for (int i = 0; i < n; ++i) {
            const std::string text = "line " + std::to_string(i) + (errorAt && std::to_string(i) == errorAt ? " (error)" : "");
            wnd.InsertLine(text.c_str());
        }
    }
    void key(int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&wnd, &e);
    }
    void mouse(QEvent::Type type, int row) {
        // Aims 2 pixels into the given row, counted in line heights from the top of the viewport.
        const QPointF pos(10, row * wnd.m_nLineHeight + 2);
        QMouseEvent e(type, pos, wnd.viewport()->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wnd.viewport(), &e);
    }
    void wheel(int delta) {
        const QPointF pos(10, 10);
        // One notch is an angle delta of 120; a negative delta scrolls down.
        QWheelEvent e(pos, wnd.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(wnd.viewport(), &e);
    }
    // Copies the stored text of line i.
    std::string text(int i) const { return wnd.m_arrLines[size_t(i)].pszText; }

    COutputWnd wnd;
    int visible = 0;
};

TEST_F(OutputWndTest, AppendedLinesScrollSoTheLastSitsOnTheSecondToLastRow) {
    fill(visible - 1);
    EXPECT_EQ(wnd.m_nTopLine, 0);
    fill(5);
    const int count = visible + 4;
    EXPECT_EQ(wnd.GetLineCount(), count);
    EXPECT_EQ(wnd.m_nTopLine, count - visible + 1);
    for (int i = 0; i < count; ++i) {
        // nIndex holds each line's position, and appended lines carry no flags.
        EXPECT_EQ(wnd.m_arrLines[size_t(i)].nIndex, i);
        EXPECT_EQ(wnd.m_arrLines[size_t(i)].nFlags, 0);
    }
    // Each fill call counts from 0 again, so the longest text is a two-digit one from the first
    // batch.
    EXPECT_EQ(wnd.m_nMaxLineLen, int(std::string("line 10").size()));
    EXPECT_EQ(wnd.objectName(), QString::number(0xE900));
}

TEST_F(OutputWndTest, TenThousandLinesAreKeptAndTheArrayGrowsByAnEighthUpTo1024) {
    size_t capacity = 0;
    std::vector<size_t> steps;
    for (int i = 0; i < 10000; ++i) {
        wnd.InsertLine(std::to_string(i).c_str());
        // Records each growth of the capacity as one step.
        if (wnd.m_arrLines.capacity() != capacity) {
            steps.push_back(wnd.m_arrLines.capacity() - capacity);
            capacity = wnd.m_arrLines.capacity();
        }
    }
    ASSERT_EQ(wnd.GetLineCount(), 10000);
    EXPECT_EQ(text(0), "0");
    EXPECT_EQ(text(9999), "9999");
    size_t size = 0;
    for (size_t step : steps) {
        // Each step is an eighth of the size reached before it, held between 4 and 1024: from 0
        // the steps are 4 until the size reaches 40, whose eighth is 5, and from 8192 on every
        // step is 1024.
        EXPECT_EQ(step, std::clamp<size_t>(size / 8, 4, 1024)) << size;
        size += step;
    }
}

TEST_F(OutputWndTest, ReplacingALineKeepsTheCountAndDoesNotRepaint) {
    fill(3);
    settle();
    guitest::EventCounter events(wnd.viewport());
    wnd.InsertLine("a much longer replacement text", 1);
    wnd.InsertLine("ignored", 3);
    wnd.InsertLine("ignored", -7);
    settle();
    EXPECT_EQ(events[QEvent::Paint], 0);
    EXPECT_EQ(wnd.GetLineCount(), 3);
    EXPECT_EQ(text(1), "a much longer replacement text");
    EXPECT_EQ(wnd.m_arrLines[1].nIndex, 1);
    // The 30-character replacement becomes the widest line.
    EXPECT_EQ(wnd.m_nMaxLineLen, 30);
}

TEST_F(OutputWndTest, SearchFindsCaseInsensitivelyAndWraps) {
    // An empty window finds nothing.
    EXPECT_EQ(wnd.SearchText(QStringLiteral("x"), 0), -1);
    wnd.InsertLine("main.c(12) : Error C101");
    wnd.InsertLine("ok");
    wnd.InsertLine("uart.c(3) : warning");
    wnd.InsertLine("done");
    struct Case {
        const char* text;
        int start, hit;
    };
    for (const Case& c : {Case{"error", 0, 0}, Case{"ERROR", 1, 0}, Case{"WARN", 0, 2}, Case{"done", 99, 3},
                          Case{"main", 99, 0}, Case{"nothing", 2, -1}}) {
        EXPECT_EQ(wnd.SearchText(QString::fromLatin1(c.text), c.start), c.hit) << c.text << " from " << c.start;
    }
}

TEST_F(OutputWndTest, LineNumbersAreReadFromDigitsAtAPosition) {
    struct Case {
        const char* text;
        int pos, number;
    };
    // The number is read from the digits at pos: at 6 the character is "(" and gives -1, only nine
    // digits count so "12345678901" reads 123456789, and a position outside the text gives -1.
    for (const Case& c : {Case{"main.c(123) : error", 7, 123}, Case{"main.c(123)", 6, -1}, Case{"x 12345678901", 2, 123456789},
                          Case{"7", 0, 7}, Case{"abc", 5, -1}, Case{"abc", -1, -1}}) {
        EXPECT_EQ(COutputWnd::GetLineNo(QString::fromLatin1(c.text), c.pos), c.number) << c.text;
    }
}

// Keys on an empty window must not move the top line, and with nothing to scroll both bars are
// disabled once painted.
TEST_F(OutputWndTest, EmptyWindowIgnoresKeysAndDisablesItsBars) {
    key(Qt::Key_End);
    key(Qt::Key_PageDown);
    key(Qt::Key_F3);
    wnd.viewport()->repaint();
    EXPECT_EQ(wnd.m_nTopLine, 0);
    EXPECT_FALSE(wnd.verticalScrollBar()->isEnabled());
    EXPECT_FALSE(wnd.horizontalScrollBar()->isEnabled());
}

TEST_F(OutputWndTest, KeysMoveTheViewAndTheSelection) {
    fill(100);
    key(Qt::Key_Home);
    EXPECT_EQ(wnd.m_nTopLine, 0);
    key(Qt::Key_PageDown);
    // PageDown moves down by a full screen of rows.
    EXPECT_EQ(wnd.m_nTopLine, visible);
    key(Qt::Key_End);
    EXPECT_EQ(wnd.m_nTopLine, 100 - visible);
    key(Qt::Key_PageDown);
    // At the end PageDown stays put, since the top line never passes 100 - visible.
    EXPECT_EQ(wnd.m_nTopLine, 100 - visible);
    key(Qt::Key_PageUp);
    EXPECT_EQ(wnd.m_nTopLine, 100 - 2 * visible);
    wnd.viewport()->repaint();
    EXPECT_TRUE(wnd.verticalScrollBar()->isEnabled());
    // The bar's maximum equals the largest possible top line.
    EXPECT_EQ(wnd.verticalScrollBar()->maximum(), 100 - visible);

    // Up and Down move only a shown selection, within the lines.
    key(Qt::Key_Down);
    // No line is highlighted yet, so Down moves nothing.
    EXPECT_EQ(wnd.m_nSelLine, -1);
    wnd.HighlightLine(99);
    key(Qt::Key_Down);
    EXPECT_EQ(wnd.m_nSelLine, 99);
    key(Qt::Key_Up);
    EXPECT_EQ(wnd.m_nSelLine, 98);
    wnd.HighlightLine(0);
    key(Qt::Key_Up);
    EXPECT_EQ(wnd.m_nSelLine, 0);
}

TEST_F(OutputWndTest, F3VisitsErrorLinesInTurnAndWrapsAfterTheLast) {
    wnd.InsertLine("compiling");
    wnd.InsertLine("a.c(1) (ERROR) bad");
    wnd.InsertLine("fine");
    wnd.InsertLine("b.c(9) (error) worse");
    std::vector<int> hits;
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_F3);
        hits.push_back(wnd.m_nSelLine);
        EXPECT_TRUE(wnd.m_bSelVisible);
    }
    EXPECT_EQ(hits, (std::vector<int>{1, 3, 1, 3}));
}

TEST_F(OutputWndTest, ClickSelectsTheLineUnderTheCursor) {
    fill(10);
    mouse(QEvent::MouseButtonPress, 4);
    EXPECT_EQ(wnd.m_nSelLine, 4);
    EXPECT_TRUE(wnd.m_bSelVisible);
    mouse(QEvent::MouseButtonDblClick, 2);
    EXPECT_EQ(wnd.m_nSelLine, 2);
}

TEST_F(OutputWndTest, WheelScrollsThreeRowsANotchAndSnapsAtTheEnds) {
    fill(200);
    key(Qt::Key_Home);
    wnd.viewport()->repaint();
    wheel(-120);  // near the top, scrolling down
    // One notch moves three rows, and two notches at once move six.
    EXPECT_EQ(wnd.m_nTopLine, 3);
    wheel(-240);
    EXPECT_EQ(wnd.m_nTopLine, 9);
    wheel(120);
    EXPECT_EQ(wnd.m_nTopLine, 6);
    wheel(120);
    EXPECT_EQ(wnd.m_nTopLine, 3);
    wheel(120);  // within three rows of the top: straight to it
    EXPECT_EQ(wnd.m_nTopLine, 0);
    key(Qt::Key_End);
    wnd.viewport()->repaint();
    // Already at the last top line, 200 - visible, so scrolling down leaves it there.
    wheel(-120);
    EXPECT_EQ(wnd.m_nTopLine, 200 - visible);
}

TEST_F(OutputWndTest, ClearResetsTheView) {
    fill(50);
    wnd.HighlightLine(20);
    wnd.Clear();
    EXPECT_EQ(wnd.GetLineCount(), 0);
    EXPECT_TRUE(wnd.m_arrLines.empty());
    EXPECT_EQ(wnd.m_nSelLine, -1);
    EXPECT_FALSE(wnd.m_bSelVisible);
    EXPECT_EQ(wnd.m_nTopLine, 0);
    EXPECT_EQ(wnd.m_nMaxLineLen, 0);
}

// The CR LF line ends are not kept in the stored text; a failed load returns false and appends an
// error line naming the file.
TEST_F(OutputWndTest, LoadFileAppendsItsLinesOrReportsTheFailure) {
    quenlor::ScopedTempDir dir;
    const std::string path = dir.path() + "/build.log";
    ASSERT_TRUE(quenlor::writeFileAtomically(path, "first\r\nsecond\r\n"));
    EXPECT_TRUE(wnd.LoadFile(QString::fromStdString(path)));
    ASSERT_EQ(wnd.GetLineCount(), 2);
    EXPECT_EQ(text(1), "second");

    const QString missing = QString::fromStdString(dir.path() + "/none.log");
    EXPECT_FALSE(wnd.LoadFile(missing));
    EXPECT_EQ(QString::fromUtf8(wnd.m_arrLines.back().pszText), QStringLiteral("Error Load File: ") + missing);
}

TEST_F(OutputWndTest, LinesFromAWorkerArriveInOrderWhileTheWindowPaints) {
    constexpr int kLines = 4000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            const std::string line = "build " + std::to_string(i);
            wnd.InsertLine(line.c_str());
            if (i % 500 == 0) wnd.InsertLine("rewritten", 0);
        }
        done = true;
    });
    // The UI thread keeps painting, scrolling and searching meanwhile.
    while (!done) {
        wnd.viewport()->repaint();
        key(Qt::Key_End);
        wnd.SearchText(QStringLiteral("build 3"), 0);
        QCoreApplication::processEvents();
    }
    worker.join();
    settle();
    ASSERT_EQ(wnd.GetLineCount(), kLines);
    EXPECT_EQ(text(0), "rewritten");
    for (int i = 1; i < kLines; ++i) {
        ASSERT_EQ(text(i), "build " + std::to_string(i));
        ASSERT_EQ(wnd.m_arrLines[size_t(i)].nIndex, i);
    }
    key(Qt::Key_End);
    // End scrolls so the last line sits on the bottom row: top line kLines - visible.
    EXPECT_EQ(wnd.m_nTopLine, kLines - visible);
}

TEST_F(OutputWndTest, LinesFromAWorkerRepaintTheWindowOnTheUiThread) {
    settle();
    guitest::EventCounter events(wnd.viewport());
    std::thread worker([&] {
        for (const char* line : {"Compiling main.c", "Linking", "Done"}) wnd.InsertLine(line);
    });
    worker.join();
    // The worker's insertions must not paint from its own thread.
    EXPECT_EQ(events[QEvent::Paint], 0);  // nothing painted from the worker itself
    // waitFor runs the event loop, where the repaint requested from the worker is delivered.
    ASSERT_TRUE(guitest::waitFor([&] { return events[QEvent::Paint] > 0; }));
    EXPECT_EQ(wnd.GetLineCount(), 3);
    EXPECT_EQ(text(2), "Done");
}

}  // namespace

/*
 * Tests the CMemory hex cell view through a RecordingMemory hosted by guitest::hostGridView. fit
 * sizes the viewport so that an exact number of rows and cells fits, and fill loads consecutive
 * values. The tests then drive keys, clicks, the wheel and the scroll bar, and check m_nTopIndex,
 * m_nEditIndex, the scroll bar, the open CMyEdit and the writes recorded by the ModifyData
 * override. The helper geometry follows the view's layout rules: a header row, then cells that
 * each take cellWidth + 1 characters starting at m_nFirstCellX. The expected numbers match the
 * GridScroll and layout cases in the layout tests.
 */
#include "gui/memory.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <numeric>
#include <utility>
#include <vector>

#include "gui/window_style.h"
#include "gui/work_control_bar.h"
#include "grid_view_testing.h"
#include "qt_app.h"

namespace {

using namespace quenlor::gui;

// What the IDE's memory pages do: override ModifyData and record the writes.
class RecordingMemory : public CMemory {
public:
    // Records every write the view asks for, then forwards it to the base. Tests compare writes to
    // the exact (index, value) pairs.
    bool ModifyData(unsigned index, unsigned value) override {
        writes.emplace_back(index, value);
        return CMemory::ModifyData(index, value);
    }
    std::vector<std::pair<unsigned, unsigned>> writes;
};

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The other line edit is placed far outside the view, and serves only to take the focus
        // away.
        ASSERT_TRUE(guitest::hostGridView(host, mem, QRect(0, 0, 400, 300), 0xE910, [&] {
            other.setParent(&host);
            other.setGeometry(600, 600, 50, 20);
        }));
        // All geometry below is a multiple of the character width, so a zero width would make
        // every point collapse.
        ASSERT_GT(mem.m_nCharWidth, 0);
    }
    // Sizes the view so that `rows` data rows of `perRow` cells fit exactly.
    void fit(int perRow, int rows) {
        // Width = first cell x + perRow cells of (digits + 1 blank) characters + 1 pixel. The
        // layout tests show that one pixel more does not fit an extra cell. Height = the header
        // row plus `rows` rows + 1.
        const int w = mem.m_nFirstCellX + perRow * (mem.m_nCellWidth + 1) * mem.m_nCharWidth + 1;
        const int h = (rows + 1) * mem.m_nRowHeight + 1;
        // Adds the frame and scroll bar size, so that the viewport itself gets exactly w × h.
        mem.resize(w + mem.width() - mem.viewport()->width(), h + mem.height() - mem.viewport()->height());
        // Paints at once; the tests read the layout fields (m_nRows, m_nCellsPerRow) right after
        // fit and fill.
        mem.viewport()->repaint();
    }
    void fill(unsigned count, uint32_t first = 0) {
        // Values run first, first+1, …; for example, fill(20, 0x1230) puts 0x1235 in cell 5.
        std::vector<uint32_t> values(count);
        std::iota(values.begin(), values.end(), first);
        mem.SetData(values.data(), count);
        mem.viewport()->repaint();
    }
    QPoint cellCentre(int index) const {
        // The row counts from the header, which is why it adds 1. x is one character into the
        // cell, and y is the middle of the row. Example: index 9 with top 0 and 4 per row gives
        // row 3, column 1.
        const int offset = index - mem.m_nTopIndex;
        const int row = offset / mem.m_nCellsPerRow + 1, column = offset % mem.m_nCellsPerRow;
        return {mem.m_nFirstCellX + column * (mem.m_nCellWidth + 1) * mem.m_nCharWidth + mem.m_nCharWidth,
                row * mem.m_nRowHeight + mem.m_nRowHeight / 2};
    }
    CMyEdit* clickCell(int index) {
        QTest::mouseClick(mem.viewport(), Qt::LeftButton, {}, cellCentre(index));
        return mem.GetEditCtrl();
    }
    void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w, Qt::Key(k), mods); }
    // Whether any pixel of the cell's area is drawn in `color`.
    bool cellShows(const QImage& image, int index, QColor color) const {
        const QPoint c = cellCentre(index);
        // The area starts at the cell's left edge and spans its digits, without the blank after
        // them.
        const QRect area(c.x() - mem.m_nCharWidth, c.y() - mem.m_nRowHeight / 2,
                         mem.m_nCellWidth * mem.m_nCharWidth, mem.m_nRowHeight);
        return guitest::pixelsNear(image, area, color) > 0;
    }

    QWidget host;
    RecordingMemory mem;
    QLineEdit other;
};

// 10 cells at 4 per row need 3 rows. Cell 9 is in row 3, column 1, and the next column would be
// cell 10, past the end, so CalPos gives -1. Everything fits, so End keeps the top at 0 and the
// bar stays disabled.
TEST_F(MemoryTest, TenCellsInAWindowOfEightRowsShowThreeRows) {
    fit(4, 8);
    fill(10);
    EXPECT_EQ(mem.m_nCellsPerRow, 4);
    EXPECT_EQ(mem.m_nRows, 3);
    EXPECT_EQ(mem.CalPos(cellCentre(9)), 9);
    EXPECT_EQ(mem.CalPos(cellCentre(9) + QPoint((mem.m_nCellWidth + 1) * mem.m_nCharWidth, 0)), -1);
    key(&mem, Qt::Key_End);
    EXPECT_EQ(mem.m_nTopIndex, 0);
    EXPECT_FALSE(mem.verticalScrollBar()->isEnabled());
}

TEST_F(MemoryTest, KeysPageThroughAHundredCells) {
    fit(4, 8);
    fill(100);
    ASSERT_EQ(mem.m_nRows, 8);
    ASSERT_EQ(mem.m_nCellsPerRow, 4);
    struct Step {
        int key, top;
    };
    // With 100 cells at 4 × 8, the last page starts at 68 (100 - 32). PageDown moves 32 cells, and
    // PageUp from 68 lands on 36. The bar's value is top / 4, and its maximum is 68 / 4 = 17.
    for (const Step& s : {Step{Qt::Key_End, 68}, Step{Qt::Key_PageDown, 68}, Step{Qt::Key_PageUp, 36},
                          Step{Qt::Key_Home, 0}, Step{Qt::Key_PageUp, 0}, Step{Qt::Key_Up, 0},
                          Step{Qt::Key_PageDown, 32}, Step{Qt::Key_Down, 36}, Step{Qt::Key_PageDown, 68},
                          Step{Qt::Key_Down, 68}}) {
        key(&mem, s.key);
        EXPECT_EQ(mem.m_nTopIndex, s.top) << "key " << std::hex << s.key;
        EXPECT_EQ(mem.verticalScrollBar()->value(), s.top / 4);
    }
    EXPECT_EQ(mem.verticalScrollBar()->maximum(), 17);
    EXPECT_TRUE(mem.verticalScrollBar()->isEnabled());
}

TEST_F(MemoryTest, CellsPerRowStayWithinSixteenAndResizeKeepsTheWindowFull) {
    fill(1000);
    // This width would fit far more than 16 cells, but the row is capped at 16.
    mem.resize(3000, 300);
    mem.viewport()->repaint();
    EXPECT_EQ(mem.m_nCellsPerRow, 16);
    key(&mem, Qt::Key_End);
    const int lastWide = mem.m_nTopIndex;
    fit(4, 8);
    // The view now shows fewer cells after the old top than it has room for
    // only at the very end; from the old last page it goes to the new one.
    EXPECT_EQ(mem.m_nTopIndex, (GridScroll{1000, 4, 8}.AfterResize(lastWide)));
    key(&mem, Qt::Key_End);
    // End on 1000 cells at 4 × 8 puts 1000 - 32 = 968 on top.
    EXPECT_EQ(mem.m_nTopIndex, 1000 - 32);
}

TEST_F(MemoryTest, WheelMovesThreeRowsANotch) {
    fit(4, 8);
    fill(400);
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), mem.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(mem.viewport(), &e);
    };
    // One notch down (-120) moves three rows, which is 12 cells. Two notches (-240) move another
    // 24 cells, to 36, and one notch up brings the top back to 24.
    wheel(-120);
    EXPECT_EQ(mem.m_nTopIndex, 12);
    wheel(-240);
    EXPECT_EQ(mem.m_nTopIndex, 36);
    wheel(120);
    EXPECT_EQ(mem.m_nTopIndex, 24);
    wheel(240);  // within three rows of the top: straight to it
    EXPECT_EQ(mem.m_nTopIndex, 0);
    key(&mem, Qt::Key_End);
    // Already on the last page (400 - 32 = 368), another notch down leaves the top where it is.
    wheel(-120);
    EXPECT_EQ(mem.m_nTopIndex, 400 - 32);

    // Dragging the thumb puts its row on top; a request from the bar ends an edit.
    mem.verticalScrollBar()->setValue(10);
    EXPECT_EQ(mem.m_nTopIndex, 40);
    QPointer<CMyEdit> e = clickCell(45);
    ASSERT_TRUE(e);
    // A single step from the bar adds one row (top 44) and closes the open editor.
    mem.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(mem.m_nTopIndex, 44);
    EXPECT_TRUE(guitest::waitFor([&] { return e.isNull(); }));
}

TEST_F(MemoryTest, InADockingBarTheViewIsTheBarsFocusChild) {
    QMainWindow frame;
    CWorkControlBar bar;
    // A view created with a CWorkControlBar as parent becomes the bar's focus child, and its
    // object name is its id in decimal.
    ASSERT_TRUE(bar.Create("Memory", &frame, QSize(300, 200), 0xE920));
    RecordingMemory inBar;
    ASSERT_TRUE(inBar.Create(kWsChild | kWsVisible | kWsVScroll, QRect(0, 0, 200, 100), &bar, 0xE921));
    EXPECT_EQ(bar.m_pFocusChild, &inBar);
    EXPECT_EQ(inBar.objectName(), QString::number(0xE921));
}

TEST_F(MemoryTest, ClicksOpenTheEditorOnCellsOnly) {
    fit(4, 8);
    fill(20, 0x1230);
    CMyEdit* edit = clickCell(5);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(mem.m_nEditIndex, 5);
    // Cell 5 holds 0x1235, so the editor shows "1235", all of it selected. maxLength is the cell's
    // 4 digits.
    EXPECT_EQ(edit->text(), QStringLiteral("1235"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1235"));
    EXPECT_EQ(edit->objectName(), QStringLiteral("1001"));
    EXPECT_EQ(edit->maxLength(), 4);
    EXPECT_TRUE(edit->hasFocus());
    const QPoint c = cellCentre(5);
    EXPECT_TRUE(edit->geometry().contains(c));

    // The blank after the digits, the header and the address column open nothing.
    for (QPoint p : {c + QPoint(3 * mem.m_nCharWidth + mem.m_nCharWidth / 2, 0), QPoint(c.x(), 2), QPoint(5, c.y())}) {
        QTest::mouseClick(mem.viewport(), Qt::LeftButton, {}, p);
        EXPECT_EQ(mem.GetEditCtrl(), nullptr) << p.x() << "," << p.y();
    }
    // Earlier editors are deleted later, so the test polls until none is left among the viewport's
    // children.
    EXPECT_TRUE(guitest::waitFor([&] { return mem.viewport()->findChildren<CMyEdit*>().isEmpty(); }));
}

TEST_F(MemoryTest, EditorFiltersKeysAndSpeaksTheProtocol) {
    fit(4, 8);
    fill(20);
    CMyEdit* edit = clickCell(3);
    ASSERT_NE(edit, nullptr);
    QSignalSpy finished(edit, &CMyEdit::editFinished);
    QSignalSpy moved(edit, &CMyEdit::editMove);
    QTest::keyClicks(edit, QStringLiteral("g-a1"));
    // The filter drops "g" and upper-cases "a", leaving "-A1".
    EXPECT_EQ(edit->text(), QStringLiteral("-A1"));  // "g" dropped, upper case

    const int moves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp};
    // Each move key makes the current editor emit editMove with 0..5, the order used by
    // editMoveOfKey. The view then opens a new editor, so each pass looks the editor up again.
    for (int i = 0; i < 6; ++i) {
        CMyEdit* e = mem.GetEditCtrl();
        ASSERT_NE(e, nullptr);
        QSignalSpy spy(e, &CMyEdit::editMove);
        key(e, moves[i]);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), i);
    }
    EXPECT_EQ(moved.count(), 1);  // the first editor closed after its move

    CMyEdit* e = mem.GetEditCtrl();
    QSignalSpy cancel(e, &CMyEdit::editFinished);
    // Escape emits editFinished with -1 and writes nothing.
    key(e, Qt::Key_Escape);
    ASSERT_EQ(cancel.count(), 1);
    EXPECT_EQ(cancel.at(0).at(0).toInt(), -1);
    EXPECT_EQ(mem.GetEditCtrl(), nullptr);
    EXPECT_TRUE(mem.writes.empty());

    e = clickCell(7);
    QSignalSpy accept(e, &CMyEdit::editFinished);
    // maxLength cuts "abcdef" to "ABCD". Return emits editFinished with 0 and "ABCD", which is
    // stored at index 7. The first editor's spy stays at 0, because that editor ended with a move.
    QTest::keyClicks(e, QStringLiteral("abcdef"));  // limited to the cell's 4 digits
    key(e, Qt::Key_Return);
    ASSERT_EQ(accept.count(), 1);
    EXPECT_EQ(accept.at(0).at(0).toInt(), 0);
    EXPECT_EQ(accept.at(0).at(1).toString(), QStringLiteral("ABCD"));
    EXPECT_EQ(mem.writes, (std::vector<std::pair<unsigned, unsigned>>{{7, 0xABCD}}));
    EXPECT_EQ(mem.m_pData[7], 0xABCDu);
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(MemoryTest, AcceptedTextsBecomeMaskedValues) {
    fit(4, 8);
    // Cells 2 digits wide, so every value is masked to 0xFF.
    mem.SetMemory(0, 20, 2);
    mem.viewport()->repaint();
    struct Case {
        const char* typed;
        unsigned value;
    };
    // An empty accept stores 0; "-5" stays within the 2-digit cell.
    for (const Case& c : {Case{"", 0}, Case{"-5", 0xFB}, Case{"7", 7}, Case{"-", 0}}) {
        CMyEdit* e = clickCell(2);
        ASSERT_NE(e, nullptr);
        // Clears the preselected old text, so only c.typed is accepted.
        e->clear();
        QTest::keyClicks(e, QString::fromLatin1(c.typed));
        key(e, Qt::Key_Return);
        ASSERT_FALSE(mem.writes.empty());
        EXPECT_EQ(mem.writes.back(), std::make_pair(2u, c.value)) << c.typed;
    }
}

TEST_F(MemoryTest, MovesAndAcceptAndNextWalkTheCurrentCell) {
    fit(4, 8);
    fill(100);
    ASSERT_NE(clickCell(5), nullptr);
    struct Step {
        int key, index, top;
    };
    // Down and Up step one cell (5 → 6 → 5), not one row. PageDown moves 32 cells and scrolls with
    // them (37, top 32). End goes to 99, with top 68. PageDown at the end keeps 99. PageUp gives
    // 67 with top 36, and Home gives 0.
    for (const Step& s : {Step{Qt::Key_Down, 6, 0}, Step{Qt::Key_Up, 5, 0}, Step{Qt::Key_PageDown, 37, 32},
                          Step{Qt::Key_End, 99, 68}, Step{Qt::Key_PageDown, 99, 68}, Step{Qt::Key_PageUp, 67, 36},
                          Step{Qt::Key_Home, 0, 0}, Step{Qt::Key_Up, 0, 0}}) {
        CMyEdit* e = mem.GetEditCtrl();
        ASSERT_NE(e, nullptr);
        key(e, s.key);
        EXPECT_EQ(mem.m_nEditIndex, s.index) << "key " << std::hex << s.key;
        EXPECT_EQ(mem.m_nTopIndex, s.top) << "key " << std::hex << s.key;
        ASSERT_NE(mem.GetEditCtrl(), nullptr);
        // Because fill made each value equal to its index, the editor's text is the index as 4
        // upper-case hex digits.
        EXPECT_EQ(mem.GetEditCtrl()->text(), QStringLiteral("%1").arg(s.index, 4, 16, QLatin1Char('0')).toUpper());
    }
    // Accept and edit the next cell, as owners' own editors ask.
    mem.m_nEditIndex = 98;
    mem.OnEditFinished(kEditAcceptNext, QStringLiteral("12"));
    EXPECT_EQ(mem.writes.back(), std::make_pair(98u, 0x12u));
    EXPECT_EQ(mem.m_nEditIndex, 99);
    ASSERT_NE(mem.GetEditCtrl(), nullptr);
    mem.OnEditFinished(kEditAcceptNext, QStringLiteral("34"));  // the last cell: no next
    EXPECT_EQ(mem.writes.back(), std::make_pair(99u, 0x34u));
    EXPECT_EQ(mem.m_nEditIndex, 99);
    EXPECT_EQ(mem.GetEditCtrl(), nullptr);
}

// Losing the focus closes the editor silently: no editFinished and no write, even though "5" was
// typed.
TEST_F(MemoryTest, LosingTheFocusClosesTheEditorWithoutAMessage) {
    fit(4, 8);
    fill(20);
    QPointer<CMyEdit> e = clickCell(1);
    ASSERT_TRUE(e);
    QSignalSpy finished(e.data(), &CMyEdit::editFinished);
    QTest::keyClicks(e, QStringLiteral("5"));
    other.setFocus();
    EXPECT_TRUE(guitest::waitFor([&] { return e.isNull(); }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(mem.writes.empty());
    EXPECT_EQ(mem.GetEditCtrl(), nullptr);
}

// grab paints the view. A cell whose value changed since the last paint is drawn red on the next
// paint only, and black on the paint after that.
TEST_F(MemoryTest, AChangedCellIsRedOnceThenPlain) {
    fit(4, 8);
    fill(20);
    const QColor red(255, 0, 0), black(0, 0, 0);
    QImage first = mem.viewport()->grab().toImage();
    EXPECT_FALSE(cellShows(first, 6, red));
    mem.m_pData[6] = 0xBEEF;
    QImage changed = mem.viewport()->grab().toImage();
    EXPECT_TRUE(cellShows(changed, 6, red));
    EXPECT_FALSE(cellShows(changed, 5, red));
    QImage again = mem.viewport()->grab().toImage();
    EXPECT_FALSE(cellShows(again, 6, red));
    EXPECT_TRUE(cellShows(again, 6, black));

    // A paint that does not reach the cell leaves it red for the next one.
    mem.m_pData[6] = 0x1111;
    mem.viewport()->repaint(QRect(0, 0, 5, 5));
    EXPECT_TRUE(cellShows(mem.viewport()->grab().toImage(), 6, red));
}

// Replacing the data while an edit is open closes the editor, resets m_nEditIndex to -1 and moves
// the top to 0. An accept that comes after that writes nothing.
TEST_F(MemoryTest, ReplacingTheValuesClosesTheEditorAndForgetsTheCell) {
    fit(4, 8);
    fill(100);
    key(&mem, Qt::Key_End);
    QPointer<CMyEdit> e = clickCell(90);
    ASSERT_TRUE(e);
    fill(10);
    EXPECT_TRUE(guitest::waitFor([&] { return e.isNull(); }));
    EXPECT_EQ(mem.m_nEditIndex, -1);
    EXPECT_EQ(mem.GetLength(), 10u);
    EXPECT_EQ(mem.m_nTopIndex, 0);
    // An accept arriving after the swap stores nothing.
    mem.OnEditFinished(kEditAccept, QStringLiteral("12"));
    EXPECT_TRUE(mem.writes.empty());
    // These qualified calls skip the recording override. With the new length of 10, index 10 is
    // refused and index 9 is accepted.
    EXPECT_FALSE(mem.CMemory::ModifyData(10, 1));
    EXPECT_TRUE(mem.CMemory::ModifyData(9, 1));

    ASSERT_TRUE(clickCell(4));
    // SetMemory gives 8 zeroed cells and also closes the open editor.
    mem.SetMemory(0x100, 8, 2);
    EXPECT_EQ(mem.GetEditCtrl(), nullptr);
    EXPECT_EQ(mem.m_nEditIndex, -1);
    EXPECT_EQ(mem.m_pData, std::vector<uint32_t>(8, 0));
}

TEST_F(MemoryTest, StartAddressLabelsRowsAndNeverScrollsPastTheLastPage) {
    fit(4, 8);
    fill(100);
    // The test expects the top index to follow the start address, clamped to the last page: 0x8000
    // lands on 68, and 8 on 8.
    mem.SetStartAddress(0x8000);
    EXPECT_EQ(mem.GetStartAddress(), 0x8000);
    EXPECT_EQ(mem.m_nTopIndex, 68);
    mem.SetStartAddress(8);
    EXPECT_EQ(mem.m_nTopIndex, 8);
    // After SetLength(4), cell 3 is hit at the top-left page and the point where cell 4 would be
    // gives -1.
    mem.SetLength(4);  // shorter: the arrays follow, no cell past them is read
    EXPECT_EQ(mem.m_pData.size(), 4u);
    mem.viewport()->repaint();
    key(&mem, Qt::Key_Home);
    EXPECT_EQ(mem.CalPos(cellCentre(3)), 3);
    EXPECT_EQ(mem.CalPos(cellCentre(4)), -1);
}

// Home is used by the view, and by its editor, before the host's Home shortcut can fire. F5 is not
// used by the view and reaches the host's action.
TEST_F(MemoryTest, ViewKeysWinOverTheFramesShortcutsOthersDoNot) {
    fit(4, 8);
    fill(100);
    QAction home(&host), refresh(&host);
    home.setShortcut(Qt::Key_Home);
    refresh.setShortcut(Qt::Key_F5);
    host.addAction(&home);
    host.addAction(&refresh);
    QSignalSpy homeSpy(&home, &QAction::triggered), refreshSpy(&refresh, &QAction::triggered);
    mem.setFocus();
    key(&mem, Qt::Key_End);
    key(&mem, Qt::Key_Home);
    EXPECT_EQ(mem.m_nTopIndex, 0);
    EXPECT_EQ(homeSpy.count(), 0);
    key(&mem, Qt::Key_F5);
    EXPECT_EQ(refreshSpy.count(), 1);

    CMyEdit* e = clickCell(3);
    ASSERT_NE(e, nullptr);
    key(e, Qt::Key_Home);
    EXPECT_EQ(homeSpy.count(), 0);
    EXPECT_EQ(mem.m_nEditIndex, 0);
}

}  // namespace

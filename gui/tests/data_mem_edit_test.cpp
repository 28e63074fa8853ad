/*
 * Tests the hex editor CDataMemEdit and its line-layout helpers. RecordingEdit overrides the
 * owner's hooks: it records writes and ModifyDlg calls, and records the copy, paste, cut, clear
 * and undo requests as the letters C, V, X, D and Z. Each hook's answer can be switched to refuse.
 * The fixture creates the editor in a 900×700 host with a 13-pixel monospace font and waits until
 * the host is active and the editor is laid out. Helpers size the client area in characters, load
 * bytes, click cells, press keys and look for a colour inside a cell.
 */
#include "gui/data_mem_edit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "gui/window_style.h"
#include "qt_app.h"

namespace {

using namespace quenlor::gui;

// An owner's editor: records the hooks and can refuse them.
class RecordingEdit : public CDataMemEdit {
public:
    // The answer decides only whether the caret moves on; the byte is stored either way.
    bool ModifyData(unsigned index, unsigned value) override {
        writes.emplace_back(index, value);
        return acceptData;
    }
    // The count is read by the double-click checks; false blocks typed digits and Backspace.
    bool ModifyDlg() override {
        ++dialogs;
        return allowEdit;
    }
    bool QueryModifyEnable() override { return enabled; }
    std::vector<std::pair<unsigned, unsigned>> writes;
    int dialogs = 0;
    bool acceptData = true;
    bool allowEdit = true;
    bool enabled = true;
    std::string requests;

protected:
    void OnEditCopy() override { requests += 'C'; }
    void OnEditPaste() override { requests += 'V'; }
    void OnEditCut() override { requests += 'X'; }
    void OnEditClear() override { requests += 'D'; }
    void OnEditUndo() override { requests += 'Z'; }
};

TEST(DataLineTest, CellsPerLineAndGapFollowTheWidth) {
    struct Case {
        int chars;
        DataLineLayout want;
    };
    // The expected counts fit a 7-character address, 2 characters per cell and at most 16 cells.
    // At 41 characters, 7 + 16·2 + 2 leaves room for the 2-character gap, and at 40 it does not.
    // At 30, 11 cells fit in 29 characters. When fewer than two cells fit, the previous layout {5,
    // true} is kept.
    const Case cases[] = {
        {41, {16, true}},   // 17 would fit: 16 with the gap
        {40, {16, false}},
        {30, {11, false}},
        {200, {16, true}},
        {11, {2, false}},
        {10, {5, true}},    // one cell would fit: unchanged
        {0, {5, true}},
    };
    for (const Case& c : cases) {
        const DataLineLayout got = dataLineLayout(c.chars, {5, true});
        EXPECT_EQ(got.perLine, c.want.perLine) << c.chars;
        EXPECT_EQ(got.groupGap, c.want.groupGap) << c.chars;
    }
    // Addresses have at least four upper-case hex digits and grow past 0xFFFF. The wide form has
    // eight digits and a single space.
    EXPECT_EQ(dataLineAddress(0, false), QStringLiteral("0000 - "));
    EXPECT_EQ(dataLineAddress(0x7FF0, false), QStringLiteral("7FF0 - "));
    EXPECT_EQ(dataLineAddress(0x12340, false), QStringLiteral("12340 - "));
    EXPECT_EQ(dataLineAddress(0x10, true), QStringLiteral("00000010 "));
}

class DataMemEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        host.resize(900, 700);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(13);
        edit.SetTextFont(font);
        ASSERT_TRUE(edit.Create(kWsChild | kWsVisible | kWsVScroll, QRect(0, 0, 400, 200), &host, 0x7D1));
        other.setParent(&host);
        other.setGeometry(800, 600, 50, 20);
        host.show();
        QApplication::setActiveWindow(&host);
        // Tests start only once the host is active and m_nHexX is positive, that is, once the
        // editor has placed its hex column.
        ASSERT_TRUE(guitest::waitFor([&] { return host.isActiveWindow() && edit.m_nHexX > 0; }));
    }
    // A client area `chars` characters wide and `lines` lines high.
    void fit(int chars, int lines) {
        // One extra pixel lets exactly `chars` whole characters fit. Adding the
        // widget-minus-viewport difference keeps the frame and scroll bar out of the count. With
        // 8-pixel characters, 41 gives a 329-pixel client area.
        const int w = chars * edit.m_nCharWidth + 1;
        const int h = lines * edit.m_nLineHeight + 1;
        edit.resize(w + edit.width() - edit.viewport()->width(), h + edit.height() - edit.viewport()->height());
        edit.viewport()->repaint();
    }
    void fill(int count, int first = 0) {
        std::string bytes(size_t(count), '\0');
        for (int i = 0; i < count; ++i) bytes[size_t(i)] = char(first + i);
        edit.SetData(bytes.data(), unsigned(count));
        // Painting at once uses up the change marks, so the next grab shows no red from this fill,
        // as ChangedCellsAreRedOnce shows.
        edit.viewport()->repaint();
    }
    QPoint centre(int cell) const { return edit.CellRect(cell).center(); }
    void click(int cell, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, mods, centre(cell));
    }
    void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(&edit, Qt::Key(k), mods); }
    bool cellShows(const QImage& image, int cell, QColor color) const {
        const QRect r = edit.CellRect(cell);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == color) return true;
        return false;
    }
    // The button that changes is always Left. `buttons` is the state after the event: NoButton for
    // a release or a plain move.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), edit.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &event);
    }

    QWidget host;
    RecordingEdit edit;
    QWidget other;
};

TEST_F(DataMemEditTest, ResizeChoosesCellsPerLine) {
    for (auto [chars, perLine, gap] : {std::tuple{41, 16, true}, {40, 16, false}, {30, 11, false}, {60, 16, true}}) {
        fit(chars, 4);
        EXPECT_EQ(edit.m_nPerLine, perLine) << chars;
        EXPECT_EQ(edit.m_bGroupGap, gap) << chars;
    }
    // With the gap the ninth cell sits two characters further right.
    fill(40);
    // Normally each cell starts 2 characters after the previous one; the gap after the eighth cell
    // adds 2 more.
    EXPECT_EQ(edit.CellRect(8).left() - edit.CellRect(7).left(), 4 * edit.m_nCharWidth);
    // Seven address characters plus seven cells of two make 21 characters.
    EXPECT_EQ(edit.CellRect(7).left(), (7 + 14) * edit.m_nCharWidth);
}

TEST_F(DataMemEditTest, KeysAndCharactersEditThroughTheHooks) {
    fit(41, 4);
    fill(40, 0x30);  // cell 10 holds 0x3A
    edit.setFocus();
    click(10);
    EXPECT_EQ(edit.Model().Caret(), 10);
    // A hex digit replaces the whole byte, so 0x3A becomes 0x07, and the caret moves to the next
    // cell.
    key(Qt::Key_7);
    EXPECT_EQ(edit.GetData()[10], 0x07);
    EXPECT_EQ(edit.Model().Caret(), 11);
    ASSERT_EQ(edit.writes.size(), 1u);
    EXPECT_EQ(edit.writes[0], std::make_pair(10u, 7u));

    edit.acceptData = false;  // stored, but the caret stays
    key(Qt::Key_B);
    EXPECT_EQ(edit.GetData()[11], 0x0B);
    EXPECT_EQ(edit.Model().Caret(), 11);
    edit.acceptData = true;

    // Delete without a selection writes 0xFF in place, and the length stays 40.
    key(Qt::Key_Delete);
    EXPECT_EQ(edit.GetData()[11], 0xFF);
    EXPECT_EQ(edit.GetLength(), 40u);

    // Backspace steps back one cell and writes 0xFF there.
    key(Qt::Key_Backspace);
    EXPECT_EQ(edit.Model().Caret(), 10);
    EXPECT_EQ(edit.GetData()[10], 0xFF);

    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Backspace);  // at cell 0: nothing
    EXPECT_EQ(edit.GetData()[0], 0x30);
    EXPECT_EQ(edit.Model().Caret(), 0);

    // Insert with three cells selected opens three zero cells at the caret.
    for (int i = 0; i < 3; ++i) key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(edit.IsSelected());
    // The caret stood at 3 after three Shift+Right from 0. Zeros fill cells 3 to 5, the former
    // byte 3 (0x33) moves to 6, and the shown copy grows with the data.
    key(Qt::Key_Insert);
    EXPECT_EQ(edit.GetLength(), 43u);
    EXPECT_EQ(edit.m_pShown.size(), 43u);
    EXPECT_EQ(edit.GetData()[3], 0);
    EXPECT_EQ(edit.GetData()[5], 0);
    EXPECT_EQ(edit.GetData()[6], 0x33);
    EXPECT_FALSE(edit.IsSelected());

    // A plain move clears a selection; Delete with one is only a request.
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left);
    EXPECT_FALSE(edit.IsSelected());
    key(Qt::Key_Right, Qt::ShiftModifier);
    // With a selection, Delete and the Ctrl shortcuts only reach the OnEdit hooks, recorded in
    // order as D, C, V, X, Z.
    const std::vector<uint8_t> before = edit.GetData();
    key(Qt::Key_Delete);
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.requests, "DCVXZ");
    EXPECT_EQ(edit.GetData(), before);

    // Characters wait for ModifyDlg and QueryModifyEnable.
    key(Qt::Key_Home);
    // First ModifyDlg refuses, then QueryModifyEnable refuses; each refusal blocks both a digit
    // and Backspace.
    edit.allowEdit = false;
    key(Qt::Key_5);
    key(Qt::Key_Backspace);
    EXPECT_EQ(edit.GetData(), before);
    edit.allowEdit = true;
    edit.enabled = false;
    key(Qt::Key_5);
    key(Qt::Key_Backspace);
    EXPECT_EQ(edit.GetData(), before);
    edit.enabled = true;
    key(Qt::Key_5);
    EXPECT_EQ(edit.GetData()[0], 5);

    // A double click asks ModifyDlg on a cell only.
    const int asked = edit.dialogs;
    QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, centre(4));
    EXPECT_EQ(edit.dialogs, asked + 1);
    // Forty cells fill two and a half lines, so row 3 holds no cell and this double click asks
    // nothing.
    QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, QPoint(centre(4).x(), 3 * edit.m_nLineHeight + 3));
    EXPECT_EQ(edit.dialogs, asked + 1);
}

TEST_F(DataMemEditTest, ChangedCellsAreRedOnce) {
    fit(41, 4);
    const QColor red(255, 0, 0);
    std::string bytes(40, '\0');
    for (int i = 0; i < 40; ++i) bytes[size_t(i)] = char(i);
    edit.SetData(bytes.data(), 40);
    // Cell 5 holds 5 and differs from the zeroed shown copy, while cell 0 holds 0 and does not.
    QImage image = edit.viewport()->grab().toImage();
    EXPECT_TRUE(cellShows(image, 5, red));  // the shown copy starts at zero
    EXPECT_FALSE(cellShows(image, 0, red));
    // The first paint used up the marks, so the second grab shows no red.
    image = edit.viewport()->grab().toImage();
    EXPECT_FALSE(cellShows(image, 5, red));

    bytes[20] = char(0x7E);
    edit.SetData(bytes.data(), 40);
    image = edit.viewport()->grab().toImage();
    EXPECT_TRUE(cellShows(image, 20, red));
    for (int i : {19, 21, 24}) EXPECT_FALSE(cellShows(image, i, red)) << i;
    image = edit.viewport()->grab().toImage();
    EXPECT_FALSE(cellShows(image, 20, red));
}

TEST_F(DataMemEditTest, MoreCellsThanTheOldShownCopy) {
    fit(41, 4);
    const int count = 40000;
    fill(count);
    ASSERT_EQ(edit.m_pShown.size(), size_t(count));
    edit.setFocus();
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(edit.Model().Caret(), count - 1);
    // Four visible lines of 16 cells put the last page's start at 40000 − 64 = 39936.
    EXPECT_EQ(edit.Model().Top(), count - 4 * 16);
    edit.viewport()->repaint();
    key(Qt::Key_A);
    EXPECT_EQ(edit.GetData()[size_t(count - 1)], 0x0A);
    // Insert with no selection adds one cell, and the shown copy follows.
    key(Qt::Key_Insert);
    EXPECT_EQ(edit.m_pShown.size(), size_t(count + 1));
    edit.viewport()->repaint();
    fill(3);  // and back to a short buffer
    EXPECT_EQ(edit.m_pShown.size(), 3u);
    // Shrinking the data shrinks the shown copy and pulls the caret back inside it.
    EXPECT_LT(edit.Model().Caret(), 3);
    edit.viewport()->repaint();
}

TEST_F(DataMemEditTest, DragSelectionScrollsPastTheWindow) {
    fit(41, 4);
    fill(200);
    const QColor highlight = edit.palette().color(QPalette::Active, QPalette::Highlight);
    mouse(QEvent::MouseButtonPress, centre(18), Qt::LeftButton);
    mouse(QEvent::MouseMove, centre(21), Qt::LeftButton);
    EXPECT_EQ(edit.Model().Selected(), std::make_pair(18, 21));
    const QPoint below(centre(50).x(), edit.viewport()->height() + 5);
    mouse(QEvent::MouseMove, below, Qt::LeftButton);
    EXPECT_EQ(edit.Model().Top(), 16);
    EXPECT_EQ(edit.Model().Selected(), std::make_pair(18, 66));  // the last shown line
    mouse(QEvent::MouseMove, below, Qt::LeftButton);
    EXPECT_EQ(edit.Model().Top(), 32);
    EXPECT_EQ(edit.Model().Selected(), std::make_pair(18, 82));
    // The scroll bar counts lines, not cells, so top 32 is value 2.
    EXPECT_EQ(edit.verticalScrollBar()->value(), 2);
    mouse(QEvent::MouseButtonRelease, below, Qt::NoButton);
    const QImage image = edit.viewport()->grab().toImage();
    // Cell 40 is inside 18..82 and highlighted; cell 90 lies outside the selection.
    EXPECT_TRUE(cellShows(image, 40, highlight));
    EXPECT_FALSE(cellShows(image, 90, highlight));
    // Moving without the button changes nothing.
    mouse(QEvent::MouseMove, QPoint(5, -5), Qt::NoButton);
    EXPECT_EQ(edit.Model().Top(), 32);
}

TEST_F(DataMemEditTest, WheelAsInTheMemoryView) {
    fit(41, 4);
    fill(16 * 13);  // the last page starts at line 9
    auto wheel = [&](int delta) {
        const QPointF at(20, 10);
        QWheelEvent event(at, edit.viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit.viewport(), &event);
    };
    wheel(-120);
    EXPECT_EQ(edit.Model().Top(), 3 * 16);
    wheel(120);
    EXPECT_EQ(edit.Model().Top(), 0);
    wheel(-120);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(edit.Model().Top(), 9 * 16);
}

TEST_F(DataMemEditTest, EditingKeysWinOverTheFramesShortcutsOthersDoNot) {
    fit(41, 4);
    fill(40);
    QAction end(&host), digit(&host), copy(&host), refresh(&host);
    end.setShortcut(Qt::Key_End);
    digit.setShortcut(Qt::Key_4);
    copy.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    refresh.setShortcut(Qt::Key_F5);
    for (QAction* a : {&end, &digit, &copy, &refresh}) host.addAction(a);
    QSignalSpy endSpy(&end, &QAction::triggered), digitSpy(&digit, &QAction::triggered),
        copySpy(&copy, &QAction::triggered), refreshSpy(&refresh, &QAction::triggered);
    edit.setFocus();
    // After clicking cell 2, the digit goes to the editor, not to the digit shortcut. End then
    // goes to the last cell of the line, 15.
    click(2);
    key(Qt::Key_4);
    EXPECT_EQ(edit.GetData()[2], 4);
    key(Qt::Key_End);
    EXPECT_EQ(edit.Model().Caret(), 15);
    EXPECT_EQ(endSpy.count() + digitSpy.count(), 0);
    key(Qt::Key_F5);
    key(Qt::Key_C, Qt::ControlModifier);
    // F5 and Ctrl+C are left to the frame: their actions fire once and OnEditCopy is never asked.
    EXPECT_EQ(refreshSpy.count(), 1);
    EXPECT_EQ(copySpy.count(), 1);
    EXPECT_EQ(edit.requests, "");
}

}  // namespace

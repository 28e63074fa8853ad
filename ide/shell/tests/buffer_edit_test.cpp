/*
 * Drives a CBufferEdit hex word editor inside a plain host window through real mouse, key and
 * wheel events, then checks its buffer, caret, selection, scroll position and painted pixels. The
 * fixture's helpers turn word indices into pixel positions from the widget's measured line height,
 * character width and hex column origin, so SetUp must first wait for those measurements. Buffers
 * are filled with ascending words from 0x1000, so word i starts as 0x1000 + i and shifted or
 * edited words are easy to tell apart.
 */
#include "ide/shell/buffer_edit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <numeric>
#include <vector>

#include "gui/window_style.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/profile_store.h"
#include "platform/qt/colorref.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"

namespace quenlor::ide {
namespace {

using namespace quenlor::gui;

class BufferEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(700, 500);
        ASSERT_TRUE(edit.Create(kWsChild | kWsVisible | kWsVScroll, QRect(0, 0, 420, 200), &host, 0x4D2));
        other.setParent(&host);
        other.setGeometry(600, 400, 50, 20);
        host.show();
        QApplication::setActiveWindow(&host);
        // The helpers multiply and divide by m_nLineHeight, so the test waits until the host is
        // active and the line height has been measured; with a zero height every computed point
        // would fall on row 0.
        ASSERT_TRUE(waitUntil([&] { return host.isActiveWindow() && edit.m_nLineHeight > 0; }));
    }
    // Sizes the view so that exactly `rows` rows fit.
    void fitRows(int rows) {
        // h is the rows' height plus one pixel; the widget's frame (its height minus the
        // viewport's) is added back so that the viewport itself gets h. For example, a 16-pixel
        // line and 4 rows give a 65-pixel viewport.
        const int h = rows * edit.m_nLineHeight + 1;
        edit.resize(edit.width(), h + edit.height() - edit.viewport()->height());
        edit.viewport()->repaint();
    }
    void fill(int count) {
        std::vector<uint16_t> words(static_cast<size_t>(count));
        // Word i holds 0x1000 + i, so 20 words run from 0x1000 to 0x1013.
        std::iota(words.begin(), words.end(), uint16_t(0x1000));
        edit.SetBuffer(words.data(), words.size());
        edit.viewport()->repaint();
    }
    // Centre of a digit (0..3) of a shown word.
    QPoint digitAt(int index, int digit) const {
        // Rows count from the view's top word, so the word must be on screen. The column comes
        // from the index alone, which agrees with the row here because Top is always the start of
        // a row in these tests.
        const int row = (index - edit.Model().Top()) / CBufferEdit::kWordsPerRow;
        const int column = index % CBufferEdit::kWordsPerRow;
        // Each word takes kCellChars characters; adding the digit and half a character gives the
        // centre of that digit's glyph.
        return {edit.m_nHexX + (column * CBufferEdit::kCellChars + digit) * edit.m_nCharWidth + edit.m_nCharWidth / 2,
                row * edit.m_nLineHeight + edit.m_nLineHeight / 2};
    }
    bool wordShows(const QImage& image, int index, QColor color) const {
        const QPoint c = digitAt(index, 0);
        // The box starts at the left edge of digit 0 and spans the word's four digits on one row;
        // any pixel of the given colour inside it counts.
        const QRect area(c.x() - edit.m_nCharWidth / 2, c.y() - edit.m_nLineHeight / 2, 4 * edit.m_nCharWidth,
                         edit.m_nLineHeight);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) == color) return true;
        return false;
    }
    void wheel(int delta) {
        const QPointF at(20, 10);
        // A vertical angle delta of 120 is one standard wheel notch; negative values move towards
        // the end of the buffer, as the wheel test shows.
        QWheelEvent event(at, edit.viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit.viewport(), &event);
    }

    QWidget host;
    CBufferEdit edit;
    QWidget other;
};

TEST_F(BufferEditTest, WithoutABufferOnlyTheBackgroundAndNoInput) {
    EXPECT_EQ(edit.m_crText, 0x000000u);
    EXPECT_EQ(edit.m_crBack, EditorSettings::kDefaultBackground);
    EXPECT_EQ(edit.m_font.family(), QStringLiteral("Courier"));
    EXPECT_EQ(edit.m_font.pixelSize(), 14);
    // Without a buffer, this click and the editing keys below must leave the buffer empty and
    // paint nothing but the background, which is checked pixel by pixel.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(100, 5));
    for (int key : {Qt::Key_1, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_End})
        QTest::keyClick(&edit, Qt::Key(key));
    EXPECT_TRUE(edit.GetBuffer().empty());
    const QImage image = edit.viewport()->grab().toImage();
    const QColor back = colorFromColorRef(edit.m_crBack);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixelColor(x, y), back) << x << "," << y;
}

TEST_F(BufferEditTest, BackgroundIsTheFramesSetting) {
    ScopedTempDir tmp;
    CIDEApp app(tmp.path());
    // An editor created as a child of a CMainFrame takes its background from the profile's
    // Settings/BkColor rather than the default checked above.
    ASSERT_TRUE(app.profile().writeInt("Settings", "BkColor", 0x00336699));
    CMainFrame frame(app);
    auto* inFrame = new CBufferEdit;
    ASSERT_TRUE(inFrame->Create(kWsChild | kWsVisible, QRect(0, 0, 100, 50), &frame, 1));
    EXPECT_EQ(inFrame->m_crBack, 0x00336699u);
}

TEST_F(BufferEditTest, KeysAndClicksEditTheOwnCopy) {
    fitRows(4);
    fill(20);
    edit.setFocus();
    // Digit index 1 is the second of the four digits, hence kPartDigit2.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, digitAt(3, 1));
    EXPECT_EQ(edit.Model().Caret(), 3);
    EXPECT_EQ(edit.CaretPart(), CBufferEdit::kPartDigit2);
    EXPECT_TRUE(edit.CaretShown());
    // "abc" overwrites digits 2 to 4 of 0x1003, giving 0x1ABC; after the last digit the caret
    // moves on to the first digit of word 4.
    QTest::keyClicks(&edit, "abc");
    EXPECT_EQ(edit.GetBuffer()[3], 0x1ABCu);
    EXPECT_EQ(edit.Model().Caret(), 4);
    EXPECT_EQ(edit.CaretPart(), CBufferEdit::kPartDigit1);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Backspace from the first digit of word 4 steps back to word 3 and sets it to 0xFFFF; the
    // caret stays on word 3, where Insert acts next.
    EXPECT_EQ(edit.GetBuffer()[3], 0xFFFFu);
    QTest::keyClick(&edit, Qt::Key_Insert);
    // Insert adds a zero word at the caret, so the buffer grows to 21 words and every old word
    // from index 3 on moves up by one.
    ASSERT_EQ(edit.GetBuffer().size(), 21u);
    EXPECT_EQ(edit.GetBuffer()[3], 0u);
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(edit.Model().Caret(), 20);
    EXPECT_EQ(edit.Model().Top(), 0);  // three rows fit
    // Word 20 is the last word and holds the old 0x1013. Typing all four digits there leaves the
    // caret on word 20 at its fourth digit instead of moving past the end.
    QTest::keyClicks(&edit, "7777");
    EXPECT_EQ(edit.GetBuffer()[20], 0x7777u);
    EXPECT_EQ(edit.Model().Caret(), 20);
    EXPECT_EQ(edit.CaretPart(), CBufferEdit::kPartDigit4);
    // A press on the address column puts the caret on the row's first word.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(edit.m_nCharWidth, edit.m_nLineHeight + 2));
    // Row 1 starts at word 8, so a row holds eight words.
    EXPECT_EQ(edit.Model().Caret(), 8);
    EXPECT_EQ(edit.CaretPart(), CBufferEdit::kPartAddress);
    QTest::keyClick(&edit, Qt::Key_5);
    // A digit typed while the caret is on the address column leaves the word unchanged. Word 8
    // holds old word 7, 0x1007, because of the earlier Insert.
    EXPECT_EQ(edit.GetBuffer()[8], 0x1007u);
}

TEST_F(BufferEditTest, ASelectionIsHighlightedWhateverTheCaretDigit) {
    fitRows(4);
    fill(30);
    const QColor highlight = edit.palette().color(QPalette::Active, QPalette::Highlight);
    for (int digit : {0, 3}) {
        SCOPED_TRACE(digit);
        QTest::keyClick(&edit, Qt::Key_Home, Qt::ControlModifier);
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, digitAt(2, digit));
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::ShiftModifier, digitAt(5, digit));
        // The pair is (first, end) with the end excluded: words 2, 3 and 4 are highlighted, and
        // word 5, where the caret sits, is not.
        EXPECT_EQ(edit.Model().Selected(), std::make_pair(2, 5));
        EXPECT_EQ(edit.CaretPart(), digit == 0 ? CBufferEdit::kPartDigit1 : CBufferEdit::kPartDigit4);
        const QImage image = edit.viewport()->grab().toImage();
        EXPECT_FALSE(wordShows(image, 1, highlight));
        for (int i = 2; i < 5; ++i) EXPECT_TRUE(wordShows(image, i, highlight)) << i;
        EXPECT_FALSE(wordShows(image, 5, highlight));
        QTest::keyClick(&edit, Qt::Key_Home);  // Home without Shift ends the selection
        EXPECT_FALSE(edit.Model().HasSelection());
        EXPECT_FALSE(wordShows(edit.viewport()->grab().toImage(), 3, highlight));
    }
}

TEST_F(BufferEditTest, WheelSnapsNearBothEnds) {
    fitRows(4);
    // 100 words at eight per row need 13 rows. With four rows shown, the scroll bar's maximum is
    // row 9, which is word 72.
    fill(100);  // 13 rows, the last page starts at word 72
    QScrollBar* bar = edit.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 9);
    // One notch down moves three rows: Top becomes 24 and the bar value 3.
    wheel(-120);
    EXPECT_EQ(edit.Model().Top(), 24);
    EXPECT_EQ(bar->value(), 3);
    wheel(120);  // within three rows of the top: the top
    EXPECT_EQ(edit.Model().Top(), 0);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(edit.Model().Top(), 48);
    // From row 6, three more rows land on row 9, the last page; the next notch cannot go past it.
    wheel(-120);  // within three rows of the end: the end
    EXPECT_EQ(edit.Model().Top(), 72);
    EXPECT_EQ(bar->value(), 9);
    wheel(-120);
    EXPECT_EQ(edit.Model().Top(), 72);
    // A third of a notch scrolls one row up, from word 72 to word 64.
    wheel(40);  // one row
    EXPECT_EQ(edit.Model().Top(), 64);
}

TEST_F(BufferEditTest, EditingKeysWinOverTheFramesShortcutsOthersDoNot) {
    fitRows(4);
    fill(40);
    // These are shortcuts on the host window. Home, Delete and A are keys the editor handles;
    // Ctrl+C and F5 are not.
    QAction home(&host), del(&host), letter(&host), copy(&host), refresh(&host);
    home.setShortcut(Qt::Key_Home);
    del.setShortcut(Qt::Key_Delete);
    letter.setShortcut(Qt::Key_A);
    copy.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    refresh.setShortcut(Qt::Key_F5);
    for (QAction* a : {&home, &del, &letter, &copy, &refresh}) host.addAction(a);
    QSignalSpy homeSpy(&home, &QAction::triggered), delSpy(&del, &QAction::triggered),
        letterSpy(&letter, &QAction::triggered), copySpy(&copy, &QAction::triggered),
        refreshSpy(&refresh, &QAction::triggered);
    edit.setFocus();
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, digitAt(9, 0));
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.GetBuffer()[9], 0xA009u);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.GetBuffer()[9], 0xFFFFu);
    QTest::keyClick(&edit, Qt::Key_Home);
    EXPECT_EQ(edit.Model().Caret(), 8);
    // The editor consumed the three editing keys, so none of the host's matching shortcuts fired.
    EXPECT_EQ(homeSpy.count() + delSpy.count() + letterSpy.count(), 0);
    QTest::keyClick(&edit, Qt::Key_F5);
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    // F5 and Ctrl+C still reach the host's actions, and word 8 shows that the copy shortcut left
    // the buffer unchanged.
    EXPECT_EQ(refreshSpy.count(), 1);
    EXPECT_EQ(copySpy.count(), 1);
    EXPECT_EQ(edit.GetBuffer()[8], 0x1008u);
}

}  // namespace
}  // namespace quenlor::ide

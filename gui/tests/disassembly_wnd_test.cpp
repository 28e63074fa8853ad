/*
 * Tests the disassembly window and its search dialog. The tests cover the two line searches,
 * dialog search and F3, and the margin glyphs for line flags and the program-counter arrow. They
 * also cover saving as a .dis file, how InsertLine appends or replaces, scrolling keys, which keys
 * win over frame shortcuts, and the context menu. IdeDisWnd adds a double click that toggles the
 * breakpoint flag of the selected line. The fixture makes a 400×300 window with a 15-pixel font
 * and more than five visible lines. TearDown fails when a message box appeared that the test did
 * not check.
 */
#include "gui/disassembly_wnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "gui/line_search.h"
#include "gui/search_dlg.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/colorref.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "qt_app.h"

namespace {

// Stands for the IDE's own disassembly window: a double click toggles the
// breakpoint mark of the selected line.
class IdeDisWnd : public CDisassemblyWnd {
public:
    std::vector<int> doubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // The base handler runs first, so the click has already set the selection read below.
        CDisassemblyWnd::mouseDoubleClickEvent(event);
        const int line = GetSelectedLine();
        doubleClicked.push_back(line);
        // -1 means the click named no line.
        if (line < 0) return;
        const OutputLine& record = m_arrLines[size_t(line)];
        // The text is copied before InsertLine replaces the very record it comes from. XOR with
        // the flag toggles the breakpoint and keeps the other bits.
        InsertLine(std::string(record.pszText).c_str(), uint32_t(record.nFlags ^ kFlagBreakpoint), line);
        UpdateUI();
    }
};

const char* const kListing[] = {"0000  MOVLW 0x10", "0001  movwf PORTA", "0002  CALL delay", "0003  movlw 0x20",
                                "0004  GOTO main"};

class DisassemblyWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        ASSERT_TRUE(wnd.Create(0x50300000, QRect(0, 0, 400, 300), nullptr, 0xE901));
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(15);
        wnd.SetTextFont(font);
        wnd.SetBkColor(quenlor::rgb(200, 210, 230));
        wnd.show();
        settle();
        visible = wnd.m_nVisibleLines;
        // With more than five visible lines, all of kListing fits on screen without scrolling.
        ASSERT_GT(visible, 5);
    }
    void TearDown() override { ASSERT_TRUE(ui.fake.messages.empty() || messagesChecked); }
    static void settle() {
        // Three rounds of processEvents let pending show and resize events run before the test
        // reads sizes.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void fillListing() {
        for (const char* line : kListing) ASSERT_TRUE(wnd.InsertLine(line, 0, -1));
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) wnd.InsertLine(("line " + std::to_string(i)).c_str(), 0, -1);
    }
    void key(QWidget* target, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }
    void mouse(QEvent::Type type, int row) {
        // The press lands two pixels below the row's top edge, so it falls inside that row.
        const QPointF pos(40, row * wnd.m_nLineHeight + 2);
        QMouseEvent e(type, pos, wnd.viewport()->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wnd.viewport(), &e);
    }
    QAction* command(unsigned id) { return wnd.findChild<QAction*>(QString::number(id)); }
    std::string text(int i) const { return wnd.m_arrLines[size_t(i)].pszText; }

    quenlor::ScopedFakeUiServices ui;
    bool messagesChecked = false;
    IdeDisWnd wnd;
    int visible = 0;
};

// Both searches over one listing: the window's forward search with wrap
// (direction -1 here) and the dialog's walk up or down from its current line.
TEST_F(DisassemblyWndTest, SearchTable) {
    std::vector<OutputLine> lines;
    for (const char* line : kListing) lines.emplace_back(line, int(lines.size()));
    struct Case {
        const char* text;
        bool matchCase;
        int direction;  // -1: the window's search
        int from;
        int hit;
        int curAfter;  // the dialog's current line afterwards
    };
    const Case cases[] = {
        {"movlw", false, -1, 0, 0, 0},
        {"movlw", true, -1, 0, 3, 0},
        {"movlw", true, -1, 4, 3, 0},   // wraps to the beginning
        {"MOVLW", true, -1, 99, 0, 0},  // start limited to the last line, then wraps
        {"porta", true, -1, 0, -1, 0},
        {"main", false, -1, -5, 4, 0},
        {"movlw", false, 1, 0, 0, 1},
        {"movlw", false, 1, 1, 3, 4},
        {"goto", false, 1, 4, 4, 0},   // a hit on the last line continues at the first
        {"call", false, 1, 3, 2, 3},   // wraps round from the start
        {"MOVLW", true, 1, 1, 0, 1},
        {"movlw", false, 0, 0, 0, 4},  // a hit on line 0 continues from the last line
        {"movlw", false, 0, 4, 3, 2},
        {"goto", false, 0, 2, 4, 3},   // wraps round from the end
        {"movwf", false, 0, 99, 1, 0}, // current line limited to the last line
        {"movlw", true, 0, 2, 3, 2},
        {"nothing", false, 1, 2, -1, 2},
        {"nothing", false, 0, 2, -1, 2},
        {"movlw", false, 7, 2, -1, 2},  // no such direction
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        SCOPED_TRACE(std::string(c.text) + " direction " + std::to_string(c.direction) + " from " + std::to_string(c.from));
        if (c.direction < 0) {
            EXPECT_EQ(quenlor::gui::findLineWrapping(lines, text, c.matchCase, c.from), c.hit);
        } else {
            int cur = c.from;
            EXPECT_EQ(CSearchDlg::SearchText(lines, text, c.direction, c.matchCase, cur), c.hit);
            EXPECT_EQ(cur, c.curAfter);
        }
    }
    // Lines with other than ASCII characters compare as upper-cased strings.
    std::vector<OutputLine> wide;
    wide.emplace_back("0000  NOP", 0);
    wide.emplace_back("0001  CALL \xC5\xBFleep ; Gr\xC3\xB6\xC3\x9F" "e", 1);  // "ſleep", "Größe"
    const struct {
        const char* text;
        bool matchCase;
        int hit;
    } wideCases[] = {{"SLEEP", false, 1}, {"sleep", true, -1}, {"gr\xC3\xB6", false, 1}, {"GR\xC3\x96", true, -1},
                     {"", false, 0}, {"", true, 0}};
    // "ſ" upper-cases to "S", so "SLEEP" matches without match case, while "sleep" never matches
    // the original with it. An empty text matches the start line.
    for (const auto& c : wideCases)
        EXPECT_EQ(quenlor::gui::findLineWrapping(wide, QString::fromUtf8(c.text), c.matchCase, 0), c.hit) << c.text;

    // An empty window finds nothing either way.
    int cur = 0;
    EXPECT_EQ(wnd.SearchText(QStringLiteral("x"), false, 0), -1);
    EXPECT_EQ(CSearchDlg::SearchText(wnd.m_arrLines, QStringLiteral("x"), 1, 0, cur), -1);
    fillListing();
    EXPECT_EQ(wnd.SearchText(QStringLiteral("movlw"), true, 1), 3);
}

TEST_F(DisassemblyWndTest, TheDialogSearchesFromTheClickedLineAndReportsAMiss) {
    fillListing();
    key(&wnd, Qt::Key_F3);  // no dialog yet: nothing happens
    EXPECT_EQ(wnd.GetSelectedLine(), -1);

    mouse(QEvent::MouseButtonPress, 1);
    // Command 32771 opens the dialog, which takes its current line from the selected line, 1.
    command(32771)->trigger();
    CSearchDlg* dlg = wnd.m_pSearchDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Search in Disassembly Window"));
    EXPECT_EQ(dlg->m_nCurLine, 1);

    key(&wnd, Qt::Key_F3);  // the dialog holds no text yet
    EXPECT_EQ(wnd.GetSelectedLine(), 1);
    auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("1075"));
    auto* search = dlg->findChild<QPushButton*>(QStringLiteral("1"));
    ASSERT_TRUE(edit && search);
    search->click();  // empty text: nothing
    EXPECT_EQ(wnd.GetSelectedLine(), 1);

    edit->setText(QStringLiteral("movlw"));
    search->click();
    EXPECT_EQ(wnd.GetSelectedLine(), 3);
    key(edit, Qt::Key_F3);  // F3 in the dialog searches again, wrapping round
    EXPECT_EQ(wnd.GetSelectedLine(), 0);

    // The click moves the dialog's current line; Up searches backwards from it.
    mouse(QEvent::MouseButtonPress, 2);
    dlg->findChild<QRadioButton*>(QStringLiteral("1076"))->setChecked(true);
    search->click();
    EXPECT_EQ(wnd.GetSelectedLine(), 0);

    // F3 in the window goes forward from the line after the selection with
    // the dialog's text and match case.
    dlg->findChild<QCheckBox*>(QStringLiteral("1014"))->setChecked(true);
    edit->setText(QStringLiteral("MOVLW"));
    search->click();
    EXPECT_EQ(wnd.GetSelectedLine(), 0);
    key(&wnd, Qt::Key_F3);  // only line 0 matches the case: wraps back to it
    EXPECT_EQ(wnd.GetSelectedLine(), 0);
    EXPECT_TRUE(ui.fake.messages.empty());

    edit->setText(QStringLiteral("xyz"));
    search->click();
    key(&wnd, Qt::Key_F3);
    // One box comes from the button and one from F3.
    ASSERT_EQ(ui.fake.messages.size(), 2u);
    for (const auto& m : ui.fake.messages) {
        EXPECT_EQ(m.text, QStringLiteral("Search Over, can't find string \"xyz\"."));
        EXPECT_EQ(m.flags & 0xF0, unsigned(quenlor::MB_ICONINFORMATION));
    }
    messagesChecked = true;
    EXPECT_EQ(wnd.GetSelectedLine(), 0);  // a miss keeps the selection

    // F3 on the last line goes on at the first, even when the last line
    // matches too.
    dlg->findChild<QCheckBox*>(QStringLiteral("1014"))->setChecked(false);
    // "00" is on every line, so F3 from the selected last line starts after it, giving 0 and then
    // 1.
    edit->setText(QStringLiteral("00"));
    search->click();
    wnd.HighlightLine(4);
    key(&wnd, Qt::Key_F3);
    EXPECT_EQ(wnd.GetSelectedLine(), 0);
    key(&wnd, Qt::Key_F3);
    EXPECT_EQ(wnd.GetSelectedLine(), 1);

    // Close only hides; the next search shows the same dialog.
    dlg->findChild<QPushButton*>(QStringLiteral("2"))->click();
    // Cancel hides the dialog, and the window keeps the same object for the next search.
    EXPECT_FALSE(dlg->isVisible());
    command(32771)->trigger();
    EXPECT_EQ(wnd.m_pSearchDlg, dlg);
    EXPECT_TRUE(dlg->isVisible());
}

// Counts the pixels of the margin cell of one row by colour.
struct CellColours {
    int red = 0, white = 0, yellow = 0;
    bool centreYellow = false;
};

CellColours cellColours(const QImage& image, const QRect& cell) {
    CellColours c;
    // Colours are matched by thresholds, not exact values; a pixel may count as red, white, yellow
    // or none.
    auto isYellow = [](QColor px) { return px.red() > 200 && px.green() > 200 && px.blue() < 90; };
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px.red() > 170 && px.green() < 70 && px.blue() < 70) ++c.red;
            if (px.red() > 235 && px.green() > 235 && px.blue() > 235) ++c.white;
            if (isYellow(px)) ++c.yellow;
        }
    }
    // Only the centre pixel tells the arrow from the yellow "M": it must be yellow under the arrow
    // and not in the "M" rows.
    c.centreYellow = isYellow(image.pixelColor(cell.center()));
    return c;
}

TEST_F(DisassemblyWndTest, MarginShowsOneGlyphPerFlagAndTheArrowOnTop) {
    struct Row {
        uint32_t flags;
        bool pc;
        bool red, white, yellow;
    };
    // Row 3 has both flag bits and shows only the "B"; row 4 becomes the PC line below.
    const Row rows[] = {
        {0, false, false, false, false},
        {1, false, true, true, false},   // "B" white on red
        {2, false, true, false, true},   // "M" yellow on red
        {3, false, true, true, false},   // bit 0 wins
        {0, true, false, false, true},   // the arrow alone
        {2, false, true, false, true},
    };
    for (const Row& r : rows) wnd.InsertLine("NOP", r.flags, -1);
    wnd.UpdatePC(4);
    wnd.viewport()->repaint();
    // With this font the margin is exactly one line height wide.
    EXPECT_EQ(wnd.m_nMarginWidth, wnd.m_nLineHeight);
    QImage image = wnd.viewport()->grab().toImage();
    const int h = wnd.m_nLineHeight;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const CellColours c = cellColours(image, QRect(0, i * h, wnd.m_nMarginWidth, h));
        EXPECT_EQ(c.red > 0, rows[i].red);
        EXPECT_EQ(c.white > 0, rows[i].white);
        EXPECT_EQ(c.yellow > 0, rows[i].yellow);
        EXPECT_EQ(c.centreYellow, rows[i].pc);
    }

    // The arrow drawn over a "B": both show, the arrow in front.
    wnd.UpdatePC(1);
    wnd.viewport()->repaint();
    image = wnd.viewport()->grab().toImage();
    const CellColours pcOverB = cellColours(image, QRect(0, h, wnd.m_nMarginWidth, h));
    EXPECT_GT(pcOverB.red, 0);
    EXPECT_TRUE(pcOverB.centreYellow);
    // Row 4 lost the arrow when the PC moved to row 1.
    const CellColours formerPc = cellColours(image, QRect(0, 4 * h, wnd.m_nMarginWidth, h));
    EXPECT_EQ(formerPc.yellow, 0);
}

TEST_F(DisassemblyWndTest, SaveLowerCasesTheFileNameOnly) {
    quenlor::ScopedTempDir dir;
    const QString base = QString::fromStdString(dir.path());
    for (const char* folder : {"/Traces", "/My.DIS files"}) ASSERT_TRUE(quenlor::makeDirectories(dir.path() + folder));
    wnd.InsertLine("0000  NOP", 0, -1);
    wnd.InsertLine("0001  CALL Delay", 1, -1);
    wnd.InsertLine("0002  GOTO 0", 2, -1);
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Only the file-name part is lower-cased. ".dis" is added only when the name has no extension,
    // and a dot in a folder name such as "My.DIS files" does not count.
    const Case cases[] = {
        {"/Traces/Prog", "/Traces/prog.dis"},
        {"/Traces/Main.dis", "/Traces/main.dis"},
        {"/Traces/UPPER.DIS", "/Traces/upper.dis"},
        {"/Traces/Keep.Dis.txt", "/Traces/keep.dis.txt"},
        {"/My.DIS files/Out", "/My.DIS files/out.dis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ui.fake.fileAnswers.push_back(base + QString::fromUtf8(c.chosen));
        command(32772)->trigger();
        const auto bytes = quenlor::readFile((base + QString::fromUtf8(c.written)).toStdString());
        ASSERT_TRUE(bytes.has_value());
        // Each line is written with a trailing newline.
        EXPECT_EQ(*bytes, "0000  NOP\n0001  CALL Delay\n0002  GOTO 0\n");
    }
    EXPECT_EQ(ui.fake.lastFileFilter, QStringLiteral("Disassembly Files (*.dis)"));
    // The four files are prog.dis, main.dis, upper.dis and keep.dis.txt.
    EXPECT_EQ(quenlor::listDirectorySorted(dir.path() + "/Traces").size(), 4u);
    EXPECT_TRUE(ui.fake.messages.empty());

    command(32772)->trigger();  // cancelled: nothing written, nothing said
    EXPECT_TRUE(ui.fake.messages.empty());

    // The chosen folder does not exist, so writing fails with one error box.
    ui.fake.fileAnswers.push_back(base + "/Missing/out");
    command(32772)->trigger();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, QStringLiteral("Error save trace file"));
    messagesChecked = true;
}

TEST_F(DisassemblyWndTest, RowsBelowTheLastLineAndIndexesPastTheEndNameNoLine) {
    fillListing();
    // Row 7 lies below the five lines: the row is selected and shown, but it names no line, so
    // GetSelectedLine answers -1.
    mouse(QEvent::MouseButtonPress, 7);
    EXPECT_EQ(wnd.m_nSelLine, 7);
    EXPECT_TRUE(wnd.m_bSelVisible);
    EXPECT_EQ(wnd.GetSelectedLine(), -1);
    mouse(QEvent::MouseButtonDblClick, 7);
    mouse(QEvent::MouseButtonPress, 2);
    mouse(QEvent::MouseButtonDblClick, 2);
    // The double click on row 7 toggles nothing. On row 2 it sets the breakpoint and keeps the
    // text.
    EXPECT_EQ(wnd.doubleClicked, (std::vector<int>{-1, 2}));
    EXPECT_EQ(wnd.m_arrLines[2].nFlags, CDisassemblyWnd::kFlagBreakpoint);
    EXPECT_EQ(text(2), "0002  CALL delay");

    settle();
    guitest::EventCounter events(wnd.viewport());
    // Only -1 appends. An index equal to the count, or below -1, is refused and changes nothing.
    EXPECT_FALSE(wnd.InsertLine("past the end", 0, 5));
    EXPECT_FALSE(wnd.InsertLine("negative", 0, -2));
    EXPECT_EQ(wnd.GetLineCount(), 5);
    EXPECT_EQ(text(4), "0004  GOTO main");
    // An index in range replaces that line's text and flags and keeps its index.
    EXPECT_TRUE(wnd.InsertLine("0004  GOTO start", 2, 4));
    EXPECT_EQ(wnd.GetLineCount(), 5);
    EXPECT_EQ(text(4), "0004  GOTO start");
    EXPECT_EQ(wnd.m_arrLines[4].nFlags, 2);
    EXPECT_EQ(wnd.m_arrLines[4].nIndex, 4);
    EXPECT_TRUE(wnd.InsertLine("0005  NOP", 0, -1));
    EXPECT_EQ(wnd.m_arrLines[5].nIndex, 5);
    settle();
    EXPECT_EQ(events[QEvent::Paint], 0);  // neither appending nor replacing repaints
}

TEST_F(DisassemblyWndTest, KeysScrollAndMoveTheSelection) {
    fill(100);
    EXPECT_EQ(wnd.m_nTopLine, 0);  // appending does not scroll
    key(&wnd, Qt::Key_PageDown);
    EXPECT_EQ(wnd.m_nTopLine, visible);
    key(&wnd, Qt::Key_End);
    // End shows the last lines, so the top is 100 − visible.
    EXPECT_EQ(wnd.m_nTopLine, 100 - visible);
    key(&wnd, Qt::Key_PageUp);
    EXPECT_EQ(wnd.m_nTopLine, 100 - 2 * visible);
    key(&wnd, Qt::Key_Home);
    EXPECT_EQ(wnd.m_nTopLine, 0);

    // A line already in view does not scroll, not even the top one.
    wnd.EnsureVisible(0);
    EXPECT_EQ(wnd.m_nTopLine, 0);
    // A PC below the view scrolls just far enough to become the bottom line.
    wnd.UpdatePC(50);
    EXPECT_EQ(wnd.m_nPCLine, 50);
    EXPECT_EQ(wnd.m_nTopLine, 50 - visible + 1);
    wnd.UpdatePC(20);
    EXPECT_EQ(wnd.m_nTopLine, 19);
    wnd.UpdatePC(21);
    EXPECT_EQ(wnd.m_nTopLine, 19);

    wnd.HighlightLine(19);
    EXPECT_EQ(wnd.m_nTopLine, 19);
    key(&wnd, Qt::Key_Up);
    EXPECT_EQ(wnd.GetSelectedLine(), 18);
    EXPECT_EQ(wnd.m_nTopLine, 17);
    wnd.HighlightLine(99);
    // Down on the last line stays there.
    key(&wnd, Qt::Key_Down);
    EXPECT_EQ(wnd.GetSelectedLine(), 99);

    // Clear empties the lines and resets the margin, the PC line, the selection and the top.
    wnd.Clear();
    EXPECT_EQ(wnd.GetLineCount(), 0);
    EXPECT_EQ(wnd.m_nMarginWidth, 20);
    EXPECT_EQ(wnd.m_nPCLine, 0);
    EXPECT_EQ(wnd.GetSelectedLine(), -1);
    EXPECT_EQ(wnd.m_nTopLine, 0);
}

// The window claims its keys before the frame's shortcuts see them; other
// keys still reach the frame.
TEST_F(DisassemblyWndTest, HandledKeysAreNotTakenByFrameShortcuts) {
    QWidget frame;
    frame.resize(500, 400);
    std::map<int, int> fired;
    for (int k : {int(Qt::Key_F3), int(Qt::Key_PageDown), int(Qt::Key_Up), int(Qt::Key_Home), int(Qt::Key_F5)}) {
        // Each action is parented to frame, which deletes it.
        auto* action = new QAction(&frame);
        action->setShortcut(QKeySequence(k));
        QObject::connect(action, &QAction::triggered, [&fired, k] { ++fired[k]; });
        frame.addAction(action);
    }
    auto* view = new IdeDisWnd;
    view->Create(0x50300000, QRect(0, 0, 400, 300), &frame, 0xE902);
    for (int i = 0; i < 100; ++i) view->InsertLine(("line " + std::to_string(i)).c_str(), 0, -1);
    frame.show();
    frame.activateWindow();
    view->setFocus();
    ASSERT_TRUE(guitest::waitFor([&] { return view->hasFocus(); }));
    view->HighlightLine(5);

    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_EQ(view->m_nTopLine, view->m_nVisibleLines);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->GetSelectedLine(), 4);
    // The window claims F3 even though it has opened no search dialog.
    QTest::keyClick(view, Qt::Key_F3);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->m_nTopLine, 0);
    EXPECT_EQ(fired[Qt::Key_PageDown] + fired[Qt::Key_Up] + fired[Qt::Key_F3] + fired[Qt::Key_Home], 0);
    // F5 is not one of the window's keys, so the frame's action fires.
    QTest::keyClick(view, Qt::Key_F5);
    EXPECT_EQ(fired[Qt::Key_F5], 1);
}

TEST_F(DisassemblyWndTest, ContextMenuOffersSearchAndSave) {
    const QPoint pos(20, 20);
    QContextMenuEvent e(QContextMenuEvent::Mouse, pos, wnd.viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(wnd.viewport(), &e);
    // The menu is found by its object name "5004" and holds two actions, Search and Save.
    auto* menu = wnd.findChild<QMenu*>(QStringLiteral("5004"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Sea&rch"), QStringLiteral("&Save")}));
    menu->hide();
}

}  // namespace

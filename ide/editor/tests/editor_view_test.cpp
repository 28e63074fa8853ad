/*
 * Drives CIDEView as a shown Qt widget over a CIDEDoc opened from a temporary file. It checks
 * colouring, markers shared between panes, navigation, accessibility offsets, painting at the
 * margins, keyboard and wheel commands, comment toggling, the context menu and symbol tips. Tests
 * talk to Scintilla through SendScintilla and synthetic Qt events, processing pending events where
 * effects arrive later. load() must run before any view method, since it creates the view.
 * Document and host are shared fixture members, so further views can be built over the same text.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_lexer.h"
#include "ide/editor/ide_view.h"
#include "ide/editor/ide_view_accessible.h"
#include "ide/editor/tests/editor_fake_host.h"
#include "platform/file_io.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"

namespace quenlor::ide {
namespace {

// Members are built in declaration order: profile needs dir's path and doc needs host. view,
// declared last, is destroyed before the document it shows.
class EditorViewTest : public ::testing::Test {
protected:
    // Shows the view and processes events so geometry exists before tests ask for pixel positions.
    // An ASSERT failing in this void helper only returns from the helper.
    void load(const std::string& name, std::string_view text) {
        path = dir.path() + "/" + name;
        ASSERT_TRUE(quenlor::writeFileAtomically(path, text));
        ASSERT_TRUE(doc.OnOpenDocument(path));
        view = std::make_unique<CIDEView>(doc, profile);
        view->resize(640, 400);
        view->show();
        QApplication::processEvents();
    }
    // Turns a line and byte column into a position, then reads the style Scintilla stored there;
    // column counts bytes, not characters.
    int styleAt(int line, int column) const {
        const long pos = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        return static_cast<int>(
            view->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos + column)));
    }
    // An end of -1 styles to the end of the text, so styles are current before styleAt reads them.
    void colourAll() { view->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1l); }
    // The 2-pixel offset lands inside the character rather than on its left or top edge.
    QPoint pointOf(int line, int column) const {
        const long pos = view->positionFromLineIndex(line, column);
        return QPoint(static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, pos)) + 2,
                      static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, pos)) + 2);
    }
    // -1 as default tells a missing key apart from any value written.
    int profileInt(const char* key) const { return profile.getInt("CCrystalTextView", key, -1); }

    quenlor::ScopedTempDir dir;
    quenlor::ScopedFakeUiServices ui;
    quenlor::ProfileStore profile{quenlor::kCompanyKey, "tz-ide", dir.path()};
    FakeDocumentHost host;
    CIDEDoc doc{&host};
    std::string path;
    std::unique_ptr<CIDEView> view;
};

TEST_F(EditorViewTest, LexerColoursTheDocumentAcrossLines) {
    load("m.c", "int a; /* one\r\ntwo\r\nend */ foo(1);\r\n#define X 0x1F\r\n");
    colourAll();
    // The first line's column 4 is the identifier a, and column 7 opens the comment.
    EXPECT_EQ(styleAt(0, 0), kColorCKeyword);
    EXPECT_EQ(styleAt(0, 4), kColorNormalText);
    EXPECT_EQ(styleAt(0, 7), kColorComment);
    EXPECT_EQ(styleAt(1, 1), kColorComment);  // carried by the line state
    EXPECT_EQ(styleAt(2, 5), kColorComment);
    EXPECT_EQ(styleAt(2, 7), kColorFunctionName);
    EXPECT_EQ(styleAt(2, 11), kColorNumber);
    // Both the hash mark and the directive after it get their own styles, and 0x1F is a number.
    EXPECT_EQ(styleAt(3, 0), kColorHashMark);
    EXPECT_EQ(styleAt(3, 1), kColorInstruction);
    EXPECT_EQ(styleAt(3, 10), kColorNumber);

    // Closing the comment early recolours the following lines.
    view->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 13ul, "*/");
    // Position 13 is the end of the first line, so the comment closes there and the next line, no
    // longer inside it, must restyle.
    colourAll();
    EXPECT_EQ(styleAt(1, 1), kColorNormalText);

    // Assembler comments in an assembler file; the device picks the instructions.
    host.variant = 1;
    // host.variant is set before opening, since the document takes its instruction set from the
    // host. In an .asm file ';' starts the comment and '//' is just part of it.
    CIDEDoc asmDoc(&host);
    ASSERT_TRUE(quenlor::writeFileAtomically(dir.path() + "/s.asm", "  DSW 1 ; x // y\n"));
    ASSERT_TRUE(asmDoc.OnOpenDocument(dir.path() + "/s.asm"));
    CIDEView asmView(asmDoc, profile);
    asmView.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1l);
    // Position 2 is the start of DSW and position 8 the semicolon.
    EXPECT_EQ(asmView.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 2ul), kColorInstruction);
    EXPECT_EQ(asmView.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 8ul), kColorComment);
}

// Flags live in the shared buffer and show as markers in every view over it.
TEST_F(EditorViewTest, LineFlagsRideOnMarkersSharedByViews) {
    load("f.c", "a\nb\nc\nd\n");
    IdeTextBuffer& buffer = doc.buffer();
    CIDEView second(doc, profile);  // a second pane of the same document

    // The execution line moves: one line per document holds it.
    EXPECT_TRUE(buffer.setLineFlag(1, LINE_FLAG_EXECUTION, true, true));
    EXPECT_TRUE(buffer.setLineFlag(3, LINE_FLAG_EXECUTION, true, true));
    EXPECT_EQ(buffer.lineFlags(1), 0u);
    EXPECT_EQ(buffer.lineFlags(3), uint32_t(LINE_FLAG_EXECUTION));
    // Both panes read the same marker set because markers belong to the document.
    EXPECT_EQ(second.markersAtLine(3), view->markersAtLine(3));

    // Breakpoint and disabled breakpoint exclude each other on a line.
    buffer.setLineFlag(0, LINE_FLAG_BREAKPOINT_DISABLED, true, false);
    buffer.setLineFlag(0, LINE_FLAG_BREAKPOINT, true, false);
    EXPECT_EQ(buffer.lineFlags(0), uint32_t(LINE_FLAG_BREAKPOINT));
    // Two bits at once, and lines outside 0 to lineCount()-1, are refused with false.
    EXPECT_FALSE(buffer.setLineFlag(0, LINE_FLAG_BREAKPOINT | LINE_FLAG_BOOKMARK, true, false));
    EXPECT_FALSE(buffer.setLineFlag(-1, LINE_FLAG_BOOKMARK, true, false));
    EXPECT_FALSE(buffer.setLineFlag(buffer.lineCount(), LINE_FLAG_BOOKMARK, true, false));

    // Execution on a breakpoint gets the combined icon's marker on top.
    buffer.setLineFlag(0, LINE_FLAG_EXECUTION, true, true);
    // Setting execution on the first line with the single-line argument clears it from the line
    // that held it.
    EXPECT_EQ(buffer.lineFlags(3), 0u);
    EXPECT_TRUE(view->markersAtLine(0) & (1u << kMarkerExecutionOnBreakpoint));
    buffer.setLineFlag(0, LINE_FLAG_BREAKPOINT, false, false);
    // Clearing the breakpoint removes the overlay even though execution stays.
    EXPECT_FALSE(view->markersAtLine(0) & (1u << kMarkerExecutionOnBreakpoint));

    buffer.setLineFlag(1, LINE_FLAG_BOOKMARK, true, false);
    buffer.setLineFlag(2, LINE_FLAG_BOOKMARK, true, false);
    view->ClearLineFlagEverywhere(LINE_FLAG_BOOKMARK);
    EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_BOOKMARK), -1);
}

TEST_F(EditorViewTest, GoToLineAndMark) {
    load("g.c", "0\n1\n2\n3");  // four lines, no final break
    IdeTextBuffer& buffer = doc.buffer();
    // Bookmarks toggle; set marks stay set.
    EXPECT_TRUE(view->GoToLineAndMark(2, LINE_FLAG_BOOKMARK, true, false));
    // A second call on a set bookmark toggles it off and returns false.
    EXPECT_FALSE(view->GoToLineAndMark(2, LINE_FLAG_BOOKMARK, true, false));
    EXPECT_EQ(buffer.lineFlags(2), 0u);
    EXPECT_TRUE(view->GoToLineAndMark(1, LINE_FLAG_EXECUTION, true, true));
    // Execution is single-line and stays set, so a repeat call returns true again.
    EXPECT_TRUE(view->GoToLineAndMark(1, LINE_FLAG_EXECUTION, true, true));
    EXPECT_EQ(buffer.lineFlags(1), uint32_t(LINE_FLAG_EXECUTION));
    int line = -1, index = -1;
    // The cursor lands at the start of the marked line.
    view->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 0);
    // The line count itself means the last line; one more does nothing.
    EXPECT_TRUE(view->GoToLineAndMark(4, LINE_FLAG_LOCATED, true, true));
    EXPECT_EQ(buffer.lineFlags(3), uint32_t(LINE_FLAG_LOCATED));
    EXPECT_FALSE(view->GoToLineAndMark(5, LINE_FLAG_LOCATED, true, true));
    EXPECT_FALSE(view->GoToLineAndMark(-1, LINE_FLAG_LOCATED, true, true));
}

// Located and execution marks point at a line's current content, so an edit that changes their
// line's text removes them, through any pane. Breakpoints and bookmarks just move with their line.
TEST_F(EditorViewTest, PointingMarksLeaveALineWhoseTextChanges) {
    const char* text = "int a;\nint b = ;\nint c;\nint d;\n";
    load("e.c", text);
    IdeTextBuffer& buffer = doc.buffer();
    CIDEView second(doc, profile);
    struct Edit {
        const char* what;
        std::function<void()> edit;
        int located, execution;  // lines holding the marks afterwards, -1 gone
    };
    const Edit edits[] = {
        {"typing on the located line", [&] { view->insertAt("1", 1, 8); }, -1, 2},
        {"typing there in another pane", [&] { second.insertAt("1", 1, 8); }, -1, 2},
        {"typing on the execution line", [&] { view->insertAt("x", 2, 3); }, 1, -1},
        {"joining it to the line above", [&] { view->setSelection(0, 6, 1, 0); view->removeSelectedText(); }, -1, 1},
        {"a line inserted above it", [&] { view->insertAt("int z;\n", 1, 0); }, 2, 3},
        {"a line added after the one above", [&] { view->insertAt("\nint z;", 0, 6); }, 2, 3},
        {"an edit on another line", [&] { view->insertAt(" ", 3, 0); }, 1, 2},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // Each case starts from the same text and the same four marks.
        buffer.setText(text);
        buffer.setLineFlag(1, LINE_FLAG_LOCATED, true, true);
        buffer.setLineFlag(1, LINE_FLAG_BREAKPOINT, true, false);
        buffer.setLineFlag(2, LINE_FLAG_EXECUTION, true, true);
        buffer.setLineFlag(2, LINE_FLAG_BOOKMARK, true, false);
        e.edit();
        EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), e.located);
        EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_EXECUTION), e.execution);
        // Breakpoints and bookmarks stay with their lines.
        EXPECT_NE(buffer.findLineWithFlag(LINE_FLAG_BREAKPOINT), -1);
        EXPECT_NE(buffer.findLineWithFlag(LINE_FLAG_BOOKMARK), -1);
    }
    // Undoing an edit of the line changes its text as well.
    buffer.setText(text);
    // The located mark is set after the edit, so only the undo changes that line's text.
    view->insertAt("1", 1, 8);
    buffer.setLineFlag(1, LINE_FLAG_LOCATED, true, true);
    view->undo();
    EXPECT_EQ(buffer.findLineWithFlag(LINE_FLAG_LOCATED), -1);
}

// In a 6,000-line file, each edit near the end may restyle only a few lines, as counted by the
// lexer's linesStyled.
TEST_F(EditorViewTest, AnEditAtTheEndOfALongFileRestylesOnlyWhatChanged) {
    std::string text;
    for (int i = 0; i < 6000; ++i) text += "int value_" + std::to_string(i) + " = 0x1F; /* note */\r\n";
    load("long.c", text);
    auto* lexer = dynamic_cast<IdeLexer*>(view->lexer());
    ASSERT_NE(lexer, nullptr);
    const int last = view->lines() - 1;
    // One line above the end, so Return and the paste land inside the text, not after it.
    view->setCursorPosition(last - 1, 0);
    view->ensureCursorVisible();
    view->repaint();
    const int marginBefore = view->marginWidth(1);
    struct Edit {
        const char* what;
        std::function<void()> edit;
        long linesAdded;
    };
    const Edit edits[] = {
        {"a key", [&] { QTest::keyClick(view.get(), Qt::Key_X); }, 0},
        {"a line break", [&] { QTest::keyClick(view.get(), Qt::Key_Return); }, 1},
        {"a paste of two lines", [&] { view->insert(QStringLiteral("int a;\r\nint b;\r\n")); }, 2},
        {"undo", [&] { view->undo(); }, -2},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const int linesBefore = view->lines();
        const long styledBefore = lexer->linesStyled();
        e.edit();
        // Restyling can be deferred, so pending events run before the count is read.
        QApplication::processEvents();
        view->repaint();
        EXPECT_EQ(view->lines(), linesBefore + e.linesAdded);
        // Only the lines the edit touched, and the line after an inserted break.
        EXPECT_LE(lexer->linesStyled() - styledBefore, 3 + std::max(0l, e.linesAdded));
    }
    // The line-number margin still follows the line count, 6,000 → 12,000.
    view->insertAt(QString::fromStdString(text), 0, 0);
    // 12,000 has one digit more than 6,000, so the number margin must get wider than before.
    QApplication::processEvents();
    EXPECT_GT(view->marginWidth(1), marginBefore);
}

// Assistive technology counts characters, the editor bytes: every offset it
// is given or reads back lands on the same character, across lines and
// multi-byte text.
TEST_F(EditorViewTest, AssistiveTechnologySeesCharactersNotBytes) {
    // QStringLiteral holds UTF-16, so text.size() counts the characters the accessible side works
    // in, while the buffer holds UTF-8 bytes.
    const QString text = QStringLiteral("int a; // 计数器\r\nchar b = 'é';\r\n\r\n/* 末尾 */");
    load("a11y.c", text.toStdString());
    // The cast checks that the view registered its own accessible interface with Qt.
    auto* accessible = dynamic_cast<IdeViewAccessible*>(QAccessible::queryAccessibleInterface(view.get()));
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* t = accessible->textInterface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->characterCount(), text.size());
    EXPECT_EQ(t->text(0, t->characterCount()), text);
    // Every offset up to and including the end must map to a byte position and back to itself, and
    // text from it to the end must match.
    for (int offset = 0; offset <= text.size(); ++offset) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(accessible->offsetOf(accessible->positionOf(offset)), offset);
        EXPECT_EQ(t->text(offset, text.size()), text.mid(offset));
    }
    t->setCursorPosition(10);  // after "计数"
    EXPECT_EQ(t->cursorPosition(), 10);
    // A selection from character 7 to 12 must read back as exactly those five characters.
    t->setSelection(0, 7, 12);
    int start = -1, end = -1;
    t->selection(0, &start, &end);
    EXPECT_EQ(t->selectionCount(), 1);
    EXPECT_EQ(t->text(start, end), text.mid(7, 5));
    // Replacing characters 8 and 9 with one character must edit the buffer at the matching byte
    // range.
    accessible->editableTextInterface()->replaceText(8, 10, QStringLiteral("值"));
    EXPECT_EQ(QString::fromStdString(doc.buffer().text()), QString(text).replace(8, 2, QStringLiteral("值")));
}

// Each line holds every control character except the line breaks. After horizontal scrolling, the
// top half of the margins must look exactly as it did unscrolled.
TEST_F(EditorViewTest, ControlCharactersScrolledHalfOutOfViewStayOffTheMargins) {
    std::string text;
    for (int line = 0; line < 8; ++line) {
        for (char c = 1; c < 32; ++c)
            if (c != '\n' && c != '\r') text += c;
        text += '\n';
    }
    load("binary.c", text);
    QApplication::processEvents();
    const int margins = view->marginWidth(0) + view->marginWidth(1);
    const QImage unscrolled = view->grab().toImage();
    for (const unsigned long offset : {3ul, 7ul, 12ul, 40ul}) {
        SCOPED_TRACE(offset);
        view->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, offset);
        QApplication::processEvents();
        const QImage scrolled = view->grab().toImage();
        int spilled = 0;
        for (int y = 0; y < scrolled.height() / 2; ++y)
            for (int x = 0; x < margins; ++x) spilled += scrolled.pixel(x, y) != unscrolled.pixel(x, y);
        EXPECT_EQ(spilled, 0);
    }
}

// Ctrl+Shift+digit toggles numbered bookmark n on the cursor line, moving it if another line holds
// it, and Ctrl+digit jumps to it.
TEST_F(EditorViewTest, NumberedBookmarksFromTheKeyboard) {
    load("n.c", "0\n1\n2\n3\n");
    view->setCursorPosition(1, 0);
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(doc.buffer().lineFlags(1), lineFlagNumberedBookmark(3));
    view->setCursorPosition(2, 0);
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);  // moves: one line holds it
    EXPECT_EQ(doc.buffer().lineFlags(1), 0u);
    EXPECT_EQ(doc.buffer().lineFlags(2), lineFlagNumberedBookmark(3));
    view->setCursorPosition(0, 0);
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    int line = -1, index = -1;
    view->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    // Key_NumberSign with Ctrl+Shift is taken as bookmark 3 too.
    QTest::keyClick(view.get(), Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);  // toggles off
    EXPECT_EQ(doc.buffer().lineFlags(2), 0u);
    // With the bookmark gone, jumping to it fails.
    EXPECT_FALSE(view->GoToNumberedBookmark(3));
    // None of the keystrokes typed anything into the text.
    EXPECT_EQ(doc.buffer().text(), "0\n1\n2\n3\n");
}

TEST_F(EditorViewTest, GoToFarLineScrollsItIntoView) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "line\n";
    load("long.c", text);
    view->GoToLineAndMark(400, LINE_FLAG_LOCATED, true, true);
    const int first = view->firstVisibleLine();
    EXPECT_LE(first, 400);
    EXPECT_GT(first + static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)), 400);
}

// OnChangeTabSize and Ctrl+Tab switch between 4 and 8 and write each choice to the profile without
// inserting a tab. Ctrl+wheel steps the font by 10 per notch and clamps at both ends.
TEST_F(EditorViewTest, TabSizeToggleAndFontZoomReachTheProfileClamped) {
    load("t.c", "x\n");
    EXPECT_EQ(view->tabSize(), 4);
    view->OnChangeTabSize();
    EXPECT_EQ(view->tabSize(), 8);
    EXPECT_EQ(view->tabWidth(), 8);
    EXPECT_EQ(profileInt("TabSize"), 8);
    QTest::keyClick(view.get(), Qt::Key_Tab, Qt::ControlModifier);  // Ctrl+Tab
    EXPECT_EQ(view->tabSize(), 4);
    EXPECT_EQ(profileInt("TabSize"), 4);
    EXPECT_EQ(doc.buffer().text(), "x\n");

    auto wheel = [this](int delta, Qt::KeyboardModifiers mods) {
        // A delta of 120 is one standard wheel notch in Qt's eighths of a degree.
        QWheelEvent e(QPointF(100, 50), view->viewport()->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(view->fontSize(), 130);
    EXPECT_EQ(profileInt("FontSize"), 130);
    for (int i = 0; i < 200; ++i) wheel(120, Qt::ControlModifier);
    EXPECT_EQ(profileInt("FontSize"), EditorSettings::kMaxFontSize);
    for (int i = 0; i < 200; ++i) wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(profileInt("FontSize"), EditorSettings::kMinFontSize);
    // The margin width follows the font size, one third of it.
    EXPECT_EQ(view->GetMarginWidth(), EditorSettings::kMinFontSize / 3);

    // A new view starts from the profile.
    CIDEView other(doc, profile);
    // A new view reads font and tab size from the profile when it is built.
    EXPECT_EQ(other.fontSize(), EditorSettings::kMinFontSize);
    EXPECT_EQ(other.tabSize(), 4);
}

// Without Control, one notch down scrolls by a single line and leaves the font alone.
TEST_F(EditorViewTest, WheelWithoutControlScrollsOneLine) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "x\n";
    load("s.c", text);
    QWheelEvent e(QPointF(100, 50), view->viewport()->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
    EXPECT_EQ(view->firstVisibleLine(), 1);
    EXPECT_EQ(view->fontSize(), 120);
}

// Commenting puts "//" before each line the selection touches, but a selection ending at column 0
// leaves that line out. The change is one undo step, and the cursor ends at the selection's end
// with nothing selected.
TEST_F(EditorViewTest, CommentAndUncommentKeepTheBuffersLineEnds) {
    load("c.c", "a;\nb;\nc;\n");
    view->setSelection(0, 0, 2, 0);  // two whole lines, ending at the start of the third
    view->OnCommentSelection();
    EXPECT_EQ(doc.buffer().text(), "//a;\n//b;\nc;\n");
    int line = -1, index = -1;
    view->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_FALSE(view->hasSelectedText());
    view->undo();  // one undo step
    EXPECT_EQ(doc.buffer().text(), "a;\nb;\nc;\n");

    // After commenting both lines, the wider selection to column 4 covers the two added
    // characters, and uncommenting removes them.
    view->setSelection(0, 0, 1, 2);
    view->OnCommentSelection();
    view->setSelection(0, 0, 1, 4);
    view->OnUncommentSelection();
    EXPECT_EQ(doc.buffer().text(), "a;\nb;\nc;\n");

    // Nothing happens without a selection or in a read-only view.
    view->OnCommentSelection();
    // The call before had no selection, this one runs in a read-only view; neither may change the
    // text.
    view->setSelection(0, 0, 0, 2);
    view->setReadOnly(true);
    view->OnCommentSelection();
    EXPECT_EQ(doc.buffer().text(), "a;\nb;\nc;\n");
}

// In .asm files the prefix is ';' at column 0, before any indentation. Uncommenting removes just
// that one, keeping the line's own ";x" comment and its CRLF.
TEST_F(EditorViewTest, AssemblerCommentsUseSemicolons) {
    load("a.asm", "nop\r\n  ;x\r\n");
    view->selectAll();
    view->OnCommentSelection();
    EXPECT_EQ(doc.buffer().text(), ";nop\r\n;  ;x\r\n");
    view->selectAll();
    view->OnUncommentSelection();
    EXPECT_EQ(doc.buffer().text(), "nop\r\n  ;x\r\n");
}

// Quoted includes are looked up in the project folder, then in the install's
// picc_compiler/include. An angle include gets no Open File item, so its menu has 11 actions
// instead of 12.
TEST_F(EditorViewTest, ContextMenuOffersQuotedIncludesAndOpensThem) {
    host.folder = dir.path();
    host.install = dir.path() + "/install";
    load("i.c", "#include \"dev.h\"\n#include <stdio.h>\n#include \"lib.h\"\n#include \"none.h\"\n");
    ASSERT_TRUE(quenlor::writeFileAtomically(dir.path() + "/dev.h", "x"));
    ASSERT_TRUE(std::filesystem::create_directories(host.install + "/picc_compiler/include"));
    ASSERT_TRUE(quenlor::writeFileAtomically(host.install + "/picc_compiler/include/lib.h", "x"));

    std::unique_ptr<QMenu> menu(view->BuildContextMenu(pointOf(0, 2)));
    ASSERT_EQ(menu->actions().size(), 12);
    EXPECT_EQ(menu->actions().at(4)->objectName(), "246");
    EXPECT_EQ(menu->actions().at(4)->text(), "Open File dev.h");
    // The Open File item sits right after a separator.
    EXPECT_EQ(menu->actions().at(3)->isSeparator(), true);
    menu->actions().at(4)->trigger();
    EXPECT_EQ(host.opened, std::vector<std::string>{dir.path() + "/dev.h"});

    menu.reset(view->BuildContextMenu(pointOf(1, 2)));
    EXPECT_EQ(menu->actions().size(), 11);

    menu.reset(view->BuildContextMenu(pointOf(2, 2)));
    menu->actions().at(4)->trigger();
    EXPECT_EQ(host.opened.back(), host.install + "/picc_compiler/include/lib.h");

    menu.reset(view->BuildContextMenu(pointOf(3, 2)));
    menu->actions().at(4)->trigger();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    // A header found in neither place gives one message naming it instead of opening anything.
    EXPECT_EQ(ui.fake.messages[0].text, QString::fromUtf8("未找到文件:none.h"));

    // Menu commands the frame serves come out as requests.
    menu.reset(view->BuildContextMenu(pointOf(1, 2)));
    std::vector<int> requested;
    // Commands the frame serves are not run by the view: triggering them emits commandRequested
    // with their id.
    QObject::connect(view.get(), &CIDEView::commandRequested, [&](int c) { requested.push_back(c); });
    for (QAction* a : menu->actions())
        if (a->objectName() == "32947" || a->objectName() == "32816") a->trigger();
    // The order follows the menu, not the order of the names checked.
    EXPECT_EQ(requested, (std::vector<int>{32816, 32947}));
}

TEST_F(EditorViewTest, MarginDoubleClickTogglesBreakpointUnlessRunning) {
    load("d.c", "a\nb\nc\n");
    // x=3 is inside the left margin, with y taken from the second line.
    const QPoint margin(3, pointOf(1, 0).y());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, margin);
    EXPECT_EQ(host.toggledLines, std::vector<int>{1});
    host.state = kRunRunning;
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, margin);
    EXPECT_EQ(host.toggledLines.size(), 1u);
    host.state = kRunEdit;
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(2, 0));  // in the text
    EXPECT_EQ(host.toggledLines.size(), 1u);
}

// Tips appear only while the target is halted and only after their read is answered. A stale
// answer, from a word the mouse left or a target that ran on, is dropped.
TEST_F(EditorViewTest, SymbolTipsShowTheBytesReadWhileHalted) {
    load("v.c", "counter = table + spare;\n  \n");
    // Reads add the RAM start 0x100 to a symbol's address, so counter reads 0x121 and table's two
    // bytes are 0x130 and 0x131.
    host.symbols["counter"] = tipSymbol(2, 0x21);
    host.symbols["table"] = tipSymbol(1, 0x30, 2);
    host.symbols["spare"] = tipSymbol(0, 0x1A3);
    host.ram = 0x100;
    host.memory = {{0x121, 0x5A}, {0x130, 0x2C}, {0x131, 0x01}};
    EXPECT_EQ(view->GetWordUnderMouse(pointOf(0, 3)), "counter");
    EXPECT_EQ(view->GetWordUnderMouse(pointOf(0, 7)), "");  // the blank
    EXPECT_EQ(view->GetWordUnderMouse(pointOf(1, 1)), "");

    view->UpdateSymbolTip(pointOf(0, 3));
    EXPECT_TRUE(view->currentTipText().isEmpty());  // not halted
    EXPECT_TRUE(host.reads.empty());

    // The tip waits for its byte; the view does not.
    host.state = kRunHalted;
    view->UpdateSymbolTip(pointOf(0, 3));
    // The tip stays empty until the read is answered, and the view does not block meanwhile.
    EXPECT_EQ(host.reads, std::vector<uint32_t>{0x121});
    EXPECT_TRUE(view->currentTipText().isEmpty());
    host.answerReads();
    EXPECT_EQ(view->currentTipText(), "counter (0x0021) = 0x5A ");
    auto* tip = view->findChild<QLabel*>("SymbolTip");
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    view->UpdateSymbolTip(pointOf(0, 4));  // same word: not rebuilt
    EXPECT_EQ(host.reads.size(), 1u);

    // Another word: the old tip goes at once, the block's values come with its read.
    view->UpdateSymbolTip(pointOf(0, 12));
    EXPECT_FALSE(tip->isVisible());
    ASSERT_EQ(host.pendingReads.size(), 1u);
    EXPECT_EQ(host.pendingReads[0].address, 0x130u);
    // A block asks for its whole size in one read.
    EXPECT_EQ(host.pendingReads[0].count, 2u);
    host.answerReads();
    // table has no element widths, so its two bytes are listed singly.
    EXPECT_EQ(view->currentTipText(), "table (0x0030)=0x2c 0x01 ");
    EXPECT_TRUE(tip->isVisible());
    // A label reads nothing.
    view->UpdateSymbolTip(pointOf(0, 20));
    EXPECT_EQ(view->currentTipText(), " Label Address: 0x01A3 ");
    EXPECT_TRUE(host.pendingReads.empty());

    // A read that comes back after the mouse moved on, or after the target
    // ran on, shows nothing.
    view->UpdateSymbolTip(pointOf(0, 3));
    // Moving to the blank before the answer makes the pending read stale.
    view->UpdateSymbolTip(pointOf(0, 7));
    EXPECT_FALSE(tip->isVisible());
    host.answerReads();
    EXPECT_TRUE(view->currentTipText().isEmpty());
    EXPECT_FALSE(tip->isVisible());
    view->UpdateSymbolTip(pointOf(0, 3));
    // The target leaves the halted state before answering, which drops this answer as well.
    host.state = kRunRunning;
    host.answerReads();
    EXPECT_FALSE(tip->isVisible());
    // While running, no tip is built and nothing is read.
    view->UpdateSymbolTip(pointOf(0, 3));
    EXPECT_FALSE(tip->isVisible());

    // Leaving the view takes the tip away; back over the same word it is read again.
    host.state = kRunHalted;
    view->UpdateSymbolTip(pointOf(0, 3));
    host.answerReads();
    EXPECT_TRUE(tip->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_FALSE(tip->isVisible());
    // Leaving also forgets the last word, so pointing at it again issues a new read.
    host.reads.clear();
    view->UpdateSymbolTip(pointOf(0, 3));
    host.answerReads();
    EXPECT_EQ(host.reads, std::vector<uint32_t>{0x121});
    EXPECT_TRUE(tip->isVisible());
}

}  // namespace
}  // namespace quenlor::ide

/*
 * Tests the editable list control and its header by driving real widgets with simulated clicks,
 * keys and wheel events. The fixture shows a RecordingList with three columns in an active host
 * window, next to a second line edit that can take the focus away. Each test inspects the in-place
 * editor (its cell, geometry, text and focus), the stored cell texts, and the begin and end
 * records the overridden hooks collect. The header tests check autofit proportions, then paint the
 * header and scan the grabbed pixels for text alignment, elision and the pressed offset. SetUp
 * must leave the host active before any key is sent, or the editor never gets the focus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QSignalSpy>
#include <QTest>
#include <tuple>
#include <vector>

#include "gui/list_layout.h"
#include "gui/my_edit.h"
#include "gui/my_header_ctrl.h"
#include "gui/my_list_ctrl.h"
#include "gui/window_style.h"
#include "qt_app.h"

namespace {

using namespace quenlor::gui;
using Edit = std::tuple<int, int, QString>;

// What the IDE's watch lists do: override the label-edit hooks.
class RecordingList : public CMyListCtrl {
public:
    // The base receives "New", and EditingPastTheEndAppendsARow expects that text in the first
    // column of an appended row.
    RecordingList() : CMyListCtrl(QStringLiteral("New")) {}
    // Each hook call appends (row, column, text) in call order; tests compare back() and the two
    // sizes.
    std::vector<Edit> begins, ends;

protected:
    // Records, then forwards to the base so its own begin handling still runs; text is the cell's
    // text before editing.
    void OnBeginLabelEdit(int row, int column, const QString& text) override {
        begins.emplace_back(row, column, text);
        CMyListCtrl::OnBeginLabelEdit(row, column, text);
    }
    // text is what the edit ended with: the typed text when committed, the original text after
    // Escape.
    void OnEndLabelEdit(int row, int column, const QString& text) override {
        ends.emplace_back(row, column, text);
        CMyListCtrl::OnEndLabelEdit(row, column, text);
    }
};

class ListCtrlTest : public ::testing::Test {
protected:
    // Widths 60, 80 and 100 give columns at 0..60, 61..140 and 141..240, because a column owns
    // both of its borders (see ColumnUnderAPointIncludesBothEnds). A click at x 250 therefore hits
    // no column. The edit-labels style is what makes clicks open an editor.
    void SetUp() override {
        guitest::app();
        host.resize(600, 400);
        ASSERT_TRUE(list.Create(kWsChild | kWsVisible | kLvsEditLabels, QRect(0, 0, 400, 300), &host, 0x3E9));
        list.setColumnCount(3);
        list.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Value")});
        list.setColumnWidth(0, 60);
        list.setColumnWidth(1, 80);
        list.setColumnWidth(2, 100);
        other.setParent(&host);
        other.setGeometry(450, 350, 50, 20);
        host.show();
        // Without an active window, neither focus changes nor key clicks reach the editor, so
        // SetUp waits until the activation is done.
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(guitest::waitFor([&] { return host.isActiveWindow(); }));
    }
    // Resets the row count and writes "r<row>c<col>" into every cell, so a test can tell which
    // cell a text came from. Tests call it again after edits to restore the texts.
    void rows(int n) {
        list.setRowCount(n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < 3; ++c) list.SetCellText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    // x is the column's left edge, shifted by the negated horizontal scroll value, plus dx; y is
    // the middle of the row. Example: column 1 with dx 10 and no scroll gives 60 + 10 = 70.
    QPoint cellPoint(int row, int column, int dx = 10) const {
        return {columnLeft(list.ColumnWidths(), -list.horizontalScrollBar()->value(), column) + dx,
                list.rowViewportPosition(row) + list.rowHeight(row) / 2};
    }
    // Null when no editor is open, or when the open editor is not a CEditCell.
    CEditCell* editor() const { return qobject_cast<CEditCell*>(list.m_pEditCell.data()); }
    void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w, Qt::Key(k), mods); }

    QWidget host;
    RecordingList list;
    QLineEdit other;
};

TEST_F(ListCtrlTest, AClickEditsExactlyThatCellAndEnterStoresItThere) {
    rows(6);
    struct Case {
        int row, column, dx;
    };
    // dx 0 is the column's left border, which belongs to the column before.
    for (const Case& c : {Case{3, 2, 10}, Case{0, 0, 5}, Case{5, 1, 79}, Case{2, 2, 0}}) {
        // With dx 0 the point is the left border of c.column. Example: column 2 starts at 140,
        // which belongs to column 1's range 61..140, so the editor opens on column 1.
        const int column = c.dx == 0 ? c.column - 1 : c.column;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellPoint(c.row, c.column, c.dx));
        CEditCell* e = editor();
        ASSERT_NE(e, nullptr) << c.row << "," << c.column;
        EXPECT_EQ(e->m_nRow, c.row);
        EXPECT_EQ(e->m_nColumn, column);
        EXPECT_EQ(list.m_nCurColumn, column);
        EXPECT_EQ(e->objectName(), QStringLiteral("1001"));
        EXPECT_TRUE(e->hasFocus());
        // The editor's rectangle comes from cellEditorRect, using a row that spans the whole
        // viewport width and the column's unscrolled left edge.
        const QRect rowBounds(0, list.rowViewportPosition(c.row), list.viewport()->width(), list.rowHeight(c.row));
        EXPECT_EQ(e->geometry(), cellEditorRect(columnLeft(list.ColumnWidths(), 0, column), list.columnWidth(column),
                                               list.viewport()->width(), rowBounds));
        EXPECT_EQ(e->text(), QStringLiteral("r%1c%2").arg(c.row).arg(column));
        // The editor opens with its whole text selected, so the typed "typed" replaces the text
        // instead of being appended to it.
        EXPECT_EQ(e->selectedText(), e->text());
        QTest::keyClicks(e, QStringLiteral("typed"));
        key(e, Qt::Key_Return);
        EXPECT_EQ(list.CellText(c.row, column), QStringLiteral("typed"));
        ASSERT_FALSE(list.ends.empty());
        EXPECT_EQ(list.ends.back(), Edit(c.row, column, QStringLiteral("typed")));
        EXPECT_EQ(list.begins.back(), Edit(c.row, column, QStringLiteral("r%1c%2").arg(c.row).arg(column)));
        // Restores the texts, so the next case finds "r<row>c<col>" again.
        rows(6);
    }
    // Every edit that began also ended; none was left open between cases.
    EXPECT_EQ(list.begins.size(), list.ends.size());

    // A click on another cell ends the open edit in the cell it was opened on.
    ASSERT_NE(list.EditSubItem(3, 2), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("moved"));
    // The click on (1,0) first commits the edit open on (3,2), then opens a new editor on (1,0).
    // Column 0 of row 3 is left untouched.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellPoint(1, 0));
    EXPECT_EQ(list.CellText(3, 2), QStringLiteral("moved"));
    EXPECT_EQ(list.CellText(3, 0), QStringLiteral("r3c0"));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->m_nRow, 1);
    EXPECT_EQ(editor()->m_nColumn, 0);
    // Escape closes this editor, so the checks below start with no editor open.
    key(editor(), Qt::Key_Escape);
    rows(6);

    // Right of the last column, and below the last row: no editor.
    list.ends.clear();
    // x 250 lies past column 2's end at 240. The y value is 60 pixels below the top of row 5, the
    // last of the six rows.
    for (QPoint p : {QPoint(250, cellPoint(1, 0).y()), QPoint(20, list.rowViewportPosition(5) + 60)}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, p);
        // The editor may be destroyed later, not at once, so the test polls until it is gone.
        ASSERT_TRUE(guitest::waitFor([&] { return editor() == nullptr; }));
    }
    // No edit was open during these clicks, so the end hook must not run.
    EXPECT_TRUE(list.ends.empty());
}

TEST_F(ListCtrlTest, WithoutTheEditLabelsStyleAClickOnlySelects) {
    rows(3);
    // Writes the style field directly after Create, which drops the edit-labels flag.
    list.m_dwStyle = kWsChild | kWsVisible;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellPoint(1, 1));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(list.currentRow(), 1);
    // The right click lands on row 2, but the current row stays 1.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, cellPoint(2, 1));
    EXPECT_EQ(list.currentRow(), 1);  // a right click does nothing
}

// Editing the row at index rowCount appends one row. Its first cell gets the "New" text, and its
// second cell copies the row above: here "int" from cell (1,1).
TEST_F(ListCtrlTest, EditingPastTheEndAppendsARow) {
    rows(2);
    list.SetCellText(1, 1, QStringLiteral("int"));
    QLineEdit* e = list.EditSubItem(2, 2);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.CellText(2, 0), QStringLiteral("New"));
    EXPECT_EQ(list.CellText(2, 1), QStringLiteral("int"));
    EXPECT_EQ(editor()->m_nRow, 2);
    EXPECT_EQ(editor()->m_nColumn, 2);

    // Further than one row past the end: one row is added, no editor opens.
    EXPECT_EQ(list.EditSubItem(10, 0), nullptr);
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.EditSubItem(-1, 0), nullptr);
}

// With no row above to copy from, the type cell stays empty.
TEST_F(ListCtrlTest, EditingAnEmptyListAddsARowWithAnEmptyType) {
    ASSERT_NE(list.EditSubItem(0, 1), nullptr);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.CellText(0, 0), QStringLiteral("New"));
    EXPECT_EQ(list.CellText(0, 1), QString());
    // The first two columns take 60 + 80 = 140 pixels, and the last column is stretched over the
    // rest of the viewport.
    EXPECT_GE(list.columnWidth(2), list.viewport()->width() - 140);  // the last column fills the list
}

// A column 4 pixels wide is refused and 5 is accepted. Columns 3 and -1 lie outside the three
// columns that exist.
TEST_F(ListCtrlTest, NarrowAndMissingColumnsAreRefused) {
    rows(3);
    list.setColumnWidth(1, 4);
    EXPECT_EQ(list.EditSubItem(0, 1), nullptr);
    list.setColumnWidth(1, 5);
    EXPECT_NE(list.EditSubItem(0, 1), nullptr);
    EXPECT_EQ(list.EditSubItem(0, 3), nullptr);
    EXPECT_EQ(list.EditSubItem(0, -1), nullptr);
}

// Column 3 starts at 60 + 80 + 900 = 1040, off the right side. Opening it scrolls until its left
// edge is at x 0, and cellEditorRect then insets the editor to x 4. Opening column 0 scrolls back
// to 0.
TEST_F(ListCtrlTest, ACellOffTheLeftOrRightScrollsToTheClientsLeftEdge) {
    rows(3);
    list.setColumnWidth(2, 900);
    list.setColumnCount(4);
    list.setColumnWidth(3, 500);
    ASSERT_NE(list.EditSubItem(1, 3), nullptr);
    EXPECT_EQ(columnLeft(list.ColumnWidths(), -list.horizontalScrollBar()->value(), 3), 0);
    EXPECT_EQ(editor()->geometry().left(), 4);
    ASSERT_NE(list.EditSubItem(1, 0), nullptr);
    EXPECT_EQ(list.horizontalScrollBar()->value(), 0);
}

// Keys sent to the list itself (not to an editor) leave the current row at 2.
TEST_F(ListCtrlTest, ArrowsLeaveTheSelectionAloneAndDeleteRemovesTheMarkedRow) {
    rows(5);
    list.selectRow(2);
    list.setFocus();
    for (int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_PageDown, Qt::Key_A}) {
        key(&list, k);
        EXPECT_EQ(list.currentRow(), 2) << std::hex << k;
    }
    // A window-level Delete shortcut is added to show that the list takes the key itself.
    QAction del(&host);
    del.setShortcut(Qt::Key_Delete);
    host.addAction(&del);
    QSignalSpy frameDelete(&del, &QAction::triggered);
    // Delete removes the selected row 2 and the host's action is not triggered; row 3's texts move
    // up into index 2.
    key(&list, Qt::Key_Delete);
    EXPECT_EQ(frameDelete.count(), 0);
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.CellText(2, 0), QStringLiteral("r3c0"));
}

// Escape restores the original text, while Return, Up, Down and a focus change all commit the
// typed text. In every case the end hook runs exactly once, and the endLabelEdit signal carries
// the same (row, column, text) as the hook.
TEST_F(ListCtrlTest, EscapeEndsWithTheInitialTextEnterArrowsAndFocusLossCommit) {
    rows(4);
    struct Case {
        int key;  // 0: the focus moves elsewhere
        bool commits;
    };
    for (const Case& c : {Case{Qt::Key_Escape, false}, Case{Qt::Key_Return, true}, Case{Qt::Key_Up, true},
                          Case{Qt::Key_Down, true}, Case{0, true}}) {
        list.SetCellText(1, 2, QStringLiteral("old"));
        list.ends.clear();
        // The spies are created for each case, so counts start at 0 for every edit.
        QSignalSpy begin(&list, &CMyListCtrl::beginLabelEdit), end(&list, &CMyListCtrl::endLabelEdit);
        QPointer<QLineEdit> e = list.EditSubItem(1, 2);
        ASSERT_TRUE(e);
        ASSERT_EQ(begin.count(), 1);
        // The third argument of beginLabelEdit is the text before editing.
        EXPECT_EQ(begin.at(0).at(2).toString(), QStringLiteral("old"));
        QTest::keyClicks(e, QStringLiteral("new"));
        if (c.key)
            key(e, c.key);
        else
            other.setFocus();
        // QPointer becomes null once the editor object is deleted, which can happen after the key
        // event returns.
        ASSERT_TRUE(guitest::waitFor([&] { return e.isNull(); }));
        const QString expected = c.commits ? QStringLiteral("new") : QStringLiteral("old");
        EXPECT_EQ(list.CellText(1, 2), expected) << std::hex << c.key;
        ASSERT_EQ(list.ends.size(), 1u);
        EXPECT_EQ(list.ends[0], Edit(1, 2, expected));
        ASSERT_EQ(end.count(), 1);
        EXPECT_EQ(end.at(0).at(0).toInt(), 1);
        EXPECT_EQ(end.at(0).at(1).toInt(), 2);
        EXPECT_EQ(end.at(0).at(2).toString(), expected);
    }
}

// The editor's own keys move it to another row in the same column and commit the edit left behind.
// Ctrl+End goes to the last row, 29, and Ctrl+Home to row 0. PageDown and PageUp move by
// CountPerPage rows and clamp at both ends: PageUp at row 0 stays at 0, and PageDown from row 28
// stops at 29.
TEST_F(ListCtrlTest, EditorKeysOpenOtherRowsOfTheSameColumn) {
    rows(30);
    ASSERT_NE(list.EditSubItem(3, 1), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("x"));
    key(editor(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->m_nRow, 29);
    EXPECT_EQ(editor()->m_nColumn, 1);
    EXPECT_EQ(list.CellText(3, 1), QStringLiteral("x"));  // the edit left behind was committed
    key(editor(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(editor()->m_nRow, 0);
    const int page = list.CountPerPage();
    ASSERT_GT(page, 1);
    key(editor(), Qt::Key_PageDown);
    EXPECT_EQ(editor()->m_nRow, page);
    key(editor(), Qt::Key_PageUp);
    EXPECT_EQ(editor()->m_nRow, 0);
    key(editor(), Qt::Key_PageUp);
    EXPECT_EQ(editor()->m_nRow, 0);
    list.EditSubItem(28, 1);
    key(editor(), Qt::Key_PageDown);
    EXPECT_EQ(editor()->m_nRow, 29);

    // Tab is dropped: the focus stays in the editor.
    CEditCell* e = editor();
    key(e, Qt::Key_Tab);
    EXPECT_TRUE(e->hasFocus());
}

// As text is typed, the editor widens to at least the text's advance plus 5 pixels. Once the text
// is far wider than the list, the editor's right edge stops at the viewport's last pixel.
TEST_F(ListCtrlTest, TheEditorGrowsWithItsTextUpToTheList) {
    rows(2);
    ASSERT_NE(list.EditSubItem(0, 0), nullptr);
    QPointer<CEditCell> e = editor();
    const int start = e->width();
    QTest::keyClicks(e, QStringLiteral("a rather long text"));
    EXPECT_GT(e->width(), start);
    EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(e->text()) + 5);
    QTest::keyClicks(e, QString(200, QLatin1Char('w')));
    EXPECT_EQ(e->geometry().right(), list.viewport()->width() - 1);
}

TEST_F(ListCtrlTest, ScrollingTheListEndsTheEdit) {
    rows(100);
    QPointer<QLineEdit> e = list.EditSubItem(0, 1);
    ASSERT_TRUE(e);
    QTest::keyClicks(e, QStringLiteral("w"));
    // The wheel event goes straight to the viewport; a delta of -120 is one notch down. Scrolling
    // commits the typed "w" and closes the editor.
    QWheelEvent wheel(QPointF(10, 10), list.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.viewport(), &wheel);
    ASSERT_TRUE(guitest::waitFor([&] { return e.isNull(); }));
    EXPECT_EQ(list.CellText(0, 1), QStringLiteral("w"));
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
}

// The parent's width is 200. In the second case, excluded column 1 keeps 60, and the other columns
// share the remaining 140 in the ratio 100:300, giving 35 and 105. Widths that sum to 0 stay 0.
TEST(HeaderCtrl, AutofitSharesTheParentsWidth) {
    guitest::app();
    struct Case {
        std::vector<int> widths;
        int excluded, excludedWidth;
        std::vector<int> fitted;
    };
    const Case cases[] = {
        {{100, 300}, -1, 0, {50, 150}},
        {{100, 60, 300}, 1, 60, {35, 60, 105}},
        {{0, 0}, -1, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.resize(200, 100);
        QStandardItemModel model(1, int(c.widths.size()));
        CMyHeaderCtrl header(&parent);
        header.setModel(&model);
        header.setMinimumSectionSize(0);
        for (size_t i = 0; i < c.widths.size(); ++i) header.resizeSection(int(i), c.widths[i]);
        // m_bAutofit is still false here, so this call must change nothing.
        header.Autofit(c.excluded, c.excludedWidth);  // off: nothing changes
        EXPECT_EQ(header.sectionSize(0), c.widths[0]);
        header.m_bAutofit = true;
        header.Autofit(c.excluded, c.excludedWidth);
        for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(header.sectionSize(int(i)), c.fitted[i]) << i;
    }
    QWidget parent;
    parent.resize(200, 100);
    QStandardItemModel model(1, 2);
    CMyHeaderCtrl header(&parent);
    header.setModel(&model);
    header.resizeSection(0, 100);
    header.resizeSection(1, 300);
    // SetAutofit(true) fits the sections at once: 100:300 over 200 gives section 1 a width of 150.
    header.SetAutofit(true);
    EXPECT_EQ(header.sectionSize(1), 150);
    // A section with no image set reports -1.
    EXPECT_EQ(header.GetItemImage(1), -1);
    header.SetItemImage(1, 4);
    EXPECT_EQ(header.GetItemImage(1), 4);
}

TEST(HeaderCtrl, TextsAreElidedInsideTheirItemAndAlignedByFormat) {
    guitest::app();
    QStandardItemModel model(1, 3);
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("R"));
    model.setHeaderData(0, Qt::Horizontal, int(Qt::AlignRight), Qt::TextAlignmentRole);
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    model.setHeaderData(2, Qt::Horizontal, QStringLiteral("L"));
    CMyHeaderCtrl header;
    header.setModel(&model);
    for (int i = 0; i < 3; ++i) header.resizeSection(i, 100);
    header.resize(300, 24);
    header.show();
    QImage image = header.grab().toImage();
    // One space width, used as the minimum margin that the elided text keeps inside its section.
    const int blank = header.fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // The text pixels: dark ones, away from the section borders.
    auto inkColumns = [&](int from, int to) {
        std::vector<int> xs;
        for (int x = from + 2; x < to - 2; ++x)
            for (int y = 3; y < image.height() - 3; ++y)
                if (qGray(image.pixel(x, y)) < 100) {
                    xs.push_back(x);
                    break;
                }
        return xs;
    };
    const std::vector<int> right = inkColumns(0, 100), elided = inkColumns(100, 200), left = inkColumns(200, 300);
    ASSERT_FALSE(right.empty());
    ASSERT_FALSE(elided.empty());
    ASSERT_FALSE(left.empty());
    // The right-aligned text starts in the right half of its section, and the left-aligned text
    // ends before the middle of its section.
    EXPECT_GT(right.front(), 50);
    EXPECT_LT(left.back(), 250);
    EXPECT_GE(elided.front(), 100 + 2 * blank);
    EXPECT_LT(elided.back(), 200 - 2 * blank);

    // A pressed item's text moves 1 pixel right.
    QTest::mousePress(header.viewport(), Qt::LeftButton, {}, QPoint(250, 12));
    image = header.grab().toImage();
    const std::vector<int> pressed = inkColumns(200, 300);
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(250, 12));
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed.front(), left.front() + 1);
    image = header.grab().toImage();
    EXPECT_EQ(inkColumns(200, 300).front(), left.front());
}

}  // namespace

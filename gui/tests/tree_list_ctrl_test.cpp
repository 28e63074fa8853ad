/*
 * Exercises the tree-list control in two stages. First it tests the pure helpers: comparing names,
 * reading and writing newline-separated record fields, mapping an x position to a column, placing
 * edit boxes and eliding text. Then it drives a live control inside a shown host window. The
 * fixture builds columns of 120, 100 and 90 pixels under a header placed above the tree, and sends
 * clicks to the viewport at a chosen x on an item's row. An item's user data decides which columns
 * a click opens for editing. Accepting a name on the new-entry row (data 0) sets its data to 1 and
 * appends another empty entry row.
 */
#include "gui/tree_list_ctrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include "gui/list_layout.h"
#include "gui/window_style.h"
#include "qt_app.h"

namespace {

using namespace quenlor::gui;

// The cases show the rule. When the text before a digit run matches without regard to case, the
// runs compare by numeric value, whatever their length and leading zeros. Equal values fall back
// to text order, and different prefixes compare as case-insensitive text. Descending flips the
// sign. Example: R10 vs R2 has the matching prefix R, and 10 > 2, so the result is 1 ascending and
// -1 descending.
TEST(TreeListPure, CompareFuncTakesNumbersByValueAfterEqualPrefixes) {
    struct Case {
        const char* a;
        const char* b;
        bool ascending;
        int result;
    };
    const Case cases[] = {
        {"R1", "R2", true, -1},
        {"R10", "R2", true, 1},
        {"R2", "R10", true, -1},
        {"R10", "R10", true, 0},
        {"r10", "R2", true, 1},      // prefixes equal without case
        {"R01", "R1", true, -1},     // equal numbers: the texts decide
        {"A10", "B2", true, -1},     // different prefixes: as text
        {"B2", "A10", true, 1},
        {"abc", "ABD", true, -1},
        {"ABC", "abc", true, 0},
        {"R", "R2", true, -1},
        {"X123456789012345678901234567890", "X99", true, 1},  // runs of any length
        {"X99999999999999999999", "X100000000000000000000", true, -1},
        {"X0000000000000000000000007", "X8", true, -1},
        {"R1", "R2", false, 1},      // descending
        {"R10", "R2", false, -1},
        {"same", "same", false, 0},
        {"", "", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMyTreeListCtrl::CompareFunc(QString::fromLatin1(c.a), QString::fromLatin1(c.b), c.ascending),
                  c.result)
            << c.a << " vs " << c.b << (c.ascending ? "" : " descending");
}

TEST(TreeListPure, RecordFields) {
    struct Case {
        const char* text;
        int column;
        const char* set;  // null: read only
        const char* field;
        const char* after;
    };
    // Fields are separated by newlines. A negative column, or a column past the last field, reads
    // as empty. Setting column 3 of "a" pads with two empty fields before x.
    const Case cases[] = {
        {"a\nb\nc", 0, nullptr, "a", "a\nb\nc"},
        {"a\nb\nc", 2, nullptr, "c", "a\nb\nc"},
        {"a\nb\nc", 3, nullptr, "", "a\nb\nc"},   // missing field
        {"a", -1, nullptr, "", "a"},
        {"a\nb\nc", 1, "B", "B", "a\nB\nc"},
        {"a", 3, "x", "x", "a\n\n\nx"},           // appended past the end
        {"", 0, "n", "n", "n"},
        {"a\n\nc", 1, nullptr, "", "a\n\nc"},
    };
    for (const Case& c : cases) {
        CTLItem item;
        item.m_strText = QString::fromLatin1(c.text);
        if (c.set) item.SetSubstring(c.column, QString::fromLatin1(c.set));
        EXPECT_EQ(item.GetSubstring(c.column), QString::fromLatin1(c.field)) << c.text << " " << c.column;
        EXPECT_EQ(item.GetItemString(), QString::fromLatin1(c.after)) << c.text << " " << c.column;
    }
    // The copied item keeps its name, its second field and its user data, which are checked only
    // through the copy.
    CTLItem item;
    item.InsertItem(QStringLiteral("name"));
    item.SetSubstring(1, QStringLiteral("value"));
    item.m_dwData = 7;
    const CTLItem copy = item;
    EXPECT_EQ(copy.GetItemText(), QStringLiteral("name"));
    EXPECT_EQ(copy.GetSubstring(1), QStringLiteral("value"));
    EXPECT_EQ(copy.m_dwData, 7u);
}

TEST(TreeListPure, ColumnsEditRectanglesAndFittedTexts) {
    const std::vector<int> widths{100, 80};
    struct Hit {
        int x, column;
    };
    // Columns cover running sums, with the right edge inclusive. With widths 100 and 80, x 1 to
    // 100 is column 0, x 101 to 180 is column 1, and x 0 or 181 hits no column.
    for (const Hit& h : {Hit{0, -1}, Hit{1, 0}, Hit{100, 0}, Hit{101, 1}, Hit{180, 1}, Hit{181, -1}})
        EXPECT_EQ(columnAtRunningSum(widths, h.x), h.column) << h.x;

    const QRect row(0, 20, 300, 18);
    // Every edit box spans the row's height. Column 0 runs from 15 to 100, column 1 starts at 99
    // with width 80, column 2 starts at 178 with width 60, and an index past the widths gives a
    // null rectangle.
    EXPECT_EQ(treeEditRect({100, 80, 60}, 0, row), QRect(15, 20, 85, 18));
    EXPECT_EQ(treeEditRect({100, 80, 60}, 1, row), QRect(99, 20, 80, 18));
    EXPECT_EQ(treeEditRect({100, 80, 60}, 2, row), QRect(178, 20, 60, 18));
    EXPECT_EQ(treeEditRect({100, 80, 60}, 3, row), QRect());

    guitest::app();
    const QFontMetrics fm(QApplication::font());
    for (int width : {30, 60, 100, 200}) {
        // An 80-character string of W is cut to end in three dots. Whenever the dots alone fit,
        // the result also stays within the width minus 8 pixels.
        const QString fitted = CMyTreeListCtrl::FitItemText(fm, QString(80, QLatin1Char('W')), width);
        EXPECT_TRUE(fitted.endsWith(QStringLiteral("..."))) << width;
        if (fm.horizontalAdvance(QStringLiteral("...")) <= width - 8) {
            EXPECT_LE(fm.horizontalAdvance(fitted), width - 8) << width;
        }
    }
    // Text that already fits comes back unchanged, without dots.
    EXPECT_EQ(CMyTreeListCtrl::FitItemText(fm, QStringLiteral("ok"), 200), QStringLiteral("ok"));
}

class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        host.resize(500, 400);
        ASSERT_TRUE(tree.Create(kWsChild | kWsVisible, QRect(0, 30, 400, 300), &host, 0xE940));
        // The header is moved to the host's 30-pixel band above the tree, so the viewport
        // coordinates used by clicks begin below it.
        tree.Header().setParent(&host);
        tree.Header().setGeometry(0, 0, 400, 30);
        // Each InsertColumn returns the index it was given. The fourth argument comes back from
        // GetColumnAlign and the last is the width.
        EXPECT_EQ(tree.InsertColumn(0, QStringLiteral("Name"), 0, 120), 0);
        EXPECT_EQ(tree.InsertColumn(1, QStringLiteral("Value"), 1, 100), 1);
        EXPECT_EQ(tree.InsertColumn(2, QStringLiteral("Note"), 2, 90), 2);
        other.setParent(&host);
        other.setGeometry(450, 350, 40, 20);
        host.show();
        QApplication::setActiveWindow(&host);
        // The host is made the active window, and setup fails unless it becomes active before any
        // test clicks.
        ASSERT_TRUE(guitest::waitFor([&] { return host.isActiveWindow(); }));
    }
    // Clicks at the vertical middle of the item's visual rectangle. The x is in viewport
    // coordinates and so selects the column.
    void click(QTreeWidgetItem* item, int x) {
        const QRect r = tree.visualItemRect(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
    }

    QWidget host;
    CMyTreeListCtrl tree;
    QLineEdit other;
};

TEST_F(TreeListTest, ColumnsAreCountedAndFound) {
    EXPECT_EQ(tree.GetColumnsNum(), 3);
    EXPECT_EQ(tree.GetColumnsWidth(), 310);
    EXPECT_EQ(tree.GetColumnWidth(1), 100);
    EXPECT_EQ(tree.GetColumnAlign(0), 0);
    EXPECT_EQ(tree.GetColumnAlign(1), 1);
    EXPECT_EQ(tree.GetColumnAlign(2), 2);
    // With widths 120, 100 and 90 the total is 310. x 121 is the first pixel of column 1, and 311
    // lies past the last column.
    EXPECT_EQ(tree.GetColumn(121), 1);
    EXPECT_EQ(tree.GetColumn(311), -1);
    tree.Header().resizeSection(2, 40);
    // The width follows the live header: shrinking the third section to 40 gives 120 + 100 + 40 =
    // 260.
    EXPECT_EQ(tree.GetColumnsWidth(), 260);
}

TEST_F(TreeListTest, TheNewEntryRowTakesAnEditAndAppendsAFreshOne) {
    // The last argument is the row's user data, read back by GetItemData.
    QTreeWidgetItem* used = tree.InsertItem(0x4 | 0x8, QStringLiteral("PORTA"), 0, 0, 0, 0, 1);
    tree.SetItemText(used, 1, QStringLiteral("0x00"));
    QTreeWidgetItem* entry = tree.InsertItem0();
    EXPECT_EQ(tree.GetItemData(entry), 0u);
    // The count holds both rows: the used row and the new-entry row.
    EXPECT_EQ(tree.m_nItems, 2);

    // On the new-entry row only the name column opens an edit box. x 150 falls in the value
    // column.
    click(entry, 150);  // the value of the new-entry row is not edited
    EXPECT_EQ(tree.GetEditCtrl(), nullptr);
    click(entry, 40);
    CMyEdit* e = tree.GetEditCtrl();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->geometry(), tree.GetEditRect(entry, 0));
    QTest::keyClicks(e, QStringLiteral("count+1"));  // any character
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(tree.GetItemText(entry, 0), QStringLiteral("count+1"));
    // Accepting with Return does three things: it stores the text, switches the row's data from 0
    // to 1, and appends an empty new-entry row as the third top-level item, at list position 2.
    EXPECT_EQ(tree.GetItemData(entry), 1u);
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    QTreeWidgetItem* fresh = tree.GetTreeItem(2);
    EXPECT_EQ(tree.GetItemData(fresh), 0u);
    EXPECT_EQ(tree.GetItemText(fresh, 0), QString());
    EXPECT_EQ(tree.GetListItem(fresh), 2);

    // A used row edits its value; Escape keeps the old one.
    click(used, 150);
    e = tree.GetEditCtrl();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), QStringLiteral("0x00"));
    QTest::keyClicks(e, QStringLiteral("12"));
    QTest::keyClick(e, Qt::Key_Escape);
    // Escape discards the typed text and keeps the previous value. After a fresh click, the typed
    // text does replace the old value.
    EXPECT_EQ(tree.GetItemText(used, 1), QStringLiteral("0x00"));
    click(used, 150);
    QTest::keyClicks(tree.GetEditCtrl(), QStringLiteral("0x12"));
    QTest::keyClick(tree.GetEditCtrl(), Qt::Key_Return);
    EXPECT_EQ(tree.GetItemText(0, 1), QStringLiteral("0x12"));
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    // Reading a field past the end of the record gives an empty string.
    EXPECT_EQ(tree.GetItemText(0, 5), QString());
}

TEST_F(TreeListTest, UserDataDecidesWhichColumnsAClickEdits) {
    struct Case {
        uint32_t data;
        bool name, value;
    };
    // Data 1 opens both the name and the value, data 4 only the value, and data 2 or 8 only the
    // name. x 40, 150 and 250 land in the first, second and third columns.
    for (const Case& c : {Case{1, true, true}, Case{4, false, true}, Case{2, true, false}, Case{8, true, false}}) {
        tree.DeleteAllItems();
        QTreeWidgetItem* item = tree.InsertItem(0x4, QStringLiteral("X"), 0, 0, 0, 0, c.data);
        click(item, 40);
        EXPECT_EQ(tree.GetEditCtrl() != nullptr, c.name) << c.data;
        if (tree.GetEditCtrl()) QTest::keyClick(tree.GetEditCtrl(), Qt::Key_Escape);
        click(item, 150);
        EXPECT_EQ(tree.GetEditCtrl() != nullptr, c.value) << c.data;
        if (tree.GetEditCtrl()) QTest::keyClick(tree.GetEditCtrl(), Qt::Key_Escape);
        click(item, 250);  // the third column is never edited
        EXPECT_EQ(tree.GetEditCtrl(), nullptr) << c.data;
    }
    // DeleteAllItems resets the count, so after each round only the one inserted row is counted.
    EXPECT_EQ(tree.m_nItems, 1);
}

TEST_F(TreeListTest, TheIconSelectsAndOpensAGroupWithUserData2) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkGreen);
    QTreeWidgetItem* group = tree.InsertItem(0x4, QStringLiteral("Timers"), 0, 0, 0, 0, 2);
    group->setIcon(0, QIcon(pixmap));
    tree.InsertItem(QStringLiteral("TMR0"), group);
    const int iconX = tree.visualItemRect(group).left() + 4;
    // Four pixels into the item's rectangle hits the icon. That point must lie inside the first
    // column for the click to test the icon at all.
    ASSERT_LT(iconX, tree.GetColumnWidth(0));
    click(group, iconX);
    // With data 2, a click on the icon selects the group and toggles its expansion without opening
    // an editor. A second click collapses it again.
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(group->isSelected());
    EXPECT_EQ(tree.GetEditCtrl(), nullptr);
    click(group, iconX);
    EXPECT_FALSE(group->isExpanded());
    tree.SetItemData(group, 1);
    click(group, iconX);
    // Once the data is 1, a click on the icon no longer expands the group.
    EXPECT_FALSE(group->isExpanded());
    // Right of the icon the name is edited, from the label on.
    click(group, 60);
    ASSERT_NE(tree.GetEditCtrl(), nullptr);
}

TEST_F(TreeListTest, LeavesAreCopiedAndMovedParentsRefused) {
    QTreeWidgetItem* group = tree.InsertItem(QStringLiteral("Group"));
    QTreeWidgetItem* leaf = tree.InsertItem(QStringLiteral("leaf"), group);
    tree.SetItemText(leaf, 1, QStringLiteral("42"));
    tree.SetItemData(leaf, 9);
    tree.SetItemColor(leaf, 0x0000FF);
    tree.SetItemBold(leaf, true);
    QTreeWidgetItem* other = tree.InsertItem(QStringLiteral("Other"));

    // An item with children is refused by both copy and move: each returns null, and the group
    // keeps its child.
    EXPECT_EQ(tree.CopyItem(group, nullptr), nullptr);
    EXPECT_EQ(tree.MoveItem(group, other), nullptr);
    EXPECT_EQ(group->childCount(), 1);

    // Copying creates a new item under the target and leaves the source under its group.
    QTreeWidgetItem* copy = tree.CopyItem(leaf, other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), other);
    EXPECT_EQ(group->childCount(), 1);
    // Moving to the top level after the group takes the leaf out of the group and places it at
    // position 1. Text, data, colour and bold carry over to both the copy and the moved item.
    QTreeWidgetItem* moved = tree.MoveItem(leaf, nullptr, group);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(group->childCount(), 0);
    EXPECT_EQ(tree.GetListItem(moved), 1);  // right after the group
    for (QTreeWidgetItem* it : {copy, moved}) {
        EXPECT_EQ(tree.GetItemText(it, 0), QStringLiteral("leaf"));
        EXPECT_EQ(tree.GetItemText(it, 1), QStringLiteral("42"));
        EXPECT_EQ(tree.GetItemData(it), 9u);
        ASSERT_NE(tree.Record(it), nullptr);
        EXPECT_EQ(tree.Record(it)->m_crColor, 0x0000FFu);
        EXPECT_TRUE(tree.Record(it)->m_bBold);
    }
    EXPECT_NE(tree.Record(copy), tree.Record(moved));
}

TEST_F(TreeListTest, SortingOrdersChildrenByAColumn) {
    for (const char* name : {"R10", "R2", "R1", "ACC"}) tree.InsertItem(QString::fromLatin1(name));
    QTreeWidgetItem* parent = tree.InsertItem(QStringLiteral("Z"));
    for (const char* v : {"3", "20", "100"}) {
        QTreeWidgetItem* child = tree.InsertItem(QStringLiteral("c"), parent);
        tree.SetItemText(child, 1, QString::fromLatin1(v));
    }
    parent->setExpanded(true);
    tree.SortItems(0, true);
    std::vector<QString> names;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) names.push_back(tree.GetItemText(i, 0));
    // Numeric runs sort by value, so R1, R2 and R10 follow ACC. The expanded group stays expanded
    // after the sort.
    EXPECT_EQ(names, (std::vector<QString>{"ACC", "R1", "R2", "R10", "Z"}));
    EXPECT_TRUE(parent->isExpanded());
    // Sorting only this parent's children by column 1, descending, gives 100, 20, 3 by value.
    // Plain text order descending would put 3 first.
    tree.SortItems(1, false, parent);
    EXPECT_EQ(tree.GetItemText(parent->child(0), 1), QStringLiteral("100"));
    EXPECT_EQ(tree.GetItemText(parent->child(2), 1), QStringLiteral("3"));
}

TEST_F(TreeListTest, AnElidedFieldNeverReachesTheNextColumn) {
    QTreeWidgetItem* item = tree.InsertItem(QStringLiteral("name"));
    tree.SetItemText(item, 1, QString(60, QLatin1Char('W')));
    tree.viewport()->repaint();
    const QImage image = tree.viewport()->grab().toImage();
    const QRect row = tree.visualItemRect(item);
    int first = -1, last = -1;
    // Scans each pixel column from x 120, where the value column begins, for dark pixels on the
    // row. The elided 60-W field must end before x 216, four pixels short of the column's end at
    // 220.
    for (int x = 120; x < image.width(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    ASSERT_GE(first, 120);  // the field is drawn ...
    EXPECT_LT(last, 120 + 100 - 4);  // ... and ends before its column does
}

TEST_F(TreeListTest, ItemsWithoutRecordsAndDeletionWhileEditing) {
    auto* foreign = new QTreeWidgetItem(QStringList{QStringLiteral("plain")});
    tree.addTopLevelItem(foreign);
    // An item added directly to the widget has no record: setters return false, and getters return
    // empty text and zero data.
    EXPECT_FALSE(tree.SetItemText(foreign, 0, QStringLiteral("x")));
    EXPECT_EQ(tree.GetItemText(foreign, 0), QString());
    EXPECT_EQ(tree.GetItemData(foreign), 0u);
    EXPECT_FALSE(tree.SetItemBold(foreign, true));

    QTreeWidgetItem* item = tree.InsertItem(QStringLiteral("edited"));
    tree.SetItemData(item, 1);
    tree.EditItem(item, 0);
    // Held in a QPointer, which becomes null if the control destroys the edit box.
    QPointer<CMyEdit> e = tree.GetEditCtrl();
    ASSERT_TRUE(e);
    delete item;  // behind the control's back
    // Finishing an edit after its item is gone must not recreate or append rows, so only the plain
    // item remains.
    tree.OnEditFinished(kEditAccept, QStringLiteral("late"));
    EXPECT_EQ(tree.topLevelItemCount(), 1);

    QTreeWidgetItem* again = tree.InsertItem(QStringLiteral("again"));
    tree.EditItem(again, 0);
    EXPECT_TRUE(tree.DeleteItem(again));
    // Deleting the item under edit succeeds. The edit box disappears only after events run, hence
    // the wait.
    EXPECT_TRUE(guitest::waitFor([&] { return tree.GetEditCtrl() == nullptr; }));
    tree.MemDeleteAllItems(tree.GetTreeItem(0));
    tree.DeleteAllItems();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // MemDeleteAllItems on the first remaining row, followed by DeleteAllItems, leaves no rows and
    // a zero item count.
    EXPECT_EQ(tree.m_nItems, 0);
}

}  // namespace

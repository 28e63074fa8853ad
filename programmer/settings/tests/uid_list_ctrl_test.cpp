// The U_ID list through its real widgets: a click on a cell's text opens the
// editor, typing keeps blanks and hex digits, and the text reaches the cell
// by focus change, scroll, wheel or the owner's request, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include "platform/qt/testing/wait_until.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {
namespace {

// Shows a CUIDListCtrl under a QLineEdit in a real active window, so focus, clicks and scrolling
// behave as they do for a user.
class UidListTest : public ::testing::Test {
protected:
    // The 100 empty rows are more than fit in 300 pixels, so the list can scroll; the test waits
    // for activation because focus changes only take effect in the active window.
    UidListTest() {
        auto* layout = new QVBoxLayout(&host);
        other = new QLineEdit(&host);
        list = new CUIDListCtrl(&host);
        layout->addWidget(other);
        layout->addWidget(list);
        list->setColumnCount(1);
        list->setRowCount(100);
        for (int row = 0; row < 100; ++row) list->setItem(row, 0, new QTableWidgetItem(QString()));
        host.resize(300, 300);
        host.show();
        QApplication::setActiveWindow(&host);
        EXPECT_TRUE(waitUntil([this] { return host.isActiveWindow(); }));
    }
    // With no offset the click hits the cell's centre; a non-null offset is measured from the
    // cell's top-left corner, so a test can aim at the check box or at the text.
    void clickCell(int row, QPoint offset = {}) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, offset.isNull() ? r.center() : r.topLeft() + offset);
    }
    // An editor that exists but is hidden or unfocused does not count as editing.
    bool editing() const { return list->Editor() && list->Editor()->isVisible() && list->Editor()->hasFocus(); }
    QString cell(int row) const { return list->item(row, 0)->text(); }
    // One notch down (delta -120) is sent straight to the viewport, where the list handles it in
    // wheelEvent.
    void wheel() {
        const QPoint at = list->viewport()->rect().center();
        QWheelEvent event(at, list->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(list->viewport(), &event);
    }

    QWidget host;
    QLineEdit* other;
    CUIDListCtrl* list;
};

TEST_F(UidListTest, TypedTextReachesTheCellOnceByEveryRoad) {
    // No editor has been created yet, so EndEdit reports 0.
    EXPECT_EQ(list->EndEdit(), 0) << "no editor before the first click";
    const struct {
        const char* road;
        std::function<void()> commit;
    } roads[] = {
        {"focus", [this] { other->setFocus(Qt::MouseFocusReason); }},
        {"scroll bar", [this] { list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 3); }},
        {"wheel", [this] { wheel(); }},
        {"owner", [this] { EXPECT_EQ(list->EndEdit(), 1); }},
    };
    // Each road starts from the top with row 1 holding "00 11".
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        list->verticalScrollBar()->setValue(0);
        list->item(1, 0)->setText("00 11");
        clickCell(1);
        ASSERT_TRUE(waitUntil([this] { return editing(); }));
        EXPECT_EQ(list->Editor()->objectName(), "10000");
        EXPECT_EQ(list->Editor()->selectedText(), "00 11") << "the cell's text, all selected";
        EXPECT_EQ(list->EditRow(), 1);
        // '-', 'G', 'z' and the 'z' filter drop out, so "a1-G Fz9" keeps "a1 F9": 5 characters,
        // with the cursor after the last one.
        QTest::keyClicks(list->Editor(), "a1-G Fz9");
        EXPECT_EQ(list->Editor()->text(), "a1 F9");
        EXPECT_EQ(list->Editor()->cursorPosition(), 5);
        // The owner's road checks that EndEdit returns 1 once an editor exists.
        r.commit();
        EXPECT_EQ(cell(1), "a1 F9");
        EXPECT_FALSE(list->Editor()->isVisible());
        EXPECT_EQ(list->EditRow(), -1);

        // The cell is forgotten: nothing writes the old text again.
        list->item(1, 0)->setText(QString());
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 1);
        wheel();
        // EndEdit still returns 1 here, but commit finds no recorded cell and writes nothing.
        list->EndEdit();
        EXPECT_EQ(cell(1), QString());
    }
}

// Removing all rows while "AB" is typed must close the editor without writing, and the scroll and
// EndEdit that follow must not write "AB" into any new row.
TEST_F(UidListTest, DeletedRowsTakeNoOldText) {
    clickCell(2);
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    QTest::keyClicks(list->Editor(), "AB");
    list->setRowCount(0);
    EXPECT_FALSE(list->Editor()->isVisible());
    list->setRowCount(100);
    for (int row = 0; row < 100; ++row) list->setItem(row, 0, new QTableWidgetItem(QString()));
    // The scroll runs commit, which must find no cell left to write.
    list->verticalScrollBar()->setValue(5);
    list->EndEdit();
    for (int row = 0; row < 100; ++row) ASSERT_EQ(cell(row), QString()) << row;
}

TEST_F(UidListTest, AClickOnACheckBoxOpensNoEditor) {
    list->item(3, 0)->setFlags(list->item(3, 0)->flags() | Qt::ItemIsUserCheckable);
    list->item(3, 0)->setCheckState(Qt::Unchecked);
    list->item(3, 0)->setText("0A");
    const QRect r = list->visualRect(list->model()->index(3, 0));
    // The box sits at the cell's left, its text to the right of it.
    clickCell(3, {8, r.height() / 2});
    QApplication::processEvents();
    EXPECT_EQ(list->item(3, 0)->checkState(), Qt::Checked) << "the click hit the box";
    EXPECT_TRUE(list->Editor() == nullptr || !list->Editor()->isVisible());
    EXPECT_EQ(list->EditRow(), -1);
    // A point 10 pixels inside the right edge is in the text rectangle, so the editor opens
    // holding "0A".
    clickCell(3, {r.width() - 10, r.height() / 2});
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    EXPECT_EQ(list->Editor()->text(), "0A");
}

}  // namespace
}  // namespace quenlor

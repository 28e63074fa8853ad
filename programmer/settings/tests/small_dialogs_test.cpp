// The chip choice, the tool-debugging and test-parameter dialogs and the
// option-value drop-down, driven through their own widgets.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "platform/qt/fake_ui_services.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/settings/otp_test_dlg.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/tool_debugging_dlg.h"

namespace quenlor {
namespace {

// The tree has a family with no series (NONE), a series with no chips (EMPTY) and chips under two
// families, so every level that is not a chip can be tried.
const std::vector<ChipTreeFamily> kTree = {
    {"FLASH", {{"VX8F1", {"VX8F1016", "VX8F1032"}}, {"EMPTY", {}}}},
    {"NONE", {}},
    {"OTP", {{"VX16P", {"VX16P508"}}}},
};

TEST(ChipDialog, OnlyAChipCanBeChosen) {
    ScopedFakeUiServices ui;
    // VX8F1032 is the current chip, so the dialog opens with it selected and its name in the edit.
    CMcuDlg dlg("VX8F1032", kTree, 1033);
    dlg.OnInitDialog();
    QTreeWidget* t = dlg.Tree();
    ASSERT_EQ(t->topLevelItemCount(), 2);  // a family without series is not shown
    EXPECT_EQ(t->topLevelItem(1)->text(0), "OTP");
    EXPECT_EQ(t->currentItem()->text(0), "VX8F1032");
    EXPECT_EQ(FindNumbered<QLineEdit>(&dlg, CMcuDlg::IDC_CHIP_NAME)->text(), "VX8F1032");
    EXPECT_EQ(t->font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(t->font().pointSize(), 9);
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The family, a series and the chipless series are each selected in turn: the name edit
    // follows the selection, but accept() leaves the result Rejected and adds one message, three
    // in all.
    for (QTreeWidgetItem* notAChip : {t->topLevelItem(0), t->topLevelItem(0)->child(0), t->topLevelItem(0)->child(1)}) {
        t->setCurrentItem(notAChip);
        EXPECT_EQ(FindNumbered<QLineEdit>(&dlg, CMcuDlg::IDC_CHIP_NAME)->text(), notAChip->text(0));
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    ASSERT_EQ(ui.fake.messages.size(), 3u);
    EXPECT_EQ(ui.fake.messages[0].text, "Please select a specific chip model");
    // Only a chip, the leaf at family 0, series 0, index 0, is accepted and stored in
    // m_selectedName.
    t->setCurrentItem(t->topLevelItem(0)->child(0)->child(0));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_selectedName, "VX8F1016");

    // A name not in the tree selects nothing but is still shown in the edit.
    CMcuDlg unknown("NOT-LISTED", kTree, 2052);
    unknown.OnInitDialog();
    EXPECT_EQ(unknown.Tree()->currentItem(), nullptr);
    EXPECT_EQ(FindNumbered<QLineEdit>(&unknown, CMcuDlg::IDC_CHIP_NAME)->text(), "NOT-LISTED");
}

// With no chip yet the edit stays empty, and OK with nothing selected never
// ends with an empty chip name.
TEST(ChipDialog, AnEmptyCurrentChipSelectsNothing) {
    ScopedFakeUiServices ui;
    CMcuDlg dlg("", kTree, 2052);
    dlg.OnInitDialog();
    dlg.show();
    EXPECT_EQ(dlg.Tree()->currentItem(), nullptr);
    EXPECT_EQ(FindNumbered<QLineEdit>(&dlg, CMcuDlg::IDC_CHIP_NAME)->text(), "");
    // OK with no item selected keeps the dialog open, and the refusal comes in Chinese because the
    // dialog was made with 2052.
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, QString::fromUtf8("请选择具体芯片型号"));
    EXPECT_TRUE(dlg.m_selectedName.isEmpty());
}

TEST(ChipDialog, ADoubleClickChoosesAChipAndRefusesASeries) {
    ScopedFakeUiServices ui;
    CMcuDlg dlg("VX8F1016", kTree, 1033);
    dlg.OnInitDialog();
    dlg.show();
    QTreeWidget* t = dlg.Tree();
    t->expandAll();
    const auto doubleClick = [t](QTreeWidgetItem* item) {
        // A view takes a double-click only on the item that was pressed.
        const QPoint at = t->visualItemRect(item).center();
        QTest::mousePress(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    };
    QTreeWidgetItem* series = t->topLevelItem(0)->child(0);
    // The series is expanded by expandAll, so the tree's own double-click folds it even though the
    // dialog refuses it.
    doubleClick(series);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(series->isExpanded());  // the tree still folds it
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Please select a specific chip model");

    // Expanded again, since the double-click above folded the series; the OTP chip VX16P508 is
    // then double-clicked, which closes the dialog as Accepted without another message.
    t->expandAll();
    doubleClick(t->topLevelItem(1)->child(0)->child(0));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_selectedName, "VX16P508");
    EXPECT_EQ(ui.fake.messages.size(), 1u);
}

TEST(ToolDebuggingDialog, OffersThePinsAndPowerStatesAndSendsNothing) {
    // Both languages are checked: caption, object name, the six pins and two power states with the
    // first of each selected, and the send button text.
    for (const auto& [langId, caption, send] :
         {std::tuple{1033, "Tool Debugging", "send"}, std::tuple{2052, "工具调试", "发送"}}) {
        CToolDebuggingDlg dlg(langId);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.objectName(), "221");
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(caption));
        QComboBox* pins = FindNumbered<QComboBox>(&dlg, CToolDebuggingDlg::IDC_PINS);
        QComboBox* power = FindNumbered<QComboBox>(&dlg, CToolDebuggingDlg::IDC_POWER);
        QStringList pinNames, powerNames;
        for (int i = 0; i < pins->count(); ++i) pinNames << pins->itemText(i);
        for (int i = 0; i < power->count(); ++i) powerNames << power->itemText(i);
        EXPECT_EQ(pinNames, (QStringList{"VDD", "VPP", "PGD/SDA", "PGC/SCK", "PCK", "TMS"}));
        EXPECT_EQ(powerNames, (QStringList{"ON", "OFF"}));
        EXPECT_EQ(pins->currentIndex(), 0);
        EXPECT_EQ(power->currentIndex(), 0);
        dlg.show();
        auto* button = FindNumbered<QPushButton>(&dlg, CToolDebuggingDlg::IDC_SEND);
        EXPECT_EQ(button->text(), QString::fromUtf8(send));
        // Clicking send keeps the dialog open and leaves the pin choice at index 0.
        button->click();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(pins->currentIndex(), 0);
    }
}

TEST(TestParametersDialog, OkHandsBackTheTypedAddressAndTheFlag) {
    COtpTest dlg(1033);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.objectName(), "234");
    EXPECT_EQ(dlg.AddressEdit()->objectName(), "1244");
    // The address edit starts at 1f800000 and takes at most eight characters; the count starts at
    // 1, the test box ticked and the flag box clear.
    EXPECT_EQ(dlg.AddressEdit()->text(), "1f800000");
    EXPECT_EQ(dlg.AddressEdit()->maxLength(), 8);
    EXPECT_EQ(dlg.CountEdit()->objectName(), "1245");
    EXPECT_EQ(dlg.CountEdit()->text(), "1");
    EXPECT_TRUE(FindNumbered<QCheckBox>(&dlg, COtpTest::IDC_TEST)->isChecked());
    EXPECT_FALSE(FindNumbered<QCheckBox>(&dlg, COtpTest::IDC_FLAG)->isChecked());

    // Worked cases: nothing typed keeps 0x1F800000; 8000AbCd reads as 0x8000ABCD whatever the
    // case; a ninth F is cut by the eight-character limit, giving 0xFFFFFFFF; in 12zz34 the z's
    // are refused, leaving 1234.
    struct Case {
        const char* typed;
        bool flag;
        uint32_t address;
    } cases[] = {
        {"", false, 0x1F800000},  // untouched
        {"8000AbCd", true, 0x8000ABCD},
        {"FFFFFFFF0", false, 0xFFFFFFFF},  // eight digits at most
        {"12zz34", false, 0x1234},         // only digits get in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh dialog per case starts from the default address.
        COtpTest d(1033);
        d.OnInitDialog();
        d.show();
        // Typing happens only for a non-empty case, over a full selection so it replaces the
        // default.
        if (*c.typed) {
            d.AddressEdit()->setFocus();
            d.AddressEdit()->selectAll();
            QTest::keyClicks(d.AddressEdit(), c.typed);
        }
        if (c.flag) d.SecondCheck()->click();
        d.findChild<QPushButton*>("1")->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.address, c.address);
        EXPECT_EQ(d.flag, c.flag ? 1 : 0);
    }

    COtpTest cancelled(1033);
    cancelled.OnInitDialog();
    cancelled.show();
    // Even with the flag box ticked, Cancel leaves address 0 and flag 0, so neither is filled in
    // on Cancel.
    cancelled.SecondCheck()->click();
    cancelled.findChild<QPushButton*>("2")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.address, 0u);
    EXPECT_EQ(cancelled.flag, 0);
}

// Colours are read away from the text, inside the item's rectangle.
TEST(OptionComboBox, SelectedOtherAndClosedFieldColours) {
    CCustomComboBox box;
    box.addItems({"first", "second"});
    box.resize(160, 26);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Highlight, QColor(10, 20, 200));
    palette.setColor(QPalette::HighlightedText, QColor(250, 250, 0));
    palette.setColor(QPalette::Base, QColor(200, 255, 200));
    // Distinct Highlight and Base colours let each pixel show which palette role the delegate
    // used.
    box.setPalette(palette);

    const QRect itemRect(0, 0, 160, 20);
    struct Case {
        const char* what;
        QStyle::State state;
        QColor fill;
    } cases[] = {
        {"selected", QStyle::State_Selected, QColor(10, 20, 200)},
        {"focused", QStyle::State_HasFocus, QColor(10, 20, 200)},
        {"other", QStyle::State_None, QColor(200, 255, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(itemRect.size(), QImage::Format_RGB32);
        // Magenta marks pixels the delegate left unpainted, so a partial fill fails the checks.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = itemRect;
        option.palette = palette;
        option.state = c.state | QStyle::State_Enabled;
        option.font = box.font();
        // Row 1 is painted with Enabled added to the case's state; selected and focused both fill
        // with Highlight, other with Base.
        box.itemDelegate()->paint(&painter, option, box.model()->index(1, 0));
        painter.end();
        // Two corners of the 160 by 20 rectangle, top right and bottom left, are both checked so
        // the fill must cover the whole item.
        EXPECT_EQ(image.pixelColor(150, 2), c.fill);
        EXPECT_EQ(image.pixelColor(0, 19), c.fill);
    }

    box.setCurrentIndex(1);
    box.show();
    const QImage closed = box.grab().toImage();
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.subControls = QStyle::SC_All;
    // The edit-field rectangle comes from the style, so the sampled points stay inside the field
    // whatever style is in use.
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    // The closed field is filled with (245, 245, 245) at its right end and its top-left corner,
    // not with the palette's Base colour.
    EXPECT_EQ(closed.pixelColor(field.right() - 2, field.center().y()), QColor(245, 245, 245));
    EXPECT_EQ(closed.pixelColor(field.left() + 1, field.top() + 1), QColor(245, 245, 245));
    // The first 40 pixel columns of the field are scanned for at least one black pixel of the
    // current text, second.
    bool black = false;
    for (int x = field.left(); x < field.left() + 40 && !black; ++x)
        for (int y = field.top(); y <= field.bottom() && !black; ++y) black = closed.pixelColor(x, y) == Qt::black;
    EXPECT_TRUE(black) << "the current text in black";
}

}  // namespace
}  // namespace quenlor

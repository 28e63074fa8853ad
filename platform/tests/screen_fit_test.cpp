// Dialogs kept on their screen and table columns that share a width: a
// dialog that grows past the screen, or changes size where it lies off it,
// comes back within the available area with its buttons in sight; a column is never cut while
// the others have room to give, and a table that cannot hold them scrolls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/qt/fake_ui_services.h"
#include "platform/qt/screen_fit.h"
#include "platform/qt/table_columns.h"
#include "platform/qt/testing/screen_checks.h"
#include "platform/qt/testing/wait_until.h"

using namespace quenlor;

namespace {

TEST(ScreenFit, ADialogRunThroughTheServicesStaysWithinItsScreenWhateverItsSizeAndPlace) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(kLaptopScreenWidth, kLaptopScreenHeight));
    ScopedFakeUiServices ui;
    QDialog dialog;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("content")));
    layout->addWidget(buttons);
    struct Case {
        const char* what;
        QRect asked;  // where the dialog's own code puts it, then sizes it, once shown
    };
    const Case cases[] = {
        {"grown past the bottom right", QRect(1000, 500, 600, 400)},
        {"larger than the screen", QRect(100, 100, 1500, 1000)},
        {"moved above and left of the screen, then sized", QRect(-300, -200, 400, 300)},
        {"as large as the screen", QRect(area.topLeft(), area.size())},
    };
    ui.fake.dialogHandler = [&](QDialog& d) {
        d.show();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            d.move(c.asked.topLeft());
            d.resize(c.asked.size());
            QApplication::processEvents();
            EXPECT_TRUE(area.contains(d.frameGeometry())) << describe(d.frameGeometry());
            // The frame, where the platform draws one, counts against the room.
            EXPECT_EQ(d.size(), c.asked.size().boundedTo(roomOnScreen(d)));
            EXPECT_GE(roomOnScreen(d).height(), area.height() - 40);
            for (const std::string& fault : offScreenFaults(d)) ADD_FAILURE() << fault;
        }
        d.hide();
        return QDialog::Rejected;
    };
    uiServices().runDialog(dialog);
    uiServices().runDialog(dialog);  // a second run keeps one keeper
    EXPECT_EQ(dialog.findChildren<QObject*>(QStringLiteral("quenlor_screen_keeper")).size(), 1);
}

TEST(ScreenFit, SharedWidthsGiveEachColumnItsPartButNeverLessThanItsText) {
    struct Case {
        const char* what;
        int room;
        std::vector<int> shares, least, widths;
    };
    const Case cases[] = {
        {"parts of a wide table", 600, {1, 2, 1}, {40, 40, 40}, {150, 300, 150}},
        {"a long text takes room from the others", 400, {1, 2, 1}, {200, 40, 40}, {200, 128, 72}},
        {"too narrow for the texts: they keep their width and scroll", 200, {1, 2, 1}, {100, 150, 60},
         {100, 150, 60}},
        {"the rounding goes to the last column", 100, {1, 1, 1}, {10, 10, 10}, {33, 33, 34}},
        {"no room at all", 0, {1, 1}, {30, 20}, {30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> widths = sharedWidths(c.room, c.shares, c.least);
        EXPECT_EQ(widths, c.widths);
        int total = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            EXPECT_GE(widths[i], c.least[i]);
            total += widths[i];
        }
        int least = 0;
        for (int l : c.least) least += l;
        EXPECT_EQ(total, std::max(c.room, least));
    }
}

TEST(ScreenFit, ATableOfSharedColumnsShowsItsTextsWholeOrScrolls) {
    QTableWidget table(3, 3);
    table.setHorizontalHeaderLabels({QStringLiteral("PAGE"), QStringLiteral("ADDRESS"), QStringLiteral("SIZE")});
    for (int r = 0; r < 3; ++r) {
        table.setItem(r, 0, new QTableWidgetItem(QStringLiteral("PAGE %1").arg(r)));
        table.setItem(r, 1, new QTableWidgetItem(QStringLiteral("0x08000000 - 0x080003FF")));
        table.setItem(r, 2, new QTableWidgetItem(QStringLiteral("1 k")));
    }
    shareColumns(table, {1, 2, 1});
    const QAbstractItemView& view = table;
    const auto textWidth = [&](int c) { return view.sizeHintForColumn(c); };
    for (int width : {900, 300, 120}) {
        SCOPED_TRACE(width);
        table.resize(width, 200);
        table.show();
        QApplication::processEvents();
        for (int c = 0; c < 3; ++c)
            EXPECT_GE(table.columnWidth(c), textWidth(c)) << c;
        const int total = table.columnWidth(0) + table.columnWidth(1) + table.columnWidth(2);
        EXPECT_GE(total, table.viewport()->width());
        EXPECT_EQ(table.horizontalScrollBar()->maximum() > 0, total > table.viewport()->width());
    }
    // A longer text later widens its column.
    table.resize(300, 200);
    table.item(0, 2)->setText(QStringLiteral("a size of many words"));
    EXPECT_TRUE(waitUntil([&] { return table.columnWidth(2) >= textWidth(2); }));
}

}  // namespace

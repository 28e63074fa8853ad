#include "gui/memory_layout.h"

#include <gtest/gtest.h>

#include <Qt>

#include "gui/list_layout.h"
#include "gui/my_edit.h"

using namespace quenlor::gui;

namespace {

TEST(MemoryLayout, RowsAndCellsPerRowFollowTheWindowAndTheData) {
    // 8 x 16 pixel characters, 4-digit cells, 6-digit addresses: the cells
    // start at 72 and take 40 pixels each.
    struct Case {
        int width, height;
        int64_t count;
        int rows, perRow;
    };
    const Case cases[] = {
        {232, 144, 100, 8, 4},   // 9 rows fit, one of them the header
        {232, 144, 10, 3, 4},    // 10 cells need 3 rows, the last with 2 cells
        {232, 144, 8, 2, 4},     // exactly two full rows
        {232, 1000, 30, 8, 4},   // window taller than the data
        {5000, 144, 4096, 8, 16},  // never more than 16 per row
        {40, 144, 100, 8, 1},    // narrower than one cell: still one per row
        {271, 144, 100, 8, 4},   // one pixel short of a fifth cell
        {272, 144, 100, 8, 5},
        {232, 10, 100, 0, 4},    // not even the header fits
        {232, 144, 0, 0, 4},     // no cells
    };
    for (const Case& c : cases) {
        const MemoryLayout l = layoutMemory(c.width, c.height, 8, 16, 4, 6, c.count);
        EXPECT_EQ(l.rows, c.rows) << c.width << "x" << c.height << " count " << c.count;
        EXPECT_EQ(l.cellsPerRow, c.perRow) << c.width << "x" << c.height << " count " << c.count;
        EXPECT_EQ(l.firstCellX, 72);
        EXPECT_EQ(l.marginLeft, 4);
    }
}

TEST(MemoryLayout, ScrollRequestsFromBothEnds) {
    enum Op { End, Home, PageDown, PageUp, LineDown, LineUp, Resize };
    struct Case {
        int64_t count;
        int perRow, rows;
        Op op;
        int top, expected;
    };
    const Case cases[] = {
        {10, 4, 3, End, 0, 0},         // everything fits: End keeps cell 0 on top
        {10, 4, 3, PageDown, 0, 0},
        {10, 4, 3, LineDown, 0, 0},
        {100, 4, 8, End, 0, 68},       // the last page shows 68 to 99
        {100, 4, 8, PageDown, 0, 32},  // shows 32 to 63
        {100, 4, 8, PageDown, 64, 68}, // not beyond the last page
        {100, 4, 8, PageDown, 68, 68}, // nothing on the last page
        {101, 4, 8, PageDown, 64, 72}, // a last row of one cell
        {100, 4, 8, PageUp, 68, 36},
        {100, 4, 8, PageUp, 20, 0},    // not below 0
        {100, 4, 8, PageUp, 0, 0},     // nothing at the top
        {100, 4, 8, LineDown, 0, 4},
        {100, 4, 8, LineDown, 68, 68},
        {100, 4, 8, LineUp, 4, 0},
        {100, 4, 8, LineUp, 0, 0},
        {100, 4, 8, Home, 68, 0},
        {100, 4, 8, Resize, 80, 68},   // no longer fills the window: last page
        {100, 4, 8, Resize, 40, 40},
        {100, 4, 8, Resize, 0, 0},
        {100, 16, 8, End, 0, 0},       // 7 rows of 16 fit into 8
    };
    for (const Case& c : cases) {
        const GridScroll s{c.count, c.perRow, c.rows};
        int top = c.top;
        switch (c.op) {
        case End: top = s.LastPage(); break;
        case Home: top = 0; break;
        case PageDown: top = s.PageDown(top); break;
        case PageUp: top = s.PageUp(top); break;
        case LineDown: top = s.LineDown(top); break;
        case LineUp: top = s.LineUp(top); break;
        case Resize: top = s.AfterResize(top); break;
        }
        EXPECT_EQ(top, c.expected) << "count " << c.count << " op " << c.op << " from " << c.top;
    }
}

TEST(MemoryLayout, EnsureVisibleAndTheScrollBar) {
    const GridScroll s{100, 4, 8};
    struct Case {
        int top, index, expected;
    };
    for (const Case& c : {Case{32, 10, 8}, Case{32, 40, 32}, Case{32, 63, 32}, Case{32, 64, 64}, Case{0, 99, 68},
                          Case{68, 3, 0}, Case{32, -1, 32}}) {
        EXPECT_EQ(s.EnsureVisible(c.top, c.index), c.expected) << c.top << " " << c.index;
    }
    EXPECT_EQ(s.BarLimit(), 17);
    EXPECT_EQ(s.BarValue(68), 17);
    EXPECT_EQ((GridScroll{10, 4, 3}.BarLimit()), 0);  // disabled
    EXPECT_EQ((GridScroll{0, 4, 0}.BarLimit()), 0);
}

TEST(MemoryLayout, WheelSnapsNearTheEndsAndRefusesMovesOutside) {
    struct Case {
        int pos, limit, step, expected;  // -1: no move
    };
    for (const Case& c : {Case{0, 17, 3, 3}, Case{2, 17, -3, 0}, Case{3, 17, -1, 0}, Case{10, 17, -3, 7},
                          Case{14, 17, 3, 17}, Case{13, 17, 6, -1}, Case{5, 17, -6, -1}, Case{0, 0, 3, 0},
                          Case{8, 17, 0, 8}}) {
        const auto next = wheelPosition(c.pos, c.limit, c.step);
        EXPECT_EQ(next.value_or(-1), c.expected) << c.pos << " " << c.limit << " " << c.step;
    }
}

TEST(MemoryLayout, CellUnderAPoint) {
    CellHit g;
    g.rowHeight = 16;
    g.charWidth = 8;
    g.firstCellX = 72;
    g.cellDigits = 4;
    g.cellsPerRow = 4;
    g.rows = 8;
    g.top = 0;
    g.count = 30;
    struct Case {
        int top, x, y, index;
    };
    const Case cases[] = {
        {0, 73, 16, 0},            // first digit of cell 0
        {0, 72, 20, -1},           // on the first cell's edge
        {0, 72 + 31, 20, 0},       // last digit
        {0, 72 + 33, 20, -1},      // the blank after the digits
        {0, 112, 20, 1},
        {0, 80, 5, -1},            // header row
        {0, 80, -3, -1},
        {0, 72 + 80, 7 * 16, 26},  // row 7
        {0, 72 + 80, 8 * 16, -1},  // row 8 column 2 is cell 30: past the length
        {0, 80, 8 * 16, 28},
        {0, 80, 9 * 16, -1},       // below the data rows
        {0, 72 + 160 + 1, 20, -1}, // right of the last column
        {8, 73, 16, 8},            // scrolled by two rows
    };
    for (const Case& c : cases) {
        g.top = c.top;
        EXPECT_EQ(cellAt(g, c.x, c.y), c.index) << c.x << "," << c.y << " top " << c.top;
    }
}

TEST(MemoryLayout, EditorValuesReadLikeAWidthLimitedHexScanAndAreMasked) {
    struct Case {
        const char* text;
        int digits;
        int64_t value;  // -1: nothing read
    };
    const Case cases[] = {
        {"1A", 2, 0x1A},  {"ff", 2, 0xFF},    {"-5", 2, 0xFB},       {"-5", 4, 0xFFFB},
        {"-1", 8, 0xFFFFFFFF}, {"+3", 2, 3},  {"1234", 2, 0x12},     {" 7", 2, 7},
        {"0x1F", 4, 0x1F}, {"0x", 2, 0},      {"", 2, -1},           {"G", 2, -1},
        {"-", 2, -1},     {"FFFFFFFF", 8, 0xFFFFFFFF}, {"7G", 4, 7},
    };
    for (const Case& c : cases) {
        const auto v = parseCellValue(QString::fromLatin1(c.text), c.digits);
        EXPECT_EQ(v ? int64_t(*v) : -1, c.value) << '"' << c.text << "\" in " << c.digits;
    }
    EXPECT_EQ(cellMask(1), 0xFu);
    EXPECT_EQ(cellMask(8), 0xFFFFFFFFu);
}

TEST(EditProtocol, KeystrokeFilterAndMoveKeys) {
    for (char c : std::string("0123456789ABCDEFabcdef-\b")) EXPECT_TRUE(editAcceptsChar(QLatin1Char(c), false)) << c;
    for (char c : std::string("GgxX +.")) {
        EXPECT_FALSE(editAcceptsChar(QLatin1Char(c), false)) << c;
        EXPECT_TRUE(editAcceptsChar(QLatin1Char(c), true)) << c;
    }
    const int keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(editMoveOfKey(keys[i]), i);
    EXPECT_EQ(editMoveOfKey(Qt::Key_Left), -1);
}

TEST(ListLayout, ColumnUnderAPointIncludesBothEnds) {
    const std::vector<int> widths{50, 100, 80};
    struct Case {
        int rowLeft, x, column;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 50, 0}, Case{0, 51, 1}, Case{0, 150, 1}, Case{0, 151, 2},
                          Case{0, 230, 2}, Case{0, 231, -1}, Case{0, -1, -1}, Case{-60, 0, 1}, Case{-60, -11, 0}}) {
        EXPECT_EQ(columnAtX(widths, c.rowLeft, c.x), c.column) << c.rowLeft << " " << c.x;
    }
    EXPECT_EQ(columnAtX({}, 0, 0), -1);
    EXPECT_EQ(columnLeft(widths, -60, 2), 90);
}

TEST(ListLayout, EditorRectangleAndHeaderText) {
    const QRect row(0, 40, 400, 20);
    EXPECT_EQ(cellEditorRect(100, 80, 400, row), QRect(104, 40, 73, 20));
    EXPECT_EQ(cellEditorRect(100, 80, 150, row), QRect(104, 40, 46, 20));  // cut at the client's edge
    EXPECT_EQ(headerTextRect(QRect(0, 0, 100, 20), 4, false), QRect(8, 0, 84, 20));
    EXPECT_EQ(headerTextRect(QRect(0, 0, 100, 20), 4, true), QRect(9, 2, 84, 20));
}

TEST(ListLayout, AutofitSharesTheWidthInProportion) {
    struct Case {
        std::vector<int> widths;
        int excluded, available;
        std::vector<int> fitted;
    };
    const Case cases[] = {
        {{100, 300}, -1, 200, {50, 150}},
        {{100, 300}, -1, 400, {100, 300}},      // already fits
        {{100, 60, 300}, 1, 200, {50, 60, 150}}, // the excluded column keeps its width
        {{0, 0}, -1, 200, {0, 0}},              // widths that sum to 0: nothing resized
        {{0, 80, 0}, 1, 200, {0, 80, 0}},
        {{1, 1, 1}, -1, 100, {33, 33, 33}},
        {{2000000000, 2000000000}, -1, 100, {50, 50}},  // no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(autofitWidths(c.widths, c.excluded, c.available), c.fitted);
}

}  // namespace

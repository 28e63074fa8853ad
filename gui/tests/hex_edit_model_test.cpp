/*
 * Tests HexEditModel, which holds a vector of cells, a caret and a top row for scrolling. The
 * caret has a cell index, a digit within the cell and an area (address, hex or characters). The
 * model also keeps a selection with an anchor and an exclusive end, and hit-tests pixel points
 * against a HexGrid layout. Most tests are table-driven, and each runs under a four-digit word
 * configuration and a one-digit configuration. In the one-digit configuration a typed hex digit
 * keeps only the low four bits, while a typed character keeps eight. SCOPED_TRACE labels every
 * case so that a failure names its inputs.
 */
#include "gui/hex_edit_model.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace quenlor::gui;

constexpr HexEditConfig kWords{4, 0xFFFF, 0xFFFF};
constexpr HexEditConfig kNibbles{1, 0x0F, 0xFF};

// Cells hold 0x100, 0x101 and so on, which makes a shifted or erased cell easy to spot. With the
// default 20 cells and 8 per row there are three rows (8, 8 and 4 cells), of which 2 are shown.
HexEditModel model(HexEditConfig config, int count, int perRow = 8, int rows = 2) {
    HexEditModel m(config);
    std::vector<uint32_t> cells(static_cast<size_t>(count));
    std::iota(cells.begin(), cells.end(), 0x100u);
    m.SetCells(cells);
    m.SetGeometry(perRow, rows);
    return m;
}

TEST(HexEditModelTest, CaretMovesOverDigitsAndCells) {
    struct Case {
        HexEditConfig config;
        HexArea area;
        int index, digit, dx, dy;
        int wantIndex, wantDigit;
        bool moved;
    };
    // Each case gives the start index and digit, the move, and then the expected index, digit and
    // return value. Word 3 moved down lands on 3+8=11. In the character column, word 5 moved by
    // (-1,+1) gives 5-1+8=12. Cell 12 moved down would be 20, which is not below the count of 20,
    // so the move fails.
    const Case cases[] = {
        {kWords, HexArea::Hex, 0, 0, 1, 0, 0, 1, true},
        {kWords, HexArea::Hex, 0, 3, 1, 0, 1, 0, true},     // past the fourth digit: next word
        {kWords, HexArea::Hex, 1, 0, -1, 0, 0, 3, true},    // before the first: previous word's fourth
        {kWords, HexArea::Hex, 0, 0, -1, 0, 0, 0, false},   // stops at word 0
        {kWords, HexArea::Hex, 3, 2, 0, -1, 0, 2, true},    // a row up from row 0 stops at word 0
        {kWords, HexArea::Hex, 3, 2, 0, 1, 11, 2, true},
        {kWords, HexArea::Hex, 19, 3, 1, 0, 19, 3, false},  // past the last word: undone
        {kWords, HexArea::Hex, 15, 1, 0, 1, 15, 1, false},  // no word below
        {kWords, HexArea::Chars, 5, 0, 1, 0, 6, 0, true},   // the character column steps by words
        {kWords, HexArea::Chars, 5, 0, -1, 1, 12, 0, true},
        {kWords, HexArea::Chars, 19, 0, 1, 0, 19, 0, false},
        {kNibbles, HexArea::Hex, 0, 0, 1, 0, 1, 0, true},
        {kNibbles, HexArea::Hex, 1, 0, -1, 0, 0, 0, true},
        {kNibbles, HexArea::Hex, 0, 0, -1, 0, 0, 0, false},
        {kNibbles, HexArea::Hex, 19, 0, 1, 0, 19, 0, false},
        {kNibbles, HexArea::Hex, 12, 0, 0, 1, 12, 0, false},
        {kNibbles, HexArea::Hex, 4, 0, 0, 1, 12, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "digits " << c.config.digits << " from " << c.index << "." << c.digit
                                        << " by " << c.dx << "," << c.dy);
        HexEditModel m = model(c.config, 20);
        m.SetCaret(c.index, c.area, c.digit);
        // A move that fails returns false and leaves both the caret index and the digit where they
        // were.
        EXPECT_EQ(m.Move(c.dx, c.dy), c.moved);
        EXPECT_EQ(m.Caret(), c.wantIndex);
        EXPECT_EQ(m.Digit(), c.wantDigit);
    }
}

// Top is counted in cells, so it steps by 8 per row. Caret 15 is in row 1, the last shown row, so
// the first move down (to 23, row 2) scrolls top to 8, and the next (to 31) scrolls it to 16.
// Moving back up to 15 scrolls only once 15 is above the top row, giving top 8, and then 7 gives
// top 0.
TEST(HexEditModelTest, ViewFollowsTheCaretByOneRow) {
    HexEditModel m = model(kWords, 40);  // 5 rows, 2 shown
    m.SetCaret(15, HexArea::Hex, 0);
    EXPECT_EQ(m.Top(), 0);
    m.Move(0, 1);
    EXPECT_EQ(m.Top(), 8);
    m.Move(0, 1);
    EXPECT_EQ(m.Top(), 16);
    m.Move(0, -1);
    m.Move(0, -1);
    EXPECT_EQ(m.Caret(), 15);
    EXPECT_EQ(m.Top(), 8);
    m.Move(0, -1);
    EXPECT_EQ(m.Caret(), 7);
    EXPECT_EQ(m.Top(), 0);
}

TEST(HexEditModelTest, HomeAndEnd) {
    struct Case {
        int count, rows, caret;
        bool end, ctrl;
        int wantCaret, wantTop;
    };
    // Home and End go to the first and last cell of the caret's row, for example 13 to 8 or 15;
    // the last row ends at cell 19. With ctrl they go to cell 0 or cell 19. Ctrl+End scrolls to
    // the last page: 3 rows with 2 shown gives top row 1, which is cell 8. When all rows fit, top
    // is 0.
    const Case cases[] = {
        {20, 2, 13, false, false, 8, 8},
        {20, 2, 13, true, false, 15, 8},
        {20, 2, 17, true, false, 19, 8},   // the last row ends at the last word
        {20, 2, 17, false, true, 0, 0},
        {20, 2, 2, true, true, 19, 8},     // the last page
        {20, 4, 2, true, true, 19, 0},     // everything fits: the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "caret " << c.caret << (c.ctrl ? " ctrl" : "") << (c.end ? " End" : " Home"));
        HexEditModel m = model(kWords, c.count, 8, c.rows);
        m.SetCaret(c.caret, HexArea::Hex, 2);
        // Every case starts one row down, so the expected top shows whether the call scrolled. The
        // digit within the cell is kept in every case.
        m.SetTop(8);
        if (c.end)
            m.End(c.ctrl);
        else
            m.Home(c.ctrl);
        EXPECT_EQ(m.Caret(), c.wantCaret);
        EXPECT_EQ(m.Top(), c.wantTop);
        EXPECT_EQ(m.Digit(), 2);
    }
}

TEST(HexEditModelTest, ShiftMovesSelectForwardsAndBackwards) {
    HexEditModel m = model(kWords, 20);
    m.SetCaret(2, HexArea::Hex, 0);
    // Three steps to the right pass digits 1 to 3 of word 2, and the fourth reaches word 3. The
    // selection then spans word 2 only, because SelEnd is exclusive.
    for (int i = 0; i < 4; ++i) {
        m.BeginExtend();
        m.Move(1, 0);
        m.EndExtend();
    }
    EXPECT_EQ(m.Anchor(), 2);
    EXPECT_EQ(m.SelEnd(), 3);
    EXPECT_TRUE(m.IsSelected(2));
    EXPECT_FALSE(m.IsSelected(3));

    m.BeginExtend();
    m.Move(0, 1);  // the anchor stays
    m.EndExtend();
    // Moving down puts the caret on 11 while the anchor stays at 2.
    EXPECT_EQ(m.Selected(), std::make_pair(2, 11));

    m.ClearSelection();
    m.SetCaret(10, HexArea::Hex, 0);
    m.BeginExtend();
    m.Move(0, -1);
    m.EndExtend();
    EXPECT_EQ(m.Anchor(), 10);
    // A selection made backwards from 10 to 2 is reported low to high. Its end is still exclusive,
    // so 9 is selected and 10 is not.
    EXPECT_EQ(m.Selected(), std::make_pair(2, 10));
    EXPECT_TRUE(m.IsSelected(9));
    EXPECT_FALSE(m.IsSelected(10));

    // At the ends of the data the selection stays where the caret stopped.
    HexEditModel n = model(kNibbles, 20);
    n.SetCaret(18, HexArea::Hex, 0);
    for (int i = 0; i < 3; ++i) {
        n.BeginExtend();
        n.Move(1, 0);
        n.EndExtend();
    }
    // The second and third steps fail at the last cell, so the selection ends where the caret
    // stopped.
    EXPECT_EQ(n.Selected(), std::make_pair(18, 19));
}

TEST(HexEditModelTest, TypingDigitsAndCharacters) {
    struct Case {
        HexEditConfig config;
        uint32_t cell;
        int index, digit;
        HexArea area;
        uint32_t typed;
        bool stored;
        uint32_t wantCell;
        int wantIndex, wantDigit;
    };
    // A digit writes the caret's position in the cell: 'a' at digit 0 of 0x1234 gives 0xA234.
    // After the fourth digit the caret moves to the next word, except on the last word. Non-hex
    // input, input in the address area, and 0x20AC in the character column are rejected. A
    // character replaces the whole cell and advances one cell.
    const Case cases[] = {
        {kWords, 0x1234, 0, 0, HexArea::Hex, 'a', true, 0xA234, 0, 1},
        {kWords, 0x1234, 0, 1, HexArea::Hex, 'F', true, 0x1F34, 0, 2},
        {kWords, 0x1234, 0, 3, HexArea::Hex, '0', true, 0x1230, 1, 0},
        {kWords, 0x1234, 19, 3, HexArea::Hex, '9', true, 0x1239, 19, 3},  // the last digit: the caret stays
        {kWords, 0x1234, 0, 0, HexArea::Hex, 'g', false, 0x1234, 0, 0},
        {kWords, 0x1234, 0, 0, HexArea::Hex, 0x6F0, false, 0x1234, 0, 0},
        {kWords, 0x1234, 0, 0, HexArea::Chars, 'A', true, 0x0041, 1, 0},
        {kWords, 0x1234, 0, 0, HexArea::Chars, 0x20AC, false, 0x1234, 0, 0},
        {kWords, 0x1234, 0, 0, HexArea::Address, '5', false, 0x1234, 0, 0},
        {kNibbles, 0x3A, 0, 0, HexArea::Hex, '7', true, 0x07, 1, 0},       // high bits dropped
        {kNibbles, 0x3A, 19, 0, HexArea::Hex, 'c', true, 0x0C, 19, 0},
        {kNibbles, 0x3A, 0, 0, HexArea::Chars, 'z', true, 0x7A, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "digits " << c.config.digits << " typed " << c.typed);
        HexEditModel m = model(c.config, 20);
        // Presetting the cell shows which bits the write changed against known neighbours.
        m.MutableCells()[size_t(c.index)] = c.cell;
        m.SetCaret(c.index, c.area, c.digit);
        EXPECT_EQ(m.Type(c.typed), c.stored);
        EXPECT_EQ(m.Cells()[size_t(c.index)], c.wantCell);
        EXPECT_EQ(m.Caret(), c.wantIndex);
        EXPECT_EQ(m.Digit(), c.wantDigit);
    }
}

TEST(HexEditModelTest, BackspaceAndDeleteErase) {
    for (const HexEditConfig& config : {kWords, kNibbles}) {
        SCOPED_TRACE(config.digits);
        HexEditModel m = model(config, 20);
        const std::vector<uint32_t> before = m.Cells();
        m.SetCaret(0, HexArea::Hex, 0);
        // At cell 0 there is nothing before the caret, so Backspace fails and no cell changes.
        EXPECT_FALSE(m.Backspace());
        EXPECT_EQ(m.Cells(), before);

        m.SetCaret(3, HexArea::Hex, 0);
        // Backspace moves the caret back one cell and erases that cell to the configuration's
        // erase value, leaving the caret's old cell untouched.
        EXPECT_TRUE(m.Backspace());
        EXPECT_EQ(m.Caret(), 2);
        EXPECT_EQ(m.Cells()[2], config.erase);
        EXPECT_EQ(m.Cells()[3], before[3]);

        // Delete erases the caret's cell without moving the caret, and the cell count never
        // shrinks.
        EXPECT_TRUE(m.Delete());
        EXPECT_EQ(m.Cells()[2], config.erase);
        m.SetCaret(7, HexArea::Hex, 0);
        EXPECT_TRUE(m.Delete());
        EXPECT_EQ(m.Cells()[7], config.erase);
        EXPECT_EQ(m.Count(), 20);

        // With a selection Delete is the owner's clear request and changes nothing.
        const std::vector<uint32_t> selected = m.Cells();
        m.SetSelection(4, 9);
        EXPECT_FALSE(m.Delete());
        EXPECT_EQ(m.Cells(), selected);
        EXPECT_TRUE(m.HasSelection());

        // Erasing cells 18 to 40 touches only cells 18 and 19 and also clears the selection.
        m.Erase(18, 40);  // clamped to the cells
        EXPECT_EQ(m.Cells()[19], config.erase);
        EXPECT_EQ(m.Count(), 20);
        EXPECT_FALSE(m.HasSelection());
    }
}

TEST(HexEditModelTest, InsertOpensZeroCellsAtTheCaret) {
    struct Case {
        int anchor, end, caret;
        int wantCount;
    };
    // Insert opens as many zero cells as the selection is long (|anchor - end|), or one when there
    // is no selection or it is empty. The caret in each case is the selection's end, and the zeros
    // appear at the caret.
    const Case cases[] = {
        {-1, -1, 4, 1},  // no selection: one
        {2, 5, 5, 3},    // forwards
        {5, 2, 2, 3},    // backwards
        {6, 6, 6, 1},    // empty selection: still one
    };
    for (const HexEditConfig& config : {kWords, kNibbles}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "digits " << config.digits << " selection " << c.anchor << ".." << c.end);
            HexEditModel m = model(config, 20);
            const std::vector<uint32_t> before = m.Cells();
            m.SetCaret(c.caret, HexArea::Hex, 0);
            m.SetSelection(c.anchor, c.end);
            EXPECT_EQ(m.Insert(), c.wantCount);
            ASSERT_EQ(m.Count(), 20 + c.wantCount);
            EXPECT_FALSE(m.HasSelection());
            for (int i = 0; i < m.Count(); ++i) {
                // Cells before the caret are unchanged, then come wantCount zeros, then the old
                // cells shifted up by wantCount.
                const uint32_t want = i < c.caret                 ? before[size_t(i)]
                                      : i < c.caret + c.wantCount ? 0u
                                                                  : before[size_t(i - c.wantCount)];
                EXPECT_EQ(m.Cells()[size_t(i)], want) << i;
            }
        }
    }
}

TEST(HexEditModelTest, InsertAtAPositionStaysInsideTheCells) {
    HexEditModel m = model(kNibbles, 4);
    m.SetSelection(1, 3);
    // The position is clamped to 0..count, so 9 on 4 cells appends and -3 prepends. A negative
    // count inserts nothing and returns 0, giving 4+2+1=7 cells.
    EXPECT_EQ(m.InsertAt(9, 2), 2);  // past the end: appended
    EXPECT_EQ(m.Cells(), (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103, 0, 0}));
    EXPECT_FALSE(m.HasSelection());
    EXPECT_EQ(m.InsertAt(-3, 1), 1);
    EXPECT_EQ(m.Cells().front(), 0u);
    EXPECT_EQ(m.InsertAt(2, -4), 0);
    EXPECT_EQ(m.Count(), 7);
}

TEST(HexEditModelTest, HitTestFindsCellDigitAndArea) {
    // Four-digit words: "%04lX - " in 7 characters, 8 words of 5, the
    // characters one blank after them.
    HexGrid words;
    words.charWidth = 8;
    words.lineHeight = 14;
    words.rows = 2;
    words.addressChars = 7;
    words.hexStart = 7;
    words.cellChars = 5;
    words.charsStart = 48;
    // One-digit cells in two groups of eight with "- " between them.
    HexGrid nibbles = words;
    nibbles.cellChars = 2;
    nibbles.groupCells = 8;
    nibbles.gapChars = 2;
    nibbles.charsStart = -1;

    struct Case {
        const HexGrid* grid;
        HexEditConfig config;
        int perRow, x, y;
        std::optional<HexHit> want;
    };
    // In the words grid, character column c falls in word (c-7)/5 of the row, plus top 8: column
    // 12 gives 8+1=9, and row 1 adds 8 more, giving 17. Columns 11 and 23 fall on a blank or a gap
    // and give the digit or cell before it. Column 47 lies between the hex end (7+40) and the
    // character column at 48. Row 1, word 4 would be cell 20, which does not exist. In the nibbles
    // grid the second group starts at column 25, so column 40 gives cell 24+7=31 and column 41
    // lies past the group.
    const Case cases[] = {
        {&words, kWords, 8, 3 * 8, 5, HexHit{8, HexArea::Address, 0}},
        {&words, kWords, 8, 7 * 8 + 1, 5, HexHit{8, HexArea::Hex, 0}},
        {&words, kWords, 8, 8 * 8, 5, HexHit{8, HexArea::Hex, 1}},
        {&words, kWords, 8, 9 * 8 + 7, 5, HexHit{8, HexArea::Hex, 2}},
        {&words, kWords, 8, 10 * 8, 5, HexHit{8, HexArea::Hex, 3}},
        {&words, kWords, 8, 11 * 8, 5, HexHit{8, HexArea::Hex, 3}},   // the blank: the digit before it
        {&words, kWords, 8, 12 * 8, 5, HexHit{9, HexArea::Hex, 0}},
        {&words, kWords, 8, 12 * 8, 14 + 3, HexHit{17, HexArea::Hex, 0}},
        {&words, kWords, 8, 47 * 8, 5, std::nullopt},                  // between the columns
        {&words, kWords, 8, 48 * 8, 5, HexHit{8, HexArea::Chars, 0}},
        {&words, kWords, 8, 50 * 8 + 3, 5, HexHit{10, HexArea::Chars, 0}},
        {&words, kWords, 8, 56 * 8, 5, std::nullopt},                  // right of the characters
        {&words, kWords, 8, 7 * 8 + 4 * 5 * 8, 14, std::nullopt},      // past the last word
        {&words, kWords, 8, 7 * 8, 2 * 14, std::nullopt},              // below the rows
        {&words, kWords, 8, 7 * 8, -1, std::nullopt},
        {&nibbles, kNibbles, 16, 7 * 8, 0, HexHit{16, HexArea::Hex, 0}},
        {&nibbles, kNibbles, 16, 8 * 8, 0, HexHit{16, HexArea::Hex, 0}},
        {&nibbles, kNibbles, 16, 22 * 8, 0, HexHit{23, HexArea::Hex, 0}},
        {&nibbles, kNibbles, 16, 23 * 8, 0, HexHit{23, HexArea::Hex, 0}},  // the gap: the cell before it
        {&nibbles, kNibbles, 16, 24 * 8, 0, HexHit{23, HexArea::Hex, 0}},
        {&nibbles, kNibbles, 16, 25 * 8, 0, HexHit{24, HexArea::Hex, 0}},
        {&nibbles, kNibbles, 16, 40 * 8, 0, HexHit{31, HexArea::Hex, 0}},
        {&nibbles, kNibbles, 16, 41 * 8, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "digits " << c.config.digits << " at " << c.x << "," << c.y);
        // In the 16-per-row case the model has 40 cells, so both shown rows, starting at top 16,
        // hold real cells.
        HexEditModel m = model(c.config, 20 + (c.perRow == 16 ? 20 : 0), c.perRow, 2);
        // Scrolling one row down means every hit must add the top cell to its row and column
        // position.
        m.SetTop(c.perRow);
        ASSERT_EQ(m.Top(), c.perRow);
        EXPECT_EQ(m.HitTest(*c.grid, c.x, c.y), c.want);
    }
}

// With no cells, every edit reports failure, Home and End leave the caret at 0, and hit-testing
// finds no cell.
TEST(HexEditModelTest, WithoutCellsNothingHappens) {
    HexEditModel m(kWords);
    m.SetGeometry(8, 4);
    EXPECT_FALSE(m.HasBuffer());
    EXPECT_FALSE(m.Move(1, 0));
    EXPECT_FALSE(m.Type('1'));
    EXPECT_EQ(m.Insert(), 0);
    EXPECT_FALSE(m.Delete());
    EXPECT_FALSE(m.Backspace());
    m.Home(true);
    m.End(true);
    HexGrid grid;
    grid.rows = 4;
    grid.hexStart = 7;
    EXPECT_EQ(m.HitTest(grid, 8, 0), std::nullopt);
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Caret(), 0);
}

}  // namespace

/*
 * Tests the register view in two layers: the free layout functions (value text, sign extension,
 * field widths, parsing of edited text, grid layout, hit testing and navigation past reserved
 * registers) through tables of cases, and a CRegisters subclass that records every write. The
 * fixture loads a group of register records holding the values 1, 2, 3 and so on, and sizes the
 * view for a chosen number of registers per row, so clicks, keys and grabbed pixels can be tied to
 * known cells. A register named exactly "RESERVED" shows nothing and takes no edit, and every kind
 * of navigation steps over it.
 */
#include "gui/registers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <utility>
#include <vector>

#include "gui/window_style.h"
#include "grid_view_testing.h"
#include "qt_app.h"

namespace {

using namespace quenlor::gui;

// Builds a register record: digits is its hex width and bits its width in bits.
_GUI_REGISTER reg(const char* name, uint8_t digits, uint8_t bits) {
    _GUI_REGISTER r{};
    std::strncpy(r.name, name, sizeof r.name - 1);  // r is zeroed: the name stays terminated
    r.digits = digits;
    r.bits = bits;
    return r;
}

// Modes 0, 1 and 2 show hex padded to digits, unsigned decimal and signed decimal, each with a
// trailing space; signed takes the top of the bits as the sign, so 0xF over 4 bits is -1 but 0x7
// is 7.
TEST(RegisterLayout, DisplayTextsInTheThreeModes) {
    struct Case {
        uint32_t value;
        int mode, digits, bits;
        const char* text;
    };
    const Case cases[] = {
        {0xF, 2, 1, 4, "-1 "},          {0x7, 2, 1, 4, "7 "},
        {0xF, 1, 1, 4, "15 "},          {0xF, 0, 1, 4, "F "},
        {0xFF, 0, 2, 8, "FF "},         {0xA, 0, 4, 16, "000A "},
        {0xFF, 1, 2, 8, "255 "},        {0x80, 2, 2, 8, "-128 "},
        {0x7F, 2, 2, 8, "127 "},        {1, 2, 1, 1, "-1 "},
        {0, 2, 1, 1, "0 "},             {0xFFFFFFFF, 2, 8, 32, "-1 "},
        {0x80000000, 2, 8, 32, "-2147483648 "}, {0xFFFFFFFF, 1, 8, 32, "4294967295 "},
        {0x8000, 2, 4, 16, "-32768 "},  {0xFFFF, 2, 4, 0, "65535 "},  // a width of 0 counts as 32
    };
    for (const Case& c : cases)
        EXPECT_EQ(registerValueText(c.value, c.mode, c.digits, c.bits), QString::fromLatin1(c.text))
            << std::hex << c.value << " mode " << c.mode << " bits " << std::dec << c.bits;
}

// For each width the lone sign bit gives the most negative value, one below it the largest
// positive and all ones -1: at 8 bits, 0x80 is -128, 0x7F is 127 and 0xFF is -1.
TEST(RegisterLayout, SignExtensionForEveryWidth) {
    for (int bits = 1; bits <= 32; ++bits) {
        const uint32_t sign = uint32_t(1) << (bits - 1);
        EXPECT_EQ(signExtend(sign, bits), int32_t(-(int64_t(1) << (bits - 1)))) << bits;
        EXPECT_EQ(signExtend(sign - 1, bits), int32_t(sign - 1)) << bits;
        EXPECT_EQ(signExtend(bitMask(bits), bits), -1) << bits;
        // Every value of the register fits the width the mode gives it.
        for (int mode : {kRegisterUnsigned, kRegisterSigned})
            for (uint32_t v : {0u, sign, sign - 1, bitMask(bits)})
                EXPECT_LE(registerValueText(v, mode, 8, bits).size() - 1, registerValueChars(mode, 8, bits))
                    << bits << " mode " << mode << " value " << v;
    }
}

// Hex mode uses the record's digits, while the decimal modes take the width from bits: 8 bits need
// 3 characters unsigned (255) and 4 signed (-128), 32 bits need 10 and 11.
TEST(RegisterLayout, ValueWidthsComeFromTheBitsInTheDecimalModes) {
    struct Case {
        int mode, digits, bits, chars;
    };
    for (const Case& c : {Case{0, 2, 8, 2}, Case{1, 2, 8, 3}, Case{2, 2, 8, 4}, Case{1, 8, 32, 10}, Case{2, 8, 32, 11},
                          Case{2, 1, 1, 2}, Case{1, 1, 1, 1}, Case{2, 1, 4, 2}, Case{1, 4, 16, 5}, Case{2, 4, 16, 6}}) {
        EXPECT_EQ(registerValueChars(c.mode, c.digits, c.bits), c.chars) << c.mode << " " << c.bits;
    }
}

// Only the first chars characters are read, in the mode, and the value is masked to bits: "12"
// with one character reads 1, "256" over 8 bits wraps to 0, "-5" in hex gives 0xFB, and empty or
// non-numeric text reads nothing.
TEST(RegisterLayout, EditorTextsReadInTheModeAndMaskedToTheRegister) {
    struct Case {
        const char* text;
        int mode, chars, bits;
        int64_t value;  // -1: nothing read
    };
    const Case cases[] = {
        {"-1", 2, 2, 4, 0xF},          {"-8", 2, 2, 4, 0x8},         {"255", 1, 3, 8, 255},
        {"256", 1, 3, 8, 0},           {"-128", 2, 4, 8, 0x80},      {"12", 1, 1, 8, 1},
        {"x", 1, 3, 8, -1},            {"ff", 0, 2, 8, 0xFF},        {"-5", 0, 2, 8, 0xFB},
        {"4294967295", 1, 10, 32, 0xFFFFFFFF}, {"-2147483648", 2, 11, 32, 0x80000000}, {"", 2, 4, 8, -1},
    };
    for (const Case& c : cases) {
        const auto v = parseRegisterValue(QString::fromLatin1(c.text), c.mode, c.chars, c.bits);
        EXPECT_EQ(v ? int64_t(*v) : -1, c.value) << '"' << c.text << "\" mode " << c.mode;
    }
}

TEST(RegisterLayout, RowsPerRowAndTheValueUnderAPoint) {
    RegisterGrid g;
    g.charWidth = 8;
    g.rowHeight = 16;
    g.nameChars = 4;
    g.valueChars = 2;
    g.count = 7;  // cells of 4 + 1 + 2 + 2 = 9 characters after a 1-character margin
    layoutRegisters(g, 3 * 72 + 7, 1000, true);
    // Seven registers at three a row need three rows.
    EXPECT_EQ(g.perRow, 3);
    EXPECT_EQ(g.rows, 3);
    layoutRegisters(g, 5000, 1000, true);
    EXPECT_EQ(g.perRow, 5);
    g.perRow = 2;
    layoutRegisters(g, 5000, 40, false);
    // With the last argument false the per-row count set beforehand is kept, and the 40-pixel
    // height holds only two 16-pixel rows.
    EXPECT_EQ(g.perRow, 2);
    EXPECT_EQ(g.rows, 2);

    g.perRow = 3;
    g.rows = 3;
    struct Case {
        int x, y, index;
    };
    // The value of the register in column c starts at (1 + 4 + 1) x 8 + c x 72.
    for (const Case& c : {Case{48, 0, 0}, Case{63, 15, 0}, Case{64, 0, -1}, Case{47, 0, -1}, Case{10, 0, -1},
                          Case{128, 20, 4}, Case{192, 20, 5}, Case{208, 20, -1}, Case{48, 32, 6}, Case{128, 32, -1}, Case{48, 48, -1},
                          Case{48, -1, -1}}) {
        // Only the value field hits: x 48 to 63 in column 0, each later column 72 further, and
        // each 16-pixel row adding three; x 128 at y 20 is row 1, column 1, index 4, index 7 in
        // row 2 does not exist, and y 48 lies below the third row.
        EXPECT_EQ(registerAt(g, c.x, c.y), c.index) << c.x << "," << c.y;
    }
}

TEST(RegisterLayout, NavigationSkipsReservedRegisters) {
    // Of six registers only 1 and 4 are usable.
    const std::vector<bool> reserved{true, false, true, true, false, true};
    struct Case {
        int from, step, to;
    };
    for (const Case& c : {Case{1, 1, 4}, Case{4, -1, 1}, Case{1, -1, -1}, Case{4, 1, -1}, Case{-1, 1, 1},
                          Case{6, -1, 4}, Case{2, 1, 4}}) {
        // Steps skip reserved registers and give -1 when none remain that way; starting from -1,
        // or from 6 just past the end, still finds the nearest usable one.
        EXPECT_EQ(nextUsableRegister(reserved, c.from, c.step), c.to) << c.from << " " << c.step;
    }
}

// A derived view, as an owner would write one.
class RecordingRegisters : public CRegisters {
public:
    // Records each write before passing it on, so tests see what an edit stored.
    bool ModifyData(unsigned index, unsigned value) override {
        writes.emplace_back(index, value);
        return CRegisters::ModifyData(index, value);
    }
    using CRegisters::CalRect;
    using CRegisters::GetDisplayData;
    using CRegisters::GetDisplayName;
    std::vector<std::pair<unsigned, unsigned>> writes;
};

class RegistersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::hostGridView(host, view, QRect(0, 0, 500, 400), 0xE930)); }
    // Register i gets the value i + 1, and the repaint lays the new group out before any check.
    void group(std::vector<_GUI_REGISTER> regs) {
        registers = std::move(regs);
        view.SetRegisterGroup(1, unsigned(registers.size()), registers.data());
        std::vector<uint32_t> values(registers.size());
        for (size_t i = 0; i < values.size(); ++i) values[i] = uint32_t(i + 1);
        view.SetData(values.data(), unsigned(values.size()));
        view.viewport()->repaint();
    }
    // Sizes the view for `perRow` registers a row and plenty of rows.
    void perRow(int n) {
        // The viewport takes the left gap plus n cells, in characters, with half a character to
        // spare; the frame around the viewport is added back to size the view.
        const int w = (view.m_nLeftGap + n * view.Grid().CellChars()) * view.m_nCharWidth + view.m_nCharWidth / 2;
        view.resize(w + view.width() - view.viewport()->width(), 400);
        view.viewport()->repaint();
    }
    CMyEdit* click(int index) {
        const QRect r = view.CalRect(index);
        // Clicks the centre of the value cell and returns the editor it opened, if any.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
        return view.GetEditCtrl();
    }

    QWidget host;
    RecordingRegisters view;
    std::vector<_GUI_REGISTER> registers;
};

TEST_F(RegistersTest, SevenRegistersThreeARowInATallWindowShowThreeRows) {
    group({reg("STATUS", 2, 8), reg("FSR", 2, 8), reg("PCL", 2, 8), reg("RESERVED", 2, 8), reg("TMR0", 2, 8),
           reg("OPTION", 2, 8), reg("INTCON", 2, 8)});
    perRow(3);
    EXPECT_EQ(view.m_nPerRow, 3);
    EXPECT_EQ(view.m_nRows, 3);
    // The longest names, such as STATUS, have six characters; shorter ones are right-aligned to
    // that, so FSR gets three leading spaces.
    EXPECT_EQ(view.m_nMaxName, 6u);
    EXPECT_EQ(view.m_nMaxData, 2u);
    EXPECT_EQ(view.GetDisplayName(1), QStringLiteral("   FSR"));
    // Register 4 holds 5, shown as two hex digits and a space.
    EXPECT_EQ(view.GetDisplayData(4), QStringLiteral("05 "));
    // The reserved cell cannot be edited; its neighbour can.
    EXPECT_EQ(click(3), nullptr);
    ASSERT_NE(click(6), nullptr);
    EXPECT_EQ(view.GetEditCtrl()->text(), QStringLiteral("07"));
}

TEST_F(RegistersTest, EnterAndNextAndTheArrowsSkipReservedRegisters) {
    group({reg("RESERVED", 2, 8), reg("A", 2, 8), reg("RESERVED", 2, 8), reg("RESERVED", 2, 8), reg("B", 2, 8),
           reg("RESERVED", 2, 8)});
    perRow(3);
    ASSERT_NE(click(1), nullptr);
    // kEditAcceptNext writes 0xAB to A and moves the editor past the two reserved registers to B.
    view.OnEditFinished(kEditAcceptNext, QStringLiteral("AB"));
    EXPECT_EQ(view.writes.back(), std::make_pair(1u, 0xABu));
    EXPECT_EQ(view.m_nEditIndex, 4);
    ASSERT_NE(view.GetEditCtrl(), nullptr);
    view.OnEditFinished(kEditAcceptNext, QStringLiteral("CD"));  // nothing usable after B
    EXPECT_EQ(view.writes.back(), std::make_pair(4u, 0xCDu));
    EXPECT_EQ(view.m_nEditIndex, 4);
    EXPECT_EQ(view.GetEditCtrl(), nullptr);

    struct Step {
        int key, index;
        bool editing;
    };
    // Up moves one row: from B at 4 to A at 1, and from A the row above holds only a reserved
    // register, so the index stays 1 and the editor closes.
    ASSERT_NE(click(4), nullptr);
    for (const Step& s : {Step{Qt::Key_Up, 1, true}, Step{Qt::Key_Up, 1, false}}) {
        CMyEdit* e = view.GetEditCtrl();
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, Qt::Key(s.key));
        EXPECT_EQ(view.m_nEditIndex, s.index);
        EXPECT_EQ(view.GetEditCtrl() != nullptr, s.editing);
    }
    ASSERT_NE(click(1), nullptr);
    QTest::keyClick(view.GetEditCtrl(), Qt::Key_PageDown);  // ignored: the editor stays
    EXPECT_NE(view.GetEditCtrl(), nullptr);
    QTest::keyClick(view.GetEditCtrl(), Qt::Key_Down);
    // Down moves one row, from A to B.
    EXPECT_EQ(view.m_nEditIndex, 4);
    QTest::keyClick(view.GetEditCtrl(), Qt::Key_End);  // the last register is reserved: no editor
    EXPECT_EQ(view.m_nEditIndex, 5);
    EXPECT_EQ(view.GetEditCtrl(), nullptr);
}

TEST_F(RegistersTest, AChangedValueIsRedOnceAndNamesUseTheirColour) {
    group({reg("A", 2, 8), reg("B", 2, 8), reg("RESERVED", 2, 8)});
    perRow(3);
    const auto count = guitest::pixelsNear;
    const QColor red(255, 0, 0), green(0, 128, 0), black(0, 0, 0);
    const QRect value = view.CalRect(1);
    // A one-character strip two characters left of the value, inside the name.
    const QRect name(value.left() - 2 * view.m_nCharWidth, value.top(), view.m_nCharWidth, value.height());
    // The first grab records the current values, so only the next change counts as new.
    view.viewport()->grab();
    view.m_pData[1] = 0x5A;
    const QImage changed = view.viewport()->grab().toImage();
    // After register 1 changes, the next paint shows its value in red and the name in green; the
    // paint after that shows the value black again.
    EXPECT_GT(count(changed, value, red), 0);
    EXPECT_GT(count(changed, name, green), 0);
    const QImage again = view.viewport()->grab().toImage();
    EXPECT_EQ(count(again, value, red), 0);
    EXPECT_GT(count(again, value, black), 0);
    // The reserved register's cell stays blank.
    const QRect reserved =
        view.CalRect(2).adjusted(-int(view.m_nMaxName + view.m_nNameGap) * view.m_nCharWidth, 0, 0, 0);
    EXPECT_EQ(count(again, reserved, black) + count(again, reserved, green), 0);
}

// Column widths only grow: a later group with shorter names or fewer digits keeps the widest name
// and value seen so far.
TEST_F(RegistersTest, ShorterNamesKeepTheColumnsWidth) {
    group({reg("INTCON2", 4, 16), reg("X", 2, 8)});
    EXPECT_EQ(view.m_nMaxName, 7u);
    EXPECT_EQ(view.m_nMaxData, 4u);
    group({reg("A", 1, 4), reg("RESERVED_LONG", 1, 4)});
    EXPECT_EQ(view.m_nMaxName, 13u);  // not reserved: only exactly "RESERVED" is
    group({reg("B", 1, 4)});
    EXPECT_EQ(view.m_nMaxName, 13u);
    EXPECT_EQ(view.m_nMaxData, 4u);
    // B is padded to the 13 characters kept from the earlier group.
    EXPECT_EQ(view.GetDisplayName(0), QStringLiteral("            B"));
}

// A two-register group arriving while register 299 is edited removes the editor once events run,
// clears the edit index and scrolls back to the top; an edit finished after that writes nothing,
// and the base ModifyData refuses index 2.
TEST_F(RegistersTest, ASmallerGroupWhileEditingClosesTheEditorAndResetsTheView) {
    std::vector<_GUI_REGISTER> many;
    for (int i = 0; i < 300; ++i) many.push_back(reg(("R" + std::to_string(i)).c_str(), 2, 8));
    group(many);
    perRow(3);
    QTest::keyClick(&view, Qt::Key_End);
    ASSERT_GT(view.m_nTopIndex, 200);
    QPointer<CMyEdit> e = click(299);
    ASSERT_TRUE(e);
    group({reg("A", 2, 8), reg("B", 2, 8)});
    EXPECT_TRUE(guitest::waitFor([&] { return e.isNull(); }));
    EXPECT_EQ(view.m_nEditIndex, -1);
    EXPECT_EQ(view.m_nTopIndex, 0);
    view.OnEditFinished(kEditAccept, QStringLiteral("12"));
    EXPECT_TRUE(view.writes.empty());
    EXPECT_FALSE(view.CRegisters::ModifyData(2, 1));

    // Values without register records show nothing and take no edit.
    RecordingRegisters bare;
    bare.resize(300, 200);
    const uint32_t values[] = {1, 2, 3};
    bare.SetData(values, 3);
    bare.viewport()->grab();
    // Without records there are no cells, so the click opens no editor.
    EXPECT_EQ(bare.CellCount(), 0);
    EXPECT_EQ(bare.GetDisplayData(0), QString());
    QTest::mouseClick(bare.viewport(), Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(bare.GetEditCtrl(), nullptr);
}

TEST_F(RegistersTest, DecimalModesShowAndTakeEveryValueOfTheRegister) {
    group({reg("NIB", 1, 4), reg("WORD", 8, 32)});
    view.m_nDisplayMode = kRegisterSigned;
    view.m_pData[0] = 0xF;
    // The mode is set directly, so the layout is marked dirty for the next paint to recompute the
    // widths.
    view.m_bLayoutDirty = true;
    view.viewport()->repaint();
    EXPECT_EQ(view.GetDisplayData(0), QStringLiteral("-1 "));
    // In signed mode the 32-bit WORD needs 11 characters.
    EXPECT_EQ(view.m_nMaxData, 11u);  // "-2147483648"
    CMyEdit* e = click(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), QStringLiteral("-1"));
    // The NIB editor takes at most two characters, enough for "-8".
    EXPECT_EQ(e->maxLength(), 2);
    e->clear();
    QTest::keyClicks(e, QStringLiteral("-8"));
    QTest::keyClick(e, Qt::Key_Return);
    // -8 over 4 bits is stored as 0x8.
    EXPECT_EQ(view.writes.back(), std::make_pair(0u, 0x8u));

    view.m_nDisplayMode = kRegisterUnsigned;
    e = click(1);
    ASSERT_NE(e, nullptr);
    // In unsigned mode the WORD editor takes 10 characters, enough for 4294967295.
    EXPECT_EQ(e->maxLength(), 10);
    e->clear();
    QTest::keyClicks(e, QStringLiteral("4294967295"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(view.writes.back(), std::make_pair(1u, 0xFFFFFFFFu));
}

}  // namespace

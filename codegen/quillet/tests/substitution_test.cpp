/*
 * Exercises the quillet code-generation helpers through their results. It covers collecting
 * "#name"/value pairs from a module's configuration items and the dialog's state, and replacing
 * those names in text. It also covers reading hex and decimal numbers, accepting bounded edits,
 * scaling for screen DPI, confining chip data paths and encoding text as UTF-16LE. The fake Values
 * stands in for the dialog, so each test sets only the entries it needs.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codegen/quillet/substitution.h"

namespace quenlor::quillet {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds a Value-kind item with one option whose only parameter has an empty value and the given
// placeholder name. The test expects the item's edit text to become the value for "#" plus that
// name.
ConfigItem valueItem(std::string placeholder) {
    ConfigItem item;
    item.kind = Value;
    item.options = {{{}, {{{}, std::move(placeholder)}}}};
    return item;
}

// Takes the kind as a plain int32_t so that both Choice and BitList fit. Each option is a name
// followed by (value, placeholder) parameter pairs.
ConfigItem listItem(int32_t kind, std::vector<ItemOption> options) {
    ConfigItem item;
    item.kind = kind;
    item.options = std::move(options);
    return item;
}

// An unset edit reads as empty and an unset selection as -1. Each row holds one cell per BitList
// item, in item order.
struct Values final : DialogValues {
    std::map<int, std::string> edits;
    std::map<int, int> selections;
    std::vector<std::vector<std::string>> rows;
    // count followed by at keeps the maps unchanged inside a const method, where operator[] would
    // insert an entry.
    std::string EditText(int item) const override { return edits.count(item) ? edits.at(item) : ""; }
    int Selection(int item) const override { return selections.count(item) ? selections.at(item) : -1; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string CellText(int row, int column) const override { return rows[row][column]; }
};

// Choice values pass through as written ("1" stays "1"), while BitList values are re-read as hex,
// ORed per name and printed with "0x". RB2's "4" counts as 0x4, and "0x100" shows that wider
// results keep all their digits.
TEST(CollectSubstitutionsTest, ValueChoiceAndBitListItems) {
    QuilletModule module;
    module.items = {
        valueItem("INIT"),
        listItem(Choice, {{"slow", {{"0x07", "PS"}, {"1", "EN"}}}, {"fast", {{"0x00", "PS"}}}}),
        listItem(Choice, {{"only", {{"x", "UNUSED"}}}}),
        listItem(BitList, {{"none", {{"0x00", "PB"}}},
                           {"RB0", {{"0x01", "PB"}}},
                           {"RB2", {{"4", "PB"}, {"0x100", "WIDE"}}},
                           {"junk", {{"zz", "PB"}}}}),
        listItem(BitList, {{"RA1", {{"0x02", "PB"}, {"0x10", "PA"}}}}),
    };
    Values v;
    v.edits[0] = "25";
    v.selections[1] = 0;
    v.selections[2] = -1;   // nothing selected: no pairs
    // Column 0 is item 3, column 1 item 4; "?" matches no option: option 0.
    v.rows = {{"RB0", "RA1"}, {"RB2", "?"}, {"junk", "RA1"}};
    const SubstitutionList list = CollectSubstitutions(module, v);
    EXPECT_EQ(list.pairs, (Pairs{{"#INIT", "25"},
                                 {"#PS", "0x07"},
                                 {"#EN", "1"},
                                 // 1 | 4 | 0 (not hexadecimal), per name in first-seen order
                                 {"#PB", "0x05"},
                                 {"#WIDE", "0x100"},
                                 // The second item starts from zero for its own PB.
                                 {"#PB", "0x02"},
                                 {"#PA", "0x10"}}));

    // A selection past the options adds nothing either.
    v.selections[1] = 5;
    // Moving item 1's selection out of range drops #PS and #EN, so 7 pairs become 5.
    EXPECT_EQ(CollectSubstitutions(module, v).pairs.size(), 5u);
}

// kRecordBound items each offer kRecordBound parameters. The expected count is exactly kMaxPairs,
// so collection stops at that cap.
TEST(CollectSubstitutionsTest, HoldsAtMostTheListsPairs) {
    QuilletModule module;
    ItemOption many{"all", {}};
    for (int j = 0; j < kRecordBound; ++j) many.params.push_back({"v", "P" + std::to_string(j)});
    for (int i = 0; i < kRecordBound; ++i) module.items.push_back(listItem(Choice, {many}));
    Values v;
    for (int i = 0; i < kRecordBound; ++i) v.selections[i] = 0;
    EXPECT_EQ(CollectSubstitutions(module, v).pairs.size(), size_t(kMaxPairs));
}

// A key is only replaced where the whole key matches. "#CLK" never eats the front of "#CLKDIV",
// whichever order the pairs are given in.
TEST(ApplySubstitutionsTest, TwoPassesLongerKeysFirst) {
    struct Case {
        const char* name;
        std::string text;
        Pairs pairs;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"every occurrence", "#A+#A", {{"#A", "1"}}, "1+1"},
        // A value holding an earlier key is replaced by the second pass; a
        // third level stays.
        {"nesting", "#C", {{"#A", "a"}, {"#B", "#A"}, {"#C", "#B"}}, "#A"},
        {"two levels", "#B", {{"#A", "a"}, {"#B", "#A"}}, "a"},
        {"prefix key", "#CLK #CLKDIV #CLK", {{"#CLK", "4"}, {"#CLKDIV", "2"}}, "4 2 4"},
        {"prefix key later", "#CLKDIV", {{"#CLKDIV", "2"}, {"#CLK", "4"}}, "2"},
        {"no overlap", "##AA", {{"#A", "#A"}}, "##AA"},
        {"empty name", "#include #", {{"#", "oops"}}, "#include #"},
    };
    for (const Case& c : cases) {
        SubstitutionList list{c.pairs};
        EXPECT_EQ(ApplySubstitutions(c.text, list), c.expected) << c.name;
    }
}

// The hex reader accepts an optional 0x and stops at the first non-hex character; no digits give
// 0. A value past 32 bits saturates at 0xFFFFFFFF. The decimal reader skips leading space, accepts
// a sign and ignores trailing characters.
TEST(NumberReadingTest, HexDecimalAndTheLimitedEdit) {
    EXPECT_EQ(ParseHexValue("0x1F"), 0x1Fu);
    EXPECT_EQ(ParseHexValue("ff"), 0xFFu);
    EXPECT_EQ(ParseHexValue("12zz"), 0x12u);
    EXPECT_EQ(ParseHexValue("zz"), 0u);
    EXPECT_EQ(ParseHexValue("1FFFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseDecimal(" 42x"), 42);
    EXPECT_EQ(ParseDecimal("abc"), 0);
    EXPECT_EQ(ParseDecimal("-3"), -3);

    struct Case {
        const char* before;
        const char* after;
        int32_t maximum;
        bool accepted;
    };
    // An edit is rejected only when its value would exceed the maximum. "0xfff" is 4095 > 255,
    // while "1a" reads as 1, within a maximum of 1. A maximum of 0 accepts any text.
    for (const Case& c : std::vector<Case>{{"25", "259", 255, false},
                                           {"25", "255", 255, true},
                                           {"0xf", "0xff", 255, true},
                                           {"0xff", "0xfff", 255, false},
                                           {"0XF", "0XFF", 255, true},
                                           {"", "99999999999", 0, true},
                                           {"1", "1a", 1, true},
                                           {"", "256", 255, false}}) {
        EXPECT_EQ(LimitedEditAccepts(c.before, c.after, c.maximum), c.accepted) << c.before << " -> " << c.after;
    }
}

// Factors come in quarter steps rounded down and never fall below 1.0: 143.9 gives 1.25, not 1.5.
// Unequal axes of 96 and 144 give 1.25, between the two single-axis results.
TEST(DpiScaleTest, QuarterStepsAboveNinetySix) {
    const std::vector<std::tuple<double, double, float>> cases = {
        {96, 96, 1.0f}, {120, 120, 1.25f}, {144, 144, 1.5f}, {192, 192, 2.0f},
        {110, 110, 1.0f}, {72, 72, 1.0f}, {96, 144, 1.25f}, {143.9, 143.9, 1.25f}};
    for (const auto& [x, y, factor] : cases) EXPECT_FLOAT_EQ(DpiScaleFor(x, y), factor) << x << "," << y;
}

// Backslashes become slashes and the leading separator is dropped. An empty relative part joins
// the folder and the file directly.
TEST(ChipDataPathTest, StaysInsideTheChipFolder) {
    EXPECT_EQ(ChipDataPath("/i/data/C", "\\Blink", "C.pdf"), "/i/data/C/Blink/C.pdf");
    EXPECT_EQ(ChipDataPath("/i/data/C", "\\Blink\\Sub/x.c", ""), "/i/data/C/Blink/Sub/x.c");
    EXPECT_EQ(ChipDataPath("/i/data/C", "", "C.pdf"), "/i/data/C/C.pdf");
    // Any ".." in the relative part gives an empty path, even inside a name such as "..b".
    for (const char* outside : {"\\..", "\\Blink\\..\\..\\etc", "\\a\\..b", "..\\x"})
        EXPECT_EQ(ChipDataPath("/i/data/C", outside, "C.pdf"), "") << outside;
}

// The mark FF FE comes first. The three-byte UTF-8 sequence becomes one 16-bit unit, low byte
// first, and empty input still yields the two-byte mark.
TEST(Utf16LeTest, MarkThenLittleEndianUnits) {
    EXPECT_EQ(Utf16LeWithMark("A\xE4\xB8\xAD"), std::string("\xFF\xFE" "A\0\x2D\x4E", 6));
    EXPECT_EQ(Utf16LeWithMark(""), "\xFF\xFE");
}

}  // namespace
}  // namespace quenlor::quillet

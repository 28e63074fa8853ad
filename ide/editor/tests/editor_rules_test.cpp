/*
 * Tests the pure rules the editor builds on, with no window. It covers how line-flag bits map to
 * marker numbers and margin icons, and how setting a flag clears its exclusive partner. It also
 * covers how a document title comes from path and project folder, how symbol tips are worded and
 * bounded, and how EditorSettings reads, defaults and clamps profile values.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ide/editor/editor_line_flags.h"
#include "ide/editor/editor_rules.h"
#include "ide/editor/tests/editor_fake_host.h"
#include "platform/temp_files.h"

namespace quenlor::ide {
namespace {

// Each row must be a single bit with a marker of its own below the overlay marker, and the two
// conversions must undo each other.
TEST(LineFlags, EveryFlagHasItsOwnMarkerAndRoundTrips) {
    std::set<int> markers;
    uint32_t all = 0;
    for (const LineFlagRow& row : lineFlagRows()) {
        EXPECT_TRUE(isSingleFlag(row.flag));
        EXPECT_TRUE(markers.insert(row.marker).second) << row.marker;
        // Markers 25..31 belong to folding; the overlay marker sits above all rows.
        EXPECT_GE(row.marker, 0);
        EXPECT_LT(row.marker, kMarkerExecutionOnBreakpoint);
        EXPECT_EQ(markerMaskForFlags(row.flag), 1u << row.marker);
        EXPECT_EQ(flagsForMarkerMask(1u << row.marker), row.flag);
        EXPECT_EQ(markerForFlag(row.flag), row.marker);
        all |= row.flag;
    }
    // The OR of all rows must equal this exact word, so a row added, dropped or moved fails here.
    EXPECT_EQ(all, 0xF01F03FFu);
    // Mixed words with several flags must also survive going to markers and back unchanged.
    for (uint32_t word : {0u, all, 0x10020000u, 0x00010001u, 0x80000200u, 0x000A0000u})
        EXPECT_EQ(flagsForMarkerMask(markerMaskForFlags(word)), word) << std::hex << word;
    // The execution-on-breakpoint overlay carries no flag of its own.
    EXPECT_EQ(markerMaskForFlags(LINE_FLAG_EXECUTION | LINE_FLAG_BREAKPOINT) & (1u << kMarkerExecutionOnBreakpoint),
              1u << kMarkerExecutionOnBreakpoint);
    // The overlay marker alone maps back to no flag at all.
    EXPECT_EQ(flagsForMarkerMask(1u << kMarkerExecutionOnBreakpoint), 0u);
    // A bit outside every row has no marker, reported as -1.
    EXPECT_EQ(markerForFlag(0x00000400), -1);
}

// applyLineFlag returns the new word. Setting one member of an exclusive pair clears the other,
// and clearing removes only that bit. Numbered bookmarks 0 and 9 are the first and tenth bits, and
// a flag that is not exactly one bit leaves the word as it was.
TEST(LineFlags, SetKeepsExclusivePairsApart) {
    struct Case {
        uint32_t word, flag;
        bool set;
        uint32_t expected;
    };
    const Case cases[] = {
        {LINE_FLAG_BREAKPOINT_DISABLED, LINE_FLAG_BREAKPOINT, true, LINE_FLAG_BREAKPOINT},
        {LINE_FLAG_BREAKPOINT | LINE_FLAG_EXECUTION, LINE_FLAG_BREAKPOINT_DISABLED, true,
         LINE_FLAG_BREAKPOINT_DISABLED | LINE_FLAG_EXECUTION},
        {LINE_FLAG_BREAKPOINT, LINE_FLAG_BREAKPOINT_DISABLED, false, 0},
        {LINE_FLAG_SPARE1, LINE_FLAG_SPARE2, true, LINE_FLAG_SPARE2},
        {LINE_FLAG_SPARE2, LINE_FLAG_SPARE1, true, LINE_FLAG_SPARE1},
        {LINE_FLAG_BOOKMARK, LINE_FLAG_BOOKMARK, false, 0},
        {0, lineFlagNumberedBookmark(0), true, 0x1},
        {0, lineFlagNumberedBookmark(9), true, 0x200},
        // Not exactly one bit: nothing changes.
        {LINE_FLAG_BREAKPOINT_DISABLED, LINE_FLAG_BREAKPOINT | LINE_FLAG_EXECUTION, true,
         LINE_FLAG_BREAKPOINT_DISABLED},
        {LINE_FLAG_BOOKMARK, 0, false, LINE_FLAG_BOOKMARK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyLineFlag(c.word, c.flag, c.set), c.expected) << std::hex << c.word << " " << c.flag;
}

// marginIconForFlags picks the first row whose flag is set, so execution outranks a bookmark,
// while execution on a breakpoint gets the combined icon.
TEST(LineFlags, MarginIconIsTheFirstMatchingRow) {
    struct Case {
        uint32_t word;
        int icon;
    };
    const Case cases[] = {
        {0, -1},
        {LINE_FLAG_EXECUTION, 0},
        {LINE_FLAG_EXECUTION | LINE_FLAG_BREAKPOINT, 18},
        {LINE_FLAG_EXECUTION | LINE_FLAG_BOOKMARK, 0},
        {LINE_FLAG_BREAKPOINT | LINE_FLAG_LOCATED, 1},
        {LINE_FLAG_LOCATED | LINE_FLAG_BOOKMARK, 2},
        {lineFlagNumberedBookmark(1) | LINE_FLAG_BOOKMARK, 3},
        {lineFlagNumberedBookmark(9), 11},
        {lineFlagNumberedBookmark(0), 12},
        {LINE_FLAG_BOOKMARK | LINE_FLAG_BREAKPOINT_DISABLED, 13},
        {LINE_FLAG_BREAKPOINT_DISABLED, 15},
        {LINE_FLAG_SPARE4, 18},
    };
    for (const Case& c : cases) EXPECT_EQ(marginIconForFlags(c.word), c.icon) << std::hex << c.word;
    // The editor draws the highest marker on top: that must be the icon's row.
    for (const Case& c : cases) {
        const uint32_t mask = markerMaskForFlags(c.word);
        if (!mask) continue;
        // Scanning down from bit 31 finds the highest set marker; mask is non-zero here, so the
        // loop always stops.
        int top = 31;
        while (!(mask & (1u << top))) --top;
        const int shown = top == kMarkerExecutionOnBreakpoint ? kIconExecutionOnBreakpoint : kMarkerOfFirstRow - top;
        EXPECT_EQ(shown, c.icon) << std::hex << c.word;
    }
}

// The title is the path relative to the folder when the folder is a whole-directory prefix, with
// or without a trailing slash. Otherwise it is the full path, or the untitled name for an empty
// path, with " *" when modified.
TEST(DocumentTitle, FromPathFolderAndModifiedState) {
    struct Case {
        const char* path;
        const char* folder;
        bool modified;
        const char* title;
    };
    const Case cases[] = {
        {"/home/u/proj/src/main.c", "/home/u/proj", false, "src/main.c"},
        {"/home/u/proj/main.c", "/home/u/proj/", true, "main.c *"},
        {"/home/u/project2/main.c", "/home/u/proj", false, "/home/u/project2/main.c"},  // not a text prefix
        {"/other/main.c", "/home/u/proj", true, "/other/main.c *"},
        {"/home/u/proj/main.c", "", false, "/home/u/proj/main.c"},
        {"", "/home/u/proj", true, "Untitled *"},
    };
    for (const Case& c : cases) EXPECT_EQ(documentTitle(c.path, c.folder, c.modified, "Untitled"), c.title) << c.path;
}

// Copies into one static so a temporary SymbolInfo can be passed by pointer; each call overwrites
// the last, so only one result is usable at a time.
const SymbolInfo* ptr(const SymbolInfo& s) {
    static SymbolInfo kept;
    kept = s;
    return &kept;
}

// A null symbol gives an empty tip with no colour. A memory-class 0 symbol is shown as a label
// address and reads no bytes, and a class 2 symbol shows the first byte read.
TEST(SymbolTip, TextsAndColourByMemoryClass) {
    EXPECT_TRUE(buildSymbolTip("none", nullptr, {0x12}).text.empty());
    EXPECT_FALSE(buildSymbolTip("none", nullptr, {0x12}).color);
    const SymbolInfo label = tipSymbol(0, 0x1A3), byte = tipSymbol(2, 0x10), cInt = tipSymbol(2, 0x11, 2, {2});

    EXPECT_EQ(symbolTipByteCount(label), 0u);
    const SymbolTip code = buildSymbolTip("main", &label, {});
    EXPECT_EQ(code.text, " Label Address: 0x01A3 ");
    EXPECT_EQ(code.color, kTipColor);

    // A data byte shows one byte, whatever its size: a C int holding 1000 shows its low byte.
    EXPECT_EQ(symbolTipByteCount(byte), 1u);
    EXPECT_EQ(symbolTipByteCount(cInt), 1u);
    EXPECT_EQ(buildSymbolTip("v", &byte, {0xAB}).text, "v (0x0010) = 0xAB ");
    EXPECT_EQ(buildSymbolTip("total", &cInt, {0xE8}).text, "total (0x0011) = 0xE8 ");
    EXPECT_EQ(buildSymbolTip("v", &byte, {0xAB}).color, kTipColor);
    // A failed read shows 0.
    EXPECT_EQ(buildSymbolTip("w", &byte, {}).text, "w (0x0010) = 0x00 ");
}

TEST(SymbolTip, BlockValuesStayInsideTheBytesRead) {
    std::vector<uint8_t> memory;
    // Bytes 1 to 64, so each byte shows its offset plus one and any slip in order or offset is
    // visible.
    for (uint8_t i = 0; i < 64; ++i) memory.push_back(uint8_t(i + 1));
    // Little-endian values of their own widths.
    EXPECT_EQ(buildSymbolTip("s", ptr(tipSymbol(1, 0, 3, {2, 1})), memory).text, "s (0x0000)=0x0201 0x03 ");
    // One byte each when the widths are unknown: an assembler "res 2" holding 300.
    EXPECT_EQ(buildSymbolTip("wide", ptr(tipSymbol(1, 0x20, 2)), {0x2C, 0x01}).text, "wide (0x0020)=0x2c 0x01 ");
    // A first width of 0 counts as unknown, so all three bytes are listed singly although a width
    // of 4 follows.
    EXPECT_EQ(buildSymbolTip("a", ptr(tipSymbol(1, 0, 3, {0, 4})), memory).text, "a (0x0000)=0x01 0x02 0x03 ");
    // A width reaching past the symbol's bytes ends the list instead of reading on.
    EXPECT_EQ(buildSymbolTip("b", ptr(tipSymbol(1, 0, 3, {2, 4})), memory).text, "b (0x0000)=0x0201 ");
    // A huge width is shown by its first 8 bytes.
    EXPECT_EQ(buildSymbolTip("c", ptr(tipSymbol(1, 0, 12, {12})), memory).text, "c (0x0000)=0x0807060504030201 ");
    // Bytes whose reads failed show as 0.
    EXPECT_EQ(buildSymbolTip("d", ptr(tipSymbol(1, 0, 3)), {0x07}).text, "d (0x0000)=0x07 0x00 0x00 ");
    // A block is read as its size, bounded however large the size claims to be; at most 128 values.
    EXPECT_EQ(symbolTipByteCount(tipSymbol(1, 0, 3)), 3u);
    // A size far past anything readable is capped at kMaxTipBytes.
    EXPECT_EQ(symbolTipByteCount(tipSymbol(1, 0, 0xFFFFFFFF)), kMaxTipBytes);
    // With no bytes read, every value shows 0x00, so counting "0x00 " counts values, which must
    // stop at kMaxTipValues.
    const std::string many = buildSymbolTip("m", ptr(tipSymbol(1, 0, 0xFFFFFFFF, {})), {}).text;
    size_t values = 0;
    for (size_t p = many.find("0x00 "); p != std::string::npos; p = many.find("0x00 ", p + 1)) ++values;
    EXPECT_EQ(values, kMaxTipValues);
}

// A fresh profile gives the defaults. Writes clamp the font size into kMinFontSize..kMaxFontSize,
// reads clamp a bad stored font size, and a zero tab size falls back to 4.
TEST(EditorSettings, ProfileValuesDefaultsAndClamps) {
    quenlor::ScopedTempDir dir;
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "tz-ide", dir.path());
    EditorSettings settings(profile);
    EXPECT_EQ(settings.fontSize(), 120);
    EXPECT_EQ(settings.faceName(), "Consolas");
    EXPECT_EQ(settings.tabSize(), 4);
    EXPECT_EQ(settings.backgroundColor(), 0xCCEDC7u);

    settings.writeFontSize(5000);
    EXPECT_EQ(profile.getInt("CCrystalTextView", "FontSize", 0), EditorSettings::kMaxFontSize);
    settings.writeFontSize(-30);
    EXPECT_EQ(profile.getInt("CCrystalTextView", "FontSize", 0), EditorSettings::kMinFontSize);
    profile.writeInt("CCrystalTextView", "FontSize", 0);  // a hand-edited profile
    EXPECT_EQ(settings.fontSize(), EditorSettings::kMinFontSize);
    profile.writeInt("CCrystalTextView", "TabSize", 0);
    EXPECT_EQ(settings.tabSize(), 4);
    profile.writeString("CCrystalTextView", "FaceName", "DejaVu Sans Mono");
    EXPECT_EQ(settings.faceName(), "DejaVu Sans Mono");
}

}  // namespace
}  // namespace quenlor::ide

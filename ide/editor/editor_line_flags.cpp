/*
 * Maps editor line flags, one bit each, to margin markers and icons through a fixed table built
 * once on first use. The table's order is also the icons' priority. A flag the table lacks maps to
 * no marker and no icon.
 */
#include "ide/editor/editor_line_flags.h"

namespace quenlor::ide {

const std::array<LineFlagRow, kLineFlagRowCount>& lineFlagRows() {
    static const std::array<LineFlagRow, kLineFlagRowCount> rows = [] {
        const uint32_t order[kLineFlagRowCount] = {
            LINE_FLAG_EXECUTION, LINE_FLAG_BREAKPOINT, LINE_FLAG_LOCATED,
            lineFlagNumberedBookmark(1), lineFlagNumberedBookmark(2), lineFlagNumberedBookmark(3),
            lineFlagNumberedBookmark(4), lineFlagNumberedBookmark(5), lineFlagNumberedBookmark(6),
            lineFlagNumberedBookmark(7), lineFlagNumberedBookmark(8), lineFlagNumberedBookmark(9),
            lineFlagNumberedBookmark(0), LINE_FLAG_BOOKMARK, LINE_FLAG_SPARE1,
            LINE_FLAG_BREAKPOINT_DISABLED, LINE_FLAG_SPARE2, LINE_FLAG_SPARE3, LINE_FLAG_SPARE4,
        };
        std::array<LineFlagRow, kLineFlagRowCount> r{};
        // Row i gets icon i and marker kMarkerOfFirstRow − i, so the execution row takes the top
        // marker and each later row the one below it.
        for (int i = 0; i < kLineFlagRowCount; ++i) r[i] = {order[i], i, kMarkerOfFirstRow - i};
        return r;
    }();
    return rows;
}

// True only for exactly one bit: 8 & 7 is 0, 12 & 11 is 8, and 0 is rejected.
bool isSingleFlag(uint32_t flag) { return flag != 0 && (flag & (flag - 1)) == 0; }

uint32_t applyLineFlag(uint32_t word, uint32_t flag, bool set) {
    if (!isSingleFlag(flag)) return word;
    // An enabled and a disabled breakpoint exclude each other, as do SPARE1 and SPARE2. Setting or
    // clearing either one first removes the other.
    if (flag == LINE_FLAG_BREAKPOINT_DISABLED) word &= ~uint32_t(LINE_FLAG_BREAKPOINT);
    if (flag == LINE_FLAG_BREAKPOINT) word &= ~uint32_t(LINE_FLAG_BREAKPOINT_DISABLED);
    if (flag == LINE_FLAG_SPARE2) word &= ~uint32_t(LINE_FLAG_SPARE1);
    if (flag == LINE_FLAG_SPARE1) word &= ~uint32_t(LINE_FLAG_SPARE2);
    return set ? (word | flag) : (word & ~flag);
}

int markerForFlag(uint32_t flag) {
    for (const auto& row : lineFlagRows())
        if (row.flag == flag) return row.marker;
    return -1;
}

uint32_t markerMaskForFlags(uint32_t flags) {
    uint32_t mask = 0;
    for (const auto& row : lineFlagRows())
        if (flags & row.flag) mask |= 1u << row.marker;
    // Execution on a breakpoint line adds one more marker besides the two row markers.
    if ((flags & LINE_FLAG_EXECUTION) && (flags & LINE_FLAG_BREAKPOINT)) mask |= 1u << kMarkerExecutionOnBreakpoint;
    return mask;
}

uint32_t flagsForMarkerMask(uint32_t mask) {
    uint32_t flags = 0;
    for (const auto& row : lineFlagRows())
        if (mask & (1u << row.marker)) flags |= row.flag;
    return flags;
}

int marginIconForFlags(uint32_t flags) {
    for (const auto& row : lineFlagRows()) {
        if (!(flags & row.flag)) continue;
        // The first set flag in table order wins, so execution beats a bookmark; execution on a
        // breakpoint shows the combined icon instead.
        if (row.flag == LINE_FLAG_EXECUTION && (flags & LINE_FLAG_BREAKPOINT)) return kIconExecutionOnBreakpoint;
        return row.icon;
    }
    return -1;
}

}  // namespace quenlor::ide

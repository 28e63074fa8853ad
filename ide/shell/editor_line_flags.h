#pragma once
// The per-line flag word of the source editor mapped onto editor markers.
// Free of the editor kit so the rules can be checked alone.
#include <array>
#include <cstdint>

#include "ide/model/line_flags.h"

namespace quenlor::ide {

// Marks that moving to a line sets; every other flag toggles.
inline constexpr uint32_t kLineFlagSetMarks = LINE_FLAG_EXECUTION | LINE_FLAG_LOCATED | LINE_FLAG_SPARE3;

// One row per flag in margin-icon order: the icon of a line is the row of its
// first flag in this order. Each flag rides on its own editor marker.
struct LineFlagRow {
    uint32_t flag;
    int icon;
    int marker;
};
inline constexpr int kLineFlagRowCount = 19;
// Icon shown for an execution line that also holds a breakpoint.
inline constexpr int kIconExecutionOnBreakpoint = 18;
// Extra marker that draws that icon over the others.
inline constexpr int kMarkerExecutionOnBreakpoint = 24;
// The editor draws higher markers over lower ones; the first row gets the
// highest marker so that the icon shown is the first match.
inline constexpr int kMarkerOfFirstRow = 23;

const std::array<LineFlagRow, kLineFlagRowCount>& lineFlagRows();

bool isSingleFlag(uint32_t flag);
// The word after setting or clearing one flag, with the pairs that exclude
// each other kept apart. A value that is not exactly one bit changes nothing.
uint32_t applyLineFlag(uint32_t word, uint32_t flag, bool set);

uint32_t markerMaskForFlags(uint32_t flags);  // includes the overlay marker where due
uint32_t flagsForMarkerMask(uint32_t mask);
int markerForFlag(uint32_t flag);  // -1 when not a flag bit

// Margin icon index for a flag word, -1 for none.
int marginIconForFlags(uint32_t flags);

}  // namespace quenlor::ide

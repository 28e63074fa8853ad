#pragma once
// The flag word an editor keeps per source line. Breakpoint marks of files
// that are not open are stored with the same bits (BreakpointInfo).
#include <cstdint>

namespace quenlor::ide {

inline constexpr uint32_t LINE_FLAG_EXECUTION = 0x00010000;
inline constexpr uint32_t LINE_FLAG_BREAKPOINT = 0x00020000;
inline constexpr uint32_t LINE_FLAG_LOCATED = 0x00040000;
inline constexpr uint32_t LINE_FLAG_BOOKMARK = 0x00080000;
inline constexpr uint32_t LINE_FLAG_SPARE1 = 0x00100000;
inline constexpr uint32_t LINE_FLAG_BREAKPOINT_DISABLED = 0x10000000;
inline constexpr uint32_t LINE_FLAG_SPARE2 = 0x20000000;
inline constexpr uint32_t LINE_FLAG_SPARE3 = 0x40000000;
inline constexpr uint32_t LINE_FLAG_SPARE4 = 0x80000000;
// Numbered bookmark n (0..9): bit 0 for 0, bits 1..9 for 1..9.
inline constexpr uint32_t lineFlagNumberedBookmark(int n) { return n <= 0 ? 0x1u : (0x1u << n); }

// Bits that count as breakpoint marks when a document hands its lines back.
inline constexpr uint32_t LINE_FLAG_BREAKPOINT_MARKS = 0x50020000;

}  // namespace quenlor::ide

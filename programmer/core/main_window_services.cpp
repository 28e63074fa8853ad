/*
 * Two helpers for the main window: one picks how many bytes a memory-view row shows from how wide
 * the view is next to the log, the other reads a hexadecimal read size and refuses one above a
 * limit.
 */
#include "programmer/core/main_window_services.h"

#include "platform/string_util.h"

namespace quenlor {

uint8_t MemoryRowWidthFor(int memoryWidth, int logWidth) {
    if (memoryWidth <= 0 || logWidth <= 0) return 0;
    const int m = memoryWidth;
    const int l = logWidth;
    // Integer thresholds as fifths of the log's width: memory 300 beside log 100 passes 13*100/5 =
    // 260 and gets 48; memory 100 beside log 100 gets 16.
    if (m > 13 * l / 5) return 48;
    if (m > 9 * l / 5) return 32;
    if (m >= l) return 16;
    if (m > 3 * l / 5) return 8;
    return 4;
}

std::optional<uint32_t> ParseReadSize(const std::string& text, uint32_t limit) {
    std::string_view digits = trimView(text);
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
    uint64_t value = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0) break;  // the number ends at the first other character
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > limit) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace quenlor

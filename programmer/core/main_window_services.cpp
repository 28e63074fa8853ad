#include "programmer/core/main_window_services.h"

namespace quenlor {

uint8_t MemoryRowWidthFor(int memoryWidth, int logWidth) {
    if (memoryWidth <= 0 || logWidth <= 0) return 0;
    const int m = memoryWidth;
    const int l = logWidth;
    if (m > 13 * l / 5) return 48;
    if (m > 9 * l / 5) return 32;
    if (m >= l) return 16;
    if (m > 3 * l / 5) return 8;
    return 4;
}

}  // namespace quenlor

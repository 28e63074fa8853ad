#pragma once
// The data editor's fill patterns: each fill button replaces the whole image
// with a test pattern of the image's size.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenlor {

// Fill buttons of the data editor, by control id.
enum DataFillButton : int {
    kFillRandom = 1000,
    kFill00 = 1001,
    kFillFF = 1002,
    kFill55 = 1003,
    kFillAA = 1004,
    kFill55AA = 1005,
    kFillAA55 = 1006,
    kFill020000 = 1007,
    kFillDiagonal55 = 1008,
    kFillDiagonalAA = 1009,
};

// Word width of images that hold 14-bit words in 16-bit little-endian cells
// (each odd byte is a high byte with six bits).
inline constexpr int kWordWidth14 = 14;

// The image of `button` for `size` bytes; `seed` seeds the random fill (the
// editor passes the current time in seconds). Unknown buttons give zeros.
std::vector<uint8_t> BuildFillImage(int button, size_t size, int wordWidth, uint32_t seed);

}  // namespace quenlor

/*
 * Builds the byte image a fill button writes: a zeroed buffer of the requested size, patterned by
 * the button code; kFill00 and unknown codes leave it zero. For 14-bit words several patterns pass
 * through maskOddBytes, keeping only the low six bits of each odd byte.
 */
#include "programmer/core/data_fill.h"

#include <random>

namespace quenlor {

namespace {

constexpr size_t kRowBytes = 16;
constexpr uint8_t kHighByteMask = 0x3F;

void maskOddBytes(std::vector<uint8_t>& image) {
    // Starting at index 1 touches only odd bytes: FF FF becomes FF 3F.
    for (size_t i = 1; i < image.size(); i += 2) image[i] &= kHighByteMask;
}

void fillCycle(std::vector<uint8_t>& image, std::initializer_list<uint8_t> cycle) {
    const std::vector<uint8_t> bytes(cycle);
    // The cycle restarts at the image start and may stop part way: size 4 with 02 00 00 gives 02
    // 00 00 02.
    for (size_t i = 0; i < image.size(); ++i) image[i] = bytes[i % bytes.size()];
}

// An X over each block of 16 rows; a trailing part row stays zero.
void fillDiagonal(std::vector<uint8_t>& image, uint8_t value) {
    // Row r marks columns r % 16 and 15 - r % 16: row 3 sets bytes 3 and 12 of that row.
    for (size_t row = 0; (row + 1) * kRowBytes <= image.size(); ++row) {
        const size_t column = row % kRowBytes;
        image[row * kRowBytes + column] = value;
        image[row * kRowBytes + (kRowBytes - 1 - column)] = value;
    }
}

}  // namespace

std::vector<uint8_t> BuildFillImage(int button, size_t size, int wordWidth, uint32_t seed) {
    const bool words14 = wordWidth == kWordWidth14;
    std::vector<uint8_t> image(size, 0);
    switch (button) {
    case kFillRandom: {
        // The same seed always gives the same image; each output keeps only its low byte.
        std::mt19937 generator(seed);
        for (uint8_t& b : image) b = static_cast<uint8_t>(generator());
        // Also for plain bytes, as the editor always did.
        maskOddBytes(image);
        break;
    }
    case kFillFF:
        fillCycle(image, {0xFF});
        if (words14) maskOddBytes(image);
        break;
    case kFill55:
        fillCycle(image, words14 ? std::initializer_list<uint8_t>{0x55, 0x35} : std::initializer_list<uint8_t>{0x55});
        break;
    case kFillAA:
        fillCycle(image, words14 ? std::initializer_list<uint8_t>{0xAA, 0x3A} : std::initializer_list<uint8_t>{0xAA});
        break;
    case kFill55AA:
        fillCycle(image, {0x55, 0xAA});
        break;
    case kFillAA55:
        fillCycle(image, {0xAA, 0x55});
        break;
    case kFill020000:
        fillCycle(image, {0x02, 0x00, 0x00});
        break;
    case kFillDiagonal55:
    case kFillDiagonalAA:
        fillDiagonal(image, button == kFillDiagonal55 ? 0x55 : 0xAA);
        if (words14) maskOddBytes(image);
        break;
    default:  // kFill00 and anything unknown
        break;
    }
    return image;
}

}  // namespace quenlor

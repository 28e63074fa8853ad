#pragma once
// Colours given as 0x00BBGGRR words (0xFF0000 is blue) become QColor here, and
// nowhere else.
#include <QColor>
#include <cstdint>

namespace quenlor {

constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

inline QColor colorFromColorRef(uint32_t colorRef) {
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

inline uint32_t colorRefFromColor(const QColor& c) {
    return rgb(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

}  // namespace quenlor

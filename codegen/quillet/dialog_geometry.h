#pragma once
// Rectangles as the dialogs compute them (right and bottom exclusive) and
// the templates' dialog units, converted to pixels once at the base units of
// an 8-point dialog font (6 x 13 pixels).
#include <QRect>

namespace quenlor::quillet {

struct WinRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    static WinRect of(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
};

inline int mulDiv(int value, int numerator, int denominator) {
    const int product = value * numerator;
    return (product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator;
}

inline QRect dialogUnits(int x, int y, int width, int height) {
    return QRect(mulDiv(x, 6, 4), mulDiv(y, 13, 8), mulDiv(width, 6, 4), mulDiv(height, 13, 8));
}

}  // namespace quenlor::quillet

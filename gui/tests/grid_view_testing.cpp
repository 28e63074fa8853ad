/*
 * Counts the pixels in an inclusive rectangle whose red, green and blue each differ from a colour
 * by less than 60.
 */
#include "grid_view_testing.h"

#include <cstdlib>

namespace guitest {

int pixelsNear(const QImage& image, const QRect& area, QColor color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The boolean adds 0 or 1; QRect's right() and bottom() are inclusive, hence the <=
            // loops.
            n += std::abs(p.red() - color.red()) < 60 && std::abs(p.green() - color.green()) < 60 &&
                 std::abs(p.blue() - color.blue()) < 60;
        }
    return n;
}

}  // namespace guitest

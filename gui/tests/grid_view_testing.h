#pragma once
// What the tests of the self-drawn grid views (memory, registers) share.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

#include "gui/window_style.h"
#include "qt_app.h"

namespace guitest {

// Pixels of `area` within 60 of `color` on each channel: text drawn in that
// colour, whatever the antialiasing.
int pixelsNear(const QImage& image, const QRect& area, QColor color);

// Creates `view` at `rect` in `host` (900 x 700) with the control id `id`, in
// 13-pixel DejaVu Sans Mono; runs `beforeShow`, shows the host active and
// waits until the view has measured its font. False when any step failed.
template <class View>
bool hostGridView(QWidget& host, View& view, const QRect& rect, unsigned id,
                  const std::function<void()>& beforeShow = {}) {
    app();
    host.resize(900, 700);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    view.SetTextFont(font);
    using namespace quenlor::gui;
    if (!view.Create(kWsChild | kWsVisible | kWsVScroll, rect, &host, id)) return false;
    if (beforeShow) beforeShow();
    host.show();
    QApplication::setActiveWindow(&host);
    return waitFor([&] { return host.isActiveWindow() && view.m_nCharWidth > 0; });
}

}  // namespace guitest

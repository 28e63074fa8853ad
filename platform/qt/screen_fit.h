#pragma once
// Dialogs fit the screen they open on: never larger than its available area
// (the desktop's panels left out) and kept inside it when they show and
// whenever their size or screen changes, as a sheet that takes the size of
// the page in view does; where the user drags one, it stays. What does not fit must scroll inside the dialog; this keeps the
// frame, and with it the buttons below the content, on the screen.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace quenlor {

// The available area of the screen `window` is on; before it shows, the
// screen of the window it opens over.
QRect availableArea(const QWidget& window);

// The most client area `window` may take on its screen, its frame counted.
QSize roomOnScreen(const QWidget& window);

// `frame` moved the least that puts it inside `area`, its top-left corner
// first where it is larger.
QRect placedInside(const QRect& frame, const QRect& area);

// From now on `window` stays within its screen's available area. The UI
// services call it for every dialog and message box they run; calling it
// again does nothing.
void keepOnScreen(QWidget& window);

}  // namespace quenlor

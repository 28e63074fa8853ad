#pragma once
// Start-up work that a window's first picture does without waits until that
// picture is painted: the window shows first, the work follows from the event
// loop.
#include <functional>

class QWidget;

namespace quenlor {

// Runs `work` once, from the event loop, after `window` has painted for the
// first time. Nothing runs when the window goes before it paints.
void runAfterFirstPaint(QWidget* window, std::function<void()> work);

}  // namespace quenlor

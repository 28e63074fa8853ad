#pragma once
// One QApplication for the whole test program (offscreen platform).
#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace guitest {

QApplication& app();

// Runs the event loop until `done` holds or `ms` of real time pass.
bool waitFor(const std::function<bool()>& done, int ms = 2000);

}  // namespace guitest

#pragma once
// Waits on the UI thread, pumping events, until `done` holds or the time is
// up; the default time only catches a hang, on a machine however busy. Tests
// assert on the result: Qt's own QTRY macros report a time-out to
// QTest, not to GoogleTest, and would let a test pass silently.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace quenlor {

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace quenlor

#include "qt_app.h"

#include <QThread>

namespace guitest {

// The test program's main() made the application before the tests run.
QApplication& app() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace guitest

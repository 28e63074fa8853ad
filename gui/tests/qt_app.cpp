#include "qt_app.h"

#include "platform/qt/testing/wait_until.h"

#include <QThread>

namespace guitest {

// The test program's main() made the application before the tests run.
QApplication& app() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

bool waitFor(const std::function<bool()>& done, int ms) { return quenlor::waitUntil(done, ms); }

}  // namespace guitest

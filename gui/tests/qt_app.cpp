#include "qt_app.h"

#include <gtest/gtest.h>

#include <QThread>

namespace guitest {

namespace {
int g_argc = 1;
char g_name[] = "gui_tests";
char* g_argv[] = {g_name, nullptr};
}  // namespace

QApplication& app() {
    static QApplication* instance = new QApplication(g_argc, g_argv);
    return *instance;
}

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

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app(); }
    void TearDown() override { delete &app(); }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace guitest

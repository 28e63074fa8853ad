// One program's start-up as its main function runs it, up to the first paint
// of its first window. At that paint the window's size, the moments main
// began, the application object was made and the paint came (monotonic clock,
// nanoseconds), the number of shared objects loaded and the number of widgets
// made go to file descriptor 3 as "width height main app paint objects
// widgets\n"; the process then ends at once,
// so its tear-down is not measured. The anchor is the least a program's window
// shows: a label, a menu bar and a status bar, at the size given as its two
// arguments; a third one is the label's and the status bar's text. Built with
// a program's libraries, the anchor loads all of them and does nothing else
// with them.
#include <link.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(STARTUP_CHILD_PROGRAMMER)
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#elif defined(STARTUP_CHILD_IDE)
#include "ide/shell/ide_app.h"
#else
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#endif

namespace {

int loadedObjects() {
    int count = 0;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && *info->dlpi_name) ++*static_cast<int*>(data);
        return 0;
    }, &count);
    return count;
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FirstPaint : public QObject {
public:
    FirstPaint(long long mainAt, long long appAt) : mainAt_(mainAt), appAt_(appAt) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window()->isVisible()) {
            const QSize size = static_cast<QWidget*>(object)->window()->size();
            char line[128];
            const long long paintAt = nowNs();
            const int n = std::snprintf(line, sizeof line, "%d %d %lld %lld %lld %d %d\n", size.width(),
                                        size.height(), mainAt_, appAt_, paintAt, loadedObjects(),
                                        int(QApplication::allWidgets().size()));
            if (n <= 0 || ::write(3, line, size_t(n)) != n) std::_Exit(2);
            std::_Exit(0);
        }
        return false;
    }

private:
    long long mainAt_;
    long long appAt_;
};

}  // namespace

int main(int argc, char** argv) {
    const long long mainAt = nowNs();
    QApplication app(argc, argv);
    FirstPaint watch(mainAt, nowNs());
    app.installEventFilter(&watch);
#if defined(STARTUP_CHILD_PROGRAMMER)
    quenlor::ProgrammerProgram programmer;
    return programmer.app.InitInstance();
#elif defined(STARTUP_CHILD_IDE)
    quenlor::ide::CIDEApp ide;
    return ide.Run({});
#else
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."));
    file->addAction(QStringLiteral("E&xit"));
    const QString text = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("Ready");
    window.setCentralWidget(new QLabel(text));
    window.statusBar()->showMessage(text);
    if (argc > 2) window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    return app.exec();
#endif
}

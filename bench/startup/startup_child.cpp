// One program's start-up as its main function runs it, up to its first window's
// first whole frame. Then the window's size, the moments main began, the
// application object was made, the painting of the frame began and the frame
// was done (monotonic clock, nanoseconds), the number of shared objects
// loaded, of widgets made, of widgets painted in the frame and of the
// process's threads go to file descriptor 3 as "width height main app paint
// frame objects widgets painted threads\n"; the process then ends at once, so
// its tear-down is not measured. The anchor is the least a program's window
// shows: a label, a menu bar and a status bar, at the size given as its two
// arguments; a third one is the label's and the status bar's text. Built with
// a program's libraries, the anchor loads all of them and does nothing else
// with them.
#include <dirent.h>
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

// Qt's raster engine hands large fills to a pool of threads, which it starts
// when a frame first needs them.
int runningThreads() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The application object, which sees every event: the first frame is whole
// (every widget painted and the picture handed to the screen) once the
// outermost event during which a window began to paint has been handled.
// That event, from its start, is the frame's painting; what came before it
// since the application object was made is the building of the window.
class FirstFrame : public QApplication {
public:
    FirstFrame(int& argc, char** argv, long long mainAt)
        : QApplication(argc, argv), mainAt_(mainAt), appAt_(nowNs()) {}

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ == 0) outermostAt_ = nowNs();
        if (event->type() == QEvent::Paint && receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->window()->isVisible()) {
            if (!painted_) paintAt_ = outermostAt_;
            painted_ = static_cast<QWidget*>(receiver)->window();
            ++paintedWidgets_;
        }
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        if (--depth_ == 0 && painted_) report(painted_->size());
        return handled;
    }

private:
    void report(QSize size) const {
        char line[160];
        const long long frameAt = nowNs();
        const int n = std::snprintf(line, sizeof line, "%d %d %lld %lld %lld %lld %d %d %d %d\n", size.width(),
                                    size.height(), mainAt_, appAt_, paintAt_, frameAt, loadedObjects(),
                                    int(QApplication::allWidgets().size()), paintedWidgets_, runningThreads());
        if (n <= 0 || ::write(3, line, size_t(n)) != n) std::_Exit(2);
        std::_Exit(0);
    }

    long long mainAt_;
    long long appAt_;
    long long outermostAt_ = 0;
    long long paintAt_ = 0;
    QWidget* painted_ = nullptr;
    int paintedWidgets_ = 0;
    int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    FirstFrame app(argc, argv, nowNs());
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

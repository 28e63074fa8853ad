// One program's start-up as its main function runs it, up to the first paint
// of its first window. The moment of that paint goes to file descriptor 3 as
// one byte; the process then ends at once, so its tear-down is not measured.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdlib>

#if defined(STARTUP_CHILD_PROGRAMMER)
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#elif defined(STARTUP_CHILD_IDE)
#include "ide/shell/ide_app.h"
#else
#include <QMainWindow>
#endif

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window()->isVisible()) {
            const char done = 1;
            if (::write(3, &done, 1) != 1) std::_Exit(2);
            std::_Exit(0);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaint watch;
    app.installEventFilter(&watch);
#if defined(STARTUP_CHILD_PROGRAMMER)
    quenlor::ProgrammerProgram programmer;
    return programmer.app.InitInstance();
#elif defined(STARTUP_CHILD_IDE)
    quenlor::ide::CIDEApp ide;
    return ide.Run({});
#else
    QMainWindow window;
    window.show();
    return app.exec();
#endif
}

#include <QApplication>

#include "ide/shell/ide_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName("tz-ide");
    quenlor::ide::CIDEApp ide;
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    return ide.Run(arguments);
}

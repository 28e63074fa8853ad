#include <QApplication>

#include "programmer_program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName("vx-programmer");
    quenlor::ProgrammerProgram programmer;
    return programmer.app.InitInstance();
}

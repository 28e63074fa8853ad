#include <QApplication>

#include "programmer_program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quenlor::ProgrammerProgram programmer;
    return programmer.app.InitInstance();
}

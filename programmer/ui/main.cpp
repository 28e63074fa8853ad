#include <QApplication>

#include "programmer_program.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
    quenlor::ignoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    quenlor::ProgrammerProgram programmer;
    return programmer.app.InitInstance();
}

#include <QApplication>

#include "ide/shell/ide_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quenlor::ide::CIDEApp ide;
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    return ide.Run(arguments);
}

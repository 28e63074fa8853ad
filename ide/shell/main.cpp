#include <QApplication>

#include "ide/shell/ide_app.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
    quenlor::ignoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    quenlor::ide::CIDEApp ide;
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    return ide.Run(arguments);
}

#include <QApplication>

#include "programmer_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quenlor::CProgrammerApp programmer;
    return programmer.InitInstance();
}

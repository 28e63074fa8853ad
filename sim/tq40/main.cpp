// Stands in for the TQ40 stand-alone programming tool, which the IDE starts
// from its Tools menu. It lives only in the install tree's simulation folder
// and says what it is.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Information, QStringLiteral("TZ-TQ40"),
                    QStringLiteral("Simulated (QUENLOR_SIMULATE=1): this program stands in for the TQ40 "
                                   "stand-alone programming tool (TZ-TQ40), which is not installed with "
                                   "this build."),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("TQ40StandIn"));
    box.exec();
    return 0;
}

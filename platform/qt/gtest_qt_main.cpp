// Entry point of the GUI test programs: a QApplication for the widgets, then
// every test.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // The offscreen platform shows on the smallest screen the programs
    // support, so every window a test opens meets that screen.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QUENLOR_TEST_SCREEN);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

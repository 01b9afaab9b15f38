#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// Every test binary runs with a Qt application so that the main queue, timers
// and offscreen widgets work. Test mode keeps QStandardPaths away from the
// developer's real folders.
int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

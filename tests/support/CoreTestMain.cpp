// The main of tests of plain code run under Qt's event loop: a QCoreApplication
// with the Qt side of the timer and message handling, and nothing of Qt Widgets,
// so message boxes go to standard error and are answered with their first button.
#include "platform/qt/QtCoreSeams.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    platform::qt::InstallCoreSeams();
    return RUN_ALL_TESTS();
}

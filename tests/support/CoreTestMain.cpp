// The main of tests of plain code that still needs Qt's event loop (the client
// component's timer): a QCoreApplication and nothing of Qt Widgets, so message
// boxes go to standard error and are answered with their first button.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

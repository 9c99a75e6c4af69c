// The main of every GUI test: Qt's offscreen platform unless the caller chose
// another (QT_QPA_PLATFORM=xcb to watch the windows), and our application object,
// so the tests see the general error handling and the real backends.
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}

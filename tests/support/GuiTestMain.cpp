// The main of every GUI test: Qt's offscreen platform unless the caller chose
// another (QT_QPA_PLATFORM=xcb to watch the windows), and our application object,
// so the tests see the general error handling and the real backends.
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The tests of one process share the application object: a test that ended the
// program must not leave the next one starting in an ended program.
class StartEachTestAfresh : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { platform::ui::testing::StartAgain(); }
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::Application app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StartEachTestAfresh);
    return RUN_ALL_TESTS();
}

// The main of tests in a real window system: a desktop of the process's own
// (Xvfb, openbox), Qt on it, and our application object; the tests send keys
// through the X server. Without a desktop nothing is run and the program fails
// with the reason.
#include "platform/ui/Application.h"
#include "support/Desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    try {
        testing_support::Desktop desktop;
        if (!desktop.Ready()) throw std::runtime_error(desktop.Why());
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        int status;
        {
            platform::ui::Application app(argc, argv);
            status = RUN_ALL_TESTS();
        }
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}

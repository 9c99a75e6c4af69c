// Try the Connect To window by hand: ChooseServer over the server list of
// $TOLVANE_ROOT (set it with tolvane-settings), and what it returned printed.
// Not a test; ctest does not run it.
//
//   TOLVANE_ROOT=/tmp/try build/bin/connect_to_tryout
#include "platform/ui/Application.h"
#include "rpc/Rpcconf1.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace rpc;

int main(int argc, char** argv) {
    if (!std::getenv("TOLVANE_ROOT") || !*std::getenv("TOLVANE_ROOT")) {
        std::fprintf(stderr, "Set TOLVANE_ROOT to the folder whose server list to show.\n");
        return 2;
    }
    platform::ui::Application app(argc, argv);
    app.SetTitle("Connect To tryout");
    std::string server = "(unchanged)", port = "(unchanged)";
    const int result = ChooseServer(server, port);
    std::printf("result %d server %s port %s\n", result, server.c_str(), port.c_str());
    return 0;
}

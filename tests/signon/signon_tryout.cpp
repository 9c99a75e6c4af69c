// Try the sign-on windows by hand: a stand-in server runs inside this program,
// and a component's first call signs on through the windows, as the upload
// utility's does. Not a test; ctest does not run it.
//
//   build/bin/signon_tryout [SCENARIO]     (default: the demo's scenario)
//
// The settings (the sign-on preferences among them) live in $TOLVANE_ROOT, or in
// a fresh temporary folder when it is unset.
#include "platform/ui/Application.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "server/StandinServer.h"
#include "signon/SignonWindows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace signon;

using namespace rpc;

int main(int argc, char** argv) {
    if (!std::getenv("TOLVANE_ROOT") || !*std::getenv("TOLVANE_ROOT")) {
        char folder[] = "/tmp/signon-tryout-XXXXXX";
        if (!mkdtemp(folder)) return 2;
        setenv("TOLVANE_ROOT", folder, 1);
    }
    platform::ui::Application app(argc, argv);
    app.SetTitle("TOLVANE Sign-on");
    InstallSignonWindows();

    const std::filesystem::path scenario = argc > 1 ? argv[1] : SIGNON_TRYOUT_SCENARIO;
    standin::ServerOptions options;
    options.database = std::filesystem::path(std::getenv("TOLVANE_ROOT")) / "standin.db";
    options.log = [](const std::string& line) { std::fprintf(stderr, "stand-in: %s\n", line.c_str()); };
    standin::StandinServer server(standin::Scenario::Load(scenario), options);
    server.Start();

    TRPCKavro rpc;
    rpc.SetServer("127.0.0.1");
    rpc.SetListenerPort(server.port());
    rpc.SetRemoteProcedure("NQM IM HERE");
    try {
        rpc.RunProcedure();
    } catch (const EKavroError& e) {
        std::printf("Not signed on: %s\n", e.what());
        return 1;
    }
    std::printf("Signed on.\n");
    return 0;
}

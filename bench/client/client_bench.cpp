// The RPC client's calls against a running server, as a program of its own so
// that the Linux and the Windows client (under Wine) are timed alike against the
// same stand-in: bare round trips of a small call, and 1003-entry batch calls as
// the upload run sends them. Prints the median of each in microseconds.
//   tolvane-client-bench HOST PORT SMALL_CALLS BATCH_CALLS
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace rpc;

namespace {

using Clock = std::chrono::steady_clock;

// A batch as the upload run sends it: 1003 entries of a line number and a
// scrambled-looking invoice line.
void FillBatch(TParams& params) {
    params.Item(0).SetKind(pkList);
    for (int k = 0; k <= 1002; ++k)
        params.Item(0).Mult().SetValue(std::to_string(k), std::to_string(5000 + k) + "^!" + std::string(100, 'Q') + "#");
}

double MedianMicroseconds(TSocket s, const char* procedure, TParams* params, int calls) {
    std::vector<double> times;
    for (int i = 0; i < calls + calls / 10 + 1; ++i) {
        const auto start = Clock::now();
        std::string reply = SendRequest(s, procedure, "0", 30, params);
        const std::chrono::duration<double, std::micro> took = Clock::now() - start;
        if (i > calls / 10) times.push_back(took.count());  // the first tenth warms up
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tolvane-client-bench HOST PORT SMALL_CALLS BATCH_CALLS\n");
        return 2;
    }
    const int port = std::atoi(argv[2]);
    const int small = std::max(1, std::atoi(argv[3]));
    const int batches = std::max(1, std::atoi(argv[4]));
    TSocket s = 0;
    try {
        s = OpenSession(false, argv[1], port, 30);
        TParams params;
        FillBatch(params);
        const double smallCall = MedianMicroseconds(s, "BENCH SMALL", nullptr, small);
        const double batchCall = MedianMicroseconds(s, "BENCH BATCH", &params, batches);
        CloseSession(s);
        std::printf("small %.1f\nbatch %.1f\n", smallCall, batchCall);
    } catch (const EKavroError& e) {
        CloseSession(s);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

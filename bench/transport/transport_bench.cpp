// The session transport against the stand-in server on loopback, beside a plain
// TCP ping-pong that moves the same bytes each way: what the protocol, the
// server's strict reader and the deadline waits cost over the bare socket.
#include "Compare.h"

#include "platform/net.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "server/StandinServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace {

namespace net = platform::net;

std::string g_scratch;

std::unique_ptr<standin::StandinServer> StartServer() {
    standin::ServerOptions options;
    options.database = g_scratch + "/standin.db";
    options.log = [](const std::string&) {};
    options.cannedReplies = {{"BENCH BATCH", "1"}};
    auto server = std::make_unique<standin::StandinServer>(standin::Scenario{}, options);
    server->Start();
    return server;
}

// A batch as the upload run sends it: 1003 entries of a line number and a
// scrambled-looking invoice line.
void FillBatch(TParams& params) {
    params.Item(0).SetKind(pkList);
    for (int k = 0; k <= 1002; ++k)
        params.Item(0).Mult().SetValue(std::to_string(k),
                                       std::to_string(5000 + k) + "^!" + std::string(100, 'Q') + "#");
}

std::size_t RequestBytes(const char* procedure, TParams* params) {
    return 5 + BuildRequest(procedure, "0", params).size();
}

void KavroCall(benchmark::State& state, const char* procedure, bool batch) {
    auto server = StartServer();
    TSocket s = OpenSession(false, "127.0.0.1", server->port(), 30);
    TParams params;
    if (batch) FillBatch(params);
    const std::size_t bytes = RequestBytes(procedure, batch ? &params : nullptr);
    for (auto _ : state) {
        std::string reply = SendRequest(s, procedure, "0", 30, batch ? &params : nullptr);
        benchmark::DoNotOptimize(reply);
    }
    CloseSession(s);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The same sizes over a bare connection: send `request` bytes, get `reply` bytes back.
void PingPong(benchmark::State& state, std::size_t request, std::size_t reply) {
    net::SocketHandle listener = net::CreateStreamSocket();
    net::Bind(listener, {net::kLoopback, 0});
    net::Listen(listener, 1);
    const auto port = net::LocalEndpoint(listener)->port;
    std::thread echo([&] {
        net::SocketHandle c = net::Accept(listener, nullptr, std::nullopt);
        std::string in(request, '\0'), out(reply, '\4');
        while (net::ReceiveExact(c, in.data(), request, std::nullopt) && net::SendAll(c, out, std::nullopt)) {
        }
        net::CloseSocket(c);
    });
    net::SocketHandle s = net::CreateStreamSocket();
    net::Connect(s, {net::kLoopback, port});
    std::string out(request, 'x'), in(reply, '\0');
    for (auto _ : state) {
        net::SendAll(s, out, std::nullopt);
        net::ReceiveExact(s, in.data(), reply, std::nullopt);
    }
    net::CloseSocket(s);
    echo.join();
    net::CloseSocket(listener);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request));
}

void BM_KavroSmallCall(benchmark::State& state) { KavroCall(state, "NQM IM HERE", false); }
void BM_KavroBatchCall(benchmark::State& state) { KavroCall(state, "BENCH BATCH", true); }

// A reply is two empty segments, the data and the end byte.
void BM_TcpSmallPingPong(benchmark::State& state) { PingPong(state, RequestBytes("NQM IM HERE", nullptr), 4); }
void BM_TcpBatchPingPong(benchmark::State& state) {
    TParams params;
    FillBatch(params);
    PingPong(state, RequestBytes("BENCH BATCH", &params), 4);
}

// Building the batch request alone, to tell the wire's share of a batch call.
void BM_BuildBatchRequest(benchmark::State& state) {
    TParams params;
    FillBatch(params);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string request = BuildRequest("BENCH BATCH", "0", &params);
        bytes = request.size();
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_KavroSmallCall)->UseRealTime();
BENCHMARK(BM_TcpSmallPingPong)->UseRealTime();
BENCHMARK(BM_KavroBatchCall)->UseRealTime();
BENCHMARK(BM_TcpBatchPingPong)->UseRealTime();
BENCHMARK(BM_BuildBatchRequest);

}  // namespace

int main(int argc, char** argv) {
    g_scratch = bench_support::MakeScratch("transport");
    setenv("TOLVANE_ROOT", g_scratch.c_str(), 1);
    int status = bench_support::RunAndCompare(argc, argv,
                                              {{"BM_KavroSmallCall", "BM_TcpSmallPingPong", 0},
                                               {"BM_KavroBatchCall", "BM_TcpBatchPingPong", 0}});
    bench_support::RemoveScratch(g_scratch);
    return status;
}

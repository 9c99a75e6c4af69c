// The session transport against the stand-in server on loopback, beside bare
// round trips that move the same bytes: what the protocol, the server's strict
// reader, its record and the deadline waits cost over the bare socket.
//
// Two scales: one call (a small one and a 1003-entry batch), and a whole
// 1,000,000-line upload run through the client component, recorded in SQLite or
// answered with a canned reply (transport alone).
#include "Compare.h"
#include "Loopback.h"
#include "UploadData.h"

#include "platform/dialogs.h"
#include "platform/net.h"
#include "rpc/SignonInterface.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "server/StandinServer.h"
#include "upload/UploadRun.h"
#include "shared/Hash.h"

#include <benchmark/benchmark.h>


#include <cstdlib>
#include <memory>
#include <numeric>
#include <thread>

using namespace upload;

using namespace rpc;

namespace {

namespace net = platform::net;

std::string g_scratch;

std::unique_ptr<standin::StandinServer> StartServer(standin::Scenario scenario, std::map<std::string, std::string> canned,
                                                    const std::string& database) {
    standin::ServerOptions options;
    options.database = g_scratch + "/" + database;
    options.log = [](const std::string&) {};
    options.cannedReplies = std::move(canned);
    auto server = std::make_unique<standin::StandinServer>(std::move(scenario), options);
    server->Start();
    return server;
}

// ---- One call --------------------------------------------------------------------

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
    auto server = StartServer(standin::Scenario{}, {{"BENCH BATCH", "1"}}, "calls.db");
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

void BM_KavroSmallCall(benchmark::State& state) { KavroCall(state, "NQM IM HERE", false); }
void BM_KavroBatchCall(benchmark::State& state) { KavroCall(state, "BENCH BATCH", true); }

// A reply is two empty segments, the data and the end byte.
void BM_TcpSmallPingPong(benchmark::State& state) {
    bench_support::BareRoundTrips(state, {RequestBytes("NQM IM HERE", nullptr)}, 4);
}
void BM_TcpBatchPingPong(benchmark::State& state) {
    TParams params;
    FillBatch(params);
    bench_support::BareRoundTrips(state, {RequestBytes("BENCH BATCH", &params)}, 4);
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

// ---- A whole upload run ------------------------------------------------------------

constexpr long kUploadLines = 1'000'000;
constexpr int kFullBatch = 1000;   // the last subscript of a full batch
constexpr const char* kContext = "KRT GUI UPLOAD";
constexpr const char* kUpload = "KRT UPLOAD";

const std::vector<std::string>& InvoiceLines() { return bench_support::ScrambledInvoiceLines(); }

// The run's calls in the upload utility's order, with `call(kind)` standing for
// "set Kind pkList, then make the call" (context calls included in `batchCall`).
// Between calls the list parameter is filled in place, as the run fills it.
template <typename Mult, typename Call>
void UploadCalls(long lines, Mult&& mult, Call&& call) {
    const auto& pool = InvoiceLines();
    mult().SetValue("0", "KEY");
    call(false, true);
    int subscript = 0;
    for (long line = 0; line < lines; ++line) {
        batch_list::PutLine(mult(), subscript, static_cast<int>(line), pool[static_cast<std::size_t>(line) % pool.size()]);
        if (subscript == kFullBatch) {
            call(true, false);
            subscript = 0;
            batch_list::Prefill(mult());
        } else {
            ++subscript;
        }
    }
    call(false, false);  // the final batch
    batch_list::Prefill(mult());
    mult().SetValue("0", "******");
    call(false, false);  // the closing call
}

// Signs on without codes: the scenario signs its user on by itself.
class NoCodesSignon : public SignonInterface {
public:
    void CreateWindow() override {}
    void SetSignonComponent(TRPCKavro*) override {}
    bool RunSignOn() override { return false; }
    std::exception_ptr SetupFailure() const override { return nullptr; }
    int ShowModal() override { return 1; }
    bool CheckDivision(const std::string&, TRPCKavro*) override { return true; }
    void DisposeWindow() override {}
};

// `everyBatch`: the context is established before every full batch, as the upload
// utility does; otherwise once, before the first call (the calls without the
// temporary component each context call creates, and its reading of the settings).
void UploadRun(benchmark::State& state, bool recorded, bool everyBatch = true) {
    InvoiceLines();
    auto server = StartServer(bench_support::SignedOnUploader(), recorded ? std::map<std::string, std::string>{}
                                                         : std::map<std::string, std::string>{{kUpload, "1"}},
                              recorded ? "upload.db" : "canned.db");
    NoCodesSignon signon;
    SetSignonInterface(&signon);
    std::size_t calls = 0;
    for (auto _ : state) {
        TRPCKavro kavro;
        kavro.SetServer("127.0.0.1");
        kavro.SetListenerPort(server->port());
        kavro.Param(0).SetKind(pkList);
        UploadCalls(
            kUploadLines, [&]() -> TMult& { return kavro.Param(0).Mult(); },
            [&](bool batch, bool first) {
                kavro.Param(0).SetKind(pkList);
                if (first || (batch && everyBatch)) kavro.EstablishContext(kContext);
                kavro.SetRemoteProcedure(kUpload);
                kavro.RunProcedure();
                if (first && (kavro.Results().empty() || kavro.Results()[0] != "1"))
                    state.SkipWithError("the first call did not answer 1");
                calls += first || (batch && everyBatch) ? 2 : 1;
            });
        kavro.SetConnected(false);
    }
    SetSignonInterface(nullptr);
    state.SetItemsProcessed(state.iterations());
    state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

void BM_UploadRecorded(benchmark::State& state) { UploadRun(state, true); }
void BM_UploadTransportOnly(benchmark::State& state) { UploadRun(state, false); }
void BM_UploadRecordedOneContext(benchmark::State& state) { UploadRun(state, true, false); }
void BM_UploadTransportOnlyOneContext(benchmark::State& state) { UploadRun(state, false, false); }

// The request sizes of the same run, context calls included, each to be answered
// by one byte.
std::vector<std::size_t> UploadRequestSizes(bool everyBatch) {
    TParams context;
    context.Item(0).SetKind(pkLiteral);
    context.Item(0).SetValue(Scramble(kContext));
    const std::size_t contextBytes = 5 + BuildRequest("NQM CREATE CONTEXT", "0", &context).size();
    std::vector<std::size_t> sizes;
    TParams params;
    UploadCalls(
        kUploadLines, [&]() -> TMult& { return params.Item(0).Mult(); },
        [&](bool batch, bool first) {
            if (first || (batch && everyBatch)) sizes.push_back(contextBytes);
            params.Item(0).SetKind(pkList);
            sizes.push_back(5 + BuildRequest(kUpload, "0", &params).size());
            params.Clear();
        });
    return sizes;
}

void BM_UploadBare(benchmark::State& state) { bench_support::BareRoundTrips(state, UploadRequestSizes(true), 1); }
void BM_UploadBareOneContext(benchmark::State& state) {
    bench_support::BareRoundTrips(state, UploadRequestSizes(false), 1);
}

// ---- One context call ----------------------------------------------------------------

// A component connected and signed on to a stand-in that knows the upload's context.
struct SignedOnComponent {
    SignedOnComponent() : server(StartServer(bench_support::SignedOnUploader(), {}, "context.db")) {
        SetSignonInterface(&signon);
        kavro.SetServer("127.0.0.1");
        kavro.SetListenerPort(server->port());
        kavro.SetConnected(true);
    }
    ~SignedOnComponent() {
        kavro.SetConnected(false);
        SetSignonInterface(nullptr);
    }
    std::unique_ptr<standin::StandinServer> server;
    NoCodesSignon signon;
    TRPCKavro kavro;
};

// The upload's context call on a signed-on session: a temporary component created,
// joined to the session, its call, and its leaving.
void BM_ContextCall(benchmark::State& state) {
    SignedOnComponent session;
    for (auto _ : state)
        if (!session.kavro.EstablishContext(kContext)) state.SkipWithError("the context was refused");
    state.SetItemsProcessed(state.iterations());
}

// The same request sent on the same kind of session with the transport alone.
void BM_ContextRequest(benchmark::State& state) {
    SignedOnComponent session;
    TParams params;
    for (auto _ : state) {
        params.Item(0).SetKind(pkLiteral);
        params.Item(0).SetValue(Scramble(kContext));
        if (SendRequest(session.kavro.Socket(), "NQM CREATE CONTEXT", "0", 30, &params) != "1")
            state.SkipWithError("the context was refused");
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ContextCall)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContextRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_UploadRecorded)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UploadTransportOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UploadBare)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UploadRecordedOneContext)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UploadTransportOnlyOneContext)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UploadBareOneContext)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    g_scratch = bench_support::MakeScratch("transport");
    setenv("TOLVANE_ROOT", g_scratch.c_str(), 1);
    platform::SetDialogBackend([](const platform::BoxRequest&) { return platform::BoxAnswer::Ok; });
    int status = bench_support::RunAndCompare(argc, argv,
                                              {{"BM_KavroSmallCall", "BM_TcpSmallPingPong", 0},
                                               {"BM_KavroBatchCall", "BM_TcpBatchPingPong", 0},
                                               // The context call's component should cost little beside its request.
                                               {"BM_ContextCall", "BM_ContextRequest", 0},
                                               // A whole upload: at most 3 times the bare bytes' time
                                               // recorded, at most twice for the transport alone.
                                               {"BM_UploadRecorded", "BM_UploadBare", 1.0 / 3},
                                               {"BM_UploadTransportOnly", "BM_UploadBare", 0.5},
                                               // The same with the context established once.
                                               {"BM_UploadRecordedOneContext", "BM_UploadBareOneContext", 0},
                                               {"BM_UploadTransportOnlyOneContext", "BM_UploadBareOneContext", 0}});
    bench_support::RemoveScratch(g_scratch);
    return status;
}

// The upload of a 1,000,000-line invoice (about 100 MB) through the real main
// window, its run and the client component to the stand-in server on loopback,
// recording every batch and answering with a canned reply, beside requests of
// the same sizes sent bare over a loopback connection, one message at a time,
// each answered by a 4-byte reply: the least any client could do.
//
// Where a line's time goes, each figure in lines per second so that its ratio to
// the run's rate is the inverse of its share: the run's message pump on its own
// (one ProcessMessages with the main window shown mid-run: status line and
// animation), one status line shown and painted, filling the list parameter as
// the run does, and the context call before each batch (1001 lines each); the
// run with a window whose pump does nothing; and, printed at the end, the time
// the stand-in spent handling a run's calls (unscrambling and recording).
#include "Compare.h"
#include "upload/UploadHistory.h"
#include "Loopback.h"

#include "QuietRunWindow.h"
#include "ScriptedSignon.h"
#include "crcgen/SecurityFileGenerator.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "platform/ui/Animate.h"
#include "platform/ui/Application.h"
#include "rpc/Nqmut1.h"
#include "rpc/Trpck.h"
#include "server/StandinServer.h"
#include "platform/files.h"
#include "upload/qt/KRT_UPLOAD_qt.h"
#include "rpc/Rpcconf1.h"
#include "upload/UploadRun.h"

#include <QLabel>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace upload;

using namespace rpc;

namespace {

namespace fs = std::filesystem;

constexpr long kLines = 1'000'000;

std::string g_scratch;
fs::path g_kept;  // the three drive files as krtcrc left them, put back before each run
std::vector<std::string> g_messages;  // what one run sends, as the stand-in received it
std::size_t g_requestBytes = 0;

standin::Scenario BenchScenario() {
    standin::Scenario scenario;
    standin::User user;
    user.name = "BENCH,USER";
    user.access = "BENCH1";
    user.verify = "BENCH1PASS!";
    user.mayUpload = true;
    scenario.users.push_back(user);
    return scenario;
}

// Milliseconds the stand-in spent in its calls, from its log lines "... (N ms)".
std::atomic<long> g_serverMs{0};

void CountServerTime(const std::string& line) {
    const auto open = line.rfind(" (");
    if (open != std::string::npos && line.size() > open + 5 && line.compare(line.size() - 4, 4, " ms)") == 0)
        g_serverMs += std::atol(line.c_str() + open + 2);
}

// `canned`: "KRT UPLOAD" answered with "1" and nothing recorded (the transport
// and the stand-in's reading of the request alone).
std::unique_ptr<standin::StandinServer> StartServer(const std::string& database, bool keepMessages,
                                                    bool canned = false) {
    standin::ServerOptions options;
    options.database = database;
    options.log = CountServerTime;
    options.keepMessages = keepMessages;
    if (canned) options.cannedReplies = {{"KRT UPLOAD", "1"}};
    auto server = std::make_unique<standin::StandinServer>(BenchScenario(), options);
    server->Start();
    // The only server entry is this server's.
    const char* servers = "Software\\Tolvane\\Kavro\\Servers";
    std::vector<std::string> entries;
    ReadSettingNames(HKEY_LOCAL_MACHINE, servers, entries);
    auto key = platform::RegistryKey::OpenWrite(servers);
    for (const auto& entry : entries) key->DeleteValue(entry);
    WriteSetting(HKEY_LOCAL_MACHINE, servers, "127.0.0.1," + std::to_string(server->port()), "");
    return server;
}

void PutFilesBack() {
    for (const auto& f : fs::directory_iterator(g_kept))
        fs::copy_file(f.path(), platform::DriveFolder() / f.path().filename(), fs::copy_options::overwrite_existing);
}

// One whole run through the window: OK pressed, signed on, every line sent.
void RunThroughWindow(benchmark::State* state) {
    if (state) state->PauseTiming();
    PutFilesBack();
    auto form = std::make_unique<TForm1Qt>();  // the start-up check reads the lines
    form->show();
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);  // the closing box
    if (state) state->ResumeTiming();
    form->Form().BitBtn1Click();
    if (state) state->PauseTiming();
    form.reset();
    if (state) state->ResumeTiming();
}

long g_serverMsPerRun = 0;

void BM_UploadRun(benchmark::State& state) {
    auto server = StartServer(g_scratch + "/run.db", false);
    g_serverMs = 0;
    for (auto _ : state) RunThroughWindow(&state);
    g_serverMsPerRun = g_serverMs / static_cast<long>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_requestBytes));
}

// The same run through the window to a stand-in that answers the batches with a
// canned reply.
void BM_UploadRunCanned(benchmark::State& state) {
    auto server = StartServer(g_scratch + "/canned.db", false, true);
    for (auto _ : state) RunThroughWindow(&state);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_requestBytes));
}

// The same run without a window: its pump does nothing.
void BM_UploadRunWithoutMessages(benchmark::State& state) {
    auto server = StartServer(g_scratch + "/plain.db", false);
    StartupCheckState check;
    for (auto _ : state) {
        state.PauseTiming();
        PutFilesBack();
        RunStartupCheck(check, [](const std::string&) {});
        TRPCKavro kavro;
        testing_support::QuietRunWindow window(false);
        platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
        state.ResumeTiming();
        RunUpload({kavro, window, DriveRunFiles(), ChooseServer}, check.InvoiceLines,
                  check.Checked);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_requestBytes));
}

// The run's messages as bare round trips of the same sizes, counted as the run
// counts: its lines.
void BM_BareLoopback(benchmark::State& state) {
    std::vector<std::size_t> sizes;
    for (const std::string& m : g_messages) sizes.push_back(m.size());
    bench_support::BareRoundTrips(state, sizes, 4);
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The run's list parameter filled line by line, a batch at a time, as the run
// fills it: each line's value written in, the pre-fill after each batch.
void BM_FillBatchList(benchmark::State& state) {
    StartupCheckState check;
    PutFilesBack();
    RunStartupCheck(check, [](const std::string&) {});
    TParams params;
    for (auto _ : state) {
        int subscript = 0;
        for (int i = 0; i < static_cast<int>(check.InvoiceLines.size()); ++i) {
            batch_list::PutLine(params.Item(0).Mult(), subscript, i, check.InvoiceLines[i]);
            if (++subscript <= kLastBatchSubscript) continue;
            params.Clear();  // as the call empties it
            batch_list::Prefill(params.Item(0).Mult());
            subscript = 0;
        }
        params.Clear();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The context call made before each full batch, counted as the batch's 1001 lines.
void BM_ContextCall(benchmark::State& state) {
    auto server = StartServer(g_scratch + "/context.db", false);
    TRPCKavro kavro;
    std::string host, port;
    ChooseServer(host, port);
    kavro.SetServer(host);
    kavro.SetListenerPort(std::stoi(port));
    kavro.EstablishContext("KRT GUI UPLOAD");  // connects and signs on
    for (auto _ : state) kavro.EstablishContext("KRT GUI UPLOAD");
    state.SetItemsProcessed(state.iterations() * (kLastBatchSubscript + 1));
}

// What the history records for each full batch (the batch counted and the step
// said again after a repeat), counted as the batch's 1001 lines: beside the
// context call each batch makes anyway.
void BM_HistoryPerBatch(benchmark::State& state) {
    std::ostringstream errors;
    auto record = history::NewHistoryRecord(errors);
    record->Begin(CheckedFiles{}, kLines);
    for (auto _ : state) {
        record->BatchSent();
        record->Step(upload_step::kBatches);
    }
    record->Uploaded();
    if (!errors.str().empty()) state.SkipWithError(errors.str().c_str());
    state.SetItemsProcessed(state.iterations() * (kLastBatchSubscript + 1));
}

// One pump of the run's loop, with the window as it stands mid-run.
void BM_ProcessMessages(benchmark::State& state) {
    TForm1Qt form;
    form.show();
    auto* status = form.findChild<QLabel*>("Label2");
    status->setText("Transferred 1001 of 1000000 line items");
    status->show();
    auto* animation = form.findChild<platform::ui::TAnimate*>("Animate1");
    animation->show();
    animation->Start();
    platform::ui::Application::ProcessMessages();
    for (auto _ : state) platform::ui::Application::ProcessMessages();
    state.SetItemsProcessed(state.iterations());
}

// One status line shown and painted by the pump that follows it, with the window
// as it stands mid-run: what each full batch cost when every status was painted.
void BM_StatusPerBatch(benchmark::State& state) {
    TForm1Qt form;
    form.show();
    auto* status = form.findChild<QLabel*>("Label2");
    status->show();
    auto* animation = form.findChild<platform::ui::TAnimate*>("Animate1");
    animation->show();
    animation->Start();
    platform::ui::Application::ProcessMessages();
    long line = 0;
    for (auto _ : state) {
        line += kLastBatchSubscript + 1;
        status->setText(QString("Transferred %1 of 1000000 line items").arg(line));
        platform::ui::Application::ProcessMessages();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_UploadRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UploadRunCanned)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UploadRunWithoutMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ProcessMessages);
BENCHMARK(BM_StatusPerBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillBatchList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContextCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HistoryPerBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Captures what one run sends: every message as the stand-in received it.
void Capture() {
    auto server = StartServer(g_scratch + "/capture.db", true);
    RunThroughWindow(nullptr);
    g_messages = server->ReceivedMessages();
    server->Stop();
    for (const auto& m : g_messages) g_requestBytes += m.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_scratch = bench_support::MakeScratch("upload");
    setenv("TOLVANE_ROOT", g_scratch.c_str(), 1);
    platform::ui::Application app(argc, argv);
    app.SetTitle(kUploadTitle);
    auto signon = InstallScriptedSignon("BENCH1", "BENCH1PASS!");

    // The invoice as krtcrc leaves it, kept aside: the run deletes the drive's copies.
    fs::create_directories(platform::DriveFolder());
    const std::string make = std::string(SAMPLE_INVOICE_PROGRAM) + " --lines " + std::to_string(kLines) + " " +
                             (platform::DriveFolder() / "INVOICE.DAT").string();
    int status = std::system(make.c_str()) == 0 && GenerateSecurityFiles().status == GenerationStatus::Done ? 0 : 1;
    if (status == 0) {
        g_kept = fs::path(g_scratch) / "kept";
        fs::create_directories(g_kept);
        for (const auto& f : fs::directory_iterator(platform::DriveFolder()))
            fs::copy_file(f.path(), g_kept / f.path().filename());
        Capture();
        std::printf("One run sends %zu messages, %zu bytes.\n", g_messages.size(), g_requestBytes);
        status = bench_support::RunAndCompare(argc, argv,
                                              // Pinned to one CPU (bench/run): at most twice the
                                              // bare bytes' time with a canned reply, four times recorded.
                                              {{"BM_UploadRunCanned", "BM_BareLoopback", 0.5},
                                               {"BM_UploadRun", "BM_BareLoopback", 0.25},
                                               {"BM_UploadRun", "BM_UploadRunWithoutMessages", 0},
                                               {"BM_ProcessMessages", "BM_UploadRun", 0},
                                               {"BM_FillBatchList", "BM_UploadRun", 0},
                                               {"BM_ContextCall", "BM_UploadRun", 0},
                                               {"BM_HistoryPerBatch", "BM_ContextCall", 0}});
        if (g_serverMsPerRun > 0)
            std::printf("The stand-in spent %ld ms of each BM_UploadRun run handling its calls "
                        "(unscrambling and recording the lines).\n",
                        g_serverMsPerRun);
    }
    bench_support::RemoveScratch(g_scratch);
    return status;
}

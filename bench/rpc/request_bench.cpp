// Cost of the upload's batches: filling the 1003-entry list parameter and
// building its request, as the upload run does for every 1001 invoice lines,
// beside one bare loopback round trip of the same bytes.
#include <benchmark/benchmark.h>

#include "Compare.h"
#include "Loopback.h"
#include "UploadData.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "shared/Hash.h"

namespace {

constexpr int kBatchLines = 1001;
constexpr int kBatchEntries = 1003;

const std::vector<std::string>& Lines() { return bench_support::ScrambledInvoiceLines(); }

// One batch as the upload run sends it: 1003 empty subscripts, the first 1001
// overwritten with line number + "^" + line, then the request.
std::size_t SendBatch(TParams& params, long& lineIndex) {
    TMult& mult = params.Item(0).Mult();
    for (int k = 0; k < kBatchEntries; ++k) mult.SetValue(std::to_string(k), std::string());
    const auto& lines = Lines();
    for (int k = 0; k < kBatchLines; ++k, ++lineIndex)
        mult.SetValue(std::to_string(k), std::to_string(lineIndex) + "^" + lines[lineIndex % lines.size()]);
    params.Item(0).SetKind(pkList);
    const std::size_t size = BuildRequest("KRT UPLOAD", "0", &params).size();
    params.Clear();
    return size;
}

// Batch after batch, the lines numbered on over the batches.
template <typename Send>
void SendBatches(benchmark::State& state, Send&& send) {
    TParams params;
    long lineIndex = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += send(params, lineIndex);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["request_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_FillAndBuildBatch(benchmark::State& state) { SendBatches(state, SendBatch); }
BENCHMARK(BM_FillAndBuildBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same batch filled by a caller that keeps its texts from line to line: the
// subscript and the value written into buffers it reuses, so that the figure is
// the list's and the request's own cost.
std::size_t SendBatchReusingTexts(TParams& params, long& lineIndex, std::string& subscript, std::string& value) {
    TMult& mult = params.Item(0).Mult();
    const std::string empty;
    auto decimal = [](std::string& out, long number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        out.assign(digits, end);
    };
    for (int k = 0; k < kBatchEntries; ++k) {
        decimal(subscript, k);
        mult.SetValue(subscript, empty);
    }
    const auto& lines = Lines();
    for (int k = 0; k < kBatchLines; ++k, ++lineIndex) {
        decimal(subscript, k);
        decimal(value, lineIndex);
        value += '^';
        value += lines[lineIndex % lines.size()];
        mult.SetValue(subscript, value);
    }
    params.Item(0).SetKind(pkList);
    const std::size_t size = BuildRequest("KRT UPLOAD", "0", &params).size();
    params.Clear();
    return size;
}

void BM_FillReusingTextsAndBuildBatch(benchmark::State& state) {
    std::string subscript, value;
    SendBatches(state, [&](TParams& params, long& lineIndex) {
        return SendBatchReusingTexts(params, lineIndex, subscript, value);
    });
}
BENCHMARK(BM_FillReusingTextsAndBuildBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The caller's own part of the first figure: the texts it makes for one batch
// with std::to_string and concatenation, handed to nothing.
void BM_CallerTextsOfBatch(benchmark::State& state) {
    const auto& lines = Lines();
    long lineIndex = 0;
    for (auto _ : state) {
        for (int k = 0; k < kBatchEntries; ++k) benchmark::DoNotOptimize(std::to_string(k));
        for (int k = 0; k < kBatchLines; ++k, ++lineIndex) {
            std::string subscript = std::to_string(k);
            std::string value = std::to_string(lineIndex) + "^" + lines[lineIndex % lines.size()];
            benchmark::DoNotOptimize(subscript);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallerTextsOfBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same request's bytes (with the wire prefix) sent bare, a 1-byte reply back.
void BM_BatchRoundTrip(benchmark::State& state) {
    TParams params;
    long lineIndex = 0;
    const std::size_t bytes = 5 + SendBatch(params, lineIndex);
    bench_support::BareRoundTrips(state, {bytes}, 1);
}
BENCHMARK(BM_BatchRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A million-line upload's worth of batches.
void BM_MillionLineUpload(benchmark::State& state) {
    TParams params;
    Lines();
    for (auto _ : state) {
        long lineIndex = 0;
        std::size_t bytes = 0;
        for (int batch = 0; batch < 1000; ++batch) bytes += SendBatch(params, lineIndex);
        benchmark::DoNotOptimize(bytes);
        state.counters["lines"] = static_cast<double>(lineIndex);
        state.counters["MB_sent"] = static_cast<double>(bytes) / 1e6;
    }
}
BENCHMARK(BM_MillionLineUpload)->Unit(benchmark::kMillisecond);

// The temporary component every context call of the upload makes: its creation
// reads the component's settings from the settings store.
void BM_CreateComponent(benchmark::State& state) {
    for (auto _ : state) {
        TRPCKavro component;
        benchmark::DoNotOptimize(&component);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateComponent)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string scratch = bench_support::MakeScratch("rpc-bench");
    setenv("TOLVANE_ROOT", scratch.c_str(), 1);
    // Filling and building a batch should take at most a fifth of its round trip.
    const int status =
        bench_support::RunAndCompare(argc, argv,
                                     {{"BM_FillAndBuildBatch", "BM_BatchRoundTrip", 5.0},
                                      {"BM_FillReusingTextsAndBuildBatch", "BM_BatchRoundTrip", 5.0},
                                      {"BM_CallerTextsOfBatch", "BM_BatchRoundTrip", 0}});
    bench_support::RemoveScratch(scratch);
    return status;
}

// Cost of the upload's batches: filling the 1003-entry list parameter and
// building its request, as the upload run does for every 1001 invoice lines,
// beside one bare loopback round trip of the same bytes.
#include <benchmark/benchmark.h>

#include "Compare.h"
#include "Loopback.h"
#include "UploadData.h"

#include <charconv>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "shared/Hash.h"
#include "upload/UploadRun.h"

using namespace upload;

using namespace rpc;

namespace {

constexpr int kBatchLines = 1001;
constexpr int kBatchEntries = 1003;

const std::vector<std::string>& Lines() { return bench_support::ScrambledInvoiceLines(); }

// The batch's list as the upload run fills it: the pre-fill of 1003 empty
// subscripts, then the first 1001 overwritten with line number + "^" + line.
void FillBatch(TParams& params, long& lineIndex) {
    TMult& mult = params.Item(0).Mult();
    batch_list::Prefill(mult);
    // The lines taken in turn from the pool (no division per line: the run has none).
    const auto& lines = Lines();
    std::size_t from = static_cast<std::size_t>(lineIndex) % lines.size();
    for (int k = 0; k < kBatchLines; ++k, ++lineIndex) {
        batch_list::PutLine(mult, k, static_cast<int>(lineIndex), lines[from]);
        if (++from == lines.size()) from = 0;
    }
    params.Item(0).SetKind(pkList);
}

// The request as the transport writes it for sending, into memory it keeps.
std::size_t BuildBatch(TParams& params, RequestBuffer& buffer) {
    return WriteRequest(buffer, "{NQM}", "KRT UPLOAD", "0", &params).size();
}

// One batch: filled, its request built, the list emptied as the call empties it.
std::size_t SendBatch(TParams& params, RequestBuffer& buffer, long& lineIndex) {
    FillBatch(params, lineIndex);
    const std::size_t size = BuildBatch(params, buffer);
    params.Clear();
    return size;
}

// Batch after batch, the lines numbered on over the batches.
template <typename Send>
void SendBatches(benchmark::State& state, Send&& send) {
    TParams params;
    RequestBuffer buffer;
    long lineIndex = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += send(params, buffer, lineIndex);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["request_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_FillAndBuildBatch(benchmark::State& state) { SendBatches(state, SendBatch); }
BENCHMARK(BM_FillAndBuildBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The two halves of that figure alone.
void BM_FillBatch(benchmark::State& state) {
    SendBatches(state, [](TParams& params, RequestBuffer&, long& lineIndex) {
        FillBatch(params, lineIndex);
        params.Clear();
        return std::size_t{0};
    });
}
BENCHMARK(BM_FillBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BuildBatch(benchmark::State& state) {
    TParams params;
    long lineIndex = 0;
    FillBatch(params, lineIndex);
    RequestBuffer buffer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += BuildBatch(params, buffer);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BuildBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What no list can go below: the batch's 1001 values written into texts kept
// from batch to batch (number, "^", line) and then copied, each behind its two
// length prefixes, into memory the size of the request. No subscripts looked up,
// no checks.
void BM_CopyBatchBytes(benchmark::State& state) {
    const auto& lines = Lines();
    std::vector<std::string> values(kBatchEntries);
    std::vector<char> request(2 * kBatchEntries * 6 + kBatchEntries * 120);
    std::size_t from = 0;
    long lineIndex = 0;
    for (auto _ : state) {
        for (int k = 0; k < kBatchLines; ++k, ++lineIndex) {
            char digits[16];
            const char* end = std::to_chars(digits, digits + sizeof digits, lineIndex).ptr;
            std::string& value = values[static_cast<std::size_t>(k)];
            value.assign(digits, static_cast<std::size_t>(end - digits));
            value += '^';
            value += lines[from];
            if (++from == lines.size()) from = 0;
        }
        char* at = request.data();
        for (const std::string& value : values) {
            std::memcpy(at, "0041000", 7);  // stands for the subscript and the value's length
            at += 7;
            std::memcpy(at, value.data(), value.size());
            at += value.size();
        }
        benchmark::DoNotOptimize(request.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyBatchBytes)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same request's bytes (with the wire prefix) sent bare, a 1-byte reply back.
void BM_BatchRoundTrip(benchmark::State& state) {
    TParams params;
    RequestBuffer buffer;
    long lineIndex = 0;
    const std::size_t bytes = SendBatch(params, buffer, lineIndex);
    bench_support::BareRoundTrips(state, {bytes}, 1);
}
BENCHMARK(BM_BatchRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A million-line upload's worth of batches.
void BM_MillionLineUpload(benchmark::State& state) {
    TParams params;
    RequestBuffer buffer;
    Lines();
    for (auto _ : state) {
        long lineIndex = 0;
        std::size_t bytes = 0;
        for (int batch = 0; batch < 1000; ++batch) bytes += SendBatch(params, buffer, lineIndex);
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
                                      {"BM_FillBatch", "BM_BatchRoundTrip", 0},
                                      {"BM_BuildBatch", "BM_BatchRoundTrip", 0},
                                      {"BM_CopyBatchBytes", "BM_BatchRoundTrip", 0},
                                      {"BM_FillAndBuildBatch", "BM_CopyBatchBytes", 0}});
    bench_support::RemoveScratch(scratch);
    return status;
}

// Cost of the upload's batches: filling the 1003-entry list parameter and
// building its request, as the upload run does for every 1001 invoice lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "shared/Hash.h"

namespace {

constexpr int kBatchLines = 1001;
constexpr int kBatchEntries = 1003;

// A pool of scrambled invoice lines of about 100 characters.
const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 4096; ++i) {
            std::string plain = "INV" + std::to_string(100000 + i) + "|NDC 00093-7180-" + std::to_string(i % 97) +
                                "|AMOXICILLIN 500MG CAP 100CT|QTY " + std::to_string(i % 40) +
                                "|UNIT 12.34|EXT 493.60|LOT A" + std::to_string(i * 7 % 10000) + "|EXP 2027-06";
            plain.resize(100, ' ');
            out.push_back(ScrambleTable::BuiltIn().Scramble(plain, 1234567u + static_cast<unsigned>(i)));
        }
        return out;
    }();
    return lines;
}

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

void BM_FillAndBuildBatch(benchmark::State& state) {
    TParams params;
    long lineIndex = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += SendBatch(params, lineIndex);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["request_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FillAndBuildBatch)->Unit(benchmark::kMicrosecond);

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

}  // namespace

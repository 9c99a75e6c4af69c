// krtcrc's generation end to end on a 1,000,000-line invoice of about 100 bytes a
// line, beside a bare loop that reads the lines, translates each through one table
// and writes the same amount: the least any such program can do. krtcrc also
// checksums both files and syncs them to disk before renaming them into place;
// the synced bare loop shows what that last part costs on the machine's disk.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Compare.h"
#include "crcgen/SecurityFileGenerator.h"

namespace {

constexpr long kLines = 1'000'000;
std::string drive;

void BM_Krtcrc(benchmark::State& state) {
    for (auto _ : state) {
        GenerationOutcome outcome = GenerateSecurityFiles();
        if (outcome.status != GenerationStatus::Done) state.SkipWithError(outcome.message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BareLoop(benchmark::State& state, bool sync) {
    std::array<unsigned char, 256> table;
    for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b >= 32 && b < 127 ? 32 + (b - 32 + 7) % 95 : b);
    std::vector<char> in(1 << 20);
    std::vector<char> out(4 << 20);
    long lines = 0;
    for (auto _ : state) {
        int src = ::open((drive + "/INVOICE.DAT").c_str(), O_RDONLY);
        int dst = ::open((drive + "/BARE.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        lines = 0;
        std::size_t kept = 0, used = 0;
        ssize_t n;
        // Whole lines of each chunk are translated straight into the output buffer;
        // a part line is moved to the front for the next read.
        while ((n = ::read(src, in.data() + kept, in.size() - kept)) > 0) {
            const char* p = in.data();
            const char* end = in.data() + kept + n;
            while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p))) {
                const char* stop = (nl > p && nl[-1] == '\r') ? nl - 1 : nl;
                char* o = out.data() + used;
                *o++ = '!';
                for (const char* c = p; c != stop; ++c) *o++ = static_cast<char>(table[static_cast<unsigned char>(*c)]);
                *o++ = '#';
                *o++ = '\r';
                *o++ = '\n';
                used = o - out.data();
                p = nl + 1;
                ++lines;
            }
            kept = end - p;
            std::memmove(in.data(), p, kept);
            if (used >= (2 << 20)) {
                if (::write(dst, out.data(), used) < 0) state.SkipWithError("write failed");
                used = 0;
            }
        }
        if (::write(dst, out.data(), used) < 0) state.SkipWithError("write failed");
        if (sync) ::fsync(dst);
        ::close(src);
        ::close(dst);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_BareLoop(benchmark::State& state) { BareLoop(state, false); }
// The same, made durable as krtcrc makes its files: what the disk adds.
void BM_BareLoopSynced(benchmark::State& state) { BareLoop(state, true); }

BENCHMARK(BM_Krtcrc)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoopSynced)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string scratch = bench_support::MakeScratch("krtcrc-bench");
    setenv("TOLVANE_ROOT", scratch.c_str(), 1);
    drive = scratch + "/C";
    std::string make = "mkdir -p '" + drive + "' && '" SAMPLE_INVOICE_PROGRAM "' --lines " + std::to_string(kLines) +
                       " '" + drive + "/INVOICE.DAT'";
    if (std::system(make.c_str()) != 0) {
        bench_support::RemoveScratch(scratch);
        return 1;
    }
    int status = bench_support::RunAndCompare(argc, argv, {{"BM_Krtcrc", "BM_BareLoop", 0.5}, {"BM_Krtcrc", "BM_BareLoopSynced", 0}});
    bench_support::RemoveScratch(scratch);
    return status;
}

// FileChecksum of a 256 MiB file in the page cache, beside `cat file >/dev/null`
// (the speed of reading it at all) and beside the byte-at-a-time table loop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Compare.h"
#include "shared/FileChecksum.h"

// Writes a 256 MiB scratch file, has three benchmarks read it through, and removes it after the
// comparison is printed. The path reaches them through the global `file`, so main sets it and
// fills the file before RunAndCompare starts them. Each counts kSize bytes per iteration, so their
// rates can be divided by one another.
extern char** environ;

namespace {

constexpr std::int64_t kSize = std::int64_t{256} << 20;
std::string file;

void MakeFile(const std::string& path) {
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    // Xorshift state. It must start nonzero, since shifts and xors of zero give zero again; the
    // fixed seed writes the same bytes in each run.
    std::uint64_t x = 88172645463325252ull;
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t done = 0; done < kSize; done += 1 << 20) {
        for (auto& v : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = x;
        }
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
    // Flushes what the stream still buffers, so the read below sees the whole file.
    out.close();
    FileChecksum(path);  // into the page cache
}

void BM_Cat(benchmark::State& state) {
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char* args[] = {const_cast<char*>("cat"), file.data(), nullptr};
        pid_t pid;
        if (posix_spawnp(&pid, "cat", &actions, nullptr, args, environ) != 0) state.SkipWithError("no cat");
        int status;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_FileChecksum(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FileChecksum(file));
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_ByteAtATime(benchmark::State& state) {
    std::array<std::uint32_t, 256> table;
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // One step per bit, lowest first. For n = 128 seven shifts leave 1 and the eighth step
        // gives 0xEDB88320, which becomes table[128].
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    std::vector<unsigned char> buffer(1 << 20);
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_RDONLY);
        std::uint32_t crc = 0xFFFFFFFFu;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            for (ssize_t i = 0; i < n; ++i) crc = table[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
        ::close(fd);
        benchmark::DoNotOptimize(~crc);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

// Wall-clock time, because the CPU time cat uses belongs to a child process.
BENCHMARK(BM_Cat)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileChecksum)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteAtATime)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string scratch = bench_support::MakeScratch("checksum-bench");
    file = scratch + "/data.bin";
    MakeFile(file);
    // The names must match the functions registered above: RunAndCompare passes over a pair it has
    // no rate for.
    int status = bench_support::RunAndCompare(argc, argv,
                                              {{"BM_FileChecksum", "BM_Cat", 0.9}, {"BM_FileChecksum", "BM_ByteAtATime", 0}});
    bench_support::RemoveScratch(scratch);
    return status;
}

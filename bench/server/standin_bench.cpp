// The stand-in's capacity: batch calls recorded per second with 1, 8 and 32
// clients at once, each on disk before its reply, beside the same calls to a
// stand-in that leaves the disk to the system, and beside small calls (the
// keep-alive, which touches no record) with as many clients. Each client is a session of its own that speaks the wire
// directly, sending a batch prepared once with its line numbers renewed in place,
// so that the figure is the server's.
#include "Compare.h"
#include "UploadData.h"

#include "platform/net.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "server/StandinServer.h"
#include "shared/Hash.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace rpc;

namespace {

namespace net = platform::net;

constexpr int kBatchLines = 1001;
constexpr int kBatchEntries = 1003;
constexpr int kNumberDigits = 9;  // line numbers are sent zero-padded, so the request keeps its length

std::unique_ptr<standin::StandinServer> g_server;    // its record synced before each reply
std::unique_ptr<standin::StandinServer> g_unsynced;  // the same, its record left to the system
std::string g_scratch;

std::string Request(const std::string& procedure, TParams* params) { return "{NQM}" + BuildRequest(procedure, "0", params); }

// One session on the wire: the call-back handshake, then one request and its reply at a time.
class WireSession {
public:
    explicit WireSession(std::uint16_t port) {
        const net::Deadline deadline = net::After(std::chrono::seconds(10));
        net::SocketHandle listener = net::CreateStreamSocket();
        net::SocketHandle first = net::CreateStreamSocket();
        net::Bind(listener, {net::kLoopback, 0});
        net::Listen(listener, 1);
        const std::string text = "TCPconnect^127.0.0.1^" + std::to_string(net::LocalEndpoint(listener)->port) + "^BENCH^";
        const std::string body = PackVersion("1.124") + PackField(text, 5);
        if (!net::Connect(first, {net::kLoopback, port}) ||
            !net::SendAll(first, "{NQM}" + PackField(body, 5).substr(0, 5) + body, deadline) ||
            Reply(first, deadline) != "accept")
            throw std::runtime_error("the handshake failed");
        s_ = net::Accept(listener, nullptr, deadline);
        net::CloseSocket(first);
        net::CloseSocket(listener);
        if (s_ == net::kInvalidSocket) throw std::runtime_error("no call-back");
    }
    ~WireSession() { net::CloseSocket(s_); }
    WireSession(const WireSession&) = delete;
    WireSession& operator=(const WireSession&) = delete;

    std::string Call(std::string_view request) {
        const net::Deadline deadline = net::After(std::chrono::seconds(30));
        if (!net::SendAll(s_, request, deadline)) throw std::runtime_error("send failed");
        return Reply(s_, deadline);
    }

private:
    // The data of one reply: two counted segments, the data, the end byte.
    std::string Reply(net::SocketHandle s, const net::Deadline& deadline) {
        std::string got;
        std::size_t need = 1;
        char block[4096];
        for (int segment = 0; segment < 2; ++segment) {
            while (got.size() < need) Receive(s, got, block, sizeof block, deadline);
            need += static_cast<unsigned char>(got[need - 1]) + 1;
        }
        need -= 1;  // the data begins where a third length byte would
        while (got.size() <= need || got.back() != standin::kEndOfReply) Receive(s, got, block, sizeof block, deadline);
        return got.substr(need, got.size() - need - 1);
    }
    static void Receive(net::SocketHandle s, std::string& got, char* block, std::size_t size,
                        const net::Deadline& deadline) {
        long n = net::Receive(s, block, size, deadline);
        if (n <= 0) throw std::runtime_error("the reply was cut short");
        got.append(block, static_cast<std::size_t>(n));
    }

    net::SocketHandle s_ = net::kInvalidSocket;
};

// A batch request of 1001 lines and 2 pre-filled subscripts, and where each
// line's number stands in it.
struct BatchTemplate {
    std::string request;
    std::vector<std::size_t> numberAt;

    BatchTemplate() {
        TParams params;
        params.Item(0).SetKind(pkList);
        for (int k = 0; k < kBatchEntries; ++k) {
            std::string value;
            if (k < kBatchLines)
                value = std::string(kNumberDigits, '0') + "^" + bench_support::ScrambledInvoiceLines()[k];
            params.Item(0).Mult().SetValue(std::to_string(k), value);
        }
        request = Request("KRT UPLOAD", &params);
        // Walk the list section: behind the prefix, the total, the version piece and the main part.
        auto number = [&](std::size_t at, std::size_t width) {
            std::size_t n = 0;
            std::from_chars(request.data() + at, request.data() + at + width, n);
            return n;
        };
        std::size_t at = 10;
        at += 2 + static_cast<unsigned char>(request[at + 1]);
        at += 5 + number(at, 5);
        for (int k = 0; k < kBatchLines; ++k) {
            at += 3 + number(at, 3);
            numberAt.push_back(at + 3);
            at += 3 + number(at, 3);
        }
    }

    // The same batch for lines `first` to `first` + 1000.
    void Number(std::string& out, long first) const {
        for (int k = 0; k < kBatchLines; ++k) {
            char* digits = out.data() + numberAt[static_cast<std::size_t>(k)];
            long n = first + k;
            for (int d = kNumberDigits - 1; d >= 0; --d, n /= 10) digits[d] = static_cast<char>('0' + n % 10);
        }
    }
};

void BatchCalls(benchmark::State& state, standin::StandinServer& server) {
    static const BatchTemplate batch;
    static const std::string context = [] {
        TParams p;
        p.Item(0).SetKind(pkLiteral);
        p.Item(0).SetValue(Scramble("KRT GUI UPLOAD"));
        return Request("NQM CREATE CONTEXT", &p);
    }();
    static const std::string key = [] {
        TParams p;
        p.Item(0).SetKind(pkList);
        p.Item(0).Mult().SetValue("0", "KEY");
        return Request("KRT UPLOAD", &p);
    }();
    try {
        WireSession session(server.port());
        if (session.Call(context) != "1" || session.Call(key) != "1") {
            state.SkipWithError("the session could not open an upload");
            return;
        }
        std::string request = batch.request;
        long first = 0;
        for (auto _ : state) {
            batch.Number(request, first);
            first += kBatchLines;
            if (session.Call(request) != "1") {
                state.SkipWithError("a batch was not taken");
                break;
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StandinBatchCalls(benchmark::State& state) { BatchCalls(state, *g_server); }
void BM_StandinBatchCallsUnsynced(benchmark::State& state) { BatchCalls(state, *g_unsynced); }

void BM_StandinSmallCalls(benchmark::State& state) {
    static const std::string small = Request("NQM IM HERE", nullptr);
    try {
        WireSession session(g_server->port());
        for (auto _ : state) session.Call(small);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.SetItemsProcessed(state.iterations());
}

// The record alone: one batch's 1001 lines committed, as a batch call commits
// them, one at a time (and synced, or left to the system).
void RecordBatch(benchmark::State& state, standin::Durability durability) {
    const std::string file = g_scratch + "/record.db";
    std::filesystem::remove(file);
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    standin::Record record(file, standin::Record::kCheckpointBytes, durability);
    const std::int64_t upload = record.OpenUpload("PHARMACIST,BENCH", 1);
    const auto& pool = bench_support::ScrambledInvoiceLines();
    std::vector<std::pair<std::int64_t, std::string_view>> lines;
    std::int64_t next = 0;
    for (auto _ : state) {
        lines.clear();
        for (int k = 0; k < kBatchLines; ++k, ++next)
            lines.emplace_back(next, pool[static_cast<std::size_t>(next) % pool.size()]);
        record.AddLines(upload, lines);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RecordBatch(benchmark::State& state) { RecordBatch(state, standin::Durability::Synced); }
void BM_RecordBatchUnsynced(benchmark::State& state) { RecordBatch(state, standin::Durability::ProgramCrash); }

// The disk alone: a batch's bytes (its lines and the record's framing, about as
// many as the log takes) written on into a file and synced, one batch at a time.
// What a synced batch cannot be faster than on this disk.
void BM_DiskSync(benchmark::State& state) {
    constexpr std::size_t kBatchBytes = 128 << 10;
    const std::string file = g_scratch + "/sync.bin";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot create the file");
        return;
    }
    const std::string block(kBatchBytes, 'x');
    for (auto _ : state) {
        if (write(fd, block.data(), block.size()) != static_cast<long>(block.size()) || fdatasync(fd) != 0) {
            state.SkipWithError("cannot write the file");
            break;
        }
    }
    close(fd);
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations());
}

// ---- The stand-in's own work on one batch request, without the client or the record --

// A connection in memory whose buffers hold a whole batch request, so that sending
// it never waits for the reader.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0) throw std::runtime_error("no socket pair");
        const int size = 4 << 20;
        setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(fd[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    ~SocketPair() {
        close(fd[0]);
        close(fd[1]);
    }
};

// Received and read as the session reads it (every length checked, the fields
// views into the received bytes), and its lines unscrambled.
void BM_ReadBatchRequest(benchmark::State& state) {
    static const BatchTemplate batch;
    const ScrambleTable& pad = ScrambleTable::BuiltIn();
    SocketPair pair;
    standin::WireReader reader(pair.fd[1], net::kInvalidSocket, false);
    standin::Message m;
    standin::BatchLines lines;
    std::string_view bad;
    for (auto _ : state) {
        net::SendAll(pair.fd[0], batch.request, std::nullopt);
        m = standin::Message{};
        if (reader.WaitForMessage(std::nullopt) != standin::WireReader::Status::Ok ||
            reader.Read(m, std::nullopt) != standin::WireReader::Status::Ok || m.params.size() != 1 ||
            !lines.Read(pad, m.params[0].entries, &bad) || lines.lines().size() != kBatchLines) {
            state.SkipWithError("the request was not read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.request.size()));
}

// The same bytes through the same connection into a buffer, unread.
void BM_PassBatchRequest(benchmark::State& state) {
    static const BatchTemplate batch;
    SocketPair pair;
    std::string in(batch.request.size(), '\0');
    for (auto _ : state) {
        net::SendAll(pair.fd[0], batch.request, std::nullopt);
        net::ReceiveExact(pair.fd[1], in.data(), in.size(), std::nullopt);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.request.size()));
}

// The same bytes copied in memory.
void BM_CopyBatchRequest(benchmark::State& state) {
    static const BatchTemplate batch;
    std::string in(batch.request.size(), '\0');
    for (auto _ : state) {
        std::memcpy(in.data(), batch.request.data(), in.size());
        benchmark::DoNotOptimize(in.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.request.size()));
}

BENCHMARK(BM_ReadBatchRequest);
BENCHMARK(BM_PassBatchRequest);
BENCHMARK(BM_CopyBatchRequest);
BENCHMARK(BM_DiskSync)->UseRealTime();
BENCHMARK(BM_RecordBatch)->UseRealTime();
BENCHMARK(BM_RecordBatchUnsynced)->UseRealTime();
BENCHMARK(BM_StandinSmallCalls)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_StandinBatchCalls)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_StandinBatchCallsUnsynced)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const std::string scratch = bench_support::MakeScratch("standin-bench");
    g_scratch = scratch;
    setenv("TOLVANE_ROOT", scratch.c_str(), 1);
    standin::ServerOptions options;
    options.database = scratch + "/standin.db";
    options.log = [](const std::string&) {};
    options.maxSessions = 100;
    g_server = std::make_unique<standin::StandinServer>(bench_support::SignedOnUploader(), options);
    g_server->Start();
    options.database = scratch + "/unsynced.db";
    options.recordDurability = standin::Durability::ProgramCrash;
    g_unsynced = std::make_unique<standin::StandinServer>(bench_support::SignedOnUploader(), options);
    g_unsynced->Start();
    auto name = [](const char* f, int n) { return std::string(f) + "/real_time/threads:" + std::to_string(n); };
    const int status = bench_support::RunAndCompare(
        argc, argv,
        {// The stand-in's reading of one batch request beside its bytes passed or copied alone.
         {"BM_ReadBatchRequest", "BM_PassBatchRequest", 0},
         {"BM_ReadBatchRequest", "BM_CopyBatchRequest", 0},
         // Each batch on disk before its reply, beside the same without the sync.
         {name("BM_StandinBatchCalls", 1), name("BM_StandinBatchCallsUnsynced", 1), 0},
         {name("BM_StandinBatchCalls", 8), name("BM_StandinBatchCallsUnsynced", 8), 0},
         {name("BM_StandinBatchCalls", 32), name("BM_StandinBatchCallsUnsynced", 32), 0},
         {"BM_RecordBatch", "BM_RecordBatchUnsynced", 0},
         {name("BM_StandinBatchCalls", 1), "BM_DiskSync", 0},
         // Sessions waiting together share a sync: eight clients have far more
         // batches recorded than one.
         {name("BM_StandinBatchCalls", 8), name("BM_StandinBatchCalls", 1), 4.0},
         {name("BM_StandinBatchCalls", 32), name("BM_StandinBatchCalls", 1), 0},
         // What one session's batch costs the record, which writes one batch at a time.
         {name("BM_StandinBatchCalls", 8), "BM_RecordBatch", 0},
         {name("BM_StandinBatchCalls", 1), name("BM_StandinSmallCalls", 1), 0},
         {name("BM_StandinBatchCalls", 8), name("BM_StandinSmallCalls", 8), 0},
         {name("BM_StandinBatchCalls", 32), name("BM_StandinSmallCalls", 32), 0},
         {name("BM_StandinSmallCalls", 8), name("BM_StandinSmallCalls", 1), 0}},
        // Batches recorded, each on disk before its reply.
        {{name("BM_StandinBatchCalls", 1), 500}, {name("BM_StandinBatchCalls", 8), 3000}});
    g_unsynced.reset();
    g_server.reset();
    bench_support::RemoveScratch(scratch);
    return status;
}

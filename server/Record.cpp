#include "server/Record.h"

#include "platform/files.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace standin {
namespace {

std::string Now() {
    auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

[[noreturn]] void Fail(sqlite3* db) { throw RecordError(std::string("record: ") + sqlite3_errmsg(db)); }

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "unknown error";
        sqlite3_free(err);
        throw RecordError("record: " + why);
    }
}

// One prepared statement, finalised with its owner. Reset after every use, so it
// can be used again at once.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK) Fail(db);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    // The text must stay until the statement is reset.
    Statement& Bind(int i, std::string_view v) {
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) {
            const std::string why = sqlite3_errmsg(db_);
            Reset();
            throw RecordError("record: " + why);
        }
        return false;
    }
    // Steps a statement that gives no rows, and resets it.
    void Run() {
        Step();
        Reset();
    }
    void Reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(st_, col); }
    std::string Text(int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
    }
    bool Null(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

sqlite3* Open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // Each connection is used by one thread at a time, which the record sees to.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw RecordError("cannot open the record " + file.string() + ": " + why);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

struct Connection {
    sqlite3* db;
    ~Connection() { sqlite3_close(db); }
};

constexpr const char* kLinesView =
    "CREATE VIEW upload_lines(upload_id, line_number, line, received_at) AS"
    " SELECT b.upload_id, CAST(j.key AS INTEGER), j.value, b.received_at"
    " FROM upload_batches b, json_each(b.lines) j";

// ---- A batch's lines as one JSON object: {"line number":"line",...} -----------------

// The position of the first byte from `from` on that a JSON string cannot hold as
// it is (the quote, the backslash, a control character), or text.size().
std::size_t NextSpecial(std::string_view text, std::size_t from) {
    std::size_t i = from;
    const std::size_t n = text.size();
#if defined(__x86_64__)
    // Sixteen bytes at a time, two by two: nearly every line holds none.
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    auto specials = [&](std::size_t at) -> unsigned {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i printable = _mm_cmpeq_epi8(_mm_max_epu8(v, space), v);  // v >= 0x20, unsigned
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                             _mm_andnot_si128(printable, _mm_set1_epi8(-1)));
        return static_cast<unsigned>(_mm_movemask_epi8(special));
    };
    for (; i + 32 <= n; i += 32)
        if (const unsigned mask = specials(i) | specials(i + 16) << 16) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    if (i + 16 <= n) {
        if (const unsigned mask = specials(i)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
    if (i < n && n >= 16) {
        // The last bytes as the last sixteen, some looked at twice.
        const unsigned mask = specials(n - 16) >> (16 - (n - i));
        return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\') return i;
    }
    return i;
}

// Writes the text as the inside of a JSON string at `out`, which has room for 6
// bytes a byte: the quote, the backslash and the control characters escaped,
// every other byte as it is (lines are the workstation's 8-bit text, which
// SQLite's JSON functions pass through). Returns the end of what it wrote.
char* WriteJsonText(char* out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t special = NextSpecial(text, i);
        std::memcpy(out, text.data() + i, special - i);
        out += special - i;
        if (special == text.size()) break;
        const auto c = static_cast<unsigned char>(text[special]);
        *out++ = '\\';
        if (c == '"' || c == '\\') {
            *out++ = static_cast<char>(c);
        } else {
            std::memcpy(out, "u00", 3);
            out[3] = kHex[c >> 4];
            out[4] = kHex[c & 15];
            out += 5;
        }
        i = special + 1;
    }
    return out;
}

std::string BatchText(const std::vector<std::pair<std::int64_t, std::string_view>>& lines,
                      const std::vector<std::size_t>& kept) {
    // Each line takes its length and 26 bytes at most (",", the number, three
    // quotes and ":") unless it holds bytes to escape, which take up to 6 each:
    // the longest line's worst fits in what is left, and the text grows only when
    // escapes have used that up.
    constexpr std::size_t kFrame = 26;
    std::size_t size = 2, longest = 0;
    for (std::size_t k : kept) {
        size += kFrame + lines[k].second.size();
        longest = std::max(longest, lines[k].second.size());
    }
    std::string out(size + 6 * longest, '\0');
    char* at = out.data();
    *at++ = '{';
    for (std::size_t k : kept) {
        const auto& [number, text] = lines[k];
        const std::size_t used = static_cast<std::size_t>(at - out.data());
        if (out.size() - used < kFrame + 6 * text.size() + 1) {
            out.resize(std::max(2 * out.size(), used + kFrame + 6 * text.size() + 1));
            at = out.data() + used;
        }
        if (at != out.data() + 1) *at++ = ',';
        *at++ = '"';
        at = std::to_chars(at, at + 20, number).ptr;
        std::memcpy(at, "\":\"", 3);
        at = WriteJsonText(at + 3, text);
        *at++ = '"';
    }
    *at++ = '}';
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

// Reads back what BatchText wrote, exactly (SQLite's own reading of it would end
// a line at a NUL byte).
std::vector<std::pair<std::int64_t, std::string>> ReadBatchText(std::string_view json) {
    std::vector<std::pair<std::int64_t, std::string>> lines;
    std::size_t i = 0;
    auto bad = [] { throw RecordError("record: a batch's lines are not in the record's form"); };
    auto string = [&](std::string& out) {
        if (i >= json.size() || json[i++] != '"') bad();
        for (;;) {
            if (i >= json.size()) bad();
            const char c = json[i++];
            if (c == '"') return;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= json.size()) bad();
            const char e = json[i++];
            if (e == 'u') {
                unsigned code = 0;
                if (json.size() - i < 4 || std::from_chars(json.data() + i, json.data() + i + 4, code, 16).ptr !=
                                               json.data() + i + 4 || code > 0xFF)
                    bad();
                out += static_cast<char>(code);
                i += 4;
            } else {
                out += e;
            }
        }
    };
    if (json.empty() || json[i++] != '{') bad();
    while (i < json.size() && json[i] != '}') {
        if (!lines.empty() && json[i++] != ',') bad();
        std::string key, line;
        string(key);
        if (i >= json.size() || json[i++] != ':') bad();
        string(line);
        std::int64_t number = 0;
        if (std::from_chars(key.data(), key.data() + key.size(), number).ptr != key.data() + key.size()) bad();
        lines.emplace_back(number, std::move(line));
    }
    return lines;
}

// ---- The line numbers an upload holds -------------------------------------------------

// Sorted, disjoint runs [first, end) of line numbers: an upload's numbers run on
// from batch to batch, so it holds a run or a few.
class LineNumbers {
public:
    using Runs = std::map<std::int64_t, std::int64_t>;
    const Runs& runs() const { return runs_; }

    // Adds [first, end), joining the runs it touches.
    void Add(std::int64_t first, std::int64_t end) {
        auto it = runs_.upper_bound(first);
        if (it != runs_.begin() && std::prev(it)->second >= first) {
            --it;
            first = it->first;
            end = std::max(end, it->second);
        }
        while (it != runs_.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = runs_.erase(it);
        }
        runs_.emplace(first, end);
    }

private:
    Runs runs_;
};

struct UploadLines {
    std::mutex mutex;  // one batch of an upload at a time
    bool loaded = false;
    LineNumbers stored;
};

}  // namespace

// ---- The record's connections and its writer ------------------------------------------

struct Record::State {
    // A write waiting for, or taking part in, a transaction.
    struct Job {
        std::function<void()> work;
        bool done = false;
        std::exception_ptr failure;
        std::uint64_t commit = 0;  // the number of the commit that holds it
    };

    // The writer's statements, prepared once the schema is there.
    struct Statements {
        explicit Statements(sqlite3* db)
            : begin(db, "BEGIN IMMEDIATE"),
              commit(db, "COMMIT"),
              savepoint(db, "SAVEPOINT job"),
              release(db, "RELEASE job"),
              openUpload(db, "INSERT INTO uploads(user_name, session, started_at) VALUES(?, ?, ?)"),
              addBatch(db, "INSERT INTO upload_batches(upload_id, line_count, lines, received_at) VALUES(?, ?, ?, ?)"),
              closeUpload(db, "UPDATE uploads SET closed_at = ? WHERE id = ?"),
              event(db, "INSERT INTO events(at, session, user_name, what) VALUES(?, ?, ?, ?)") {}
        Statement begin, commit, savepoint, release, openUpload, addBatch, closeUpload, event;
    };

    State(const std::filesystem::path& file, std::size_t checkpointBytes, Durability durability)
        : writer{Open(file)} {
        // A new record's pages are 16 KB: a batch's lines then take a few pages of
        // the log, each written with a call of its own, where small ones take
        // dozens; larger pages waste more of the last one and of the few pages
        // every commit rewrites besides (measured: 16 KB writes a batch fastest).
        Exec(writer.db, "PRAGMA page_size=16384");
        Statement journal(writer.db, "PRAGMA journal_mode=WAL");
        const bool wal = journal.Step() && journal.Text(0) == "wal";
        journal.Reset();
        // SQLite itself writes a commit to the log without waiting for the disk:
        // the sync that makes it durable is the record's own (WaitDurable), one for
        // every commit made while the last one was under way, and the next
        // transaction is written while it runs. The log is synced before it is
        // copied into the database, and the database after.
        // Without a log (a record in memory, or a file system that refuses one)
        // SQLite syncs each commit itself.
        Exec(writer.db, wal || durability != Durability::Synced ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
        Exec(writer.db, ("PRAGMA journal_size_limit=" + std::to_string(kLogLimit)).c_str());
        MakeSchema();
        if (wal && durability == Durability::Synced) OpenLogForSync(file);
        st = std::make_unique<Statements>(writer.db);
        reader.db = Open(file);
        checkpointer.db = Open(file);
        // A connection finds the database in write-ahead mode only once it has
        // read it; until then a checkpoint on it does nothing at all.
        Exec(checkpointer.db, "SELECT COUNT(*) FROM sqlite_master");
        Statement pageSize(writer.db, "PRAGMA page_size");
        const std::int64_t page = pageSize.Step() ? pageSize.Int(0) : 0;
        pageSize.Reset();
        frameBytes = static_cast<std::size_t>(std::max<std::int64_t>(page, 512)) + kFrameHeader;
        checkpointFrames = static_cast<int>(
            std::clamp<std::size_t>(checkpointBytes / static_cast<std::size_t>(std::max<std::int64_t>(page, 512)), 1,
                                    std::numeric_limits<int>::max()));
        sqlite3_wal_autocheckpoint(writer.db, 0);  // the checkpoint thread's work
        sqlite3_wal_hook(writer.db, &State::OnCommit, this);
        checkpointThread = std::thread([this] { CheckpointLoop(); });
    }

    ~State() {
        {
            std::lock_guard lock(checkpointMutex);
            stopping = true;
        }
        checkpointWanted.notify_one();
        checkpointThread.join();
        st.reset();  // before the connections close
        if (logFd >= 0) close(logFd);
    }

    // The log file as a descriptor of our own, for syncing it while the writer
    // goes on. SQLite has created it by now; the folder's entries for it and for
    // the database are made durable once, here.
    void OpenLogForSync(const std::filesystem::path& file) {
        const std::filesystem::path log = file.string() + "-wal";
        logFd = open(log.c_str(), O_RDWR | O_CLOEXEC);
        if (logFd < 0)
            throw RecordError("cannot open the record's log " + log.string() + " to sync it: " +
                              std::generic_category().message(errno));
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = dir >= 0 && fsync(dir) == 0;
        const int error = errno;
        if (dir >= 0) close(dir);
        if (!synced)
            throw RecordError("cannot sync the record's folder " + folder.string() + ": " +
                              std::generic_category().message(error));
    }

    void MakeSchema() {
        Exec(writer.db, "BEGIN IMMEDIATE");
        try {
            Exec(writer.db,
                 "CREATE TABLE IF NOT EXISTS uploads("
                 " id INTEGER PRIMARY KEY, user_name TEXT NOT NULL, session INTEGER NOT NULL,"
                 " started_at TEXT NOT NULL, closed_at TEXT);"
                 "CREATE TABLE IF NOT EXISTS upload_batches("
                 " id INTEGER PRIMARY KEY, upload_id INTEGER NOT NULL REFERENCES uploads(id),"
                 " line_count INTEGER NOT NULL, lines TEXT NOT NULL, received_at TEXT NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS upload_batches_by_upload ON upload_batches(upload_id);"
                 "CREATE TABLE IF NOT EXISTS events("
                 " at TEXT NOT NULL, session INTEGER NOT NULL, user_name TEXT NOT NULL, what TEXT NOT NULL)");
            Statement kind(writer.db, "SELECT type FROM sqlite_master WHERE name = 'upload_lines'");
            const std::string was = kind.Step() ? kind.Text(0) : std::string();
            kind.Reset();
            if (was == "table") {
                // An earlier record's lines, one row each: gathered into one batch
                // per upload and time of arrival, the rows then give way to the view.
                Exec(writer.db,
                     "INSERT INTO upload_batches(upload_id, line_count, lines, received_at)"
                     " SELECT upload_id, COUNT(*), json_group_object(CAST(line_number AS TEXT), CAST(line AS TEXT)),"
                     " received_at FROM (SELECT * FROM upload_lines ORDER BY upload_id, line_number)"
                     " GROUP BY upload_id, received_at;"
                     "DROP TABLE upload_lines");
            }
            if (was != "view") Exec(writer.db, kLinesView);
            Exec(writer.db, "COMMIT");
        } catch (...) {
            sqlite3_exec(writer.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Runs the work inside a transaction and returns once it is committed. A
    // thread that finds no transaction under way makes one for its own work and
    // every work that waits; the others wait for it, so sessions do not queue for
    // a transaction each, and none holds a lock while its own call is read or
    // answered.
    void Write(std::function<void()> work) {
        Job job{std::move(work), false, nullptr};
        std::unique_lock lock(queueMutex);
        queue.push_back(&job);
        while (!job.done) {
            if (writing) {
                committed.wait(lock);
                continue;
            }
            writing = true;
            std::vector<Job*> group;
            group.swap(queue);
            lock.unlock();
            RunGroup(group);
            if (logFd >= 0) KeepLogAhead();
            lock.lock();
            const std::uint64_t number = ++commits;
            for (Job* j : group) {
                j->commit = number;
                j->done = true;
            }
            writing = false;
            committed.notify_all();
        }
        if (job.failure) std::rethrow_exception(job.failure);
        if (logFd >= 0) WaitDurable(job.commit, lock);
    }

    // Keeps the log file written (with zeros) some way past its last commit, so
    // that a commit writes over blocks the file has: its sync then writes the data
    // alone, where a file that grows needs the file system's journal committed
    // each time, with whatever else the machine has written meanwhile. SQLite
    // reads a log no further than its last valid frame. Run by the writer alone,
    // between transactions, so nothing else writes to the log meanwhile.
    void KeepLogAhead() {
        if (logUsed + kLogChunk / 2 <= logWritten || logWritten >= kLogLimit) return;
        struct stat info {};
        if (fstat(logFd, &info) != 0) return;  // left to grow as it would
        const std::size_t size = static_cast<std::size_t>(info.st_size);
        const std::size_t end = std::min(kLogLimit, logUsed + kLogChunk);
        static const std::string zeros(std::size_t{1} << 20, '\0');
        for (std::size_t at = size; at < end;) {
            const long n = pwrite(logFd, zeros.data(), std::min(zeros.size(), end - at), static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // a full disk shows in the commits themselves
            at += static_cast<std::size_t>(n);
        }
        logWritten = std::max(size, end);
    }

    // Returns once the log is on disk up to the given commit. A thread that finds
    // no sync under way starts one for every commit made so far; the others wait
    // for it, or for the next one when theirs came after it started.
    void WaitDurable(std::uint64_t commit, std::unique_lock<std::mutex>& lock) {
        while (syncedUpTo < commit) {
            if (!syncFailure.empty()) throw RecordError("record: " + syncFailure);
            if (syncing) {
                synced.wait(lock);
                continue;
            }
            syncing = true;
            const std::uint64_t upTo = commits;
            lock.unlock();
            int rc;
            do rc = fdatasync(logFd);
            while (rc != 0 && errno == EINTR);
            const int error = errno;
            lock.lock();
            syncing = false;
            // A failed sync may have dropped what it was to write, and a later one
            // would not say so: from then on nothing is reported as recorded.
            if (rc == 0) syncedUpTo = std::max(syncedUpTo, upTo);
            else syncFailure = "the record's log could not be written to disk: " + std::generic_category().message(error);
            synced.notify_all();
        }
    }

    void RunGroup(const std::vector<Job*>& group) {
        try {
            st->begin.Run();
        } catch (...) {
            for (Job* j : group) j->failure = std::current_exception();
            return;
        }
        // Each work of a shared transaction is undone alone when it fails.
        const bool shared = group.size() > 1;
        for (Job* j : group) {
            try {
                if (shared) st->savepoint.Run();
                j->work();
                if (shared) st->release.Run();
            } catch (...) {
                j->failure = std::current_exception();
                if (!shared) {
                    sqlite3_exec(writer.db, "ROLLBACK", nullptr, nullptr, nullptr);
                    return;
                }
                sqlite3_exec(writer.db, "ROLLBACK TO job; RELEASE job", nullptr, nullptr, nullptr);
            }
        }
        try {
            st->commit.Run();
        } catch (...) {
            sqlite3_exec(writer.db, "ROLLBACK", nullptr, nullptr, nullptr);
            for (Job* j : group)
                if (!j->failure) j->failure = std::current_exception();
        }
    }

    // Copies the log into the database while the sessions go on writing, so that
    // no call waits for it. Each pass copies what the log held when it began; the
    // next pass follows at once for what came meanwhile, until the whole log is
    // in (or a reader's view holds it back). The first commit after that starts
    // the log over, writing into the pages of the file already there.
    void CheckpointLoop() {
        std::unique_lock lock(checkpointMutex);
        for (;;) {
            checkpointWanted.wait(lock, [&] { return stopping || checkpointDue; });
            if (stopping) return;
            checkpointDue = false;
            lock.unlock();
            int copiedBefore = -1;
            for (;;) {
                int log = 0, copied = 0;
                if (sqlite3_wal_checkpoint_v2(checkpointer.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) !=
                        SQLITE_OK ||
                    copied >= log || copied <= copiedBefore)
                    break;
                copiedBefore = copied;
                std::lock_guard stopLock(checkpointMutex);
                if (stopping) break;
            }
            lock.lock();
        }
    }
    // After every commit of the writer: the log's length in pages. A checkpoint is
    // asked for each time it has grown by checkpointFrames since the last one was
    // asked for (or since it started over).
    static int OnCommit(void* self, sqlite3*, const char*, int frames) {
        auto* state = static_cast<State*>(self);
        state->logUsed = kLogHeader + static_cast<std::size_t>(frames) * state->frameBytes;
        if (frames < state->framesAsked) state->framesAsked = 0;
        if (frames - state->framesAsked >= state->checkpointFrames) {
            state->framesAsked = frames;
            std::lock_guard lock(state->checkpointMutex);
            state->checkpointDue = true;
            state->checkpointWanted.notify_one();
        }
        return SQLITE_OK;
    }

    std::shared_ptr<UploadLines> LinesOf(std::int64_t upload) {
        std::lock_guard lock(uploadsMutex);
        auto& held = uploads[upload];
        if (!held) held = std::make_shared<UploadLines>();
        return held;
    }

    Connection writer;
    Connection reader{nullptr};        // for what the record is asked, under readMutex
    Connection checkpointer{nullptr};  // the checkpoint thread's
    std::unique_ptr<Statements> st;

    std::mutex queueMutex;
    std::condition_variable committed;
    std::vector<Job*> queue;
    bool writing = false;
    // Commits are numbered from 1 under queueMutex, and so is the sync state.
    std::uint64_t commits = 0;
    int logFd = -1;  // none: nothing is synced (no log, or not asked for)
    std::condition_variable synced;
    bool syncing = false;
    std::uint64_t syncedUpTo = 0;
    std::string syncFailure;  // set once a sync has failed

    std::mutex readMutex;

    std::mutex uploadsMutex;
    std::unordered_map<std::int64_t, std::shared_ptr<UploadLines>> uploads;

    int checkpointFrames = 1;
    int framesAsked = 0;  // the writer's alone
    // The log's length as its last commit left it, and how far the file is
    // written; the writer's alone.
    static constexpr std::size_t kLogHeader = 32, kFrameHeader = 24;
    static constexpr std::size_t kLogChunk = std::size_t{4} << 20;
    static constexpr std::size_t kLogLimit = std::size_t{64} << 20;  // SQLite cuts a longer log back to this
    std::size_t frameBytes = 0;
    std::size_t logUsed = 0;
    std::size_t logWritten = 0;
    std::mutex checkpointMutex;
    std::condition_variable checkpointWanted;
    bool checkpointDue = false;
    bool stopping = false;
    std::thread checkpointThread;
};

Record::Record(const std::filesystem::path& file, std::size_t checkpointBytes, Durability durability) {
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    // The names of clerks and what they uploaded: not for everyone to read.
    if (!file.empty() && file != ":memory:") platform::CreateOwnerAndGroupFile(file);
    state_ = std::make_unique<State>(file, checkpointBytes, durability);
}

Record::~Record() = default;

std::int64_t Record::OpenUpload(const std::string& user, std::int64_t session) {
    std::int64_t id = 0;
    const std::string at = Now();
    state_->Write([&] {
        state_->st->openUpload.Bind(1, user).Bind(2, session).Bind(3, at).Run();
        id = sqlite3_last_insert_rowid(state_->writer.db);
    });
    return id;
}

int Record::AddLines(std::int64_t upload, const std::vector<std::pair<std::int64_t, std::string_view>>& lines) {
    std::shared_ptr<UploadLines> held = state_->LinesOf(upload);
    std::lock_guard uploadLock(held->mutex);
    if (!held->loaded) {
        // An upload this record has not written to yet: the numbers it holds
        // already (none, for an upload just opened).
        std::lock_guard lock(state_->readMutex);
        Statement numbers(state_->reader.db,
                          "SELECT CAST(j.key AS INTEGER) FROM upload_batches b, json_each(b.lines) j"
                          " WHERE b.upload_id = ?");
        numbers.Bind(1, upload);
        while (numbers.Step()) {
            const std::int64_t n = numbers.Int(0);
            held->stored.Add(n, n + 1);
        }
        held->loaded = true;
    }
    // The batch's new lines, each number once, in the order they came. The
    // numbers are walked in ascending order beside the runs already stored.
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto byNumber = [&](std::size_t a, std::size_t b) { return lines[a].first < lines[b].first; };
    const bool ascending = std::is_sorted(order.begin(), order.end(), byNumber);
    if (!ascending) std::stable_sort(order.begin(), order.end(), byNumber);
    std::vector<std::size_t> kept;
    kept.reserve(lines.size());
    const LineNumbers::Runs& runs = held->stored.runs();
    auto run = runs.begin();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::int64_t n = lines[order[k]].first;
        if (k > 0 && lines[order[k - 1]].first == n) continue;
        while (run != runs.end() && run->second <= n) ++run;
        if (run != runs.end() && run->first <= n) continue;
        kept.push_back(order[k]);
    }
    if (kept.empty()) return 0;
    // The new numbers as runs, for the record of what the upload holds.
    std::vector<std::pair<std::int64_t, std::int64_t>> added;
    for (std::size_t k : kept) {
        const std::int64_t n = lines[k].first;
        if (!added.empty() && added.back().second == n) ++added.back().second;
        else added.emplace_back(n, n + 1);
    }
    if (!ascending) std::sort(kept.begin(), kept.end());

    const std::string text = BatchText(lines, kept);
    const std::string at = Now();
    state_->Write([&] {
        state_->st->addBatch.Bind(1, upload)
            .Bind(2, static_cast<std::int64_t>(kept.size()))
            .Bind(3, text)
            .Bind(4, at)
            .Run();
    });
    for (const auto& [first, end] : added) held->stored.Add(first, end);
    return static_cast<int>(kept.size());
}

int Record::AddLines(std::int64_t upload, const std::vector<std::pair<std::int64_t, std::string>>& lines) {
    std::vector<std::pair<std::int64_t, std::string_view>> views(lines.begin(), lines.end());
    return AddLines(upload, views);
}

void Record::CloseUpload(std::int64_t upload) {
    const std::string at = Now();
    state_->Write([&] { state_->st->closeUpload.Bind(1, at).Bind(2, upload).Run(); });
}

void Record::Event(std::int64_t session, const std::string& user, const std::string& what) {
    const std::string at = Now();
    state_->Write([&] { state_->st->event.Bind(1, at).Bind(2, session).Bind(3, user).Bind(4, what).Run(); });
}

std::vector<UploadRow> Record::Uploads() {
    std::lock_guard lock(state_->readMutex);
    Statement st(state_->reader.db,
                 "SELECT u.id, u.user_name, u.session, u.started_at, u.closed_at,"
                 " (SELECT COALESCE(SUM(b.line_count), 0) FROM upload_batches b WHERE b.upload_id = u.id)"
                 " FROM uploads u ORDER BY u.id");
    std::vector<UploadRow> rows;
    while (st.Step()) {
        UploadRow r;
        r.id = st.Int(0);
        r.user = st.Text(1);
        r.session = st.Int(2);
        r.startedAt = st.Text(3);
        if (!st.Null(4)) r.closedAt = st.Text(4);
        r.lineCount = st.Int(5);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<std::pair<std::int64_t, std::string>> Record::Lines(std::int64_t upload) {
    std::vector<std::pair<std::int64_t, std::string>> lines;
    {
        std::lock_guard lock(state_->readMutex);
        Statement st(state_->reader.db, "SELECT lines FROM upload_batches WHERE upload_id = ? ORDER BY id");
        st.Bind(1, upload);
        while (st.Step()) {
            auto batch = ReadBatchText(st.Text(0));
            lines.insert(lines.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return lines;
}

std::vector<std::string> Record::Events() {
    std::lock_guard lock(state_->readMutex);
    Statement st(state_->reader.db, "SELECT session, user_name, what FROM events ORDER BY rowid");
    std::vector<std::string> out;
    while (st.Step()) out.push_back(std::to_string(st.Int(0)) + " " + st.Text(1) + " " + st.Text(2));
    return out;
}

}  // namespace standin

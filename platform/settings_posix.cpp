// The registry on SQLite.
//
// Keys form a tree (parent 0 is HKEY_LOCAL_MACHINE itself); values belong to a key.
// Names are stored as written and matched on a folded copy (platform/textcase.h), so the first
// writing's case is kept. Value order is rowid order: an overwrite updates the row
// in place and keeps its position, a new value gets a higher rowid. Names and data
// are blobs, since texts are 8-bit strings that need not be UTF-8.
//
// The store keeps SQLite's write-ahead log, so a reader never waits for a writer
// (nor a writer for readers); a writer waits for another writer up to the busy
// timeout. The log files stay beside the store for readers that may not create
// them. Every write is one transaction that takes the write lock up front.
// Every failure of SQLite itself is a RegistryStoreError, never an absent value.
//
// Reading keeps its connection: a component is created for every context call of
// an upload, and opening the store afresh each time cost more than the call. Each
// thread keeps one, with its read statements prepared, for as long as the store's
// files are the ones it opened and unchanged; SQLite itself tells the connection
// of what other connections commit. Anything else opens afresh: another store, a
// file replaced, rewritten or cut short behind SQLite's back, log files removed
// or made anew, a failure of the store, a new process after fork.
#include "platform/settings.h"

#include "platform/files.h"
#include "platform/textcase.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::int64_t kRootKeyId = 0;

std::atomic<bool> forceReadOnly{false};
std::atomic<int> busyTimeoutMs{5000};
std::atomic<long long> settleNs{50'000'000};
std::atomic<int> readOpenings{0};

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_key ("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  UNIQUE (parent, fold));"
    "CREATE TABLE IF NOT EXISTS reg_value ("
    "  id INTEGER PRIMARY KEY,"
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  kind INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE (key, fold));";

// The components of a key path; false for a path with an empty component
// (a leading, doubled or trailing backslash). The empty path is the root itself.
bool SplitKeyPath(std::string_view keyPath, std::vector<std::string_view>& parts) {
    parts.clear();
    if (keyPath.empty()) return true;
    std::size_t start = 0;
    while (true) {
        std::size_t end = keyPath.find('\\', start);
        std::string_view part = keyPath.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::string WaitText(int ms) {
    if (ms > 0 && ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " ms";
}

// Why SQLite failed, in words for site staff.
std::string Reason(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return "another program has kept it busy for longer than " + WaitText(busyTimeoutMs) + " (" +
               sqlite3_errstr(rc) + ")";
    if (rc == SQLITE_READONLY_DIRECTORY || rc == SQLITE_READONLY_CANTINIT)
        return "the files of its write-ahead log (-wal, -shm) are missing and this user may not make them in "
               "its folder; a write to the store by its owner makes them";
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// The statements of reading, prepared once for each connection that reads.
enum class Query { Begin, End, Tables, Child, Value, Names, Count };
const char* const kQueries[] = {
    "BEGIN",
    "COMMIT",
    "SELECT count(*) FROM sqlite_master",
    "SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2",
    "SELECT kind, data FROM reg_value WHERE key = ?1 AND fold = ?2",
    "SELECT name FROM reg_value WHERE key = ?1 ORDER BY id",
};

// One open store: the connection, whether it was opened to write (which the
// errors it raises say), and its prepared read statements.
class Connection {
public:
    Connection(const fs::path& file, int flags, bool writing) : file_(file), writing_(writing) {
        int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            std::string reason = Reason(db_, rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw RegistryStoreError(file_, writing_, std::move(reason));
        }
        sqlite3_extended_result_codes(db_, 1);
        UseBusyTimeout();
    }
    ~Connection() {
        if (abandoned_) return;
        for (sqlite3_stmt* statement : prepared_) sqlite3_finalize(statement);
        sqlite3_close_v2(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    bool writing() const { return writing_; }
    // Set by any failure of the store: such a connection is not used again.
    bool failed() const { return failed_; }

    [[noreturn]] void Fail(int rc) const {
        failed_ = true;
        throw RegistryStoreError(file_, writing_, Reason(db_, rc));
    }

    // The wait may have been changed since the connection was opened.
    void UseBusyTimeout(bool again = false) {
        const int wait = busyTimeoutMs;
        if (wait == busyMs_ && !again) return;
        sqlite3_busy_timeout(db_, wait);
        busyMs_ = wait;
    }

    sqlite3_stmt* Prepared(Query query) {
        sqlite3_stmt*& statement = prepared_[static_cast<std::size_t>(query)];
        if (!statement) {
            int rc = sqlite3_prepare_v3(db_, kQueries[static_cast<std::size_t>(query)], -1,
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(statement);
                statement = nullptr;
                Fail(rc);
            }
        }
        return statement;
    }

    // A connection this process inherited through fork: its locks are not this
    // process's, and closing it here could undo them; it is left unclosed.
    void Abandon() { abandoned_ = true; }

private:
    sqlite3* db_ = nullptr;
    fs::path file_;
    bool writing_ = false;
    mutable bool failed_ = false;
    bool abandoned_ = false;
    int busyMs_ = -1;
    std::array<sqlite3_stmt*, static_cast<std::size_t>(Query::Count)> prepared_{};
};

// A statement for one use: prepared for it and finalized after, or one of the
// connection's read statements, reset after (so that no read stays open).
class Statement {
public:
    Statement(Connection& c, const char* sql) : c_(c), owned_(true) {
        int rc = sqlite3_prepare_v2(c.get(), sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            c.Fail(rc);
        }
    }
    Statement(Connection& c, Query query) : c_(c), stmt_(c.Prepared(query)), owned_(false) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            sqlite3_reset(stmt_);  // every use binds all its parameters anew
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& Bind(int index, std::string_view bytes) {
        // A zero-length blob must not be bound as NULL: "" is a valid name.
        Check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(),
                                  bytes.size(), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row; throws on any failure.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Check(rc);
        return false;
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string Bytes(int column) {
        const void* data = sqlite3_column_blob(stmt_, column);
        int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) c_.Fail(rc);
    }

    Connection& c_;
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_;
};

void Exec(const Connection& c, const char* sql) {
    int rc = sqlite3_exec(c.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) c.Fail(rc);
}

// Moves what the log holds into the store and empties the log, unless a reader or
// a writer uses it just now (nobody is waited for). A reader that keeps its
// connection would otherwise keep every write in the log: a store put back from a
// copy would then be read with the log of the one it replaced. What was committed
// is committed either way, so a failure here is no failure of the write.
void EmptyLog(Connection& c) {
    sqlite3_busy_timeout(c.get(), 0);
    sqlite3_wal_checkpoint_v2(c.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    c.UseBusyTimeout(true);
}

// Runs `work` as one write transaction, rolled back when it throws. The write lock
// is taken before anything is read: SQLite may refuse to upgrade a read lock to a
// write lock without waiting, but it waits for one taken up front.
template <typename Work>
auto InWriteTransaction(Connection& c, Work work) {
    Exec(c, "BEGIN IMMEDIATE");
    try {
        auto result = work();
        Exec(c, "COMMIT");
        EmptyLog(c);
        return result;
    } catch (const RegistryError&) {
        sqlite3_exec(c.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The lookups of one opening as one read of the store: what a key path leads to
// is found in one state of the store, at the cost of one read.
class ReadTogether {
public:
    explicit ReadTogether(Connection& c) : c_(c), end_(c.Prepared(Query::End)) { Statement(c, Query::Begin).Step(); }
    ~ReadTogether() {
        if (sqlite3_get_autocommit(c_.get())) return;  // a failure ended it already
        const int rc = sqlite3_step(end_);
        sqlite3_reset(end_);
        if (rc != SQLITE_DONE) sqlite3_exec(c_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

private:
    Connection& c_;
    sqlite3_stmt* end_;
};

// The id of a child key, or -1 when there is none.
std::int64_t FindChild(Connection& c, std::int64_t parent, std::string_view name) {
    Statement find(c, Query::Child);
    find.Bind(1, parent).Bind(2, FoldCase(name));
    return find.Step() ? find.Int(0) : -1;
}

// The mode stays with the file. A store that another program holds just now keeps
// its old mode until a later write. The store is read first, so that a damaged
// one is refused before anything of it changes.
void UseWriteAheadLog(Connection& c) {
    Statement(c, Query::Tables).Step();
    int rc = sqlite3_exec(c.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    const int primary = rc & 0xff;
    if (rc != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) c.Fail(rc);
}

// ---- The connection a thread keeps for reading ------------------------------------

// What a file was when looked at: which file, and the marks every change of its
// bytes leaves. `exists` false: there was no such file (or it could not be looked at).
struct FileMarks {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileMarks Of(const struct stat& st) {
        return FileMarks{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    static FileMarks Of(const std::string& file) {
        struct stat st;
        return ::stat(file.c_str(), &st) == 0 ? Of(st) : FileMarks{};
    }
    bool SameFile(const FileMarks& other) const {
        return exists == other.exists && device == other.device && inode == other.inode;
    }
    bool Unchanged(const FileMarks& other) const {
        return SameFile(other) && size == other.size && Same(modified, other.modified) &&
               Same(changed, other.changed);
    }
    static bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
};

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A file's times come from a clock that moves in ticks: a second change within
// the tick of the one before leaves the same marks. A file changed this lately
// is not trusted to be unchanged while its marks stay.
bool Settled(const FileMarks& store) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long latest = std::max(Nanoseconds(store.modified), Nanoseconds(store.changed));
    return latest + settleNs < Nanoseconds(now);
}

// The store's three files as a reader sees them: the store itself, and its log
// and the log's index (the connection holds them open, and uses them only while
// they are the ones at their names).
struct StoreMarks {
    FileMarks store, log, index;

    bool Unchanged(const StoreMarks& other) const {
        return store.Unchanged(other.store) && log.SameFile(other.log) && index.SameFile(other.index);
    }
};

class ReadConnection {
public:
    ~ReadConnection() { Drop(); }

    // The connection kept for this store, while its files are as they were seen
    // at its opening; else a new one.
    std::shared_ptr<Connection> For(const fs::path& file, const StoreMarks& marks) {
        if (connection_ && !connection_->failed() && reusable_ && owner_ == getpid() &&
            file_.native() == file.native() && marks.Unchanged(marks_)) {
            connection_->UseBusyTimeout();
            return connection_;
        }
        // The old one goes first: two connections in one process to two files of
        // one name would share the log's index without knowing of each other.
        Drop();
        connection_ = std::make_shared<Connection>(file, SQLITE_OPEN_READONLY, false);
        ++readOpenings;
        file_ = file;
        marks_ = marks;
        owner_ = getpid();
        reusable_ = Settled(marks.store);
        return connection_;
    }

    // Closed here, or once the last key opened through it is gone.
    void Drop() {
        if (connection_ && owner_ != getpid()) connection_->Abandon();
        connection_.reset();
    }

private:
    std::shared_ptr<Connection> connection_;
    fs::path file_;
    StoreMarks marks_;
    pid_t owner_ = 0;
    bool reusable_ = false;
};

thread_local ReadConnection readConnection;

class SqliteKey final : public RegistryKey {
public:
    SqliteKey(std::shared_ptr<Connection> c, std::int64_t id, std::string path)
        : c_(std::move(c)), id_(id), path_(std::move(path)) {}

    std::optional<std::string> ReadText(std::string_view name) override {
        return TextOf(path_, name, ReadValue(name));
    }

    std::optional<RegistryValue> ReadValue(std::string_view name) override {
        Statement read(*c_, Query::Value);
        read.Bind(1, id_).Bind(2, FoldCase(name));
        if (!read.Step()) return std::nullopt;
        std::int64_t kind = read.Int(0);
        if (kind < 0 || kind > static_cast<std::int64_t>(ValueKind::Binary))
            throw RegistryError("The value '" + std::string(name) + "' of key '" + path_ +
                                "' has an unknown kind");
        return RegistryValue{static_cast<ValueKind>(kind), read.Bytes(1)};
    }

    std::vector<std::optional<RegistryValue>> ReadValues(const std::vector<std::string_view>& names) override {
        ReadTogether read(*c_);
        return RegistryKey::ReadValues(names);
    }

    void WriteValue(std::string_view name, const RegistryValue& value) override {
        RequireWritable();
        // An existing row keeps its id, hence its place in the enumeration, and
        // the case of its first writing.
        InWriteTransaction(*c_, [&] {
            Statement write(*c_,
                            "INSERT INTO reg_value (key, name, fold, kind, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                            " ON CONFLICT (key, fold) DO UPDATE SET kind = excluded.kind, data = excluded.data");
            write.Bind(1, id_).Bind(2, name).Bind(3, FoldCase(name));
            write.Bind(4, static_cast<std::int64_t>(value.kind)).Bind(5, value.data);
            return write.Step();
        });
    }

    bool DeleteValue(std::string_view name) override {
        RequireWritable();
        return InWriteTransaction(*c_, [&] {
            Statement erase(*c_, "DELETE FROM reg_value WHERE key = ?1 AND fold = ?2");
            erase.Bind(1, id_).Bind(2, FoldCase(name));
            erase.Step();
            return sqlite3_changes(c_->get()) > 0;
        });
    }

    std::vector<std::string> ValueNames() override {
        Statement list(*c_, Query::Names);
        list.Bind(1, id_);
        std::vector<std::string> names;
        while (list.Step()) names.push_back(list.Bytes(0));
        return names;
    }

private:
    void RequireWritable() const {
        if (!c_->writing()) throw RegistryError("The key '" + path_ + "' is open for reading only");
    }

    std::shared_ptr<Connection> c_;
    std::int64_t id_;
    std::string path_;
};

}  // namespace

fs::path RegistryStorePath() { return MachineRoot() / "registry.db"; }

std::unique_ptr<RegistryKey> RegistryKey::OpenRead(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(keyPath, parts)) return nullptr;
    const fs::path file = RegistryStorePath();
    // Looked at first: a missing store is the common case and holds no keys. A
    // path through a file that is no folder does not exist either.
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        const int error = errno;
        readConnection.Drop();
        if (error == ENOENT || error == ENOTDIR) return nullptr;
        throw RegistryStoreError(file, false, std::error_code(error, std::generic_category()).message());
    }
    if (!S_ISREG(st.st_mode)) {
        readConnection.Drop();
        throw RegistryStoreError(file, false, "it is not a file");
    }
    const StoreMarks marks{FileMarks::Of(st), FileMarks::Of(file.native() + "-wal"),
                           FileMarks::Of(file.native() + "-shm")};
    // Reading only; SQLite still rolls back a journal left by a writer that died
    // mid-commit when the file itself can be written.
    std::shared_ptr<Connection> c = readConnection.For(file, marks);
    ReadTogether read(*c);
    // A file without any table is a store created and never written: no keys yet.
    {
        Statement tables(*c, Query::Tables);
        if (tables.Step() && tables.Int(0) == 0) return nullptr;
    }
    std::int64_t id = kRootKeyId;
    for (std::string_view part : parts) {
        id = FindChild(*c, id, part);
        if (id < 0) return nullptr;
    }
    return std::make_unique<SqliteKey>(std::move(c), id, std::string(keyPath));
}

std::unique_ptr<RegistryKey> RegistryKey::OpenWrite(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(keyPath, parts)) return nullptr;
    const fs::path file = RegistryStorePath();
    // This thread's kept reader goes first: no reader stays open on a file this
    // write may make anew, and the writer closing last moves the log into the
    // store, as when nothing else reads it.
    readConnection.Drop();
    std::error_code ec;
    fs::create_directories(MachineRoot(), ec);
    if (ec) throw RegistryStoreError(file, true, ec.message());
    if (!forceReadOnly) CreateOwnerAndGroupFile(file);
    int flags = forceReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    auto c = std::make_shared<Connection>(file, flags, true);
    // SQLite falls back to reading only when the file cannot be written.
    if (sqlite3_db_readonly(c->get(), "main") != 0) throw RegistryStoreError(file, true, "it is read-only");
    // The log and its index stay beside the store when the last writer closes it
    // (the log emptied, all of it in the store): a reader that may not write the
    // folder (a user below HKEY_LOCAL_MACHINE) can read a store on the write-ahead
    // log only while they are there.
    int persist = 1;
    sqlite3_file_control(c->get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    UseWriteAheadLog(*c);
    Exec(*c, "PRAGMA journal_size_limit = 0");
    std::int64_t id = InWriteTransaction(*c, [&] {
        Exec(*c, kSchema);
        std::int64_t key = kRootKeyId;
        for (std::string_view part : parts) {
            std::int64_t child = FindChild(*c, key, part);
            if (child < 0) {
                Statement add(*c, "INSERT INTO reg_key (parent, name, fold) VALUES (?1, ?2, ?3)");
                add.Bind(1, key).Bind(2, part).Bind(3, FoldCase(part));
                add.Step();
                child = sqlite3_last_insert_rowid(c->get());
            }
            key = child;
        }
        return key;
    });
    return std::make_unique<SqliteKey>(std::move(c), id, std::string(keyPath));
}

namespace testing {

void ForceReadOnlyStore(bool readOnly) { forceReadOnly = readOnly; }

void SetStoreBusyTimeout(std::chrono::milliseconds wait) {
    busyTimeoutMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), INT_MAX));
}

void SetStoreSettleTime(std::chrono::milliseconds settle) {
    settleNs = std::chrono::duration_cast<std::chrono::nanoseconds>(settle).count();
}

int StoreReadOpenings() { return readOpenings; }

}  // namespace testing

}  // namespace platform

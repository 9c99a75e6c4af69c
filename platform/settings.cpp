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
#include "platform/settings.h"

#include "platform/files.h"
#include "platform/textcase.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::int64_t kRootKeyId = 0;

std::atomic<bool> forceReadOnly{false};
std::atomic<int> busyTimeoutMs{5000};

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

std::string Fold(std::string_view name) { return FoldCase(name); }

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

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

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

// One open store: the connection, and whether it was opened to write, which the
// errors it raises say.
struct Connection {
    Db db;
    fs::path file;
    bool writing = false;

    sqlite3* get() const { return db.get(); }
    [[noreturn]] void Fail(int rc) const { throw RegistryStoreError(file, writing, Reason(db.get(), rc)); }
};

class Statement {
public:
    Statement(const Connection& c, const char* sql) : c_(c) {
        int rc = sqlite3_prepare_v2(c.get(), sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            c.Fail(rc);
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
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

    const Connection& c_;
    sqlite3_stmt* stmt_ = nullptr;
};

void Exec(const Connection& c, const char* sql) {
    int rc = sqlite3_exec(c.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) c.Fail(rc);
}

// Runs `work` as one write transaction, rolled back when it throws. The write lock
// is taken before anything is read: SQLite may refuse to upgrade a read lock to a
// write lock without waiting, but it waits for one taken up front.
template <typename Work>
auto InWriteTransaction(const Connection& c, Work work) {
    Exec(c, "BEGIN IMMEDIATE");
    try {
        auto result = work();
        Exec(c, "COMMIT");
        return result;
    } catch (const RegistryError&) {
        sqlite3_exec(c.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The id of a child key, or -1 when there is none.
std::int64_t FindChild(const Connection& c, std::int64_t parent, std::string_view name) {
    Statement find(c, "SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2");
    find.Bind(1, parent).Bind(2, Fold(name));
    return find.Step() ? find.Int(0) : -1;
}

Connection Open(const fs::path& file, int flags, bool writing) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Connection c{Db(raw), file, writing};
    if (rc != SQLITE_OK) c.Fail(rc);
    sqlite3_extended_result_codes(c.get(), 1);
    sqlite3_busy_timeout(c.get(), busyTimeoutMs);
    return c;
}

// The mode stays with the file. A store that another program holds just now keeps
// its old mode until a later write. The store is read first, so that a damaged
// one is refused before anything of it changes.
void UseWriteAheadLog(const Connection& c) {
    Statement(c, "SELECT count(*) FROM sqlite_master").Step();
    int rc = sqlite3_exec(c.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    const int primary = rc & 0xff;
    if (rc != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) c.Fail(rc);
}

class SqliteKey final : public RegistryKey {
public:
    SqliteKey(Connection c, std::int64_t id, std::string path)
        : c_(std::move(c)), id_(id), path_(std::move(path)) {}

    std::optional<std::string> ReadText(std::string_view name) override {
        std::optional<RegistryValue> value = ReadValue(name);
        if (!value) return std::nullopt;
        if (value->kind != ValueKind::Text && value->kind != ValueKind::ExpandText)
            throw RegistryError("The value '" + std::string(name) + "' of key '" + path_ +
                                "' is not a text value");
        return std::move(value->data);
    }

    std::optional<RegistryValue> ReadValue(std::string_view name) override {
        Statement read(c_, "SELECT kind, data FROM reg_value WHERE key = ?1 AND fold = ?2");
        read.Bind(1, id_).Bind(2, Fold(name));
        if (!read.Step()) return std::nullopt;
        std::int64_t kind = read.Int(0);
        if (kind < 0 || kind > static_cast<std::int64_t>(ValueKind::Binary))
            throw RegistryError("The value '" + std::string(name) + "' of key '" + path_ +
                                "' has an unknown kind");
        return RegistryValue{static_cast<ValueKind>(kind), read.Bytes(1)};
    }

    void WriteValue(std::string_view name, const RegistryValue& value) override {
        RequireWritable();
        // An existing row keeps its id, hence its place in the enumeration, and
        // the case of its first writing.
        InWriteTransaction(c_, [&] {
            Statement write(c_,
                            "INSERT INTO reg_value (key, name, fold, kind, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                            " ON CONFLICT (key, fold) DO UPDATE SET kind = excluded.kind, data = excluded.data");
            write.Bind(1, id_).Bind(2, name).Bind(3, Fold(name));
            write.Bind(4, static_cast<std::int64_t>(value.kind)).Bind(5, value.data);
            return write.Step();
        });
    }

    bool DeleteValue(std::string_view name) override {
        RequireWritable();
        return InWriteTransaction(c_, [&] {
            Statement erase(c_, "DELETE FROM reg_value WHERE key = ?1 AND fold = ?2");
            erase.Bind(1, id_).Bind(2, Fold(name));
            erase.Step();
            return sqlite3_changes(c_.get()) > 0;
        });
    }

    std::vector<std::string> ValueNames() override {
        Statement list(c_, "SELECT name FROM reg_value WHERE key = ?1 ORDER BY id");
        list.Bind(1, id_);
        std::vector<std::string> names;
        while (list.Step()) names.push_back(list.Bytes(0));
        return names;
    }

private:
    void RequireWritable() const {
        if (!c_.writing) throw RegistryError("The key '" + path_ + "' is open for reading only");
    }

    Connection c_;
    std::int64_t id_;
    std::string path_;
};

}  // namespace

fs::path RegistryStorePath() { return MachineRoot() / "registry.db"; }

std::unique_ptr<RegistryKey> RegistryKey::OpenRead(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(keyPath, parts)) return nullptr;
    const fs::path file = RegistryStorePath();
    // Checked first: a missing store is the common case and holds no keys.
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) return nullptr;
    if (ec) throw RegistryStoreError(file, false, ec.message());
    if (status.type() != fs::file_type::regular) throw RegistryStoreError(file, false, "it is not a file");
    // Reading only; SQLite still rolls back a journal left by a writer that died
    // mid-commit when the file itself can be written.
    Connection c = Open(file, SQLITE_OPEN_READONLY, false);
    // A file without any table is a store created and never written: no keys yet.
    {
        Statement tables(c, "SELECT count(*) FROM sqlite_master");
        if (tables.Step() && tables.Int(0) == 0) return nullptr;
    }
    std::int64_t id = kRootKeyId;
    for (std::string_view part : parts) {
        id = FindChild(c, id, part);
        if (id < 0) return nullptr;
    }
    return std::make_unique<SqliteKey>(std::move(c), id, std::string(keyPath));
}

std::unique_ptr<RegistryKey> RegistryKey::OpenWrite(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(keyPath, parts)) return nullptr;
    const fs::path file = RegistryStorePath();
    std::error_code ec;
    fs::create_directories(MachineRoot(), ec);
    if (ec) throw RegistryStoreError(file, true, ec.message());
    int flags = forceReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    Connection c = Open(file, flags, true);
    // SQLite falls back to reading only when the file cannot be written.
    if (sqlite3_db_readonly(c.get(), "main") != 0) throw RegistryStoreError(file, true, "it is read-only");
    // The log and its index stay beside the store when the last writer closes it
    // (the log emptied, all of it in the store): a reader that may not write the
    // folder (a user below HKEY_LOCAL_MACHINE) can read a store on the write-ahead
    // log only while they are there.
    int persist = 1;
    sqlite3_file_control(c.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    UseWriteAheadLog(c);
    Exec(c, "PRAGMA journal_size_limit = 0");
    std::int64_t id = InWriteTransaction(c, [&] {
        Exec(c, kSchema);
        std::int64_t key = kRootKeyId;
        for (std::string_view part : parts) {
            std::int64_t child = FindChild(c, key, part);
            if (child < 0) {
                Statement add(c, "INSERT INTO reg_key (parent, name, fold) VALUES (?1, ?2, ?3)");
                add.Bind(1, key).Bind(2, part).Bind(3, Fold(part));
                add.Step();
                child = sqlite3_last_insert_rowid(c.get());
            }
            key = child;
        }
        return key;
    });
    return std::make_unique<SqliteKey>(std::move(c), id, std::string(keyPath));
}

namespace testing {

void ForceReadOnlyStore(bool readOnly) { forceReadOnly = readOnly; }

void SetStoreBusyTimeout(std::chrono::milliseconds wait) { busyTimeoutMs = static_cast<int>(wait.count()); }

}  // namespace testing

}  // namespace platform

// The registry on SQLite.
//
// Keys form a tree (parent 0 is HKEY_LOCAL_MACHINE itself); values belong to a key.
// Names are stored as written and matched on a folded copy (platform/textcase.h), so the first
// writing's case is kept. Value order is rowid order: an overwrite updates the row
// in place and keeps its position, a new value gets a higher rowid. Names and data
// are blobs, since texts are 8-bit strings that need not be UTF-8.
//
// The default rollback journal with a busy timeout lets two programs share the
// file; every write is one transaction that takes the write lock up front.
#include "platform/settings.h"

#include "platform/files.h"
#include "platform/textcase.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::int64_t kRootKeyId = 0;

std::atomic<bool> forceReadOnly{false};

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

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(stmt_);
            throw RegistryError("Registry store: " + message);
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
        if (rc != SQLITE_OK) throw RegistryError(std::string("Registry store: ") + sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw RegistryError("Registry store: " + message);
    }
}

// Runs `work` as one write transaction, rolled back when it throws. The write lock
// is taken before anything is read: SQLite may refuse to upgrade a read lock to a
// write lock without waiting, but it waits for one taken up front.
template <typename Work>
auto InWriteTransaction(sqlite3* db, Work work) {
    Exec(db, "BEGIN IMMEDIATE");
    try {
        auto result = work();
        Exec(db, "COMMIT");
        return result;
    } catch (const RegistryError&) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The id of a child key, or -1 when there is none.
std::int64_t FindChild(sqlite3* db, std::int64_t parent, std::string_view name) {
    Statement find(db, "SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2");
    find.Bind(1, parent).Bind(2, Fold(name));
    return find.Step() ? find.Int(0) : -1;
}

Db Open(int flags) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(RegistryStorePath().c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return db;
}

class SqliteKey final : public RegistryKey {
public:
    SqliteKey(Db db, std::int64_t id, std::string path, bool writable)
        : db_(std::move(db)), id_(id), path_(std::move(path)), writable_(writable) {}

    std::optional<std::string> ReadText(std::string_view name) override {
        std::optional<RegistryValue> value = ReadValue(name);
        if (!value) return std::nullopt;
        if (value->kind != ValueKind::Text && value->kind != ValueKind::ExpandText)
            throw RegistryError("The value '" + std::string(name) + "' of key '" + path_ +
                                "' is not a text value");
        return std::move(value->data);
    }

    std::optional<RegistryValue> ReadValue(std::string_view name) override {
        Statement read(db_.get(), "SELECT kind, data FROM reg_value WHERE key = ?1 AND fold = ?2");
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
        InWriteTransaction(db_.get(), [&] {
            Statement write(db_.get(),
                            "INSERT INTO reg_value (key, name, fold, kind, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                            " ON CONFLICT (key, fold) DO UPDATE SET kind = excluded.kind, data = excluded.data");
            write.Bind(1, id_).Bind(2, name).Bind(3, Fold(name));
            write.Bind(4, static_cast<std::int64_t>(value.kind)).Bind(5, value.data);
            return write.Step();
        });
    }

    bool DeleteValue(std::string_view name) override {
        RequireWritable();
        return InWriteTransaction(db_.get(), [&] {
            Statement erase(db_.get(), "DELETE FROM reg_value WHERE key = ?1 AND fold = ?2");
            erase.Bind(1, id_).Bind(2, Fold(name));
            erase.Step();
            return sqlite3_changes(db_.get()) > 0;
        });
    }

    std::vector<std::string> ValueNames() override {
        Statement list(db_.get(), "SELECT name FROM reg_value WHERE key = ?1 ORDER BY id");
        list.Bind(1, id_);
        std::vector<std::string> names;
        while (list.Step()) names.push_back(list.Bytes(0));
        return names;
    }

private:
    void RequireWritable() const {
        if (!writable_) throw RegistryError("The key '" + path_ + "' is open for reading only");
    }

    Db db_;
    std::int64_t id_;
    std::string path_;
    bool writable_;
};

}  // namespace

fs::path RegistryStorePath() { return MachineRoot() / "registry.db"; }

bool IsValidKeyPath(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    return SplitKeyPath(keyPath, parts);
}

std::unique_ptr<RegistryKey> RegistryKey::OpenRead(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(keyPath, parts)) return nullptr;
    // Checked first: a missing store is the common case and needs no error path.
    std::error_code ec;
    if (!fs::is_regular_file(RegistryStorePath(), ec)) return nullptr;
    // Reading only; SQLite still rolls back a journal left by a writer that died
    // mid-commit when the file itself can be written.
    Db db = Open(SQLITE_OPEN_READONLY);
    if (!db) return nullptr;
    try {
        std::int64_t id = kRootKeyId;
        for (std::string_view part : parts) {
            id = FindChild(db.get(), id, part);
            if (id < 0) return nullptr;
        }
        // An empty store has no tables; the root exists only once it has them.
        if (parts.empty()) Statement(db.get(), "SELECT 1 FROM reg_value LIMIT 0").Step();
        return std::make_unique<SqliteKey>(std::move(db), id, std::string(keyPath), false);
    } catch (const RegistryError&) {
        return nullptr;
    }
}

std::unique_ptr<RegistryKey> RegistryKey::OpenWrite(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(keyPath, parts)) return nullptr;
    std::error_code ec;
    fs::create_directories(MachineRoot(), ec);
    if (ec) return nullptr;
    int flags = forceReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    Db db = Open(flags);
    // SQLite falls back to reading only when the file cannot be written.
    if (!db || sqlite3_db_readonly(db.get(), "main") != 0) return nullptr;
    try {
        std::int64_t id = InWriteTransaction(db.get(), [&] {
            Exec(db.get(), kSchema);
            std::int64_t key = kRootKeyId;
            for (std::string_view part : parts) {
                std::int64_t child = FindChild(db.get(), key, part);
                if (child < 0) {
                    Statement add(db.get(), "INSERT INTO reg_key (parent, name, fold) VALUES (?1, ?2, ?3)");
                    add.Bind(1, key).Bind(2, part).Bind(3, Fold(part));
                    add.Step();
                    child = sqlite3_last_insert_rowid(db.get());
                }
                key = child;
            }
            return key;
        });
        return std::make_unique<SqliteKey>(std::move(db), id, std::string(keyPath), true);
    } catch (const RegistryError&) {
        return nullptr;
    }
}

namespace testing {

void ForceReadOnlyStore(bool readOnly) { forceReadOnly = readOnly; }

}  // namespace testing

}  // namespace platform

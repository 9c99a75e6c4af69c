#include "server/Record.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>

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

// One prepared statement, finalised on every path.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            throw RecordError(std::string("record: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v) {
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) throw RecordError(std::string("record: ") + sqlite3_errmsg(db_));
        return false;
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

}  // namespace

Record::Record(const std::filesystem::path& file) {
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw RecordError("cannot open the record " + file.string() + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("CREATE TABLE IF NOT EXISTS uploads("
         " id INTEGER PRIMARY KEY, user_name TEXT NOT NULL, session INTEGER NOT NULL,"
         " started_at TEXT NOT NULL, closed_at TEXT)");
    Exec("CREATE TABLE IF NOT EXISTS upload_lines("
         " upload_id INTEGER NOT NULL REFERENCES uploads(id), line_number INTEGER NOT NULL,"
         " line BLOB NOT NULL, received_at TEXT NOT NULL, PRIMARY KEY(upload_id, line_number))");
    Exec("CREATE TABLE IF NOT EXISTS events("
         " at TEXT NOT NULL, session INTEGER NOT NULL, user_name TEXT NOT NULL, what TEXT NOT NULL)");
}

Record::~Record() { sqlite3_close(db_); }

void Record::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "unknown error";
        sqlite3_free(err);
        throw RecordError("record: " + why);
    }
}

std::int64_t Record::OpenUpload(const std::string& user, std::int64_t session) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "INSERT INTO uploads(user_name, session, started_at) VALUES(?, ?, ?)");
    st.Bind(1, user).Bind(2, session).Bind(3, Now()).Step();
    return sqlite3_last_insert_rowid(db_);
}

int Record::AddLines(std::int64_t upload, const std::vector<std::pair<std::int64_t, std::string>>& lines) {
    std::lock_guard lock(mutex_);
    Exec("BEGIN IMMEDIATE");
    try {
        Statement st(db_, "INSERT OR IGNORE INTO upload_lines(upload_id, line_number, line, received_at)"
                          " VALUES(?, ?, ?, ?)");
        const std::string at = Now();
        int added = 0;
        for (const auto& [number, text] : lines) {
            st.Bind(1, upload).Bind(2, number).Bind(3, text).Bind(4, at).Step();
            added += sqlite3_changes(db_);
            st.Reset();
        }
        Exec("COMMIT");
        return added;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Record::CloseUpload(std::int64_t upload) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "UPDATE uploads SET closed_at = ? WHERE id = ?");
    st.Bind(1, Now()).Bind(2, upload).Step();
}

void Record::Event(std::int64_t session, const std::string& user, const std::string& what) {
    std::lock_guard lock(mutex_);
    Statement st(db_, "INSERT INTO events(at, session, user_name, what) VALUES(?, ?, ?, ?)");
    st.Bind(1, Now()).Bind(2, session).Bind(3, user).Bind(4, what).Step();
}

std::vector<UploadRow> Record::Uploads() {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT u.id, u.user_name, u.session, u.started_at, u.closed_at,"
                      " (SELECT COUNT(*) FROM upload_lines l WHERE l.upload_id = u.id)"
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
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT line_number, line FROM upload_lines WHERE upload_id = ? ORDER BY line_number");
    st.Bind(1, upload);
    std::vector<std::pair<std::int64_t, std::string>> lines;
    while (st.Step()) lines.emplace_back(st.Int(0), st.Text(1));
    return lines;
}

std::vector<std::string> Record::Events() {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT session, user_name, what FROM events ORDER BY rowid");
    std::vector<std::string> out;
    while (st.Step()) out.push_back(std::to_string(st.Int(0)) + " " + st.Text(1) + " " + st.Text(2));
    return out;
}

}  // namespace standin

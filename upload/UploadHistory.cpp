/*
 * Keeps one row per upload run in an SQLite file and reads the rows back for a list or a single
 * run. On the writing side HistoryRecord opens the file and inserts the row in Begin; the calls
 * that follow update that row by its id, each in its own commit, so it shows how far a run came
 * even if the process dies. Guard wraps this database work and turns the first failure into one
 * message and silence afterwards. On the reading side OpenForReading gives ReadRuns and ReadRun a
 * read-only connection, and their errors do reach the caller.
 */
#include "upload/UploadHistory.h"

#include "platform/convert.h"
#include "platform/files.h"
#include "platform/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ostream>
#include <system_error>
#include <utility>

namespace upload {

namespace fs = std::filesystem;

namespace history {

namespace {

// Run at each Begin, so it must stay harmless on a history that already has rows; a column added
// here does not reach a table that exists. AUTOINCREMENT keeps the number of a removed run from
// being given out again, and ended stays NULL until the run ends.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS run ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  started TEXT NOT NULL,"
    "  ended TEXT,"
    "  workstation_user TEXT NOT NULL DEFAULT '',"
    "  server TEXT NOT NULL DEFAULT '',"
    "  port TEXT NOT NULL DEFAULT '',"
    "  server_user TEXT NOT NULL DEFAULT '',"
    "  division TEXT NOT NULL DEFAULT '',"
    "  crc TEXT NOT NULL DEFAULT '',"
    "  h1 TEXT NOT NULL DEFAULT '',"
    "  h2 TEXT NOT NULL DEFAULT '',"
    "  lines INTEGER NOT NULL DEFAULT 0,"
    "  batches_sent INTEGER NOT NULL DEFAULT 0,"
    "  batches_repeated INTEGER NOT NULL DEFAULT 0,"
    "  step TEXT NOT NULL DEFAULT '',"
    "  outcome TEXT NOT NULL DEFAULT '',"
    "  error TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS run_started ON run (started);";

// An SQL expression, spliced into statements because a bound value would be stored as plain text.
// Its fixed-width UTC form makes text order equal time order, which the removal of old runs and
// the filter in ReadRuns rely on.
const char* const kNow = "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')";

// One connection, closed on every path.
class Db {
public:
    Db(const fs::path& file, int flags) {
        const int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc != SQLITE_OK) {
            // The message belongs to the connection, so it is copied before the close. The
            // destructor does not run for a constructor that throws, so a handle left by the
            // failed open is closed here.
            std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw HistoryError(std::move(reason));
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 1000);  // another upload writing: never long
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* get() const { return db_; }

    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string reason = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw HistoryError(reason);
        }
    }

private:
    sqlite3* db_ = nullptr;
};

// A statement whose values are bound, never written into its text.
class Statement {
public:
    Statement(Db& db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            throw HistoryError(sqlite3_errmsg(db.get()));
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may bind temporaries
        // such as the result of WorkstationUser().
        sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, long long number) {
        sqlite3_bind_int64(st_, index, number);
        return *this;
    }
    // Ready to be stepped again, its values still bound.
    void Reset() { sqlite3_reset(st_); }
    // True while a row is there.
    bool Step() {
        // SQLITE_DONE also ends a statement that returns no rows, so for an INSERT, UPDATE or
        // DELETE false means it was carried out.
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw HistoryError(sqlite3_errmsg(db_.get()));
    }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st_, column))) : std::string();
    }
    long long Number(int column) const { return sqlite3_column_int64(st_, column); }

private:
    Db& db_;
    sqlite3_stmt* st_ = nullptr;
};

// Made by the first writer for the group alone, group writable, so that every
// clerk's run is recorded: the umask's usual 022 would leave it to its maker. An
// entry already at the name (a link among them) is left for the opening to refuse.
void CreateGroupFile(const fs::path& file) {
    // O_EXCL makes sure the chmod below touches only a file made by this very call; with a umask
    // of 022 the 0660 given here would come out as 0640.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd < 0) return;
    ::fchmod(fd, 0660);
    ::close(fd);
}

// The history as a regular file, never through a link.
void RequirePlainFile(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return;  // the opening says what is wrong
    if (!S_ISREG(st.st_mode)) throw HistoryError("it is not a plain file");
}

std::string WorkstationUser() {
    const uid_t uid = ::geteuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

// The order is a contract with RunOf, which reads columns 0 to 16 by position: a column inserted
// here shifts the ones after it there.
const char* const kColumns =
    "id, started, ifnull(ended, ''), workstation_user, server, port, server_user, division, crc, h1, h2, lines,"
    " batches_sent, batches_repeated, step, outcome, error";

Run RunOf(const Statement& row) {
    Run run;
    run.id = row.Number(0);
    run.started = row.Text(1);
    run.ended = row.Text(2);
    run.workstationUser = row.Text(3);
    run.server = row.Text(4);
    run.port = row.Text(5);
    run.serverUser = row.Text(6);
    run.division = row.Text(7);
    run.crc = row.Text(8);
    run.h1 = row.Text(9);
    run.h2 = row.Text(10);
    run.lines = row.Number(11);
    run.batchesSent = row.Number(12);
    run.batchesRepeated = row.Number(13);
    run.step = row.Text(14);
    run.outcome = row.Text(15);
    run.error = row.Text(16);
    return run;
}

// ReadRuns and ReadRun recognise an already wrapped message by its opening words "the upload
// history"; if they change here alone, the reason gets wrapped twice.
std::string Why(const fs::path& file, const std::string& reason) {
    return "the upload history " + file.string() + " cannot be read: " + reason;
}

// The history for reading; nothing when it has not been made yet.
std::unique_ptr<Db> OpenForReading() {
    const fs::path file = HistoryPath();
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        // Only a missing file means no runs yet; a refused access, say, must not look like an
        // empty history.
        if (errno == ENOENT) return nullptr;
        throw HistoryError(Why(file, std::error_code(errno, std::generic_category()).message()));
    }
    try {
        RequirePlainFile(file);
        auto db = std::make_unique<Db>(file, SQLITE_OPEN_READONLY);
        // A writer makes the file before the table, so a reader may find it in between; asking
        // sqlite_master avoids a "no such table" error then. The count gives one row whatever the
        // result.
        Statement tables(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'run'");
        tables.Step();
        if (tables.Number(0) == 0) return nullptr;  // made, no run yet
        return db;
    } catch (const HistoryError& e) {
        throw HistoryError(Why(file, e.what()));
    }
}

// "HistoryDays" as a number of days; nothing when it cannot be had (then no run
// is removed: an unreadable setting is never taken for the default).
std::optional<int> KeepDays(std::ostream& errors) {
    try {
        const auto key = platform::RegistryKey::OpenRead(kSettingsKey);
        const auto text = key ? key->ReadText(kKeepDaysValue) : std::nullopt;
        if (!text || text->empty()) return kDefaultKeepDays;
        const auto days = platform::TryStrToInt(*text);
        // Zero and negative numbers are turned away along with text that is no number: 0 would set
        // the cut-off at the present moment and remove every earlier run.
        if (days && *days > 0) return days;
        errors << "KRT_VENDOR_UPLOAD: the setting " << kKeepDaysValue << " under " << kSettingsKey << " is \""
               << *text << "\", not a number of days; no old upload is removed from the history.\n";
    } catch (const std::exception& e) {
        errors << "KRT_VENDOR_UPLOAD: " << e.what() << "; no old upload is removed from the history.\n";
    }
    return std::nullopt;
}

// Writes the row of one run at a time. Calls before Begin record nothing, and after a failure the
// object stays silent for good, as Begin does not clear failed_.
class HistoryRecord : public UploadRunRecord {
public:
    explicit HistoryRecord(std::ostream& errors) : errors_(errors) {}

    void Begin(const CheckedFiles& checked, std::size_t lineCount) override {
        Guard([&] {
            batchSent_.reset();  // a run's statement goes with the run's database
            lastStep_.clear();
            const fs::path file = HistoryPath();
            std::error_code ec;
            fs::create_directories(file.parent_path(), ec);
            CreateGroupFile(file);
            RequirePlainFile(file);
            db_ = std::make_unique<Db>(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            int persist = 1;  // the log stays for clerks who may not make files in the root
            sqlite3_file_control(db_->get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
            // A file not yet written (the package makes it, and its log, for the
            // group) becomes a history on the log without a rollback journal,
            // which a clerk could not make beside it: it holds nothing to lose.
            std::error_code sizeError;
            if (fs::file_size(file, sizeError) == 0 && !sizeError) db_->Exec("PRAGMA journal_mode = OFF");
            db_->Exec("PRAGMA journal_mode = WAL");
            // With the write-ahead log, NORMAL skips the disk sync at each commit: a power cut may
            // lose the last updates but does not damage the database.
            db_->Exec("PRAGMA synchronous = NORMAL");
            db_->Exec(kSchema);
            if (const auto days = KeepDays(errors_)) {
                // Both sides of the comparison are text in the same UTC form. With 30 days, a run
                // begun on 2026-12-21 binds "-30 days" and removes the runs started before the
                // same time on 2026-11-21.
                Statement old(*db_, std::string("DELETE FROM run WHERE started < strftime('%Y-%m-%dT%H:%M:%SZ', "
                                                 "'now', ?1)"));
                old.Bind(1, "-" + std::to_string(*days) + " days").Step();
            }
            Statement add(*db_, std::string("INSERT INTO run (started, workstation_user, crc, h1, h2, lines) VALUES (") +
                                    kNow + ", ?1, ?2, ?3, ?4, ?5)");
            add.Bind(1, WorkstationUser())
                .Bind(2, checked.scrambledChecksum)
                .Bind(3, checked.invoiceChecksum)
                .Bind(4, Piece4(checked.securityLine))
                .Bind(5, static_cast<long long>(lineCount))
                .Step();
            // The rowid is kept per connection, so a run that another process adds at the same
            // moment cannot be mistaken for this one.
            id_ = sqlite3_last_insert_rowid(db_->get());
        });
    }

    // A step said again (after each batch) is already on record.
    void Step(const char* step) override {
        if (step == lastStep_) return;
        Update("step = ?1", std::string(step));
        if (!failed_) lastStep_ = step;
    }
    void ServerChosen(const std::string& server, const std::string& port) override {
        Guard([&] {
            if (!db_) return;
            Statement s(*db_, "UPDATE run SET server = ?1, port = ?2 WHERE id = ?3");
            s.Bind(1, server).Bind(2, port).Bind(3, id_).Step();
        });
    }
    void SignedOn(const std::string& serverUser, const std::string& division) override {
        Guard([&] {
            if (!db_) return;
            Statement s(*db_, "UPDATE run SET server_user = ?1, division = ?2 WHERE id = ?3");
            s.Bind(1, serverUser).Bind(2, division).Bind(3, id_).Step();
        });
    }
    // Once a batch: prepared once for the run.
    void BatchSent() override {
        Guard([&] {
            if (!db_) return;
            if (!batchSent_)
                batchSent_ = std::make_unique<Statement>(*db_, "UPDATE run SET batches_sent = batches_sent + 1 WHERE id = ?1");
            // SQLite refuses to bind values to a statement that was stepped and not reset, so the
            // reset comes first; on a new statement it does nothing.
            batchSent_->Reset();
            batchSent_->Bind(1, id_);
            batchSent_->Step();
        });
    }
    void BatchRepeated() override { Update("batches_repeated = batches_repeated + 1", {}); }
    void Uploaded() override { End("uploaded", {}); }
    void Refused(const std::string& text) override { End("refused", text); }
    void Stopped(const std::string& text) override { End("stopped", text); }

private:
    // H2 as the security line names it: its fourth caret piece.
    static std::string Piece4(const std::string& line) {
        // Counted in carets: for "a^b^c^d^e" start moves through 0, 2, 4 and 6, and "d" is
        // returned. Fewer than three carets give an empty text; without a fourth caret the length
        // runs past the end and substr stops at the end of the line.
        std::size_t start = 0;
        for (int piece = 1; piece < 4; ++piece) {
            start = line.find('^', start);
            if (start == std::string::npos) return {};
            ++start;
        }
        return line.substr(start, line.find('^', start) - start);
    }

    // Leaves the step column as it was, so that the row tells where the run ended; EndingText
    // joins the two.
    void End(const char* outcome, const std::string& error) {
        Guard([&] {
            if (!db_) return;
            Statement s(*db_, std::string("UPDATE run SET ended = ") + kNow + ", outcome = ?1, error = ?2 WHERE id = ?3");
            s.Bind(1, std::string(outcome)).Bind(2, error).Bind(3, id_).Step();
        });
    }

    // The assignment is SQL text, so it must be a fixed string of this class and never data; its
    // one value goes to ?1. The id sits at ?9, clear of the assignment's own number.
    void Update(const char* assignment, const std::optional<std::string>& value) {
        Guard([&] {
            if (!db_) return;
            Statement s(*db_, std::string("UPDATE run SET ") + assignment + " WHERE id = ?9");
            if (value) s.Bind(1, *value);
            s.Bind(9, id_);
            s.Step();
        });
    }

    // Keeps a std::exception thrown by the work from reaching the upload. The first one closes the
    // database and is told on errors_; from then on each call returns at once.
    template <typename Work>
    void Guard(Work&& work) {
        if (failed_) return;
        try {
            work();
        } catch (const std::exception& e) {
            failed_ = true;
            batchSent_.reset();
            db_.reset();
            errors_ << "KRT_VENDOR_UPLOAD: the upload history " << HistoryPath().string()
                    << " cannot be written (" << e.what() << "); the upload goes on without it.\n";
            errors_.flush();
        }
    }

    std::ostream& errors_;
    std::unique_ptr<Db> db_;
    std::unique_ptr<Statement> batchSent_;  // after db_: finalized before it closes
    std::string lastStep_;
    long long id_ = 0;
    bool failed_ = false;
};

}  // namespace

fs::path HistoryPath() { return platform::MachineRoot() / "history.db"; }

// An empty outcome is a row that End never reached: the run is still going or was cut off, which
// the row alone cannot tell apart.
std::string EndingText(const Run& run) {
    if (run.outcome == "uploaded") return "uploaded";
    if (run.outcome.empty()) return "unfinished at " + run.step;
    return run.outcome + " at " + run.step;
}

std::string RunLine(const Run& run) {
    const std::string server = run.server.empty() ? "(no server)" : run.server + "," + run.port;
    return std::to_string(run.id) + "  " + run.started + "  " + run.workstationUser + "  " + server + "  " +
           std::to_string(run.lines) + (run.lines == 1 ? " line  " : " lines  ") + EndingText(run);
}

std::vector<std::string> RunDetails(const Run& run) {
    const auto orNone = [](const std::string& text, const char* none) { return text.empty() ? std::string(none) : text; };
    std::vector<std::string> out{
        "run: " + std::to_string(run.id),
        "started: " + run.started,
        "ended: " + orNone(run.ended, "(unfinished)"),
        "workstation user: " + run.workstationUser,
        "server: " + orNone(run.server, "(none chosen)"),
        "port: " + orNone(run.port, "(none)"),
        "server user: " + orNone(run.serverUser, "(not known)"),
        "division: " + orNone(run.division, "(not known)"),
        "invoice H1: " + run.h1,
        "security H2: " + run.h2,
        "scrambled file CRC: " + run.crc,
        "lines: " + std::to_string(run.lines),
        "batches sent: " + std::to_string(run.batchesSent),
        "batches repeated: " + std::to_string(run.batchesRepeated),
        "step: " + run.step,
        "ending: " + EndingText(run),
    };
    if (!run.error.empty()) {
        std::string error = run.error;
        for (char& c : error)
            if (c == '\n' || c == '\r') c = ' ';
        out.push_back("error: " + error);
    }
    return out;
}

bool IsDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // The digits are proven by now, so std::stoi cannot throw. Only the ranges are looked at:
    // 2026-13-01 is turned down for its month.
    const int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::vector<Run> ReadRuns(const std::optional<std::string>& since) {
    std::vector<Run> runs;
    try {
        auto db = OpenForReading();
        if (!db) return runs;
        // A bare date sorts before any time on that day, since "2026-12-21" is a prefix of
        // "2026-12-21T00:00:00Z", so the whole day is included; the empty text used without a date
        // lets all runs through.
        Statement rows(*db, std::string("SELECT ") + kColumns + " FROM run WHERE started >= ?1 ORDER BY id DESC");
        rows.Bind(1, since.value_or(""));
        while (rows.Step()) runs.push_back(RunOf(rows));
    } catch (const HistoryError& e) {
        // Errors from OpenForReading already name the file; those from preparing or stepping the
        // query carry only SQLite's words and are wrapped here.
        const std::string what = e.what();
        if (what.rfind("the upload history", 0) == 0) throw;
        throw HistoryError(Why(HistoryPath(), what));
    }
    return runs;
}

std::optional<Run> ReadRun(long long id) {
    try {
        auto db = OpenForReading();
        if (!db) return std::nullopt;
        Statement row(*db, std::string("SELECT ") + kColumns + " FROM run WHERE id = ?1");
        row.Bind(1, id);
        if (!row.Step()) return std::nullopt;
        return RunOf(row);
    } catch (const HistoryError& e) {
        const std::string what = e.what();
        if (what.rfind("the upload history", 0) == 0) throw;
        throw HistoryError(Why(HistoryPath(), what));
    }
}

// Touches no file: the history is opened at Begin. The stream is kept by reference and must live
// as long as the record.
std::unique_ptr<UploadRunRecord> NewHistoryRecord(std::ostream& errors) {
    return std::make_unique<HistoryRecord>(errors);
}

}  // namespace history

}  // namespace upload

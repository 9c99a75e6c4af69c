// The stand-in's record: a batch's lines stored together and read back exactly,
// each line number once, committed for any reader when the call returns, written
// by many sessions at once, copied out of the log while they write, and a record
// of the earlier one-row-per-line layout brought over.
#include "server/Record.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using standin::Record;
using Lines = std::vector<std::pair<std::int64_t, std::string>>;

// Rows of a query made on a connection of its own, as another program sees the
// file; nothing when the file cannot be opened or queried.
std::optional<std::vector<std::vector<std::string>>> TryQuery(const std::filesystem::path& file,
                                                              const std::string& sql, int flags) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    std::optional<std::vector<std::vector<std::string>>> rows;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        rows.emplace();
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : "");
            }
            rows->push_back(std::move(row));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

std::vector<std::vector<std::string>> Query(const std::filesystem::path& file, const std::string& sql) {
    auto rows = TryQuery(file, sql, SQLITE_OPEN_READONLY);
    EXPECT_TRUE(rows) << sql;
    return rows.value_or(std::vector<std::vector<std::string>>{});
}

// The usual umask lets everyone read what a program creates; the record holds
// the clerks' names and their invoices, for its owner and group alone.
TEST(Record, ANewRecordIsReadableByItsOwnerAndGroupOnly) {
    testing_support::TempRoot root;
    const auto file = root.path() / "record.db";
    const mode_t mask = ::umask(022);
    {
        Record record(file);
        record.OpenUpload("PHARMACIST,ONE", 1);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            struct stat st {};
            ASSERT_EQ(::stat((file.string() + suffix).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
    }
    ::umask(mask);
}

TEST(Record, KeepsEveryByteOfALineAndEachLineNumberOnce) {
    testing_support::TempRoot root;
    const auto file = root.path() / "record.db";
    Record record(file);
    const std::int64_t upload = record.OpenUpload("PHARMACIST,ONE", 1);
    const std::string quotes = "say \"1\\2\" ^ caret";
    const std::string controls = std::string("tab\tcr\r\x01\x1f\x7f") + "\xE9\xFF";
    const std::string withNul = std::string("before\0after", 12);
    const std::string longLine(2000, '"');
    EXPECT_EQ(record.AddLines(upload, Lines{{0, quotes}, {1, controls}, {0, "second 0 in the batch"}, {2, withNul}}), 3);
    EXPECT_EQ(record.AddLines(upload, Lines{{2, "again"}, {3, longLine}, {1, "again"}}), 1);  // a batch sent twice
    EXPECT_EQ(record.AddLines(upload, Lines{{5, "out"}, {4, "of order"}, {5, "twice"}}), 2);
    EXPECT_EQ(record.AddLines(upload, Lines{}), 0);

    const Lines expected{{0, quotes}, {1, controls}, {2, withNul}, {3, longLine}, {4, "of order"}, {5, "out"}};
    EXPECT_EQ(record.Lines(upload), expected);
    ASSERT_EQ(record.Uploads().size(), 1u);
    EXPECT_EQ(record.Uploads()[0].lineCount, 6);

    // Bytes to escape at the end of lines of every length about the blocks they
    // are looked for in, and lines that are nothing but such bytes.
    const std::int64_t escapes = record.OpenUpload("PHARMACIST,ONE", 1);
    Lines tails;
    for (std::size_t length : {1, 15, 16, 17, 31, 32, 33, 47, 48, 49})
        tails.emplace_back(static_cast<std::int64_t>(tails.size()), std::string(length - 1, 'a') + "\"");
    for (int k = 0; k < 4; ++k)
        tails.emplace_back(static_cast<std::int64_t>(tails.size()), std::string(300, static_cast<char>(k + 1)));
    EXPECT_EQ(record.AddLines(escapes, tails), static_cast<int>(tails.size()));
    EXPECT_EQ(record.Lines(escapes), tails);

    // One row per line in the view people query, text as it stands (SQLite's JSON
    // reading ends a line at a NUL byte).
    const auto rows = Query(file, "SELECT line_number, line FROM upload_lines WHERE upload_id = " +
                                      std::to_string(upload) + " ORDER BY line_number");
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0], std::to_string(expected[i].first));
        EXPECT_EQ(rows[i][1], i == 2 ? "before" : expected[i].second);
    }
}

TEST(Record, SessionsWritingAtOnceLoseNothing) {
    testing_support::TempRoot root;
    const auto file = root.path() / "record.db";
    Record record(file);
    constexpr int kSessions = 8, kBatches = 25, kLines = 40;
    std::vector<std::thread> sessions;
    std::vector<std::int64_t> uploads(kSessions);
    for (int s = 0; s < kSessions; ++s) {
        sessions.emplace_back([&, s] {
            uploads[s] = record.OpenUpload("USER" + std::to_string(s), s);
            for (int b = 0; b < kBatches; ++b) {
                Lines batch;
                for (int k = 0; k < kLines; ++k)
                    batch.emplace_back(b * kLines + k, "s" + std::to_string(s) + " line " + std::to_string(b * kLines + k));
                EXPECT_EQ(record.AddLines(uploads[s], batch), kLines);
                if (b % 10 == 0) record.Event(s, "USER" + std::to_string(s), "batch " + std::to_string(b));
            }
            record.CloseUpload(uploads[s]);
        });
    }
    for (auto& t : sessions) t.join();
    for (int s = 0; s < kSessions; ++s) {
        SCOPED_TRACE(s);
        const Lines lines = record.Lines(uploads[s]);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kBatches * kLines));
        for (std::size_t n = 0; n < lines.size(); ++n) {
            EXPECT_EQ(lines[n].first, static_cast<std::int64_t>(n));
            EXPECT_EQ(lines[n].second, "s" + std::to_string(s) + " line " + std::to_string(n));
        }
    }
    EXPECT_EQ(record.Events().size(), static_cast<std::size_t>(kSessions * 3));
    for (const auto& u : record.Uploads()) EXPECT_TRUE(u.closedAt.has_value());
}

// What a copy of the database file alone holds: the lines the checkpoints have
// copied out of the log. Empty while the copy is caught in the middle of a write.
std::string LinesInTheFileAlone(const std::filesystem::path& file, const std::filesystem::path& copy) {
    std::error_code ec;
    std::filesystem::remove(copy.string() + "-wal", ec);
    std::filesystem::remove(copy.string() + "-shm", ec);
    if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec)) return {};
    const auto rows = TryQuery(copy, "SELECT COUNT(*) FROM upload_lines", SQLITE_OPEN_READWRITE);
    return rows && rows->size() == 1 ? (*rows)[0][0] : std::string();
}

TEST(Record, CheckpointsWhileSessionsWriteLoseNothing) {
    testing_support::TempRoot root;
    const auto file = root.path() / "record.db";
    constexpr int kSessions = 8, kBatches = 20, kLines = 50;
    const std::string tail(100, 'x');
    std::vector<std::int64_t> uploads(kSessions);
    {
        // A checkpoint after nearly every commit, while the sessions go on writing.
        Record record(file, 16384);
        std::vector<std::thread> sessions;
        for (int s = 0; s < kSessions; ++s) {
            sessions.emplace_back([&, s] {
                uploads[s] = record.OpenUpload("USER" + std::to_string(s), s);
                for (int b = 0; b < kBatches; ++b) {
                    Lines batch;
                    for (int k = 0; k < kLines; ++k) batch.emplace_back(b * kLines + k, std::to_string(s) + tail);
                    EXPECT_EQ(record.AddLines(uploads[s], batch), kLines);
                }
            });
        }
        for (auto& t : sessions) t.join();
        for (int s = 0; s < kSessions; ++s) EXPECT_EQ(record.Lines(uploads[s]).size(), std::size_t{kBatches * kLines});
        // The log is copied into the database file while the record is open, not
        // only when it closes.
        const std::string all = std::to_string(kSessions * kBatches * kLines);
        std::string found;
        for (int tries = 0; tries < 500 && found != all; ++tries) {
            found = LinesInTheFileAlone(file, root.path() / "alone.db");
            if (found != all) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(found, all);
    }
    Record reopened(file);
    for (int s = 0; s < kSessions; ++s) {
        SCOPED_TRACE(s);
        const Lines lines = reopened.Lines(uploads[s]);
        ASSERT_EQ(lines.size(), std::size_t{kBatches * kLines});
        for (std::size_t n = 0; n < lines.size(); ++n) {
            EXPECT_EQ(lines[n].first, static_cast<std::int64_t>(n));
            EXPECT_EQ(lines[n].second, std::to_string(s) + tail);
        }
    }
}

TEST(Record, ARecordOfOneRowPerLineIsBroughtOver) {
    testing_support::TempRoot root;
    const auto file = root.path() / "record.db";
    {
        // The layout an earlier stand-in wrote.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL;"
                               "CREATE TABLE uploads(id INTEGER PRIMARY KEY, user_name TEXT NOT NULL,"
                               " session INTEGER NOT NULL, started_at TEXT NOT NULL, closed_at TEXT);"
                               "CREATE TABLE upload_lines(upload_id INTEGER NOT NULL REFERENCES uploads(id),"
                               " line_number INTEGER NOT NULL, line BLOB NOT NULL, received_at TEXT NOT NULL,"
                               " PRIMARY KEY(upload_id, line_number));"
                               "CREATE TABLE events(at TEXT NOT NULL, session INTEGER NOT NULL,"
                               " user_name TEXT NOT NULL, what TEXT NOT NULL);"
                               "INSERT INTO uploads VALUES(1, 'PHARMACIST,ONE', 1, 'then', 'later');"
                               "INSERT INTO upload_lines VALUES(1, 1, CAST('INV^2 \"two\"' AS BLOB), 't1');"
                               "INSERT INTO upload_lines VALUES(1, 0, CAST('INV^1' AS BLOB), 't1');"
                               "INSERT INTO upload_lines VALUES(1, 2, CAST('INV^3' AS BLOB), 't2');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    Record record(file);
    EXPECT_EQ(record.Lines(1), (Lines{{0, "INV^1"}, {1, "INV^2 \"two\""}, {2, "INV^3"}}));
    ASSERT_EQ(record.Uploads().size(), 1u);
    EXPECT_EQ(record.Uploads()[0].lineCount, 3);
    EXPECT_EQ(record.AddLines(1, Lines{{2, "again"}, {3, "INV^4"}}), 1);
    EXPECT_EQ(Query(file, "SELECT COUNT(*) FROM upload_lines WHERE upload_id = 1")[0][0], "4");
    EXPECT_EQ(Query(file, "SELECT type FROM sqlite_master WHERE name = 'upload_lines'")[0][0], "view");
}

}  // namespace

// The stand-in server's record of what arrived: every upload (who, when, whether
// it was closed) and its lines, unscrambled, one row per line number. Kept in an
// SQLite database so that a person (sqlite3) or a test can look at it.
//
// Access and verify codes are never written here.
//
//   uploads(id, user_name, session, started_at, closed_at)
//   upload_lines(upload_id, line_number, line, received_at)   -- one row per line number
//   events(at, session, user_name, what)                      -- sign-ons, code changes
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace standin {

class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UploadRow {
    std::int64_t id = 0;
    std::string user;
    std::int64_t session = 0;
    std::string startedAt;
    std::optional<std::string> closedAt;
    std::int64_t lineCount = 0;
};

class Record {
public:
    // Opens (creating when missing) the database; throws RecordError.
    explicit Record(const std::filesystem::path& file);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    std::int64_t OpenUpload(const std::string& user, std::int64_t session);
    // Stores the lines of one batch in one transaction; a line number already
    // stored keeps its first text. Returns how many lines were new.
    int AddLines(std::int64_t upload, const std::vector<std::pair<std::int64_t, std::string>>& lines);
    void CloseUpload(std::int64_t upload);
    void Event(std::int64_t session, const std::string& user, const std::string& what);

    std::vector<UploadRow> Uploads();
    std::vector<std::pair<std::int64_t, std::string>> Lines(std::int64_t upload);
    std::vector<std::string> Events();

private:
    void Exec(const char* sql);
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace standin

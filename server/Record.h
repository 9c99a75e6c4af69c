// The stand-in server's record of what arrived: every upload (who, when, whether
// it was closed) and its lines, unscrambled. Kept in an SQLite database so that a
// person (sqlite3) or a test can look at it.
//
// Access and verify codes are never written here.
//
//   uploads(id, user_name, session, started_at, closed_at)
//   upload_batches(id, upload_id, line_count, lines, received_at)
//       -- the new lines of one batch together: a JSON object of line number -> line
//   upload_lines(upload_id, line_number, line, received_at)   -- a view, one row per line
//   events(at, session, user_name, what)                      -- sign-ons, code changes
//
// A batch's lines are stored as one row: a thousand rows a call would cost more
// than the call's whole journey over the wire. Every write is committed and on
// disk before the call that made it returns; sessions write side by side, the
// writes that wait meanwhile are committed together in one transaction, and one
// sync of the log serves every commit made before it began.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

enum class Durability {
    Synced,       // a write returns once it is on disk: it outlives a crash of the machine
    ProgramCrash  // once the system holds it: it outlives a crash of the program only (figures beside)
};

class Record {
public:
    static constexpr std::size_t kCheckpointBytes = std::size_t{32} << 20;

    // Opens (creating when missing) the database; throws RecordError. A record
    // written by an earlier version, with one row per line, is brought to this
    // layout first. The write-ahead log is copied into the database each time it
    // has grown by `checkpointBytes`.
    explicit Record(const std::filesystem::path& file, std::size_t checkpointBytes = kCheckpointBytes,
                    Durability durability = Durability::Synced);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    std::int64_t OpenUpload(const std::string& user, std::int64_t session);
    // Stores the lines of one batch, committed when it returns; a line number
    // already stored for the upload (or earlier in the batch) keeps its first
    // text. Returns how many lines were new.
    int AddLines(std::int64_t upload, const std::vector<std::pair<std::int64_t, std::string_view>>& lines);
    int AddLines(std::int64_t upload, const std::vector<std::pair<std::int64_t, std::string>>& lines);
    void CloseUpload(std::int64_t upload);
    void Event(std::int64_t session, const std::string& user, const std::string& what);

    std::vector<UploadRow> Uploads();
    // The upload's lines by line number, each exactly as stored.
    std::vector<std::pair<std::int64_t, std::string>> Lines(std::int64_t upload);
    std::vector<std::string> Events();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace standin

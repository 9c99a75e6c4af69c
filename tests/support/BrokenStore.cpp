/*
 * Makes the registry.db under TOLVANE_ROOT unreadable, by locking it or by spoiling its bytes. For
 * the lock, a forked child opens a write transaction and reports one byte through the `ready`
 * pipe, for which the constructor waits. Closing the `release` pipe in the destructor ends the
 * child, which is then reaped.
 */
#include "BrokenStore.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {
namespace {

std::filesystem::path Store() {
    const char* root = std::getenv("TOLVANE_ROOT");
    return std::filesystem::path(root ? root : "") / "registry.db";
}

}  // namespace

HeldStore::HeldStore(bool oldJournal) {
    int ready[2], release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        close(ready[0]);
        // The child's own copy of the write end would keep its read below from ever seeing the end
        // of the pipe.
        close(release[1]);
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(Store().c_str(), &db) == SQLITE_OK;
        if (ok && oldJournal) ok = sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE reg_value SET data = 'half-written';", nullptr, nullptr,
                                nullptr) == SQLITE_OK;
        const char byte = ok ? '1' : '0';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);  // still holding it: the system drops the locks
    }
    // With this copy closed, a child that dies early gives an end of file here instead of an
    // endless wait.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = '0';
    held_ = child_ > 0 && read(ready[0], &byte, 1) == 1 && byte == '1';
    close(ready[0]);
}

HeldStore::~HeldStore() {
    if (release_ >= 0) close(release_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
}

void TruncateStore() {
    const auto store = Store();
    std::filesystem::resize_file(store, std::filesystem::file_size(store) / 2);
}

void WriteGarbageStore() { std::ofstream(Store(), std::ios::binary | std::ios::trunc) << std::string(4096, '\x5A'); }

}  // namespace testing_support

// Settings stores that cannot be read, as they come about: another program in
// the middle of a write, a file cut short, bytes that are no database. Each acts
// on the store of the current TOLVANE_ROOT.
#pragma once

#include <sys/types.h>

namespace testing_support {

// Holds the store in a write transaction from another process (BEGIN EXCLUSIVE
// and an update of every value, not committed) until destroyed.
//
// `oldJournal`: first puts the store back to the rollback journal of a store that
// no program has written since the write-ahead log came in; readers of such a
// store must wait for the writer.
class HeldStore {
public:
    explicit HeldStore(bool oldJournal);
    ~HeldStore();
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;

    // False when the other process could not take the store.
    bool Held() const { return held_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Cuts the store to half its size.
void TruncateStore();
// Replaces the store with 4 KB that are no SQLite database.
void WriteGarbageStore();

}  // namespace testing_support

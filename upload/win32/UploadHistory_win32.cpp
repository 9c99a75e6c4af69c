// The workstation's record of upload runs is an SQLite database, and this
// platform's build has no SQLite: runs go unrecorded here, as a run whose
// history cannot be written does.
#include "upload/UploadHistory.h"

namespace upload::history {

std::unique_ptr<UploadRunRecord> NewHistoryRecord(std::ostream&) { return nullptr; }

}  // namespace upload::history

/*
 * Reads the value names, not the values, under the machine-wide servers key, splits the first one
 * into host and port, and seeds the key with a default entry when it lists none.
 */
#include "upload/ServerChoice.h"

#include "rpc/Nqmut1.h"
#include "rpc/Trpck.h"
#include "shared/MFunStr.h"

#include <vector>

namespace {
constexpr const char* kServersKey = "Software\\Tolvane\\Kavro\\Servers";
}

int ChooseListedServer(std::string& server, std::string& port) {
    std::vector<std::string> entries;
    ReadSettingNames(HKEY_LOCAL_MACHINE, kServersKey, entries);
    if (entries.empty()) {
        const std::string entry = std::string(kDefaultServerHost) + ",9200";
        WriteSetting(HKEY_LOCAL_MACHINE, kServersKey, entry, "");
        entries.push_back(entry);
    }
    server = Piece(entries.front(), ",", 1);
    port = Piece(entries.front(), ",", 2);
    return 1;
}

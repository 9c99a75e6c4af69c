// The server list of the current TOLVANE_ROOT, as the Connect To tests write and
// read it.
#pragma once

#include "rpc/Nqmut1.h"
#include "shared/Names.h"

#include <string>
#include <vector>

namespace testing_support {

inline void StoreServers(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) rpc::WriteSetting(rpc::HKEY_LOCAL_MACHINE, kServerListKey, entry, "");
}

inline std::vector<std::string> StoredServers() {
    std::vector<std::string> names;
    rpc::ReadSettingNames(rpc::HKEY_LOCAL_MACHINE, kServerListKey, names);
    return names;
}

}  // namespace testing_support

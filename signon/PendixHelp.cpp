#include "signon/PendixHelp.h"

#include "rpc/Nqmut1.h"
#include "shared/Names.h"

namespace signon {

std::string PendixHelpFile() {
    // Kept as the setting names it; opening the help maps it to a host path.
    return rpc::ReadSetting(rpc::HKEY_LOCAL_MACHINE, kKavroKey, "KavroDr") + "\\pendix.hlp";
}

}  // namespace signon

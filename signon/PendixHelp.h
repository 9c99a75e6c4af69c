// The help file of the sign-on windows.
#pragma once

#include <string>

namespace signon {

// The "KavroDr" folder setting followed by "\pendix.hlp", as a host path when the
// file is there, else as the name stands (so that asking for help says which file
// is missing).
std::string PendixHelpFile();

}  // namespace signon

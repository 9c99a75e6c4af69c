// The names the programs, the client and the stand-in server agree on: the files
// on drive C, the settings keys and the server's default port. Each is written
// here once; a second spelling elsewhere would be a second fact to keep in step.
//
// Drive-root names are matched without regard to letter case, so the one name
// serves for testing, reading and deleting the file; new files get it as spelt here.
#pragma once

#include <string_view>

// The vendor's invoice file, which krtcrc reads and the upload run deletes.
inline constexpr const char* kInvoiceFile = "C:\\INVOICE.DAT";
// The security file, which krtcrc writes and the upload utility checks and deletes.
inline constexpr const char* kSecurityFile = "C:\\INVCRC.dat";

// The client component's settings (and a site's ScramblePad).
inline constexpr std::string_view kKavroKey = "Software\\Tolvane\\Kavro";
// One value name per server the user may choose: name + "," + port.
inline constexpr std::string_view kServerListKey = "Software\\Tolvane\\Kavro\\Servers";
// The sign-on window's preferences.
inline constexpr std::string_view kSignonKey = "Software\\Tolvane\\Signon";

// The port the server's RPC listener takes when none is set.
inline constexpr int kDefaultListenerPort = 9200;

// Which server the upload run talks to, until the "Connect To" window's
// ChooseServer is built into the upload utility: the server list under
// "Software\Tolvane\Kavro\Servers", one value name "host,port" per server.
//
// An empty list gets the default entry ("localhost,9200") written and used; a
// single entry is taken as it stands; of several, the first (the one the window
// preselects) is taken, as if OK were pressed at once. The name is the text
// before the first comma, the port the text between the first and the second.
// Always answers 1 (chosen).
#pragma once

#include <string>

int ChooseListedServer(std::string& server, std::string& port);

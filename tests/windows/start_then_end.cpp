// Starts the program its one argument names, as the client agent is started,
// and ends at once with StartProgram's result.
#include "platform/process.h"

int main(int argc, char** argv) { return argc == 2 ? platform::StartProgram(argv[1], 4) : 2; }

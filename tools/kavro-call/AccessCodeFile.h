// A user's access and verify codes kept in a file of their own, for the programs
// that sign on without the sign-on window (kavro-call, the demo's driver): never
// on a command line, where every user of the machine sees them.
#pragma once

#include <string>

struct SignonCodes {
    std::string access;
    std::string verify;
};

// Reads the access code (line 1) and the verify code (line 2), in capitals as the
// sign-on window's fields make them. Throws std::runtime_error, naming the file
// and never its contents, when it cannot be read, is no regular file (a FIFO is
// refused at once, never waited on), belongs to another user, holds no two codes,
// or when anyone but its owner may read or change it.
SignonCodes ReadAccessCodeFile(const std::string& path);

// Overwrites a text that held a code before it is let go, so that codes do not
// linger in freed memory.
void Wipe(std::string& text);

// The platform's side of reading an access code file.
#pragma once

#include "AccessCodeFile.h"

#include <string>

// A file of at most kMostCodeFileBytes: the whole text, read only when the file
// is a regular file of the caller's own that nobody else may read or change.
// Throws std::runtime_error naming it as `named`, never its contents; the text
// read so far is wiped first.
inline constexpr std::size_t kMostCodeFileBytes = 4096;
std::string ReadOwnersFile(const std::string& path, const std::string& named);

// The command line of the workstation's programs: each answers --help and
// --version alike, and refuses what it does not know before it touches anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The version of the system's programs ("1.0.0").
std::string_view ProgramVersion();

// What --version prints: the program's name, its version and a line end.
std::string VersionLine(std::string_view program);

// For a program that takes no arguments of its own. "--help" (or "-h") prints
// `usage` on standard output and gives 0; "--version" prints VersionLine and
// gives 0; anything else (or more than one argument) names the first argument not
// understood, prints `usage` on standard error and gives `wrongArgumentStatus`.
// nullopt when there are no arguments: the program runs.
std::optional<int> AnswerCommandLine(int argc, char** argv, std::string_view program, std::string_view usage,
                                     int wrongArgumentStatus);

}  // namespace platform

// The command line of the workstation's programs: each answers --help and
// --version alike, takes "--option=value" as well as "--option value", and
// refuses what it does not know before it touches anything, in the GNU form: the
// wrong argument named in one line, then a pointer to --help.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The version of the system's programs ("1.0.0").
std::string_view ProgramVersion();

// What --version prints: the program's name, its version and a line end.
std::string VersionLine(std::string_view program);

// An option a program takes: its long name ("--port"), its one-letter form if it
// has one ("-h"), and whether it takes a value.
struct OptionSpec {
    std::string_view name;
    bool takesValue = false;
    std::string_view shortName = {};
};

// One argument as read: an option (its OptionSpec name, and its value when it
// takes one), or an operand (`option` empty, the argument in `value`).
struct Argument {
    std::string_view option;
    std::string value;

    bool Is(std::string_view name) const { return option == name; }
    bool IsOperand() const { return option.empty(); }
};

// Where a program's operands stop being read for options. Options may stand
// anywhere by default; "--" ends them, and "-" alone is an operand.
struct OperandRule {
    // Once this many operands are read, the arguments after them are operands
    // as they stand ...
    std::size_t freeAfter = static_cast<std::size_t>(-1);
    // ... every one of them, or (true) those that name no option of the program.
    bool optionsStillRead = false;
};

struct ParsedCommandLine {
    std::vector<Argument> arguments;  // in the order given
    // The first wrong argument, as GNU programs word it ("unrecognized option
    // '--bogus'", "option '--port' requires an argument"); empty when none.
    std::string error;
};

ParsedCommandLine ParseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options,
                                   OperandRule operands = {});

// A program as its command line presents it.
struct ProgramCommandLine {
    std::string_view name;
    std::string_view usage;  // what --help prints
    int wrongArgumentStatus;
    std::string_view versionOption = "--version";
};

// ParseCommandLine with --help (-h) and the version option added to `options`.
// A wrong argument is refused (RefuseArgument); otherwise the first of --help and
// the version option given is answered on standard output with 0. Either way the
// status to end with; nullopt, with `parsed` holding the arguments, to go on.
std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramCommandLine& program,
                                   std::vector<OptionSpec> options, ParsedCommandLine& parsed,
                                   OperandRule operands = {});

// Says on standard error "program: problem" and "Try 'program --help' for more
// information.", and gives `status`.
int RefuseArgument(std::string_view program, std::string_view problem, int status);

// For a program that takes no arguments of its own. "--help" (or "-h") prints
// `usage` on standard output and gives 0; "--version" prints VersionLine and
// gives 0; anything else is refused by RefuseArgument with `wrongArgumentStatus`.
// nullopt when there are no arguments: the program runs.
std::optional<int> AnswerCommandLine(int argc, char** argv, std::string_view program, std::string_view usage,
                                     int wrongArgumentStatus);

}  // namespace platform

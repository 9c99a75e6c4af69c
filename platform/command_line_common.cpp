/*
 * Reads a program's arguments against a table of option specs, and answers the help and version
 * options on top of that. Parsing goes left to right and stops at the first wrong argument,
 * leaving its wording in `error`; the callers turn that into a message and an exit status. Nothing
 * is printed until the whole line has been parsed, so a wrong argument anywhere wins over a help
 * option before it.
 */
#include "platform/command_line.h"

#include <iostream>

namespace platform {

std::string_view ProgramVersion() { return TOLVANE_VERSION; }

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + std::string(ProgramVersion()) + "\n";
}

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& options, std::string_view name) {
    for (const OptionSpec& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// A short name counts only in its two-character form, such as "-h"; an option with an empty short
// name is never matched here.
const OptionSpec* FindShort(const std::vector<OptionSpec>& options, char letter) {
    for (const OptionSpec& o : options)
        if (o.shortName.size() == 2 && o.shortName[1] == letter) return &o;
    return nullptr;
}

// Judges by the start alone: "--port=80" is looked up as "--port", and a cluster such as "-hx" by
// its first letter.
bool NamesAnOption(const std::vector<OptionSpec>& options, std::string_view arg) {
    if (arg.starts_with("--")) return FindLong(options, arg.substr(0, arg.find('='))) != nullptr;
    return arg.size() >= 2 && arg[0] == '-' && FindShort(options, arg[1]) != nullptr;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options,
                                   OperandRule operands) {
    ParsedCommandLine parsed;
    std::size_t operandCount = 0;
    bool optionsEnded = false;
    auto operand = [&](std::string_view arg) {
        parsed.arguments.push_back({{}, std::string(arg)});
        ++operandCount;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // With freeAfter 1 and optionsStillRead false, "file -h" yields two operands. With it
        // true, "-h" is still read as an option if the program has it, and an unknown "-z" becomes
        // an operand instead of an error.
        const bool free = operandCount >= operands.freeAfter &&
                          (!operands.optionsStillRead || !NamesAnOption(options, arg));
        // Tested before "--", so once operands are free a "--" is itself kept as an operand.
        if (optionsEnded || free || arg == "-" || !arg.starts_with("-")) {
            operand(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            // Without '=' the position is npos and the name is the whole argument.
            const std::string_view name = arg.substr(0, equals);
            const OptionSpec* spec = FindLong(options, name);
            if (!spec) {
                parsed.error = "unrecognized option '" + std::string(arg) + "'";
                return parsed;
            }
            if (equals != std::string_view::npos) {
                if (!spec->takesValue) {
                    parsed.error = "option '" + std::string(name) + "' doesn't allow an argument";
                    return parsed;
                }
                // `option` views the characters behind the spec's name, so these must outlive the
                // parse result. "--port=" is accepted with an empty value.
                parsed.arguments.push_back({spec->name, std::string(arg.substr(equals + 1))});
            } else if (spec->takesValue) {
                if (i + 1 >= argc) {
                    parsed.error = "option '" + std::string(name) + "' requires an argument";
                    return parsed;
                }
                // The next argument is taken as it stands, even if it looks like an option:
                // "--port --help" gives the port the value "--help". Advancing `i` keeps it from
                // being read again.
                parsed.arguments.push_back({spec->name, argv[++i]});
            } else {
                parsed.arguments.push_back({spec->name, {}});
            }
            continue;
        }
        // One-letter options, which may stand together ("-h"); one that takes a
        // value takes the rest of the argument, or the next one.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const OptionSpec* spec = FindShort(options, arg[at]);
            if (!spec) {
                parsed.error = "invalid option -- '" + std::string(1, arg[at]) + "'";
                return parsed;
            }
            if (!spec->takesValue) {
                parsed.arguments.push_back({spec->name, {}});
                continue;
            }
            // If p takes a value and v does not, "-vp80" gives v, then p with "80".
            if (at + 1 < arg.size()) {
                parsed.arguments.push_back({spec->name, std::string(arg.substr(at + 1))});
            } else if (i + 1 < argc) {
                parsed.arguments.push_back({spec->name, argv[++i]});
            } else {
                parsed.error = "option requires an argument -- '" + std::string(1, arg[at]) + "'";
                return parsed;
            }
            // The rest of the argument was the value, so its characters must not be read as
            // further letters.
            break;
        }
    }
    return parsed;
}

int RefuseArgument(std::string_view program, std::string_view problem, int status) {
    std::cerr << program << ": " << problem << "\nTry '" << program << " --help' for more information.\n"
              << std::flush;
    return status;
}

std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramCommandLine& program,
                                   std::vector<OptionSpec> options, ParsedCommandLine& parsed,
                                   OperandRule operands) {
    // Added behind the program's own options; the lookups return the first match, so a program's
    // spec of the same name or letter comes first.
    options.push_back({"--help", false, "-h"});
    options.push_back({program.versionOption});
    parsed = ParseCommandLine(argc, argv, options, operands);
    if (!parsed.error.empty()) return RefuseArgument(program.name, parsed.error, program.wrongArgumentStatus);
    // Operands have an empty `option` and match neither name, so "-- --help" does not print the
    // usage.
    for (const Argument& a : parsed.arguments) {
        if (a.Is("--help")) {
            std::cout << program.usage << std::flush;
            return 0;
        }
        if (a.Is(program.versionOption)) {
            std::cout << VersionLine(program.name) << std::flush;
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> AnswerCommandLine(int argc, char** argv, std::string_view program, std::string_view usage,
                                     int wrongArgumentStatus) {
    ParsedCommandLine parsed;
    // With no options of its own, the program has every option except help and version refused
    // inside this call.
    if (auto status = ReadCommandLine(argc, argv, {program, usage, wrongArgumentStatus}, {}, parsed)) return status;
    // No option is left but those answered: what remains is an operand, or nothing.
    if (parsed.arguments.empty()) return std::nullopt;
    return RefuseArgument(program, "extra operand '" + parsed.arguments.front().value + "'", wrongArgumentStatus);
}

}  // namespace platform
